// Sharing a movie from a stand-in detail page over the loopback stand-in of
// the services: the share sheet and its buttons, the microblog sign-in page
// and its link, the post editor with its counter, the posts and their
// toasts, the sign-in records in a temporary secret store, the chat app's
// cards, answers and requests through the app's URL notifications, and the
// small-window player paused and resumed through the recording facade.
// Every request must have reached the stand-in on 127.0.0.1. Snapshots:
// share_sheet, share_signin and share_editor, with their dumps.
#include "iVistelUI/MyShare/UI/DetailShareViewController.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/foundation/app_life.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/secret_store.h"
#include "host/ui/alert_view.h"
#include "host/ui/application.h"
#include "host/ui/label.h"
#include "host/ui/view_dump.h"
#include "host/ui/web_page.h"
#include "host/ui/web_view.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI/Common/ZVPopPanalController.h"
#include "iVistelUI/MyShare/UI/ShareSupport.h"
#include "iVistelUI/MyShare/UI/SinaWeiboManager.h"
#include "iVistelUI/MyShare/UI/TCWeiboMananger.h"
#include "iVistelUI/MyShare/UI/WeChatManager.h"
#include "iVistelUI/MyShare/UI/WeiboPublishViewController.h"
#include "iVistelUI/support/screen_harness.h"
#include "support/share_services.h"

