// The in-app web page over two sample services on loopback, the first one
// the app's service: the link filter as one table through the web view's
// delegate call (what is refused, the return address and bar style after,
// what plays through the player layer and its recording facade, what opens
// outside, what goes to the local library, what is requested); commands only
// from the service's or the first address's host; a tapped play link end to
// end on both services; the back button with and without going back; the
// tab-switch blanking; the bar styles' layout and their snapshots.
#include "iVistelUI/Common/QNWebViewController.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNServiceHosts.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/app_life.h"
#include "host/foundation/http_client.h"
#include "host/foundation/notification_center.h"
#include "host/ui/navigation.h"
#include "iVistelUI/support/screen_harness.h"
#include "support/recording_url_opener.h"
#include "support/sample_service.h"

namespace {

using fnd::Value;

constexpr const char* kLinks = "/web/links.html";
constexpr const char* kNext = "/web/next.html";

// The service's host (127.0.0.1:port) of an address of it.
std::string HostOf(const test_support::SampleService& s) { return "127.0.0.1:" + std::to_string(s.port()); }

// Each test starts with two running services and a navigation stack holding a plain root
// controller. Only the first service is entered as the app's own; the other stands for a foreign
// host. Pages are pushed above the root, so "the page left" can be checked as the root being on
// top again.
class WebPageTest : public screen_test::ScreenTest {
protected:
    // The centre's default answers: the device is not abroad and a download request returns nil.
    // Tests change the first with setAnswer and count the calls of the second with callsOf.
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        return {{"getIsAboardIp:", Value(false)}, {"reqDownloadTarvoMovie:", Value()}};
    }

    void SetUp() override {
        ScreenTest::SetUp();
        UseTheme(QN_RESOURCES_DIR);
        // The services must run before the hosts are set, because HostOf needs the port. A failure
        // here is fatal, so the test body does not run without them.
        ASSERT_TRUE(service.start()) << service.error();
        ASSERT_TRUE(other.start()) << other.error();
        QNServiceHosts hosts;
        // All four hosts name the first service, so no address of the other one counts as the
        // app's.
        hosts.api_host = hosts.data_host = hosts.picture_host = hosts.movie_picture_host = HostOf(service);
        QNSetServiceHosts(hosts);
        // Outside openings land in a file, one address a line.
        opener = std::make_unique<test_support::RecordingUrlOpener>(root);
        // An empty controller at the bottom of the stack gives the page something to leave to.
        host = std::make_shared<ui::ViewController>();
        nav = ui::NavigationController::withRoot(host);
        nav->setNavigationBarHidden(true);  // as on the tabs' stacks
        ui::setRootViewController(window(), nav);
        driver->settle();
    }
    // Undoes SetUp from the top down: the window lets go of the stack before the stack and its
    // root are released, and the base class comes last because the window is still needed until
    // then.
    void TearDown() override {
        opener.reset();
        QNSetServiceHosts({});
        ui::setRootViewController(window(), nullptr);
        nav.reset();
        host.reset();
        ScreenTest::TearDown();
    }

    // Turns the loop until the page's web view has no load under way (10 s at most).
    bool WaitLoaded(QNWebViewController& page) {
        // The services answer over real sockets, so real time has to pass; each turn runs what was
        // posted and then sleeps a millisecond. If no load has begun yet the loop ends at once and
        // the answer is true, so call this only after the load was started.
        for (int i = 0; i < 10000 && page.webView()->isLoading(); ++i) {
            driver->runPosted();
            usleep(1000);
        }
        driver->settle();
        return !page.webView()->isLoading();
    }
    // A page of the first service pushed on the stack and loaded.
    std::shared_ptr<QNWebViewController> Pushed(const std::string& path, int style = 0) {
        auto page = QNWebViewController::initWithURL(service.url(path));
        // Set before the push, so the page is built with this style already in place.
        page->setTopBarStyle(style);
        nav->pushViewController(page, false);
        driver->settle();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. A page that did not finish loading is still returned.
        EXPECT_TRUE(WaitLoaded(*page));
        return page;
    }
    // The filter's answer to a link tapped on the page.
    static bool Ask(QNWebViewController& page, const std::string& url) {
        // Calls the delegate method directly, so the web view itself loads nothing. True means the
        // link may load, false that the filter refused it, whether or not it acted on the link.
        return page.webViewShouldStartLoadWithRequest(*page.webView(), ui::URLRequest::requestWithURL(url),
                                                      ui::WebViewNavigationType::link_clicked);
    }
    std::vector<std::string> Opened() const { return opener->opened(); }
    // The parameters of the plays started since madeBefore facades were made.
    static std::vector<Value> PlaysSince(size_t madeBefore) {
        // The list of facades keeps growing and holds weak references. Entries before madeBefore
        // belong to earlier plays, and a facade that is already gone is skipped, so read the plays
        // while their facades are alive.
        std::vector<Value> plays;
        auto& made = shell_test::RecordingPlayerFacade::made();
        for (size_t i = madeBefore; i < made.size(); ++i)
            if (auto f = made[i].lock()) plays.push_back(f->params);
        return plays;
    }

