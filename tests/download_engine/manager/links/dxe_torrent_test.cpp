// The torrent reader over torrents written by an independent bencoder
// (fixtures/make_torrents.py), and the bencode reader below it.
#include "manager/links/dxe_torrent.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <dirent.h>

#include <map>
#include <random>
#include <vector>
#include <sstream>
#include <string>

#include "manager/links/dxe_bencode.h"
#include "platform/zs_id.h"
#include "platform/zs_result.h"

namespace {

// One line of the bencoder's output, the figures that a torrent has to match when it is read.
struct Expect {
    std::string info_hash;  // 40 upper-case hex digits
    uint64_t total = 0;
    uint32_t count = 0;
};

std::string make_temp_dir() {
    // mkdtemp replaces the X characters in place, so this must be a writable array. The result
    // points into it, which is why it is returned as a copied string.
    char pattern[] = "/tmp/dxe_torrent_test_XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir != nullptr ? dir : "";
}

class Torrents : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so everything it prepares is static. The
    // reader is initialised first, then the script writes its torrents into the new folder and
    // prints one line of figures for each that open_good can check.
    static void SetUpTestSuite() {
        ASSERT_EQ(ZS_OK, dxe_torrent_init());
        dir_ = make_temp_dir();
        ASSERT_FALSE(dir_.empty());
        std::string command = std::string("python3 '") + VOD_TEST_DATA_DIR + "/make_torrents.py' '" + dir_ + "'";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(nullptr, pipe);
        char line[512];
        while (fgets(line, sizeof line, pipe) != nullptr) {
            std::istringstream in(line);
            std::string name;
            Expect e;
            in >> name >> e.info_hash >> e.total >> e.count;
            expect_[name] = e;
        }
        ASSERT_EQ(0, pclose(pipe)) << "python3 bencoder failed";
        // A fixture added with figures of its own changes this number. The folder holds further
        // torrents that are there to be refused or mutated.
        ASSERT_EQ(7u, expect_.size());
    }
    static void TearDownTestSuite() {
        std::system(("rm -rf '" + dir_ + "'").c_str());
        dxe_torrent_uninit();
    }

    static std::string path(const std::string& name) { return dir_ + "/" + name; }

    // Writes bytes into a torrent of the suite's folder and returns its path.
    static std::string write(const std::string& name, const std::string& bytes) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file, so the bytes are there when the reader opens it.
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }

    static int open(const std::string& name, uint32_t mode, DXE_TORRENT_INFO** info) {
        return dxe_torrent_open(path(name).c_str(), mode, info);
    }

    // Opens a fixture that must read, checks it against the bencoder's figures.
    static DXE_TORRENT_INFO* open_good(const std::string& name, uint32_t mode) {
        DXE_TORRENT_INFO* info = nullptr;
        // Not an ASSERT, since this helper returns a value. On failure the caller gets null and
        // has to stop itself; on success it owns info and must close it.
        EXPECT_EQ(ZS_OK, open(name, mode, &info)) << name;
        if (info == nullptr) return nullptr;
        // A name without figures gets an empty entry from operator[], and the comparison of the
        // hash then fails.
        const Expect& e = expect_[name];
        // 40 hex digits and the terminator.
        char hash[41];
        zs_cid2hex(info->info_hash, hash);
        EXPECT_EQ(e.info_hash, hash) << name;
        EXPECT_EQ(e.total, info->total_size) << name;
        EXPECT_EQ(e.count, info->file_count) << name;
        // The stored lengths are checked against the terminated strings, here and for each file
        // below, so a zero byte inside a name would show.
        EXPECT_EQ(std::strlen(info->name), info->name_len);
        // Files lie back to back: each one starts at the sum of the lengths before it. In
        // multi.torrent the first has 1000 bytes, so the second starts at 1000, and the sum after
        // the last must be the total size.
        uint64_t offset = 0;
        for (uint32_t i = 0; i < info->file_count; ++i) {
            const DXE_TORRENT_FILE& f = info->files[i];
            EXPECT_EQ(i, f.index);
            EXPECT_EQ(offset, f.offset) << name << " " << i;
            EXPECT_EQ(std::strlen(f.file_name), f.file_name_len);
            EXPECT_EQ(std::strlen(f.path), f.path_len);
            offset += f.length;
        }
        EXPECT_EQ(offset, info->total_size);
        return info;
    }

    static std::string dir_;
    static std::map<std::string, Expect> expect_;
};