namespace {

using fnd::Value;

// The keys and secrets go into the engine's settings through Configure, and the tests compare the
// first service's pair with the fields its sign-in and token requests carry.
constexpr const char* kSinaKey = "7318946620";
constexpr const char* kSinaSecret = "e13386259506c4b262bbf18ffc120208";
// The second service's URL scheme is "TC" followed by this key. The opening-URL test spells that
// scheme out as a literal, so a changed key has to be changed there too.
constexpr const char* kTencentKey = "462937058";
constexpr const char* kTencentSecret = "0bea072b22136e80628ecd093d3722b5";
// Besides naming the app on each card, this is the scheme of the URLs that bring the chat app's
// answers and requests back, as in kAppId + "://resp?errcode=0".
constexpr const char* kAppId = "wx3a71c09b52d4e68f";
constexpr const char* kPlayUrl = "http://m.example.test/movie/42/1";

// The detail page's stand-in: a plain page that counts the sheet's closings.
class StandInDetailPage : public fnd::Subclass<StandInDetailPage, ui::ViewController> {
public:
    // The class object is a function-local static, built on first use and shared by all instances.
    // The operation is registered by name, which is how the sheet's delegate call finds its way to
    // the counter.
    static const fnd::Class& class_info() {
        static const fnd::Class cls =
            fnd::Class::make<StandInDetailPage, ui::ViewController>("StandInDetailPage", [](auto& ops) {
                ops.def("shareMenuCanceled", [](StandInDetailPage& p) { ++p.cancels; });
            });
        return cls;
    }
    void loadView() override {
        // The root view is 460 high below the top 20 points, and OpenSheet relies on that height
        // to put the sheet at its foot.
        auto root = std::make_shared<ui::View>(ui::Rect(0, 20, 320, 460));
        root->setBackgroundColor(ui::Color::rgba255(30, 34, 40));
        auto title = std::make_shared<ui::Label>(ui::Rect(10, 190, 300, 30));
        title->setTextColor(ui::Color::white());
        title->setBackgroundColor(ui::Color::clear());
        title->setText(fnd::UString("影片详情"));
        root->addSubview(title);
        setView(root);
    }
    // Goes up by one for each "shareMenuCanceled" the page receives. The tests expect 1 after a
    // tap on a service button, so choosing a service also closes the sheet.
    int cancels = 0;
};

// Owns everything a share touches: the loopback services, the secret store, the page and the
// sheet. SetUp starts no engine; a test calls Configure for that, and leaving the call out is
// itself a tested case.
class ShareSheetTest : public screen_test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        UseTheme(QN_RESOURCES_DIR);
        // Started before any test body runs because Configure builds its settings from the
        // services' addresses.
        ASSERT_TRUE(services.start());
        store = std::make_unique<fnd::SecretStore>(root + "/share_secrets.plist");
        // The sharing code gets a plain pointer while the fixture keeps ownership, so TearDown has
        // to take the pointer back before the store is destroyed.
        setShareSecretStore(store.get());
        opened = root + "/opened.txt";
        const std::string opener = root + "/opener.sh";
        // The opener is a small shell script that appends its first argument as one line to
        // opened.txt. A URL the app opens outside itself is thereby recorded for Opened() and no
        // browser starts.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " << opened << "\n";
        // A file written through ofstream is not executable, so the owner's execute right is added
        // before the script is named as the opener.
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        fnd::Application::shared().set_url_opener(opener);
        page = std::make_shared<StandInDetailPage>();
        ui::setRootViewController(window(), page);
        // The UI layer's window is the app's first window, as at start-up.
        ui::Application::shared().resetWindows();
        window().makeKeyAndVisible();
        driver->settle();
    }
    void TearDown() override {
        // The managers are shared objects that would outlive the test. They are released while the
        // store, the page and the services still exist, and the next test then makes its own over
        // its own store.
        SinaWeiboManager::releaseSharedManager();
        TCWeiboMananger::releaseSharedManager();
        WeChatManager::releaseSharedManager();
        setShareSecretStore(nullptr);
        // Opener processes may still be running and writing to the test's directory, so they are
        // waited for before the opener is set back.
        fnd::Application::shared().wait_for_openers();
        fnd::Application::shared().set_url_opener("/usr/bin/xdg-open");
        // The window lets go of the page first; the resets below then drop the fixture's own
        // references to the sheet and the page.
        ui::setRootViewController(window(), nullptr);
        sheet.reset();
        page.reset();
        // Whatever reached the stand-in came from the loopback address.
        for (const test_support::ShareRequest& r : services.requests()) EXPECT_EQ(r.peer, "127.0.0.1") << r.path;
        services.stop();
        ScreenTest::TearDown();
    }

    // The engine's settings: both microblog services on the stand-in, and
    // the chat app with its bridge there unless told otherwise.
    void Configure(bool bridge = true) {
        // Each setting is one "name=value" line. The lines of both services and of the chat app
        // are gathered in one list because the engine takes them all at its start.
        std::vector<std::string> lines = services.settings("sina", kSinaKey, kSinaSecret);
        for (const std::string& l : services.settings("tencent", kTencentKey, kTencentSecret)) lines.push_back(l);
        lines.push_back(std::string("share.wechat.app_id=") + kAppId);
        lines.push_back("share.wechat.install_url=" + services.url("/wechat/install"));
        // Without this line the chat app counts as not installed, which the install-page test
        // uses.
        if (bridge) lines.push_back("share.wechat.bridge_url=" + services.url("/wechat/send"));
        ASSERT_TRUE(StartEngine(lines));
    }
    // With the default subtitle the data yields exactly kEditorText in the editor. An empty poster
    // path means the movie has no picture of its own.
    static std::shared_ptr<MovieShareData> Movie(const char* subTitle = "第1集", const std::string& poster = "") {
        auto data = std::make_shared<MovieShareData>();
        data->movieId = 42;
        data->title = fnd::UString("星际旅程");
        data->subTitle = fnd::UString(subTitle);
        data->breif = fnd::UString("一段穿越星海的旅程。");
        data->playUrl = fnd::UString(kPlayUrl);
        data->posterPath = fnd::UString(poster);
        return data;
    }
    // The sheet slid up over the foot of the page, as the detail menu does.
    void OpenSheet(std::shared_ptr<MovieShareData> data = Movie()) {
        // One sheet serves the whole test, since choosing a service only takes its view off the
        // page. Delegate, data and frame are set again on each opening, so a loop over cases can
        // pass different movies.
        if (!sheet) sheet = std::make_shared<DetailShareViewController>();
        sheet->setDelegate(page);
        sheet->setShareData(std::move(data));
        // The frame ends at 260 + 200 = 460, the height of the page's root view.
        sheet->view().setFrame(ui::Rect(0, 260, 320, 200));
        page->view().addSubview(sheet->viewRef());
        driver->settle();
    }
    // Turns the loop (the HTTP client answers on it) until the condition holds; 10 s at most.
    bool WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 10000; ++i) {
            driver->runPosted();
            if (done()) return true;
            usleep(1000);
        }
        // Asked once more after the last sleep, so an answer that arrived during it still counts.
        return done();
    }
    // The message of the timed panel in the application's first window; "" when none shows.
    std::string Toast() {
        std::vector<std::shared_ptr<ui::Window>> windows = ui::Application::shared().windows();
        if (windows.empty()) return "";
        ui::View* panel = ui::findViewByTag(*windows.front(), ZVPopPanalController::kTimedPanelTag);
        if (!panel) return "";
        for (ui::View* v : ui::findViewsByClass(*panel, "UILabel"))
            if (auto* l = dynamic_cast<ui::Label*>(v); l && !l->text().empty()) return l->text().utf8();
        return "";
    }
    // The sign-in page presented over the detail page, its service page loaded.
    ui::WebView* SignInPage() {
        ui::ViewController* presented = page->presentedViewController();
        if (!presented) return nullptr;
        std::vector<ui::View*> webs = ui::findViewsByClass(presented->view(), "UIWebView");
        return webs.empty() ? nullptr : dynamic_cast<ui::WebView*>(webs.front());
    }
    // The sign-in page's service page loaded and the presentation over.
    bool WaitSignInPage() {
        const bool loaded = WaitFor([&] {
            // The presentation runs on the driver's clock, so each try moves it by 0.05 s;
            // otherwise WaitFor would turn the loop without the animation progressing.
            driver->advance(0.05);
            ui::WebView* web = SignInPage();
            if (!web || web->isLoading()) return false;
            for (ui::View* v : ui::findViewsByClass(*web, "UIWebDocumentView"))
                for (const ui::WebLink& link : dynamic_cast<ui::WebPageView&>(*v).links())
                    if (link.text == "授权") return true;
            return false;
        });
        driver->settle();
        return loaded;
    }
    // The sheet may keep its editor after it closes, so an editor counts only while its view is
    // loaded and sits in a superview. Null thus means "not on screen", whether it was never made
    // or has been closed.
    WeiboPublishViewController* Editor() {
        WeiboPublishViewController* editor = sheet ? sheet->publishViewController() : nullptr;
        return editor && editor->isViewLoaded() && editor->view().superview() ? editor : nullptr;
    }
    // Zero until a player facade exists, so tests can take a count before an action and compare
    // differences rather than totals.
    size_t PlayerCalls(const char* op) { return facade() ? facade()->count(op) : 0; }
    std::vector<std::string> Opened() {
        // The script runs in its own process, so the file is complete only once the openers have
        // ended. If nothing was opened the file does not exist and the list is empty.
        fnd::Application::shared().wait_for_openers();
        std::ifstream in(opened);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // A stored record of a service that will not expire during the test.
    void StoreRecord(const std::string& service) {
        // One day (86400 s) past the test's wall-clock base, far beyond the few seconds a test
        // advances. The items are stored as text, as the sign-in leaves them.
        const std::string expiry = std::to_string(screen_test::kWallBase + 86400);
        if (service == "sina") {
            store->set(SinaWeiboManager::kAccessTokenItem, "stored-sina");
            store->set(SinaWeiboManager::kUserIdItem, "1001");
            store->set(SinaWeiboManager::kExpireTimeItem, expiry);
        } else {
            store->set(TCWeiboMananger::kAccessTokenItem, "stored-tencent");
            store->set(TCWeiboMananger::kUserIdItem, "1001");
            // The second service keeps a fourth item, the open key, next to the three that both
            // services have.
            store->set(TCWeiboMananger::kOpenKeyItem, "open-1001");
            store->set(TCWeiboMananger::kExpireTimeItem, expiry);
        }
    }

    test_support::ShareServices services;
    std::unique_ptr<fnd::SecretStore> store;
    std::string opened;
    std::shared_ptr<StandInDetailPage> page;
    std::shared_ptr<DetailShareViewController> sheet;
};

