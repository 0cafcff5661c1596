// Text lookup, joining and picture conversion of the subtitle frame.
#include "subtitle/ezv_sub_frame.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void ezv_sub_lookup_init(ezv_sub_lookup* l) {
    memset(l, 0, sizeof(*l));
    // An empty window: no key lies strictly between -1 and -1, so it cannot cut the first lookup
    // short.
    l->lo = l->hi = -1;
    l->last_time = EZV_SUB_NO_LOOKUP;
}

void ezv_sub_set_current(ezv_sub_lookup* l, ezv_sub_item* item) {
    l->current = item;
    l->text_changed = 1;
}

static void set_window(ezv_sub_lookup* l, int32_t lo, int32_t hi) {
    l->lo = lo;
    l->hi = hi;
}

// Tries the cheap answers first: the current item still covers the key, the key is inside the
// known gap, or the cached index is one step behind. Only then does it search, which needs items
// sorted by start and not overlapping. A null or empty file leaves the lookup as it was.
void ezv_sub_find_current(ezv_sub_lookup* l, const ezv_sub_file* file, int32_t key) {
    if (file == nullptr || file->count <= 0 || file->items == nullptr) return;
    if (file != l->seen) {
        l->seen = file;
        // The gap was measured on another file's items and says nothing about this one.
        set_window(l, -1, -1);
    }
    ezv_sub_item* items = file->items;
    const int64_t k = key;
    if (l->current != nullptr) {
        if (l->current->start <= k && k <= l->current->end) return;
    } else if (l->lo < k && k < l->hi) {
        return;
    }
    l->text_changed = 1;
    if (key <= 0) {
        ezv_sub_set_current(l, nullptr);
        return;
    }
    int c = l->cached;
    if (c >= 0 && c + 1 < file->count) {
        // With items 100-200 and 300-400, cached 0 and key 250, the window becomes (200, 300), so
        // keys 201 to 299 return early from now on.
        if (items[c].end < k && k < items[c + 1].start) {
            set_window(l, (int32_t)items[c].end, (int32_t)items[c + 1].start);
            ezv_sub_set_current(l, nullptr);
            return;
        }
        // The step is kept even if the next test fails, because the search below overwrites the
        // cached index at each probe.
        l->cached = ++c;
        if (items[c].start <= k && k <= items[c].end) {
            ezv_sub_set_current(l, &items[c]);
            return;
        }
    }
    int lo = 0, hi = file->count - 1, mid = 0;
    while (lo <= hi) {
        // Rounds up (0 and 3 give 2). Both branches move a bound past mid, so the loop still ends.
        mid = (lo + hi + 1) / 2;
        l->cached = mid;
        if (k < items[mid].start) hi = mid - 1;
        else if (k > items[mid].end) lo = mid + 1;
        else {
            ezv_sub_set_current(l, &items[mid]);
            return;
        }
    }
    // The last probe is next to the gap that holds the key, so comparing with this one item tells
    // which side the gap is on.
    const int m = mid;
    if (k < items[m].start) {
        if (m == 0) {
            // Nothing bounds the gap on the left, so it starts just below the key: key 120 before
            // a first start of 500 gives (119, 500).
            set_window(l, key - 1, (int32_t)items[0].start);
        } else {
            // Caching the item before the gap lets the forward step reach item m once its start
            // comes.
            l->cached = m - 1;
            if (items[m - 1].end < k && k < items[m].start)
                set_window(l, (int32_t)items[m - 1].end, (int32_t)items[m].start);
            else
                fputs("HEH????  ", stdout);
        }
    } else if (k <= items[m].end) {
        fputs("JAJJ!  ", stdout);
    } else if (m == file->count - 1) {
        // After the last item the window runs to the largest int32, so further playback needs no
        // search.
        set_window(l, (int32_t)items[m].end, 2147483647);
    } else if (items[m].end < k && k < items[m + 1].start) {
        set_window(l, (int32_t)items[m].end, (int32_t)items[m + 1].start);
    }
    ezv_sub_set_current(l, nullptr);
}

