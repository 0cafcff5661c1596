// The Wi-Fi transfer screen over the real transfer module and its web
// server on 127.0.0.1 ("ui.wifi.interface" = "lo"), driven on the view
// toolkit's driver: uploads from curl, from a stalled socket and from
// headless Chromium through the server's page arrive while the main loop
// turns, and the journal, the address, the leaving prompt, the check box and
// back button taps and the idle-timer hold are read from the screen.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/foundation/app_life.h"
#include "host/foundation/resources.h"
#include "host/ui/alert_view.h"
#include "host/ui/driver.h"
#include "host/ui/image.h"
#include "host/ui/renderer.h"
#include "host/ui/view_dump.h"
#include "host/ui/view_controller.h"
#include "iVistelLogic/WifiTrans/wifi_harness.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Wifi/WifiViewController.h"
#include "support/checked_snapshot.h"

namespace {

using fnd::Value;
using wifi_test::CommandResult;
using wifi_test::ReadFile;

// A listening socket on 127.0.0.1 holding a port; -1 when none was free.
struct HeldPort {
    int fd = -1;
    int port = 0;
    HeldPort() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 1) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(fd);
            fd = -1;
            return;
        }
        port = ntohs(address.sin_port);
    }
    ~HeldPort() {
        if (fd >= 0) close(fd);
    }
};

class WifiScreen : public ::testing::Test, protected logic_test::LogicHome {
protected:
    // Extra lines of the engine's settings store; a fixture may add some.
    virtual std::vector<std::string> Settings() const { return {}; }

    void SetUp() override {
        driver = std::make_unique<ui::Driver>();
        ASSERT_TRUE(MakeRoot("wifiscreen"));
        ASSERT_TRUE(InitKits());
        wifiDir = std::string(CQNLogicKits::getConfigDir()) + "RWWifi/";
        std::filesystem::create_directories(wifiDir);
        std::filesystem::create_directories(CQNLogicKits::getCacheDir());
        std::filesystem::create_directories(root + "/work");
        std::vector<std::string> settings = {"ptl_setting.tcp_port=0", "ptl_setting.udp_port=0",
                                             WIFI_INTERFACE_SETTING "=lo"};
        for (const std::string& line : Settings()) settings.push_back(line);
        ASSERT_TRUE(StartEngine(settings));
        InstallCentre();
        Listen(observer);
        CreateModules(wifi_test::kTable);
        fnd::ResourceBundle::set_main(QN_RESOURCES_DIR);
        ui::Image::clear_named_cache();
        delegate = std::make_shared<AppDelegate>();
        delegate->objThemeLib = std::make_shared<ThemeLib>();
        delegate->objThemeLib->LoadThemeLib(0);
        ui::setApplicationDelegate(delegate);
        fnd::Application& app = fnd::Application::shared();
        app.reset_launch_state();
        app.handle(fnd::AppEvent::finish_launching);
        app.handle(fnd::AppEvent::become_active);
        app.set_idle_timer_disabled(false);
    }
    void TearDown() override {
        page.reset();
        driver->runPosted();
        fnd::Application::shared().reset_launch_state();
        ui::setApplicationDelegate(nullptr);
        delegate.reset();
        StopHome();
        driver.reset();
    }

