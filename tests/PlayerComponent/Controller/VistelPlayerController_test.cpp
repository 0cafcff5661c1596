// The player facade: the small-window marker, the screen's presentation,
// the end routing with the store link, pause on a screen that does not
// play, the 4-inch picture path, the background view behind the video and
// the component's spare pieces (the movie view, the portrait-only video
// controller, the presentation shortcuts).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>

#include <cmath>

#include "PlayerComponent/Controller/NSBundle+Extension.h"
#include "PlayerComponent/Controller/UIViewController+Vistel.h"
#include "PlayerComponent/Controller/VistelMovieView.h"
#include "PlayerComponent/Controller/VistelPlayerController.h"
#include "PlayerComponent/Controller/VistelPlayerViewController.h"
#include "PlayerComponent/Controller/VistelVideoBackgroundView.h"
#include "PlayerComponent/Controller/VistelVideoRect.h"
#include "PlayerComponent/Controller/VistelVideoViewController.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/device_info.h"
#include "host/foundation/app_life.h"
#include "player_screen_home.h"

namespace {

using fnd::Value;
using player_screen_test::PlayerScreenHome;

// Fixture for the facade tests. The harness's host is the facade's delegate, so a test can count
// the messages that reach it and read the last argument of each.
class Facade : public PlayerScreenHome {
protected:
    // The facade is initialised through perform with a selector name, the way a class made by name
    // is started, and not by a C++ call. The delegate is set after that, so whatever the
    // initialiser does happens before the host is attached.
    std::shared_ptr<VistelPlayerController> Make(const Value& params) {
        auto facade = std::make_shared<VistelPlayerController>();
        facade->perform("initWithParams:", params);
        facade->setDelegate(host);
        return facade;
    }
};

// Both cases describe the same movie, so whatever differs between the two screens comes from the
// marker alone.
TEST_F(Facade, TheMarkerMakesASmallWindowAndLeavesTheParameters) {
    struct Case {
        Value params;
        bool small;
        size_t kept;
    };
    // The first list holds five values, two of them the marker at different places. Both must go,
    // which leaves 2, the path and "a", in that order of arguments: 5 - 2 = 3. The second list has
    // no marker and keeps its three.
    const Case cases[] = {
        {Value::array({Value(2), Value("useSamllPlayer"), Value("/a.mkv"), Value("useSamllPlayer"), Value("a")}), true, 3},
        {Value::array({Value(2), Value("/a.mkv"), Value("a")}), false, 3},
    };
    for (const Case& c : cases) {
        auto facade = Make(c.params);
        auto screen = facade->viewController();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->isInSmallMode(), c.small);
        EXPECT_EQ(screen->isInFullMode(), !c.small);
        EXPECT_EQ(screen->videoParams().count(), c.kept);
        // The count alone would not show which values were dropped, so each remaining one is
        // compared with the marker text.
        for (const Value& v : screen->videoParams().items()) EXPECT_NE(v.text(), "useSamllPlayer");
        EXPECT_EQ(facade->controller(), screen);
        EXPECT_EQ(screen->delegate(), facade);
        // The presentation styles are checked for the full layout only; nothing is claimed here
        // about the small window's.
        if (!c.small) {
            EXPECT_EQ(screen->modalPresentationStyle(), ui::ModalPresentationStyle::full_screen);
            EXPECT_EQ(screen->modalTransitionStyle(), ui::ModalTransitionStyle::cross_dissolve);
        }
        EXPECT_FALSE(facade->pause()) << "a screen that has loaded nothing does not play";
        // Answers true in both cases, so it does not tell the small window from the full screen.
        EXPECT_EQ(facade->perform("isSmallWindownPlayerOnTheTop").value, Value(true));
    }
}

// Follows the path of a caller that knows the class by its name only: register, look up, create,
// then initialise by selector. No step after the registration names the C++ type to make the
// object.
TEST_F(Facade, TheClassRegistryMakesTheFacadeByName) {
    registerVistelPlayerController();
    const fnd::Class* cls = ui::classNamed("VistelPlayerController");
    ASSERT_NE(cls, nullptr);
    fnd::Ref made = cls->create();
    ASSERT_NE(made, nullptr);
    const Value self = made->perform("initWithParams:", Value::array({Value(2), Value("/a.mkv")})).value;
    // The initialiser must hand back the very object it was sent to, since a caller by name goes
    // on with the returned value.
    EXPECT_EQ(self.object(), made);
    EXPECT_NE(made->perform("viewController").value.object(), nullptr);
    // The registry is reached through free functions and outlives the fixture, so the name is
    // taken out again for the tests that follow.
    ui::unregisterClassByName("VistelPlayerController");
}

