/*
 * Exercises UserDefaults as a layered store, where values saved to a plist file cover values
 * registered in memory, and SettingsBundle as a reader of default values. Restarts are played by
 * destroying one store and opening another on the same path. Other tests cover change
 * notifications and what happens to a file that cannot be parsed.
 */
#include "host/foundation/defaults.h"

#include <gtest/gtest.h>

#include "host/foundation/data_root.h"
#include "host/foundation/env_test_support.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/plist.h"

namespace {

using fnd::UserDefaults;
using fnd::Value;

class Defaults : public ::testing::Test {
protected:
    envtest::TempDir dir;
    // Initialised from dir, so it must stay declared after it: members are constructed in
    // declaration order.
    std::string path = dir.file("prefs.plist");
};

TEST_F(Defaults, StoredValuesSurviveARestartAndRegisteredOnesDoNot) {
    {
        // This store lives only in the inner block, so it is destroyed before the second one opens
        // the same file.
        UserDefaults d(path);
        d.register_defaults({{"enable_log", true}, {"gone", 5}});
        d.set_bool("enable_finger", true);
        // 1LL << 40 is 1099511627776, too large for 32 bits, so a store that narrowed the value
        // would be caught.
        d.set_integer("QNZVCOUNT", 1LL << 40);
        d.set_string("RefreshTableView_LastRefresh", "上次刷新: 2014-12-03 下午 03:07");
        d.set_object("VISTEL_ADS_INDEX_KEY", Value::dictionary({{"a.png", "1417619220000"}}));
        EXPECT_TRUE(d.bool_for_key("enable_log"));
        std::string error;
        ASSERT_TRUE(d.synchronize(&error)) << error;
        d.set_double("unsynchronised", 2.5);  // written when the store goes away
    }
    UserDefaults d(path);
    EXPECT_EQ(d.load_error(), "");
    EXPECT_TRUE(d.bool_for_key("enable_finger"));
    EXPECT_EQ(d.integer_for_key("QNZVCOUNT"), 1LL << 40);
    EXPECT_EQ(d.string_for_key("RefreshTableView_LastRefresh"), "上次刷新: 2014-12-03 下午 03:07");
    EXPECT_EQ(d.dictionary_for_key("VISTEL_ADS_INDEX_KEY")["a.png"].text(), "1417619220000");
    EXPECT_EQ(d.double_for_key("unsynchronised"), 2.5);
    // Registered defaults belong to the instance that registered them. The new store has none, so
    // the object is nil and the bool reads as false.
    EXPECT_TRUE(d.object_for_key("enable_log").is_nil());
    EXPECT_FALSE(d.bool_for_key("enable_log"));
}

TEST_F(Defaults, StoredBeatsRegisteredAndRemovalUncoversIt) {
    UserDefaults d(path);
    d.register_defaults({{"enable_jump", true}});
    d.set_bool("enable_jump", false);
    // A stored false still covers a registered true: what counts is that a value is stored, not
    // what it is.
    EXPECT_FALSE(d.bool_for_key("enable_jump"));
    EXPECT_TRUE(d.has_stored("enable_jump"));
    d.remove("enable_jump");
    EXPECT_TRUE(d.bool_for_key("enable_jump"));
    EXPECT_EQ(d.string_for_key("missing"), "");
    // The key holds a bool, and asking for an array yields nil rather than a converted value.
    EXPECT_TRUE(d.array_for_key("enable_jump").is_nil());
    EXPECT_FALSE(d.set_object("obj", Value(std::make_shared<fnd::Object>())));
}

TEST_F(Defaults, EveryChangePostsTheChangeNotification) {
    int posts = 0;
    auto id = fnd::NotificationCenter::default_center().add_observer(
        fnd::user_defaults_changed, nullptr, [&](const fnd::Notification&) { ++posts; });
    UserDefaults d(path);
    d.set_bool("unrelated", true);
    d.set_string("other", "x");
    d.remove("other");
    d.remove("never_there");  // no change, no notice
    // Removed while d is still alive, so nothing the store does on destruction can reach the
    // counter. The three posts are two sets and one removal.
    fnd::NotificationCenter::default_center().remove(id);
    EXPECT_EQ(posts, 3);
}

TEST_F(Defaults, AnUnreadableFileIsMovedAsideNotOverwritten) {
    // The dict element is never closed, so the file exists but cannot be parsed.
    ASSERT_TRUE(fnd::write_file_atomically(path, "<plist><dict><key>a</key></plist>"));
    {
        UserDefaults d(path);
        EXPECT_NE(d.load_error(), "");
        // A failed load does not disable the store; it takes new values and can write them to the
        // original path.
        d.set_bool("fresh", true);
        EXPECT_TRUE(d.synchronize());
    }
    std::string kept;
    ASSERT_TRUE(fnd::read_file(path + ".unreadable", kept));
    // The old bytes must survive unchanged, so the user's data can still be recovered by hand.
    EXPECT_EQ(kept, "<plist><dict><key>a</key></plist>");
    EXPECT_TRUE(UserDefaults(path).bool_for_key("fresh"));
}

TEST_F(Defaults, SettingsBundleDefaultsTakeTheLastSpecifierOfAKey) {
    ASSERT_TRUE(fnd::make_directories(dir.file("Settings.bundle")));
    Value root = Value::dictionary({{"PreferenceSpecifiers", Value::array({
        Value::dictionary({{"Type", "PSGroupSpecifier"}, {"Title", "播放"}}),
        Value::dictionary({{"Type", "PSToggleSwitchSpecifier"}, {"Key", "enable_log"}, {"DefaultValue", false}}),
        Value::dictionary({{"Type", "PSToggleSwitchSpecifier"}, {"Key", "enable_finger"}, {"DefaultValue", true}}),
        Value::dictionary({{"Type", "PSToggleSwitchSpecifier"}, {"Key", "enable_log"}, {"DefaultValue", true}}),
    })}});
    ASSERT_TRUE(fnd::plist::write_file(dir.file("Settings.bundle/Root.plist"), root));
    fnd::SettingsBundle bundle(dir.file("Settings.bundle"));
    EXPECT_EQ(bundle.error(), "");
    // The key is listed twice, first with false and then with true; the later entry decides.
    EXPECT_EQ(bundle.default_for("enable_log"), Value(true));
    EXPECT_EQ(bundle.default_for("enable_finger"), Value(true));
    EXPECT_TRUE(bundle.default_for("enable_jump").is_nil());
    // Four specifiers give two defaults: the group has no key, and the repeated key counts once.
    EXPECT_EQ(bundle.defaults().size(), 2u);

    fnd::SettingsBundle missing(dir.file("None.bundle"));
    // A missing bundle is reported through error() and leaves the defaults empty, so construction
    // itself succeeds.
    EXPECT_NE(missing.error(), "");
    EXPECT_TRUE(missing.defaults().empty());
}

}  // namespace
