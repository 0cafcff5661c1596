/*
 * Formats each message into a fixed stack buffer and passes it to the sink if there is one,
 * otherwise to stderr. The variadic entry point forwards to the va_list one, which does the
 * gating.
 */
#include "platform/zs_debug_log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// -1 not read yet, 0 off, 1 on.
std::atomic<int> g_stderr_on{-1};
zs_debug_sink g_sink = nullptr;
void* g_sink_user = nullptr;

// Threads that race on the first call each read the environment and store their answer, so relaxed
// ordering is enough.
bool stderr_on() {
    int on = g_stderr_on.load(std::memory_order_relaxed);
    if (on < 0) {
        const char* value = std::getenv(ZS_DEBUG_LOG_ENV);
        on = value && value[0] && std::strcmp(value, "0") != 0 ? 1 : 0;
        g_stderr_on.store(on, std::memory_order_relaxed);
    }
    return on == 1;
}

}  // namespace

// With a sink set, the environment is not consulted at all.
int zs_debug_log_enabled() { return g_sink || stderr_on() ? 1 : 0; }

void zs_debug_log_v(const char* format, va_list args) {
    if (!format || !zs_debug_log_enabled()) return;
    char line[ZS_DEBUG_MESSAGE_MAX + 1];
    std::vsnprintf(line, sizeof line, format, args);
    if (g_sink)
        g_sink(line, g_sink_user);
    else
        std::fprintf(stderr, "[debug] %s\n", line);
}

void zs_debug_log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    zs_debug_log_v(format, args);
    va_end(args);
}

void zs_debug_log_set_sink(zs_debug_sink sink, void* user) {
    g_sink_user = user;
    g_sink = sink;
}