    // The screen as the window's root, loaded and shown.
    void Open() {
        page = std::make_shared<WifiViewController>();
        ui::setRootViewController(driver->window(), page);
        driver->settle();
        page->viewDidAppear(false);
    }
    // The address once the background read has come back.
    std::string Address() {
        driver->advance(WifiViewController::kAddressDelay);
        driver->loop().run_until([&] { return !page->lbHttpServerURL->text().utf8().empty(); });
        return page->lbHttpServerURL->text().utf8();
    }
    int Port() const { return http_service_get_port(); }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(Port()); }

    // Runs the command on a thread while the main loop turns; then what it
    // caused has run.
    CommandResult WhileLooping(const std::string& command) {
        std::atomic<bool> done{false};
        CommandResult result{-1, ""};
        fnd::RunLoop& loop = driver->loop();
        std::thread runner([&] {
            result = wifi_test::RunCommand(command);
            done = true;
            loop.post([] {});
        });
        loop.run_until([&] { return done.load(); });
        runner.join();
        driver->runPosted();
        return result;
    }
    std::string Clip(const std::string& name, size_t size) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + i / 509) & 0xff);
        const std::string path = root + "/work/" + name;
        EXPECT_TRUE(wifi_test::WriteFile(path, bytes));
        return path;
    }
    CommandResult FormUpload(const std::string& path) {
        return WhileLooping("curl -sS --max-time 120 -H 'Expect:' -o /dev/null -F 'file=@" + path + "' " + Base() +
                            "/upload");
    }
    static std::string Sha1(const std::string& path) {
        const CommandResult r = wifi_test::RunCommand("sha1sum '" + path + "'");
        return r.output.substr(0, 40);
    }
    // A form upload that sends its head and 1000 bytes of 5000 and waits; the socket.
    int StalledForm(const std::string& name) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -1;
        const std::string body = "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
                                 "\"\r\nContent-Type: video/mp4\r\n\r\n" + std::string(1000, 'v');
        const std::string request =
            "POST /upload HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n"
            "Content-Length: 5000\r\n\r\n" + body;
        if (send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) return -1;
        return fd;
    }
    // Rows as "name|state", top first.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (const WifiTransData& entry : page->arrayTransJournal()) rows.push_back(entry.fileName + "|" + entry.fileStatus);
        return rows;
    }
    // A file event as the centre hands it to the screen.
    static Value Event(const std::string& name, const std::string& state, int method = 2) {
        return Value::array({Value(name), Value(100ull), Value(0ull), Value(state), Value(method)});
    }
    // The window drawn at scale 2 with its tree dump beside it; the PNG's path.
    std::string Snapshot(const std::string& name) {
        std::shared_ptr<ui::Bitmap> picture = ui::Renderer::renderWindow(driver->window(), 2);
        if (!picture) return "";
        std::ofstream(ui::snapshotDirectory() + "/" + name + ".txt") << driver->dump();
        return vod_test::CheckedSnapshot(driver->window(), *picture, 2, name);
    }
    static CWifiTrans* Wifi() {
        return QNWX::CQNModuleManager::GetInstance().GetModuleOf<CWifiTrans>(MODULE_WIFITRANS);
    }
    static std::shared_ptr<ui::AlertView> Alert() { return QNSystemAlertView::sharedView().av(); }

    std::unique_ptr<ui::Driver> driver;
    std::string wifiDir;
    std::shared_ptr<wifi_test::Observer> observer = std::make_shared<wifi_test::Observer>();
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<WifiViewController> page;
};

// With the interface setting naming the loopback, the address read on the
// global queues is loopback's, and it is on screen once the screen has
// settled, as a screen script frames it.
TEST_F(WifiScreen, TheLoopbacksAddressShowsOnceTheScreenSettles) {
    Open();
    ASSERT_TRUE(page->serverStarted());
    driver->advance(WifiViewController::kAddressDelay);
    ASSERT_TRUE(driver->settle());
    EXPECT_EQ(Base(), page->lbHttpServerURL->text().utf8());
}

TEST_F(WifiScreen, UploadsFromTheShownAddressFillTheJournal) {
    Open();
    ASSERT_TRUE(page->serverStarted());
    EXPECT_FALSE(page->lbWaiting->isHidden()) << "an empty journal shows the waiting text";
    const std::string address = Address();
    EXPECT_EQ(address, "http://127.0.0.1:" + std::to_string(Port()));

    const std::string clip = Clip("first.mp4", 300000);
    CommandResult sent =
        WhileLooping("curl -sS --max-time 120 -H 'Expect:' -o /dev/null -F 'file=@" + clip + "' " + address + "/upload");
    ASSERT_EQ(sent.status, 0) << sent.output;
    EXPECT_EQ(Rows(), std::vector<std::string>{"first.mp4|传输完成"});
    EXPECT_TRUE(page->lbWaiting->isHidden());
    const std::vector<std::string> states = wifi_test::States(*observer, "first.mp4");
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), "等待传输");
    EXPECT_NE(states[1].find('%'), std::string::npos) << states[1];
    EXPECT_EQ(Sha1(wifiDir + "first.mp4"), Sha1(clip));

    // The same name again shares the row; a newer name goes on top.
    ASSERT_EQ(FormUpload(clip).status, 0);
    const std::string second = Clip("second.mp4", 1000);
    ASSERT_EQ(FormUpload(second).status, 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"second.mp4|传输完成", "first.mp4|传输完成"}));

    // An upload carrying the client cookie is not shown.
    const std::string raw = Clip("raw.mp4", 2000);
    sent = WhileLooping("curl -sS --max-time 120 -o /dev/null -b KEY=abc -T " + raw + " -X POST " + Base() + "/raw.mp4");
    ASSERT_EQ(sent.status, 0) << sent.output;
    EXPECT_EQ(wifi_test::States(*observer, "raw.mp4").back(), "传输完成");
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_FALSE(page->isTransferringData());

    // For people to look at: the address, finished, arriving and failed rows.
    page->rspFreshState(Event("broken.mp4", "传输失败"));
    page->rspFreshState(Event("arriving.mp4", "37.50%"));
    driver->settle();
    EXPECT_FALSE(Snapshot("wifi-journal").empty());
}

