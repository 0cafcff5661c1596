/*
 * Checks the QNCommonKits helpers from plain text and number rules up to those that depend on the
 * host: opened web addresses, device facts, the bundle's version, timers, registered objects and
 * the peer id. Much of this is process-wide state, such as the URL opener, the pinned device, the
 * main bundle, the main loop and the peer id source, so fixtures and tests reset these when done.
 * The framework's services are the exception: once made they stay, so the test that needs them
 * absent must run before anything else makes them.
 */
#include "QN/QNCommonKits.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/device_info.h"
#include "host/foundation/app_life.h"
#include "host/foundation/data_root.h"
#include "host/foundation/resources.h"
#include "host/foundation/run_loop.h"
#include "host/foundation/env_test_support.h"
#include "QN/QNFramework.h"
#include "QN/QNObjRegister.h"
#include "QN/QNServiceHosts.h"
#include "QN/UIDevice+QN.h"

namespace {

// The unit is chosen from the raw size, before rounding. 1048575 is one byte short of a megabyte,
// so it is divided by 1024 and 1023.999 is rounded to "1024.0KB". GB is the largest unit, so 5120
// GB is not turned into a higher one.
TEST(QNCommonKits, SizeTextsSwitchUnitsAt1024) {
    const struct {
        uint64_t size;
        const char* one_decimal;
        const char* two_decimals;
    } cases[] = {
        {0, "0B", "0B"},
        {1023, "1023B", "1023B"},
        {1024, "1.0KB", "1.00KB"},
        {1536, "1.5KB", "1.50KB"},
        {1048575, "1024.0KB", "1024.00KB"},
        {1048576, "1.0MB", "1.00MB"},
        {1073741823, "1024.0MB", "1024.00MB"},
        {1073741824, "1.0GB", "1.00GB"},
        {5497558138880, "5120.0GB", "5120.00GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QNCommonKits::stringWithFileSize1(c.size), c.one_decimal) << c.size;
        EXPECT_EQ(QNCommonKits::stringWithFileSize(c.size), c.two_decimals) << c.size;
    }
}

// A missing text counts as empty, and so does one of only spaces, tabs and line ends; the no-break
// space U+00A0 counts as content. An address needs at least four parts of 0 to 255, but more are
// accepted, as "1.2.3.4.5" shows. Leading zeros are allowed, while signs, letters and outer spaces
// are not.
TEST(QNCommonKits, EmptyTextsAddressesAndColours) {
    const struct {
        std::optional<std::string_view> text;
        bool empty;
    } texts[] = {
        {std::nullopt, true}, {"", true}, {" \t\r\n ", true}, {" x ", false}, {"\u00a0", false}, {"空", false},
    };
    for (const auto& c : texts) EXPECT_EQ(QNCommonKits::isEmptyString(c.text), c.empty) << c.text.value_or("(none)");

    const struct {
        std::optional<std::string_view> text;
        bool valid;
    } addresses[] = {
        {"127.0.0.1", true},       {"255.255.255.255", true}, {"1..2.3", true},  // an empty part counts 0
        {"1.2.3.4.5", true},       {"0.0.0.", true},          {"1.2.256.4", false},
        {"1.2.3", false},          {"", false},               {std::nullopt, false},
        {"1.2.3.a", false},        {"1.2.3.-4", false},       {" 1.2.3.4", false},
        {"1.2.3.99999999999", false}, {"001.002.003.004", true},
    };
    for (const auto& c : addresses) EXPECT_EQ(QNCommonKits::isIpValid(c.text), c.valid) << c.text.value_or("(none)");

    // Colour parts wrap at 256 instead of being clamped: 300 becomes 44, 512 becomes 0 and 255
    // stays 255, each then divided by 255. The alpha value is passed on as it is.
    QNColor colour = QNCommonKits::UIColorByR(300, 255, 512, 0.4f);
    EXPECT_EQ(colour, (QNColor{44 / 255.0f, 1.0f, 0.0f, 0.4f}));
}

// The program the host opens URLs with: it writes each URL on a line of its own.
class UrlOpening : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream script(opener);
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log << "'\n";
        // Closing writes out the buffered text, so the script is complete before it can be run.
        script.close();
        ::chmod(opener.c_str(), 0700);
        fnd::Application::shared().set_url_opener(opener);
    }
    // The opener is shared by the whole process and must not keep pointing at a script in a
    // deleted directory.
    void TearDown() override { fnd::Application::shared().set_url_opener("/usr/bin/xdg-open"); }
    // Waits for the started openers first, since each is a process of its own that may not have
    // written yet. A log that cannot be read means that nothing was opened so far.
    std::vector<std::string> opened() {
        fnd::Application::shared().wait_for_openers();
        std::string text;
        std::vector<std::string> lines;
        if (!fnd::read_file(log, text)) return lines;
        // Only text closed by a newline becomes an entry; a rest without one is left out.
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }
    // dir must stay ahead of opener and log, whose initialisers ask it for their paths.
    envtest::TempDir dir;
    std::string opener = dir.file("opener.sh"), log = dir.file("opened.txt");
};

