/*
 * Exercises a secret store kept in one file on disk. Values written through one store object are
 * read back through a second one opened on the same path, and the mode bits come from stat. A file
 * that cannot be read as a store puts the object into an error state in which set and get fail.
 */
#include "host/foundation/secret_store.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "host/foundation/data_root.h"
#include "host/foundation/env_test_support.h"

namespace {

mode_t mode_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(SecretStore, ItemsPersistInAFileOfMode0600) {
    envtest::TempDir dir;
    std::string path = dir.file("secrets.plist");
    {
        fnd::SecretStore store(path);
        EXPECT_EQ(store.error(), "");
        // \xff cannot occur in UTF-8, so the value has to survive as raw bytes.
        ASSERT_TRUE(store.set("TCWeiBoAccessToken", "tok\x01\xff"));
        ASSERT_TRUE(store.set("member@example", "0123456789abcdef"));
        ASSERT_TRUE(store.remove("member@example"));
        EXPECT_TRUE(store.remove("never_set"));
    }
    EXPECT_EQ(mode_of(path), 0600u);
    fnd::SecretStore again(path);
    EXPECT_EQ(again.get("TCWeiBoAccessToken"), std::string("tok\x01\xff"));
    EXPECT_FALSE(again.get("member@example"));

    // Opening alone narrows the mode again, with no set call.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    fnd::SecretStore narrowed(path);
    EXPECT_EQ(mode_of(path), 0600u);
}

TEST(SecretStore, ADamagedFileIsKeptAndNeverOverwritten) {
    envtest::TempDir dir;
    std::string path = dir.file("secrets.plist");
    ASSERT_TRUE(fnd::write_file_atomically(path, "damaged", 0600));
    fnd::SecretStore store(path);
    EXPECT_NE(store.error(), "");
    // The error text must not quote the file, whose contents may be secrets.
    EXPECT_EQ(store.error().find("damaged"), std::string::npos);
    EXPECT_FALSE(store.set("a", "b"));
    EXPECT_FALSE(store.get("a"));
    std::string kept;
    ASSERT_TRUE(fnd::read_file(path, kept));
    EXPECT_EQ(kept, "damaged");
}

}  // namespace
