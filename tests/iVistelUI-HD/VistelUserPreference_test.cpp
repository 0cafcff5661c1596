// The user's four switches: defaults of the settings bundle registered on
// first use and pushed with the stored values to the protocol centre, the
// player layer and the log; every write of the user defaults pushes all four
// again while the UI layer's instance lives.
#include "iVistelUI-HD/VistelUserPreference.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "QN/QNFramework.h"
#include "QN/QNProtoCenter.h"
#include "QN/qnzv_log.h"
#include "host/foundation/data_root.h"
#include "host/foundation/defaults.h"
#include "host/foundation/resources.h"
#include "host/ui/device.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/UILayer.h"
#include "support/test_servers.h"

namespace {

// The defaults outlive a single test, so the fixture removes these keys both before and after each
// one.
const char* const kKeys[] = {"enable_finger", "enable_jump", "enable_search_subtitle", "enable_log"};

// Keeps the three player setters it is sent.
class RecordingCentre : public fnd::Subclass<RecordingCentre, QNProtoCenter> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<RecordingCentre, QNProtoCenter>("RecordingCentre", [](auto& ops) {
            // The lambda copies only the pointer, which stays valid after the loop because the
            // names are string literals.
            for (const char* name : {"setPlayerGesture:", "setSkipMovieHeader:", "setPlayerSubtitle:"})
                ops.def(name, [name](RecordingCentre& c, const fnd::Value& v) { c.calls.emplace_back(name, v); });
        });
        return cls;
    }
    // In order of arrival, with the value kept as sent, so that a nil can be told from a false.
    std::vector<std::pair<std::string, fnd::Value>> calls;
};

// The second receiver of a push. It gets plain bools, so a key without a value reaches it as false
// where the centre sees nil.
class SettingsPlayer : public fnd::Subclass<SettingsPlayer, PlayerLayer> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<SettingsPlayer, PlayerLayer>("SettingsPlayer");
        return cls;
    }
    void onPlayerSettingsChanged(int kind, bool enabled) override { settings.emplace_back(kind, enabled); }
    std::vector<std::pair<int, bool>> settings;
};

class UserPreferenceTest : public ::testing::Test {
protected:
    // The UI layer is made after the keys and registered defaults are cleared, and every test
    // starts with empty recordings. The centre and the player are in place by then, so a push has
    // somewhere to go.
    void SetUp() override {
        root = test_support::make_temp_dir("preferences");
        ASSERT_TRUE(fnd::DataRoot::set_current(root));
        std::filesystem::create_directories(root + "/app/Settings.bundle");
        fnd::ResourceBundle::set_main(root + "/app");
        for (const char* key : kKeys) fnd::UserDefaults::standard().remove(key);
        fnd::UserDefaults::standard().clear_registered_defaults();
        QNFramework::getObj().setProtoCenter(centre);
        delegate->objPlayerLayer = player;
        delegate->objUILayer = std::make_shared<UILayer>();
        ui::setApplicationDelegate(delegate);
    }
    // The delegate and the centre are detached first, because the fixture's own pointers keep both
    // objects alive until after this function.
    void TearDown() override {
        ui::setApplicationDelegate(nullptr);
        QNFramework::getObj().setProtoCenter(nullptr);
        for (const char* key : kKeys) fnd::UserDefaults::standard().remove(key);
        fnd::UserDefaults::standard().clear_registered_defaults();
        // The log switch belongs to the process, and some tests end with it on.
        qnzv_log_enable(false);
        test_support::remove_tree(root);
    }
    // The settings bundle's Root.plist with these specifiers (key, default as plist XML).
    void WriteBundle(const std::vector<std::pair<std::string, std::string>>& specifiers) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                          "<key>PreferenceSpecifiers</key><array>";
        // Specifiers are written in the order given and repeated keys are kept, which the test of
        // duplicate keys relies on. The value goes in as it is, so it must be a complete plist
        // element such as <true/>.
        for (const auto& [key, value] : specifiers)
            xml += "<dict><key>Type</key><string>PSToggleSwitchSpecifier</string><key>Key</key><string>" + key +
                   "</string><key>DefaultValue</key>" + value + "</dict>";
        xml += "</array></dict></plist>\n";
        ASSERT_TRUE(test_support::write_file(root + "/app/Settings.bundle/Root.plist", xml));
    }
    // Drops the values, so that one comparison checks the order and the number of calls together.
    std::vector<std::string> Setters() const {
        std::vector<std::string> names;
        for (const auto& call : centre->calls) names.push_back(call.first);
        return names;
    }

    std::string root;
    std::shared_ptr<RecordingCentre> centre = std::make_shared<RecordingCentre>();
    std::shared_ptr<SettingsPlayer> player = std::make_shared<SettingsPlayer>();
    std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();
};

// One push as the centre sees it: calls[0] carries enable_finger, calls[1] enable_jump and
// calls[2] enable_search_subtitle. enable_log is not among them; it goes to the log's own switch.
const std::vector<std::string> kSetterOrder = {"setPlayerGesture:", "setSkipMovieHeader:", "setPlayerSubtitle:"};

