// File names of magnet, ed2k, trovend:// and plain links, their bounds, and
// the body of the public name-and-size call.
#include "manager/links/dxe_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/zs_id.h"
#include "platform/zs_result.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF0123456789ABCDEF01234567";
// 32 characters of 5 bits make 160 bits, as do the 40 hex digits of 4 bits above.
constexpr char kBase32[] = "AERUKZ4JVPG66AJDIVTYTK6N54ASGRLH";  // the same 20 bytes

// The name a link gives, "(none)" when it gives none.
std::string name_of(const std::string& link) {
    // The link goes in as pointer and length. The name that comes back lives in a per-thread
    // buffer, so it is copied into a string at once, before another call on this thread.
    const char* name = dxe_get_link_file_name(link.data(), static_cast<uint32_t>(link.size()));
    return name != nullptr ? std::string(name) : std::string("(none)");
}

std::string lower(std::string text) {
    // tolower is undefined for negative values other than EOF, and a plain char above 0x7F may be
    // negative, hence the cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(DxeLink, NamesOfLinks) {
    // Shared by the magnet rows. Where such a link has no dn field, the name is the hash text as
    // the link spells it, in hex or in base32.
    const std::string magnet = std::string("magnet:?xt=urn:btih:") + kHex;
    // The ed2k rows expect the field after "file", whether the bars are written as |, %7C or %7c.
    // Characters a file name may not hold turn into underscores one by one: in a<b>:c.avi the <, >
    // and : each become _, which gives a_b__c.avi. A URL without a file part takes its host and
    // ".html".
    struct Case {
        std::string link;
        std::string name;
    } cases[] = {
        {magnet + "&dn=My%20Movie.mkv&tr=http%3A%2F%2F127.0.0.1%2Fannounce", "My Movie.mkv"},
        {magnet + "&tr=udp://127.0.0.1:80", kHex},
        {std::string("magnet:?xt=urn:btih:") + lower(kBase32) + "&dn=a.avi", "a.avi"},
        {std::string("magnet:?xt=urn:btih:") + kBase32, kBase32},
        {"magnet:?xt=urn:btih:0123456789", "(none)"},  // hash too short
        {"magnet:?dn=x.avi", "(none)"},
        {std::string("magnet:?xt=urn:btih:") + std::string(32, '1') + "&dn=x", "(none)"},  // neither hex nor base32
        // A GBK name escaped in the link comes out as UTF-8.
        {magnet + "&dn=%B5%E7%D3%B0.mp4", "\xE7\x94\xB5\xE5\xBD\xB1.mp4"},
        {"ed2k://|file|Some%20Film.avi|734003200|0123456789ABCDEF0123456789ABCDEF|/", "Some Film.avi"},
        {"ed2k://%7Cfile%7CSome%20Film.avi%7C734003200%7C0123456789ABCDEF0123456789ABCDEF%7C/", "Some Film.avi"},
        {"ed2k://%7cfile%7cSome%20Film.avi%7c734003200%7c/", "Some Film.avi"},
        {"ed2k://|file||734003200|/", "(none)"},
        {"ed2k://|server|127.0.0.1|4661|/", "(none)"},
        {"ed2k://|file|no-end", "(none)"},
        {"ed2k://|file|a<b>:c.avi|1|/", "a_b__c.avi"},
        {"trovend://QUFodHRwOi8vMTI3LjAuMC4xL2Rpci9tb3ZpZS5tcDRaWg==/", "movie.mp4"},
        {"trovend://QUFodHRwOi8vMTI3LjAuMC4xL2Rpci9hLnJtdmJaWg/", "a.rmvb"},  // padding left out
        {"trovend://QUFaWg==", "(none)"},                                     // nothing between the fillers
        {"trovend://!!!!", "(none)"},
        {"http://127.0.0.1/dir/film%20one.flv?x=1", "film one.flv"},
        {"http://127.0.0.1/", "127.0.0.1.html"},
        {"not a url at all", "(none)"},
        {"http://x", "(none)"},  // 8 characters
    };
    for (const Case& c : cases) EXPECT_EQ(c.name, name_of(c.link)) << c.link;
}

