// The framework's modal presenter, reached through QNCommonKits: numbering
// across both variants, back presses and dismissals as sequences, armed
// custom dismissal in both orders, dismiss all, the parent from the window,
// parent lookup, and the snapshot of a presentation with the kit bar.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QN/QNUI/QNModalViewControl.h"
#include "QN/QNUI/QNNavigationController.h"
#include "host/foundation/notification_center.h"
#include "host/ui/control.h"
#include "host/ui/label.h"
#include "host/ui/view_controller.h"
#include "qnui_fixture.h"

namespace qnui_test {
namespace {

using ui::Rect;

// Every test starts with the kit's presenter, three parent controllers in windows of their own and
// a root controller in the driver's window. Show and dismiss notifications are gathered in order
// as letters in notes, so a test can compare a whole sequence as one string such as "SD".
class ModalTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        ASSERT_TRUE(QNFramework::getObj().initPropertyOfType(QNPropertyModalViewControl));
        control = std::dynamic_pointer_cast<QNModalViewControl>(QNFramework::getObj().modalViewControl());
        ASSERT_NE(nullptr, control);  // the kit's class for service 3
        auto config = QNFramework::getConfig();
        // The configuration is shared by the whole framework, so the two image names are kept
        // here, normal first and pressed second, and TearDown puts them back by the same
        // positions.
        saved_ = {config->imgNaviBackBtnNormal, config->imgNaviBackBtnDown};
        config->imgNaviBackBtnNormal = "navi_back_normal";
        config->imgNaviBackBtnDown = "navi_back_pressdown";
        auto& centre = fnd::NotificationCenter::default_center();
        // Both observers are registered under this, so the single remove_observer(this) in
        // TearDown takes them both away.
        for (const char* name : {kQNNavigationControllerShow, kQNNavigationControllerDismiss})
            centre.add_observer(name, nullptr, [this](const fnd::Notification& n) {
                notes += n.name() == kQNNavigationControllerShow ? "S" : "D";
            }, this);
        for (auto& [window, parent] : parents) {
            window = std::make_shared<ui::Window>();
            parent = std::make_shared<ui::ViewController>();
            ui::setRootViewController(*window, parent);
        }
        // A presentation that is given no parent falls back to the root controller of this window.
        QNFramework::getObj().setWindow(driver.windowRef());
        root = std::make_shared<ui::ViewController>();
        ui::setRootViewController(driver.window(), root);
        driver.settle();
    }
    void TearDown() override {
        // Everything still presented goes down first, while the observers, the window and the
        // images are in place, and the clock then moves on so that leftover motion ends within
        // this test.
        control->dismissAllModalViewControllerAnimated(false);
        driver.advance(1);
        // The observer lambda writes into this fixture, so it has to be gone before the fixture is
        // destroyed.
        fnd::NotificationCenter::default_center().remove_observer(this);
        QNFramework::getObj().setWindow(nullptr);
        auto config = QNFramework::getConfig();
        config->imgNaviBackBtnNormal = saved_[0];
        config->imgNaviBackBtnDown = saved_[1];
        KitTest::TearDown();
    }

    static std::shared_ptr<ui::ViewController> screen() { return std::make_shared<ui::ViewController>(); }
    // Gives null when there is no left item or when its view is not a button. The button's tag
    // carries the number of the presentation, which is how a test reads it.
    static ui::Button* back_of(ui::ViewController& vc) {
        const auto& item = vc.navigationItem().leftBarButtonItem();
        return item ? dynamic_cast<ui::Button*>(item->customView().get()) : nullptr;
    }
    // "-" presents nothing, "up" presents, "out" is dismissing with animation.
    static std::string state(ui::ViewController& parent) {
        // A dismissal without animation leaves nothing presented straight away and reads "-",
        // while an animated one reads "out" until the clock has run its motion.
        ui::ViewController* shown = parent.presentedViewController();
        return !shown ? "-" : shown->isBeingDismissed() ? "out" : "up";
    }

