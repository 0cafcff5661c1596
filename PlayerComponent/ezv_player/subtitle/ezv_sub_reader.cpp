// Reading a text subtitle file: detection, the line converter, sorted
// insertion, time adjustment, overlap merging, and the embedded item.
#include "subtitle/ezv_sub_reader.h"

#include <ctype.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

// The subtitle thread of an engine instance reads one file at a time; the
// state is per thread so that two instances never share it.
thread_local ezv_sub_state reader_state = {};

const int32_t kJacosubResolution = 30;  // units per second until a file sets its own
const uint32_t kSamiSlack = 20000;      // hundredths the last SAMI item shows
// iconv_open reports failure with this same value, so a converter that could not be opened counts
// as closed and lines pass through unconverted.
thread_local iconv_t converter = reinterpret_cast<iconv_t>(-1);

const char* const kSourceCharset = "UTF-8";  // the subtitle manager hands over UTF-8 copies
const int kMergeOverlaps = 1;                // 0 never, 1 "ssa" and "jacosub", 2 every format
const double kDefaultDuration = 6.0;         // seconds an item without end shows

bool converter_open() { return converter != reinterpret_cast<iconv_t>(-1); }

void converter_close() {
    if (converter_open()) iconv_close(converter);
    converter = reinterpret_cast<iconv_t>(-1);
}

char* copy_of(const char* text) {
    size_t length = strlen(text);
    char* copy = static_cast<char*>(malloc(length + 1));
    if (copy) memcpy(copy, text, length + 1);
    return copy;
}

// uses_time tells the unit of the file's times: 1 for hundredths of a second, 0 for frames, as
// ezv_sub_adjust_times reads it.
struct detected {
    int format;
    int uses_time;
};

// The format a line shows, by the rules in their order; EZV_SUB_UNKNOWN when none.
detected detect_line(const char* line) {
    // The rules go from strict to loose, because sscanf counts only converted values and does not
    // report whether the literal text after the last one matched. Moving a rule can therefore
    // change what the rules below it receive.
    int i[10];
    char c[EZV_SUB_LINE_SIZE];
    if (sscanf(line, "{%d}{%d}", &i[0], &i[1]) == 2) return {EZV_SUB_MICRODVD, 0};
    if (sscanf(line, "{%d:%d:%d}{%d:%d:%d}", &i[0], &i[1], &i[2], &i[3], &i[4], &i[5]) == 6)
        return {EZV_SUB_PSB, 1};
    // This scan returns 1 for "{0:1:2}{0:1:5}" too, since the number converts before the "}" is
    // compared. The PSB rule has to be tried first.
    if (sscanf(line, "{%d}{}", &i[0]) == 1) return {EZV_SUB_MICRODVD, 0};
    if (sscanf(line, "[%d][%d]", &i[0], &i[1]) == 2) return {EZV_SUB_MPL2, 1};
    if (sscanf(line, "%d:%d:%d.%d,%d:%d:%d.%d", &i[0], &i[1], &i[2], &i[3], &i[4], &i[5], &i[6], &i[7]) == 8)
        return {EZV_SUB_SUBRIP, 1};
    // The two separators are conversions as well, so "00:00:01,500 --> 00:00:04,000" gives eight
    // numbers and two strings, ten in all. Each separator scan may write 999 characters and a
    // terminator into c, which needs at least 1000 bytes.
    if (sscanf(line, "%d:%d:%d%999[,.:]%d --> %d:%d:%d%999[,.:]%d", &i[0], &i[1], &i[2], c, &i[3], &i[4], &i[5],
               &i[6], c, &i[7]) == 10)
        return {EZV_SUB_SUBVIEWER, 1};
    if (sscanf(line, "{T %d:%d:%d:%d", &i[0], &i[1], &i[2], &i[3]) == 4) return {EZV_SUB_SUBVIEWER2, 1};
    if (strstr(line, "<SAMI>")) return {EZV_SUB_SAMI, 1};
    if (sscanf(line, "%d:%d:%d.%d %d:%d:%d.%d", &i[0], &i[1], &i[2], &i[3], &i[4], &i[5], &i[6], &i[7]) == 8 ||
        sscanf(line, "@%d @%d", &i[0], &i[1]) == 2)
        return {EZV_SUB_JACOSUB, 1};
    // A prefix such as "0:01:02" is enough here, so the formats above that also begin with three
    // clock numbers must already have been ruled out.
    if (sscanf(line, "%d:%d:%d:", &i[0], &i[1], &i[2]) == 3 || sscanf(line, "%d:%d:%d ", &i[0], &i[1], &i[2]) == 3)
        return {EZV_SUB_VPLAYER, 1};
    if (sscanf(line, "[%d:%d.%d]", &i[0], &i[1], &i[2]) == 3) return {EZV_SUB_LYRICS, 1};
    if (strncasecmp(line, "<window", 7) == 0) return {EZV_SUB_RT, 1};
    // "Dialogue: Marked" lines begin with "Dialogue: " too.
    if (strncmp(line, "Dialogue: ", 10) == 0) return {EZV_SUB_SSA, 1};
    if (sscanf(line, "%d,%d,\"%c", &i[0], &i[1], c) == 3) return {EZV_SUB_PJS, 1};
    // A number after "FORMAT=" means the file counts in frames, while "FORMAT=TIME" on the next
    // rule means seconds. ezv_sub_read_file picks the MPSub multiplier, 1 or 100, from this flag.
    if (sscanf(line, "FORMAT=%d", &i[0]) == 1) return {EZV_SUB_MPSUB, 0};
    if (strncmp(line, "FORMAT=TIME", 11) == 0) return {EZV_SUB_MPSUB, 1};
    if (strstr(line, "-->>")) return {EZV_SUB_AQT, 0};
    if (sscanf(line, "[%d:%d:%d]", &i[0], &i[1], &i[2]) == 3) return {EZV_SUB_SUBRIP09, 1};
    if (strstr(line, "<?xml version=\"1.0\" encoding=\"utf-8\" ?><transcript>")) return {EZV_SUB_GOOGLE, 1};
    return {EZV_SUB_UNKNOWN, 0};
}

