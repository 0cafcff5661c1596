// The urgent log: "de_urgent_file.txt" in the directory of the configuration
// path given at start-up. Critical errors, reactor logic errors and stack
// traces are appended to it one line at a time, the file opened and closed
// around every line so that it survives a crash that follows. No lock: lines
// from different threads may interleave.
#pragma once

#include <cstdarg>

#define ZS_URGENT_FILE_NAME "de_urgent_file.txt"
#define ZS_URGENT_PATH_SIZE 512  // the file's path, terminator included
#define ZS_URGENT_MESSAGE_MAX 511

// Keeps the urgent file in the directory of config_path: a path ending in "/"
// is that directory, a bare name means "./". ZS_ERR_BAD_ARGUMENT for null, ZS_ERR_OUT_OF_RANGE when the
// directory and the file name do not fit (nothing is set then).
int zs_set_urgent_file_path(const char* config_path);
// The urgent file's path; empty until set.
const char* zs_get_urgent_file_path();

// One line "[Y-M-D h:m:s:ms,tid:<pid>]: <message>\n" with the message cut to 511
// characters. -1 while no path is set, else 0 or the open error.
int zs_write_urgent_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
int zs_write_urgent_log_v(const char* format, va_list args);
// The text itself as the message (never read as a format).
int zs_urgent_log_write(const char* text);
// Appends the calling thread's stack (at most 20 frames, this function's own
// frame left out) between a start line and an end line.
void print_strace();
