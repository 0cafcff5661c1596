// Runs the transfer web server until standard input ends:
//   http_serve <address> <resource dir/> <upload parent dir/> [first port]
// It prints "port N" once it listens. Uploads are stored, and every raw
// upload counts as unfinished, so a Content-Range request may resume it.
#include <stdio.h>
#include <stdlib.h>

#include "http_service.h"

namespace {

int resume_any(const char*, void*) { return 1; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s <address> <resource dir/> <upload parent dir/> [first port]\n", argv[0]);
        return 2;
    }
    if (http_service_set_address(argv[1]) != 0) return 2;
    if (argc > 4 && http_service_set_port_range(atoi(argv[4]), 65535) != 0) return 2;
    http_service_set_resume_hook(resume_any);
    if (http_service_start("/tmp/", argv[2], argv[3]) != 0) return 1;
    printf("port %d\n", http_service_get_port());
    fflush(stdout);
    while (getchar() != EOF) {
    }
    return http_service_stop() == 0 ? 0 : 1;
}