int ezv_sub_join(ezv_sub_item* item) {
    if (item == nullptr || item->lines <= 1) return 0;
    size_t total = 0;
    double latest = item->end_pts[0];
    for (int i = 0; i < item->lines; ++i) {
        // The extra byte pays for a line feed or the final NUL: "ab" and "c" need 3 + 2 = 5 bytes.
        // A null line counts as empty.
        total += (item->text[i] ? strlen(item->text[i]) : 0) + 1;
        if (item->end_pts[i] > latest) latest = item->end_pts[i];
    }
    // Allocated before any line is freed, so a failure can return with the item intact.
    char* joined = static_cast<char*>(malloc(total));
    if (joined == nullptr) return -1;
    size_t at = 0;
    for (int i = 0; i < item->lines; ++i) {
        if (i > 0) joined[at++] = '\n';
        if (item->text[i] != nullptr) {
            size_t n = strlen(item->text[i]);
            memcpy(joined + at, item->text[i], n);
            at += n;
        }
        free(item->text[i]);
        item->text[i] = nullptr;
    }
    joined[at] = '\0';
    item->text[0] = joined;
    item->end_pts[0] = latest;
    item->lines = 1;
    return 0;
}

// Compares the current item before and after the lookup to choose the status. CLEAR is therefore
// returned once when an item goes, and NOTHING after that.
int ezv_sub_file_frame(ezv_sub_lookup* l, const ezv_sub_file* file, double t, double d, float fps,
                       const char** content) {
    *content = nullptr;
    ezv_sub_item* previous = l->current;
    // A repeated t, as in pause, and small steps back cost nothing: after 10.0, 9.5 keeps the item
    // and 8.9 looks up again.
    if (file != nullptr && (t > l->last_time || t < l->last_time - 1.0)) {
        // Keys are hundredths of a second or frame numbers: 12.5 s is 1250, or 312 at 25 fps.
        int32_t key = file->uses_time ? (int32_t)(d * 100) : (int32_t)(d * fps);
        ezv_sub_find_current(l, file, key);
        l->last_time = t;
    }
    if (l->current == nullptr) return previous != nullptr ? EZV_SUB_CLEAR : EZV_SUB_NOTHING;
    if (l->current == previous) {
        *content = l->current->text[0];
        return EZV_SUB_SAME;
    }
    ezv_sub_join(l->current);
    *content = l->current->text[0];
    return EZV_SUB_NEW;
}

// Fits the video into the view by aspect ratio and puts the picture's bottom 16 pixels above an
// edge. A 1000x1000 view, 200x100 video and h 25 give ph 500, bottom 500 + 250 - 16 = 734, height
// 125 and top 609.
void ezv_sub_place(int view_w, int view_h, int video_w, int video_h, int h, int rect[4]) {
    float r = (float)video_w / (float)video_h;
    int left, right, bottom;
    float s;
    if (r > (float)view_w / (float)view_h) {
        left = 0;
        right = view_w;
        int ph = (int)(view_w / r);
        bottom = ph + abs(view_h - ph) / 2 - 16;
        s = (float)h / (float)video_h * (float)ph;
    } else {
        int pw = (int)(view_h * r);
        left = abs(view_w - pw) / 2;
        right = left + pw;
        bottom = view_h - 16;
        s = (float)view_h * (float)h / (float)video_h;
    }
    rect[0] = left;
    rect[1] = (int)(bottom - s);
    rect[2] = right;
    rect[3] = bottom;
}

int ezv_sub_to_rgba(uint8_t* buffer, long capacity, int w, int h, const uint8_t* grey, const uint8_t* alpha,
                    int stride, int* drawn_w) {
    if (buffer == nullptr || w <= 0 || h <= 0 || (long)w * h * 4 > capacity) return 0;
    const int src_w = w;
    w &= ~3;
    // Skipped pixels are not written below, so without this they would keep the previous picture.
    memset(buffer, 0, (size_t)w * h * 4);
    for (int y = 0; y < h; ++y) {
        const uint8_t* g = grey + (long)y * stride;
        const uint8_t* a = alpha + (long)y * stride;
        uint8_t* out = buffer + (long)y * w * 4;
        for (int x = 0; x < w && x < src_w; ++x, out += 4) {
            if (g[x] <= 15 || a[x] == 0) continue;
            // The source alpha runs backwards: 1 becomes 255 and 255 becomes 1. Zero means clear
            // and was skipped above.
            uint8_t opacity = (uint8_t)((256 - a[x]) & 0xFF);
            // Premultiplied colour may not exceed its alpha, so grey 200 at opacity 100 is stored
            // as 100, while grey 80 stays 80.
            uint8_t v = g[x] < opacity ? g[x] : opacity;
            out[0] = out[1] = out[2] = v;
            out[3] = opacity;
        }
    }
    *drawn_w = w;
    return 1;
}

