// The kit's alert: its time-out timer, the veto, the order of the notices
// against the delegate's callbacks, a cleared delegate, and the background
// stretched into exactly the image view class.
#include <functional>

#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/image_view.h"
#include "qnui_fixture.h"

namespace qnui_test {
namespace {

class AlertTest : public KitTest {
public:
    void state(const QNAlertView& alert) {
        log.push_back("state visible=" + std::to_string(alert.bIsVisible()) + " timing=" +
                      std::to_string(alert.bIsTimingDismiss()) + " shown=" + std::to_string(alert.isVisible()));
    }
};

enum class DelegateKind { recording, vetoing, cleared };

struct AlertCase {
    const char* name;
    DelegateKind delegate;
    std::function<void(AlertTest&, QNAlertView&)> run;
    Log want;
};

TEST_F(AlertTest, TimerVetoNoticesAndDelegate) {
    const AlertCase cases[] = {
        {"a time-out of 0 shows without a timer", DelegateKind::recording,
         [](AlertTest& t, QNAlertView& a) {
             a.showWithDismissTimeout(0);
             t.driver.advance(100);
             t.state(a);
         },
         {"show visible=0 timing=0", "willPresent", "didPresent", "state visible=1 timing=0 shown=1"}},
        {"a negative time-out shows without a timer", DelegateKind::recording,
         [](AlertTest& t, QNAlertView& a) {
             a.showWithDismissTimeout(-2);
             t.driver.advance(100);
             t.state(a);
         },
         {"show visible=0 timing=0", "willPresent", "didPresent", "state visible=1 timing=0 shown=1"}},
        // The timer's dismissal is one in code: no will-dismiss for the
        // delegate, did-dismiss after the fade.
        {"the time-out dismisses through the cancel button", DelegateKind::recording,
         [](AlertTest& t, QNAlertView& a) {
             a.showWithDismissTimeout(3);
             t.driver.advance(2.9);
             t.state(a);
             t.driver.advance(0.2);
             t.driver.settle();
             t.state(a);
         },
         {"show visible=0 timing=1", "willPresent", "didPresent", "state visible=1 timing=1 shown=1", "asked 0",
          "dismiss 0", "didDismiss 0", "state visible=0 timing=0 shown=0"}},
        {"a second time-out replaces the first", DelegateKind::recording,
         [](AlertTest& t, QNAlertView& a) {
             a.showWithDismissTimeout(3);
             t.driver.advance(2);
             a.showWithDismissTimeout(3);
             t.driver.advance(1.5);  // past the first's time
             t.state(a);
             t.driver.advance(1.6);
             t.driver.settle();
             t.state(a);
         },
         {"show visible=0 timing=1", "willPresent", "didPresent", "show visible=1 timing=1",
          "state visible=1 timing=1 shown=1", "asked 0", "dismiss 0", "didDismiss 0",
          "state visible=0 timing=0 shown=0"}},
        {"a veto keeps the alert up against the timer and a tap", DelegateKind::vetoing,
         [](AlertTest& t, QNAlertView& a) {
             a.showWithDismissTimeout(3);
             t.driver.advance(3.5);
             t.state(a);
             a.buttonTapped(0);
             t.driver.settle();
             t.state(a);
         },
         {"show visible=0 timing=1", "willPresent", "didPresent", "asked 0", "state visible=1 timing=0 shown=1",
          "clicked 0", "asked 0", "state visible=1 timing=0 shown=1"}},
        // A tap: clicked, the base dismissal (will-dismiss), then the notice.
        {"a tap notices after the base dismissal and cancels the timer", DelegateKind::recording,
         [](AlertTest& t, QNAlertView& a) {
             a.showWithDismissTimeout(5);
             t.driver.advance(1);
             a.buttonTapped(0);
             t.driver.advance(10);
             t.state(a);
         },
         {"show visible=0 timing=1", "willPresent", "didPresent", "clicked 0", "asked 0", "willDismiss 0",
          "dismiss 0", "didDismiss 0", "state visible=0 timing=0 shown=0"}},
        {"a cleared delegate hears nothing, the centre still does", DelegateKind::cleared,
         [](AlertTest& t, QNAlertView& a) {
             a.showWithDismissTimeout(0);
             t.driver.advance(1);
             a.buttonTapped(0);
             t.driver.settle();
             t.log.push_back(std::string("delegates ") + (a.delegate() ? "1" : "0") +
                             (a.ui::AlertView::delegate() ? "1" : "0"));
         },
         {"show visible=0 timing=0", "dismiss 0", "delegates 00"}},
    };
    for (const AlertCase& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        auto delegate = std::make_shared<RecordingDelegate>(&log, c.delegate == DelegateKind::vetoing);
        auto alert = QNAlertView::make(fnd::UString("提示"), fnd::UString("正文"), delegate, fnd::UString("确定"), {});
        // The caller's delegate answers; the base alert's is the alert itself.
        EXPECT_EQ(delegate, alert->delegate());
        EXPECT_EQ(alert.get(), dynamic_cast<QNAlertView*>(alert->ui::AlertView::delegate().get()));
        if (c.delegate == DelegateKind::cleared) alert->setDelegate({});
        c.run(*this, *alert);
        EXPECT_EQ(c.want, log);
        ui::resetAlertWindow();
    }
}

TEST_F(AlertTest, BackgroundGoesIntoExactlyTheImageViewClass) {
    // A subclass of the image view class keeps its own image.
    class OwnImageView : public fnd::Subclass<OwnImageView, ui::ImageView> {
    public:
        static const fnd::Class& class_info() {
            static const fnd::Class cls = fnd::Class::make<OwnImageView, ui::ImageView>("OwnImageView");
            return cls;
        }
        using Subclass::Subclass;
    };
    auto alert = QNAlertView::make(fnd::UString("提示"), fnd::UString("正文"), nullptr, fnd::UString("确定"), {});
    alert->show();
    auto own_image = qn_createEmptyImageOfSize(ui::Size{10, 10});
    auto own = std::make_shared<OwnImageView>(own_image);
    alert->addSubview(own);
    driver.settle();
    alert->layoutIfNeeded();

    ui::ImageView* background = alert->backgroundView();
    ASSERT_NE(nullptr, background);
    ASSERT_NE(nullptr, background->image());
    // The configured image stretched to the view less 4 points at the image's scale (2).
    ui::Size size = background->frame().size;
    EXPECT_EQ((ui::Size{size.width - 4, size.height}), background->image()->size());
    EXPECT_EQ(2, background->image()->scale());
    EXPECT_FALSE(background->backgroundColor().has_value());
    EXPECT_EQ(own_image, own->image());
}

}  // namespace
}  // namespace qnui_test