// Grows the array by 16 items when it is full; 0 when memory ran out.
int make_room(ezv_sub_item** items, int count, int* capacity) {
    if (count < *capacity) return 1;
    ezv_sub_item* grown = static_cast<ezv_sub_item*>(realloc(*items, sizeof(ezv_sub_item) * (*capacity + 16)));
    // realloc leaves the old block alone when it fails, so *items still belongs to the caller and
    // must still be freed there.
    if (!grown) return 0;
    *items = grown;
    *capacity += 16;
    return 1;
}

// Places an item after every item starting at or before it; a pending
// previous-end value ends the item before it.
void insert_sorted(ezv_sub_item* items, int count, const ezv_sub_item* item) {
    // The value is taken and cleared at once, so it can end one item at most. The array must
    // already have room for count + 1 items.
    uint32_t pending = reader_state.previous_end;
    reader_state.previous_end = 0;
    // Files in time order end here without moving anything. Equal starts keep their file order,
    // because the new item goes behind them.
    if (count == 0 || items[count - 1].start <= item->start) {
        items[count] = *item;
        if (pending && count > 0) items[count - 1].end = pending;
        return;
    }
    // Later items move up one slot until the gap is right. With starts 10, 30, 50 and a new 20,
    // the items at 50 and 30 move up and the new one lands in slot 1.
    int j = count - 1;
    for (; j >= 0; --j) {
        items[j + 1] = items[j];
        if (j == 0 || items[j - 1].start <= item->start) break;
    }
    items[j] = *item;
    // The new item falls inside the time of the one before it: it takes over that item's old end,
    // and the earlier item now stops at the pending value. In slot 0 there is nothing to end and
    // the value is dropped.
    if (pending && j > 0) {
        items[j].end = items[j - 1].end;
        items[j - 1].end = pending;
    }
}