// The first value of the argument list chooses the route. True opens a link and keeps the screen,
// and the second value, false here, selects the store link and not the review one. False, or no
// list at all, drops the screen and passes the message on to the host.
TEST_F(Facade, TheEndRoutesToTheStoreOrEndsThePlayback) {
    // The opener records the link it is given.
    const std::string opened = root + "/opened.txt", opener = root + "/opener.sh";
    {
        // The inner block closes the stream before the script is run, so that its text is on disk
        // and the file is no longer open for writing. The script writes its first argument without
        // a newline to the file named in it.
        std::ofstream script(opener);
        script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened << "'\n";
    }
    // A file made by ofstream has no execute permission, and the opener must be able to run it.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    fnd::Application::shared().set_url_opener(opener);
    // The two links differ in their last part only, which is enough to see which key was read.
    // Nothing has to listen there, because the script records the link and does not fetch it.
    ASSERT_TRUE(StartEngine({std::string(VistelPlayerController::kStoreLinkKey) + "=http://127.0.0.1:9/app",
                             std::string(VistelPlayerController::kReviewLinkKey) + "=http://127.0.0.1:9/review"}));

    auto facade = Make(Value::array({Value(0), Value(7)}));
    facade->perform("playerVideoEnd:", Value::array({Value(true), Value(false)}));
    // The opener is a separate process. Without this wait the file might be read before the script
    // has written it.
    fnd::Application::shared().wait_for_openers();
    std::string link;
    std::getline(std::ifstream(opened), link);
    EXPECT_EQ(link, "http://127.0.0.1:9/app");
    EXPECT_NE(facade->viewController(), nullptr) << "the store keeps the screen";
    EXPECT_EQ(host->count("playerVideoEnd:"), 0);

    // With false in front, the second value is the payload: the host gets "x" itself and not the
    // list around it.
    facade->perform("playerVideoEnd:", Value::array({Value(false), Value("x")}));
    EXPECT_EQ(facade->viewController(), nullptr);
    EXPECT_EQ(facade->controller(), nullptr);
    EXPECT_EQ(host->last("playerVideoEnd:"), Value("x"));
    // With the screen gone, pause has nothing to act on and answers false, as it did for a screen
    // that had loaded nothing.
    EXPECT_FALSE(facade->pause());

    // A second facade is needed, since the first has given up its screen. A nil argument takes the
    // ending route too, and the host then sees nil as the payload; its count goes from 1 to 2.
    auto second = Make(Value::array({Value(0), Value(7)}));
    second->perform("playerVideoEnd:", Value());
    EXPECT_EQ(second->viewController(), nullptr);
    EXPECT_EQ(host->count("playerVideoEnd:"), 2);
    EXPECT_TRUE(host->last("playerVideoEnd:").is_nil());
    // The opener belongs to the shared application object, so it must not keep pointing at a
    // script in this test's directory.
    fnd::Application::shared().set_url_opener("/usr/bin/xdg-open");
}

// The same picture is asked for at two screen heights, so the height is the one thing that can
// change the answer.
TEST_F(Facade, AFourInchPhoneGetsThe568hPathEvenWithoutTheFile) {
    const fnd::ResourceBundle* bundle = myResourcesBundle();
    ASSERT_NE(bundle, nullptr);
    const std::string plain = bundle->path_for("player_guide_1_iphone4", "png");
    ASSERT_FALSE(plain.empty());
    // A precondition of the test: the tall picture is missing from the bundle, so a path to it can
    // only have been composed and not found.
    ASSERT_FALSE(std::filesystem::exists(bundle->directory() + "/player_guide_1_iphone4-568h.png"));

    // Starts from the real host's info so that the remaining fields stay plausible; just the
    // model, scale and frame are changed.
    host::DeviceInfo info = host::read_host_device_info();
    std::snprintf(info.model, sizeof info.model, "iPhone");
    info.screen_scale = 2;
    info.frame_width = 320, info.frame_height = 480;
    host::set_device_info(&info);
    EXPECT_EQ(qn_pathForResource(*bundle, "player_guide_1_iphone4", "png"), plain);
    // Only the height moves, from 480 to 568. The struct is a local copy, so it is set again
    // before the next lookup.
    info.frame_height = 568;
    host::set_device_info(&info);
    EXPECT_EQ(qn_pathForResource(*bundle, "player_guide_1_iphone4", "png"),
              bundle->directory() + "/player_guide_1_iphone4-568h.png");
    // The plain picture must still exist: for a name with no file at all the answer is empty, even
    // on the tall screen, and no 568h path is made up.
    EXPECT_EQ(qn_pathForResource(*bundle, "no_such_picture", "png"), "");
    host::set_device_info(nullptr);
}

// A negative number and values at both ends of the 32-bit range show that the fields are copied as
// they are, with no clamping or ordering of the edges. The destination is returned so that calls
// can be chained.
TEST(VideoRect, CopiesTheFourValues) {
    const ZS_RECT src{-1, 2, 0x7fffffff, -0x7fffffff};
    ZS_RECT dst{};
    EXPECT_EQ(copy_video_rect(&dst, &src), &dst);
    EXPECT_EQ(std::memcmp(&dst, &src, sizeof dst), 0);
}

