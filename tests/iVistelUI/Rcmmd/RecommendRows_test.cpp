// The poster rows on the toolkit's driver: when a row asks for its posters
// (a turn later, only while the page rests), what their replies change, how
// a cell shows its item, and the block title's tap.
#include "iVistelUI/Rcmmd/RecommendMovieCellViewController.h"

#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Rcmmd/rcmmd_fixture.h"

namespace {

using fnd::Value;
using namespace rcmmd_test;

// Stands in for the channel tab under its class name: it knows one title.
class FakeChannelPage : public fnd::Subclass<FakeChannelPage, ui::ViewController> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls =
            fnd::Class::make<FakeChannelPage, ui::ViewController>("iPhoneChannelViewController", [](auto& ops) {
                ops.def("setEnterFromRecommand:", [](FakeChannelPage& self, const Value& v) { self.entered = v.bool_value(); });
                ops.def("switchToChannelWithTitle:", [](FakeChannelPage& self, const Value& title) {
                    self.asked.push_back(title.text());
                    return Value(title.text() == "电影");
                });
            });
        return cls;
    }
    bool entered = false;
    std::vector<std::string> asked;
};

class RecommendRowsTest : public HomeTest {
protected:
    RecommendMovieCellViewController& row(int i) { return *table().cellViewControllerArray()[i]; }
    MovieGridCell* cell(int block, int i) {
        return dynamic_cast<MovieGridCell*>(row(block).horizTableView()->visibleCellForIndex(i).get());
    }
    Value PosterReply(int block, int result, int id, int index, const std::string& path) {
        return Value::array({Value(block), Value(result), rcmmd::movieIdValue(id), Value(path), Value(index)});
    }
};

// Filled at rest, a cell without a poster asks for it a turn of the main
// loop later; filled during a drag it asks nothing until the page rests.
// 304 counts as success; a failure asks again; another movie's reply is ignored.
TEST_F(RecommendRowsTest, PostersAreAskedAtRestATurnLater) {
    Value::Array landscape = Item(21, "横屏");
    landscape[1] = Value(7);
    Script(Value::array({Block("精选"), Block("电影", 0, 1)}), {List({Item(11, "熊猫"), Item(12, "老友")}), List({landscape})});
    Show();
    ASSERT_TRUE(centre->respond("rspRefreshRcmmd:", Value(0)));
    driver->runPosted();  // the reply; the cells are filled in it
    driver->runPosted();  // the turn after
    std::vector<Value> asked = centre->callsOf("reqRcmmdPoster:");
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2], Value::array({Value(1), Value(21ull), Value("http://127.0.0.1:9/p21.jpg"), Value(0), Value(7)}));
    driver->settle();
    EXPECT_EQ(centre->callsOf("reqRcmmdPoster:").size(), 3u) << "once each";

    // Another movie's reply, a failure, then 304 with the file.
    Respond("rspRcmmdPoster:", PosterReply(0, 0, 99, 0, SamplePoster("rcmmd_sample_portrait")));
    EXPECT_TRUE(fnd::is_empty_text(row(0).movies()[0]->thumbnailPath));
    Respond("rspRcmmdPoster:", PosterReply(0, 404, 11, 0, ""));
    EXPECT_FALSE(row(0).movies()[0]->reqThumbnail);
    Respond("rspRcmmdPoster:", PosterReply(0, 304, 12, 1, SamplePoster("rcmmd_sample_portrait")));
    ASSERT_NE(row(0).movies()[1]->thumbnailImage, nullptr);
    EXPECT_EQ(cell(0, 1)->posterImageView->image(), row(0).movies()[1]->thumbnailImage);
    EXPECT_FALSE(cell(0, 1)->infoBackgroundView->isHidden());

    // New items while the table is dragged: nothing asked until it rests.
    centre->clearCalls();
    Script(Value::array({Block("精选")}), {List({Item(31, "新")})});
    ui::TouchSet finger = FingerOnTitle();
    MoveFinger(finger, 10);
    table().setChannelCounts(1);
    driver->runPosted();
    EXPECT_TRUE(centre->callsOf("reqRcmmdPoster:").empty());
    EXPECT_TRUE(cell(0, 0)->infoBackgroundView->isHidden()) << "the default picture";
    driver->advance(0.15);
    driver->touchUp(finger);
    driver->settle();
    EXPECT_EQ(centre->callsOf("reqRcmmdPoster:").size(), 1u);
}