TEST(DxeLink, MagnetHashInEitherForm) {
    uint8_t expect[20];
    // The expected bytes come from the platform's own hex reader, so the magnet parser is not
    // checked against itself.
    ASSERT_EQ(0, zs_hex2cid(kHex, expect));
    for (const std::string& text : {std::string(kHex), std::string(kBase32), lower(kBase32)}) {
        uint8_t hash[DXE_MAGNET_HASH_SIZE] = {};
        char name[DXE_LINK_NAME_SIZE];
        const std::string link = "magnet:?xt=urn:btih:" + text + "&dn=f.mkv";
        // This parser takes a terminated string, unlike dxe_get_link_file_name, which takes a
        // length. ASSERT stops here on failure, so name is not compared before it has been filled.
        ASSERT_EQ(ZS_OK, dxe_parse_magnet(link.c_str(), hash, name)) << text;
        EXPECT_EQ(0, std::memcmp(expect, hash, sizeof hash)) << text;
        EXPECT_STREQ("f.mkv", name);
    }
    uint8_t hash[DXE_MAGNET_HASH_SIZE];
    char name[DXE_LINK_NAME_SIZE];
    EXPECT_EQ(DXE_ERR_BAD_URL, dxe_parse_magnet("magnet:?xt=urn:sha1:abc", hash, name));
    EXPECT_EQ(DXE_ERR_BAD_URL, dxe_parse_magnet("magnet:?xt=urn:btih:ABCDEF", hash, name));
    // Forty zeros have the right length and are valid hex, yet the hash is refused with -1.
    EXPECT_EQ(-1, dxe_parse_magnet(("magnet:?xt=urn:btih:" + std::string(40, '0')).c_str(), hash, name));
}

// Nothing is copied past its room: long fields are cut or refused.
TEST(DxeLink, LongLinksStayInBounds) {
    const std::string magnet = std::string("magnet:?xt=urn:btih:") + kHex;
    // A long name is cut to the name's room.
    std::string name = name_of(magnet + "&dn=" + std::string(900, 'n') + ".mkv");
    // The lower bound catches a cut that throws away too much, the upper one keeps a byte for the
    // terminator. Since the cut falls within the 900 letters, ".mkv" is lost and only n remains.
    EXPECT_GT(name.size(), 400u);
    EXPECT_LE(name.size(), static_cast<size_t>(DXE_LINK_NAME_SIZE - 1));
    EXPECT_EQ(std::string(name.size(), 'n'), name);
    // A magnet link past the room is cut at its last "&" first.
    EXPECT_EQ("x.mkv", name_of(magnet + "&dn=x.mkv&tr=" + std::string(1500, 't') + "&tr=" + std::string(600, 'u')));
    // Longer ed2k links, ed2k fields, trovend:// payloads and URLs carry no name.
    EXPECT_EQ("(none)", name_of("ed2k://|file|" + std::string(1100, 'e') + ".avi|1|/"));
    // The link has 1035 characters as written and 1027 once each %7C has become a single bar.
    EXPECT_EQ("(none)", name_of("ed2k://%7Cfile%7C" + std::string(1010, 'e') + "%7C1%7C/"));
    // Q is a valid base64 character, so it is the length that gets this payload refused, not its
    // content.
    EXPECT_EQ("(none)", name_of("trovend://" + std::string(1100, 'Q') + "/"));
    EXPECT_EQ("(none)", name_of("http://127.0.0.1/" + std::string(1100, 'h') + ".mp4"));
    // A name longer than a file name's room is cut by the file-name rules.
    name = name_of("ed2k://|file|" + std::string(700, 'e') + ".avi|1|/");
    // 700 letters are accepted and cut, whereas the 1100 of the earlier ed2k link gave no name at
    // all. The extension falls to the cut here as well.
    EXPECT_LT(name.size(), static_cast<size_t>(DXE_LINK_NAME_SIZE));
    EXPECT_EQ(std::string(name.size(), 'e'), name);
}