// The text the editor starts with for Movie(). Its weight is 28: ten wide characters make 10, the
// two # signs, the digit and the space make 2, and the address's 32 characters make 16. The
// counter then starts at 140 - 28 = 112.
const std::string kEditorText = std::string("我正在看#星际旅程#第1集 ") + kPlayUrl;

// The main road: not signed in, the sign-in page over the detail page, its
// link signs in, the editor, the post; a manager made afresh then finds the
// stored record and opens the editor at once.
TEST_F(ShareSheetTest, SinaSignsInThroughThePageAndPublishes) {
    Configure();
    SetPlayerPlaying(true);
    OpenSheet();
    ASSERT_FALSE(Snapshot("share_sheet").empty());
    EXPECT_FALSE(SinaWeiboManager::isBoundToApplication());

    ASSERT_TRUE(driver->tapTag(DetailShareViewController::kSinaTag));
    EXPECT_EQ(PlayerCalls("s_pausePlayer"), 1u);
    EXPECT_EQ(page->cancels, 1);
    EXPECT_EQ(sheet->view().superview(), nullptr);
    ASSERT_TRUE(WaitSignInPage());
    ASSERT_FALSE(Snapshot("share_signin").empty());
    // The requests come back as a copy, so reading a field by name does not alter the record; a
    // missing field reads as an empty string and fails the comparison.
    std::vector<test_support::ShareRequest> asked = services.requestsTo("/sina/authorize");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].fields["client_id"], kSinaKey);
    EXPECT_EQ(asked[0].fields["redirect_uri"], services.redirect("sina"));
    EXPECT_EQ(asked[0].fields["response_type"], "code");

    ASSERT_TRUE(driver->tapLink(*SignInPage(), "授权"));
    ASSERT_TRUE(WaitFor([&] { return Editor() != nullptr; }));
    driver->settle();
    EXPECT_EQ(page->presentedViewController(), nullptr);
    // The redirect address was read, never fetched.
    EXPECT_TRUE(services.requestsTo("/sina/callback").empty());
    ASSERT_EQ(services.requestsTo("/sina/token").size(), 1u);
    EXPECT_EQ(services.requestsTo("/sina/token")[0].fields["client_secret"], kSinaSecret);
    WeiboPublishViewController& editor = *Editor();
    // Unlike the sign-in page, which is presented, the editor is a subview of the detail page.
    EXPECT_EQ(editor.view().superview().get(), &page->view());
    EXPECT_EQ(editor.titleLabel()->text().utf8(), "分享到新浪微博");
    EXPECT_EQ(editor.content()->text().utf8(), kEditorText);
    const int used = WeiboPublishViewController::characterCountOfString(editor.content()->text());
    EXPECT_EQ(editor.remindLabel()->text().utf8(), "还可以输入" + std::to_string(140 - used) + "字");
    ASSERT_FALSE(Snapshot("share_editor").empty());
    // The record is in the store and nowhere on screen.
    EXPECT_EQ(store->get(SinaWeiboManager::kAccessTokenItem), "token-sina-1");
    EXPECT_EQ(driver->dump().find("token-sina"), std::string::npos);

    ASSERT_TRUE(driver->tapTag(WeiboPublishViewController::kPublishTag));
    // The editor closes on the tap itself, before the service has answered; the outcome is told
    // later by the toast.
    EXPECT_EQ(Editor(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return !Toast().empty(); }));
    EXPECT_EQ(Toast(), "消息发送成功");
    std::vector<test_support::ShareRequest> posts = services.requestsTo("/sina/post");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].fields["status"], kEditorText);
    EXPECT_EQ(posts[0].fields["access_token"], "token-sina-1");
    // The player comes back half a second after the editor closed.
    const size_t resumed = PlayerCalls("s_resumePlayer");
    driver->advance(0.6);
    EXPECT_EQ(PlayerCalls("s_resumePlayer"), resumed + 1);

    // Releasing the manager drops what it holds in memory, so being bound afterwards can only come
    // from the stored record.
    SinaWeiboManager::releaseSharedManager();
    EXPECT_TRUE(SinaWeiboManager::isBoundToApplication());
    OpenSheet();
    ASSERT_TRUE(driver->tapTag(DetailShareViewController::kSinaTag));
    EXPECT_NE(Editor(), nullptr);
    // Still the one request from the first sign-in: the second opening asked for no new one.
    EXPECT_EQ(services.requestsTo("/sina/authorize").size(), 1u);
}

