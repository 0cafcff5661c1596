// The service addresses the logic layer and the kit build, byte for byte, on
// a pinned device (machine iPhone5,2, system 6.1.3) with pinned hosts and
// app version; the random cache breaker "t" is compared as "<n>".
#include "iVistelLogic/Kits/QNUrlBuilder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "QN/QNServiceHosts.h"
#include "QN/QNTextUtil.h"
#include "host/device_info.h"
#include "host/foundation/data_root.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "support/test_servers.h"

namespace {

namespace fs = std::filesystem;

// Builds service addresses through small wrappers and compares each with its full expected text.
// The device facts are set while the program's globals are initialised, and the fixture then sets
// the four hosts and the version text before every test. The four hosts differ only in port, so an
// expected address also shows which host a builder chose. The wrappers turn functions that write
// into an output string into expressions, which lets one table hold all the cases. Values that
// change from call to call are masked or compared only with each other.
host::DeviceInfo pinned_device() {
    host::DeviceInfo info;
    // Zeroing the whole struct makes every field not set below 0 or an empty text, so no address
    // can depend on leftover memory.
    std::memset(&info, 0, sizeof(info));
    std::strcpy(info.machine, "iPhone5,2");
    std::strcpy(info.model, "iPhone");
    std::strcpy(info.system_version, "6.1.3");
    std::strcpy(info.device_name, "test phone");
    info.frame_width = 320;
    info.frame_height = 568;
    info.screen_scale = 2;
    info.portrait = 1;
    return info;
}

// Before anything asks the platform layer, which keeps the facts it first reads.
const bool kPinned = [] {
    // This runs while globals are initialised, before main starts the tests. Moving it into SetUp
    // would be too late for facts that were already read and kept.
    host::DeviceInfo info = pinned_device();
    host::set_device_info(&info);
    return true;
}();

class QNUrlBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // kPinned is false until its initialiser has run, so this stops a test that would
        // otherwise build addresses for another device.
        ASSERT_TRUE(kPinned);
        QNSetServiceHosts({"127.0.0.1:8001", "127.0.0.1:8002", "127.0.0.1:8003", "127.0.0.1:8004"});
        SetAppVersionText("3.6.1");
    }
    // Only the version text is emptied; the hosts stay until the next SetUp sets the same four
    // again.
    void TearDown() override { SetAppVersionText(""); }
};

// Masks a "t" parameter only when it is the last one and all digits: "...&t=123" becomes
// "...&t=<n>". Requiring ? or & in front keeps a name that merely ends in t, such as "format=12",
// as it is. An address without "t" comes back unchanged, so every row can pass through here.
std::string with_t_masked(const std::string& url) {
    return std::regex_replace(url, std::regex("([?&])t=[0-9]+$"), "$1t=<n>");
}

std::string common_query(const std::string& url) {
    std::string out;
    AppendCommonQuery(out, url);
    return out;
}

std::string os_path(const std::string& url) {
    std::string out;
    AppendOsVersionPath(out, url);
    return out;
}

std::string os_query(const std::string& url) {
    std::string out;
    AppendOsVersionQuery(out, url);
    return out;
}

// The type picks the family (video, music or movie) and the kind picks the variant within it. A
// pair with no prefix gives the path back unchanged, as type 6 and kind 4 do.
std::string resource(int type, const std::string& path, unsigned kind) {
    std::string out;
    BuildMovieResourceUrl(out, type, path, kind);
    return out;
}

// The flag chooses between two layouts, with "sub_detail" after "mobile_3_0" or "mobile" before
// it. Both put the file in a directory named by the id divided by 1000: 12345 goes to 12 and 999
// to 0.
std::string sub_detail(int id, bool flag) {
    std::string out;
    GetSubDetailUrl(out, id, flag);
    return out;
}

std::string machine_tag() {
    std::string out;
    GetIOSMachineTag(out);
    return out;
}

// The result is copied into a string before the local buffer goes away. A negative return becomes
// a visible marker, so a failed call can't pass for an empty text.
std::string escaped(const char* text) {
    char out[256];
    return qn_url_escape(text, out, sizeof(out)) >= 0 ? out : "<failed>";
}