TEST(DxeLink, NamesAreSafeFileNames) {
    const std::string magnet = std::string("magnet:?xt=urn:btih:") + kHex;
    // Several links hide the dots, slashes and line breaks behind escapes: %2E%2E is "..", %2F is
    // "/" and %0A a newline. The rules must therefore hold for the decoded name, not for the
    // link's text. The last literal is split in two because a hex escape would otherwise take in
    // the digits 3 and 0 that follow it.
    for (const std::string& link : {magnet + "&dn=..", magnet + "&dn=%2E%2E", magnet + "&dn=a%2F..",
                                    std::string("ed2k://|file|..|1|/"), std::string("ed2k://|file|%2E%2E%2F%2E%2E|1|/"),
                                    magnet + "&dn=a%00b", magnet + "&dn=x%0Ay.avi",
                                    std::string("http://127.0.0.1/%2E%2E"), std::string("ed2k://|file|a\\b|1|/"),
                                    // A conversion that drops the bytes after "..".
                                    std::string("http://127.0.0.1/d/..\xFF\xFF\xFF" "30")}) {
        // A link may be refused or its name rewritten. "(none)" passes the checks below, so both
        // outcomes are accepted.
        std::string name = name_of(link);
        EXPECT_NE(".", name) << link;
        EXPECT_NE("..", name) << link;
        EXPECT_EQ(std::string::npos, name.find_first_of("/\\\n")) << link << " -> " << name;
    }
}

TEST(DxeLink, Base64Decode) {
    uint8_t out[64];
    uint32_t length = 0;
    // Seven characters carry 42 bits, which is five whole bytes and two bits left over. The
    // padding may be missing.
    EXPECT_EQ(0, dxe_base64_decode("aGVsbG8", 7, out, sizeof out, &length));
    EXPECT_EQ(5u, length);
    EXPECT_EQ(0, std::memcmp("hello", out, 5));
    // With one byte too few the call fails instead of handing back the first four bytes.
    EXPECT_EQ(-1, dxe_base64_decode("aGVsbG8", 7, out, 4, &length));  // no room
    // One character carries only 6 bits, less than a byte.
    EXPECT_EQ(-1, dxe_base64_decode("a", 1, out, sizeof out, &length));
    EXPECT_EQ(-1, dxe_base64_decode("aG$s", 4, out, sizeof out, &length));
    const std::string long_text(1021, 'Q');  // 1,024 once padded
    EXPECT_EQ(-1, dxe_base64_decode(long_text.c_str(), 1021, out, sizeof out, &length));
}

TEST(DxeLink, NameAndSizeCall) {
    const std::string link = "http://127.0.0.1/f/movie.mp4";
    const uint32_t link_len = static_cast<uint32_t>(link.size());
    char name[64];
    // name_len goes both ways: on entry it is the room including the terminator, on return the
    // length of the name without it.
    uint32_t name_len = 9;  // exactly "movie.mp4": no room for the terminator
    EXPECT_EQ(DXE_ERR_BUFFER_TOO_SMALL, em_get_file_name_and_size_from_url(link.c_str(), link_len, name, &name_len, nullptr));
    EXPECT_EQ(9u, name_len);
    // The refused call still reported 9, so a caller can add one for the terminator and try again,
    // as done here.
    name_len = 10;
    EXPECT_EQ(ZS_OK, em_get_file_name_and_size_from_url(link.c_str(), link_len, name, &name_len, nullptr));
    EXPECT_STREQ("movie.mp4", name);
    EXPECT_EQ(9u, name_len);
    name_len = sizeof name;
    // With no buffer at all the call answers as for a small one, which lets a caller ask for the
    // length first.
    EXPECT_EQ(DXE_ERR_BUFFER_TOO_SMALL, em_get_file_name_and_size_from_url(link.c_str(), link_len, nullptr, &name_len, nullptr));
    EXPECT_EQ(9u, name_len);
    name_len = sizeof name;
    EXPECT_EQ(DXE_ERR_BAD_NAME, em_get_file_name_and_size_from_url("ed2k://|file||1|/", 17, name, &name_len, nullptr));

    // Starts at a value other than 0, so the check below proves that the call wrote to it.
    uint64_t size = 7;
    // Name and length may both be null when only the size is wanted. A plain URL carries no size,
    // hence the error.
    EXPECT_EQ(DXE_ERR_UNKNOWN_SIZE, em_get_file_name_and_size_from_url(link.c_str(), link_len, nullptr, nullptr, &size));
    EXPECT_EQ(0u, size);
    // In this form of URL the size is the hex segment after the two hashes: 1F400 is 128000 bytes.
    // The name is still taken from the last segment.
    const std::string content = std::string("http://127.0.0.1/part/") + kHex + "/" + kHex + "/1F400/x/clip.mp4";
    name_len = sizeof name;
    EXPECT_EQ(ZS_OK, em_get_file_name_and_size_from_url(content.c_str(), static_cast<uint32_t>(content.size()), name,
                                                        &name_len, &size));
    EXPECT_EQ(0x1F400u, size);
    EXPECT_STREQ("clip.mp4", name);
}

