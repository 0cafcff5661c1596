// The kit's loading indicator, toast and the loading overlay on views:
// the time-out (once, none, stopped first), the text rule, frozen hosts,
// the toast's timeline and layout, the overlay asked twice and centred in
// a scrolled table, and snapshots of the overlay and of a toast.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QN/QNUI/QNActivityIndicatorView.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/ui/controls.h"
#include "host/ui/image.h"
#include "host/ui/table_view.h"
#include "host/ui/text.h"
#include "qnui_fixture.h"

namespace qnui_test {
namespace {

using ui::Rect;

fnd::UString U(const char* s) { return fnd::UString(s); }

class TimeoutLog : public QNActivityIndicatorDelegate {
public:
    void activityIndicatorLoadingTimeout(QNActivityIndicatorView& indicator, double timeout) override {
        calls.push_back(timeout);
        removed_first = indicator.superview() == nullptr || indicator.alpha() == 0;
    }
    std::vector<double> calls;
    bool removed_first = false;
};

class Rows : public ui::TableViewDataSource {
public:
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 40; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath path) override {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, "row");
        cell->textLabel().setText(fnd::UString("第 " + std::to_string(path.row + 1) + " 集"));
        return cell;
    }
};

class IndicatorTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        host = std::make_shared<ui::View>(Rect(0, 20, 320, 460));
        driver.window().addSubview(host);
    }
    std::shared_ptr<QNActivityIndicatorView> indicator(double timeout, const std::shared_ptr<TimeoutLog>& log) {
        auto view = std::make_shared<QNActivityIndicatorView>(Rect(110, 180, 100, 100));
        host->addSubview(view);
        view->setTimeout(timeout);
        view->setDelegate(log);
        view->setFrozen(true);
        return view;
    }
    std::shared_ptr<ui::View> host;
};

TEST_F(IndicatorTest, TheTimeOutStopsTheIndicatorOnceAndTellsTheDelegate) {
    struct Case {
        double timeout;
        bool stop_first;
        size_t calls;
        bool shown_after;
    };
    for (const Case& c : {Case{5, false, 1, false}, Case{5, true, 0, false}, Case{0, false, 0, true}, Case{-1, false, 0, true}}) {
        SCOPED_TRACE(c.timeout);
        auto log = std::make_shared<TimeoutLog>();
        auto view = indicator(c.timeout, log);
        view->start();
        EXPECT_EQ(c.timeout > 0, view->hasPendingTimeout());
        EXPECT_FALSE(host->isUserInteractionEnabled());
        auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(view->loadingView());
        ASSERT_NE(nullptr, spinner);  // made on start: white on the dark box
        EXPECT_TRUE(spinner->isAnimating());
        driver.advance(4.9);
        EXPECT_TRUE(log->calls.empty());
        if (c.stop_first) view->stop();
        driver.advance(10);
        EXPECT_EQ(c.calls, log->calls.size());
        if (c.calls) EXPECT_EQ(5, log->calls[0]);
        EXPECT_EQ(c.shown_after, view->superview() != nullptr);
        EXPECT_EQ(!c.shown_after, host->isUserInteractionEnabled());
        EXPECT_FALSE(view->hasPendingTimeout());
        if (c.shown_after) view->stop();
        driver.advance(1);
        EXPECT_EQ(nullptr, view->superview());
        EXPECT_EQ(1, view->alpha());
    }
}

TEST_F(IndicatorTest, TheTextSitsUnderTheLoadingViewAndAWideOneIsInset) {
    const ui::Font font = ui::Font::system(QNFramework::getConfig()->QNVC().fQNActivityIndicatorViewFontSize);
    struct Case {
        const char* text;
        bool inset;
    };
    // 20 ideographs of 13 points measure exactly 260 (the screen's 320 - 60): not too wide; 21 are.
    std::string twenty, twenty_one;
    for (int i = 0; i < 20; ++i) twenty += "载";
    twenty_one = twenty + "载";
    for (const Case& c : {Case{"加载中", false}, Case{twenty.c_str(), false}, Case{twenty_one.c_str(), true}}) {
        auto view = std::make_shared<QNActivityIndicatorView>(Rect(0, 0, 300, 100));
        view->setText(U(c.text));
        auto spinner = std::make_shared<ui::View>(Rect(0, 0, 42, 42));
        view->setLoadingView(spinner);
        float th = ui::sizeWithFont(U(c.text), font).height;
        EXPECT_EQ(c.inset ? Rect(5, 100 - th - 12, 280, th) : Rect(0, 100 - th - 12, 300, th), view->textLabel()->frame())
            << c.text;
        EXPECT_EQ((ui::Point{150, 50 - th / 2}), spinner->center());
        EXPECT_EQ(U(c.text), view->textLabel()->text());
    }
    // No text: centred; a text set later shows only when the loading view is set again.
    auto view = std::make_shared<QNActivityIndicatorView>(Rect(0, 0, 100, 100));
    auto spinner = std::make_shared<ui::View>(Rect(0, 0, 42, 42));
    view->setLoadingView(spinner);
    EXPECT_EQ((ui::Point{50, 50}), spinner->center());
    view->setText(U("加载中"));
    EXPECT_EQ(U(""), view->textLabel()->text());
    view->setLoadingView(spinner);
    EXPECT_EQ(U("加载中"), view->textLabel()->text());
    EXPECT_LT(spinner->center().y, 50);
}