TEST_F(ShareSheetTest, TencentSignsInStoresFourItemsAndLogsOut) {
    Configure();
    EXPECT_EQ(TCWeiboMananger::urlSchemeString(), std::string("TC") + kTencentKey);
    OpenSheet();
    ASSERT_TRUE(driver->tapTag(DetailShareViewController::kTencentTag));
    ASSERT_TRUE(WaitSignInPage());
    ASSERT_TRUE(driver->tapLink(*SignInPage(), "授权"));
    ASSERT_TRUE(WaitFor([&] { return Editor() != nullptr; }));
    EXPECT_EQ(Editor()->titleLabel()->text().utf8(), "分享到腾讯微博");
    EXPECT_EQ(Editor()->content()->text().utf8(), kEditorText);
    EXPECT_EQ(store->get(TCWeiboMananger::kUserIdItem), "1001");
    EXPECT_EQ(store->get(TCWeiboMananger::kAccessTokenItem), "token-tencent-1");
    EXPECT_EQ(store->get(TCWeiboMananger::kOpenKeyItem), "open-1001");
    ASSERT_TRUE(store->get(TCWeiboMananger::kExpireTimeItem));
    // The expiry is an absolute wall-clock time kept as text: the test's base, plus the driver's
    // time so far, plus the hour the token lasts, with 5 s allowed for the steps in between.
    EXPECT_NEAR(std::stod(*store->get(TCWeiboMananger::kExpireTimeItem)), screen_test::kWallBase + driver->now() + 3600, 5);
    EXPECT_TRUE(TCWeiboMananger::sharedManager().isBoundToApplication());

    // Logging out must clear both places: the four stored items and the manager's own state. The
    // manager made after the release shows that nothing is left for it to read back.
    TCWeiboMananger::sharedManager().logout();
    for (const char* item : {TCWeiboMananger::kUserIdItem, TCWeiboMananger::kAccessTokenItem,
                             TCWeiboMananger::kExpireTimeItem, TCWeiboMananger::kOpenKeyItem})
        EXPECT_FALSE(store->get(item)) << item;
    EXPECT_FALSE(TCWeiboMananger::sharedManager().isBoundToApplication());
    TCWeiboMananger::releaseSharedManager();
    EXPECT_FALSE(TCWeiboMananger::sharedManager().isBoundToApplication());
}