    std::shared_ptr<QNModalViewControl> control;
    std::string notes;
    // Three separate parents allow three presentations to be up at the same time, one on each. The
    // pair keeps the window alive along with its root controller.
    std::pair<std::shared_ptr<ui::Window>, std::shared_ptr<ui::ViewController>> parents[3];
    std::shared_ptr<ui::ViewController> root;

private:
    std::vector<std::string> saved_;
};

TEST_F(ModalTest, PresentationsAreNumberedAcrossBothVariants) {
    auto a = screen(), b = screen(), c = screen();
    auto nav_a = QNCommonKits::presentModalViewController(a, "", false, parents[0].second, false);
    ASSERT_NE(nullptr, std::dynamic_pointer_cast<QNNavigationController>(nav_a));
    ASSERT_NE(nullptr, back_of(*a));
    // The later numbers are compared with this one and not with fixed values, so presentations
    // made by earlier tests do not matter.
    const int first = back_of(*a)->tag();
    EXPECT_GE(first, 1);
    EXPECT_EQ(fnd::UString("返回"), back_of(*a)->titleForState(ui::ControlStateNormal));
    EXPECT_EQ(a.get(), nav_a->topViewController());
    EXPECT_EQ(nav_a.get(), parents[0].second->presentedViewController());

    // The direct call, with a bar class name and a last argument of true, gives a
    // QNNavigationController2, yet its number comes from the same counter as the one for nav_a.
    auto nav_b = control->presentModalViewController(b, std::string("QNNavigationBar"), "", false, parents[1].second,
                                                     false, true);
    ASSERT_NE(nullptr, std::dynamic_pointer_cast<QNNavigationController2>(nav_b));
    ASSERT_NE(nullptr, back_of(*b));
    EXPECT_EQ(first + 1, back_of(*b)->tag());

    // Without a bar class: no back button, but a number all the same.
    c->navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(std::make_shared<ui::View>()));
    // This variant also removes the left item that was set on the screen just before.
    auto nav_c = QNCommonKits::presentModalViewController1(c, "", false, parents[2].second, false);
    ASSERT_NE(nullptr, nav_c);
    EXPECT_EQ(nullptr, c->navigationItem().leftBarButtonItem());
    EXPECT_EQ("SSS", notes);
    EXPECT_EQ(3u, control->registeredCount());
    QNCommonKits::dismissModalViewController(c.get());  // cannot be found by its controller
    EXPECT_EQ("up", state(*parents[2].second));
    auto d = screen();
    // The screen without a button used up first + 2 unseen, so with a at first and b at first + 1
    // this one must get first + 3.
    QNCommonKits::presentModalViewControllerNoAnimated(d, "", false, root, false);
    EXPECT_EQ(first + 3, back_of(*d)->tag());
}

