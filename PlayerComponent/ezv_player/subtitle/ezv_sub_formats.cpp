// The format table and the line readers of the formats whose entries are a
// timing pattern and plain text: each reader consumes lines until it has
// filled one item. The markup formats are read in ezv_sub_formats_markup.cpp.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "subtitle/ezv_sub_formats.h"

namespace {

// Hours, minutes, seconds and milliseconds as hundredths.
uint32_t srt_time(int h, int m, int s, int ms) { return ezv_sub_clock(h, m, s, ms / 10); }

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

// Splits text into the item's lines from `first`: the item, or the error
// value when a line could not be allocated.
ezv_sub_item* split_into(ezv_sub_item* item, const char* text, int first) {
    return ezv_sub_split_text(item, text, first) < 0 ? EZV_SUB_READ_ERROR : item;
}

// "{start}{end}text", or "{start}{}text" without end; times are frames.
ezv_sub_item* read_microdvd(ezv_stream* s, ezv_sub_item* item, int mode) {
    char line[EZV_SUB_LINE_SIZE];
    char text[EZV_SUB_LINE_SIZE];
    long start, end;
    for (;;) {
        if (!ezv_sub_read_line(s, line, mode)) return nullptr;
        if (sscanf(line, "{%ld}{}%999[^\r\n]", &start, text) == 2) {
            end = 0;
            break;
        }
        if (sscanf(line, "{%ld}{%ld}%999[^\r\n]", &start, &end, text) == 3) break;
    }
    item->start = static_cast<uint32_t>(start);
    item->end = static_cast<uint32_t>(end);
    return split_into(item, text, 0);
}

// "h:m:s.hh,h:m:s.hh", then one line of text cut at "|" and "[br]".
ezv_sub_item* read_subrip(ezv_stream* s, ezv_sub_item* item, int mode) {
    char line[EZV_SUB_LINE_SIZE];
    int a1, a2, a3, a4, b1, b2, b3, b4;
    do {
        if (!ezv_sub_read_line(s, line, mode)) return nullptr;
    } while (sscanf(line, "%d:%d:%d.%d,%d:%d:%d.%d", &a1, &a2, &a3, &a4, &b1, &b2, &b3, &b4) < 8);
    item->start = ezv_sub_clock(a1, a2, a3, a4);
    item->end = ezv_sub_clock(b1, b2, b3, b4);
    if (!ezv_sub_read_line(s, line, mode)) return nullptr;
    const char* p = line;
    while (item->lines < EZV_SUB_MAX_LINES) {
        size_t length = 0;
        while (p[length] && p[length] != '\r' && p[length] != '\n' && p[length] != '|' &&
               strncmp(p + length, "[br]", 4) != 0)
            ++length;
        item->text[item->lines] = ezv_sub_copy_part(p, length);
        if (!item->text[item->lines]) return EZV_SUB_READ_ERROR;
        ++item->lines;
        p += length;
        if (*p == '|')
            ++p;
        else if (*p == '[')
            p += 4;
        else
            break;
    }
    return item;
}

// "h:m:s:text" (any one separator character); no end.
ezv_sub_item* read_vplayer(ezv_stream* s, ezv_sub_item* item, int mode) {
    char line[EZV_SUB_LINE_SIZE];
    for (;;) {
        if (!ezv_sub_read_line(s, line, mode)) return nullptr;
        int h, m, sec, at = 0;
        char separator;
        if (sscanf(line, "%d:%d:%d%c%n", &h, &m, &sec, &separator, &at) < 4 || at == 0) continue;
        item->start = ezv_sub_clock(h, m, sec, 0);
        // A start of 0 is a header line; text beginning with "|" has no line.
        if (item->start == 0 || line[at] == '|') continue;
        return split_into(item, line + at, 0);
    }
}

// "start,end,"text"" in tenths; the first blank line ends the file.
ezv_sub_item* read_pjs(ezv_stream* s, ezv_sub_item* item, int mode) {
    char line[EZV_SUB_LINE_SIZE];
    if (!ezv_sub_read_line(s, line, mode)) return nullptr;
    const char* p = line;
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    if (!*p) return nullptr;
    long start, end;
    int at = 0;
    if (sscanf(p, "%ld,%ld,%n", &start, &end, &at) < 2 || at == 0) return EZV_SUB_READ_ERROR;
    const char* open = strchr(p + at, '"');
    if (!open) return EZV_SUB_READ_ERROR;
    ++open;
    size_t length = strcspn(open, "\"\r\n");
    item->start = static_cast<uint32_t>(start) * 10u;
    item->end = static_cast<uint32_t>(end) * 10u;
    item->text[0] = ezv_sub_copy_part(open, length);
    if (!item->text[0]) return EZV_SUB_READ_ERROR;
    item->lines = 1;
    return item;
}

// "wait duration" pairs, each followed by text lines up to an empty one; the
// times run on from entry to entry.
ezv_sub_item* read_mpsub(ezv_stream* s, ezv_sub_item* item, int mode) {
    ezv_sub_state* state = ezv_sub_state_get();
    char line[EZV_SUB_LINE_SIZE];
    for (;;) {
        float wait, duration;
        do {
            if (!ezv_sub_read_line(s, line, mode)) return nullptr;
        } while (sscanf(line, "%f %f", &wait, &duration) != 2);
        const float m = state->mpsub_multiplier;
        item->start = ezv_sub_hundredths(state->mpsub_position + wait * m);
        state->mpsub_position += wait * m + duration * m;
        item->end = ezv_sub_hundredths(state->mpsub_position);
        while (item->lines < EZV_SUB_MAX_LINES && ezv_sub_read_line(s, line, mode)) {
            const char* p = line;
            while (isspace(static_cast<unsigned char>(*p)) && *p != '\n' && *p != '\r') ++p;
            size_t length = ezv_sub_text_length(p);
            if (!length) break;
            item->text[item->lines] = ezv_sub_copy_part(p, length);
            if (!item->text[item->lines]) return EZV_SUB_READ_ERROR;
            ++item->lines;
        }
        if (item->lines) return item;
    }
}

// "-->> frame", then a line and maybe a second one; each start ends the
// entry before it.
ezv_sub_item* read_aqt(ezv_stream* s, ezv_sub_item* item, int mode) {
    ezv_sub_state* state = ezv_sub_state_get();
    char line[EZV_SUB_LINE_SIZE];
    for (;;) {
        long start;
        do {
            if (!ezv_sub_read_line(s, line, mode)) return nullptr;
        } while (sscanf(line, "-->> %ld", &start) != 1);
        item->start = static_cast<uint32_t>(start);
        item->end = item->start;
        if (!state->previous_end) state->previous_end = item->start ? item->start - 1 : 0;
        if (!ezv_sub_read_line(s, line, mode)) return nullptr;
        ezv_sub_take_segment(line, &item->text[0]);
        if (!item->text[0]) return EZV_SUB_READ_ERROR;
        item->lines = 1;
        // A second line with text, unless it is already the next entry's start.
        int64_t here = ezv_stream_tell(s);
        long next;
        if (ezv_sub_read_line(s, line, mode) && ezv_sub_text_length(line)) {
            if (sscanf(line, "-->> %ld", &next) == 1)
                ezv_stream_seek(s, here);
            else if (ezv_sub_split_text(item, line, 1) < 0)
                return EZV_SUB_READ_ERROR;
        }
        if (item->text[0][0] || (item->lines > 1 && item->text[1][0])) return item;
        ezv_sub_clear_lines(item);
    }
}

// "{T h:m:s:hh", then text lines up to "}" or an empty line.
ezv_sub_item* read_subviewer2(ezv_stream* s, ezv_sub_item* item, int mode) {
    char line[EZV_SUB_LINE_SIZE];
    for (;;) {
        int h, m, sec, hundredths;
        do {
            if (!ezv_sub_read_line(s, line, mode)) return nullptr;
        } while (line[0] != '{' || sscanf(line, "{T %d:%d:%d:%d", &h, &m, &sec, &hundredths) != 4);
        item->start = ezv_sub_clock(h, m, sec, hundredths / 10);
        while (item->lines < EZV_SUB_MAX_LINES && ezv_sub_read_line(s, line, mode)) {
            size_t length = ezv_sub_text_length(line);
            if (!length || line[0] == '}') break;
            item->text[item->lines] = ezv_sub_copy_part(line, length);
            if (!item->text[item->lines]) return EZV_SUB_READ_ERROR;
            ++item->lines;
        }
        if (item->lines) return item;
    }
}

// "[h:m:s]", then a line; each start ends the entry before it.
ezv_sub_item* read_subrip09(ezv_stream* s, ezv_sub_item* item, int mode) {
    ezv_sub_state* state = ezv_sub_state_get();
    char line[EZV_SUB_LINE_SIZE];
    for (;;) {
        int h, m, sec;
        do {
            if (!ezv_sub_read_line(s, line, mode)) return nullptr;
        } while (sscanf(line, "[%d:%d:%d]", &h, &m, &sec) != 3);
        item->start = ezv_sub_clock(h, m, sec, 0);
        // An empty entry's time still ends the entry before it.
        if (!state->previous_end) state->previous_end = item->start ? item->start - 1 : 0;
        if (!ezv_sub_read_line(s, line, mode)) return nullptr;
        if (ezv_sub_split_text(item, line, 0) < 0) return EZV_SUB_READ_ERROR;
        if (item->lines > 1 || (item->lines == 1 && item->text[0][0])) return item;
        ezv_sub_clear_lines(item);
    }
}

// "[start][end]text" in tenths.
ezv_sub_item* read_mpl2(ezv_stream* s, ezv_sub_item* item, int mode) {
    char line[EZV_SUB_LINE_SIZE];
    char text[EZV_SUB_LINE_SIZE];
    long start, end;
    do {
        if (!ezv_sub_read_line(s, line, mode)) return nullptr;
    } while (sscanf(line, "[%ld][%ld]%999[^\r\n]", &start, &end, text) != 3);
    item->start = static_cast<uint32_t>(start) * 10u;
    item->end = static_cast<uint32_t>(end) * 10u;
    return split_into(item, text, 0);
}

// "[m:s.hh]text", an "[offset:ms]" tag, and lines with several time tags,
// read once for each of them.
ezv_sub_item* read_lyrics(ezv_stream* s, ezv_sub_item* item, int mode) {
    ezv_sub_state* state = ezv_sub_state_get();
    char line[EZV_SUB_LINE_SIZE];
    for (;;) {
        int64_t here = ezv_stream_tell(s);
        if (!ezv_sub_read_line(s, line, mode)) return nullptr;
        int offset;
        if (state->lrc_offset == 0 && sscanf(line, "[offset:%d]", &offset) == 1) {
            state->lrc_offset = offset / 10;
            continue;
        }
        int m, sec, hundredths, at = 0;
        if (sscanf(line, "[%d:%d.%d]%n", &m, &sec, &hundredths, &at) != 3 || at == 0) continue;
        // A negative offset moves no time before 0.
        int64_t start = static_cast<int64_t>(ezv_sub_clock(0, m, sec, hundredths)) + state->lrc_offset;
        item->start = start > 0 ? static_cast<uint32_t>(start) : 0;
        const char* p = line + at;
        int next = 0;
        if (sscanf(p, "[%*d:%*d.%*d]%n", &next) == 0 && next > 0) {
            // The next call reads this text again with the next time tag.
            ezv_stream_seek(s, here + at);
            while (next > 0) {
                p += next;
                next = 0;
                sscanf(p, "[%*d:%*d.%*d]%n", &next);
            }
        }
        if (*p == '|') continue;
        return split_into(item, p, 0);
    }
}

// "{h:m:s}{h:m:s}text".
ezv_sub_item* read_psb(ezv_stream* s, ezv_sub_item* item, int mode) {
    char line[EZV_SUB_LINE_SIZE];
    char text[EZV_SUB_LINE_SIZE];
    int a1, a2, a3, b1, b2, b3;
    do {
        if (!ezv_sub_read_line(s, line, mode)) return nullptr;
    } while (sscanf(line, "{%d:%d:%d}{%d:%d:%d}%999[^\r\n]", &a1, &a2, &a3, &b1, &b2, &b3, text) != 7);
    item->start = ezv_sub_clock(a1, a2, a3, 0);
    item->end = ezv_sub_clock(b1, b2, b3, 0);
    return split_into(item, text, 0);
}

}  // namespace