TEST_F(QNUrlBuilderTest, EveryAddressByteForByte) {
    // The built text is stored as a string because the wrappers return temporaries; the expected
    // one is a literal and can stay a pointer.
    struct Case {
        const char* what;
        std::string built;
        const char* expected;
    };
    // The builders run while this local array is filled, so after SetUp; a table at namespace
    // scope would be built without the hosts and the version. The query rows fix the separator: ?
    // for an address without a query, & after one, nothing extra when it already ends in &. A
    // parameter is left out when its name and = already occur, even inside another name:
    // "productver=2.0" keeps "ver=" from being added. In the escape rows "%2F" stays because two
    // hex digits follow, while the % of "%zz" becomes "%25".
    const Case cases[] = {
        // The common query.
        {"no query", common_query("http://127.0.0.1:8002/list"),
         "http://127.0.0.1:8002/list?ios=3.1&ver=3.6.1&os=iOS_iPhone5_2&t=<n>"},
        {"a query", common_query("http://127.0.0.1:8002/list?page=2"),
         "http://127.0.0.1:8002/list?page=2&ios=3.1&ver=3.6.1&os=iOS_iPhone5_2&t=<n>"},
        {"ends with &", common_query("http://127.0.0.1:8002/list?page=2&"),
         "http://127.0.0.1:8002/list?page=2&ios=3.1&ver=3.6.1&os=iOS_iPhone5_2&t=<n>"},
        {"ver= inside productver=", common_query("http://127.0.0.1:8002/l?productver=2.0"),
         "http://127.0.0.1:8002/l?productver=2.0&ios=3.1&os=iOS_iPhone5_2&t=<n>"},
        {"own ios=", common_query("http://127.0.0.1:8002/l?ios=2.0"),
         "http://127.0.0.1:8002/l?ios=2.0&ver=3.6.1&os=iOS_iPhone5_2&t=<n>"},
        {"empty", common_query(""), ""},
        {"machine tag", machine_tag(), "iOS_iPhone5_2"},
        // The system version as path segments and as a query.
        {"os path", os_path("http://127.0.0.1:8002/channel/type,1/"),
         "http://127.0.0.1:8002/channel/type,1/os,iphone/osver,iPhone_6.1.3/productver,3.6.1/"},
        {"os path of nothing", os_path(""), ""},
        {"os query", os_query("http://127.0.0.1:8002/detail?id=7"),
         "http://127.0.0.1:8002/detail?id=7&os=iphone&osver=iPhone_6.1.3&productver=3.6.1&t=<n>"},
        {"os query of nothing", os_query(""), ""},
        // Sub-detail JSON.
        {"sub-detail 12345", sub_detail(12345, true), "http://127.0.0.1:8002/mobile_3_0/sub_detail/12/12345.json"},
        {"mobile 12345", sub_detail(12345, false), "http://127.0.0.1:8002/mobile/mobile_3_0/12/12345.json"},
        {"sub-detail 999", sub_detail(999, true), "http://127.0.0.1:8002/mobile_3_0/sub_detail/0/999.json"},
        // Resource prefixes by content type and kind.
        {"video small", resource(101, "a.jpg", 0), "http://127.0.0.1:8003/video/125x94/a.jpg"},
        {"video large", resource(102, "/a.jpg", 1), "http://127.0.0.1:8003/video/250x188/a.jpg"},
        {"video detail", resource(101, "d/1.json", 2), "http://127.0.0.1:8002/mobile/video_detail/d/1.json"},
        {"video kind 3", resource(101, "a.jpg", 3), "a.jpg"},
        {"music small", resource(103, "m.jpg", 0), "http://127.0.0.1:8003/music/125x94/m.jpg"},
        {"music large", resource(103, "m.jpg", 1), "http://127.0.0.1:8003/music/250x188/m.jpg"},
        {"music detail", resource(103, "m.json", 2), "http://127.0.0.1:8002/mobile/music_detail/m.json"},
        {"movie small", resource(0, "p.jpg", 0), "http://127.0.0.1:8004/120x168/p.jpg"},
        {"movie gallery", resource(7, "g.jpg", 1), "http://127.0.0.1:8004/gallery/g.jpg"},
        {"movie detail", resource(1, "1.json", 2), "http://127.0.0.1:8002/mobile/detail/1.json"},
        {"movie small picture", resource(5, "s.jpg", 3), "http://127.0.0.1:8004/115x70/s.jpg"},
        {"type 6", resource(6, "x.jpg", 0), "x.jpg"},
        {"type 104", resource(104, "x.jpg", 1), "x.jpg"},
        {"kind 4", resource(1, "x.jpg", 4), "x.jpg"},
        // The catalogue API's detail and episode addresses.
        {"detail 101", qn_constructDetailUrl(42, 101), "http://127.0.0.1:8001/api.php?movieid=42&type=video&mod=detail"},
        {"detail 102", qn_constructDetailUrl(42, 102), "http://127.0.0.1:8001/api.php?movieid=42&type=video&mod=detail"},
        {"detail 103", qn_constructDetailUrl(42, 103), "http://127.0.0.1:8001/api.php?movieid=42&type=music&mod=detail"},
        {"detail 1", qn_constructDetailUrl(42, 1), "http://127.0.0.1:8001/api.php?movieid=42&type=movie&mod=detail"},
        {"episode 101", qn_constructEpisodeUrl(42, 101),
         "http://127.0.0.1:8001/api.php?movieid=42&type=movie&mod=subdetail"},
        {"episode 102", qn_constructEpisodeUrl(42, 102),
         "http://127.0.0.1:8001/api.php?movieid=42&type=video&mod=subdetail"},
        {"episode 103", qn_constructEpisodeUrl(42, 103),
         "http://127.0.0.1:8001/api.php?movieid=42&type=music&mod=subdetail"},
        {"episode 104", qn_constructEpisodeUrl(42, 104),
         "http://127.0.0.1:8001/api.php?movieid=42&type=movie&mod=subdetail"},
        // URL coding.
        {"encoded / and ?", qn_urlEncodedString("a/b?c"), "a%2Fb%3Fc"},
        {"escaped", escaped("a b%2F%zz"), "a%20b%2F%25zz"},
        {"escaped specials", escaped("\"#<>[\\]^`{|}~\x7f\x01电"),
         "%22%23%3C%3E%5B%5C%5D%5E%60%7B%7C%7D%7E%7F%01%E7%94%B5"},
        {"escape keeps the rest", escaped("http://h/a?b=1&c=d;e"), "http://h/a?b=1&c=d;e"},
    };
    // EXPECT lets the loop go on after a mismatch, and the label tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(with_t_masked(c.built), c.expected) << c.what;
}

