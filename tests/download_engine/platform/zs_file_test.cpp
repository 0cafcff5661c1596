/*
 * Exercises the platform file layer against a real file system, from path strings up to directory
 * trees. The path and name tests work on strings in local buffers, while the fixture tests each
 * get a fresh temporary directory and build their file names with path(). Calls under test return
 * 0 for success and otherwise an errno value, a ZS_ERR code or -1, so the expected failure differs
 * from call to call. The yes/no checks return 1 or 0 instead. Contents are checked by reading back
 * through standard streams, so a fault in the layer's own read calls can't hide a bad write there.
 */
#include "platform/zs_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/zs_result.h"

namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zs_file_test_XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array,
        // and dir_ is copied from it afterwards.
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the next call looks at it.
    static void write_text(const std::string& p, const std::string& text) { std::ofstream(p) << text; }
    // A file that can't be opened reads as an empty string, and zero bytes inside the data are
    // kept.
    static std::string read_text(const std::string& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir_;
};

TEST(FilePathTest, NormalisationAndLimits) {
    char out[ZS_MAX_PATH];
    uint32_t length = 0;
    // The literal holds two backslashes and two slashes; each run of separators, of either kind,
    // shrinks to one slash, which leaves five characters.
    ASSERT_EQ(0, zs_normalize_path("a\\\\b//c", out, sizeof(out), &length));
    EXPECT_STREQ("a/b/c", out);
    EXPECT_EQ(5u, length);
    // The mixed run "/\/" becomes the leading slash, and a trailing separator is kept as a slash,
    // not dropped.
    ASSERT_EQ(0, zs_normalize_path("/\\/x\\", out, sizeof(out), &length));
    EXPECT_STREQ("/x/", out);

    // ZS_MAX_PATH counts the terminating zero: a path one character shorter fills the buffer
    // exactly, and one more character is refused.
    std::string longest(ZS_MAX_PATH - 1, 'p');
    EXPECT_EQ(0, zs_normalize_path(longest.c_str(), out, sizeof(out), &length));
    std::string too_long(ZS_MAX_PATH, 'p');
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT, zs_normalize_path(too_long.c_str(), out, sizeof(out), &length));
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT, zs_normalize_path("", out, sizeof(out), &length));
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT, zs_normalize_path(nullptr, out, sizeof(out), &length));
    int fd = -1;
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT, zs_open_file(too_long.c_str(), ZS_OPEN_READ, &fd));

    // Room for three characters and the terminator. With "abcd", zs_normalize_path keeps the cut
    // text "abc" and reports it as short, while zs_format_path reports the same input as out of
    // range.
    char small[4];
    EXPECT_EQ(ZS_ERR_CODEC_SHORT, zs_normalize_path("abcd", small, sizeof(small), &length));
    EXPECT_STREQ("abc", small);
    EXPECT_EQ(ZS_ERR_OUT_OF_RANGE, zs_format_path("abcd", small, sizeof(small), &length));
    // The input has four characters but normalises to three, so the size limit applies to the
    // result and not to the input.
    EXPECT_EQ(0, zs_format_path("a//b", small, sizeof(small), &length));
    EXPECT_STREQ("a/b", small);

    // The directory form ends in exactly one slash: it is added when absent, and a doubled one
    // shrinks to one.
    EXPECT_EQ(0, zs_format_dir_path("a\\b", out, sizeof(out), &length));
    EXPECT_STREQ("a/b/", out);
    EXPECT_EQ(0, zs_format_dir_path("a/b//", out, sizeof(out), &length));
    EXPECT_STREQ("a/b/", out);
    // "abc/" needs five bytes with its terminator and there are four. The two variants report this
    // with different codes, which callers may tell apart.
    EXPECT_EQ(ZS_ERR_DIR_PATH, zs_format_dir_path("abc", small, sizeof(small), &length));
    EXPECT_EQ(ZS_ERR_OUT_OF_RANGE, zs_format_dir_path_to("abc", small, sizeof(small), &length));
    // "ab/" and its terminator take exactly the four bytes.
    EXPECT_EQ(0, zs_format_dir_path_to("ab", small, sizeof(small), &length));
    EXPECT_STREQ("ab/", small);
}