// A cell shows its item: names of landscape items 16 or 32 high, the 1080P
// mark only for that text, duration before version, the score.
TEST_F(RecommendRowsTest, CellsShowTheirItems) {
    struct Case {
        const char* name;
        const char* corner;
        const char* duration;
        bool landscape;
        float nameHeight;  // 0: not fitted
        bool mark;
        const char* info;
    } cases[] = {
        {"短名", "1080P", "", true, 16, true, "高清"},
        {"一个很长很长的名字要两行才能放得下", "1080p", "45:00", true, 32, false, "45:00"},
        {"竖版", "", "", false, 0, false, "高清"},
    };
    std::vector<Value::Array> items;
    for (const Case& c : cases) {
        Value::Array item = Item(int(items.size()) + 1, c.name);
        item[16] = Value(c.corner);
        item[17] = Value(c.duration);
        item[7] = Value(7.25);
        items.push_back(item);
    }
    Script(Value::array({Block("横", 0, 1), Block("竖")}), {List({items[0], items[1]}), List({items[2]})});
    Load();
    for (size_t k = 0; k < 3; ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        MovieGridCell* shown = c.landscape ? cell(0, int(k)) : cell(1, 0);
        ASSERT_NE(shown, nullptr);
        if (c.nameHeight > 0) {
            EXPECT_EQ(shown->movieName->frame().size.height, c.nameHeight);
        }
        EXPECT_EQ(shown->cornerInfoView->isHidden(), !c.mark);
        EXPECT_EQ(shown->infoLabel->text().utf8(), c.info);
        EXPECT_EQ(shown->scoreLabel->text().utf8(), "7.2");
        EXPECT_TRUE(shown->seenImageView->isHidden());
    }
}

// A block of action 100 hides its more button; a title tap of a channel
// block switches to the channel tab only when the channel knows the title;
// another block's title is handled as an item; offline nothing happens.
TEST_F(RecommendRowsTest, BlockTitles) {
    ui::registerClassByName(FakeChannelPage::class_info());
    auto tabs = std::make_shared<iPhoneAppViewController>();
    tabs->appInit();
    tabs->viewRef();
    uiLayer->setCtrlApp(tabs);
    auto* channel = dynamic_cast<FakeChannelPage*>(tabs->channelCtrl().get());
    ASSERT_NE(channel, nullptr);

    Script(Value::array({Block("电影", 5), Block("综艺", 5), Block("专题", 100)}),
           {List({Item(11, "a")}), List({Item(12, "b")}), List({Item(13, "c")})});
    Load();
    EXPECT_FALSE(row(0).moreButton()->isHidden());
    EXPECT_TRUE(row(2).moreButton()->isHidden());

    row(1).buttonSwitchChannel();
    EXPECT_EQ(channel->asked, std::vector<std::string>{"综艺"});
    EXPECT_FALSE(channel->entered) << "an unknown title changes nothing";
    row(0).buttonSwitchChannel();
    EXPECT_TRUE(channel->entered);
    driver->settle();
    EXPECT_TRUE(tabs->channelBtn()->isSelected()) << "the channel tab is chosen";

    row(2).buttonSwitchChannel();
    EXPECT_TRUE(table().hasShowDetailPage()) << "handled as an item";
    ASSERT_TRUE(Offline());
    row(0).buttonSwitchChannel();
    driver->settle();
    EXPECT_NE(Dump().find(RecommendMovieCellViewController::kNoNetwork), std::string::npos);
    EXPECT_EQ(channel->asked.size(), 2u);
    uiLayer->setCtrlApp(nullptr);
    ui::unregisterClassByName("iPhoneChannelViewController");
}

}  // namespace
