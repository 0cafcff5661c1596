// The player's property-list files in the caches folder of a temporary data
// root, read and written by Python's plistlib as the independent side.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "PlayerControl/UserPropertyList.h"
#include "host/foundation/data_root.h"
#include "host/foundation/run_loop.h"
#include "support/test_servers.h"

namespace {

// Checks the property files from both sides: what our code writes is dumped by a Python script,
// and what the script writes is read by our code. Each test works under its own data root, so file
// names are given without a folder and resolve inside its caches folder. The media information
// also passes through an in-memory cache that lives longer than a test, so it is reset before and
// after each one. The last test needs no files and checks the subtitle tables alone.
class PropertyFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test_support::make_temp_dir("property-list");
        ASSERT_TRUE(fnd::DataRoot::set_current(root_ + "/app"));
        caches_ = root_ + "/app/Library/Caches/";
        UserPropertyList::resetMediaInfoCache();
    }
    void TearDown() override {
        // A test may have made its own loop the main one; the next test must not find it there.
        fnd::RunLoop::set_main(nullptr);
        UserPropertyList::resetMediaInfoCache();
        test_support::remove_tree(root_);
    }

    // What plistlib reads of a file, as JSON.
    std::string Dump(const std::string& name) { return Run("dump " + caches_ + name); }
    // The command goes through a shell without quoting, so the arguments must hold no spaces or
    // shell characters within a name. Output is read to its end before pclose, which then gives
    // the script's exit status. Trailing newlines are cut so that callers can compare the text
    // exactly.
    std::string Run(const std::string& args) {
        const std::string cmd = "python3 " VOD_TEST_DATA_DIR "/plist_tool.py " + args;
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
            EXPECT_EQ(::pclose(p), 0) << cmd;
        }
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    std::string root_, caches_;
};

TEST_F(PropertyFiles, OursReadByPlistlibAndPlistlibsByOurs) {
    Run("write " + caches_ + PLAYER_SETTING_FILE);
    // A string value is converted on reading; the dump below shows that the file still holds it as
    // a string.
    EXPECT_EQ(UserPropertyList::getIntValue(UI_FONT_SIZE_KEY, PLAYER_SETTING_FILE), 5);  // the string "5"
    EXPECT_EQ(user_property_get_int(UI_FONT_COLOR_KEY, PLAYER_SETTING_FILE), 3);
    EXPECT_STREQ(user_property_get_str(PLAYER_SHOW_CLOSE_VIEW_KEY, PLAYER_SETTING_FILE), "4.0.1");
    // This key is not in the file, and a missing integer reads as -1.
    EXPECT_EQ(user_property_get_int(UI_SUBTITLE_Y_POSITION_KEY, PLAYER_SETTING_FILE), -1);

    // A set keeps every other key as it was.
    EXPECT_EQ(user_property_set_int(1, SUBTITLE_LOAD_THROUGH_LOCAL_KEY, PLAYER_SETTING_FILE), 1);
    // The dump wraps integers and booleans in a tag, so the integer 1 just set can't pass for the
    // string "1".
    EXPECT_EQ(Dump(PLAYER_SETTING_FILE),
              "{\"Other\": {\"bool\": true}, \"PlayerShowCloseView\": \"4.0.1\", "
              "\"SubTitleLoadThroughLocalKey\": {\"int\": 1}, \"UIFontColorKey\": {\"int\": 3}, "
              "\"UIFontSizeKey\": \"5\"}");
    // A nil string removes its key.
    EXPECT_EQ(user_property_set_str(nullptr, PLAYER_SHOW_CLOSE_VIEW_KEY, PLAYER_SETTING_FILE), 1);
    EXPECT_EQ(user_property_get_str(PLAYER_SHOW_CLOSE_VIEW_KEY, PLAYER_SETTING_FILE), nullptr);
    EXPECT_EQ(user_property_set_str("中文", "Name", PLAYER_SETTING_FILE), 1);
    EXPECT_STREQ(user_property_get_str("Name", PLAYER_SETTING_FILE), "中文");
}

TEST_F(PropertyFiles, AFreshInstallReadsDefaults) {
    EXPECT_EQ(user_property_get_int(UI_FONT_SIZE_KEY, PLAYER_SETTING_FILE), -1);
    EXPECT_EQ(user_property_get_str(PLAYER_SHOW_CLOSE_VIEW_KEY, PLAYER_SETTING_FILE), nullptr);
    // With no file yet, the whole dictionary is nil rather than empty.
    EXPECT_TRUE(UserPropertyList::getDic(PLAYER_SETTING_FILE).is_nil());
    EXPECT_FALSE(UserPropertyList::getMediaInfoIsAudioFile("/m.mp3"));
    EXPECT_EQ(UserPropertyList::getMediaInfoDuration("/m.mp3"), 0);
}

