// The engine's own formatter: only %d %u %x %X %s %ld %lu %lld %llu, hexadecimal
// always upper case, no width or precision. Engine code formats every text it
// produces with it; a text from outside is never used as a format.
#pragma once

#include <cstdarg>
#include <cstdint>

int zs_snprintf(char* buffer, uint32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int zs_vsnprintf(char* buffer, uint32_t size, const char* format, va_list args);
int zs_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int zs_fdprintf(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));
int zs_vfdprintf(int fd, const char* format, va_list args);
