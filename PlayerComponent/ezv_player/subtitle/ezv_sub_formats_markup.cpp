// The format readers whose entries carry markup: SAMI, RealText, SSA/ASS,
// JACOsub and the transcript XML. Every scan stops at the end of its
// buffer, so an unclosed tag, block or comment never reads past it.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "subtitle/ezv_sub_formats.h"

namespace {

const size_t kWorkLength = EZV_SUB_WORK_SIZE - 1;  // characters a collected line holds

// ---- SAMI -----------------------------------------------------------------

// Where the SAMI scan stands between lines of the file.
enum sami_step {
    SAMI_FIND_START,    // looking for "Start=" (and "Slacktime:")
    SAMI_START_TAG,     // skipping the rest of the tag that gave the start
    SAMI_BEFORE_TEXT,   // skipping blanks and tags before the text
    SAMI_SKIP_P_TAG,    // skipping a paragraph tag, then collecting
    SAMI_SKIP_TAG,      // skipping another tag before the text
    SAMI_COLLECT,       // collecting text
    SAMI_TAG,           // inside a tag met while collecting
    SAMI_BLOCK,         // inside a "{...}" block met while collecting
};

// The alignment a "{\aN}" code gives; 0 for no known code.
uint8_t sami_alignment(int code) {
    static const uint8_t by_code[12] = {0, 1, 2, 3, 7, 7, 8, 9, 7, 4, 5, 6};
    return code >= 1 && code <= 11 ? by_code[code] : 0;
}

// A number with automatic base ("0x" hexadecimal, a leading 0 octal).
long sami_number(const char* text) { return strtol(text, nullptr, 0); }

// Skips to just after the next ">" of the scan: 1 when found, 0 when the
// line ended first.
int sami_skip_tag(const char** p) {
    const char* close = strchr(*p, '>');
    if (!close) {
        *p += strlen(*p);
        return 0;
    }
    *p = close + 1;
    return 1;
}

}  // namespace

