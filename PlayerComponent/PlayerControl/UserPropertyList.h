// UserPropertyList: the player's own XML property-list files in the caches
// folder: integer and string settings by key ("iVistelSetting.xml"), URL
// histories, and the media-information file "media_info.xml" with a 60 s
// read cache on the main loop's clock. A missing or unreadable file reads as
// an empty dictionary; every write reads the file, applies its change and
// rewrites the whole file atomically, so a failed write leaves it as it was.
//
// A file name is one path component inside the caches folder: an empty
// name, ".", ".." or one holding "/" is refused (NO, -1 or nil).
//
// No lock is taken; each call reads its file afresh. The media-information
// cache is for the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/foundation/value.h"

#define PLAYER_SETTING_FILE "iVistelSetting.xml"
#define MEDIA_INFO_FILE "media_info.xml"

// The keys of the player's settings file.
#define UI_FONT_SIZE_KEY "UIFontSizeKey"
#define UI_FONT_TYPE_KEY "UIFontTypeKey"
#define UI_FONT_COLOR_KEY "UIFontColorKey"
#define UI_SUBTITLE_Y_POSITION_KEY "UISubtitleYPositionKey"
#define SUBTITLE_LOAD_THROUGH_LOCAL_KEY "SubTitleLoadThroughLocalKey"
#define PLAYER_SHOW_CLOSE_VIEW_KEY "PlayerShowCloseView"

// What the media reader found in one file. Texts are NUL-terminated; a null
// text is stored as "".
struct MediaGeneralInfo {
    const char* completeName;
    const char* formatName;
    int64_t fileSize;
    int64_t duration;
    int32_t overallBitRate;
    int32_t hasSubtitle;  // nonzero: yes
};
struct MediaVideoInfo {
    const char* codecName;
    int32_t bitRate;  // bits per second
    int32_t width;
    int32_t height;
};
struct MediaAudioInfo {
    const char* codecName;
    int32_t bitRate;  // bits per second
};
struct MediaFileInfo {
    const MediaGeneralInfo* general;
    int32_t videoCount;
    int32_t audioCount;
    const MediaVideoInfo* video;  // the first video stream, read when videoCount > 0
    const MediaAudioInfo* audio;  // the first audio stream, read when audioCount > 0
};

class UserPropertyList {
public:
    UserPropertyList() = delete;

    // YES when the file was written.
    static bool setIntValue(int value, const std::string& key, const std::string& fileName);
    // The stored value read as an integer (a text by its leading digits); -1
    // when the key or the file is missing.
    static int getIntValue(const std::string& key, const std::string& fileName);
    // A nil value removes the key.
    static bool setStrValue(const fnd::Value& value, const std::string& key, const std::string& fileName);
    static fnd::Value getStrValue(const std::string& key, const std::string& fileName);

    // {"Date": date, "MovieName": name} under the URL.
    static bool setURLHistoryItem(const std::string& url, fnd::Date date, const std::string& movieName,
                                  const std::string& fileName);
    static fnd::Value getURLHistoryInfo(const std::string& url, const std::string& fileName);
    static bool removeURLHistoryItem(const std::string& url, const std::string& fileName);
    // Writes an empty dictionary.
    static bool removeAllURLHistory(const std::string& fileName);
    static std::vector<std::string> getAllURLs(const std::string& fileName);
    // The whole dictionary; nil when the file is missing.
    static fnd::Value getDic(const std::string& fileName);

    // The entry of path in "media_info.xml"; NO for a null path or record.
    static bool saveMediaFileInfo(const char* path, const MediaFileInfo* info);
    // The whole file through the cache: read again once 60 s have passed.
    static fnd::Value getMediaInfosTotalDic();
    static fnd::Value getFullMediaInfo(const char* path);
    static int64_t getMediaInfoDuration(const char* path);
    static bool getMediaInfoIsAudioFile(const char* path);
    static bool getMediaInfoIncludeSubtitle(const char* path);
    static fnd::Value getMediaInfoResolution(const char* path);
    static fnd::Value getMediaInfoVideoCodec(const char* path);
    static fnd::Value getMediaInfoAudioCodec(const char* path);
    static fnd::Value getMediaInfoVideoBitrate(const char* path);
    static fnd::Value getMediaInfoAudioBitrate(const char* path);
    // Drops the media-information cache.
    static void resetMediaInfoCache();
};

// The plain-function wrappers (UTF-8 texts).
int user_property_get_int(const char* key, const char* fileName);
int user_property_set_int(int value, const char* key, const char* fileName);  // 1 written, else 0
// The stored string, or null; valid until this thread's next call.
const char* user_property_get_str(const char* key, const char* fileName);
int user_property_set_str(const char* value, const char* key, const char* fileName);

// The subtitle colour of index 0..6 as 0xRRGGBBAA; -1 outside. Wider than
// 32 bits, so that white (0xFFFFFFFF) is not mistaken for -1.
int64_t subtitle_color_at(int index);
// "Helvetica-Bold" (1), "Helvetica-Oblique" (2), else "Helvetica", cut to size.
void subtitle_font_name(int fontType, char* buffer, size_t size);
