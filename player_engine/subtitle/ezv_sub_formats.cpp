// The format table and its line readers. Each reader consumes lines until it
// has filled one item. The SRT layout ("subviewer") is read here in full; the
// other formats answer no item yet.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "subtitle/ezv_sub_reader.h"

namespace {

// Not read yet: a file of this format gives no item.
ezv_sub_item* read_nothing(ezv_stream*, ezv_sub_item*, int) { return nullptr; }

// hours, minutes, seconds and milliseconds as hundredths (wrapping like the
// 32-bit times they fill).
uint32_t srt_time(int h, int m, int s, int ms) {
    return static_cast<uint32_t>(h) * 360000u + static_cast<uint32_t>(m) * 6000u + static_cast<uint32_t>(s) * 100u +
           static_cast<uint32_t>(ms / 10);
}

// A timing line "h:m:s,ms --> h:m:s,ms" (the fraction also after "." or ":").
int srt_timing(const char* line, uint32_t* start, uint32_t* end) {
    int a1, a2, a3, a4, b1, b2, b3, b4;
    char separator[EZV_SUB_LINE_SIZE];
    if (sscanf(line, "%d:%d:%d%999[,.:]%d --> %d:%d:%d%999[,.:]%d", &a1, &a2, &a3, separator, &a4, &b1, &b2, &b3,
               separator, &b4) < 10)
        return 0;
    *start = srt_time(a1, a2, a3, a4);
    *end = srt_time(b1, b2, b3, b4);
    return 1;
}

// After an empty line inside an entry: the entry goes on unless the file
// ends or the line after next is a timing line. The stream is left where it was.
int srt_entry_goes_on(ezv_stream* s, int mode) {
    ezv_sub_state* state = ezv_sub_state_get();
    int failures = state->item_failures;  // those lines are counted when read for real
    int64_t here = ezv_stream_tell(s);
    char line[EZV_SUB_LINE_SIZE];
    uint32_t start, end;
    int goes_on = ezv_sub_read_line(s, line, mode) && ezv_sub_read_line(s, line, mode) && !srt_timing(line, &start, &end);
    if (!ezv_stream_seek(s, here)) goes_on = 0;
    state->item_failures = failures;
    return goes_on;
}

// The first `length` bytes of a line without "<...>" and "{...}" (an
// unclosed one runs to the line's end).
char* srt_text(const char* line, size_t length) {
    char* text = static_cast<char*>(malloc(length + 1));
    if (!text) return nullptr;
    size_t kept = 0;
    for (size_t j = 0; j < length; ++j) {
        char c = line[j];
        if (c == '<' || c == '{') {
            const char* close = static_cast<const char*>(memchr(line + j + 1, c == '<' ? '>' : '}', length - j - 1));
            j = close ? static_cast<size_t>(close - line) : length;
            continue;
        }
        text[kept++] = c;
    }
    text[kept] = 0;
    return text;
}

ezv_sub_item* read_subviewer(ezv_stream* s, ezv_sub_item* item, int mode) {
    char line[EZV_SUB_LINE_SIZE];
    for (;;) {
        if (!ezv_sub_read_line(s, line, mode)) return nullptr;
        if (!srt_timing(line, &item->start, &item->end)) continue;
        int n = 0;
        while (n < EZV_SUB_MAX_LINES && ezv_sub_read_line(s, line, mode)) {
            size_t length = 0;
            int blank = 1;
            for (; line[length] && line[length] != '\n' && line[length] != '\r'; ++length)
                if (line[length] != ' ' && line[length] != '\t') blank = 0;
            if (length && blank) break;
            if (!length) {
                if (!srt_entry_goes_on(s, mode)) break;
                continue;
            }
            item->text[n] = srt_text(line, length);
            if (!item->text[n]) return EZV_SUB_READ_ERROR;
            ++n;
        }
        item->lines = n;
        if (n) return item;
    }
}

}  // namespace

const ezv_sub_reader ezv_sub_readers[EZV_SUB_FORMATS] = {
    {read_nothing, nullptr, "microdvd"},
    {read_nothing, nullptr, "subrip"},
    {read_subviewer, nullptr, "subviewer"},
    {read_nothing, nullptr, "sami"},
    {read_nothing, nullptr, "vplayer"},
    {read_nothing, nullptr, "rt"},
    {read_nothing, nullptr, "ssa"},
    {read_nothing, nullptr, "pjs"},
    {read_nothing, nullptr, "mpsub"},
    {read_nothing, nullptr, "aqt"},
    {read_nothing, nullptr, "subviewer 2.0"},
    {read_nothing, nullptr, "subrip 0.9"},
    {read_nothing, nullptr, "jacosub"},
    {read_nothing, nullptr, "mpl2"},
    {read_nothing, nullptr, "google"},
    {read_nothing, nullptr, "lyrics"},
    {read_nothing, nullptr, "psb"},
};