TEST_F(IndicatorTest, TheToastFadesInStaysAndFadesOutAndARestartBeginsAgain) {
    auto toast = std::make_shared<QNToast>(ui::Image::imageNamed("msg_wnd_bg_2"));
    toast->setText(U("已加入下载列表"));
    toast->setTextInsets(ui::EdgeInsets{10, 15, 10, 15});
    toast->setPreferredSize(ui::Size{200, 40});
    toast->setDuration(3);
    toast->showAbove(host.get(), ui::Point{60, 150});
    EXPECT_EQ(Rect(60, 150, 200, 40), toast->frame());
    EXPECT_EQ(Rect(15 / 200.f, 10 / 40.f, 170 / 200.f, 20 / 40.f), toast->layer().contentsCenter());
    EXPECT_EQ(Rect(15, 10, 170, 20), toast->textLabel()->frame());
    struct Mark {
        double at;  // seconds since the show
        bool shown;
        float alpha;
    };
    double now = 0;
    for (const Mark& m : {Mark{0.5, true, 1}, Mark{3.45, true, 1}, Mark{3.55, true, 0}, Mark{3.95, true, 0},
                          Mark{4.05, false, 1}}) {
        driver.advance(m.at - now);
        now = m.at;
        EXPECT_EQ(m.shown, toast->superview() != nullptr) << m.at;
        EXPECT_EQ(m.alpha, toast->alpha()) << m.at;
    }
    // Shown again while up: the cycle starts over, the pending disappear is cancelled.
    toast->showAbove(host.get(), ui::Point{60, 150});
    driver.advance(2);
    toast->showAbove(host.get(), ui::Point{60, 150});
    driver.advance(3.9);
    EXPECT_NE(nullptr, toast->superview());
    driver.advance(0.2);
    EXPECT_EQ(nullptr, toast->superview());

    // A text taller than the least height grows the toast downwards.
    toast->setText(U("当前网络不可用，已为你暂停全部下载任务，连接网络后会自动继续。"));
    toast->showAbove(host.get(), ui::Point{60, 150});
    EXPECT_EQ(60, toast->frame().origin.x);
    EXPECT_EQ(150, toast->frame().origin.y);
    EXPECT_GT(toast->frame().size.height, 40);
    EXPECT_EQ(toast->frame().size.height - 20, toast->textLabel()->frame().size.height);
    driver.advance(10);
}

TEST_F(IndicatorTest, TheOverlayIsMadeOnceCentredInTheVisiblePartOfAScrolledTable) {
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<ui::TableView>(Rect(0, 0, 320, 460));
    table->setDataSource(rows);
    host->addSubview(table);
    driver.settle();
    table->setContentOffset(ui::Point{0, 600}, false);
    auto log = std::make_shared<TimeoutLog>();
    auto overlay = qn_showLoadingViewWithTarget(table.get(), log, 20, U("正在加载"));
    ASSERT_NE(nullptr, overlay);
    EXPECT_EQ(overlay, qn_showLoadingView(table.get()));  // asked twice: the same one, unchanged
    int count = 0;
    for (const auto& sub : table->subviews()) count += sub->tag() == kQNLoadingViewTag;
    EXPECT_EQ(1, count);
    EXPECT_EQ(Rect(110, 230 - 50 + 600, 100, 100), overlay->frame());
    EXPECT_FLOAT_EQ(0.65f, overlay->backgroundAlpha());
    EXPECT_FALSE(table->isUserInteractionEnabled());
    ASSERT_NE(nullptr, std::dynamic_pointer_cast<ui::ImageView>(overlay->loadingView()));
    EXPECT_EQ((ui::Size{42, 42}), overlay->loadingView()->frame().size);
    driver.advance(0.5);
    EXPECT_FALSE(snapshot("qnui_loading_overlay").empty());
    driver.advance(20);
    EXPECT_EQ(std::vector<double>{20}, log->calls);
    driver.advance(1);
    EXPECT_EQ(nullptr, overlay->superview());
    EXPECT_TRUE(table->isUserInteractionEnabled());

    // Width rule: 100, or a long text's width + 20 up to the screen's smaller side - 40; the offset form.
    const float tw = ui::sizeWithFont(U("网络较慢，正在努力加载"), ui::Font::system(13)).width;
    auto wide = qn_showLoadingViewWithTargetWithOffset(host.get(), nullptr, 0, U("网络较慢，正在努力加载"), 30);
    EXPECT_FLOAT_EQ(tw + 20, wide->frame().size.width);
    EXPECT_EQ((ui::Point{160, 230 + 30}), wide->center());
    EXPECT_FLOAT_EQ(0.75f, wide->backgroundAlpha());
    qn_hideLoadingView(host.get());
    driver.advance(1);
    EXPECT_EQ(nullptr, wide->superview());
    std::string long_text;
    for (int i = 0; i < 30; ++i) long_text += "载";
    auto widest = qn_showLoadingViewWithText(host.get(), U(long_text.c_str()));
    EXPECT_EQ(280, widest->frame().size.width);
    qn_hideLoadingView(host.get());
    driver.advance(1);
}

TEST_F(IndicatorTest, AToastAtFullOpacitySnapshot) {
    host->setBackgroundColor(ui::Color::rgba255(236, 240, 244));
    auto toast = std::make_shared<QNToast>(ui::Image::imageNamed("msg_wnd_bg_2"));
    toast->setText(U("已加入下载列表，\n可在“离线下载”中查看"));
    toast->setTextInsets(ui::EdgeInsets{12, 16, 12, 16});
    toast->setPreferredSize(ui::Size{248, 60});
    toast->setDuration(3);
    toast->showAbove(host.get(), ui::Point{36, 180});
    driver.advance(1);
    ASSERT_EQ(1, toast->alpha());
    EXPECT_FALSE(snapshot("qnui_toast").empty());
    driver.advance(5);
}

}  // namespace
}  // namespace qnui_test