std::string Torrents::dir_;
std::map<std::string, Expect> Torrents::expect_;

const char kGbkSet[] = "\xB5\xE7\xD3\xB0\xBA\xCF\xBC\xAF";  // 电影合集 in GBK

TEST_F(Torrents, OneFileTorrent) {
    DXE_TORRENT_INFO* info = open_good("single.torrent", DXE_TORRENT_MODE_UTF8);
    ASSERT_NE(nullptr, info);
    EXPECT_STREQ("movie.mkv", info->name);
    EXPECT_EQ(static_cast<uint32_t>(DXE_TORRENT_ENC_GBK), info->encoding);  // nothing declared
    EXPECT_STREQ("movie.mkv", info->files[0].file_name);
    // A torrent of one file has no folder, so its path is empty and the torrent's name is the
    // file's name.
    EXPECT_STREQ("", info->files[0].path);
    EXPECT_EQ(1234567u, info->files[0].length);
    dxe_torrent_close(info);
}

TEST_F(Torrents, MultiFileTorrentPathsAndOffsets) {
    DXE_TORRENT_INFO* info = open_good("multi.torrent", DXE_TORRENT_MODE_UTF8);
    ASSERT_NE(nullptr, info);
    EXPECT_STREQ("N", info->name);
    EXPECT_EQ(static_cast<uint32_t>(DXE_TORRENT_ENC_UTF8), info->encoding);
    EXPECT_STREQ("b.mkv", info->files[0].file_name);
    // The path starts with the torrent's name and ends with a slash, so path and file_name can
    // simply be joined: "N/a/" and "b.mkv" give "N/a/b.mkv".
    EXPECT_STREQ("N/a/", info->files[0].path);
    EXPECT_EQ(1000u, info->files[0].length);
    EXPECT_STREQ("c.srt", info->files[1].file_name);
    EXPECT_STREQ("N/", info->files[1].path);
    EXPECT_EQ(1000u, info->files[1].offset);
    dxe_torrent_close(info);
}

TEST_F(Torrents, NamesByMode) {
    // The rows read the same torrent in several modes. RAW passes the bytes of the plain keys
    // through, UTF8 and GBK convert to that encoding. In utf8_keys.torrent the plain and the
    // ".utf-8" keys hold different names, so the result shows which key was used: GBK mode gives
    // the ".utf-8" name converted to GBK, while RAW gives the plain one.
    struct Case {
        const char* torrent;
        uint32_t mode;
        std::string name, path, file;
    } cases[] = {
        {"gbk.torrent", DXE_TORRENT_MODE_UTF8, "电影合集", "电影合集/第一集/", "片头.mp4"},
        {"gbk.torrent", DXE_TORRENT_MODE_RAW, kGbkSet, std::string(kGbkSet) + "/\xB5\xDA\xD2\xBB\xBC\xAF/",
         "\xC6\xAC\xCD\xB7.mp4"},
        {"gbk.torrent", DXE_TORRENT_MODE_GBK, kGbkSet, std::string(kGbkSet) + "/\xB5\xDA\xD2\xBB\xBC\xAF/",
         "\xC6\xAC\xCD\xB7.mp4"},
        // The ".utf-8" keys win where they are there.
        {"utf8_keys.torrent", DXE_TORRENT_MODE_UTF8, "影片", "影片/", "新名.avi"},
        {"utf8_keys.torrent", DXE_TORRENT_MODE_RAW_UTF8, "影片", "影片/", "新名.avi"},
        {"utf8_keys.torrent", DXE_TORRENT_MODE_GBK, "\xD3\xB0\xC6\xAC", "\xD3\xB0\xC6\xAC/", "\xD0\xC2\xC3\xFB.avi"},
        {"utf8_keys.torrent", DXE_TORRENT_MODE_RAW, "\xB5\xE7\xD3\xB0", "\xB5\xE7\xD3\xB0/", "\xBE\xC9\xC3\xFB.avi"},
        {"big5.torrent", DXE_TORRENT_MODE_UTF8, "電影.rmvb", "", "電影.rmvb"},
    };
    for (const Case& c : cases) {
        DXE_TORRENT_INFO* info = open_good(c.torrent, c.mode);
        ASSERT_NE(nullptr, info) << c.torrent << " mode " << c.mode;
        EXPECT_EQ(c.name, info->name) << c.torrent << " mode " << c.mode;
        EXPECT_EQ(c.path, info->files[0].path) << c.torrent << " mode " << c.mode;
        EXPECT_EQ(c.file, info->files[0].file_name) << c.torrent << " mode " << c.mode;
        dxe_torrent_close(info);
    }
}

