// The player facade: the small-window marker, the screen's presentation,
// the end routing with the store link, pause on a screen that does not
// play, the 4-inch picture path and the background view behind the video.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>

#include "PlayerComponent/Controller/NSBundle+Extension.h"
#include "PlayerComponent/Controller/VistelPlayerController.h"
#include "PlayerComponent/Controller/VistelPlayerViewController.h"
#include "PlayerComponent/Controller/VistelVideoBackgroundView.h"
#include "PlayerComponent/Controller/VistelVideoRect.h"
#include "host/device_info.h"
#include "host/foundation/app_life.h"
#include "player_screen_home.h"

namespace {

using fnd::Value;
using player_screen_test::PlayerScreenHome;

class Facade : public PlayerScreenHome {
protected:
    std::shared_ptr<VistelPlayerController> Make(const Value& params) {
        auto facade = std::make_shared<VistelPlayerController>();
        facade->perform("initWithParams:", params);
        facade->setDelegate(host);
        return facade;
    }
};

TEST_F(Facade, TheMarkerMakesASmallWindowAndLeavesTheParameters) {
    struct Case {
        Value params;
        bool small;
        size_t kept;
    };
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
        for (const Value& v : screen->videoParams().items()) EXPECT_NE(v.text(), "useSamllPlayer");
        EXPECT_EQ(facade->controller(), screen);
        EXPECT_EQ(screen->delegate(), facade);
        if (!c.small) {
            EXPECT_EQ(screen->modalPresentationStyle(), ui::ModalPresentationStyle::full_screen);
            EXPECT_EQ(screen->modalTransitionStyle(), ui::ModalTransitionStyle::cross_dissolve);
        }
        EXPECT_FALSE(facade->pause()) << "a screen that has loaded nothing does not play";
        EXPECT_EQ(facade->perform("isSmallWindownPlayerOnTheTop").value, Value(true));
    }
}

TEST_F(Facade, TheClassRegistryMakesTheFacadeByName) {
    registerVistelPlayerController();
    const fnd::Class* cls = ui::classNamed("VistelPlayerController");
    ASSERT_NE(cls, nullptr);
    fnd::Ref made = cls->create();
    ASSERT_NE(made, nullptr);
    const Value self = made->perform("initWithParams:", Value::array({Value(2), Value("/a.mkv")})).value;
    EXPECT_EQ(self.object(), made);
    EXPECT_NE(made->perform("viewController").value.object(), nullptr);
    ui::unregisterClassByName("VistelPlayerController");
}

TEST_F(Facade, TheEndRoutesToTheStoreOrEndsThePlayback) {
    // The opener records the link it is given.
    const std::string opened = root + "/opened.txt", opener = root + "/opener.sh";
    {
        std::ofstream script(opener);
        script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened << "'\n";
    }
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    fnd::Application::shared().set_url_opener(opener);
    ASSERT_TRUE(StartEngine({std::string(VistelPlayerController::kStoreLinkKey) + "=http://127.0.0.1:9/app",
                             std::string(VistelPlayerController::kReviewLinkKey) + "=http://127.0.0.1:9/review"}));

    auto facade = Make(Value::array({Value(0), Value(7)}));
    facade->perform("playerVideoEnd:", Value::array({Value(true), Value(false)}));
    fnd::Application::shared().wait_for_openers();
    std::string link;
    std::getline(std::ifstream(opened), link);
    EXPECT_EQ(link, "http://127.0.0.1:9/app");
    EXPECT_NE(facade->viewController(), nullptr) << "the store keeps the screen";
    EXPECT_EQ(host->count("playerVideoEnd:"), 0);

    facade->perform("playerVideoEnd:", Value::array({Value(false), Value("x")}));
    EXPECT_EQ(facade->viewController(), nullptr);
    EXPECT_EQ(facade->controller(), nullptr);
    EXPECT_EQ(host->last("playerVideoEnd:"), Value("x"));
    EXPECT_FALSE(facade->pause());

    auto second = Make(Value::array({Value(0), Value(7)}));
    second->perform("playerVideoEnd:", Value());
    EXPECT_EQ(second->viewController(), nullptr);
    EXPECT_EQ(host->count("playerVideoEnd:"), 2);
    EXPECT_TRUE(host->last("playerVideoEnd:").is_nil());
    fnd::Application::shared().set_url_opener("/usr/bin/xdg-open");
}