// Each thread keeps its own result while others parse at the same time.
TEST(DxeLink, ResultBufferIsPerThread) {
    std::vector<std::thread> threads;
    // One slot per thread, all made before the first thread starts: the threads write to separate
    // elements and the vector never moves, so no lock is needed.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            const std::string mine = "file" + std::to_string(t) + ".mkv";
            const std::string link = "http://127.0.0.1/d/" + mine;
            for (int i = 0; i < 5000; ++i) {
                const char* name = dxe_get_link_file_name(link.data(), static_cast<uint32_t>(link.size()));
                // Gives the other threads a chance to run between the call and the comparison. A
                // buffer shared by all would then often hold another thread's name.
                std::this_thread::yield();
                if (name == nullptr || mine != name) ++wrong[t];
            }
        });
    }
    // The counts may be read only after the joins, and a thread that is still joinable when
    // destroyed would end the program.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(0, wrong[t]) << t;
}

// Random links built from the pieces the parsers look for, handed over with
// their length only: names always fit and are safe file names.
TEST(DxeLink, RandomLinksKeepTheRules) {
    // The 8 used to pick a prefix below is the size of this array, so the two change together. The
    // pieces are counted with sizeof instead.
    static const char* const kPrefixes[] = {"magnet:?xt=urn:btih:", "ed2k://|file|", "ed2k://%7Cfile%7C", "trovend://",
                                            "http://127.0.0.1/", "ftp://127.0.0.1/", "magnet:?", ""};
    static const char* const kPieces[] = {"%7C", "%7c", "|", "|file|", "/", "\\", ".", "..", ";", "&", "dn=", "btih:",
                                          "%2F", "%2E", "%00", "%", "=", "QUFo", "aHR0cDovLzEyNy4wLjAuMS9h", "ZZ", kHex,
                                          kBase32, "\xB5\xE7", "\xFF", "\n", "a", "mkv", " ", "?x=1", "#"};
    // A fixed seed and a generator defined by the standard give the same numbers on each run, so a
    // failing link can be met again.
    std::mt19937 rng(2424);
    int named = 0;
    for (int i = 0; i < 60000; ++i) {
        std::string text = kPrefixes[rng() % 8];
        // One link in eight aims for 900 to 2199 characters to pass the parsers' limits, the
        // others for 0 to 119. The last piece added may overshoot the target.
        const size_t target = rng() % 8 == 0 ? 900 + rng() % 1300 : rng() % 120;
        while (text.size() < target) {
            if (rng() % 4 == 0)
                text.push_back(static_cast<char>(rng() % 256));
            else
                text += kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])];
        }
        // The vector ends exactly at the last character, so a parser that looks for a terminator
        // reads outside it, where a memory checker can see it. For an empty text the length is 0
        // and the pointer may be null.
        std::vector<char> link(text.begin(), text.end());  // no terminator
        const uint32_t length = static_cast<uint32_t>(link.size());
        const char* name = dxe_get_link_file_name(link.data(), length);
        if (name != nullptr) {
            ++named;
            ASSERT_LT(std::strlen(name), static_cast<size_t>(DXE_LINK_NAME_SIZE)) << text;
            ASSERT_NE(std::string(".."), name) << text;
            ASSERT_NE(std::string("."), name) << text;
            ASSERT_EQ(nullptr, std::strpbrk(name, "/\\\n")) << text;
        }
        char out[DXE_LINK_NAME_SIZE];
        // The room runs from 0 to the full array, so the case of no room at all is drawn too.
        uint32_t out_len = rng() % (DXE_LINK_NAME_SIZE + 1);
        // Kept apart because the call overwrites out_len with the length of the name.
        const uint32_t room = out_len;
        uint64_t size = 0;
        int result = em_get_file_name_and_size_from_url(link.data(), length, out, &out_len, &size);
        // An unknown size does not stop the name from being delivered, so both results must leave
        // room for the terminator: the length has to be strictly below the room.
        if (result == ZS_OK || result == DXE_ERR_UNKNOWN_SIZE) ASSERT_LT(out_len, room);
    }
    // The checks on a name run only when there is one. This floor, a sixth of all links, keeps the
    // test from passing because nearly everything was refused.
    EXPECT_GT(named, 10000);
}

}  // namespace