TEST(FilePathTest, NameChecks) {
    EXPECT_EQ(1, zs_is_valid_file_name("movie 01.mp4"));
    for (const char* bad : {"", "a<b", "a>b", "a/b", "a\\b", "a|b", "a:b", "a\"b", "a*b", "a?b", "a\tb", "a\rb", "a\nb"})
        EXPECT_EQ(0, zs_is_valid_file_name(bad)) << bad;
    EXPECT_EQ(0, zs_is_valid_file_name(nullptr));

    EXPECT_EQ(1, zs_is_safe_name_component("file.rw"));
    // Only the exact names "." and ".." are special; three dots are an ordinary name.
    EXPECT_EQ(1, zs_is_safe_name_component("..."));
    // 255 characters is the longest component accepted; 256 is refused below.
    EXPECT_EQ(1, zs_is_safe_name_component(std::string(255, 'n').c_str()));
    // Separators, control characters and DEL are refused anywhere in the name, not just at its
    // start.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "/", "\\..", "x/..", "a\r\nb.rw", "tab\tname", "del\x7F"})
        EXPECT_EQ(0, zs_is_safe_name_component(bad)) << bad;
    EXPECT_EQ(0, zs_is_safe_name_component(std::string(256, 'n').c_str()));
    EXPECT_EQ(0, zs_is_safe_name_component(nullptr));
}

TEST_F(FileTest, OpenFlagsReadWriteAndPositions) {
    int fd = -1;
    // The errno value comes back as the positive return value, not through errno and -1.
    EXPECT_EQ(ENOENT, zs_open_file(path("missing").c_str(), ZS_OPEN_READ, &fd));
    // Flag 5 has the low byte 5: read and write, created.
    ASSERT_EQ(0, zs_open_file(path("g").c_str(), 5, &fd));
    uint32_t count = 0;
    ASSERT_EQ(0, zs_write(fd, "hello world", 11, &count));
    EXPECT_EQ(11u, count);
    char buffer[16] = {};
    // Five bytes from offset 6 of "hello world" are "world"; the buffer started as zeros, which
    // supplies the terminator for the string comparison.
    ASSERT_EQ(0, zs_pread(fd, buffer, 5, 6, &count));
    EXPECT_EQ(5u, count);
    EXPECT_STREQ("world", buffer);
    ASSERT_EQ(0, zs_pwrite(fd, "W", 1, 6, &count));
    // The first write left the position at 11, so a plain read would find nothing without going
    // back to the start.
    ASSERT_EQ(0, zs_setfilepos(fd, 0));
    memset(buffer, 0, sizeof(buffer));
    // Asking for 16 bytes where 11 remain is a success, so callers must look at count to learn how
    // much arrived.
    ASSERT_EQ(0, zs_read(fd, buffer, sizeof(buffer), &count));
    EXPECT_EQ(11u, count);
    EXPECT_STREQ("hello World", buffer);
    uint64_t size = 0;
    ASSERT_EQ(0, zs_filesize(fd, &size));
    EXPECT_EQ(11u, size);
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT, zs_pread(fd, nullptr, 4, 0, &count));
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT, zs_pwrite(fd, "x", 1, 0, nullptr));
    zs_close_file(fd);

    // Read-only (2) refuses writes; write-only (4) refuses reads.
    ASSERT_EQ(0, zs_open_file(path("g").c_str(), ZS_OPEN_READ, &fd));
    EXPECT_EQ(EBADF, zs_write(fd, "x", 1, &count));
    zs_close_file(fd);
    ASSERT_EQ(0, zs_open_file(path("g").c_str(), ZS_OPEN_WRITE, &fd));
    EXPECT_EQ(EBADF, zs_read(fd, buffer, 1, &count));
    zs_close_file(fd);
    // Without the create bit a missing file stays missing.
    EXPECT_EQ(ENOENT, zs_open_file(path("h").c_str(), 4, &fd));
    struct stat st;
    ASSERT_EQ(0, stat(path("g").c_str(), &st));
    // 0133 holds the permission bits that lie outside 0644. The umask can clear more bits but
    // can't add any, so the check holds under any umask.
    EXPECT_EQ(0u, st.st_mode & 0133);  // created with 0644 at most
}

