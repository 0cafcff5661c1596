/*
 * Each setting call reads a whole property-list dictionary from the caches folder and picks or
 * changes one key in it. Writers go through Rewrite with a lambda holding their single change, and
 * readers go through ReadDict, so both share the same file-name check. Media information is stored
 * as one nested dictionary per media path, and its getters share a single in-memory copy of that
 * file instead of reading it each time. The plain functions at the end wrap the class for C-string
 * callers and hold the subtitle colour and font tables.
 */
#include "PlayerControl/UserPropertyList.h"

#include <cstdio>
#include <optional>

#include "QN/qnzv_log.h"
#include "host/foundation/data_root.h"
#include "host/foundation/plist.h"
#include "host/foundation/run_loop.h"

namespace {

using fnd::Value;
using Dict = Value::Dictionary;

// Age in seconds, on the clock of Now, at which the in-memory media information is read again.
constexpr double kMediaInfoCacheSeconds = 60.0;

// An embedded NUL is refused as well, because a C path would end there and name a different file.
// "a.xml" passes; "a/b.xml" does not.
bool IsOneComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The caches folder is looked up on each call, so no path outlives a change of the current data
// root.
std::optional<std::string> PathOf(const std::string& fileName) {
    if (!IsOneComponent(fileName)) return std::nullopt;
    return fnd::DataRoot::current().caches() + "/" + fileName;
}

// The file's root dictionary; nil when it is missing, unreadable or no dictionary.
Value ReadDict(const std::string& fileName) {
    std::optional<std::string> path = PathOf(fileName);
    if (!path) return Value();
    std::optional<Value> value = fnd::plist::read_file(*path);
    // A readable list whose root is an array or a string counts as missing, so callers can index
    // the result by key.
    if (!value || value->type() != Value::Type::dictionary) return Value();
    return *value;
}

// Read, change, rewrite; YES when the file was written.
template <class Change>
bool Rewrite(const std::string& fileName, bool startEmpty, Change change) {
    std::optional<std::string> path = PathOf(fileName);
    if (!path) return false;
    Dict dict;
    // Starting empty skips the read, so the old content plays no part in the result, even if it
    // cannot be parsed.
    if (!startEmpty) dict = ReadDict(fileName).entries();
    change(dict);
    // The folder may not exist before the first write. A failure here is not checked on its own;
    // it shows when the write fails.
    fnd::make_directories(fnd::DataRoot::current().caches());
    std::string error;
    if (!fnd::plist::write_file(*path, Value::dictionary(std::move(dict)), &error)) {
        qnzv_log(__FILE__, __LINE__, __func__, PAGE_PLAYER, "write %@ failed: %@",
                 {Value(fileName), Value(error)});
        return false;
    }
    return true;
}

// Building a std::string from a null pointer is undefined, so null becomes an empty text first.
std::string Text(const char* text) { return text ? text : ""; }

std::string Kbps(int32_t bitRate) {
    char buffer[32];
    // Integer division drops the remainder: 1411200 gives "1411kbps" and 999 gives "0kbps". The
    // longest result, "-2147483kbps", fits the buffer.
    std::snprintf(buffer, sizeof(buffer), "%ikbps", bitRate / 1000);
    return buffer;
}

// Prefers the main loop's clock, so cache age follows the loop's time; the steady clock serves
// only while there is no main loop.
double Now() {
    static fnd::SteadyClock steady;
    fnd::RunLoop* loop = fnd::RunLoop::main();
    return loop ? loop->clock().now() : steady.now();
}

// An empty readAt means nothing has been read yet, which a plain 0 could not tell from a read at
// time 0.
struct MediaInfoCache {
    Value dict;
    std::optional<double> readAt;
};
MediaInfoCache& Cache() {
    static MediaInfoCache cache;
    return cache;
}

}  // namespace

bool UserPropertyList::setIntValue(int value, const std::string& key, const std::string& fileName) {
    return Rewrite(fileName, false, [&](Dict& d) { d.insert_or_assign(key, Value(value)); });
}

int UserPropertyList::getIntValue(const std::string& key, const std::string& fileName) {
    // Kept in a local because v is a reference that may point into it.
    const Value dict = ReadDict(fileName);
    const Value& v = dict[key];
    return v.is_nil() ? -1 : v.int_value();
}