// A count of time units as the 32-bit value times are kept in.
uint32_t units(double value) {
    // Written as a negated test so that NaN also gives 0. The upper bound matters as well, because
    // converting a double outside the range of uint32_t is undefined.
    if (!(value > 0)) return 0;
    if (value >= 4294967295.0) return 4294967295u;
    return static_cast<uint32_t>(value);
}

// The shortest run of free slots that holds n lines (an exact fit wins at
// once); -1 when none does.
int free_run(const int* row, int slots, int n) {
    int best = -1;
    // One more than the longest possible run, so the first run that is long enough is always taken
    // as the best so far. With free runs of 3 and 2 slots and n = 1, the run of 2 wins.
    int best_length = slots + 1;
    for (int i = 0; i < slots;) {
        if (row[i] != -1) {
            ++i;
            continue;
        }
        int length = 0;
        while (i + length < slots && row[i + length] == -1) ++length;
        if (length == n) return i;
        if (length > n && length < best_length) {
            best = i;
            best_length = length;
        }
        i += length;
    }
    return best;
}

struct output {
    ezv_sub_item* items;
    int count;
    int capacity;
};

// The item is zeroed and counted before it has any lines, so one left half filled can be freed
// with the rest of the array. The pointer holds only until the next call, since growing may move
// the array.
ezv_sub_item* add_output(output* out) {
    if (out->count == out->capacity) {
        int capacity = out->capacity ? out->capacity * 2 : 32;
        ezv_sub_item* grown = static_cast<ezv_sub_item*>(realloc(out->items, sizeof(ezv_sub_item) * capacity));
        if (!grown) return nullptr;
        out->items = grown;
        out->capacity = capacity;
    }
    ezv_sub_item* item = &out->items[out->count++];
    memset(item, 0, sizeof(*item));
    return item;
}

// A copy of an item's times, alignment and lines; 0 when memory ran out.
int copy_item(output* out, const ezv_sub_item* from) {
    ezv_sub_item* item = add_output(out);
    if (!item) return 0;
    item->start = from->start;
    item->end = from->end;
    item->alignment = from->alignment;
    for (int l = 0; l < from->lines && l < EZV_SUB_MAX_LINES; ++l) {
        item->text[l] = copy_of(from->text[l] ? from->text[l] : "");
        // The unfinished item stays counted in the output; ezv_sub_merge_overlaps frees it
        // together with the others.
        if (!item->text[l]) return 0;
        item->lines = l + 1;
    }
    return 1;
}