TEST_F(PropertyFiles, UrlHistory) {
    const std::string file = "url_history.xml";
    EXPECT_TRUE(UserPropertyList::removeAllURLHistory(file));  // a missing file: made empty
    EXPECT_EQ(Dump(file), "{}");
    const fnd::Date when{1700000000};
    EXPECT_TRUE(UserPropertyList::setURLHistoryItem("http://127.0.0.1/a", when, "第一部", file));
    EXPECT_TRUE(UserPropertyList::setURLHistoryItem("http://127.0.0.1/b", when, "B", file));
    // The URL is the key, so a second entry for it replaces both the date and the name. 1700000000
    // is 22:13:20 UTC, and 60 seconds more gives the 22:14:20 expected below.
    EXPECT_TRUE(UserPropertyList::setURLHistoryItem("http://127.0.0.1/b", fnd::Date{1700000060}, "B2", file));
    EXPECT_EQ(Dump(file),
              "{\"http://127.0.0.1/a\": {\"Date\": {\"date\": \"2023-11-14T22:13:20Z\"}, \"MovieName\": "
              "\"第一部\"}, \"http://127.0.0.1/b\": {\"Date\": {\"date\": \"2023-11-14T22:14:20Z\"}, "
              "\"MovieName\": \"B2\"}}");
    EXPECT_EQ(UserPropertyList::getURLHistoryInfo("http://127.0.0.1/a", file)["MovieName"].text(), "第一部");
    EXPECT_TRUE(UserPropertyList::removeURLHistoryItem("http://127.0.0.1/a", file));
    EXPECT_EQ(UserPropertyList::getAllURLs(file), std::vector<std::string>{"http://127.0.0.1/b"});
    // A name that is not one path component inside the caches folder.
    for (const char* bad : {"", ".", "..", "../escape.xml", "a/b.xml"}) {
        // Writes and clears must fail on such a name, and a lookup must give nil.
        EXPECT_FALSE(UserPropertyList::setURLHistoryItem("u", when, "m", bad)) << bad;
        EXPECT_FALSE(UserPropertyList::removeAllURLHistory(bad)) << bad;
        EXPECT_TRUE(UserPropertyList::getURLHistoryInfo("u", bad).is_nil()) << bad;
    }
    // From Library/Caches, "../escape.xml" would land in Library, so that is where a stray file is
    // looked for.
    struct stat st;
    EXPECT_NE(::stat((root_ + "/app/Library/escape.xml").c_str(), &st), 0);
}

TEST_F(PropertyFiles, AFailedWriteLeavesTheFile) {
    // Puts good content in the file first, so that the failed write has something to damage.
    EXPECT_TRUE(UserPropertyList::setStrValue(fnd::Value("kept"), "K", PLAYER_SETTING_FILE));
    // Ill-formed UTF-8 has no XML form.
    EXPECT_FALSE(UserPropertyList::setStrValue(fnd::Value(std::string("\xff\xfe")), "Bad", PLAYER_SETTING_FILE));
    EXPECT_EQ(Dump(PLAYER_SETTING_FILE), "{\"K\": \"kept\"}");
}

