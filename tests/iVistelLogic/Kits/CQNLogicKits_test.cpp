// The directory table, bounded texts, escaping into a fixed output, tree
// sizes and JSON array texts.
#include "iVistelLogic/Kits/CQNLogicKits.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/device_info.h"
#include "host/foundation/data_root.h"
#include "host/foundation/resources.h"
#include "support/test_servers.h"

namespace {

namespace fs = std::filesystem;

// Checks the kit's directory table and helpers against a throwaway directory tree. The fixture
// points the data root and the main bundle into a fresh temporary directory and takes the host's
// device facts with machine and system version overwritten. A test that depends on the screen or
// the version edits device_ and hands it over again, and the directory table follows the screen
// only once initLogicKits has run after that. TearDown empties the table before the tree is
// deleted. The buffer, escape and JSON tests use no fixture and share no state.
class TempRoot : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test_support::make_temp_dir("qn_logic_kits");
        ASSERT_FALSE(root_.empty());
        ASSERT_TRUE(fnd::DataRoot::set_current(root_));
        fnd::ResourceBundle::set_main(root_ + "/app");
        device_ = host::read_host_device_info();
        std::strcpy(device_.machine, "iPhone5,2");
        std::strcpy(device_.system_version, "6.1.3");
    }
    void TearDown() override {
        CQNLogicKits::uninitLogicKits();
        host::set_device_info(nullptr);
        fs::remove_all(root_);
    }
    // Only the frame size changes here. The pointer handed over is to a member, which outlives the
    // test body and TearDown, where null takes its place.
    void use_screen(int width, int height) {
        device_.frame_width = width;
        device_.frame_height = height;
        host::set_device_info(&device_);
    }
    std::string root_;
    host::DeviceInfo device_;
};

TEST_F(TempRoot, TableHoldsTheDirectoriesForTheScreen) {
    // Before initLogicKits the getters answer null, not an empty text, so callers must check
    // before building a path from them.
    EXPECT_EQ(CQNLogicKits::getConfigDir(), nullptr);
    use_screen(640, 960);
    ASSERT_EQ(CQNLogicKits::initLogicKits(), 0);
    // The resource directory follows the frame width: 640 gives "640/", 1536 gives "retina/" and
    // 320 gives the bare Resource directory, which is what the bundle getter returns here too.
    EXPECT_STREQ(CQNLogicKits::getResourceDir(), (root_ + "/app/Resource/640/").c_str());
    EXPECT_STREQ(CQNLogicKits::getBundleResourceDir(), (root_ + "/app/Resource/").c_str());
    EXPECT_STREQ(CQNLogicKits::getConfigDir(), (root_ + "/Documents/.config/").c_str());
    EXPECT_STREQ(CQNLogicKits::getCacheDir(), (root_ + "/Library/Caches/tmp/").c_str());
    // This one has no slash at its end, unlike the other directories, so a caller has to add one
    // before appending a file name.
    EXPECT_STREQ(CQNLogicKits::getDocumentsDir(), (root_ + "/Documents").c_str());
    EXPECT_STREQ(CQNLogicKits::getOSVersion(), "6.1.3");

    use_screen(1536, 2048);
    // Initialising again without uninitialising first is allowed and replaces the earlier texts.
    ASSERT_EQ(CQNLogicKits::initLogicKits(), 0);
    EXPECT_STREQ(CQNLogicKits::getResourceDir(), (root_ + "/app/Resource/retina/").c_str());
    use_screen(320, 480);
    ASSERT_EQ(CQNLogicKits::initLogicKits(), 0);
    EXPECT_STREQ(CQNLogicKits::getResourceDir(), (root_ + "/app/Resource/").c_str());

    EXPECT_EQ(CQNLogicKits::uninitLogicKits(), 0);
    EXPECT_EQ(CQNLogicKits::getResourceDir(), nullptr);
    EXPECT_EQ(CQNLogicKits::getCacheDir(), nullptr);
}

TEST_F(TempRoot, BackupExclusionNeedsSystemFiveZeroOne) {
    std::string dir = root_ + "/Documents/.config";
    fs::create_directories(dir);
    std::strcpy(device_.system_version, "5.0");
    host::set_device_info(&device_);
    // Called without an argument, the method works on Documents/.config, the directory made above
    // and read back below. "5.0" is one step under the limit and "5.0.1" is the limit itself.
    EXPECT_FALSE(CQNLogicKits::addSkipBackupAttributeToItemAtURL());
    std::strcpy(device_.system_version, "5.0.1");
    host::set_device_info(&device_);
    bool marked = CQNLogicKits::addSkipBackupAttributeToItemAtURL();
    unsigned char value = 0;
    // The attribute is read straight from the file system, so the method's answer is compared with
    // what was really stored: one byte of value 1.
    ssize_t n = getxattr(dir.c_str(), "user.com.apple.MobileBackup", &value, 1);
    // The file system may have no user attributes; then the call says so.
    EXPECT_EQ(marked, n == 1 && value == 1);
    EXPECT_FALSE(CQNLogicKits::addSkipBackupAttributeToItemAtURL((root_ + "/missing").c_str()));
}