// Cuts a block of overlapping items (sorted, `n` of them spanning
// [span_start, span_end], `slots` screen lines) into screens and places each
// item on the same lines for as long as it shows. 1 with the screens in
// `out`; 0 when an item finds no room or the block needs more than 2n - 1
// screens (the caller then copies the block unchanged); -1 out of memory.
int merge_block(const ezv_sub_item* block, int n, int slots, uint32_t span_start, uint32_t span_end, output* out) {
    const int most = 2 * n - 1;
    // A block whose items have no lines has no slots; asking for at least one avoids a zero-size
    // malloc, which may return null and would look like a lack of memory.
    int* rows = static_cast<int*>(malloc(sizeof(int) * most * (slots ? slots : 1)));
    uint32_t* bounds = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * most * 2));
    if (!rows || !bounds) {
        free(rows);
        free(bounds);
        return -1;
    }
    int screens = 0;
    int top = 0;  // highest slot of the block's height, grown screen by screen
    int result = 1;
    uint32_t local_end = 0;
    do {
        // Screens join without a gap or shared unit: each starts one unit after the last one
        // ended.
        uint32_t local_start = screens ? local_end + 1 : span_start;
        local_end = span_end;
        // The screen ends at the nearest change, either just before an item starts or where one
        // ends. Items 100-300 and 200-400 give 100-199, 200-300 and 301-400, which is the limit of
        // 3 screens for two items. A start of 0 wraps to the largest value and so makes no cut.
        for (int j = 0; j < n; ++j) {
            uint32_t before = block[j].start - 1;
            if (before > local_start && before < local_end) local_end = before;
            if (block[j].end > local_start && block[j].end < local_end) local_end = block[j].end;
        }
        // Tested before the row is written, because rows and bounds hold exactly this many
        // screens.
        if (screens == most) {
            result = 0;
            break;
        }
        int* row = rows + screens * slots;
        const int* previous = screens ? row - slots : nullptr;
        for (int i = 0; i < slots; ++i) row[i] = -1;
        for (int j = 0; j < n && result; ++j) {
            if (block[j].start > local_end || block[j].end <= local_start) continue;
            // An item already on the previous screen keeps its slots and does not jump. As the
            // block is sorted by start, items still showing are handled before new ones and claim
            // their slots first.
            int kept = 0;
            for (int i = 0; previous && i < slots; ++i)
                if (previous[i] == j) {
                    row[i] = j;
                    kept = 1;
                }
            if (kept || block[j].lines <= 0) continue;
            int at = free_run(row, slots, block[j].lines);
            if (at < 0) {
                result = 0;
                break;
            }
            for (int t = 0; t < block[j].lines; ++t) row[at + t] = j;
        }
        if (!result) break;
        // Extends the height while the slots directly above it are taken. It never shrinks, so a
        // later screen with fewer lines still has the height of the tallest one.
        for (int k = top + 1; k < slots && row[k] != -1; ++k) top = k;
        bounds[2 * screens] = local_start;
        bounds[2 * screens + 1] = local_end;
        ++screens;
    } while (local_end < span_end);

    // The items are built in a second pass because the final height is known only after the last
    // screen. It also means that a result of 0 leaves nothing in the output, so the caller can
    // copy the block without duplicates.
    for (int s = 0; s < screens && result == 1; ++s) {
        ezv_sub_item* item = add_output(out);
        if (!item) {
            result = -1;
            break;
        }
        item->start = bounds[2 * s];
        item->end = bounds[2 * s + 1];
        item->alignment = block[0].alignment;
        const int* row = rows + s * slots;
        int filled = 0;
        for (int j = 0; j < slots && filled < EZV_SUB_MAX_LINES; ++j) {
            if (row[j] == -1) {
                // A blank line holds the place of an empty slot; without it the lines after it
                // would shift when another item disappears.
                item->text[filled++] = copy_of(" ");
                continue;
            }
            const ezv_sub_item* owner = &block[row[j]];
            int l = 0;
            for (; l < owner->lines && j + l < slots && filled < EZV_SUB_MAX_LINES; ++l)
                item->text[filled++] = copy_of(owner->text[l] ? owner->text[l] : "");
            // Skips the slots just copied, less the one the loop itself adds, so an item with
            // several lines is written once and not once for each slot.
            j += (l > 0 ? l : 1) - 1;
        }
        item->lines = filled;
        for (int l = 0; l < filled; ++l)
            if (!item->text[l]) result = -1;
        // Every screen of the block shows the block's height; lines above it
        // (never reached by a run from the bottom) are dropped.
        int height = top + 1 < filled ? top + 1 : filled;
        for (int l = height; l < filled; ++l) {
            free(item->text[l]);
            item->text[l] = nullptr;
        }
        item->lines = height;
    }
    free(rows);
    free(bounds);
    return result;
}

}  // namespace

// The record belongs to the calling thread; a pointer taken on one thread does not show the state
// of a file read on another.
ezv_sub_state* ezv_sub_state_get(void) { return &reader_state; }

void ezv_sub_state_reset(void) {
    reader_state.previous_end = 0;
    reader_state.lrc_offset = 0;
    reader_state.mpsub_multiplier = 1.0f;
    reader_state.mpsub_position = 0;
    reader_state.jacosub_resolution = kJacosubResolution;
    reader_state.jacosub_shift = 0;
    reader_state.sami_slack = kSamiSlack;
    reader_state.sami_scan = -1;
    reader_state.sami_line[0] = 0;
    reader_state.item_failures = 0;
    reader_state.file_failures = 0;
}