TEST_F(QNUrlBuilderTest, CacheBreakerChangesFromCallToCall) {
    std::string a = common_query("http://127.0.0.1:8002/list");
    std::string b = common_query("http://127.0.0.1:8002/list");
    // Makes sure the address really ends in a number first; otherwise the inequality below could
    // come from some other part of the text.
    ASSERT_TRUE(std::regex_search(a, std::regex("&t=[0-9]+$")));
    EXPECT_NE(a, b);
    // The query with the system version carries a breaker of its own kind, so two calls with the
    // same address must differ here too.
    EXPECT_NE(os_query("http://127.0.0.1:8002/d?id=1"), os_query("http://127.0.0.1:8002/d?id=1"));
}

TEST_F(QNUrlBuilderTest, NumbersHashesAndTheSessionNumber) {
    std::string out;
    FormatInt(out, -17);
    EXPECT_EQ(out, "-17");
    // Only equality is checked, not a fixed hash value: equal texts in separate strings must
    // agree, and these two texts that differ in one letter must not.
    EXPECT_EQ(GetStringHash("http://127.0.0.1/a"), GetStringHash("http://127.0.0.1/a"));
    EXPECT_NE(GetStringHash("http://127.0.0.1/a"), GetStringHash("http://127.0.0.1/b"));
    // The engine is not running here: a random number, kept for the run.
    int session = GetClientSessionNumber();
    // The value itself can't be foreseen, so the test only asks that a second call returns the
    // first call's number.
    EXPECT_EQ(GetClientSessionNumber(), session);
}

TEST_F(QNUrlBuilderTest, PictureDirectoriesAndTheUpdateTextFile) {
    const std::string pattern = test_support::make_temp_dir("qn_url_builder");
    ASSERT_FALSE(pattern.empty());
    ASSERT_TRUE(fnd::DataRoot::set_current(pattern));
    // The picture directories lie under the cache directory, so the table has to be filled for the
    // new data root before they are asked for.
    ASSERT_EQ(CQNLogicKits::initLogicKits(), 0);
    std::string dir;
    // The largest 64-bit id, 2^64 - 1. Passing through a signed or a 32-bit type anywhere on the
    // way would change its digits.
    GetMoviePicDir(dir, 18446744073709551615ull);
    EXPECT_EQ(dir, std::string(pattern) + "/Library/Caches/tmp/movie/18446744073709551615/pic");
    // The same string is used again, and the expected path shows that the earlier one is replaced.
    // This call uses the same layout as GetMoviePicDir.
    GetDetailMoviePicDir(dir, 5);
    EXPECT_EQ(dir, std::string(pattern) + "/Library/Caches/tmp/movie/5/pic");
    CQNLogicKits::uninitLogicKits();

    std::string file = std::string(pattern) + "/update.txt";
    ASSERT_TRUE(WriteStringToFile(file, "longer text first"));
    // The second text is shorter than the first, 5 bytes after 17, so any old bytes left in the
    // file would show. The length is given because of the NUL inside: 3 bytes of UTF-8, the NUL
    // and "x".
    ASSERT_TRUE(WriteStringToFile(file, std::string("新\0x", 5)));
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), std::string("新\0x", 5));
    // Missing parent directories are not created; the write reports failure.
    EXPECT_FALSE(WriteStringToFile(std::string(pattern) + "/missing/dir/f", "x"));
    fs::remove_all(pattern);
}

}  // namespace
