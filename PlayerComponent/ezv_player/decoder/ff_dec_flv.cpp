// The FLV keyframe index: AMF0 scan of the onMetaData tag and the lookups.
#include "decoder/ff_dec_flv.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr int kMaxDepth = 32;        // nesting of objects and arrays walked
constexpr int kTagsLooked = 64;      // tags read before giving up on a script tag
// Converting a double outside the int64_t range is undefined in C++, so the two converters below
// clamp to this value first.
constexpr double kMaxOffset = 4611686018427387904.0;  // 2^62: beyond any file

// A bounded reader over the tag body; a read past the end fails it for good.
struct Reader {
    const uint8_t* p;
    size_t left;
    bool ok;

    // Once a read fails, ok stays false and every later read fails too, so callers can chain reads
    // and check at the end. The out pointer is set only on success and points into the tag body,
    // not to a copy.
    bool take(size_t n, const uint8_t** out = nullptr) {
        if (!ok || n > left) return ok = false;
        if (out != nullptr) *out = p;
        p += n;
        left -= n;
        return true;
    }
    bool u8(uint32_t* v) {
        const uint8_t* b;
        if (!take(1, &b)) return false;
        *v = b[0];
        return true;
    }
    bool u16(uint32_t* v) {
        const uint8_t* b;
        if (!take(2, &b)) return false;
        *v = static_cast<uint32_t>(b[0]) << 8 | b[1];
        return true;
    }
    bool u32(uint32_t* v) {
        const uint8_t* b;
        if (!take(4, &b)) return false;
        *v = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
             static_cast<uint32_t>(b[2]) << 8 | b[3];
        return true;
    }
    // The marker is an empty name (two zero length bytes) followed by type byte 9. It needs three
    // bytes left, so a body cut inside the marker does not count as ended.
    bool at_end_marker() const { return ok && left >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 9; }
};

// The bytes are assembled most significant first, then copied bit for bit, which works on either
// host byte order.
double be_double(const uint8_t* b) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | b[i];
    double v;
    memcpy(&v, &bits, sizeof(v));
    return v;
}

enum { AMF_NUMBER = 0, AMF_BOOL = 1, AMF_STRING = 2, AMF_OBJECT = 3, AMF_MOVIECLIP = 4, AMF_ECMA = 8,
       AMF_STRICT_ARRAY = 10, AMF_DATE = 11, AMF_LONG_STRING = 12 };

// The walk ends in two ways: r.ok turns false when the data is cut short or malformed, and stop is
// set when both arrays are found or a limit is passed. Both leave the numbers stored so far in the
// index.
struct Scan {
    Reader r;
    ff_flv_index* index;
    bool have_times = false, have_positions = false;
    bool stop = false;

    bool running() const { return r.ok && !stop; }