// Null means either the end of the stream or a line that could not be converted. Only the second
// raises item_failures, and ezv_sub_read_file uses that to tell a bad line from the end of the
// file.
char* ezv_sub_read_line(ezv_stream* s, char* line, int mode) {
    if (!ezv_stream_read_line(s, line, EZV_SUB_LINE_SIZE, mode)) return nullptr;
    if (!converter_open()) return line;
    char work[EZV_SUB_WORK_SIZE - 1];
    char* in = line;
    size_t in_left = strlen(line);
    char* into = work;
    size_t room = sizeof(work);
    // Returns the converter to its initial state, so a line that failed halfway cannot affect this
    // one. The call with null input further down writes out whatever the converter still holds.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in, &in_left, &into, &room) == static_cast<size_t>(-1) ||
        iconv(converter, nullptr, nullptr, &into, &room) == static_cast<size_t>(-1)) {
        ++reader_state.item_failures;
        return nullptr;
    }
    size_t length = sizeof(work) - room;
    if (length > EZV_SUB_LINE_SIZE - 1) length = EZV_SUB_LINE_SIZE - 1;
    memcpy(line, work, length);
    line[length] = 0;
    return line;
}

int ezv_sub_detect(ezv_stream* s, int mode, int* uses_time) {
    char line[EZV_SUB_LINE_SIZE];
    int failed = 0;
    // Failures met while probing are put back at the end, so trying a wrong line mode does not
    // count against the file.
    int failures = reader_state.item_failures;
    int format = EZV_SUB_UNKNOWN;
    for (int n = 0; n < EZV_SUB_DETECT_LINES && format == EZV_SUB_UNKNOWN; ++n) {
        if (!ezv_sub_read_line(s, line, mode)) {
            if (++failed > EZV_SUB_MAX_FAILURES) break;
            continue;
        }
        detected d = detect_line(line);
        format = d.format;
        if (format != EZV_SUB_UNKNOWN) *uses_time = d.uses_time;
    }
    reader_state.item_failures = failures;
    return format;
}

// The caller owns the result and releases it with ezv_sub_free_file. Null covers a file that
// cannot be opened, an unknown format, too many bad lines, a lack of memory and a file without
// items.
ezv_sub_file* ezv_sub_read_file(const char* path, float fps) {
    if (!path) return nullptr;
    ezv_stream* s = ezv_stream_open(path, nullptr, nullptr);
    if (!s) return nullptr;
    ezv_sub_state_reset();
    // The state is reset and the converter opened before detection, because detection already
    // reads its lines through both.
    converter_close();
    converter = iconv_open("UTF-8", kSourceCharset);

    int format = EZV_SUB_UNKNOWN;
    int uses_time = 0;
    int mode = EZV_LINE_LF;
    // Each line mode is tried from the start of the file, and the stream is rewound after a match
    // too, so that the reader sees the lines used for detection. The mode that matched is the one
    // used for reading.
    for (; mode <= EZV_LINE_UTF16_BE; ++mode) {
        format = ezv_sub_detect(s, mode, &uses_time);
        ezv_stream_reset(s);
        ezv_stream_seek(s, 0);
        if (format != EZV_SUB_UNKNOWN) break;
    }
    ezv_sub_item* items = nullptr;
    int count = 0;
    int capacity = 32;
    int failed = format == EZV_SUB_UNKNOWN;
    if (!failed) {
        reader_state.mpsub_multiplier = uses_time ? 100.0f : 1.0f;
        items = static_cast<ezv_sub_item*>(malloc(sizeof(ezv_sub_item) * capacity));
        failed = items == nullptr;
    }
    // Entry 0 merely keeps the index valid after a failure; the loop below does not run then.
    const ezv_sub_reader& reader = ezv_sub_readers[failed ? 0 : format];
    ezv_sub_item scratch;
    while (!failed) {
        // Inserting copies the line pointers and so hands them to the array. Clearing the scratch
        // item lets the next round start without them, or the same text would be freed twice.
        memset(&scratch, 0, sizeof(scratch));
        reader_state.item_failures = 0;
        ezv_sub_item* got = reader.read(s, &scratch, mode);
        reader_state.file_failures += reader_state.item_failures;
        if (got == EZV_SUB_READ_ERROR || reader_state.file_failures > EZV_SUB_MAX_FAILURES) {
            ezv_sub_clear_lines(&scratch);
            failed = 1;
            break;
        }
        if (!got) {
            ezv_sub_clear_lines(&scratch);
            // Null without a failure is the end of the file; with a failure only this item is lost
            // and reading goes on.
            if (reader_state.item_failures == 0) break;
            continue;
        }
        if (reader.post) reader.post(&scratch);
        if (!make_room(&items, count, &capacity)) {
            ezv_sub_clear_lines(&scratch);
            failed = 1;
            break;
        }
        insert_sorted(items, count, &scratch);
        ++count;
    }
    ezv_stream_close(s);
    converter_close();
    if (failed || count == 0) {
        ezv_sub_free_items(items, count);
        return nullptr;
    }

    // Merging needs the overlaps intact, so the times are adjusted with block 0, which only fills
    // in missing ends. Otherwise overlaps are removed by moving the times.
    if (kMergeOverlaps == 2 || (kMergeOverlaps == 1 && (format == EZV_SUB_SSA || format == EZV_SUB_JACOSUB))) {
        ezv_sub_adjust_times(items, 0, count, uses_time, fps);
        items = ezv_sub_merge_overlaps(items, &count);
        if (!items) return nullptr;
    } else {
        ezv_sub_adjust_times(items, 1, count, uses_time, fps);
    }
    ezv_sub_file* file = static_cast<ezv_sub_file*>(calloc(1, sizeof(ezv_sub_file)));
    char* name = copy_of(path);
    if (!file || !name) {
        free(file);
        free(name);
        ezv_sub_free_items(items, count);
        return nullptr;
    }
    file->items = items;
    file->name = name;
    file->uses_time = uses_time;
    file->count = count;
    file->errors = reader_state.file_failures;
    return file;
}