int64_t ezv_sub_whole_seconds(int64_t ts, int num, int den) {
    if (den == 0) return 0;
    // Widened before multiplying so the product cannot overflow int64. Halves round away from
    // zero: 225000 at 1/90000 is 2.5 and gives 3.
    long double v = (long double)ts * num / den;
    return (int64_t)(v < 0 ? v - 0.5L : v + 0.5L);
}

// Hundredths are parsed but divided away as integers, so 0:01:02.75 gives 62. On failure both
// outputs keep their values, which packet_times relies on.
int ezv_sub_dialogue_times(const char* text, int64_t* start, int64_t* end) {
    int layer, h1, m1, s1, c1, h2, m2, s2, c2;
    // %d cannot match an empty layer field, hence the second pattern.
    if (sscanf(text, "Dialogue: %d,%d:%d:%d.%d,%d:%d:%d.%d,", &layer, &h1, &m1, &s1, &c1, &h2, &m2, &s2, &c2) != 9 &&
        sscanf(text, "Dialogue: ,%d:%d:%d.%d,%d:%d:%d.%d,", &h1, &m1, &s1, &c1, &h2, &m2, &s2, &c2) != 8)
        return 0;
    *start = (int64_t)h1 * 3600 + m1 * 60 + s1 + c1 / 100;
    *end = (int64_t)h2 * 3600 + m2 * 60 + s2 + c2 / 100;
    return 1;
}

// The text after the SSA fields of a line: past its 8th comma, or the 9th
// for a "Dialogue: " line longer than 10 bytes. NULL when nothing follows.
static const char* after_fields(const char* text, const char* stop) {
    int commas = (stop - text > 10 && strncmp(text, "Dialogue: ", 10) == 0) ? 9 : 8;
    const char* p = text;
    while (commas > 0 && p < stop) {
        if (*p++ == ',') --commas;
    }
    // Counting stops at the last field, so commas in the spoken text survive:
    // "0,0,Default,,0,0,0,,Hi, you" gives "Hi, you".
    return commas == 0 && p < stop ? p : nullptr;
}

int ezv_sub_add_packet_text(ezv_sub_item* item, char kind, const uint8_t* data, int size, int64_t start,
                            int has_end, int64_t end) {
    if (data == nullptr || size <= 0) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    int length = size;
    if (kind == 'm') {
        if (size <= 1) return 0;
        int stated = (data[0] << 8) | data[1];
        text += 2;
        // The stated length is capped by the bytes present, so the copy below cannot read past the
        // packet.
        length = stated < size - 2 ? stated : size - 2;
    }
    // Work on a terminated copy: packet data need not end in a NUL.
    char* copy = static_cast<char*>(malloc((size_t)length + 1));
    if (copy == nullptr) return 0;
    memcpy(copy, text, (size_t)length);
    copy[length] = '\0';
    // A NUL inside the packet ends the text early.
    length = (int)strlen(copy);
    if (!has_end) {
        ezv_sub_clear_text(item, EZV_SUB_NO_PTS);
        end = start + 4;
    }
    const double end_pts = (double)end;
    int added = 0;
    if (kind != 'a') {
        ezv_sub_add_text(item, copy, length, end_pts);
        added = 1;
    } else {
        const char* stop = copy + length;
        const char* line = copy;
        while (line != nullptr) {
            const char* body = after_fields(line, stop);
            if (body == nullptr) break;
            const char* next = strstr(body, "Dialogue: ");
            const char* line_end = next ? next : stop;
            ezv_sub_add_text(item, body, (int)(line_end - body), end_pts);
            added = 1;
            // The next line starts at its own "Dialogue: ", so after_fields skips nine commas
            // there.
            line = next;
        }
    }
    free(copy);
    return added;
}