TEST_F(WifiScreen, LeavingMidUploadAsksAndStopDeletesThePartialFile) {
    Open();
    ASSERT_TRUE(page->serverStarted());
    const int fd = StalledForm("partial.mp4");
    ASSERT_GE(fd, 0);
    driver->loop().run_until([&] { return !Rows().empty(); });
    ASSERT_EQ(page->arrayTransJournal().size(), 1u);
    EXPECT_EQ(page->arrayTransJournal()[0].fileName, "partial.mp4");
    ASSERT_TRUE(page->isTransferringData()) << Rows()[0];  // waiting, or the part received
    auto files = [&] {
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(wifiDir)) n += entry.is_regular_file();
        return n;
    };
    EXPECT_EQ(files(), 1u) << "the form's data in its temporary file";

    page->onCheckBoxTapped();
    page->backBtnPressed();
    std::shared_ptr<ui::AlertView> alert = Alert();
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(0)->utf8(), "取消");
    EXPECT_EQ(alert->buttonTitleAtIndex(1)->utf8(), "停止接收");
    EXPECT_EQ(alert->message()->utf8(), WifiViewController::kLeavePrompt);

    alert->buttonTapped(0);  // cancel: the server keeps running
    driver->settle();
    EXPECT_TRUE(Wifi()->is_running());
    EXPECT_EQ(files(), 1u);

    page->backBtnPressed();
    ASSERT_NE(Alert(), nullptr);
    Alert()->buttonTapped(1);
    driver->settle();
    EXPECT_FALSE(Wifi()->is_running());
    EXPECT_EQ(files(), 0u) << "the partial file goes with the stop";
    int prompt = -1;
    Wifi()->get_wifi_is_prompt(prompt);
    EXPECT_EQ(prompt, 1) << "the check box is stored as the prompt setting";
    close(fd);
}

TEST_F(WifiScreen, JournalRowsFollowTheirFileEvents) {
    Open();
    // Three failed rows, newest on top, each with its delete button.
    for (const char* name : {"c.mp4", "b.mp4", "a.mp4"}) page->rspFreshState(Event(name, "传输失败"));
    page->rspFreshState(Event("hidden.mp4", "等待传输", 1));
    ASSERT_EQ(Rows(), (std::vector<std::string>{"a.mp4|传输失败", "b.mp4|传输失败", "c.mp4|传输失败"}));
    EXPECT_FALSE(page->isTransferringData()) << "failed rows do not hold the screen";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(page->arrayTransJournal()[i].deletebutton->tag(), i);

    // Deleting the middle row renumbers the last, so its tap deletes its own row.
    std::shared_ptr<ui::Button> middle = page->arrayTransJournal()[1].deletebutton;
    std::shared_ptr<ui::Button> last = page->arrayTransJournal()[2].deletebutton;
    page->onDelBtnClicked(*middle);
    EXPECT_FALSE(middle->isEnabled());
    EXPECT_EQ(last->tag(), 1);
    page->onDelBtnClicked(*last);
    EXPECT_EQ(Rows(), std::vector<std::string>{"a.mp4|传输失败"});

    // A row of a file still arriving holds the screen and shows no delete button.
    page->rspFreshState(Event("d.mp4", "42.00%"));
    EXPECT_TRUE(page->isTransferringData());
    page->tbvTransJournal->layoutIfNeeded();
    ui::TableViewCell* arriving = page->tbvTransJournal->cellForRowAtIndexPath(ui::IndexPath{0, 0});
    ui::TableViewCell* failed = page->tbvTransJournal->cellForRowAtIndexPath(ui::IndexPath{0, 1});
    ASSERT_NE(arriving, nullptr);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(arriving->accessoryView(), nullptr);
    EXPECT_EQ(failed->accessoryView(), page->arrayTransJournal()[1].deletebutton);
}