void ezv_sub_clear_lines(ezv_sub_item* item) {
    // Goes through every slot and not just the counted lines, so text stored before the count was
    // raised is freed too. The item must have been zeroed before its first use.
    for (char*& line : item->text) {
        free(line);
        line = nullptr;
    }
    item->lines = 0;
}

void ezv_sub_free_items(ezv_sub_item* items, int count) {
    for (int i = 0; items && i < count; ++i) ezv_sub_clear_lines(&items[i]);
    free(items);
}

void ezv_sub_free_file(ezv_sub_file* file) {
    if (!file) return;
    ezv_sub_free_items(file->items, file->count);
    free(file->name);
    free(file);
}

void ezv_sub_adjust_times(ezv_sub_item* items, int block, int count, int uses_time, float fps) {
    // With times in hundredths the default duration is 600 units and the small overlap 20; at 25
    // frames per second they are 150 and 5.
    const double unit = uses_time ? 100.0 : fps;
    const uint32_t duration = units(unit * kDefaultDuration);
    const uint32_t overlap = units(unit / 5);
    for (int i = 0; i < count; ++i) {
        ezv_sub_item* item = &items[i];
        if (item->end <= item->start) item->end = item->start + duration;
        if (i + 1 == count || !block) continue;
        ezv_sub_item* next = &items[i + 1];
        // An overlap of up to a fifth of a second is shared between both items. An end of 310
        // against a start of 300 gives delta 10 and half 5, so the first ends at 304 and the next
        // starts at 305.
        if (item->end > next->start && item->end <= next->start + overlap) {
            uint32_t delta = item->end - next->start;
            uint32_t half = delta / 2;
            item->end -= half + 1;
            next->start += delta - half;
        }
        // A longer overlap is cut from the earlier item alone, and an item cut here shows no
        // longer than the default duration. When both start at 300, the end becomes 299 and the
        // unsigned difference wraps to a huge value, so the item gets start + duration instead.
        if (item->end >= next->start) {
            item->end = next->start - 1;
            if (item->end - item->start > duration) item->end = item->start + duration;
        }
    }
}