// A stored record opens the editor at once; the post's outcome is a toast;
// the second service gets the text only.
TEST_F(ShareSheetTest, PublishOutcomesByService) {
    // The two cases of a service stand next to each other, the accepted post first. The wait on
    // the request count below depends on that order.
    struct Case {
        const char* service;
        int tag;
        bool refuse;
        const char* toast;
    } cases[] = {
        {"sina", DetailShareViewController::kSinaTag, false, "消息发送成功"},
        {"sina", DetailShareViewController::kSinaTag, true, "消息发送失败"},
        {"tencent", DetailShareViewController::kTencentTag, false, "消息发送成功"},
        {"tencent", DetailShareViewController::kTencentTag, true, "消息发送失败"},
    };
    Configure();
    StoreRecord("sina");
    StoreRecord("tencent");
    // Counts finished cases over both services, not posts to one path.
    size_t posted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.service) + (c.refuse ? " refused" : " taken"));
        // Set anew for each case, because the setting stays with the services until it is changed.
        services.setRefusePost(c.refuse);
        OpenSheet();
        ASSERT_TRUE(driver->tapTag(c.tag));
        ASSERT_NE(Editor(), nullptr);
        Editor()->content()->setText(fnd::UString("好片推荐"));
        ASSERT_TRUE(driver->tapTag(WeiboPublishViewController::kPublishTag));
        const std::string path = "/" + std::string(c.service) + "/post";
        // Each service posts twice, so its expected count is posted % 2 + 1: the cases with posted
        // 0, 1, 2 and 3 expect 1, 2, 1 and 2 requests on their path. The toast is awaited as well,
        // since it appears only after the answer has been read.
        ASSERT_TRUE(WaitFor([&] { return services.requestsTo(path).size() == posted % 2 + 1 && !Toast().empty(); }));
        EXPECT_EQ(Toast(), c.toast);
        test_support::ShareRequest post = services.requestsTo(path).back();
        EXPECT_EQ(post.fields["status"], "好片推荐");
        EXPECT_EQ(post.fields["access_token"], "stored-" + std::string(c.service));
        // Absence is asked with count, because reading a missing field by name would add it as an
        // empty one.
        EXPECT_EQ(post.fields.count("pic"), 0u);
        driver->advance(2.1);  // the toast goes
        ++posted;
    }
    EXPECT_TRUE(services.requestsTo("/sina/authorize").empty());
    EXPECT_TRUE(services.requestsTo("/tencent/authorize").empty());
}

TEST_F(ShareSheetTest, EmptyTextSendsNothingAndTheEditorStays) {
    Configure();
    StoreRecord("sina");
    OpenSheet();
    ASSERT_TRUE(driver->tapTag(DetailShareViewController::kSinaTag));
    ASSERT_NE(Editor(), nullptr);
    Editor()->content()->setText(fnd::UString(""));
    ASSERT_TRUE(driver->tapTag(WeiboPublishViewController::kPublishTag));
    EXPECT_NE(Editor(), nullptr);
    // Gives a delayed post or toast a second of the driver's time to appear before both are ruled
    // out.
    driver->advance(1);
    EXPECT_TRUE(services.requestsTo("/sina/post").empty());
    EXPECT_EQ(Toast(), "");
}