bool UserPropertyList::setStrValue(const Value& value, const std::string& key, const std::string& fileName) {
    return Rewrite(fileName, false, [&](Dict& d) {
        // A property list has no null value, so nil is expressed by the key's absence. Erasing an
        // absent key still rewrites the file and answers YES.
        if (value.is_nil())
            d.erase(key);
        else
            d.insert_or_assign(key, value);
    });
}

Value UserPropertyList::getStrValue(const std::string& key, const std::string& fileName) {
    return ReadDict(fileName)[key];
}

bool UserPropertyList::setURLHistoryItem(const std::string& url, fnd::Date date, const std::string& movieName,
                                         const std::string& fileName) {
    return Rewrite(fileName, false, [&](Dict& d) {
        // The URL itself is the key, so storing it again replaces both date and name and leaves
        // one entry per URL.
        d.insert_or_assign(url, Value::dictionary({{"Date", Value(date)}, {"MovieName", Value(movieName)}}));
    });
}

Value UserPropertyList::getURLHistoryInfo(const std::string& url, const std::string& fileName) {
    return ReadDict(fileName)[url];
}

bool UserPropertyList::removeURLHistoryItem(const std::string& url, const std::string& fileName) {
    return Rewrite(fileName, false, [&](Dict& d) { d.erase(url); });
}

bool UserPropertyList::removeAllURLHistory(const std::string& fileName) {
    return Rewrite(fileName, true, [](Dict&) {});
}

std::vector<std::string> UserPropertyList::getAllURLs(const std::string& fileName) {
    std::vector<std::string> urls;
    // The dictionary must outlive the loop, since entries() may refer into it.
    const Value dict = ReadDict(fileName);
    for (const auto& [key, value] : dict.entries()) urls.push_back(key);
    return urls;
}

Value UserPropertyList::getDic(const std::string& fileName) { return ReadDict(fileName); }

bool UserPropertyList::saveMediaFileInfo(const char* path, const MediaFileInfo* info) {
    // The general record is required; the video and audio records may each be absent.
    if (!path || !info || !info->general) return false;
    const MediaGeneralInfo& g = *info->general;
    Dict entry{
        {"complete_name", Value(Text(g.completeName))},
        {"format", Value(Text(g.formatName))},
        {"file_size", Value(static_cast<long long>(g.fileSize))},
        {"duration", Value(static_cast<long long>(g.duration))},
        {"overall_bit_rate", Value(static_cast<int>(g.overallBitRate))},
        {"include_subtitle", Value(g.hasSubtitle != 0)},
    };
    // A count above zero is not enough: the pointer is checked too, since the fields below are
    // read through it. Without a usable stream its keys are left out rather than stored empty.
    const bool hasVideo = info->videoCount > 0 && info->video;
    const bool hasAudio = info->audioCount > 0 && info->audio;
    if (hasVideo) {
        char resolution[32];
        // Gives for example "1920x1080". Two 32-bit numbers, the "x" and the NUL need at most 24
        // characters.
        std::snprintf(resolution, sizeof(resolution), "%ix%i", info->video->width, info->video->height);
        entry["file_resolution"] = Value(std::string(resolution));
        entry["video_codec"] = Value(Text(info->video->codecName));
        entry["video_bitrate"] = Value(Kbps(info->video->bitRate));
    }
    if (hasAudio) {
        entry["audio_codec"] = Value(Text(info->audio->codecName));
        entry["audio_bitrate"] = Value(Kbps(info->audio->bitRate));
    }
    // Decided by the counts alone: 0 video and 1 audio gives true, 0 and 0 gives false, and a
    // cover picture counted as video also gives false.
    entry["isAudioFile"] = Value(info->videoCount <= 0 && info->audioCount > 0);
    const std::string key(path);
    // The entry can be moved out because Rewrite runs the change once. The in-memory copy is not
    // touched, so the getters see this entry after the next read of the file or after
    // resetMediaInfoCache.
    return Rewrite(MEDIA_INFO_FILE, false,
                   [&](Dict& d) { d.insert_or_assign(key, Value::dictionary(std::move(entry))); });
}