// Takes over the items: they are freed on success and on failure alike, and the caller must go on
// with the returned array and the new count.
ezv_sub_item* ezv_sub_merge_overlaps(ezv_sub_item* items, int* count) {
    const int n = *count;
    output out = {nullptr, 0, 0};
    int ok = 1;
    for (int first = 0; first < n && ok;) {
        uint32_t span_start = items[first].start;
        uint32_t span_end = items[first].end;
        int lines = items[first].lines;
        int size = 1;
        // A block grows while the next item starts before the latest end seen so far, which relies
        // on the items being sorted. One that starts exactly at that end opens a new block.
        while (first + size < n && items[first + size].start < span_end) {
            const ezv_sub_item* next = &items[first + size];
            lines += next->lines;
            if (next->start < span_start) span_start = next->start;
            if (next->end > span_end) span_end = next->end;
            ++size;
        }
        if (lines > EZV_SUB_MAX_LINES) lines = EZV_SUB_MAX_LINES;
        int merged = merge_block(items + first, size, lines, span_start, span_end, &out);
        for (int j = 0; merged == 0 && j < size && ok; ++j) ok = copy_item(&out, &items[first + j]);
        if (merged < 0) ok = 0;
        first += size;
    }
    ezv_sub_free_items(items, n);
    if (!ok) {
        ezv_sub_free_items(out.items, out.count);
        *count = 0;
        return nullptr;
    }
    *count = out.count;
    return out.items;
}

// While the text is read, item->lines is the index of the line being written, and it is raised
// only once that line is finished. Slots from item->lines on must hold no text, as they are
// overwritten without being freed.
void ezv_sub_add_text(ezv_sub_item* item, const char* text, int length, double end_pts) {
    if (item->lines >= EZV_SUB_MAX_LINES) return;
    const int longest = EZV_SUB_EMBEDDED_SIZE - 1;
    char* line = static_cast<char*>(malloc(EZV_SUB_EMBEDDED_SIZE));
    if (!line) return;
    item->text[item->lines] = line;
    item->end_pts[item->lines] = end_pts;
    int at = 0;
    int markup = 0;       // 1 inside "<...>", 2 inside "{...}"
    int after_break = 1;  // breaks at the start and after a break are ignored
    for (int i = 0; i < length && at < longest; ++i) {
        char c = text[i];
        // The two kinds of markup are separate bits, so text returns only when both are closed.
        // "{\an8}<i>Hi" leaves "Hi".
        if (c == '<') markup |= 1;
        if (c == '{') markup |= 2;
        if (markup) {
            if (c == '}') markup &= ~2;
            if (c == '>') markup &= ~1;
            continue;
        }
        if (at == longest - 1) {  // the line is full: break before this character
            // Stepping back makes the loop read this character again on the new line. The test
            // comes before the escape handling, so a backslash and its letter are not split across
            // two lines.
            --i;
            c = 0;
        } else if (c == '\\' && i + 1 < length) {
            // "\n" and "\N" break the line; before any other character only the backslash is
            // dropped, so "\h" gives "h" and "\{" gives a brace that opens no markup. A backslash
            // at the very end is kept.
            c = text[++i];
            if (c == 'n' || c == 'N') c = 0;
        }
        if (c == '\n' || c == '\r') c = 0;
        if (c) {
            after_break = 0;
            line[at++] = c;
            continue;
        }
        if (after_break) continue;
        // No slot is left for another line, so the rest of the text is dropped and the current
        // line is kept.
        if (item->lines >= EZV_SUB_MAX_LINES - 1) break;
        line[at] = 0;
        char* next = static_cast<char*>(malloc(EZV_SUB_EMBEDDED_SIZE));
        if (!next) break;
        ++item->lines;
        line = next;
        at = 0;
        after_break = 1;
        item->text[item->lines] = line;
        item->end_pts[item->lines] = end_pts;
    }
    line[at] = 0;
    // A text that ends in a break, or holds only markup, leaves an empty last line, which is freed
    // and not counted.
    if (at) {
        ++item->lines;
    } else {
        free(line);
        item->text[item->lines] = nullptr;
    }
    // The same text arriving again extends the line already there: ends of 4.0 and 6.0 become one
    // line that ends at 6.0. Only the last two lines are compared.
    if (item->lines > 1 && strcmp(item->text[item->lines - 1], item->text[item->lines - 2]) == 0) {
        --item->lines;
        if (item->end_pts[item->lines] > item->end_pts[item->lines - 1])
            item->end_pts[item->lines - 1] = item->end_pts[item->lines];
        free(item->text[item->lines]);
        item->text[item->lines] = nullptr;
    }
}