TEST_F(Torrents, DefaultMode) {
    // Sets the mode that DXE_TORRENT_MODE_DEFAULT stands for. The same torrent is opened twice
    // with DEFAULT, and only this setting differs between the two.
    ASSERT_EQ(ZS_OK, em_set_torrent_encoding(DXE_TORRENT_MODE_UTF8));
    DXE_TORRENT_INFO* info = open_good("gbk.torrent", DXE_TORRENT_MODE_DEFAULT);
    ASSERT_NE(nullptr, info);
    EXPECT_STREQ("电影合集", info->name);
    dxe_torrent_close(info);
    // 6 lies outside the accepted modes; opening a torrent with it is refused with the same error.
    EXPECT_EQ(DXE_ERR_BAD_ENCODING, em_set_torrent_encoding(6));
    ASSERT_EQ(ZS_OK, em_set_torrent_encoding(DXE_TORRENT_MODE_GBK));
    info = open_good("gbk.torrent", DXE_TORRENT_MODE_DEFAULT);
    ASSERT_NE(nullptr, info);
    EXPECT_STREQ(kGbkSet, info->name);
    dxe_torrent_close(info);
}

TEST_F(Torrents, WindowCrossingsAndNestedInfoKey) {
    DXE_TORRENT_INFO* info = open_good("many.torrent", DXE_TORRENT_MODE_UTF8);
    ASSERT_NE(nullptr, info);
    EXPECT_STREQ("many", info->name);
    // Entry 299 is the 300th file. Together with the offsets checked by open_good, its path and
    // name show that the reader did not lose its place in the entries before it.
    EXPECT_STREQ("many/d05/", info->files[299].path);
    EXPECT_EQ("file 299 " + std::string(40, 'x') + ".mp4", info->files[299].file_name);
    dxe_torrent_close(info);
}

TEST_F(Torrents, SignedIntegerReadsAsZero) {
    DXE_TORRENT_INFO* info = open_good("signed.torrent", DXE_TORRENT_MODE_UTF8);
    ASSERT_NE(nullptr, info);
    // A length written with a sign does not make the torrent unreadable. The file counts as 0
    // bytes, and the bencoder's total has to agree with that.
    EXPECT_EQ(0u, info->files[0].length);
    dxe_torrent_close(info);
}