ezv_sub_item* ezv_sub_read_sami(ezv_stream* s, ezv_sub_item* item, int mode) {
    ezv_sub_state* state = ezv_sub_state_get();
    char text[EZV_SUB_WORK_SIZE];
    char* q = text;  // end of the text being collected
    int step = SAMI_FIND_START;
    int has_start = 0;
    item->alignment = 2;
    for (;;) {
        if (state->sami_scan < 0 || !state->sami_line[state->sami_scan]) {
            int failures = state->item_failures;
            if (!ezv_sub_read_line(s, state->sami_line, mode)) {
                state->sami_scan = -1;
                if (state->item_failures != failures || !has_start) return nullptr;
                // The input ran out: the last item shows for the slack time.
                item->end = item->start + state->sami_slack;
                if (ezv_sub_sami_add_line(item, text, &q) < 0) return EZV_SUB_READ_ERROR;
                return item->lines ? item : nullptr;
            }
            state->sami_scan = 0;
        }
        const char* line = state->sami_line;
        const char* p = line + state->sami_scan;
        const char* found;
        switch (step) {
        case SAMI_FIND_START:
            if ((found = ezv_sub_find_ci(p, "Slacktime:")))
                state->sami_slack = static_cast<uint32_t>(sami_number(found + 10) / 10);
            if ((found = ezv_sub_find_ci(p, "Start="))) {
                item->start = static_cast<uint32_t>(sami_number(found + 6) / 10);
                has_start = 1;
                p = found + 6;
                step = sami_skip_tag(&p) ? SAMI_BEFORE_TEXT : SAMI_START_TAG;
            } else {
                p += strlen(p);
            }
            break;
        case SAMI_START_TAG:
            if (sami_skip_tag(&p)) step = SAMI_BEFORE_TEXT;
            break;
        case SAMI_BEFORE_TEXT:
            while (*p == ' ' || *p == '\t') ++p;
            if (!*p) break;
            if (*p != '<') {
                step = SAMI_COLLECT;
            } else if (p[1] == 'P' || p[1] == 'p') {
                step = sami_skip_tag(&p) ? SAMI_COLLECT : SAMI_SKIP_P_TAG;
            } else if (!sami_skip_tag(&p)) {
                step = SAMI_SKIP_TAG;
            }
            break;
        case SAMI_SKIP_P_TAG:
            if (sami_skip_tag(&p)) step = SAMI_COLLECT;
            break;
        case SAMI_SKIP_TAG:
            if (sami_skip_tag(&p)) step = SAMI_BEFORE_TEXT;
            break;
        case SAMI_COLLECT:
            while (*p && step == SAMI_COLLECT) {
                if (static_cast<size_t>(q - text) >= kWorkLength) {
                    if (ezv_sub_sami_add_line(item, text, &q) < 0) return EZV_SUB_READ_ERROR;
                }
                if (strncasecmp(p, "<br>", 4) == 0) {
                    if (ezv_sub_sami_add_line(item, text, &q) < 0) return EZV_SUB_READ_ERROR;
                    p += 4;
                } else if (*p == '{') {
                    if (p[1] == '\\' && p[2] == 'a' && isdigit(static_cast<unsigned char>(p[3]))) {
                        int code = p[3] - '0';
                        if (isdigit(static_cast<unsigned char>(p[4]))) code = code * 10 + (p[4] - '0');
                        uint8_t alignment = sami_alignment(code);
                        if (alignment) item->alignment = alignment;
                    }
                    step = SAMI_BLOCK;
                } else if (*p == '<') {
                    step = SAMI_TAG;
                } else {
                    char c = *p++;
                    if (strncasecmp(p - 1, "&nbsp;", 6) == 0) {
                        c = ' ';
                        p += 5;
                    }
                    if (c == '\t') c = ' ';
                    if (c == '\r' || c == '\n') continue;
                    if (c == ' ' && q > text && q[-1] == ' ') continue;
                    *q++ = c;
                }
            }
            break;
        case SAMI_BLOCK:
            found = strchr(p, '}');
            p = found ? found + 1 : p + strlen(p);
            if (found) step = SAMI_COLLECT;
            break;
        case SAMI_TAG: {
            // Only "Start=" inside this tag closes the item.
            const char* close = strchr(p, '>');
            size_t length = close ? static_cast<size_t>(close - p) : strlen(p);
            found = ezv_sub_find_ci(p, "Start=");
            if (found && found < p + length) {
                // The next start ends this item just before it (a start of 0 gives no end).
                uint32_t next = static_cast<uint32_t>(sami_number(found + 6) / 10);
                item->end = next ? next - 1 : 0;
                if (ezv_sub_sami_add_line(item, text, &q) < 0) return EZV_SUB_READ_ERROR;
                state->sami_scan = static_cast<int32_t>(p - line);
                if (item->lines) return item;
                // No text: this tag starts the next item.
                step = SAMI_FIND_START;
                has_start = 0;
                item->alignment = 2;
                continue;
            }
            p += length;
            if (close) {
                ++p;
                step = SAMI_COLLECT;
            }
            break;
        }
        }
        state->sami_scan = static_cast<int32_t>(p - line);
    }
}

// ---- RealText -------------------------------------------------------------

namespace {

// The time forms of the RealText tags: seconds.fraction, minutes:seconds,
// minutes:seconds.fraction and hours:minutes:seconds.fraction.
enum rt_form { RT_NONE, RT_SF, RT_MS, RT_MSF, RT_HMSF };

#define RT_BEGIN "<%*[tT]ime %*[bB]egin="
#define RT_END " %*[Ee]nd="
#define RT_TAIL "%*[^<]<clear/>%n"
#define RT_SF_TEXT "\"%d.%d\""
#define RT_MS_TEXT "\"%d:%d\""
#define RT_MSF_TEXT "\"%d:%d.%d\""
#define RT_HMSF_TEXT "\"%d:%d:%d.%d\""

struct rt_pattern {
    const char* format;
    rt_form begin;
    rt_form end;
};

// Tried in this order: the first that matches the whole tag wins.
const rt_pattern kRtPatterns[] = {
    {RT_BEGIN RT_SF_TEXT RT_END RT_SF_TEXT RT_TAIL, RT_SF, RT_SF},
    {RT_BEGIN RT_SF_TEXT RT_END RT_MSF_TEXT RT_TAIL, RT_SF, RT_MSF},
    {RT_BEGIN RT_MS_TEXT RT_END RT_MS_TEXT RT_TAIL, RT_MS, RT_MS},
    {RT_BEGIN RT_MS_TEXT RT_END RT_MSF_TEXT RT_TAIL, RT_MS, RT_MSF},
    {RT_BEGIN RT_MSF_TEXT RT_END RT_MSF_TEXT RT_TAIL, RT_MSF, RT_MSF},
    {RT_BEGIN RT_HMSF_TEXT RT_END RT_HMSF_TEXT RT_TAIL, RT_HMSF, RT_HMSF},
    {RT_BEGIN RT_SF_TEXT RT_TAIL, RT_SF, RT_NONE},
    {RT_BEGIN RT_MS_TEXT RT_TAIL, RT_MS, RT_NONE},
    {RT_BEGIN RT_MSF_TEXT RT_TAIL, RT_MSF, RT_NONE},
    {RT_BEGIN RT_HMSF_TEXT RT_TAIL, RT_HMSF, RT_NONE},
};

int rt_fields(rt_form form) {
    static const int fields[] = {0, 2, 2, 3, 4};
    return fields[form];
}

// A time of one form from its fields; `all_zero` is cleared when one is not 0.
uint32_t rt_time(rt_form form, const int* v, int* all_zero) {
    int h = 0, m = 0, s = 0, f = 0;
    switch (form) {
    case RT_SF: s = v[0], f = v[1]; break;
    case RT_MS: m = v[0], s = v[1]; break;
    case RT_MSF: m = v[0], s = v[1], f = v[2]; break;
    case RT_HMSF: h = v[0], m = v[1], s = v[2], f = v[3]; break;
    case RT_NONE: break;
    }
    if (h || m || s || f) *all_zero = 0;
    return ezv_sub_clock(h, m, s, f / 10);
}

}  // namespace