// Each case presents one screen and then plays its steps on it, checking the notifications, the
// parent and the armed flag after every step.
TEST_F(ModalTest, BackPressesAndDismissalsAsSequences) {
    enum Op { press, dismiss, dismiss_no_animation, press_again_same_tag };
    struct Step {
        Op op;
        // The notes add up from the start of the case and are not cleared between steps, so a
        // repeated "SD" means that the step posted nothing new.
        std::string notes, state;
        bool armed;
    };
    struct Case {
        const char* name;
        bool custom, animate_at_end;
        std::vector<Step> steps;
    };
    // Without custom dismissal the first request takes the screen down. With it the first request
    // only arms, whichever kind it is, and the second carries it out. A press follows
    // animate_at_end, so false gives "-" at once, while the call without animation gives "-" even
    // where animate_at_end is true.
    const std::vector<Case> cases = {
        {"normal press", false, true, {{press, "SD", "out", false}, {press, "SD", "out", false}}},
        {"normal, not animated at end", false, false, {{press, "SD", "-", false}}},
        {"normal dismiss without animation", false, true, {{dismiss_no_animation, "SD", "-", false}}},
        {"custom: press arms, dismiss carries out", true, true,
         {{press, "S", "up", true}, {dismiss, "SD", "out", false}, {dismiss, "SD", "out", false}}},
        {"custom: dismiss arms, press carries out", true, false,
         {{dismiss, "S", "up", true}, {press, "SD", "-", false}, {press, "SD", "-", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notes.clear();
        auto presented = screen();
        // All cases share this parent, so each one has to end with nothing presented before the
        // next can start.
        ui::ViewController& parent = *parents[0].second;
        control->presentModalViewControllerNoAnimated(presented, "", c.custom, parents[0].second, c.animate_at_end);
        ASSERT_EQ("up", state(parent));
        // The pointer is not owning: the presented screen holds the button through its navigation
        // item, so it can still be pressed after the dismissal.
        ui::Button* back = back_of(*presented);
        ASSERT_NE(nullptr, back);
        for (const Step& step : c.steps) {
            switch (step.op) {
            case press: back->sendActionsForControlEvents(ui::ControlEventTouchUpInside); break;
            case dismiss: QNCommonKits::dismissModalViewController(presented.get()); break;
            case dismiss_no_animation: QNCommonKits::dismissModalViewControllerNoAnimated(presented.get()); break;
            case press_again_same_tag: control->onModalNaviBackBtnPressed(back); break;
            }
            EXPECT_EQ(step.notes, notes);
            EXPECT_EQ(step.state, state(parent));
            EXPECT_EQ(step.armed, control->isDismissalArmed());
        }
        driver.advance(1);  // the parents' windows are not the driver's: its clock runs their motion
        EXPECT_EQ("-", state(parent));
        EXPECT_EQ(0u, control->registeredCount());
    }
}

// A screen presented without a back button has no number: a dismissal
// request for it finds no entry, so it carries out the dismissal a custom
// back press armed, and otherwise does nothing.
TEST_F(ModalTest, ARequestWithoutABackButtonCarriesOutTheArmedDismissal) {
    enum class Request { plain, no_animation };
    for (Request request : {Request::plain, Request::no_animation}) {
        SCOPED_TRACE(request == Request::plain ? "dismissModalViewController" : "dismissModalViewControllerNoAnimated");
        auto bare = screen();
        // This variant gives the screen no back button, and so no tag by which a later request
        // could find its entry.
        QNCommonKits::presentModalViewController1(bare, "", false, parents[1].second, false);
        ASSERT_EQ(nullptr, back_of(*bare));
        auto dismiss = [&] {
            if (request == Request::plain) QNCommonKits::dismissModalViewController(bare.get());
            else QNCommonKits::dismissModalViewControllerNoAnimated(bare.get());
        };
        // Cleared after the bare screen's own show, so the "SD" expected further down belongs to
        // the custom screen alone.
        notes.clear();
        dismiss();  // nothing armed
        EXPECT_EQ("", notes);
        EXPECT_EQ("up", state(*parents[1].second));

        auto custom = screen();
        // Presented with animate_at_end false, so the dismissal shows as "-" at once for both
        // kinds of request.
        control->presentModalViewControllerNoAnimated(custom, "", true, parents[0].second, false);
        back_of(*custom)->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        ASSERT_TRUE(control->isDismissalArmed());
        EXPECT_EQ("up", state(*parents[0].second));
        // The request names the bare screen, but what goes down is the custom one on the other
        // parent, because that dismissal is the one armed.
        dismiss();
        EXPECT_EQ("SD", notes);
        EXPECT_EQ("-", state(*parents[0].second));
        EXPECT_FALSE(control->isDismissalArmed());
        EXPECT_EQ("up", state(*parents[1].second));  // the bare screen stays: it cannot be found
        // The parent has to take the bare screen down itself. Dismiss all then empties the
        // registry, so the second kind of request starts from the same state as the first.
        parents[1].second->dismissViewControllerAnimated(false);
        control->dismissAllModalViewControllerAnimated(false);
        driver.advance(1);
    }
}

TEST_F(ModalTest, DismissAllTakesEveryPresentationDownAndOnlyTheLastKeyAnimates) {
    std::vector<std::shared_ptr<ui::ViewController>> shown;
    std::vector<std::string> keys;
    for (int i = 0; i < 3; ++i) {
        shown.push_back(screen());
        // Only the first entry asks for custom dismissal, and all three ask for animation at the
        // end, so any difference in the outcome comes from dismiss all itself.
        control->presentModalViewControllerNoAnimated(shown.back(), "", i == 0, parents[i].second, true);
        keys.push_back(std::to_string(back_of(*shown.back())->tag()));
    }
    // The registry lists its keys in text order.
    std::vector<std::string> ordered = keys;
    // Text order differs from number order once the digits grow: tags 9, 10 and 11 sort as "10",
    // "11", "9", and then the first screen presented is the last to go.
    std::sort(ordered.begin(), ordered.end());
    // The position in keys is also the index into parents, since both were filled in the same
    // loop.
    size_t last = std::find(keys.begin(), keys.end(), ordered.back()) - keys.begin();
    notes.clear();
    QNCommonKits::dismissAllModalViewControllerAnimated(true);
    EXPECT_EQ("DDD", notes);  // the custom entry too, without a pause
    EXPECT_FALSE(control->isDismissalArmed());
    EXPECT_EQ(0u, control->registeredCount());
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(i == last ? "out" : "-", state(*parents[i].second)) << i;
    QNCommonKits::dismissAllModalViewControllerAnimated(true);  // nothing left
    EXPECT_EQ("DDD", notes);
}

TEST_F(ModalTest, TheParentComesFromTheWindowAndIsFoundUntilTheDismissal) {
    auto presented = screen();
    auto nav = QNCommonKits::presentModalViewController(presented, "", false, nullptr, true);
    ASSERT_NE(nullptr, nav);
    EXPECT_EQ(nav.get(), root->presentedViewController());
    EXPECT_EQ(root.get(), QNCommonKits::getParentViewControllerOfCKModal(presented.get()));
    driver.settle();
    QNCommonKits::dismissModalViewController(presented.get());
    // Checked before the clock moves: the entry is gone as soon as the dismissal starts, not when
    // its animation ends.
    EXPECT_EQ(nullptr, QNCommonKits::getParentViewControllerOfCKModal(presented.get()));
    driver.settle();
    EXPECT_EQ("-", state(*root));

    // Neither a parent nor a window: nothing shown, nothing registered, nothing posted.
    QNFramework::getObj().setWindow(nullptr);
    notes.clear();
    EXPECT_EQ(nullptr, QNCommonKits::presentModalViewController(screen(), "", false, nullptr, false));
    EXPECT_EQ("", notes);
    EXPECT_EQ(0u, control->registeredCount());
}

// The back button also sends the dismiss callback to the presented screen.
class Callback : public fnd::Subclass<Callback, ui::ViewController> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Callback, ui::ViewController>("Callback", [](auto& ops) {
            // The name must match the callback string given at presentation, because the back
            // button finds the method by that text.
            ops.def("onBack:", [](Callback& c) { ++c.calls; });
        });
        return cls;
    }
    int calls = 0;
};

TEST_F(ModalTest, ThePresentationWithTheKitBarSnapshot) {
    auto presented = std::make_shared<Callback>();
    presented->setTitle(fnd::UString("离线下载"));
    presented->view().setBackgroundColor(ui::Color::rgba255(236, 240, 244));
    auto label = std::make_shared<ui::Label>(Rect(20, 40, 280, 30));
    label->setText(fnd::UString("暂无下载任务"));
    label->setBackgroundColor(std::nullopt);
    presented->view().addSubview(label);
    // Custom dismissal is on, so the tap below must both call the screen and leave it up.
    QNCommonKits::presentModalViewController(presented, "onBack:", true, nullptr, true);
    driver.settle();
    ui::Button* back = back_of(*presented);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(&driver.window(), back->window());
    EXPECT_FALSE(snapshot("qnui_modal_presentation").empty());
    // The tap goes through the button's visible title, so it also shows that the button can be
    // reached on screen, unlike the presses sent straight to the control in the other tests.
    ASSERT_TRUE(driver.tapText("返回"));
    driver.settle();
    EXPECT_EQ(1, presented->calls);
    EXPECT_EQ("up", state(*root));  // custom dismissal: armed, not carried out
    // This second request carries out what the tap armed.
    QNCommonKits::dismissModalViewController(presented.get());
    driver.settle();
    EXPECT_EQ("-", state(*root));
}

}  // namespace
}  // namespace qnui_test