TEST_F(WifiScreen, FileEventsHoldTheIdleTimerForFourMinutesWhileActive) {
    Open();
    fnd::Application& app = fnd::Application::shared();
    page->rspFreshState(Event("a.mp4", "等待传输"));
    EXPECT_TRUE(app.idle_timer_disabled());
    driver->advance(200);
    page->rspFreshState(Event("a.mp4", "50.00%"));  // a new event starts the hold again
    driver->advance(WifiViewController::kIdleHold - 1);
    EXPECT_TRUE(app.idle_timer_disabled());
    driver->advance(2);
    EXPECT_FALSE(app.idle_timer_disabled());

    // While the application is inactive an event leaves the flag alone.
    ASSERT_TRUE(app.handle(fnd::AppEvent::resign_active));
    page->rspFreshState(Event("a.mp4", "60.00%"));
    EXPECT_FALSE(app.idle_timer_disabled());
    ASSERT_TRUE(app.handle(fnd::AppEvent::become_active));
    page->rspFreshState(Event("a.mp4", "70.00%"));
    EXPECT_TRUE(app.idle_timer_disabled());
    ui::setRootViewController(driver->window(), nullptr);
    page.reset();
    EXPECT_FALSE(app.idle_timer_disabled()) << "the screen's end gives the timer back";
}

// Going to the background the state reads background, not inactive, so the
// server keeps running; coming back (inactive) starts it again, and the
// address is read anew.
TEST_F(WifiScreen, TheForegroundStartsTheServerAgainAndRereadsTheAddress) {
    Open();
    Address();
    fnd::Application& app = fnd::Application::shared();
    ASSERT_TRUE(app.handle(fnd::AppEvent::resign_active));
    ASSERT_TRUE(app.handle(fnd::AppEvent::enter_background));
    driver->settle();
    EXPECT_TRUE(Wifi()->is_running());

    page->lbHttpServerURL->setText(fnd::UString(""));
    ASSERT_TRUE(app.handle(fnd::AppEvent::enter_foreground));
    driver->loop().run_until([&] { return !page->lbHttpServerURL->text().utf8().empty(); });
    EXPECT_TRUE(Wifi()->is_running());
    EXPECT_EQ(page->lbHttpServerURL->text().utf8(), "http://127.0.0.1:" + std::to_string(Port()));
    ASSERT_TRUE(app.handle(fnd::AppEvent::become_active));

    // Active again: an upload lands and its event holds the idle timer.
    app.set_idle_timer_disabled(false);
    ASSERT_EQ(FormUpload(Clip("after.mp4", 3000)).status, 0);
    EXPECT_EQ(Rows().front(), "after.mp4|传输完成");
    EXPECT_TRUE(app.idle_timer_disabled());
}

TEST_F(WifiScreen, ReopeningStartsWithAnEmptyJournal) {
    Open();
    ASSERT_EQ(FormUpload(Clip("old.mp4", 1000)).status, 0);
    ASSERT_EQ(Rows().size(), 1u);
    ui::setRootViewController(driver->window(), nullptr);
    page.reset();
    EXPECT_FALSE(Wifi()->is_running()) << "the screen's end stops the server";
    Open();
    EXPECT_TRUE(Wifi()->is_running());
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(page->lbWaiting->isHidden());
}

