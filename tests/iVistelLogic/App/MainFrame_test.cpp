// Main-frame replies read into tab records: what is appended, what makes a
// reply unreadable, the default main frame's paths behind a base, and the
// shipped default frame's channels, which list movies as the service's do.
#include "iVistelLogic/App/MainFrame.h"
#include "iVistelLogic/Channel/CChannel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/zs_platform.h"
#include "support/test_servers.h"

namespace {

std::string Text(const qn_buffer& buffer) {
    const char* text = qn_buffer_get(&buffer);
    return text ? text : "";
}

class MainFrameReply : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_support::make_temp_dir("main_frame");
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(zs_platform_init((dir + "/log.conf").c_str()), 0);
    }
    void TearDown() override {
        FreeMainFrameTabs(tabs);
        zs_platform_uninit();
        std::filesystem::remove_all(dir);
    }
    int Parse(const std::string& reply, const std::string& base = "") {
        std::ofstream(dir + "/main_frame.xml", std::ios::binary | std::ios::trunc) << reply;
        return ParseAppMainFrameFile(dir + "/main_frame.xml", tabs, base);
    }
    // "index:type:title:url" per tab.
    std::vector<std::string> Tabs() const {
        std::vector<std::string> out;
        for (const _MOVIE_DATA_MAIN_FRAME_TAB* tab : tabs)
            out.push_back(std::to_string(tab->index) + ":" + std::to_string(tab->type) + ":" + Text(tab->title) + ":" +
                          Text(tab->url));
        return out;
    }
    std::string dir;
    MainFrameTabList tabs;
};

TEST_F(MainFrameReply, TabsAreAppendedInReplyOrderAndUnreadableRepliesAppendNothing) {
    ASSERT_EQ(Parse("{\"data\": {\"tabInfo\": [{\"type\": 1, \"title\": \"电影\", \"url\": \"http://a/m/\"},"
                    " {\"title\": 7}]}}"),
              1);
    EXPECT_EQ(Tabs(), (std::vector<std::string>{"0:1:电影:http://a/m/", "1:0:7:"}));
    ASSERT_EQ(Parse("// again\n{\"data\": {\"tabInfo\": [{\"type\": 4, \"title\": \"搜索\"}]}}"), 1);
    EXPECT_EQ(Tabs().back(), "0:4:搜索:");  // each reply numbers its own tabs

    const char* unreadable[] = {
        "{\"data\": null}",
        "{\"tabInfo\": []}",
        "not json",
        "{\"data\": {\"tabInfo\": [{\"type\": 1}, 3]}}",
        "{\"data\": {\"tabInfo\": [{\"type\": \"1\"}]}}",
        "{\"data\": {\"tabInfo\": [{\"title\": {\"a\": 1}}]}}",
        "{\"data\": {\"tabInfo\": {\"type\": 1}}}",
    };
    for (const char* reply : unreadable) EXPECT_EQ(Parse(reply), 0) << reply;
    EXPECT_EQ(tabs.size(), 3u);
    EXPECT_EQ(ParseAppMainFrameFile(dir + "/missing.xml", tabs), 0);

    // No tab list is a main frame without tabs; a text beyond the buffer's limit stays empty.
    EXPECT_EQ(Parse("{\"data\": {}}"), 1);
    EXPECT_EQ(tabs.size(), 3u);
    ASSERT_EQ(Parse("{\"data\": {\"tabInfo\": [{\"title\": \"" + std::string(8193, 't') + "\", \"url\": \"u\"}]}}"), 1);
    EXPECT_EQ(Tabs().back(), "0:0::u");
}

TEST_F(MainFrameReply, PathsGoBehindTheBaseAndAbsoluteAddressesStay) {
    ASSERT_EQ(Parse("{\"data\": {\"tabInfo\": [{\"type\": 1, \"title\": \"/t\", \"url\": \"/json3_6/channel/movie/\","
                    " \"iconUrl\": \"/channel/movie.png\", \"iconUrlSelected\": \"http://p/s.png\"}]}}",
                    "https://127.0.0.1:8443"),
              1);
    const _MOVIE_DATA_MAIN_FRAME_TAB* tab = tabs.front();
    EXPECT_EQ(Text(tab->title), "/t");  // only addresses are resolved
    EXPECT_EQ(Text(tab->url), "https://127.0.0.1:8443/json3_6/channel/movie/");
    EXPECT_EQ(Text(tab->iconUrl), "https://127.0.0.1:8443/channel/movie.png");
    EXPECT_EQ(Text(tab->iconUrlSelected), "http://p/s.png");
}

// The frame used when the service's comes late: each channel's page gives a
// list address (else the channel shows no filters and no movies), and the
// search tab is the page of hot keywords (else the search shows none).
TEST_F(MainFrameReply, TheShippedDefaultFrameListsChannelsAndHotKeywords) {
    ASSERT_EQ(ParseAppMainFrameFile(std::string(VOD_SOURCE_DIR) + "/iVistelLogic/Resource/main_frame.xml", tabs,
                                    "http://127.0.0.1:8004"),
              1);
    int channels = 0, searches = 0;
    for (const _MOVIE_DATA_MAIN_FRAME_TAB* tab : tabs) {
        if (tab->type == 4) {
            ++searches;
            EXPECT_EQ(Text(tab->description), "search_hot");
        }
        if (tab->type != 1) continue;
        ++channels;
        EXPECT_EQ(ChannelListBase(Text(tab->url)).find("http://127.0.0.1:8004/json3_6/channel/"), 0u) << Text(tab->url);
    }
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(searches, 1);
}

}  // namespace
