// Non-blocking notice pipes.
#include "platform/zs_pipe.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/zs_result.h"

int zs_create_pipe(int* out_write_fd, int* out_read_fd) {
    if (out_write_fd == nullptr || out_read_fd == nullptr) return ZS_ERR_BAD_ARGUMENT;
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return errno;
    *out_read_fd = fds[0];
    *out_write_fd = fds[1];
    return 0;
}

int zs_close_pipe(int write_fd, int read_fd) {
    if (write_fd >= 0) close(write_fd);
    if (read_fd >= 0 && read_fd != write_fd) close(read_fd);
    return 0;
}

int zs_notice_pipe_signal(int fd) {
    static const char notice = '0';
    ssize_t written;
    do {
        written = write(fd, &notice, 1);
    } while (written < 0 && errno == EINTR);
    if (written == 1) return 0;
    return written < 0 ? errno : EIO;
}

int zs_notice_pipe_consume(int fd) {
    char byte;
    ssize_t got;
    do {
        got = read(fd, &byte, 1);
    } while (got < 0 && errno == EINTR);
    return 0;
}

int zs_notice_pipe_drain(int fd) {
    char bytes[256];
    for (;;) {
        ssize_t got = read(fd, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got < static_cast<ssize_t>(sizeof bytes)) return 0;
    }
}