TEST_F(UserPreferenceTest, AFreshInstallTakesTheBundleDefaults) {
    WriteBundle({{"enable_log", "<true/>"},
                 {"enable_finger", "<true/>"},
                 {"enable_jump", "<false/>"},
                 {"enable_search_subtitle", "<false/>"},
                 {"enable_search_subtitle", "<true/>"}});  // the last specifier of a key wins
    VistelUserPreference::setupByPreferences();

    EXPECT_TRUE(qnzv_log_enabled());
    // An assertion that stops the test, since the lines below index three calls. The bundle lists
    // enable_log first, yet the order sent is the fixed one.
    ASSERT_EQ(kSetterOrder, Setters());
    EXPECT_TRUE(centre->calls[0].second.bool_value());
    EXPECT_FALSE(centre->calls[1].second.bool_value());
    EXPECT_TRUE(centre->calls[2].second.bool_value());
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{PlayerSettingGesture, true},
                                                 {PlayerSettingSkipHeader, false},
                                                 {PlayerSettingSubtitle, true}}),
              player->settings);
    // Registered for the process, not stored.
    for (const char* key : kKeys) EXPECT_FALSE(fnd::UserDefaults::standard().has_stored(key)) << key;
    // With nothing stored, the true comes from the registered default.
    EXPECT_TRUE(VistelUserPreference::getSwitchPreferenceForKey("enable_finger"));
}

TEST_F(UserPreferenceTest, AStoredValueWinsOverTheBundleDefault) {
    WriteBundle({{"enable_log", "<true/>"}, {"enable_finger", "<true/>"}});
    // Writes made before the setup already cause pushes through the UI layer's instance, hence the
    // clearing below.
    VistelUserPreference::setSwitchPreference(false, "enable_log");
    VistelUserPreference::setSwitchPreference(false, "enable_finger");
    centre->calls.clear();  // what the writes sent
    // Turned on by hand, so that finding it off afterwards proves the setup applied the stored
    // false over the bundle's true.
    qnzv_log_enable(true);
    VistelUserPreference::setupByPreferences();
    EXPECT_FALSE(qnzv_log_enabled());
    ASSERT_EQ(kSetterOrder, Setters());
    // A stored false is sent as a real value; nil is kept for a key that has none.
    EXPECT_FALSE(centre->calls[0].second.is_nil());
    EXPECT_FALSE(centre->calls[0].second.bool_value());
}

TEST_F(UserPreferenceTest, AKeyInNeitherIsSentAsNilAndNo) {
    WriteBundle({{"unrelated_switch", "<true/>"}});
    qnzv_log_enable(true);
    VistelUserPreference::setupByPreferences();
    ASSERT_EQ(kSetterOrder, Setters());
    for (const auto& call : centre->calls) EXPECT_TRUE(call.second.is_nil()) << call.first;
    for (const auto& setting : player->settings) EXPECT_FALSE(setting.second);
    EXPECT_FALSE(qnzv_log_enabled());
    // The setup registers nothing for a key the bundle does not name, so a lookup still finds nil.
    for (const char* key : kKeys) EXPECT_TRUE(fnd::UserDefaults::standard().object_for_key(key).is_nil()) << key;
}

// setupByPreferences is not called here: the pushes come from the defaults writes alone.
TEST_F(UserPreferenceTest, EveryDefaultsWriteResendsAllFourWhileTheUILayersInstanceLives) {
    WriteBundle({{"enable_log", "<true/>"}});
    VistelUserPreference::setSwitchPreference(true, "enable_jump");
    // Forgets the push of the write above, so the counts below start from zero.
    centre->calls.clear();
    player->settings.clear();
    // A key outside the four is enough to trigger a full push.
    fnd::UserDefaults::standard().set_string("some_other_key", "x");
    ASSERT_EQ(kSetterOrder, Setters());
    // Plain BOOLs: nothing is registered on this road, so the log stays off.
    EXPECT_FALSE(centre->calls[0].second.is_nil());
    // The earlier write of enable_jump is read back, although this push was caused by another key.
    EXPECT_TRUE(centre->calls[1].second.bool_value());
    EXPECT_EQ(3u, player->settings.size());
    EXPECT_FALSE(qnzv_log_enabled());
    VistelUserPreference::setSwitchPreference(true, "enable_log");
    // Three from the unrelated write and three from this one: a write sends one push, not one for
    // each key.
    EXPECT_EQ(6u, centre->calls.size());
    EXPECT_TRUE(qnzv_log_enabled());

    // The delegate holds the only pointer to the UI layer, so this destroys it, and the count must
    // stay at 6 after the next write.
    delegate->objUILayer.reset();
    fnd::UserDefaults::standard().set_string("some_other_key", "y");
    EXPECT_EQ(6u, centre->calls.size());
    // TearDown clears only the four switches, so this key has to be removed here.
    fnd::UserDefaults::standard().remove("some_other_key");
}

}  // namespace