ezv_sub_item* ezv_sub_read_rt(ezv_stream* s, ezv_sub_item* item, int mode) {
    char line[EZV_SUB_LINE_SIZE];
    for (;;) {
        if (!ezv_sub_read_line(s, line, mode)) return nullptr;
        for (const rt_pattern& pattern : kRtPatterns) {
            int v[8] = {};
            int at = 0;
            const int wanted = rt_fields(pattern.begin) + rt_fields(pattern.end);
            // The position after the tag follows the pattern's own fields.
            int* out[9];
            for (int i = 0; i < 9; ++i) out[i] = i < wanted ? &v[i] : &at;
            if (sscanf(line, pattern.format, out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8]) <
                    wanted ||
                at == 0)
                continue;
            int begin_zero = 1, end_zero = 1;
            item->start = rt_time(pattern.begin, v, &begin_zero);
            item->end = rt_time(pattern.end, v + rt_fields(pattern.begin), &end_zero);
            if (end_zero) item->end = item->start + 200;
            if (!ezv_sub_text_length(line + at)) break;  // no text after the tag
            return ezv_sub_split_text(item, line + at, 0) < 0 ? EZV_SUB_READ_ERROR : item;
        }
    }
}

// ---- SSA / ASS ------------------------------------------------------------

namespace {

const int kSsaMostFields = 31;  // fields stepped over before the text at most

// The text of a dialogue line after its times: the fields before it are
// stepped over up to a comma followed by a space or an override block.
const char* ssa_text(const char* rest) {
    const char* p = strchr(rest, ',');
    if (!p) return rest;
    const char* brace = strchr(p + 1, '{');
    for (int field = 0; field < kSsaMostFields; ++field) {
        const char* next = strchr(p + 1, ',');
        if (!next || (brace && brace < next) || next[1] == ' ') break;
        p = next;
    }
    return *p == ',' ? p + 1 : p;
}

}  // namespace

ezv_sub_item* ezv_sub_read_ssa(ezv_stream* s, ezv_sub_item* item, int mode) {
    char line[EZV_SUB_LINE_SIZE];
    char rest[EZV_SUB_LINE_SIZE];
    int layer, a1, a2, a3, a4, b1, b2, b3, b4;
    for (;;) {
        if (!ezv_sub_read_line(s, line, mode)) return nullptr;
        rest[0] = 0;
        if (sscanf(line, "Dialogue: Marked=%d,%d:%d:%d.%d,%d:%d:%d.%d%999[^\n\r]", &layer, &a1, &a2, &a3, &a4, &b1,
                   &b2, &b3, &b4, rest) >= 9)
            break;
        rest[0] = 0;
        if (sscanf(line, "Dialogue: %d,%d:%d:%d.%d,%d:%d:%d.%d%999[^\n\r]", &layer, &a1, &a2, &a3, &a4, &b1, &b2, &b3,
                   &b4, rest) >= 9)
            break;
    }
    item->start = ezv_sub_clock(a1, a2, a3, a4);
    item->end = ezv_sub_clock(b1, b2, b3, b4);
    const char* text = ssa_text(rest);
    while (item->lines < EZV_SUB_MAX_LINES) {
        const char* cut = strstr(text, "\\n");
        if (!cut) cut = strstr(text, "\\N");
        size_t length = cut ? static_cast<size_t>(cut - text) : strlen(text);
        item->text[item->lines] = ezv_sub_copy_part(text, length);
        if (!item->text[item->lines]) return EZV_SUB_READ_ERROR;
        ++item->lines;
        if (!cut) break;
        text = cut + 2;
    }
    return item;
}

