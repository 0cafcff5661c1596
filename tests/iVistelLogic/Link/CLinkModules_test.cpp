// The link-module tabs: the main frame's tabs of kinds 2 and 5 with the icon
// files already on disk, the facade by kind, and the count of fetched icons
// that answers once a tab has both.
#include "iVistelLogic/Link/CLinkModules.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "iVistelLogic/catalogue_launch.h"

namespace {

using catalogue_test::CatalogueLaunch;
using fnd::Value;

TEST_F(CatalogueLaunch, LinkTabsByKindWithTheIconsOnDiskAndTheirFetchCount) {
    std::string icons = configDir + "TabPics/LinkModule/";
    std::filesystem::create_directories(icons);
    for (const char* name : {"topics.png", "topics_selected.png", "apps.png"})
        ASSERT_TRUE(test_support::write_file(icons + name, "png"));
    LaunchCatalogue();
    EXPECT_EQ(Links()->GetIconDir(), icons);
    std::string base = service.url("");
    EXPECT_EQ(qn_protoCallGet("getLinkModuleInfoByType:", Value(0)),
              Value::array({Value::array({Value("专题"), Value(base + "/json3_6/topics.json"), Value(icons + "topics.png"),
                                          Value(icons + "topics_selected.png"), Value(0)})}));
    // The selected icon's URL ends in "..": no file name, no path.
    EXPECT_EQ(qn_protoCallGet("getLinkModuleInfoByType:", Value(1)),
              Value::array({Value::array({Value("应用"), Value(base + "/json3_6/apps.json"), Value(icons + "apps.png"),
                                          Value(""), Value(1)})}));
    EXPECT_EQ(qn_protoCallGet("getLinkModuleInfoByType:", Value(2)), Value());

    // Failures and other statuses count nothing; 304 counts like 0; the second answers, a third does not.
    Links()->OnIconFetched(1, 0, 0);
    Links()->OnIconFetched(0, 0, 500);
    Links()->OnIconFetched(0, 0, 304);
    Links()->OnIconFetched(0, 0, 0);
    Links()->OnIconFetched(0, 0, 0);
    WaitAnswers("rspGotLinkModuleIcons:", 1);
    while (loop.run_once() > 0) {
    }
    ASSERT_EQ(answers->of("rspGotLinkModuleIcons:").size(), 1u);
    EXPECT_EQ(Last("rspGotLinkModuleIcons:"),
              Value::array({Value(0), Value(icons + "topics.png"), Value(icons + "topics_selected.png")}));
    // A tab with a path that stays empty answers nil.
    Links()->OnIconFetched(0, 1, 0);
    Links()->OnIconFetched(0, 1, 304);
    WaitAnswers("rspGotLinkModuleIcons:", 2);
    EXPECT_EQ(Last("rspGotLinkModuleIcons:"), Value());

    // No tabs of either kind: nil for 0 and 1.
    Links()->SetLinkModuleTabs({});
    EXPECT_EQ(qn_protoCallGet("getLinkModuleInfoByType:", Value(0)), Value());
    EXPECT_EQ(qn_protoCallGet("getLinkModuleInfoByType:", Value(1)), Value());
    QNWX::CQNModuleManager::GetInstance().UnloadModule(MODULE_LINKMODULES);
    EXPECT_EQ(qn_protoCallGet("getLinkModuleInfoByType:", Value(0)), Value());
}

TEST(CLinkModulesIcons, PathOfAnIconUrlIsItsLastSegmentWhenThatIsAFileName) {
    CLinkModules links;
    struct Case {
        const char* url;
        const char* path;
    } cases[] = {{"http://h/a/b.png", "b.png"}, {"http://h/a/", ""}, {"http://h/a/.", ""}, {"http://h/a/..", ""},
                 {"b.png", "b.png"}, {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(links.IconPathOf(c.url), c.path) << c.url;
}

}  // namespace