TEST_F(PropertyFiles, MediaInformationAndItsSixtySecondCache) {
    // Time moves only when the test sets it, so the cache's age can be checked to a tenth of a
    // second without waiting.
    auto clock = std::make_shared<fnd::VirtualClock>(1000);
    fnd::RunLoop loop(clock);
    fnd::RunLoop::set_main(&loop);

    MediaGeneralInfo general{"song.mp3", "MPEG Audio", 4000000, 215000, 128000, 0};
    MediaAudioInfo audio{"MPEG-1 Layer 3", 128000};
    // Without video information the entry is saved as an audio file and gets no resolution or
    // video keys.
    MediaFileInfo info{&general, 0, 1, nullptr, &audio};
    EXPECT_EQ(UserPropertyList::getFullMediaInfo("/music/song.mp3").is_nil(), true);  // read now, cached
    // Saving writes the file but doesn't refresh the cache, which still holds the nil answer read
    // at 1000.
    ASSERT_TRUE(UserPropertyList::saveMediaFileInfo("/music/song.mp3", &info));
    EXPECT_TRUE(UserPropertyList::getFullMediaInfo("/music/song.mp3").is_nil());  // the cache is young
    clock->set(1059.9);
    EXPECT_TRUE(UserPropertyList::getFullMediaInfo("/music/song.mp3").is_nil());
    // The limit itself counts as expired: at 1059.9 the cache is 59.9 seconds old and still used,
    // at 1060.0 it is 60 and the file is read again.
    clock->set(1060.0);
    EXPECT_TRUE(UserPropertyList::getMediaInfoIsAudioFile("/music/song.mp3"));
    EXPECT_TRUE(UserPropertyList::getMediaInfoResolution("/music/song.mp3").is_nil());
    // Bit rates are stored as text in thousands: 128000 becomes "128kbps".
    EXPECT_EQ(UserPropertyList::getMediaInfoAudioBitrate("/music/song.mp3").text(), "128kbps");
    EXPECT_EQ(UserPropertyList::getMediaInfoDuration("/music/song.mp3"), 215000);

    // The size of 5000000000 doesn't fit in 32 bits, and the dump must show it whole.
    MediaGeneralInfo movieGeneral{"m.mkv", "Matroska", 5000000000LL, 7200000, 2500000, 1};
    // Width and height are joined into one text, "1280x720", which the resolution getter returns.
    MediaVideoInfo video{"AVC", 2300000, 1280, 720};
    MediaFileInfo movie{&movieGeneral, 1, 1, &video, &audio};
    ASSERT_TRUE(UserPropertyList::saveMediaFileInfo("/movies/m.mkv", &movie));
    EXPECT_EQ(Dump(MEDIA_INFO_FILE),
              "{\"/movies/m.mkv\": {\"audio_bitrate\": \"128kbps\", \"audio_codec\": \"MPEG-1 Layer 3\", "
              "\"complete_name\": \"m.mkv\", \"duration\": {\"int\": 7200000}, \"file_resolution\": "
              "\"1280x720\", \"file_size\": {\"int\": 5000000000}, \"format\": \"Matroska\", "
              "\"include_subtitle\": {\"bool\": true}, \"isAudioFile\": {\"bool\": false}, "
              "\"overall_bit_rate\": {\"int\": 2500000}, \"video_bitrate\": \"2300kbps\", \"video_codec\": "
              "\"AVC\"}, \"/music/song.mp3\": {\"audio_bitrate\": \"128kbps\", \"audio_codec\": "
              "\"MPEG-1 Layer 3\", \"complete_name\": \"song.mp3\", \"duration\": {\"int\": 215000}, "
              "\"file_size\": {\"int\": 4000000}, \"format\": \"MPEG Audio\", \"include_subtitle\": "
              "{\"bool\": false}, \"isAudioFile\": {\"bool\": true}, \"overall_bit_rate\": {\"int\": "
              "128000}}}");
    // The cache was last filled at 1060, before the movie was saved, so the new entry is looked up
    // only once another 60 seconds have passed.
    clock->set(1120.0);
    EXPECT_EQ(UserPropertyList::getMediaInfoResolution("/movies/m.mkv").text(), "1280x720");
    EXPECT_TRUE(UserPropertyList::getMediaInfoIncludeSubtitle("/movies/m.mkv"));
    // A null path or null information is refused with false.
    EXPECT_FALSE(UserPropertyList::saveMediaFileInfo(nullptr, &movie));
    EXPECT_FALSE(UserPropertyList::saveMediaFileInfo("/x", nullptr));
}

TEST(SubtitleStyle, ColourAndFontTables) {
    // Indexes on either side of the table give -1, the mark for no colour.
    EXPECT_EQ(subtitle_color_at(7), -1);
    EXPECT_EQ(subtitle_color_at(-1), -1);
    EXPECT_EQ(subtitle_color_at(0), 0x010101FF);
    // White has all 32 bits set and would equal -1 in a signed 32-bit integer, so the result has
    // to be a wider type.
    EXPECT_EQ(subtitle_color_at(1), 0xFFFFFFFFLL);  // white is not -1
    EXPECT_EQ(subtitle_color_at(2), 0x7F7F7FFF);
    EXPECT_EQ(subtitle_color_at(6), 0x00FF00FF);
    char name[32];
    struct {
        int type;
        const char* want;
    } fonts[] = {{1, "Helvetica-Bold"}, {2, "Helvetica-Oblique"}, {0, "Helvetica"}, {-1, "Helvetica"}};
    // Types 0 and -1 both give the plain face.
    for (const auto& f : fonts) {
        subtitle_font_name(f.type, name, sizeof(name));
        EXPECT_STREQ(name, f.want);
    }
    // Five bytes hold four characters and the terminator, so a long name is cut short but still
    // ends properly.
    char small[5];
    subtitle_font_name(1, small, sizeof(small));
    EXPECT_STREQ(small, "Helv");
}

}  // namespace