// Only an address without a scheme gets "http://" in front; one with
// another scheme than http or https is refused by the host.
TEST_F(UrlOpening, WebAddressesGetHttpInFrontAndTheStoreIsNotOpened) {
    const struct {
        const char* address;
        const char* handed;  // null: not opened
    } cases[] = {
        {"www.example.test/page?a=1", "http://www.example.test/page?a=1"},
        {"127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
        {"http://127.0.0.1/x", "http://127.0.0.1/x"},
        {"https://127.0.0.1/x", "https://127.0.0.1/x"},
        {"ftp://127.0.0.1/f", nullptr},
    };
    // The script appends to one log, so the expected list grows along with it. After a refused
    // address it must be unchanged, which shows that the opener was not run at all.
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(QNCommonKits::stepInWebSite(c.address), c.handed != nullptr) << c.address;
        if (c.handed) expected.push_back(c.handed);
        EXPECT_EQ(opened(), expected) << c.address;  // one opener at a time keeps the order
    }
    EXPECT_FALSE(QNCommonKits::stepInWebSite("bad address"));  // the host refuses white space

    // Even with a store host set, the rating call returns false and leaves the log as it was.
    QNServiceHosts hosts = QNGetServiceHosts();
    hosts.store_host = "127.0.0.1";
    QNSetServiceHosts(hosts);
    EXPECT_FALSE(QNCommonKits::gotoAppstoreForRating("4242"));
    EXPECT_EQ(opened(), expected);
}

// Builds a device record with the fields no argument covers set to zero. snprintf cuts a text that
// is too long and still ends it with a null character.
host::DeviceInfo pinned(const char* machine, const char* model, int width, int height, int scale,
                        const char* version = "6.1.3") {
    host::DeviceInfo info;
    std::memset(&info, 0, sizeof info);
    std::snprintf(info.machine, sizeof info.machine, "%s", machine);
    std::snprintf(info.model, sizeof info.model, "%s", model);
    std::snprintf(info.system_version, sizeof info.system_version, "%s", version);
    info.frame_width = width;
    info.frame_height = height;
    info.screen_scale = scale;
    return info;
}

class PinnedDevice : public ::testing::Test {
protected:
    // Removes the pinned device, so later tests do not inherit it.
    void TearDown() override { host::set_device_info(nullptr); }
    void use(const host::DeviceInfo& info) { host::set_device_info(&info); }
};

