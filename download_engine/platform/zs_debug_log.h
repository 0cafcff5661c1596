// The debug log: one line at a time on stderr, for tracing the engine's state
// machines while developing. Off by default, so that runs and tests stay
// quiet; the environment variable ZS_DEBUG_LOG (any value but "" or "0")
// turns it on, read once at the first line. A sink, when set, takes every
// line instead of stderr, whatever the variable says.
#pragma once

#include <cstdarg>

#define ZS_DEBUG_LOG_ENV "ZS_DEBUG_LOG"
#define ZS_DEBUG_MESSAGE_MAX 511  // longer lines are cut

typedef void (*zs_debug_sink)(const char* line, void* user);

// 1 when lines go anywhere (a sink is set, or the variable turns stderr on).
int zs_debug_log_enabled();
// "[debug] <message>\n" on stderr, or the message alone to the sink.
void zs_debug_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zs_debug_log_v(const char* format, va_list args);
// Null restores stderr. Set it on the thread whose lines it takes, or while no
// other thread logs.
void zs_debug_log_set_sink(zs_debug_sink sink, void* user);
