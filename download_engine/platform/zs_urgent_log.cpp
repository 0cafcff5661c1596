#include "platform/zs_urgent_log.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstring>

#include "platform/zs_file.h"
#include "platform/zs_format.h"
#include "platform/zs_result.h"
#include "platform/zs_thread.h"

namespace {

const int kMaxFrames = 20;

char g_urgent_path[ZS_URGENT_PATH_SIZE];

// Opens the urgent file for appending.
int open_at_end(int* out_fd) {
    if (g_urgent_path[0] == '\0') return -1;
    int fd = 0;
    int result = zs_open_file(g_urgent_path, ZS_OPEN_CREATE | ZS_OPEN_RDWR, &fd);
    if (result != 0) return result;
    uint64_t size = 0;
    if (zs_filesize(fd, &size) == 0) zs_setfilepos(fd, size);
    *out_fd = fd;
    return 0;
}

void write_text(int fd, const char* text) {
    uint32_t length = static_cast<uint32_t>(strlen(text));
    while (length > 0) {
        uint32_t written = 0;
        if (zs_write(fd, text, length, &written) != 0 || written == 0) return;
        text += written;
        length -= written;
    }
}

}  // namespace

int zs_set_urgent_file_path(const char* config_path) {
    if (config_path == nullptr) return ZS_ERR_BAD_ARGUMENT;
    char dir[ZS_URGENT_PATH_SIZE];
    size_t length = strnlen(config_path, ZS_URGENT_PATH_SIZE - 1);
    memcpy(dir, config_path, length);
    dir[length] = '\0';
    if (length == 0 || dir[length - 1] != '/') {
        char* slash = strrchr(dir, '/');
        if (slash != nullptr) {
            slash[1] = '\0';
        } else {
            strcpy(dir, "./");
        }
    }
    size_t dir_length = strlen(dir);
    if (dir_length + sizeof(ZS_URGENT_FILE_NAME) > ZS_URGENT_PATH_SIZE) return ZS_ERR_OUT_OF_RANGE;
    memcpy(g_urgent_path, dir, dir_length);
    memcpy(g_urgent_path + dir_length, ZS_URGENT_FILE_NAME, sizeof(ZS_URGENT_FILE_NAME));
    return 0;
}

const char* zs_get_urgent_file_path() { return g_urgent_path; }

int zs_write_urgent_log_v(const char* format, va_list args) {
    if (format == nullptr) return ZS_ERR_BAD_ARGUMENT;
    int fd = 0;
    int result = open_at_end(&fd);
    if (result != 0) return result;

    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    zs_get_local_time_fields(nullptr, &year, &month, &day, &hour, &minute, &second, &millisecond);
    char stamp[96];
    zs_snprintf(stamp, sizeof(stamp), "[%d-%d-%d %d:%d:%d:%ld", year, month, day, hour, minute, second,
                static_cast<long>(millisecond));
    write_text(fd, stamp);
    zs_snprintf(stamp, sizeof(stamp), ",tid:%u]: ", static_cast<unsigned>(getpid()));
    write_text(fd, stamp);
    char message[ZS_URGENT_MESSAGE_MAX + 1];
    zs_vsnprintf(message, sizeof(message), format, args);
    write_text(fd, message);
    write_text(fd, "\n");
    zs_close_file(fd);
    return 0;
}

int zs_write_urgent_log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = zs_write_urgent_log_v(format, args);
    va_end(args);
    return result;
}

int zs_urgent_log_write(const char* text) { return zs_write_urgent_log("%s", text != nullptr ? text : ""); }

void print_strace() {
    int fd = 0;
    if (open_at_end(&fd) != 0) return;
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    write_text(fd, "***************print_strace start ********************\n");
    if (count > 1) backtrace_symbols_fd(frames + 1, count - 1, fd);
    write_text(fd, "***************print_strace end!********************\n");
    write_text(fd, "\n");
    zs_close_file(fd);
}