TEST(QnBuffer, LengthsConsistencyAndAssignment) {
    qn_buffer b = {nullptr, 0};
    // qn_buffer_set reports 0 even for a null target or a text that is too long; only the buffer
    // shows whether anything was stored. qn_buffer_assign reports -1 in such cases.
    EXPECT_EQ(qn_buffer_set(nullptr, "x", 1), 0);
    EXPECT_EQ(qn_buffer_set(&b, "hello", 3), 0);
    EXPECT_STREQ(qn_buffer_get(&b), "hel");
    // A length past the text copies up to its NUL.
    EXPECT_EQ(qn_buffer_assign(&b, "ab", 10), 0);
    EXPECT_STREQ(qn_buffer_get(&b), "ab");

    std::string big(QN_BUFFER_MAX + 1, 'z');
    // A refused assignment leaves the old text in place, so "ab" can still be read afterwards. The
    // limit counts the bytes without the NUL: QN_BUFFER_MAX is taken, one more is not.
    EXPECT_EQ(qn_buffer_assign(&b, big.c_str(), QN_BUFFER_MAX + 1), -1);
    EXPECT_STREQ(qn_buffer_get(&b), "ab");
    // Text and length must agree: a text with length 0 and a null text with length 2 are both
    // refused, while null with 0 empties the buffer.
    EXPECT_EQ(qn_buffer_assign(&b, "x", 0), -1);
    EXPECT_EQ(qn_buffer_assign(&b, nullptr, 2), -1);
    EXPECT_EQ(qn_buffer_assign(nullptr, "x", 1), -1);
    EXPECT_EQ(qn_buffer_assign(&b, big.c_str(), QN_BUFFER_MAX), 0);
    EXPECT_EQ(std::strlen(qn_buffer_get(&b)), size_t{QN_BUFFER_MAX});
    EXPECT_EQ(qn_buffer_assign(&b, nullptr, 0), 0);
    EXPECT_EQ(qn_buffer_get(&b), nullptr);

    qn_buffer over = {nullptr, 0};
    EXPECT_EQ(qn_buffer_set(&over, big.c_str(), QN_BUFFER_MAX + 1), 0);
    EXPECT_EQ(qn_buffer_get(&over), nullptr);
    EXPECT_EQ(over.length, 0u);

    // A text with length 0 is inconsistent: nothing to read, nothing assigned.
    char text[] = "t";
    // The text is an array on the stack, so an assignment that tried to release it as an old value
    // would break; the pair is refused instead.
    qn_buffer odd = {text, 0};
    EXPECT_EQ(qn_buffer_get(&odd), nullptr);
    EXPECT_EQ(qn_buffer_assign(&odd, "x", 1), -1);
    EXPECT_EQ(qn_buffer_get(nullptr), nullptr);
    qn_buffer_free(&b);
}

TEST(QnUrlEscape, OutputSizeAlwaysFitsOrFails) {
    char out[8];
    // A null text or a null output is refused.
    EXPECT_EQ(qn_url_escape(nullptr, out, sizeof(out)), -1);
    EXPECT_EQ(qn_url_escape("a", nullptr, 8), -1);
    EXPECT_EQ(qn_url_escape("abcdefghi", out, sizeof(out)), -1);  // smaller than the text
    EXPECT_EQ(qn_url_escape("abc", out, sizeof(out)), 3);
    EXPECT_STREQ(out, "abc");
    // "a b c" needs 9 bytes with its NUL: it fails and leaves nothing behind.
    std::memset(out, 'q', sizeof(out));
    EXPECT_EQ(qn_url_escape("a b c", out, sizeof(out)), -1);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(std::string(out, sizeof(out)), std::string(sizeof(out), '\0'));
    // Exactly full: seven bytes and the NUL.
    EXPECT_EQ(qn_url_escape("ab cd", out, sizeof(out)), 7);
    EXPECT_STREQ(out, "ab%20cd");
}

TEST_F(TempRoot, DirectorySizeCountsEveryLevelWithoutFollowingLinks) {
    std::string dir = root_ + "/tree";
    fs::create_directories(dir + "/a/b");
    std::ofstream(dir + "/one") << std::string(100, 'x');
    std::ofstream(dir + "/a/two") << std::string(20, 'x');
    std::ofstream(dir + "/a/b/three") << std::string(3, 'x');
    std::ofstream(root_ + "/outside") << std::string(5000, 'x');
    // The link points at an ancestor of the tree, so following it would come back to "tree"
    // without end and would also add the 5000 bytes of "outside".
    fs::create_directory_symlink(root_, dir + "/a/loop");
    uint64_t link_size = fs::read_symlink(dir + "/a/loop").string().size();
    // 100 + 20 + 3 = 123 bytes of files on three levels, plus the link itself, whose size is the
    // length of the path it holds.
    EXPECT_EQ(qn_get_dir_size(dir.c_str()), 123 + link_size);
    // A path that names a plain file counts as 0, not as the file's 100 bytes; missing and null
    // paths give 0 as well.
    EXPECT_EQ(qn_get_dir_size((dir + "/one").c_str()), 0u);
    EXPECT_EQ(qn_get_dir_size((root_ + "/missing").c_str()), 0u);
    EXPECT_EQ(qn_get_dir_size(nullptr), 0u);
}

TEST(GetJsonArrayText, ElementsEachFollowedByABlank) {
    std::string out = "stale";
    // The output is replaced, not appended to: "stale" is gone even though the array has no
    // elements.
    GetJsonArrayText(out, Json::Value(Json::arrayValue));
    EXPECT_EQ(out, "");
    Json::Value names(Json::arrayValue);
    names.append("x");
    names.append("y");
    GetJsonArrayText(out, names);
    EXPECT_EQ(out, "x y ");
    Json::Value mixed(Json::arrayValue);
    mixed.append(7);
    mixed.append(true);
    mixed.append(Json::Value(Json::objectValue));
    mixed.append("刘");
    GetJsonArrayText(out, mixed);
    // The object adds neither text nor blank, and the last element keeps its blank, so a reader
    // must expect one at the end.
    EXPECT_EQ(out, "7 true 刘 ");
}

}  // namespace
