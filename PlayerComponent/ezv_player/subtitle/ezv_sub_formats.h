// Shared by the two files of format readers: the markup readers that
// ezv_sub_formats_markup.cpp defines for the format table, and the small
// helpers both files use.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "subtitle/ezv_sub_reader.h"

// Hours, minutes, seconds and hundredths as hundredths, wrapping like the
// 32-bit times they fill.
uint32_t ezv_sub_clock(long h, long m, long s, long hundredths);
// A count of hundredths as a time: 0 below 0, the largest time above it.
uint32_t ezv_sub_hundredths(double value);
// The length of a line without its line end (carriage returns and line feeds
// from the first of them).
size_t ezv_sub_text_length(const char* line);
// A copy of the first `length` bytes of text; NULL when memory ran out.
char* ezv_sub_copy_part(const char* text, size_t length);

ezv_sub_item* ezv_sub_read_sami(ezv_stream* s, ezv_sub_item* item, int mode);
ezv_sub_item* ezv_sub_read_rt(ezv_stream* s, ezv_sub_item* item, int mode);
ezv_sub_item* ezv_sub_read_ssa(ezv_stream* s, ezv_sub_item* item, int mode);
void ezv_sub_post_ssa(ezv_sub_item* item);
ezv_sub_item* ezv_sub_read_jacosub(ezv_stream* s, ezv_sub_item* item, int mode);
ezv_sub_item* ezv_sub_read_google(ezv_stream* s, ezv_sub_item* item, int mode);
