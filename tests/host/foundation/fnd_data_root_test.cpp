/*
 * Checks that DataRoot creates its directory tree and keeps the old root when a new one fails, and
 * that the file helpers replace or read whole files. Each test works in its own temporary
 * directory.
 */
#include "host/foundation/data_root.h"

#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "host/foundation/env_test_support.h"

namespace {

TEST(DataRoot, MakesItsDirectoriesUnderOneRoot) {
    envtest::TempDir dir;
    std::string error;
    ASSERT_TRUE(fnd::DataRoot::set_current(dir.file("app/"), &error)) << error;
    const fnd::DataRoot& root = fnd::DataRoot::current();
    // The root was given as "app/" and comes back without the trailing slash, so paths built from
    // it have no doubled separator.
    EXPECT_EQ(root.root(), dir.file("app"));
    for (const std::string& d : {root.documents(), root.caches(), root.preferences(), root.tmp()})
        EXPECT_TRUE(std::filesystem::is_directory(d)) << d;
    EXPECT_EQ(root.caches(), dir.file("app/Library/Caches"));

    ASSERT_TRUE(fnd::write_file_atomically(dir.file("plain"), "x"));
    // A regular file stands where a parent directory is needed, so creating the tree has to fail.
    EXPECT_FALSE(fnd::DataRoot::set_current(dir.file("plain/app"), &error));
    EXPECT_NE(error, "");
    EXPECT_EQ(fnd::DataRoot::current().root(), dir.file("app"));  // the old root stays
}

TEST(DataRoot, AtomicWritesReplaceWholeFilesWithTheirMode) {
    envtest::TempDir dir;
    std::string path = dir.file("f"), text, error;
    ASSERT_TRUE(fnd::write_file_atomically(path, "first", 0600));
    // The explicit length 7 keeps the NUL after the six letters; a plain C string would stop at 6
    // and hide a truncated write.
    ASSERT_TRUE(fnd::write_file_atomically(path, std::string("second\0", 7), 0640));
    ASSERT_TRUE(fnd::read_file(path, text));
    EXPECT_EQ(text, std::string("second\0", 7));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask leaves only the permission bits. They must come from the second write, not from the
    // 0600 of the file it replaced.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(fnd::read_file(dir.file("missing"), text, &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    EXPECT_EQ(text, std::string("second\0", 7));  // untouched on failure
}

}  // namespace