    // A strict array of numbers into one of the index arrays.
    void store(double* dst, int* count, bool* found) {
        uint32_t n;
        r.take(1);  // the array's type byte
        if (!r.u32(&n)) return;
        int stored = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* v;
            // One element is nine bytes: the type byte and an eight-byte number. The check comes
            // before the read, so a false element count in the file cannot lead past the body.
            if (!r.ok || r.left < 9 || r.p[0] != AMF_NUMBER) {
                r.ok = false;  // cut short or not a number: keep what was stored
                break;
            }
            r.take(9, &v);
            // Elements past the limit are still consumed, so the reader ends up at the next entry,
            // not in the middle of this array.
            if (stored < FF_FLV_MAX_KEYFRAMES) dst[stored++] = be_double(v + 1);
        }
        *count = stored;
        *found = true;
        // Nothing else in the tag is needed, so the walk ends here and the rest of the metadata is
        // not parsed.
        if (have_times && have_positions) stop = true;
    }

    // The entries of an object or ECMA array up to its end marker.
    void entries(int depth) {
        // entries() and value() call each other, so this bound keeps a deeply nested body from
        // exhausting the stack.
        if (depth > kMaxDepth) {
            stop = true;
            return;
        }
        while (running()) {
            if (r.left == 0) return;
            // Tested before the name is read, because the marker would otherwise pass for an entry
            // with an empty name.
            if (r.at_end_marker()) {
                r.take(3);
                return;
            }
            uint32_t name_length;
            const uint8_t* name;
            if (!r.u16(&name_length)) return;
            if (name_length > FF_FLV_MAX_NAME) {
                stop = true;
                return;
            }
            // A value must follow the name, so at least its type byte has to be left for the
            // comparisons below. The entry for the times reads 00 05, the five letters, then type
            // byte 0A.
            if (!r.take(name_length, &name) || r.left == 0) return;
            if (r.p[0] == AMF_STRICT_ARRAY && name_length == 5 && memcmp(name, "times", 5) == 0) {
                if (index->times != nullptr) store(index->times, &index->times_count, &have_times);
                else value(depth);
            } else if (r.p[0] == AMF_STRICT_ARRAY && name_length == 13 && memcmp(name, "filepositions", 13) == 0) {
                if (index->positions != nullptr) store(index->positions, &index->positions_count, &have_positions);
                else value(depth);
            } else {
                value(depth);
            }
        }
    }

    // Steps over one value; objects and arrays are walked for the index too.
    void value(int depth) {
        uint32_t type, n;
        if (!r.u8(&type)) return;
        switch (type) {
            case AMF_NUMBER: r.take(8); break;
            case AMF_BOOL: r.take(1); break;
            case AMF_STRING:
            case AMF_MOVIECLIP:
                if (r.u16(&n)) r.take(n);
                break;
            case AMF_OBJECT: entries(depth + 1); break;
            case AMF_ECMA:
                // The element count is read only to get past it. The walk relies on the end
                // marker, as it does for a plain object.
                if (r.u32(&n)) entries(depth + 1);  // walked to its end marker
                break;
            case AMF_STRICT_ARRAY:
                if (!r.u32(&n)) break;
                // Arrays nested directly in arrays never pass through entries(), so the depth has
                // to be checked here as well.
                if (depth + 1 > kMaxDepth) {
                    stop = true;
                    break;
                }
                // The count comes from the file and can be up to 2^32 - 1, but each value takes at
                // least one byte, so the loop cannot outlast the body.
                for (uint32_t i = 0; i < n && running(); ++i) {
                    if (r.left == 0) {
                        r.ok = false;
                        break;
                    }
                    value(depth + 1);
                }
                break;
            // Eight bytes of time and two of time zone.
            case AMF_DATE: r.take(10); break;
            case AMF_LONG_STRING:
                if (r.u32(&n)) r.take(n);
                break;
            default: break;  // null, undefined, end marker and unknown types are one byte
        }
    }
};

// Cuts to whole milliseconds: 2.5 seconds gives 2500. The negated comparison is what catches NaN,
// since every comparison with NaN is false.
int64_t ms_of(double seconds) {
    double ms = seconds * 1000.0;
    if (!(ms > 0)) return 0;  // NaN and negatives
    return ms >= kMaxOffset ? static_cast<int64_t>(kMaxOffset) : static_cast<int64_t>(ms);
}

int64_t offset_of(double position) {
    if (!(position > 0)) return 0;
    return position >= kMaxOffset ? static_cast<int64_t>(kMaxOffset) : static_cast<int64_t>(position);
}

uint32_t be24(const uint8_t* b) { return static_cast<uint32_t>(b[0]) << 16 | static_cast<uint32_t>(b[1]) << 8 | b[2]; }

}  // namespace

// The data offset in bytes 5 to 8 must be non-zero and below 2^24. A usual header ends in 00 00 00
// 09 and passes.
int ff_flv_is_header(const uint8_t* b, size_t length) {
    if (b == nullptr || length < 9) return 0;
    return b[0] == 'F' && b[1] == 'L' && b[2] == 'V' && static_cast<int8_t>(b[3]) <= 4 && b[5] == 0 &&
           (b[6] | b[7] | b[8]) != 0;
}

// Clearing the record makes a second call harmless and lets the functions that fill an index call
// this first. The record must therefore be zeroed or hold a valid index before its first use.
void ff_flv_index_free(ff_flv_index* index) {
    if (index == nullptr) return;
    free(index->times);
    free(index->positions);
    memset(index, 0, sizeof(*index));
}