// With descriptor 0 free, an opened file must still never get it.
TEST_F(FileTest, DescriptorZeroIsNeverAnEngineFile) {
    int saved = dup(0);
    ASSERT_GE(saved, 0);
    // The kernel hands out the lowest free descriptor, so with 0 closed the next open would
    // naturally get 0.
    close(0);
    int fd = -1;
    int result = zs_open_file(path("zero").c_str(), ZS_OPEN_CREATE, &fd);
    // Must be read before dup2 puts the saved descriptor back, since after that 0 is open whatever
    // zs_open_file did.
    int zero_flags = fcntl(0, F_GETFD);
    // Standard input is restored ahead of the assertions, because a failing ASSERT returns at once
    // and would leave the later tests without it.
    dup2(saved, 0);
    close(saved);
    ASSERT_EQ(0, result);
    EXPECT_NE(0, fd);
    EXPECT_NE(-1, zero_flags);  // 0 was left occupied
    zs_close_file(fd);
}

TEST_F(FileTest, EnlargeGrowsAtMostOneMegabytePerCall) {
    int fd = -1;
    ASSERT_EQ(0, zs_open_file(path("big").c_str(), ZS_OPEN_CREATE, &fd));
    uint64_t current = 0;
    // Two full steps of 1048576 bytes reach 2097152, the third adds the remaining 902848, and the
    // fourth finds the target already met and changes nothing.
    const uint64_t expected[] = {1048576, 2097152, 3000000, 3000000};
    for (uint64_t want : expected) {
        ASSERT_EQ(0, zs_enlarge_file(fd, 3000000, &current));
        EXPECT_EQ(want, current);
        uint64_t size = 0;
        zs_filesize(fd, &size);
        EXPECT_EQ(want, size);
    }
    // A target below the current size writes nothing (no data is overwritten).
    uint32_t count = 0;
    // Offset 99 is the last byte of a 100-byte file, the very place that growing to 100 by writing
    // a final byte would overwrite.
    ASSERT_EQ(0, zs_pwrite(fd, "D", 1, 99, &count));
    ASSERT_EQ(0, zs_enlarge_file(fd, 100, &current));
    char byte = 0;
    ASSERT_EQ(0, zs_pread(fd, &byte, 1, 99, &count));
    EXPECT_EQ('D', byte);
    // The size reported is the file's real one, not the smaller target.
    EXPECT_EQ(3000000u, current);
    zs_close_file(fd);
}

TEST_F(FileTest, TruncateCutsAndExtendsWithZeros) {
    int fd = -1;
    ASSERT_EQ(0, zs_open_file(path("cut").c_str(), ZS_OPEN_CREATE, &fd));
    uint32_t count = 0;
    ASSERT_EQ(0, zs_pwrite(fd, "abcdef", 6, 0, &count));
    ASSERT_EQ(0, zs_truncate_file(fd, 2));
    uint64_t size = 0;
    zs_filesize(fd, &size);
    EXPECT_EQ(2u, size);
    ASSERT_EQ(0, zs_truncate_file(fd, 4));
    // Filled with ones so that the zeros expected below must come from the file.
    char bytes[4] = {1, 1, 1, 1};
    ASSERT_EQ(0, zs_pread(fd, bytes, 4, 0, &count));
    ASSERT_EQ(4u, count);
    EXPECT_EQ(0, memcmp("ab\0\0", bytes, 4));
    zs_close_file(fd);
}

TEST_F(FileTest, BufferedWriteKeepsOrder) {
    int fd = -1;
    ASSERT_EQ(0, zs_open_file(path("buf").c_str(), ZS_OPEN_CREATE, &fd));
    char buffer[8];
    // The caller owns the buffer and its fill count, and the count must start at 0 and be passed
    // unchanged from one call to the next.
    uint32_t used = 0;
    std::string expect;
    // The sizes cover the different cases for an 8-byte buffer: "ab" and "cdef" fill six bytes,
    // "ghi" no longer fits behind them, and the 12-byte piece is larger than the whole buffer.
    for (const char* piece : {"ab", "cdef", "ghi", "0123456789AB", "x", "yz"}) {
        ASSERT_EQ(0, zs_buffered_write(fd, buffer, sizeof(buffer), &used, piece, strlen(piece)));
        expect += piece;
    }
    uint32_t count = 0;
    // Bytes still waiting in the buffer reach the file only when the caller writes them, so this
    // last write must come before the close.
    ASSERT_EQ(0, zs_write(fd, buffer, used, &count));
    zs_close_file(fd);
    EXPECT_EQ(expect, read_text(path("buf")));
}