void ezv_sub_post_ssa(ezv_sub_item* item) {
    for (int l = item->lines - 1; l >= 0; --l) {
        char* line = item->text[l];
        if (!line) continue;
        // A block whose "{\" was lost: "xx)}" in the first characters.
        const char* broken = strstr(line, ")}");
        if (line[0] != '{' && broken && broken - line < 6) {
            line[0] = '{';
            line[1] = '\\';
        }
        size_t length = strlen(line);
        for (size_t i = 0; i < length;) {
            if (line[i] != '{' || line[i + 1] != '\\') {
                ++i;
                continue;
            }
            const char* close = strchr(line + i, '}');
            size_t cut = close ? static_cast<size_t>(close - line) + 1 - i : 1;
            memmove(line + i, line + i + cut, length - i - cut + 1);
            length -= cut;
        }
    }
}

// ---- JACOsub --------------------------------------------------------------

namespace {

// The number a directive line gives after its name: from `long_at` when the
// name is spelled out (third character a letter), else from `short_at`.
const char* jacosub_argument(const char* line, size_t long_at, size_t short_at) {
    size_t length = strlen(line);
    size_t at = isalpha(static_cast<unsigned char>(line[2])) ? long_at : short_at;
    return line + (at < length ? at : length);
}

// "[-]h:m:s.units", "m:s.units" or "s.units" as units of resolution r.
int32_t jacosub_shift(const char* text, int32_t r) {
    while (*text == ' ' || *text == '\t') ++text;
    long sign = 1;
    if (*text == '-') {
        sign = -1;
        ++text;
    }
    long h = 0, m = 0, sec = 0, units = 0;
    if (sscanf(text, "%ld:%ld:%ld.%ld", &h, &m, &sec, &units) != 4) {
        h = 0;
        if (sscanf(text, "%ld:%ld.%ld", &m, &sec, &units) != 3) {
            m = 0;
            units = 0;
            if (sscanf(text, "%ld.%ld", &sec, &units) < 1) return 0;
        }
    }
    double shift = sign * ((h * 3600.0 + m * 60.0 + sec) * r + units);
    if (shift > 2147483647.0) return 2147483647;
    if (shift < -2147483647.0) return -2147483647;
    return static_cast<int32_t>(shift);
}

// A time of `units` at resolution r with shift, as hundredths.
uint32_t jacosub_time(double units, const ezv_sub_state* state) {
    return ezv_sub_hundredths((units + state->jacosub_shift) * 100.0 / state->jacosub_resolution);
}

enum jacosub_result { JACOSUB_ENTRY, JACOSUB_DISCARD, JACOSUB_ERROR, JACOSUB_END };

// The directive and text of an entry into the item's alignment and lines.
jacosub_result jacosub_entry(ezv_stream* s, int mode, ezv_sub_item* item, char* text_line) {
    const char* p = text_line;
    while (*p == ' ' || *p == '\t') ++p;
    item->alignment = 2;
    if (isalpha(static_cast<unsigned char>(*p)) || *p == '[') {
        char directive[EZV_SUB_LINE_SIZE];
        size_t length = strcspn(p, " \t");
        for (size_t i = 0; i < length; ++i) directive[i] = static_cast<char>(toupper(static_cast<unsigned char>(p[i])));
        directive[length] = 0;
        p += length;
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) return JACOSUB_ERROR;
        static const char* const kDiscarding[] = {"RDB", "RDC", "RLB", "RLG"};
        for (const char* discard : kDiscarding)
            if (strstr(directive, discard)) return JACOSUB_DISCARD;
        if (strstr(directive, "JL"))
            item->alignment = 1;
        else if (strstr(directive, "JR"))
            item->alignment = 3;
    }
    char work[EZV_SUB_WORK_SIZE];
    char* q = work;
    char line[EZV_SUB_LINE_SIZE];
    int comment = 0;  // nesting depth of "{...}"
    for (;;) {
        if (static_cast<size_t>(q - work) >= kWorkLength - 1) {
            if (ezv_sub_sami_add_line(item, work, &q) < 0) return JACOSUB_ERROR;
        }
        char c = *p;
        if (!c || c == '\r' || c == '\n') break;
        ++p;
        if (comment) {
            if (c == '{') ++comment;
            if (c == '}' && --comment == 0 && *p == ' ') ++p;
            continue;
        }
        if (c == '{') {
            comment = 1;
            continue;
        }
        if (c == '~' || c == ' ' || c == '\t') {
            if (q == work || q[-1] != ' ') *q++ = ' ';
            continue;
        }
        if (c != '\\') {
            *q++ = c;
            continue;
        }
        char e = *p;
        if (!e || e == '\r' || e == '\n') {
            // A line joined to the next one.
            if (!ezv_sub_read_line(s, line, mode)) return JACOSUB_END;
            ezv_sub_trim(line);
            p = line;
            continue;
        }
        ++p;
        if (e == 'n') {
            if (ezv_sub_sami_add_line(item, work, &q) < 0) return JACOSUB_ERROR;
        } else if (strchr("CcFf", e)) {
            if (*p && *p != '\r' && *p != '\n') ++p;
        } else if (strchr("BbDIiNTUu", e)) {
        } else if (e == '\\' || e == '~' || e == '{') {
            *q++ = e;
        } else {
            *q++ = '\\';
            --p;
        }
    }
    if (ezv_sub_sami_add_line(item, work, &q) < 0) return JACOSUB_ERROR;
    return JACOSUB_ENTRY;
}

}  // namespace