Value UserPropertyList::getMediaInfosTotalDic() {
    MediaInfoCache& cache = Cache();
    const double now = Now();
    // With a read at 100.0, a call at 159.9 gets the copy and one at 160.0 reads again. A hit does
    // not extend the time. A nil result from a missing file is kept just as long.
    if (cache.readAt && now - *cache.readAt < kMediaInfoCacheSeconds) return cache.dict;
    cache.dict = ReadDict(MEDIA_INFO_FILE);
    cache.readAt = now;
    return cache.dict;
}

void UserPropertyList::resetMediaInfoCache() { Cache() = MediaInfoCache{}; }

Value UserPropertyList::getFullMediaInfo(const char* path) {
    if (!path) return Value();
    return getMediaInfosTotalDic()[path];
}

namespace {
// For a null path this indexes a nil Value, so the getters below depend on that lookup giving a
// usable default.
Value Field(const char* path, const char* key) { return UserPropertyList::getFullMediaInfo(path)[key]; }
// Passes on strings only; a number or dictionary under the key comes back as nil.
Value TextField(const char* path, const char* key) {
    Value v = Field(path, key);
    return v.type() == Value::Type::string ? v : Value();
}
}  // namespace

int64_t UserPropertyList::getMediaInfoDuration(const char* path) { return Field(path, "duration").int64_value(); }
bool UserPropertyList::getMediaInfoIsAudioFile(const char* path) { return Field(path, "isAudioFile").bool_value(); }
bool UserPropertyList::getMediaInfoIncludeSubtitle(const char* path) {
    return Field(path, "include_subtitle").bool_value();
}
Value UserPropertyList::getMediaInfoResolution(const char* path) { return TextField(path, "file_resolution"); }
Value UserPropertyList::getMediaInfoVideoCodec(const char* path) { return TextField(path, "video_codec"); }
Value UserPropertyList::getMediaInfoAudioCodec(const char* path) { return TextField(path, "audio_codec"); }
Value UserPropertyList::getMediaInfoVideoBitrate(const char* path) { return TextField(path, "video_bitrate"); }
Value UserPropertyList::getMediaInfoAudioBitrate(const char* path) { return TextField(path, "audio_bitrate"); }

int user_property_get_int(const char* key, const char* fileName) {
    // The same answer as for a missing key, so a stored -1 cannot be told apart from either case.
    if (!key || !fileName) return -1;
    return UserPropertyList::getIntValue(key, fileName);
}

int user_property_set_int(int value, const char* key, const char* fileName) {
    if (!key || !fileName) return 0;
    return UserPropertyList::setIntValue(value, key, fileName) ? 1 : 0;
}

const char* user_property_get_str(const char* key, const char* fileName) {
    // Holds the characters after v is gone, one buffer per thread. A call that returns null leaves
    // the earlier text in place.
    thread_local std::string held;
    if (!key || !fileName) return nullptr;
    Value v = UserPropertyList::getStrValue(key, fileName);
    // A value stored through user_property_set_int is not a string and gives null here.
    if (v.type() != Value::Type::string) return nullptr;
    held = v.text();
    return held.c_str();
}

int user_property_set_str(const char* value, const char* key, const char* fileName) {
    if (!key || !fileName) return 0;
    return UserPropertyList::setStrValue(Value(value), key, fileName) ? 1 : 0;
}

namespace {
struct Rgba {
    uint8_t r, g, b, a;
};
// The position is the index callers pass, so reordering entries changes the meaning of stored
// indexes.
constexpr Rgba kSubtitleColors[] = {
    {1, 1, 1, 255},     {255, 255, 255, 255}, {127, 127, 127, 255}, {255, 0, 0, 255},
    {255, 255, 0, 255}, {0, 0, 255, 255},     {0, 255, 0, 255},
};
}  // namespace

int64_t subtitle_color_at(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kSubtitleColors))) return -1;
    const Rgba& c = kSubtitleColors[index];
    // Each channel is widened before its shift, as 255 << 24 does not fit a 32-bit int. Index 3
    // gives 0xFF0000FF, which is 4278190335 and not negative.
    return (int64_t(c.r) << 24) | (int64_t(c.g) << 16) | (int64_t(c.b) << 8) | int64_t(c.a);
}

void subtitle_font_name(int fontType, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    const char* name = fontType == 1 ? "Helvetica-Bold" : fontType == 2 ? "Helvetica-Oblique" : "Helvetica";
    // Cuts and always terminates: with size 10, "Helvetica-Bold" becomes "Helvetica".
    std::snprintf(buffer, size, "%s", name);
}