// A sign-in that does not come through: refused by the service, closed by
// the user, or answered with another sign-in's state (never exchanged).
// The second service always tells "授权失败", the first only with an error;
// the player is back at once (first service) or 0.5 s later (second).
TEST_F(ShareSheetTest, FailedSignInResumesThePlayer) {
    // refused: the service is told to turn the sign-in down and the link is tapped. closed: the
    // page's cancel button is tapped. forged: a redirect address with a code but a foreign state
    // is loaded into the page.
    enum class How { refused, closed, forged };
    struct Case {
        const char* service;
        int tag;
        How how;
        const char* toast;
        bool resumedAtOnce;
    } cases[] = {
        {"sina", DetailShareViewController::kSinaTag, How::refused, "授权失败", true},
        {"sina", DetailShareViewController::kSinaTag, How::closed, "", true},
        {"sina", DetailShareViewController::kSinaTag, How::forged, "授权失败", true},
        {"tencent", DetailShareViewController::kTencentTag, How::refused, "授权失败", false},
        {"tencent", DetailShareViewController::kTencentTag, How::closed, "授权失败", false},
    };
    Configure();
    SetPlayerPlaying(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.service) + " " + std::to_string(int(c.how)));
        // Set before the sheet opens, so the sign-in page is already served under the right
        // setting; the other two ways run against a service that would accept.
        services.setRefuseSignIn(c.how == How::refused);
        OpenSheet();
        ASSERT_TRUE(driver->tapTag(c.tag));
        ASSERT_TRUE(WaitSignInPage());
        // Taken once the page has loaded, so the pause that opened it and the earlier cases do not
        // enter the differences below.
        const size_t resumed = PlayerCalls("s_resumePlayer");
        switch (c.how) {
            case How::refused: ASSERT_TRUE(driver->tapLink(*SignInPage(), "授权")); break;
            case How::closed: ASSERT_TRUE(driver->tapText("取消")); break;
            case How::forged:
                // The address has the form of a successful answer and differs only in its state,
                // so the missing token request below shows that the state is compared before the
                // code is used.
                SignInPage()->loadRequest(
                    ui::URLRequest::requestWithURL(services.redirect(c.service) + "?code=code-sina&state=forged"));
                break;
        }
        // Read without waiting: the outcome is already told when the tap or the load returns.
        EXPECT_EQ(Toast(), c.toast);
        EXPECT_EQ(PlayerCalls("s_resumePlayer"), resumed + (c.resumedAtOnce ? 1 : 0));
        driver->advance(0.6);
        // The total is one resume in either case. The first service goes 1 and stays at 1 after
        // the 0.6 s; the second goes from 0 to 1. A second, delayed resume after an immediate one
        // would show up here.
        EXPECT_EQ(PlayerCalls("s_resumePlayer"), resumed + 1);
        driver->settle();
        EXPECT_EQ(page->presentedViewController(), nullptr);
        EXPECT_EQ(Editor(), nullptr);
        EXPECT_TRUE(services.requestsTo("/" + std::string(c.service) + "/token").empty());
        // Lets the toast run out, so the next case does not read this one's message.
        driver->advance(2.1);
    }
    EXPECT_FALSE(SinaWeiboManager::isBoundToApplication());
    EXPECT_FALSE(TCWeiboMananger::sharedManager().isBoundToApplication());
}

// No address, key or app id is built in: without settings nothing is
// presented or sent, and the sign-ins fail at once.
TEST_F(ShareSheetTest, NothingWithoutSettings) {
    // Configure is not called in this test, so the engine's settings are absent altogether.
    EXPECT_FALSE(SinaWeiboManager::isBoundToApplication());
    EXPECT_FALSE(TCWeiboMananger::sharedManager().isBoundToApplication());
    EXPECT_FALSE(WeChatManager::isWeChatInstall());
    EXPECT_EQ(TCWeiboMananger::urlSchemeString(), "TC");
    for (int tag : {DetailShareViewController::kSinaTag, DetailShareViewController::kTencentTag}) {
        SCOPED_TRACE(tag);
        OpenSheet();
        ASSERT_TRUE(driver->tapTag(tag));
        EXPECT_EQ(Toast(), "授权失败");
        driver->settle();
        EXPECT_EQ(page->presentedViewController(), nullptr);
        EXPECT_EQ(Editor(), nullptr);
        driver->advance(2.1);
    }
    // The services are up and would have recorded a request, so the empty list means none was sent
    // to them.
    EXPECT_TRUE(services.requests().empty());
}