// Scale 1 makes a picture's size in points equal to its pixels, which keeps the expected frames
// below easy to work out.
std::shared_ptr<ui::Image> Picture(int w, int h) {
    return ui::Image::with_bitmap(ui::Bitmap::make(w, h), 1);
}

// One view is taken through its states in turn, and each step relies on the pictures left by the
// one before.
TEST(VideoBackgroundView, PicturesAreLaidByTheirRulesAndNoneHidesThem) {
    auto view = VistelVideoBackgroundView::initWithFrame(ui::Rect(0, 0, 480, 320));
    ASSERT_NE(view->contentView(), nullptr);
    EXPECT_EQ(view->contentView()->tag(), VistelVideoBackgroundView::kContentTag);
    EXPECT_EQ(view->subviews().front(), view->contentView());

    // Full layout: the large one half size, 20 above the middle; the small one by its formula.
    view->setBackgroundImageWithLargeImage(Picture(200, 100), Picture(40, 20), false);
    EXPECT_FALSE(view->contentView()->isHidden());
    // Half of 200 x 100 is 100 x 50. Centred in 480 x 320 that gives x = (480 - 100) / 2 = 190 and
    // y = (320 - 50) / 2 - 20 = 115.
    EXPECT_EQ(view->imageView()->frame(), ui::Rect(190, 115, 100, 50));
    // The small picture's offset is worked out from the large one's size, (40, 20), yet its frame
    // is in the content view's space, as it is a child of that view and not of the large picture.
    EXPECT_EQ(view->imageView2()->frame(), ui::Rect((100 - 20) / 2.0f, (50 - 10) / 2.0f, 20, 10));
    EXPECT_EQ(view->contentView()->subviews().back(), view->imageView2());

    // Small window: the small one centred at (160, 90).
    view->setBackgroundImageWithLargeImage(Picture(200, 100), Picture(40, 20), true);
    EXPECT_EQ(view->imageView2()->center(), (ui::Point{160, 90}));
    // These references keep the two views alive after the background view lets go of them, so
    // their superviews can still be asked for below.
    auto large = view->imageView(), small = view->imageView2();

    view->setBackgroundImageWithLargeImage(nullptr, nullptr, true);
    EXPECT_TRUE(view->contentView()->isHidden());
    // Without pictures the content view is hidden as a whole. The picture views stay as they were
    // and are neither removed nor replaced.
    EXPECT_EQ(view->imageView(), large);
    EXPECT_EQ(large->superview(), view->contentView());
    EXPECT_EQ(small->superview(), view->contentView());

    view->setBackgroundImage(Picture(100, 60));
    EXPECT_FALSE(view->contentView()->isHidden());
    EXPECT_EQ(large->superview(), nullptr) << "the old large picture goes";
    // 100 x 60 is laid out by the same rule as the large picture: 50 x 30, x = (480 - 50) / 2 =
    // 215, y = (320 - 30) / 2 - 20 = 125.
    EXPECT_EQ(view->imageView()->frame(), ui::Rect(215, 125, 50, 30));
    view->setBackgroundImage(nullptr);
    EXPECT_TRUE(view->contentView()->isHidden());
}

// The spare pieces, in the window of the screens' harness.
class Spares : public PlayerScreenHome {};

// An empty implementation is enough, because the test looks at the delegate's lifetime and calls
// none of its methods.
struct MovieWatcher : VistelMovieViewDelegate {};

// The watcher is owned by this test alone. If the view kept a strong reference, the delegate would
// still be there after the reset.
TEST_F(Spares, TheMovieViewHoldsItsDelegateWeakly) {
    auto view = VistelMovieView::initWithFrame(ui::Rect(0, 0, 320, 180));
    EXPECT_EQ(view->frame(), ui::Rect(0, 0, 320, 180));
    EXPECT_TRUE(view->is_kind_of(ui::View::class_info()));
    EXPECT_EQ(view->delegate(), nullptr);
    auto watcher = std::make_shared<MovieWatcher>();
    view->setDelegate(watcher);
    EXPECT_EQ(view->delegate(), watcher);
    window().addSubview(view);
    EXPECT_EQ(view->window(), &window());
    EXPECT_TRUE(view->subviews().empty()) << "it draws nothing of its own";
    watcher.reset();
    EXPECT_EQ(view->delegate(), nullptr) << "held weakly";
    view->removeFromSuperview();
    EXPECT_EQ(view->window(), nullptr);
}