// EZV_SUB_NO_PTS as the position removes every line. Otherwise a line without an end stays, and
// with ends of 3 and 5 a position of 4 removes the first and moves the second down. Returns 1 when
// something was removed.
int ezv_sub_clear_text(ezv_sub_item* item, double pts) {
    int changed = 0;
    for (int i = 0; i < item->lines;) {
        double end = item->end_pts[i];
        if (pts == EZV_SUB_NO_PTS || (end != EZV_SUB_NO_PTS && pts >= end)) {
            free(item->text[i]);
            for (int j = i + 1; j < item->lines; ++j) {
                item->text[j - 1] = item->text[j];
                item->end_pts[j - 1] = item->end_pts[j];
            }
            --item->lines;
            item->text[item->lines] = nullptr;
            changed = 1;
        } else {
            ++i;
        }
    }
    return changed;
}

const char* ezv_sub_take_segment(const char* text, char** out) {
    // A run of separators counts as one, so "a||b" gives "a" and "b", while a leading separator
    // gives one empty segment. Null is returned both after the last segment and when memory ran
    // out; *out is null only in the second case.
    size_t length = strcspn(text, "\r\n|");
    *out = static_cast<char*>(malloc(length + 1));
    if (!*out) return nullptr;
    memcpy(*out, text, length);
    (*out)[length] = 0;
    const char* rest = text + length;
    rest += strspn(rest, "\r\n|");
    return *rest ? rest : nullptr;
}

int ezv_sub_split_text(ezv_sub_item* item, const char* text, int first) {
    int slot = first;
    while (text && slot < EZV_SUB_MAX_LINES) {
        // Old text in the slot is freed before it is replaced, so each slot must be null or come
        // from malloc. Segments beyond the last slot are dropped, and a null text just sets the
        // line count to first.
        free(item->text[slot]);
        text = ezv_sub_take_segment(text, &item->text[slot]);
        if (!item->text[slot]) {
            item->lines = slot;
            return -1;
        }
        ++slot;
    }
    item->lines = slot;
    return 0;
}

void ezv_sub_trim(char* text) {
    size_t start = 0;
    while (text[start] && isspace(static_cast<unsigned char>(text[start]))) ++start;
    size_t length = strlen(text + start);
    while (length && isspace(static_cast<unsigned char>(text[start + length - 1]))) --length;
    // The source and target overlap when leading space is removed, which memmove allows and memcpy
    // does not.
    memmove(text, text + start, length);
    text[length] = 0;
}

int ezv_sub_sami_add_line(ezv_sub_item* item, char* buffer, char** end) {
    **end = 0;
    *end = buffer;
    // The text was terminated at the write position and that position set back to the start of the
    // buffer, so the next line begins afresh even if this one is empty or finds no slot. Only a
    // lack of memory returns -1.
    ezv_sub_trim(buffer);
    if (!*buffer || item->lines >= EZV_SUB_MAX_LINES) return 0;
    item->text[item->lines] = copy_of(buffer);
    if (!item->text[item->lines]) return -1;
    ++item->lines;
    return 0;
}

const char* ezv_sub_find_ci(const char* text, const char* part) {
    size_t length = strlen(part);
    for (; *text; ++text)
        if (strncasecmp(text, part, length) == 0) return text;
    // Reached at the end of the text. An empty part matches there too, so it is found even in an
    // empty text.
    return length == 0 ? text : nullptr;
}