// The counter weighs a code point below U+0100 a half and any other one whole.
TEST_F(ShareSheetTest, CounterWeighsCharacters) {
    // Builds texts that end exactly on the limit or one character past it.
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // Halves are summed and then rounded up: 281 letters weigh 140.5 and count as 141, one letter
    // alone counts as 1, and two count as 1 together. The emoji is a single code point, so with
    // one letter it weighs 1.5 and counts as 2. Past 140 the counter tells the excess, 141 - 140 =
    // 1.
    struct Case {
        std::string text;
        int count;
        const char* counter;
    } cases[] = {
        {repeat("影", 140), 140, "还可以输入0字"}, {repeat("影", 141), 141, "超过1字"},
        {repeat("a", 280), 140, "还可以输入0字"},  {repeat("a", 281), 141, "超过1字"},
        {"一", 1, "还可以输入139字"},              {"一一", 2, "还可以输入138字"},
        {"😀", 1, "还可以输入139字"},              {"a😀", 2, "还可以输入138字"},
        {"é", 1, "还可以输入139字"},               {"éé", 1, "还可以输入139字"},
        {"", 0, "还可以输入140字"},
    };
    Configure();
    StoreRecord("sina");
    OpenSheet();
    ASSERT_TRUE(driver->tapTag(DetailShareViewController::kSinaTag));
    ASSERT_NE(Editor(), nullptr);
    WeiboPublishViewController& editor = *Editor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 12));
        EXPECT_EQ(WeiboPublishViewController::characterCountOfString(fnd::UString(c.text)), c.count);
        editor.content()->setText(fnd::UString(c.text));
        // The change is reported to the editor directly, so the counter is worked out for this
        // text before it is read on the next line.
        editor.textViewDidChange(*editor.content());
        EXPECT_EQ(editor.remindLabel()->text().utf8(), c.counter);
    }
}

TEST_F(ShareSheetTest, WeChatMissingOffersTheInstallPage) {
    // The app id and the install address are set, but no bridge address.
    Configure(/*bridge=*/false);
    EXPECT_FALSE(WeChatManager::isWeChatInstall());
    OpenSheet();
    ASSERT_TRUE(driver->tapTag(DetailShareViewController::kWechatTag));
    EXPECT_EQ(page->cancels, 1);
    std::vector<std::shared_ptr<ui::AlertView>> alerts = ui::shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(alerts[0]->title());
    EXPECT_EQ(alerts[0]->message()->utf8(), DetailShareViewController::kNotInstalledMessage);
    ASSERT_EQ(alerts[0]->numberOfButtons(), 2);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1)->utf8(), "马上下载");
    alerts[0]->buttonTapped(1);
    driver->settle();
    // The install page goes out through the opener script as a single URL and not as a request of
    // the app, which is why the services below have seen nothing.
    EXPECT_EQ(Opened(), std::vector<std::string>{services.url("/wechat/install")});
    EXPECT_TRUE(services.requests().empty());
}

// Cards by scene; the answers come back through the app's opening URL and
// are told by the scene of the card and the answer's code.
TEST_F(ShareSheetTest, WeChatCardsAndAnswers) {
    // The card's title is the movie's title, a space and the subtitle, so an empty subtitle leaves
    // the trailing space. A code of 0 is told as success and -2 as failure, and the scene, 0 or 1,
    // picks which of the two wordings is used.
    struct Case {
        int tag;
        int code;
        const char* subTitle;
        const char* title;
        int scene;
        const char* toast;
    } cases[] = {
        {DetailShareViewController::kWechatTag, 0, "第1集", "星际旅程 第1集", 0, "成功分享到微信好友"},
        {DetailShareViewController::kWechatTag, -2, "第1集", "星际旅程 第1集", 0, "分享到微信好友失败"},
        {DetailShareViewController::kFriendTag, 0, "", "星际旅程 ", 1, "成功分享到微信朋友圈"},
        {DetailShareViewController::kFriendTag, -2, "", "星际旅程 ", 1, "分享到微信朋友圈失败"},
    };
    Configure();
    SetPlayerPlaying(true);
    // The poster file exists but cannot be decoded, so each card must fall back to the default
    // poster, checked below by its name and its size of 177x236.
    const std::string unreadable = root + "/broken_poster.jpg";
    std::ofstream(unreadable) << "not a picture";
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        // The code is chosen before the tap, because the answer to the card follows without any
        // further step by the test.
        services.setErrorCode(c.code);
        OpenSheet(Movie(c.subTitle, unreadable));
        const size_t paused = PlayerCalls("s_pausePlayer"), resumed = PlayerCalls("s_resumePlayer");
        ASSERT_TRUE(driver->tapTag(c.tag));
        EXPECT_EQ(PlayerCalls("s_pausePlayer"), paused + 1);
        ASSERT_TRUE(WaitFor([&] { return !Toast().empty(); }));
        EXPECT_EQ(Toast(), c.toast);
        std::vector<test_support::ShareRequest> cards = services.requestsTo("/wechat/send");
        // The assertion evaluates its arguments once, so the increment in it counts one card per
        // case.
        ASSERT_EQ(cards.size(), ++sent);
        std::map<std::string, std::string> card = cards.back().fields;
        EXPECT_EQ(card["appid"], kAppId);
        EXPECT_EQ(card["title"], c.title);
        EXPECT_EQ(card["description"], "一段穿越星海的旅程。");
        EXPECT_EQ(card["url"], kPlayUrl);
        EXPECT_EQ(card["scene"], std::to_string(c.scene));
        EXPECT_EQ(card["thumb"], DetailShareViewController::kDefaultPoster);
        EXPECT_EQ(card["thumb_size"], "177x236");
        EXPECT_EQ(WeChatManager::sharedManager().scene(), c.scene);
        // Brackets the half-second delay: nothing at 0.4 s, exactly one resume at 0.6 s. The last
        // 2 s let the toast go before the next case.
        driver->advance(0.4);
        EXPECT_EQ(PlayerCalls("s_resumePlayer"), resumed);
        driver->advance(0.2);
        EXPECT_EQ(PlayerCalls("s_resumePlayer"), resumed + 1);
        driver->advance(2);
    }
}