TEST_F(Torrents, Refusals) {
    // Some rows pair a readable torrent with a mode it cannot serve: multi.torrent opens in UTF8
    // mode, but RAW_UTF8 insists on ".utf-8" keys and it has none. dotdot.torrent appears in two
    // modes because the check on names must hold with and without conversion.
    struct Case {
        const char* torrent;
        uint32_t mode;
        int result;
    } cases[] = {
        {"dotdot.torrent", DXE_TORRENT_MODE_UTF8, DXE_ERR_TORRENT_INVALID},
        {"dotdot.torrent", DXE_TORRENT_MODE_RAW, DXE_ERR_TORRENT_INVALID},
        {"slash.torrent", DXE_TORRENT_MODE_UTF8, DXE_ERR_TORRENT_INVALID},
        {"name_dotdot.torrent", DXE_TORRENT_MODE_UTF8, DXE_ERR_TORRENT_INVALID},
        {"nul.torrent", DXE_TORRENT_MODE_RAW, DXE_ERR_TORRENT_INVALID},
        {"no_piece_length.torrent", DXE_TORRENT_MODE_UTF8, DXE_ERR_TORRENT_INVALID},
        {"no_info.torrent", DXE_TORRENT_MODE_UTF8, DXE_ERR_TORRENT_INVALID},
        {"no_path.torrent", DXE_TORRENT_MODE_UTF8, DXE_ERR_TORRENT_INVALID},
        {"long_dir.torrent", DXE_TORRENT_MODE_UTF8, ZS_ERR_CODEC_SHORT},
        {"multi.torrent", DXE_TORRENT_MODE_RAW_UTF8, DXE_ERR_TORRENT_NO_UTF8_KEY},
        {"multi.torrent", 6, DXE_ERR_BAD_ENCODING},
        {"gbk.torrent", DXE_TORRENT_MODE_BIG5, DXE_ERR_TORRENT_GBK_TO_BIG5},
        {"big5.torrent", DXE_TORRENT_MODE_GBK, DXE_ERR_TORRENT_BIG5_TO_GBK},
        {"absent.torrent", DXE_TORRENT_MODE_UTF8, DXE_ERR_TORRENT_MISSING},
    };
    for (const Case& c : cases) {
        // Points at itself just to be something other than null, so the check below proves that a
        // failed open clears the caller's pointer.
        DXE_TORRENT_INFO* info = reinterpret_cast<DXE_TORRENT_INFO*>(&info);
        EXPECT_EQ(c.result, open(c.torrent, c.mode, &info)) << c.torrent << " mode " << c.mode;
        EXPECT_EQ(nullptr, info) << c.torrent;
    }
}

TEST_F(Torrents, BadBencode) {
    // Each row breaks one rule of the format. In "d4:info900:xe" the string claims 900 bytes and
    // two follow. 4294967296 is 2^32, one more than 32 bits can hold. The last row is a small
    // torrent that does read, with a length, a name and a piece length, which shows that the
    // refusals come from the damage.
    struct Case {
        std::string bytes;
        int result;
    } cases[] = {
        {"", DXE_ERR_TORRENT_INVALID},
        {"d4:infod4:name1:N", DXE_ERR_TORRENT_INVALID},  // runs past the end
        {"d4:infod6:lengthi5", DXE_ERR_TORRENT_INVALID},  // integer without "e"
        {"d3x:abce", ZS_ERR_BAD_ARGUMENT},                 // a length that is no number
        {"d4294967296:", DXE_ERR_TORRENT_INVALID},         // 4 GiB
        {"d4:info900:xe", DXE_ERR_TORRENT_INVALID},        // past the end of the file
        {"l4:infoe", DXE_ERR_TORRENT_INVALID},             // top value no dictionary
        {"x", DXE_ERR_TORRENT_INVALID},
        {std::string(200, 'l') + std::string(200, 'e'), DXE_ERR_TORRENT_INVALID},  // nested too deep
        {"d4:infod6:lengthi5e4:name1:N12:piece lengthi1eee", ZS_OK},
    };
    for (const Case& c : cases) {
        DXE_TORRENT_INFO* info = nullptr;
        // Every row overwrites the same file, so the torrent is written, opened and closed before
        // the next one.
        EXPECT_EQ(c.result, dxe_torrent_open(write("bad.bin", c.bytes).c_str(), DXE_TORRENT_MODE_UTF8, &info))
            << c.bytes.substr(0, 40);
        // Also reached after a refusal, when info is null, so close has to accept null.
        dxe_torrent_close(info);
    }
}