// Buffers at their own offsets: those that follow each other in the file go
// together, gaps stay as they were, and the count is every byte written.
TEST_F(FileTest, GatheredWriteAtOffsets) {
    int fd = -1;
    ASSERT_EQ(0, zs_open_file(path("at").c_str(), ZS_OPEN_CREATE, &fd));
    uint32_t count = 0;
    ASSERT_EQ(0, zs_pwrite(fd, "..............", 14, 0, &count));
    char a[] = "AB", b[] = "CDE", c[] = "F", d[] = "GH";
    // The lengths leave out each string's terminating zero.
    const struct iovec parts[] = {{a, 2}, {b, 3}, {c, 1}, {d, 2}};
    // Parts a and b touch (1 to 2, then 3 to 5), while c at 8 and d at 12 stand alone; the sum 2 +
    // 3 + 1 + 2 gives the count of 8.
    const uint64_t offsets[] = {1, 3, 8, 12};
    ASSERT_EQ(0, zs_pwritev_at(fd, parts, offsets, 4, &count));
    EXPECT_EQ(8u, count);
    // End to end from one offset, as before.
    ASSERT_EQ(0, zs_pwritev(fd, parts, 2, 20, &count));
    EXPECT_EQ(5u, count);
    zs_close_file(fd);
    // The first write ended at 14 and the second began at 20, so the six bytes between are a hole
    // that reads as zeros.
    EXPECT_EQ(std::string(".ABCDE..F...GH") + std::string(6, '\0') + "ABCDE", read_text(path("at")));
    // The descriptor is already closed, so these codes show that the arguments are judged before a
    // write could fail with EBADF.
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT, zs_pwritev_at(fd, parts, nullptr, 4, &count));
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT, zs_pwritev_at(fd, parts, offsets, ZS_FILE_MAX_PARTS + 1, &count));
}

TEST_F(FileTest, ExistenceStatRenameMoveCopy) {
    write_text(path("a"), "alpha");
    write_text(path("b"), "beta");
    EXPECT_EQ(1, zs_file_exists(path("a").c_str()));
    EXPECT_EQ(0, zs_dir_exists(path("a").c_str()));
    EXPECT_EQ(1, zs_dir_exists(dir_.c_str()));
    EXPECT_EQ(0, zs_file_exists(path("none").c_str()));
    ASSERT_EQ(0, symlink(path("none").c_str(), path("dangling").c_str()));
    // The link's target is missing, yet the answer is 1: the link itself is looked at, not what it
    // points to.
    EXPECT_EQ(1, zs_file_exists(path("dangling").c_str()));

    uint64_t size = 0;
    uint32_t mtime = 0;
    ASSERT_EQ(0, zs_get_file_stat((dir_ + "//a").c_str(), &size, &mtime));
    EXPECT_EQ(5u, size);
    EXPECT_GT(mtime, 0u);
    EXPECT_EQ(-1, zs_get_file_stat(path("none").c_str(), &size, nullptr));
    // An overlong path is out of range here, whereas zs_open_file calls it a bad argument.
    EXPECT_EQ(ZS_ERR_OUT_OF_RANGE, zs_get_file_stat(std::string(ZS_MAX_PATH, 'x').c_str(), &size, nullptr));

    // Renaming refuses an existing target and leaves both files as they were; zs_move_file below
    // replaces it.
    EXPECT_EQ(-1, zs_rename_file(path("a").c_str(), path("b").c_str()));
    EXPECT_EQ("alpha", read_text(path("a")));
    EXPECT_EQ("beta", read_text(path("b")));
    ASSERT_EQ(0, zs_rename_file(path("a").c_str(), path("c").c_str()));
    EXPECT_EQ(0, zs_file_exists(path("a").c_str()));

    ASSERT_EQ(0, zs_move_file(path("c").c_str(), path("b").c_str()));
    EXPECT_EQ("alpha", read_text(path("b")));
    // The doubled slash makes a different spelling of the same file, which must still be
    // recognised as a move onto itself.
    EXPECT_EQ(-1, zs_move_file(path("b").c_str(), (dir_ + "//b").c_str()));
    EXPECT_EQ(-1, zs_move_file(path("none").c_str(), path("x").c_str()));

    std::string data(5000, '\0');
    // Multiplying by 7 runs through all 256 byte values before repeating, so zero bytes and values
    // above 127 are copied too.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    write_text(path("src"), data);
    chmod(path("src").c_str(), 0600);
    ASSERT_EQ(0, zs_copy_file(path("src").c_str(), path("dst").c_str()));
    EXPECT_EQ(data, read_text(path("dst")));
    struct stat st;
    stat(path("dst").c_str(), &st);
    // The copy takes over the source's mode; 0600 differs from the 0644 that a newly created file
    // gets under a common umask.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_EQ(-1, zs_copy_file(path("src").c_str(), path("src").c_str()));
    EXPECT_EQ(-1, zs_copy_file(path("none").c_str(), path("dst2").c_str()));
    EXPECT_EQ(-1, zs_copy_file(path("src").c_str(), path("nodir/dst").c_str()));

    ASSERT_EQ(0, zs_delete_file(path("dst").c_str()));
    EXPECT_EQ(ENOENT, zs_delete_file(path("dst").c_str()));
}

