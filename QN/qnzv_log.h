// qnzv_log: the app's logger outside the two engines. Every line is a
// timestamped DEBUG (or INFO) line that goes to standard output and to the
// log file QNZVLog.log, chosen by output flags, and prints only while logging
// is enabled and its mask shares a bit with the module mask.
//
// A line reads "[<local time>] -[MODULE: <name>]-\nDEBUG: <file>:<line> fun:<function> <message>\n\n",
// at most QNZV_LOG_LINE_MAX bytes. The message is formatted once, from the
// caller's own format, and then written as it stands: a percent sign in it
// (a URL escape) is never read as a conversion. Values of session ids,
// passwords and cookies in a message are written as "***".
//
// The log file is opened for appending, mode 0600, never through a symbolic
// link and only when it is a regular file. Lines come from any thread, each
// appended with one write; closing and reopening wait for writers in flight.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "host/foundation/value.h"

// Output flags.
#define QNZV_LOG_TO_FILE 0x1u
#define QNZV_LOG_TO_STDOUT 0x2u
#define QNZV_LOG_ERRORS_TO_STDERR 0x4u  // standard output then takes only the other lines
#define QNZV_LOG_INFO_LINES 0x20u
#define QNZV_LOG_DEBUG_LINES 0x40u

#define QNZV_LOG_APP_FLAGS 503u             // file, stdout, errors to stderr, INFO and DEBUG
#define QNZV_LOG_APP_MODULE_MASK 0x1ffffu   // bits 0 to 16
#define QNZV_LOG_FILE_NAME "QNZVLog.log"
#define QNZV_LOG_MAX_FILE_SIZE 10485760     // a larger file is started afresh
#define QNZV_LOG_LINE_MAX 4095              // bytes of one line, the rest is cut
#define QNZV_LOG_HEADER_MAX 254             // bytes of the module header

// Module masks (the names printed in the header).
#define PAGE_HOME 0x2u
#define PAGE_CHANNEL 0x4u
#define PAGE_SHARE 0x8u
#define PAGE_FARCEL 0x10u
#define PAGE_LOCAL 0x20u
#define PAGE_SEARCH 0x40u
#define PAGE_SEARCHRESULT 0x80u
#define PAGE_DETAIL 0x100u
#define PAGE_PLAYER 0x200u
#define PAGE_USERCENTER 0x400u
#define PAGE_WEIBO 0x800u
#define PAGE_HISTORY 0x1000u
#define PAGE_WIFITRANS 0x2000u
#define PAGE_COLLECTION 0x4000u
#define PAGE_APP 0x8000u
#define PAGE_VMRTRANS 0x10000u

// A DEBUG line from the caller's place: format in the platform's syntax ("%@"
// and the printf conversions) over the arguments.
void qnzv_log(const char* source_path, int line, const char* function, uint32_t mask,
              std::string_view format, std::initializer_list<fnd::Value> args = {});
#define QNZV_LOG(mask, format, ...) qnzv_log(__FILE__, __LINE__, __func__, (mask), (format), {__VA_ARGS__})

// Stores the path, sets the app's flags and module mask; when logging is
// enabled also empties the file. 1 when it was emptied, else 0 (0 for null).
int qnzv_log_init(const char* path);
// Closes the file, stores the flags, reopens the file when QNZV_LOG_TO_FILE is set.
void qnzv_log_set_flags(uint32_t flags);
void qnzv_log_set_module_mask(uint32_t mask);
void qnzv_log_enable(bool on);
bool qnzv_log_enabled();
// 1 when no file is left open, 0 when closing failed (the file then stays open).
int qnzv_log_close();
// The file's size in bytes, -1 when it cannot be read.
int qnzv_log_file_size(const char* path);

// printf-style printers; the format must be the caller's own literal.
void qnzv_log_info(uint32_t mask, const char* format, ...) __attribute__((format(printf, 2, 3)));
void qnzv_log_debug(uint32_t mask, const char* format, ...) __attribute__((format(printf, 2, 3)));
// INFO-prints "object info = " and the object's description.
void qnzv_printObjInfo(const fnd::Value& object, uint32_t mask);
// The writer: the time, the body as it stands and the empty line, to the
// outputs the flags choose.
void qnzv_log_write(std::string_view body, bool error_line);

// The application's start of the log: init, then the app's flags and mask
// once more.
void qnzv_log_start(const char* path);
// On the return to the foreground: a file above QNZV_LOG_MAX_FILE_SIZE is
// closed and the log started again (emptied when enabled). 1 when it was.
int qnzv_log_rotate(const char* path);
// QNZVLog.log in the data root's private tmp/ directory, which it makes (0700).
std::string qnzv_log_default_path();

// The message with every session id, password and cookie value as "***".
std::string qnzv_log_redact(std::string_view message);
// A URL as it may be logged: without its user info (name and password before
// the host's '@'), its query and its fragment.
std::string qnzv_log_url(std::string_view url);