TEST_F(Facade, AFourInchPhoneGetsThe568hPathEvenWithoutTheFile) {
    const fnd::ResourceBundle* bundle = myResourcesBundle();
    ASSERT_NE(bundle, nullptr);
    const std::string plain = bundle->path_for("player_guide_1_iphone4", "png");
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(std::filesystem::exists(bundle->directory() + "/player_guide_1_iphone4-568h.png"));

    host::DeviceInfo info = host::read_host_device_info();
    std::snprintf(info.model, sizeof info.model, "iPhone");
    info.screen_scale = 2;
    info.frame_width = 320, info.frame_height = 480;
    host::set_device_info(&info);
    EXPECT_EQ(qn_pathForResource(*bundle, "player_guide_1_iphone4", "png"), plain);
    info.frame_height = 568;
    host::set_device_info(&info);
    EXPECT_EQ(qn_pathForResource(*bundle, "player_guide_1_iphone4", "png"),
              bundle->directory() + "/player_guide_1_iphone4-568h.png");
    EXPECT_EQ(qn_pathForResource(*bundle, "no_such_picture", "png"), "");
    host::set_device_info(nullptr);
}

TEST(VideoRect, CopiesTheFourValues) {
    const ZS_RECT src{-1, 2, 0x7fffffff, -0x7fffffff};
    ZS_RECT dst{};
    EXPECT_EQ(copy_video_rect(&dst, &src), &dst);
    EXPECT_EQ(std::memcmp(&dst, &src, sizeof dst), 0);
}

std::shared_ptr<ui::Image> Picture(int w, int h) {
    return ui::Image::with_bitmap(ui::Bitmap::make(w, h), 1);
}

TEST(VideoBackgroundView, PicturesAreLaidByTheirRulesAndNoneHidesThem) {
    auto view = VistelVideoBackgroundView::initWithFrame(ui::Rect(0, 0, 480, 320));
    ASSERT_NE(view->contentView(), nullptr);
    EXPECT_EQ(view->contentView()->tag(), VistelVideoBackgroundView::kContentTag);
    EXPECT_EQ(view->subviews().front(), view->contentView());

    // Full layout: the large one half size, 20 above the middle; the small one by its formula.
    view->setBackgroundImageWithLargeImage(Picture(200, 100), Picture(40, 20), false);
    EXPECT_FALSE(view->contentView()->isHidden());
    EXPECT_EQ(view->imageView()->frame(), ui::Rect(190, 115, 100, 50));
    EXPECT_EQ(view->imageView2()->frame(), ui::Rect((100 - 20) / 2.0f, (50 - 10) / 2.0f, 20, 10));
    EXPECT_EQ(view->contentView()->subviews().back(), view->imageView2());

    // Small window: the small one centred at (160, 90).
    view->setBackgroundImageWithLargeImage(Picture(200, 100), Picture(40, 20), true);
    EXPECT_EQ(view->imageView2()->center(), (ui::Point{160, 90}));
    auto large = view->imageView(), small = view->imageView2();

    view->setBackgroundImageWithLargeImage(nullptr, nullptr, true);
    EXPECT_TRUE(view->contentView()->isHidden());
    EXPECT_EQ(view->imageView(), large);
    EXPECT_EQ(large->superview(), view->contentView());
    EXPECT_EQ(small->superview(), view->contentView());

    view->setBackgroundImage(Picture(100, 60));
    EXPECT_FALSE(view->contentView()->isHidden());
    EXPECT_EQ(large->superview(), nullptr) << "the old large picture goes";
    EXPECT_EQ(view->imageView()->frame(), ui::Rect(215, 125, 50, 30));
    view->setBackgroundImage(nullptr);
    EXPECT_TRUE(view->contentView()->isHidden());
}

}  // namespace