// Each row pairs a machine name and screen with four expected answers. The model code alone does
// not settle performance: "iPad3,4" and "iPad4,1" share code 13, yet only the second is low. The
// screen decides isIphone5 only for phones, iPods and the simulator, in either orientation and
// with or without the status bar. Machine names must match exactly, so "x86_64 " with its trailing
// space gets 15, the code for unknown machines.
TEST_F(PinnedDevice, ModelCodesScreensAndPerformanceByMachineName) {
    const struct {
        const char* machine;
        const char* model;
        int width, height, scale;
        int code;
        bool iphone5, low, retina;
    } cases[] = {
        {"iPod1,1", "iPod touch", 320, 480, 1, 0, false, true, false},
        {"iPod2,1", "iPod touch", 320, 480, 1, 1, false, true, false},
        {"iPod3,1", "iPod touch", 320, 480, 1, 2, false, true, false},
        {"iPod4,1", "iPod touch", 320, 460, 2, 3, false, true, true},
        {"iPod5,1", "iPod touch", 320, 548, 2, 3, true, false, true},  // the status bar left out
        {"iPhone1,1", "iPhone", 320, 480, 1, 5, false, true, false},
        {"iPhone1,2", "iPhone", 320, 480, 1, 6, false, true, false},
        {"iPhone2,1", "iPhone", 320, 480, 1, 7, false, true, false},
        {"iPhone3,1", "iPhone", 320, 480, 2, 8, false, false, true},
        {"iPhone4,1", "iPhone", 320, 480, 2, 9, false, false, true},
        {"iPhone5,2", "iPhone", 320, 568, 2, 10, true, false, true},
        {"iPhone5,1", "iPhone", 568, 320, 2, 10, true, false, true},   // held sideways
        {"iPhone5,1", "iPhone", 568, 300, 2, 10, true, false, true},   // sideways, with the status bar
        {"iPhone5,1", "iPhone", 320, 568, 0, 10, false, false, false}, // no screen modes
        {"iPhone6,1", "iPhone", 320, 568, 2, 15, true, true, true},    // later generations: unknown
        {"iPhone10,3", "iPhone", 375, 812, 3, 15, false, true, true},  // begins with "iPhone1"
        {"iPad1,1", "iPad", 768, 1004, 1, 11, false, true, false},
        {"iPad2,5", "iPad mini", 768, 1004, 1, 12, false, false, false},
        {"iPad3,4", "iPad", 768, 1004, 2, 13, false, false, true},
        {"iPad4,1", "iPad", 320, 568, 2, 13, false, true, true},       // no phone, whatever its screen
        {"i386", "iPhone Simulator", 320, 568, 2, 14, true, false, true},
        {"x86_64", "iPhone Simulator", 320, 480, 2, 14, false, false, true},
        {"x86_64 ", "Linux", 0, 0, 0, 15, false, true, false},
        {"", "", 0, 0, 0, 15, false, true, false},
    };
    for (const auto& c : cases) {
        use(pinned(c.machine, c.model, c.width, c.height, c.scale));
        EXPECT_EQ(UIDeviceQN::deviceModel(), c.code) << c.machine;
        EXPECT_EQ(UIDeviceQN::isIphone5(), c.iphone5) << c.machine << " " << c.width << "x" << c.height;
        EXPECT_EQ(QNCommonKits::deviceIsLowPerformance(), c.low) << c.machine;
        EXPECT_EQ(QNCommonKits::deviceIsRetina(), c.retina) << c.machine;
    }
}

// The version text itself comes back unchanged. An empty text and one that starts with a letter
// both count as below 5, even though the code of 'x' is higher than that of '5'.
TEST_F(PinnedDevice, SystemVersionsBelow5ByTheirFirstCharacter) {
    const struct {
        const char* version;
        bool below5;
    } cases[] = {{"4.3.5", true}, {"5.0", false}, {"6.1.3", false}, {"", true}, {"x", true}};
    for (const auto& c : cases) {
        use(pinned("iPhone4,1", "iPhone", 320, 480, 2, c.version));
        EXPECT_EQ(QNCommonKits::getIOSVersion(), c.version);
        EXPECT_EQ(QNCommonKits::iosVersionBelow5(), c.below5) << c.version;
    }
}