// What reaches the app as an opening URL: either notification carries the
// chat app's answers; another scheme is left alone; requests show alerts.
TEST_F(ShareSheetTest, WeChatOpeningURLs) {
    Configure();
    // Fetched before the first post, so the manager already exists when the notifications go out.
    WeChatManager& manager = WeChatManager::sharedManager();
    fnd::NotificationCenter& centre = fnd::NotificationCenter::default_center();
    const std::string ok = std::string(kAppId) + "://resp?errcode=0";
    for (const char* name : {AppDelegate::kOpenURLNotification, AppDelegate::kHandleOpenURLNotification}) {
        SCOPED_TRACE(name);
        centre.post(name, nullptr, Value(ok));
        // No card has been sent in this test, and the answer is told with the wording of scene 0.
        EXPECT_EQ(Toast(), "成功分享到微信好友");
        driver->advance(2.1);
    }
    centre.post(AppDelegate::kOpenURLNotification, nullptr, Value(std::string("TC462937058://resp?errcode=0")));
    // This scheme also begins with "wx", so the whole app id has to match and not just its prefix.
    centre.post(AppDelegate::kOpenURLNotification, nullptr, Value(std::string("wxother://resp?errcode=0")));
    EXPECT_EQ(Toast(), "");
    EXPECT_TRUE(ui::shownAlerts().empty());

    // The "showmsg" row shows that the query is percent-decoded (%E6%A0%87 becomes 标) and that the
    // thumbnail's length is copied into the text as given. Only the "getmsg" alert carries a tag
    // of its own; the others keep 0.
    struct Case {
        std::string url;
        const char* title;
        std::string message;
        int tag;
    } cases[] = {
        {std::string(kAppId) + "://getmsg", "微信请求App提供内容",
         "微信请求App提供内容，App要调用sendResp:GetMessageFromWXResp返回给微信", WeChatManager::kGetMessageAlertTag},
        {std::string(kAppId) + "://showmsg?title=%E6%A0%87&description=d&extinfo=x&thumblen=2048", "微信请求App显示内容",
         "标题：标 \n内容：d \n附带信息：x \n缩略图:2048 bytes\n\n", 0},
        {std::string(kAppId) + "://launch", "从微信启动", "这是从微信启动的消息", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Calls the handler directly instead of posting a notification, because its result,
        // whether the URL was handled, is part of what is checked.
        EXPECT_TRUE(manager.applicationOpenURL(Value(c.url)));
        std::vector<std::shared_ptr<ui::AlertView>> alerts = ui::shownAlerts();
        ASSERT_FALSE(alerts.empty());
        const ui::AlertView& alert = *alerts.back();
        EXPECT_EQ(alert.title()->utf8(), c.title);
        EXPECT_EQ(alert.message()->utf8(), c.message);
        EXPECT_EQ(alert.tag(), c.tag);
        ASSERT_EQ(alert.numberOfButtons(), 1);
        EXPECT_EQ(alert.buttonTitleAtIndex(0)->utf8(), "OK");
        // Closes the alert, so that the next case starts without it.
        alerts.back()->buttonTapped(0);
        driver->settle();
    }
    // The right scheme alone is not enough: a command the manager does not know is reported as not
    // handled.
    EXPECT_FALSE(manager.applicationOpenURL(Value(std::string(kAppId) + "://unknown")));
}

}  // namespace