TEST_F(WifiScreen, TapsOnTheCheckBoxAreaToggleItAndTheBackButtonLeaves) {
    Open();
    ASSERT_TRUE(Wifi()->is_running());
    auto centreOf = [](ui::View& v, float dx) {
        const ui::Rect r = v.convertRectToView(v.bounds(), nullptr);
        return ui::Point{r.origin.x + dx, r.origin.y + r.size.height / 2};
    };
    // Anywhere along the box's row, its text included; the box's picture,
    // either state, is drawn inside its own place, clear of the label beside it.
    for (bool checked : {true, false, true}) {
        driver->tap(centreOf(*page->checkBoxView, page->checkBoxView->bounds().size.width / 2));
        driver->settle();
        EXPECT_EQ(page->checkBox->isChecked(), checked);
        const std::shared_ptr<const ui::Image> picture = page->checkBox->currentImage();
        ASSERT_TRUE(picture);
        EXPECT_LE(picture->size().width, page->checkBox->bounds().size.width) << checked;
        EXPECT_LE(picture->size().height, page->checkBox->bounds().size.height) << checked;
    }
    // With nothing arriving the back button leaves without asking.
    ui::View* back = page->view().viewWithTag(WifiViewController::kBackButtonTag);
    ASSERT_NE(back, nullptr);
    driver->tap(centreOf(*back, back->bounds().size.width / 2));
    driver->settle();
    EXPECT_TRUE(Alert() == nullptr || !Alert()->isVisible());
    EXPECT_FALSE(Wifi()->is_running());
}

// The server's page as the app's bundle ships it (Resource/www), in a bundle
// of the test's own that the kit reads its resources from.
class WifiScreenWithPage : public WifiScreen {
protected:
    void SetUp() override {
        char dir[] = "/tmp/wifipage.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        bundle = dir;
        std::filesystem::create_directories(bundle + "/Resource");
        std::filesystem::copy(std::string(VOD_SOURCE_DIR) + "/http_service/www", bundle + "/Resource/www",
                              std::filesystem::copy_options::recursive);
        fnd::ResourceBundle::set_main(bundle);
        WifiScreen::SetUp();
    }
    void TearDown() override {
        WifiScreen::TearDown();
        if (!bundle.empty()) std::filesystem::remove_all(bundle);
    }
    std::string bundle;
};

// Headless Chromium opens the address, chooses two files and sends them
// through the page's own form.
TEST_F(WifiScreenWithPage, AComputersBrowserUploadsThroughThePage) {
    if (!std::filesystem::exists("/usr/bin/chromium") || !std::filesystem::exists("/usr/bin/chromedriver"))
        GTEST_SKIP() << "chromium and chromium-driver are not installed";
    ASSERT_EQ(std::string(CQNLogicKits::getBundleResourceDir()), bundle + "/Resource/");
    Open();
    ASSERT_TRUE(page->serverStarted());
    Address();
    const std::string first = Clip("网页 上传.mp4", 400000);
    const std::string second = Clip("page.mkv", 5000);
    const CommandResult browser =
        WhileLooping("/usr/bin/python3 " + std::string(VOD_SOURCE_DIR) + "/tests/http_service/fixtures/browser_upload.py " +
                     std::to_string(Port()) + " '" + first + "' '" + second + "' 2>&1");
    ASSERT_EQ(browser.status, 0) << browser.output;
    EXPECT_EQ(Rows(), (std::vector<std::string>{"page.mkv|传输完成", "网页 上传.mp4|传输完成"}));
    EXPECT_EQ(Sha1(wifiDir + "网页 上传.mp4"), Sha1(first));
    EXPECT_EQ(Sha1(wifiDir + "page.mkv"), Sha1(second));
}

class WifiScreenPortTaken : public WifiScreen {
protected:
    std::vector<std::string> Settings() const override {
        return {WIFI_FIRST_PORT_SETTING "=" + std::to_string(held.port),
                WIFI_LAST_PORT_SETTING "=" + std::to_string(held.port)};
    }
    HeldPort held;
};

TEST_F(WifiScreenPortTaken, AStartThatFailsShowsTheAlertAndNoAddress) {
    ASSERT_GE(held.fd, 0);
    Open();
    EXPECT_FALSE(page->serverStarted());
    std::shared_ptr<ui::AlertView> alert = Alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message()->utf8(), WifiViewController::kStartFailed);
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0)->utf8(), "确定");
    alert->buttonTapped(0);
    driver->advance(1);
    EXPECT_EQ(page->lbHttpServerURL->text().utf8(), "");
}

}  // namespace
