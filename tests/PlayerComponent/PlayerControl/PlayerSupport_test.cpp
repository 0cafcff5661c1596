// The player's support table: device level rules, episode-number texts, the
// screen and version facts, the caches folder and the one-URL play lists.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "PlayerControl/PlayerSupport.h"
#include "host/device_info.h"
#include "host/foundation/data_root.h"
#include "host/player_env.h"
#include "support/test_servers.h"

namespace {

// Checks the player's support calls by setting what the host reports and reading it back through
// them. Device info and environment are process-wide, so a test installs its own struct, makes its
// calls and passes null before that local goes out of scope. Machine names are tested by name over
// a table, then once through the installed device, which must agree with the table row for
// iPod5,1.
TEST(PlayerSupport, MachineNamesAgainstBothLevelRules) {
    struct Case {
        const char* machine;
        int level3, level4;
    } cases[] = {
        {"iPod1,1", 0, 0},   {"iPod5,1", 1, 0},   {"iPhone1,2", 0, 0},  {"iPhone3,1", 1, 0},
        {"iPhone5,2", 1, 1}, {"iPhone10,1", 0, 0}, {"iPad1,1", 0, 0},    {"iPad4,1", 1, 1},
        {"x86_64", 1, 1},    {"iPhone4,1", 1, 0},  {"iPod4,1", 0, 0},    {"iPhone2,1", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(machine_allows_level3(c.machine), c.level3) << c.machine;
        EXPECT_EQ(machine_allows_level4(c.machine), c.level4) << c.machine;
    }
    host::DeviceInfo info = host::read_host_device_info();
    std::strcpy(info.machine, "iPod5,1");
    host::set_device_info(&info);
    EXPECT_EQ(device_allows_level3(), 1);
    EXPECT_EQ(device_allows_level4(), 0);
    host::set_device_info(nullptr);
}

TEST(PlayerSupport, EpisodeNumberTexts) {
    struct Case {
        const char* text;
        int want;
    } cases[] = {{"", 0}, {"12", 1}, {"1.5", 1}, {"1a", 0}, {nullptr, 0}, {".", 1}};
    // Streaming a null char pointer is undefined behaviour, so the null case prints a word
    // instead.
    for (const Case& c : cases) EXPECT_EQ(is_episode_number_text(c.text), c.want) << (c.text ? c.text : "null");
}

TEST(PlayerSupport, ScreenFactsAndSystemVersion) {
    host::DeviceInfo info = host::read_host_device_info();
    // The height lands in the first slot: 320 by 480 comes back as 480, 320. A scale of 0 is
    // reported as 1 on both axes.
    info.frame_width = 320;
    info.frame_height = 480;
    info.screen_scale = 0;
    host::set_device_info(&info);
    int size[2], scale[2];
    player_get_screen_size(size);
    player_get_screen_scale(scale);
    EXPECT_EQ(size[0], 480);
    EXPECT_EQ(size[1], 320);
    EXPECT_EQ(scale[0], 1);
    EXPECT_EQ(scale[1], 1);
    info.screen_scale = 2;
    // Handed over again after the change, so the check holds whether the host keeps a copy or the
    // pointer.
    host::set_device_info(&info);
    player_get_screen_scale(scale);
    EXPECT_EQ(scale[0], 2);
    host::set_device_info(nullptr);

    host::PlayerEnv env = host::player_env();
    std::strcpy(env.os_version, "5.1.1");
    host::set_player_env(&env);
    ASSERT_NE(player_get_os_version(), nullptr);
    EXPECT_STREQ(player_get_os_version(), "5.1.1");
    // An empty version is answered with null, not with an empty string.
    env.os_version[0] = '\0';
    host::set_player_env(&env);
    EXPECT_EQ(player_get_os_version(), nullptr);
    host::set_player_env(nullptr);
}

TEST(PlayerSupport, CacheFolderIsMadeAndMustFit) {
    const std::string root = test_support::make_temp_dir("player-support");
    ASSERT_TRUE(fnd::DataRoot::set_current(root + "/app"));
    const std::string want = root + "/app/Library/Caches/tmp/";
    char buffer[1024];
    ASSERT_EQ(player_get_cache_tmp_dir(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(std::string(buffer), want);
    struct stat st;
    EXPECT_EQ(::stat(want.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Exactly its length leaves no room for the terminator.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(player_get_cache_tmp_dir(buffer, want.size()), -1);
    EXPECT_EQ(player_get_cache_tmp_dir(buffer, want.size() + 1), 0);
    test_support::remove_tree(root);
}

TEST(PlayerSupport, OneUrlPlayLists) {
    PlayerPartUrls parts;
    PlayerUrlSource src{"http://127.0.0.1/a.mp4", "http://127.0.0.1/b.mp4"};
    // The calls append to one vector and none clears it, so four calls leave four maps in call
    // order.
    EXPECT_EQ(make_farcel_url_map(src, &parts), 0);
    EXPECT_EQ(make_farcel_url_map(PlayerUrlSource{"", "http://127.0.0.1/b.mp4"}, &parts), 0);
    EXPECT_EQ(make_web_url_map(src, &parts), 0);
    EXPECT_EQ(make_local_file_url_map(PlayerUrlSource{"/x/y.mkv", ""}, &parts), 0);
    ASSERT_EQ(parts.size(), 4u);
    // Key 2 holds the first URL and key 3 the second. An empty first URL drops key 2, and the web
    // map leaves out the second URL even when it is given.
    EXPECT_EQ(parts[0], (std::map<int, std::string>{{2, src.url}, {3, src.url2}}));
    EXPECT_EQ(parts[1], (std::map<int, std::string>{{3, src.url2}}));
    EXPECT_EQ(parts[2], (std::map<int, std::string>{{2, src.url}}));
    EXPECT_EQ(parts[3], (std::map<int, std::string>{{2, "/x/y.mkv"}}));
}

}  // namespace