void ff_flv_scan_script(const uint8_t* body, size_t length, ff_flv_index* out) {
    ff_flv_index_free(out);
    // Both arrays get their full size at once, 32768 doubles or 256 KiB each, so storing never has
    // to grow them.
    out->times = static_cast<double*>(calloc(FF_FLV_MAX_KEYFRAMES, sizeof(double)));
    out->positions = static_cast<double*>(calloc(FF_FLV_MAX_KEYFRAMES, sizeof(double)));
    if (out->times != nullptr && out->positions != nullptr && body != nullptr) {
        // A script body is a run of values at the top level, normally the name string and then the
        // metadata array. The string is stepped over and the array is walked.
        Scan scan{Reader{body, length, true}, out};
        while (scan.running() && scan.r.left > 0 && !scan.r.at_end_marker()) scan.value(0);
    }
    // With three times and two positions only two pairs are usable, so the count is 2 and the
    // lookups stay inside both arrays.
    out->count = out->times_count < out->positions_count ? out->times_count : out->positions_count;
    if (out->count == 0) ff_flv_index_free(out);
}

int ff_flv_read_index(const char* path, ff_flv_index* out) {
    ff_flv_index_free(out);
    FILE* file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) return 0;
    uint8_t header[11];
    if (fread(header, 1, 9, file) == 9 && ff_flv_is_header(header, 9)) {
        uint32_t data_offset = static_cast<uint32_t>(header[5]) << 24 | be24(header + 6);
        bool positioned = fseeko(file, static_cast<off_t>(data_offset) + 4, SEEK_SET) == 0;  // past tag size 0
        for (int tag = 0; positioned && tag < kTagsLooked && fread(header, 1, 11, file) == 11; ++tag) {
            uint32_t size = be24(header + 1);
            uint32_t timestamp = be24(header + 4) | static_cast<uint32_t>(header[7]) << 24;
            // The first tag that fits ends the search whether or not it holds an index. Later
            // script tags are not tried.
            if ((header[0] & 0x1f) == 18 && timestamp == 0 && size >= FF_FLV_MIN_SCRIPT_BODY) {
                uint8_t* body = static_cast<uint8_t*>(malloc(size));
                size_t got = body != nullptr ? fread(body, 1, size, file) : 0;
                ff_flv_scan_script(body, got, out);  // a cut-short tag scans what is there
                free(body);
                break;
            }
            // Steps over the body and the four-byte tag size that follows it.
            positioned = fseeko(file, static_cast<off_t>(size) + 4, SEEK_CUR) == 0;
        }
    }
    fclose(file);
    return out->count > 0;
}

int64_t ff_flv_seek_position(const ff_flv_index* index, int64_t target_ms) {
    if (index == nullptr || index->count <= 0 || index->times == nullptr || index->positions == nullptr ||
        target_ms < 0)
        return -1;
    // Handles targets before the first keyframe, so the search below can start with times[lo] at
    // or before the target.
    if (target_ms <= ms_of(index->times[0])) return offset_of(index->positions[0]);
    // The last keyframe whose time is at or before the target.
    int lo = 0, hi = index->count;  // times[lo] <= target; hi: first beyond, or count
    // Needs rising times. With times 0, 2 and 4 s, positions 500, 9000 and 20000 and a target of
    // 3000 ms, mid 1 moves lo to 1 and mid 2 moves hi to 2, giving 9000.
    while (hi - lo > 1) {
        int mid = lo + (hi - lo) / 2;
        if (ms_of(index->times[mid]) <= target_ms) lo = mid;
        else hi = mid;
    }
    return offset_of(index->positions[lo]);
}

int64_t ff_flv_time_of_offset(const ff_flv_index* index, uint64_t offset) {
    if (index == nullptr || index->count <= 0 || index->times == nullptr || index->positions == nullptr) return -1;
    int last = index->count - 1;
    // Checked before the last keyframe, so an index with a single entry still answers with its
    // time for offsets up to that entry.
    if (offset <= static_cast<uint64_t>(offset_of(index->positions[0]))) return ms_of(index->times[0]);
    if (offset >= static_cast<uint64_t>(offset_of(index->positions[last]))) return -2;
    int lo = 0, hi = last;  // positions[lo] < offset <= positions[hi]
    // With positions 500, 9000 and 20000 and times 0, 2 and 4 s, offset 9000 gives 2000 ms, while
    // 9001 already belongs to the next keyframe and gives 4000.
    while (hi - lo > 1) {
        int mid = lo + (hi - lo) / 2;
        if (static_cast<uint64_t>(offset_of(index->positions[mid])) < offset) lo = mid;
        else hi = mid;
    }
    return ms_of(index->times[hi]);
}