// Without an Info.plist the version is an empty text. The second call finds the file under the
// same bundle path without set_main being called again, so the first, empty answer is not kept.
TEST(QNCommonKits, AppVersionFromTheMainBundle) {
    envtest::TempDir dir;
    fnd::ResourceBundle::set_main(dir.path());
    EXPECT_EQ(QNCommonKits::getAppVersion(), "");
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // it is read.
    std::ofstream(dir.file("Info.plist"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleVersion</key><string>3.6.1</string></dict></plist>\n";
    EXPECT_EQ(QNCommonKits::getAppVersion(), "3.6.1");
    fnd::ResourceBundle::set_main("resources");
}

// user must point to an int that outlives the timer.
void count_call(unsigned int, void* user) { ++*static_cast<int*>(user); }

// One program, one order: the singleton's services are made here and stay.
TEST(QNCommonKitsServices, ForwardsDoNothingUntilTheServiceIsMadeThenReachIt) {
    // On a virtual clock the one-second timers come due by advancing it, without real waiting.
    auto clock = std::make_shared<fnd::VirtualClock>();
    fnd::RunLoop loop{clock};
    fnd::RunLoop::set_main(&loop);
    QNFramework& framework = QNFramework::getObj();
    int calls = 0;

    // With no timer service the request is dropped, not queued: two seconds later nothing has
    // fired.
    QNCommonKits::setTimer(9, 1.0, false, count_call, &calls);
    fnd::advance(loop, *clock, 2);
    EXPECT_EQ(calls, 0);
    // 0 is the answer for an object that was not registered, so a real number is never 0.
    EXPECT_EQ(QNCommonKits::registerObject(fnd::Value("kept")), 0u);
    EXPECT_TRUE(QNCommonKits::getObjectByRegID(1).is_nil());
    EXPECT_TRUE(QNCommonKits::popObjectByRegID(1).is_nil());
    QNCommonKits::unregisterObject(1);

    ASSERT_TRUE(framework.initPropertyOfType(QNPropertyCTimer));
    QNCommonKits::setTimer(9, 1.0, false, count_call, &calls);
    QNCommonKits::setTimer(10, 1.0, true, count_call, &calls);
    // Timer 10 is killed before the clock moves, so only timer 9 can count. Two seconds with a
    // one-second period would give 2 if it repeated; the expected 1 shows that false means a
    // single shot.
    QNCommonKits::killTimer(10);
    fnd::advance(loop, *clock, 2);
    EXPECT_EQ(calls, 1);

    ASSERT_TRUE(framework.initPropertyOfType(QNPropertyObjRegister));
    uint64_t first = QNCommonKits::registerObject(fnd::Value("first"));
    uint64_t second = QNCommonKits::registerObject(fnd::Value::array({1, 2}));
    EXPECT_NE(first, 0u);
    EXPECT_GT(second, first);
    // Getting leaves the object registered, while popping takes it out, so a second pop with the
    // same number gives nil.
    EXPECT_EQ(QNCommonKits::getObjectByRegID(first), fnd::Value("first"));
    EXPECT_EQ(QNCommonKits::popObjectByRegID(second), fnd::Value::array({1, 2}));
    EXPECT_TRUE(QNCommonKits::popObjectByRegID(second).is_nil());
    QNCommonKits::unregisterObject(first);
    EXPECT_TRUE(QNCommonKits::getObjectByRegID(first).is_nil());
    EXPECT_EQ(QNCommonKits::registerObject(fnd::Value()), 0u);  // nil is not kept

    // Numbers come from the process's counter: a number drawn elsewhere is never given again.
    uint64_t drawn = qn_getUniqueNumber();
    EXPECT_GT(QNCommonKits::registerObject(fnd::Value(1)), drawn);
    // loop is a local of this test, so the main pointer must be cleared before it goes out of
    // scope.
    fnd::RunLoop::set_main(nullptr);
}

}  // namespace

namespace {

TEST(QNCommonKits, PeerIdComesFromTheInstalledSource) {
    QNCommonKits::setPeeridSource(nullptr);
    EXPECT_EQ("", QNCommonKits::getPeerid());
    // The count lives outside the source, so the check after getPeerid shows that the source was
    // asked once, and not already when it was installed.
    int asked = 0;
    QNCommonKits::setPeeridSource([&asked] {
        ++asked;
        return std::string("0A1B2C3D4E5F003V");
    });
    EXPECT_EQ("0A1B2C3D4E5F003V", QNCommonKits::getPeerid());
    EXPECT_EQ(1, asked);
    // The source holds a reference to the local asked, so it must be removed before the test
    // returns.
    QNCommonKits::setPeeridSource(nullptr);
}

}  // namespace