ezv_sub_item* ezv_sub_read_jacosub(ezv_stream* s, ezv_sub_item* item, int mode) {
    ezv_sub_state* state = ezv_sub_state_get();
    char line[EZV_SUB_LINE_SIZE];
    char text[EZV_SUB_LINE_SIZE];
    for (;;) {
        if (!ezv_sub_read_line(s, line, mode)) return nullptr;
        unsigned a1, a2, a3, a4, b1, b2, b3, b4;
        if (sscanf(line, "%u:%u:%u.%u %u:%u:%u.%u %999[^\n\r]", &a1, &a2, &a3, &a4, &b1, &b2, &b3, &b4, text) == 9) {
            const double r = state->jacosub_resolution;
            item->start = jacosub_time((a1 * 3600.0 + a2 * 60.0 + a3) * r + a4, state);
            item->end = jacosub_time((b1 * 3600.0 + b2 * 60.0 + b3) * r + b4, state);
        } else if (sscanf(line, "@%u @%u %999[^\n\r]", &a1, &b1, text) == 3) {
            item->start = jacosub_time(a1, state);
            item->end = jacosub_time(b1, state);
        } else {
            if (line[0] == '#' && toupper(static_cast<unsigned char>(line[1])) == 'T') {
                long r = strtol(jacosub_argument(line, 8, 2), nullptr, 10);
                if (r > 0 && r <= 1000000) state->jacosub_resolution = static_cast<int32_t>(r);
            } else if (line[0] == '#' && toupper(static_cast<unsigned char>(line[1])) == 'S') {
                state->jacosub_shift = jacosub_shift(jacosub_argument(line, 6, 2), state->jacosub_resolution);
            }
            continue;
        }
        switch (jacosub_entry(s, mode, item, text)) {
        case JACOSUB_ERROR:
            return EZV_SUB_READ_ERROR;
        case JACOSUB_END:
            return nullptr;
        case JACOSUB_DISCARD:
            break;
        case JACOSUB_ENTRY:
            if (item->lines) return item;
            break;
        }
        ezv_sub_clear_lines(item);
        item->alignment = 0;
    }
}

// ---- transcript XML -------------------------------------------------------

ezv_sub_item* ezv_sub_read_google(ezv_stream* s, ezv_sub_item* item, int mode) {
    char piece[EZV_SUB_WORK_SIZE];
    double start, duration;
    for (;;) {
        if (!ezv_stream_read_until(s, piece, sizeof(piece), '>', mode)) return nullptr;
        const char* tag = strstr(piece, "<text ");
        if (tag && sscanf(tag, "<text start=\"%lf\" dur=\"%lf\"", &start, &duration) == 2) break;
    }
    item->start = ezv_sub_hundredths(start * 100);
    item->end = ezv_sub_hundredths(duration * 100 + item->start);
    if (!ezv_stream_read_until(s, piece, sizeof(piece), '<', mode)) return nullptr;
    char* open = strchr(piece, '<');
    if (open) *open = 0;
    if (ezv_sub_split_text(item, piece, 0) < 0) return EZV_SUB_READ_ERROR;
    if (!ezv_stream_read_until(s, piece, sizeof(piece), '>', mode)) return nullptr;
    return item;
}