TEST_F(FileTest, DirectoryTreesAreMadeAndRemoved) {
    ASSERT_EQ(0, zs_mkdir(path("x\\y//z").c_str()));
    EXPECT_EQ(1, zs_dir_exists(path("x/y/z").c_str()));
    EXPECT_EQ(0, zs_mkdir(path("x/y/z/").c_str()));  // existing counts as success
    ASSERT_EQ(0, zs_ensure_dir(path("p/q").c_str()));
    EXPECT_EQ(1, zs_dir_exists(path("p/q").c_str()));
    // Everything before the last separator is created; the last component is taken as a file name
    // and left alone.
    ASSERT_EQ(0, zs_mkdir_parents(path("m/n/file.rw").c_str()));
    EXPECT_EQ(1, zs_dir_exists(path("m/n").c_str()));
    EXPECT_EQ(0, zs_file_exists(path("m/n/file.rw").c_str()));
    EXPECT_EQ(ZS_ERR_NO_PARENT_DIR, zs_mkdir_parents("relative"));
    write_text(path("plain"), "f");
    EXPECT_EQ(ENOTDIR, zs_mkdir(path("plain/sub").c_str()));

    write_text(path("x/y/z/f1"), "1");
    write_text(path("x/y/f2"), "2");
    // The link points at the directory that holds the tree, so following it would also delete
    // "plain" and dir_ itself, which are checked after the call.
    ASSERT_EQ(0, symlink(dir_.c_str(), path("x/link").c_str()));  // must not be followed
    ASSERT_EQ(0, zs_delete_path(path("x").c_str()));
    EXPECT_EQ(0, zs_file_exists(path("x").c_str()));
    EXPECT_EQ(1, zs_dir_exists(dir_.c_str()));
    EXPECT_EQ(1, zs_file_exists(path("plain").c_str()));
    ASSERT_EQ(0, zs_delete_path(path("plain").c_str()));
    EXPECT_EQ(ENOENT, zs_delete_path(path("plain").c_str()));

    ASSERT_EQ(0, zs_mkdir(path("t/u/v").c_str()));
    write_text(path("t/u/v/f"), "3");
    write_text(path("t/g"), "4");
    ASSERT_EQ(0, zs_delete_dir_tree(path("t").c_str()));
    EXPECT_EQ(0, zs_file_exists(path("t").c_str()));
    // A missing tree gives 1 here, where zs_delete_path gives ENOENT.
    EXPECT_EQ(1, zs_delete_dir_tree(path("t").c_str()));
}