uint32_t ezv_sub_clock(long h, long m, long s, long hundredths) {
    return static_cast<uint32_t>(h) * 360000u + static_cast<uint32_t>(m) * 6000u + static_cast<uint32_t>(s) * 100u +
           static_cast<uint32_t>(hundredths);
}

uint32_t ezv_sub_hundredths(double value) {
    if (!(value > 0)) return 0;
    if (value >= 4294967295.0) return 4294967295u;
    return static_cast<uint32_t>(value);
}

size_t ezv_sub_text_length(const char* line) { return strcspn(line, "\r\n"); }

char* ezv_sub_copy_part(const char* text, size_t length) {
    char* copy = static_cast<char*>(malloc(length + 1));
    if (!copy) return nullptr;
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

const ezv_sub_reader ezv_sub_readers[EZV_SUB_FORMATS] = {
    {read_microdvd, nullptr, "microdvd"},
    {read_subrip, nullptr, "subrip"},
    {read_subviewer, nullptr, "subviewer"},
    {ezv_sub_read_sami, nullptr, "sami"},
    {read_vplayer, nullptr, "vplayer"},
    {ezv_sub_read_rt, nullptr, "rt"},
    {ezv_sub_read_ssa, ezv_sub_post_ssa, "ssa"},
    {read_pjs, nullptr, "pjs"},
    {read_mpsub, nullptr, "mpsub"},
    {read_aqt, nullptr, "aqt"},
    {read_subviewer2, nullptr, "subviewer 2.0"},
    {read_subrip09, nullptr, "subrip 0.9"},
    {ezv_sub_read_jacosub, nullptr, "jacosub"},
    {read_mpl2, nullptr, "mpl2"},
    {ezv_sub_read_google, nullptr, "google"},
    {read_lyrics, nullptr, "lyrics"},
    {read_psb, nullptr, "psb"},
};