TEST_F(Torrents, TooLargeFile) {
    const std::string big = path("big.bin");
    FILE* f = fopen(big.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // 0x100000000 is 4294967296 bytes, the first size that no longer fits in 32 bits. ftruncate
    // only sets the length, so the file takes up hardly any disk space.
    ASSERT_EQ(0, ftruncate(fileno(f), 0x100000000LL));  // sparse
    fclose(f);
    DXE_TORRENT_INFO* info = nullptr;
    EXPECT_EQ(DXE_ERR_TORRENT_TOO_LARGE, dxe_torrent_open(big.c_str(), DXE_TORRENT_MODE_UTF8, &info));
    unlink(big.c_str());
}

TEST_F(Torrents, NotInitialised) {
    // Undoes the suite's own initialisation. It has to be restored further down, or the tests
    // after this one and the teardown would find the reader shut.
    dxe_torrent_uninit();
    DXE_TORRENT_INFO* info = nullptr;
    EXPECT_EQ(DXE_ERR_TORRENT_NOT_INIT, open("single.torrent", DXE_TORRENT_MODE_UTF8, &info));
    EXPECT_EQ(DXE_ERR_TORRENT_NOT_INIT, em_set_torrent_encoding(DXE_TORRENT_MODE_UTF8));
    ASSERT_EQ(ZS_OK, dxe_torrent_init());
    // The reader must work again after a second initialisation, not just return success from it.
    EXPECT_EQ(ZS_OK, open("single.torrent", DXE_TORRENT_MODE_UTF8, &info));
    dxe_torrent_close(info);
}

// The value tree itself: integers, lists, the first of equal keys, a key of
// another kind, and file entries handed to the callback.
TEST_F(Torrents, BencodeValues) {
    // Traced: "a" is 1 and then 2; "b" is a list of -5, "xyz", a dictionary with length 9, and 7;
    // "c" is 3. Then the integer 4 stands where a key should be, which ends the dictionary before
    // "d" is reached.
    const std::string file = write("values.bin", "d1:ai1e1:ai2e1:bli-5e3:xyzd6:lengthi9eei7ee1:ci3ei4e1:de");
    int entries = 0;
    dxe_bencode_reader reader;
    // The lambda captures nothing, so it can be passed as a plain function pointer. The counter
    // reaches it through the user argument instead.
    ASSERT_EQ(ZS_OK, dxe_bencode_reader_open(&reader, file.c_str(),
                                             [](void* user, DXE_BENCODE_DICT* entry) {
                                                 EXPECT_NE(nullptr, dxe_bencode_find_int(entry, "length"));
                                                 ++*static_cast<int*>(user);
                                                 return 0;
                                             },
                                             &entries));
    DXE_BENCODE_VALUE* top = nullptr;
    ASSERT_EQ(ZS_OK, dxe_bencode_parse(&reader, &top));
    // The kind must be known before the cast below, since the same pointer type is used for
    // dictionaries, lists, integers and strings.
    ASSERT_EQ(static_cast<uint32_t>(DXE_BENCODE_KIND_DICT), top->kind);
    auto* dict = reinterpret_cast<DXE_BENCODE_DICT*>(top);
    ASSERT_NE(nullptr, dxe_bencode_find_int(dict, "a"));
    // Of two equal keys the first one wins, so this is 1 and not 2.
    EXPECT_EQ(1u, dxe_bencode_find_int(dict, "a")->value);
    DXE_BENCODE_LIST* b = dxe_bencode_find_list(dict, "b");
    ASSERT_NE(nullptr, b);
    // The list has four items in the file; the dictionary with a "length" key goes to the callback
    // and the other three stay.
    ASSERT_EQ(3u, zs_list_size(&b->items));  // the file entry is not kept
    // The list is reached through its head: next is the first item and prev the last. The first
    // was written as -5, and a signed integer reads as 0.
    EXPECT_EQ(0u, reinterpret_cast<DXE_BENCODE_INT*>(b->items.head.next->data)->value);
    EXPECT_STREQ("xyz", reinterpret_cast<DXE_BENCODE_STRING*>(b->items.head.next->next->data)->bytes);
    EXPECT_EQ(7u, reinterpret_cast<DXE_BENCODE_INT*>(b->items.head.prev->data)->value);
    EXPECT_EQ(1, entries);
    EXPECT_EQ(1u, reader.length_keys);
    EXPECT_NE(nullptr, dxe_bencode_find_int(dict, "c"));
    EXPECT_EQ(nullptr, dxe_bencode_find(dict, "d"));  // the integer key ended the dictionary
    dxe_bencode_free(top);
    dxe_bencode_reader_close(&reader);
}

// One component of a path as the reader must deliver it.
bool safe(const std::string& part) {
    // An empty part would come from two slashes in a row or from a path that starts with one.
    if (part.empty() || part == "." || part == "..") return false;
    // Taken as unsigned so that bytes of GBK, Big5 or UTF-8 names are not negative and thus below
    // 0x20. The check goes byte by byte, so a 0x5C that is the second half of a character counts
    // as a backslash too.
    for (unsigned char c : part)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    return true;
}

// Torrents mutated at random (fixed seed) read in every mode: each either
// reads with whole, safe names and consistent offsets, or fails cleanly.
TEST_F(Torrents, MutatedTorrentsKeepTheRules) {
    std::map<std::string, std::string> by_name;  // in name order, whatever order the folder lists
    DIR* folder = opendir(dir_.c_str());
    ASSERT_NE(nullptr, folder);
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        // The length is tested first because size() - 8 would wrap around for a short name. The
        // suffix also keeps out files that other tests leave in the folder, such as bad.bin.
        if (name.size() < 8 || name.substr(name.size() - 8) != ".torrent" || name == "many.torrent") continue;
        std::ifstream in(path(name), std::ios::binary);
        by_name[name].assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    closedir(folder);
    std::vector<std::string> sources;
    for (const auto& [name, bytes] : by_name) sources.push_back(bytes);
    // Guards against a folder that was not filled, and keeps the draw below from dividing by zero.
    ASSERT_GE(sources.size(), 14u);
    // Characters that carry meaning in bencode or in paths, so that a replaced byte often changes
    // the structure and not just some text.
    static const char kTokens[] = "dlie:0123456789-/.";
    std::mt19937 rng(2424);
    int read = 0;
    for (int i = 0; i < 6000; ++i) {
        std::string bytes = sources[rng() % sources.size()];
        // Half of the torrents get one edit, the others two to five. An edit may empty the text,
        // and the loop then stops, since a position in an empty string would mean a remainder by
        // zero.
        for (int edits = rng() % 2 == 0 ? 1 : 2 + static_cast<int>(rng() % 4); edits > 0 && !bytes.empty(); --edits) {
            size_t at = rng() % bytes.size();
            switch (rng() % 5) {
            case 0: bytes[at] = static_cast<char>(bytes[at] ^ (1 << (rng() % 8))); break;
            // The 1 taken off leaves out the literal's terminator.
            case 1: bytes[at] = kTokens[rng() % (sizeof kTokens - 1)]; break;
            // Erasing past the end is cut off at the end by std::string, as is the substr in the
            // next case, so neither count needs a check.
            case 2: bytes.erase(at, 1 + rng() % 16); break;
            case 3: bytes.insert(rng() % bytes.size(), bytes.substr(at, 1 + rng() % 64)); break;
            default: bytes.resize(at); break;
            }
        }
        DXE_TORRENT_INFO* info = nullptr;
        // Draws 0 to 6, so the mode that em_set_torrent_encoding refuses is tried as well.
        const uint32_t mode = rng() % 7;
        int result = dxe_torrent_open(write("mutated.bin", bytes).c_str(), mode, &info);
        if (result != ZS_OK) {
            // A failed open must not leave the caller with a torrent, half read or otherwise, as
            // nothing would close it.
            ASSERT_EQ(nullptr, info);
            continue;
        }
        ++read;
        ASSERT_TRUE(safe(info->name)) << info->name;
        uint64_t offset = 0;
        for (uint32_t f = 0; f < info->file_count; ++f) {
            const DXE_TORRENT_FILE& file = info->files[f];
            ASSERT_NE(nullptr, file.file_name);
            ASSERT_NE(nullptr, file.path);
            ASSERT_TRUE(safe(file.file_name)) << file.file_name;
            // Takes the path apart from the front: "N/a/" checks "N", then "a", and leaves
            // nothing. Anything left over means that the path did not end with a slash, and
            // joining it with the file name would go wrong.
            std::string rest = file.path;
            for (size_t slash; (slash = rest.find('/')) != std::string::npos; rest.erase(0, slash + 1))
                ASSERT_TRUE(safe(rest.substr(0, slash))) << file.path;
            ASSERT_TRUE(rest.empty()) << file.path;
            ASSERT_EQ(offset, file.offset);
            offset += file.length;
        }
        // The sum is taken from the files as delivered, so a total that was read or added up
        // differently shows here.
        ASSERT_EQ(offset, info->total_size);
        dxe_torrent_close(info);
    }
    // The rules are checked only on torrents that open. This floor makes sure that enough of the
    // 6000 still do for the test to mean something.
    EXPECT_GT(read, 150);
}

}  // namespace