    test_support::SampleService service, other;
    std::unique_ptr<test_support::RecordingUrlOpener> opener;
    std::shared_ptr<ui::ViewController> host;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(WebPageTest, TheLinkFilterObeysCommandsAtTheStartOfTheAddress) {
    const std::string base = "http://" + HostOf(service);
    // The address of the clip played abroad when no setting names another.
    const std::string clip = base + "/vistel_demo/vistel_350.flv";
    const Value none;
    struct Case {
        const char* what;
        std::string link;
        int style;
        bool abroad;
        bool refused;
        // Empty means the page has no return address, which is different from an empty string.
        std::optional<std::string> preURL;
        // A return address ending in "///showtop" turns style 0 into 1 but leaves 2 alone; without
        // that ending, style 1 becomes 0.
        int styleAfter;
        // The parameters are a number, the address and the title. The number is 9 for the link's
        // own video and 7 for the clip played abroad.
        Value play;  // nil: nothing plays
        std::vector<std::string> openedOutside;
        bool library;
        // The order differs from the link's: for the parts address, title, 2, 3 the request gets
        // title, 2, address, 3. Missing parts arrive as empty strings.
        Value download;  // nil: no request
    };
    const Case cases[] = {
        {"return address with the bar shown", "total://preurl//" + base + "/web/next.html///showtop", 0, false, false,
         base + "/web/next.html", 1, none, {}, false, none},
        {"style 2 stays", "total://preurl//a.example/back///showtop", 2, false, false, "a.example/back", 2, none, {},
         false, none},
        {"return address without the bar", "total://preurl://a.example/back", 1, false, false, "a.example/back", 0,
         none, {}, false, none},
        {"return address not at the start", base + "/web/next.html?to=total://preurl//x///showtop", 0, false, false,
         std::nullopt, 0, none, {}, false, none},
        {"vodvistel refused", "vodvistel://http//a.example/v.mp4", 0, false, true, std::nullopt, 0, none, {}, false,
         none},
        {"app store outside", "appstore://http//apps.example/id42", 0, false, true, std::nullopt, 0, none,
         {"http://apps.example/id42"}, false, none},
        {"web video", "playertrovend://http//a.example/v.flv///%E6%BC%94%E7%A4%BA///x///y", 0, false, true,
         std::nullopt, 0, Value::array({9, "http://a.example/v.flv", "演示"}), {}, false, none},
        {"web video abroad: the notice clip", "playertrovend://http//a.example/v.flv///%E6%BC%94%E7%A4%BA", 0, true,
         true, std::nullopt, 0, Value::array({7, clip, "仅限中国大陆地区使用"}), {}, false, none},
        {"web video without title", "playertrovend://http://a.example/v.flv", 0, false, true, std::nullopt, 0,
         Value::array({9, "http://a.example/v.flv", ""}), {}, false, none},
        {"web video with a return address", "playertrovend://http//a.example/v.flv///t///2///3///preurl=b.example/r",
         0, false, true, "b.example/r", 0, Value::array({9, "http://a.example/v.flv", "t"}), {}, false, none},
        {"play pattern in the query loads", base + "/web/next.html?u=playertrovend://http//a.example/v.flv", 0, false,
         false, std::nullopt, 0, none, {}, false, none},
        {"download request", "downloadmovie://http//a.example/f.mp4///%E7%89%87///2///3", 0, false, true,
         std::nullopt, 0, none, {}, false, Value::array({"片", "2", "http://a.example/f.mp4", "3"})},
        {"download request, parts missing", "downloadmovie://http://a.example/f.mp4", 0, false, true, std::nullopt,
         0, none, {}, false, Value::array({"", "", "http://a.example/f.mp4", ""})},
        {"local library", "localtrovnd://local_file", 0, false, true, std::nullopt, 0, none, {}, true, none},
        {"local library after any scheme", "vistel://local_file/list", 0, false, true, std::nullopt, 0, none, {},
         true, none},
        {"local file text in the query loads", base + "/web/next.html?from=localtrovnd://local_file", 0, false,
         false, std::nullopt, 0, none, {}, false, none},
        {"plain page", base + "/web/next.html", 0, false, false, std::nullopt, 0, none, {}, false, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set in every case, so the answer of the one case abroad does not reach the next.
        centre->setAnswer("getIsAboardIp:", Value(c.abroad));
        // A new page for each case, because the return address and the bar style are kept by the
        // page.
        std::shared_ptr<QNWebViewController> page = Pushed(kLinks, c.style);
        // The recorders count over the whole test, so each case notes where they stand and checks
        // only what its own link added.
        const size_t made = shell_test::RecordingPlayerFacade::madeCount();
        const size_t downloads = centre->callsOf("reqDownloadTarvoMovie:").size();
        const int local = uiLayer->localUIRequests, sheets = uiLayer->formSheetDismissals;
        const size_t openedBefore = Opened().size();

        EXPECT_EQ(Ask(*page, c.link), !c.refused);
        EXPECT_EQ(page->preURL(), c.preURL);
        EXPECT_EQ(page->topBarStyle(), c.styleAfter);
        // The bar is hidden in style 0 and shown in the other styles that occur here.
        EXPECT_EQ(page->topBar()->isHidden(), c.styleAfter == 0);
        std::vector<Value> plays = PlaysSince(made);
        EXPECT_EQ(plays, c.play.is_nil() ? std::vector<Value>{} : std::vector<Value>{c.play});
        std::vector<std::string> out = Opened();
        // Compares only the addresses added by this case; the file still holds those of earlier
        // cases.
        EXPECT_EQ(std::vector<std::string>(out.begin() + long(openedBefore), out.end()), c.openedOutside);
        // A library link does two things, once each: it asks for the local screen and dismisses
        // the form sheet.
        EXPECT_EQ(uiLayer->localUIRequests - local, c.library ? 1 : 0);
        EXPECT_EQ(uiLayer->formSheetDismissals - sheets, c.library ? 1 : 0);
        std::vector<Value> requested = centre->callsOf("reqDownloadTarvoMovie:");
        EXPECT_EQ(requested.size() - downloads, c.download.is_nil() ? 0u : 1u);
        // The count above is checked without stopping the test, so back() needs its own guard
        // against an empty list.
        if (!c.download.is_nil() && !requested.empty()) {
            EXPECT_EQ(requested.back(), c.download);
        }
        // Ends a play this case may have started and then returns to the root, so the next case
        // begins idle and with the same stack.
        SetPlayerPlaying(false);
        nav->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(WebPageTest, CommandsActOnlyFromTheServiceOrTheFirstAddressHost) {
    const std::string link = "playertrovend://http//a.example/v.flv///t";
    // A page of another host, opened with the other service's first address: its own host counts.
    auto page = QNWebViewController::initWithURL(other.url(kLinks));
    // Pushed by hand, since Pushed opens addresses of the first service only.
    nav->pushViewController(page, false);
    ASSERT_TRUE(WaitLoaded(*page));
    size_t made = shell_test::RecordingPlayerFacade::madeCount();
    // False is the answer for an obeyed play link as well as for one from a foreign page. The
    // recorded plays tell the two apart, so both are checked.
    EXPECT_FALSE(Ask(*page, link));
    EXPECT_EQ(PlaysSince(made).size(), 1u);
    SetPlayerPlaying(false);

    // The service's page, then another host's: there the command is refused and does nothing.
    nav->popToRootViewControllerAnimated(false);
    page = Pushed(kLinks);
    // Changes the shown page but not the page's first address, which stays on the app's service.
    // The shown page is now on a host that is neither of the two.
    page->webView()->loadRequest(ui::URLRequest::requestWithURL(other.url(kNext)));
    ASSERT_TRUE(WaitLoaded(*page));
    made = shell_test::RecordingPlayerFacade::madeCount();
    const int local = uiLayer->localUIRequests;
    EXPECT_FALSE(Ask(*page, link));
    EXPECT_FALSE(Ask(*page, "localtrovnd://local_file"));
    // From the service's page this link is let through and sets the return address; here it is
    // refused, and the address and style checked below stay as they were.
    EXPECT_FALSE(Ask(*page, "total://preurl//a.example/x///showtop"));
    EXPECT_TRUE(PlaysSince(made).empty());
    EXPECT_EQ(uiLayer->localUIRequests, local);
    EXPECT_FALSE(page->preURL());
    EXPECT_EQ(page->topBarStyle(), 0);
    EXPECT_TRUE(Ask(*page, service.url(kNext))) << "plain pages still load";

    // Before any page shows, the first address itself may be a command.
    made = shell_test::RecordingPlayerFacade::madeCount();
    auto direct = QNWebViewController::initWithURL(link);
    // Loading the view starts the first address, which goes through the same filter. No push and
    // no waiting are needed before the play is recorded.
    direct->view();
    EXPECT_EQ(PlaysSince(made), (std::vector<Value>{Value::array({9, "http://a.example/v.flv", "t"})}));
}

TEST_F(WebPageTest, TheNoticeClipIsTheServicesShortFlvUnlessSetOtherwise) {
    fnd::HttpClientOptions options;
    // The client works on the driver's loop, so its reply arrives only while runPosted is called
    // in the wait below.
    options.loop = &driver->loop();
    fnd::HttpClient client(options);
    std::optional<fnd::HttpResponse> reply;
    fnd::HttpRequest request;
    request.url = service.url("/vistel_demo/vistel_350.flv");
    client.start(std::move(request), [&](const fnd::HttpResponse& r) { reply = r; });
    for (int i = 0; i < 10000 && !reply; ++i) {
        driver->runPosted();
        usleep(1000);
    }
    // Stops the test if the wait ran out, before the empty reply is read.
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    // An FLV file begins with the letters FLV and a version byte of 1. The length is given so that
    // exactly these four bytes are compared.
    EXPECT_EQ(reply->body.substr(0, 4), std::string("FLV\x01", 4));

    // The setting of its own names the clip played abroad.
    ASSERT_TRUE(StartEngine({"ui.region_notice_clip=http://clips.example/notice.flv"}));
    // The setting matters only when the device counts as abroad; otherwise the link's own video
    // would play.
    centre->setAnswer("getIsAboardIp:", Value(true));
    std::shared_ptr<QNWebViewController> page = Pushed(kLinks);
    const size_t made = shell_test::RecordingPlayerFacade::madeCount();
    EXPECT_FALSE(Ask(*page, "playertrovend://http//a.example/v.flv///t"));
    // Neither the link's address nor its title "t" is left: the clip from the setting and the
    // notice text take their places.
    EXPECT_EQ(PlaysSince(made), (std::vector<Value>{Value::array({7, "http://clips.example/notice.flv",
                                                                  "仅限中国大陆地区使用"})}));
}

TEST_F(WebPageTest, ATappedPlayLinkPlaysOnTheServicesPageOnly) {
    std::shared_ptr<QNWebViewController> page = Pushed(kLinks);
    size_t made = shell_test::RecordingPlayerFacade::madeCount();
    // Taps the link by its text in the loaded page, so the web view itself has to pass the request
    // to the filter, unlike the direct calls through Ask.
    ASSERT_TRUE(driver->tapLink(*page->webView(), "播放演示片"));
    driver->runPosted();
    const std::string clip = "http://" + HostOf(service) + "/vistel_demo/vistel_350.flv";
    EXPECT_EQ(PlaysSince(made), (std::vector<Value>{Value::array({9, clip, "演示片"})}));
    // The filter refused the link, so the web view's request is still that of the page.
    EXPECT_EQ(page->webView()->request().url, service.url(kLinks)) << "the page stays";
    // The player ends: the page was its callback target and forgets a return address.
    Ask(*page, "total://preurl//a.example/back");
    // Makes sure there is a return address to forget; otherwise the check after the player ends
    // would prove nothing.
    ASSERT_TRUE(page->preURL());
    SetPlayerPlaying(false);
    EXPECT_FALSE(page->preURL());

    // The same page served by the other service: its play link plays nothing.
    page->webView()->loadRequest(ui::URLRequest::requestWithURL(other.url(kLinks)));
    ASSERT_TRUE(WaitLoaded(*page));
    // Counted anew, so the play from the first half does not show up below.
    made = shell_test::RecordingPlayerFacade::madeCount();
    ASSERT_TRUE(driver->tapLink(*page->webView(), "播放演示片"));
    driver->runPosted();
    EXPECT_TRUE(PlaysSince(made).empty());
}

TEST_F(WebPageTest, BackWalksTheHistoryOrTheReturnAddressThenLeaves) {
    // Going back on: the page's history first, then the page leaves its stack.
    std::shared_ptr<QNWebViewController> page = Pushed(kLinks);
    ASSERT_TRUE(driver->tapLink(*page->webView(), "下一页"));
    ASSERT_TRUE(WaitLoaded(*page));
    // The web view has two pages behind it now, so this press goes back to the first one and the
    // controller stays on the stack.
    ASSERT_TRUE(driver->tapTag(QNWebViewController::kBackButtonTag));
    ASSERT_TRUE(WaitLoaded(*page));
    EXPECT_EQ(page->webView()->request().url, service.url(kLinks));
    // No history is left, so this press takes the page off the stack.
    ASSERT_TRUE(driver->tapTag(QNWebViewController::kBackButtonTag));
    driver->settle();
    EXPECT_EQ(nav->topViewController(), host.get());
    // The test still holds the page after it left the stack, which allows checking that leaving
    // emptied its web view.
    EXPECT_EQ(page->webView()->request().url, "about:blank");

    // Going back off, no return address: the first press leaves.
    page = QNWebViewController::initWithURL(service.url(kLinks));
    page->setCanGoBack(false);
    nav->pushViewController(page, false);
    ASSERT_TRUE(WaitLoaded(*page));
    // Gives the web view a history on purpose: with going back off, the press below must leave
    // although there is a page to return to.
    ASSERT_TRUE(driver->tapLink(*page->webView(), "下一页"));
    ASSERT_TRUE(WaitLoaded(*page));
    ASSERT_TRUE(driver->tapTag(QNWebViewController::kBackButtonTag));
    driver->settle();
    EXPECT_EQ(nav->topViewController(), host.get());

    // Going back off with a return address (the next page's link sets it
    // and shows the bar): it loads once, then the next press leaves.
    page = QNWebViewController::initWithURL(service.url(kNext));
    page->setCanGoBack(false);
    nav->pushViewController(page, false);
    ASSERT_TRUE(WaitLoaded(*page));
    ASSERT_TRUE(driver->tapLink(*page->webView(), "返回演示页"));
    driver->runPosted();
    // The tapped link's command was obeyed: the address is kept for the back button, and the bar
    // went from style 0 to 1.
    EXPECT_EQ(page->preURL(), service.url(kLinks));
    EXPECT_EQ(page->topBarStyle(), 1);
    // Taken before the press, so the difference shows what the back button itself requested.
    const size_t served = service.request_count(kLinks);
    ASSERT_TRUE(driver->tapTag(QNWebViewController::kBackButtonTag));
    ASSERT_TRUE(WaitLoaded(*page));
    // The return address is fetched from the service again, exactly once.
    EXPECT_EQ(service.request_count(kLinks), served + 1);
    EXPECT_EQ(page->webView()->request().url, service.url(kLinks));
    // Loading it used it up, which is why the next press finds nothing to load and leaves.
    EXPECT_FALSE(page->preURL());
    EXPECT_EQ(nav->topViewController(), page.get());
    ASSERT_TRUE(driver->tapTag(QNWebViewController::kBackButtonTag));
    driver->settle();
    EXPECT_EQ(nav->topViewController(), host.get());
    // Unchanged since the first press, so leaving did not load the return address a second time.
    EXPECT_EQ(service.request_count(kLinks), served + 1);
}

TEST_F(WebPageTest, ReloadAndTabSwitches) {
    std::shared_ptr<QNWebViewController> page = Pushed(kLinks);
    // Gives the page a return address and a visible bar first, so that the reload has something to
    // clear.
    ASSERT_TRUE(Ask(*page, "total://preurl//a.example/back///showtop"));
    ASSERT_EQ(page->topBarStyle(), 1);
    const size_t served = service.request_count(kLinks);
    page->reload();
    ASSERT_TRUE(WaitLoaded(*page));
    EXPECT_FALSE(page->preURL());
    EXPECT_EQ(page->topBarStyle(), 0);
    // The reload asked the service for the page again rather than only resetting the page's state.
    EXPECT_EQ(service.request_count(kLinks), served + 1);

    // Its own stack shown again keeps the page; another tab's page blanks it.
    auto& centreOfNotes = fnd::NotificationCenter::default_center();
    // The notification carries the stack that is shown. Here it is the page's own, and the loop is
    // turned once so that a wrong blanking would have begun before the check.
    centreOfNotes.post(QNWebViewController::kTabPageShown, nav);
    driver->runPosted();
    EXPECT_EQ(page->webView()->request().url, service.url(kLinks));
    // A newly made stack is not the one holding the page, so it stands for another tab.
    centreOfNotes.post(QNWebViewController::kTabPageShown, std::make_shared<ui::NavigationController>());
    ASSERT_TRUE(WaitLoaded(*page));
    EXPECT_EQ(page->webView()->request().url, "about:blank");

    EXPECT_TRUE(page->shouldAutorotate());
    // Called by the operation's name, with the orientation passed as a plain number. Rotation is
    // on in general, yet portrait is turned down.
    EXPECT_TRUE(page->perform("shouldAutorotateToInterfaceOrientation:", Value(int(ui::InterfaceOrientation::landscape_left)))
                    .value.bool_value());
    EXPECT_FALSE(page->perform("shouldAutorotateToInterfaceOrientation:", Value(int(ui::InterfaceOrientation::portrait)))
                     .value.bool_value());
}

TEST_F(WebPageTest, TopBarStylesLayTheBarAndThePageOut) {
    struct Case {
        int style;
        bool barHidden, titleHidden;
        // In style 1 the bar lies over the page, which still starts at 0; in style 2 the page
        // starts below the bar.
        float webTop;
        const char* snapshot;
    } const cases[] = {
        {0, true, true, 0, nullptr},
        {1, false, true, 0, "web_page_style1"},
        {2, false, false, QNWebViewController::kTopBarHeight, "web_page_style2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        auto page = QNWebViewController::initWithURL(service.url(kLinks));
        page->setTopBarStyle(c.style);
        page->setTitle(fnd::UString("演示页"));
        // Must be set before the page is presented, because the overlay is expected as soon as the
        // load begins.
        page->setNeedLoading(true);
        // Presented instead of pushed, so exit has to dismiss it at the end of the case.
        ASSERT_TRUE(host->presentViewController(page, false));
        // Checked before the loop turns again; after the wait the load would be over.
        EXPECT_TRUE(page->webView()->viewWithTag(kQNLoadingViewTag)) << "the overlay shows while it loads";
        ASSERT_TRUE(WaitLoaded(*page));
        driver->advance(1);
        const float height = page->view().bounds().size.height;
        EXPECT_EQ(page->topBar()->isHidden(), c.barHidden);
        // What the page loses at the top is taken from its height, so its bottom edge stays at the
        // bottom of the view in each style.
        EXPECT_EQ(page->webView()->frame(), ui::Rect(0, c.webTop, 320, height - c.webTop));
        ui::Label* title = nullptr;
        // The title is found by its type among the bar's subviews; if there were several labels,
        // the last would be taken.
        for (const auto& sub : page->topBar()->subviews())
            if (auto* l = dynamic_cast<ui::Label*>(sub.get())) title = l;
        ASSERT_TRUE(title);
        EXPECT_EQ(title->isHidden(), c.titleHidden);
        EXPECT_EQ(title->text(), fnd::UString("演示页"));
        // The button's own flag stays off in all three styles, even in style 0 where the bar is
        // hidden.
        EXPECT_FALSE(page->backButton()->isHidden());
        EXPECT_GE(page->backButton()->frame().origin.y, ui::Window::kStatusBarHeight) << "below the status bar";
        if (c.snapshot) {
            EXPECT_FALSE(Snapshot(c.snapshot).empty());
        }
        page->exit();
        driver->settle();
        // The next case presents from the same host, which must have nothing presented any more.
        EXPECT_FALSE(host->presentedViewController());
    }
    // Any other style is kept and changes nothing on screen.
    auto page = Pushed(kLinks, 2);
    page->setTopBarStyle(5);
    EXPECT_EQ(page->topBarStyle(), 5);
    EXPECT_FALSE(page->topBar()->isHidden());
    // The page keeps the place it had in style 2, although the style now reads 5.
    EXPECT_EQ(page->webView()->frame().origin.y, QNWebViewController::kTopBarHeight);
}

}  // namespace
