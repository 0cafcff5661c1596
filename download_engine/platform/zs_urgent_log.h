// The urgent log: a small text file beside the engine's data into which fatal
// conditions and their stack traces are written.
#pragma once

// Appends one line of text to the urgent log.
int zs_urgent_log_write(const char* text);
// Writes the calling thread's stack trace to the urgent log.
void print_strace();