// A tree deeper than the path buffer: the entry whose path would not fit
// fails with 2, and every directory level above it adds 1.
TEST_F(FileTest, DirectoryTreeFailuresCarryTheirDepth) {
    const std::string name(250, 'n');
    ASSERT_EQ(0, zs_mkdir(path("t").c_str()));
    int fd = open(path("t").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < 10; ++level) {
        // Working relative to the parent's descriptor keeps each call's path to one name, however
        // deep the tree gets.
        ASSERT_EQ(0, mkdirat(fd, name.c_str(), 0700));
        int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = sub;
        ASSERT_GE(fd, 0);
    }
    close(fd);
    const size_t top = path("t/").size();
    // Each level adds 250 characters and a slash; the 2 stands for a slash and the terminator
    // after the last name. With top at 27 and a limit of 1024, for example, levels 1 to 3 need
    // 279, 530 and 781 bytes, level 4 needs 1032, and the expected result is 2 + 3 = 5.
    int failing_level = 1;
    while (top + 251 * (failing_level - 1) + name.size() + 2 <= ZS_MAX_PATH) ++failing_level;
    EXPECT_EQ(2 + (failing_level - 1), zs_delete_dir_tree(path("t").c_str()));
    EXPECT_EQ(ENOTEMPTY, zs_delete_path(path("t").c_str()));
}

TEST_F(FileTest, EnumerationCountsThenFills) {
    const std::set<std::string> names = {"d1", "d2", "f1", "f2", "f3"};
    for (const std::string& name : names) {
        if (name[0] == 'd') ASSERT_EQ(0, zs_mkdir(path(name).c_str()));
        else write_text(path(name), name);
    }
    uint32_t count = 0;
    // A null array with capacity 0 asks for the count alone, so a caller can size its array for
    // the second call.
    ASSERT_EQ(0, zs_enum_dir(dir_.c_str(), nullptr, 0, &count));
    EXPECT_EQ(5u, count);
    zs_dir_entry entries[5];
    ASSERT_EQ(0, zs_enum_dir(dir_.c_str(), entries, 5, &count));
    ASSERT_EQ(5u, count);
    // Directory order is unspecified, so the names are compared as a set; "." and ".." would show
    // up as extra entries.
    std::set<std::string> seen;
    for (const zs_dir_entry& entry : entries) {
        seen.insert(entry.name);
        EXPECT_EQ(entry.name[0] == 'd' ? 1u : 0u, entry.is_dir) << entry.name;
        EXPECT_EQ(0u, entry.reserved);
    }
    EXPECT_EQ(names, seen);
    // With too little room the count is the capacity of 3, not the total of 5.
    EXPECT_EQ(ZS_ERR_CODEC_SHORT, zs_enum_dir(dir_.c_str(), entries, 3, &count));
    EXPECT_EQ(3u, count);
    EXPECT_EQ(-1, zs_enum_dir(path("none").c_str(), entries, 5, &count));
}

TEST_F(FileTest, FreeSpaceAndWritableDirectory) {
    uint64_t kb = 0;
    ASSERT_EQ(0, zs_get_free_disk(dir_.c_str(), &kb));
    EXPECT_GT(kb, 0u);
    EXPECT_EQ(ZS_ERR_NO_SPACE, zs_check_free_disk(dir_.c_str(), kb + 1));
    // Even a request for 0 KB needs the reserve and another 1024 KB free, so the expected result
    // depends on the machine's disk.
    if (kb >= ZS_FREE_DISK_RESERVE_KB + 1024) EXPECT_EQ(0, zs_check_free_disk(dir_.c_str(), 0));
    else EXPECT_EQ(ZS_ERR_NO_SPACE, zs_check_free_disk(dir_.c_str(), 0));
    EXPECT_EQ(ENOENT, zs_get_free_disk(path("none").c_str(), &kb));

    EXPECT_EQ(0, zs_test_dir_writable(dir_.c_str()));
    // The probe file must be gone again after the check.
    EXPECT_EQ(0, zs_file_exists(path("dxe_test_0").c_str()));
    EXPECT_EQ(-1, zs_test_dir_writable(""));
    EXPECT_EQ(ENOENT, zs_test_dir_writable(path("none").c_str()));
}

}  // namespace