// The orientation is asked for in two ways, by a question for each orientation and by a mask, and
// the two answers must agree on portrait.
TEST_F(Spares, TheVideoControllerTurnsOnlyUprightAndAnswersItsNotificationsWithNothing) {
    auto controller = std::make_shared<VistelVideoViewController>();
    using O = ui::InterfaceOrientation;
    for (O o : {O::portrait, O::portrait_upside_down, O::landscape_left, O::landscape_right})
        EXPECT_EQ(controller->shouldAutorotateToInterfaceOrientation(o), o == O::portrait) << int(o);
    EXPECT_EQ(controller->supportedInterfaceOrientations(), unsigned(ui::InterfaceOrientationMaskPortrait));
    // Goes through the class's own list of handler names, so a name added there without a handler
    // fails here. Each takes an argument and returns nil.
    for (const char* name : VistelVideoViewController::kVideoViewNotificationHandlers) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(controller->responds_to(name));
        EXPECT_TRUE(controller->perform(name, Value("note")).value.is_nil());
    }
    // Presented, it appears as any controller does.
    auto root = std::make_shared<ui::ViewController>();
    ui::setRootViewController(window(), root);
    ASSERT_TRUE(root->presentViewController(controller, false));
    // The presentation is settled before the state is read, and the dismissal likewise, so that
    // the appearing flag is seen after the change and not during it.
    driver->settle();
    EXPECT_TRUE(controller->isAppearing());
    EXPECT_EQ(controller->view().window(), &window());
    ASSERT_TRUE(root->dismissViewControllerAnimated(false));
    driver->settle();
    EXPECT_FALSE(controller->isAppearing());
}

TEST_F(Spares, ThePresentationShortcuts) {
    auto root = std::make_shared<ui::ViewController>();
    ui::setRootViewController(window(), root);
    auto fresh = std::make_shared<ui::ViewController>();
    EXPECT_FALSE(vistel_isCurrentVisible(fresh.get()));
    // Being visible needs both a loaded view and a window. Preloading gives the first without the
    // second, so the answer is still false afterwards.
    vistel_preloadView(fresh.get());
    EXPECT_TRUE(fresh->isViewLoaded());
    EXPECT_FALSE(vistel_isCurrentVisible(fresh.get())) << "loaded but in no window";

    // Full screen, whatever style it had.
    fresh->setModalPresentationStyle(ui::ModalPresentationStyle::form_sheet);
    ASSERT_TRUE(vistel_presentFullScreenModalViewController(root.get(), fresh, false));
    driver->settle();
    EXPECT_EQ(fresh->modalPresentationStyle(), ui::ModalPresentationStyle::full_screen);
    EXPECT_TRUE(vistel_isCurrentVisible(fresh.get()));
    EXPECT_EQ(vistel_parentViewController(fresh.get()), root.get());
    ASSERT_TRUE(root->dismissViewControllerAnimated(false));
    driver->settle();

    // A form sheet of the view's own size, centred on the given container.
    auto sheet = std::make_shared<ui::ViewController>();
    // The odd height makes half of it fractional, 50.5, so the rounding of the sheet's position
    // can be seen.
    sheet->view().setFrame(ui::Rect(0, 0, 200, 101));
    auto container = std::make_shared<ui::View>(ui::Rect(0, 0, 120, 80));
    ASSERT_TRUE(vistel_presentModalViewControllerWithFormSheet(root.get(), sheet, container.get(), false));
    EXPECT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::form_sheet);
    EXPECT_EQ(sheet->modalTransitionStyle(), ui::ModalTransitionStyle::cover_vertical);
    ASSERT_NE(sheet->view().superview(), nullptr);
    // The container's middle is (60, 40), so x = 60 - 100 = -40 and y = 40 - 50.5 = -10.5. That is
    // cut towards zero to -10; rounding down would give -11.
    EXPECT_EQ(sheet->view().superview()->frame(), ui::Rect(-40, std::trunc(40 - 50.5f), 200, 101));
    EXPECT_EQ(vistel_parentViewController(sheet.get()), root.get());
    ASSERT_TRUE(root->dismissViewControllerAnimated(false));
    driver->settle();
    // Without a container: the presenter's own view.
    ASSERT_TRUE(vistel_presentModalViewControllerWithFormSheet(root.get(), sheet, false));
    // The same sheet is presented again, now without a container; the middle of the presenter's
    // bounds takes the place of the container's, with the same cut to whole points.
    const ui::Point centre = boundsCenter(&root->view());
    EXPECT_EQ(sheet->view().superview()->frame(),
              ui::Rect(std::trunc(centre.x - 100), std::trunc(centre.y - 50.5f), 200, 101));
    // Null is accepted by both helpers: there is no parent to return, and nothing is presented.
    EXPECT_EQ(vistel_parentViewController(nullptr), nullptr);
    EXPECT_FALSE(vistel_presentFullScreenModalViewController(root.get(), nullptr, false));
}

}  // namespace
