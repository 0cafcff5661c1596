// The platform port: threads, paths, device facts, the MAC address and peer
// id, main-loop timers and disk sizes.
#include "iVistelLogic/Kits/qn_platform_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>

#include "host/device_info.h"
#include "host/foundation/data_root.h"
#include "host/foundation/resources.h"
#include "host/foundation/run_loop.h"
#include "support/test_servers.h"

namespace {

namespace fs = std::filesystem;

using StackReport = std::shared_ptr<std::promise<size_t>>;

// The thread holds its own share of the promise, so a detached thread may
// still be leaving set_value when the test has its answer.
void* report_stack_size(void* report) {
    // Takes over the StackReport the test allocated with new, so it is deleted on the way out
    // whether the thread is joined or detached.
    std::unique_ptr<StackReport> mine(static_cast<StackReport*>(report));
    pthread_attr_t attr;
    size_t size = 0;
    // Asks the running thread for its real attributes rather than the ones requested. If that
    // fails, size stays 0 and the comparison in the test fails instead of hanging on the future.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    (*mine)->set_value(size);
    return nullptr;
}

TEST(QnPlatformPort, ThreadsGetTheirStack) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer gives every thread a stack of its own size";
#endif
    auto joined = std::make_shared<std::promise<size_t>>();
    std::future<size_t> joined_size = joined->get_future();
    pthread_t thread;
    // A stack size of 0 asks for the default, and passing a pthread_t makes the thread joinable.
    // The second call below passes null instead and gets a detached thread of exactly 256 KiB.
    ASSERT_EQ(qn_create_thread(report_stack_size, 0, new StackReport(joined), &thread), 0);
    // get() blocks until the thread has reported. For the detached thread this is the only
    // synchronisation, since there is nothing to join.
    EXPECT_EQ(joined_size.get(), size_t{QN_DEFAULT_THREAD_STACK});
    pthread_join(thread, nullptr);

    auto detached = std::make_shared<std::promise<size_t>>();
    std::future<size_t> detached_size = detached->get_future();
    ASSERT_EQ(qn_create_thread(report_stack_size, 256 * 1024, new StackReport(detached), nullptr), 0);
    EXPECT_EQ(detached_size.get(), size_t{256 * 1024});
}

TEST(QnPlatformPort, TextHelpers) {
    EXPECT_EQ(qn_safe_str(nullptr), "");
    EXPECT_EQ(qn_safe_str("a"), "a");
    std::string path;
    // An empty path becomes "/", which is the root and no longer a relative path. A slash that is
    // already there is not doubled, so the call may be repeated.
    qn_append_slash(path);
    EXPECT_EQ(path, "/");
    path = "a/b";
    qn_append_slash(path);
    qn_append_slash(path);
    EXPECT_EQ(path, "a/b/");
    EXPECT_EQ(qn_get_file_name("/x/y/movie.mp4"), "movie.mp4");
    // A path that ends in a slash has no file name, so the answer is empty and not the last
    // directory.
    EXPECT_EQ(qn_get_file_name("/x/y/"), "");
    EXPECT_EQ(qn_get_file_name("movie.mp4"), "movie.mp4");
    // The smallest int is written as a subtraction because 2147483648 doesn't fit an int; the
    // literal would have a wider type before the minus applied.
    EXPECT_EQ(qn_int_to_string(-2147483647 - 1), "-2147483648");

    // Exactly four decimal parts from 0 to 255 are accepted. An empty part, a fifth part or a
    // trailing blank makes the text invalid; nothing is trimmed.
    const std::pair<const char*, bool> addresses[] = {
        {"127.0.0.1", true}, {"255.255.255.255", true}, {"0.0.0.0", true}, {"256.1.1.1", false},
        {"1.2.3", false},    {"1.2.3.4.5", false},      {"1..2.3", false}, {"a.b.c.d", false},
        {"", false},         {"1.2.3.4 ", false},
    };
    for (const auto& [text, valid] : addresses) EXPECT_EQ(qn_is_ip_valid(text), valid) << text;
    EXPECT_FALSE(qn_is_ip_valid(nullptr));
}

TEST(QnPlatformPort, MacAddressChoiceAndPeerId) {
    const QNMacAddress zero_prefix = {0, 0, 0, 1, 2, 3};
    const QNMacAddress skipped = {0x00, 0x50, 0x56, 0xC0, 0x00, 0x01};
    const QNMacAddress zeros_inside = {0x02, 0, 0, 0, 0, 0};
    const QNMacAddress other = {0xAC, 0xDE, 0x48, 0x00, 0x11, 0x22};

    // A null list is allowed when the count is 0. With no address to use, the twelve hex digits
    // become twelve X, so the id keeps its sixteen characters.
    EXPECT_EQ(qn_peer_id_from_mac(qn_pick_mac_address(nullptr, 0)), "XXXXXXXXXXXX003V");
    const QNMacAddress only_zero[] = {zero_prefix, zero_prefix};
    EXPECT_EQ(qn_pick_mac_address(only_zero, 2), std::nullopt);
    EXPECT_EQ(qn_peer_id_from_mac(qn_pick_mac_address(only_zero, 2)), "XXXXXXXXXXXX003V");
    const QNMacAddress list[] = {zero_prefix, skipped, zeros_inside, other};
    // The first acceptable entry wins, so list order matters: entry 0 starts with three zero
    // bytes, entry 1 is passed over, and entry 2 is taken before entry 3. Zeros after the first
    // byte don't disqualify it.
    EXPECT_EQ(qn_pick_mac_address(list, 4), zeros_inside);
    EXPECT_EQ(qn_peer_id_from_mac(zeros_inside), "020000000000003V");
    EXPECT_EQ(qn_peer_id_from_mac(other), "ACDE48001122003V");

    // The host's own: sixteen characters, the same every time.
    std::string peer_id = qn_get_peer_id();
    // The address depends on the machine running the test, so only the length, the ending and the
    // repeatability are checked. This holds with no usable address as well.
    ASSERT_EQ(peer_id.size(), 16u);
    EXPECT_EQ(peer_id.substr(12), "003V");
    EXPECT_EQ(qn_get_peer_id(), peer_id);
    EXPECT_EQ(qn_peer_id_from_mac(qn_get_mac_address()), peer_id);
}

TEST(QnPlatformPort, NonBlockingSocket) {
    int fd = -1;
    ASSERT_EQ(qn_create_nonblocking_socket(AF_INET, SOCK_DGRAM, 0, &fd), 0);
    ASSERT_GT(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFL, 0) & O_NONBLOCK, 0);
    qn_close_socket(fd);
    // The protocol number doesn't fit a datagram socket, so creation fails and there is no second
    // descriptor to close.
    EXPECT_NE(qn_create_nonblocking_socket(AF_INET, SOCK_DGRAM, 12345, &fd), 0);
}

class QnPlatformPortDevice : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test_support::make_temp_dir("qn_platform_port");
        ASSERT_FALSE(root_.empty());
        ASSERT_TRUE(fnd::DataRoot::set_current(root_));
        fnd::ResourceBundle::set_main(root_ + "/app");
        // Starts from zeroed facts, not the host's, so nothing about the machine running the test
        // reaches the results. The model and the screen are filled in by use().
        std::memset(&device_, 0, sizeof(device_));
        std::strcpy(device_.system_version, "6.1.3");
    }
    void TearDown() override {
        host::set_device_info(nullptr);
        fs::remove_all(root_);
    }
    void use(const char* model, int width, int height, int scale) {
        std::strcpy(device_.model, model);
        device_.frame_width = width;
        device_.frame_height = height;
        device_.screen_scale = scale;
        host::set_device_info(&device_);
    }
    std::string root_;
    host::DeviceInfo device_;
};

TEST_F(QnPlatformPortDevice, DeviceTypesAndScreens) {
    struct Case {
        const char* model;
        int width, height, scale;
        const char* type;
        bool retina, iphone5;
    };
    // Retina goes with scale 2 alone. The iPhone5 results agree with the longer side times the
    // scale: 568 x 2 = 1136 and 1024 x 2 = 2048 say yes, while 480 x 2 = 960 and 1024 x 1 say no.
    // Orientation doesn't matter, and iPads are not excluded. An iPod counts as "iPhone", and an
    // unknown model is passed on with its blanks escaped.
    const Case cases[] = {
        {"iPhone", 320, 568, 2, "iPhone", true, true},
        {"iPhone", 320, 480, 2, "iPhone", true, false},
        {"iPod touch", 568, 320, 2, "iPhone", true, true},
        {"iPhone", 320, 480, 1, "iPhone", false, false},
        {"iPad", 768, 1024, 2, "iPad", true, true},
        {"iPad", 768, 1024, 1, "iPad", false, false},
        {"Apple TV box", 640, 1136, 0, "Apple%20TV%20box", false, false},
    };
    for (const Case& c : cases) {
        use(c.model, c.width, c.height, c.scale);
        EXPECT_EQ(qn_get_device_type(), c.type) << c.model;
        EXPECT_EQ(qn_is_retina(), c.retina) << c.model << " " << c.scale;
        EXPECT_EQ(qn_is_iphone5_screen(), c.iphone5) << c.model << " " << c.height;
    }
    EXPECT_EQ(qn_get_os_version(), "6.1.3");
}

TEST_F(QnPlatformPortDevice, DirectoriesFilesAndTheAppVersion) {
    EXPECT_EQ(qn_get_home_dir(), root_ + "/");
    EXPECT_EQ(qn_get_bundle_path(), root_ + "/app/");
    // The result has no leading slash and can be appended directly to qn_get_home_dir(), which
    // ends in one.
    EXPECT_EQ(qn_path_relative_to_home(root_ + "/Documents/a.mp4"), "Documents/a.mp4");
    EXPECT_EQ(qn_path_relative_to_home("/elsewhere/a.mp4"), "/elsewhere/a.mp4");
    // The home counts only as the whole leading components of a path.
    for (const std::string& outside : {"/mnt" + root_ + "/a.mp4", root_ + "2/a.mp4", root_.substr(1) + "/a.mp4"})
        EXPECT_EQ(qn_path_relative_to_home(outside), outside);
    EXPECT_EQ(qn_path_relative_to_home(root_), "");
    EXPECT_EQ(qn_path_relative_to_home(root_ + "/"), "");

    // Starts at a value that is neither 0 nor the 5 expected below, so the later check can only
    // pass if the call wrote the size.
    uint64_t size = 7;
    EXPECT_FALSE(qn_get_file_size(root_ + "/none", &size));
    std::ofstream(root_ + "/five") << "12345";
    EXPECT_TRUE(qn_get_file_size(root_ + "/five", &size));
    EXPECT_EQ(size, 5u);

    // Without an Info.plist the version is empty. That answer must not be kept, because the same
    // call has to find the file written a few lines below.
    EXPECT_EQ(qn_get_app_version(), "");
    fs::create_directories(root_ + "/app");
    std::ofstream(root_ + "/app/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleVersion</key><string>3.6.1</string></dict></plist>\n";
    EXPECT_EQ(qn_get_app_version(), "3.6.1");

    uint64_t total = qn_get_disk_total_size();
    EXPECT_GT(total, 0u);
    EXPECT_LE(qn_get_disk_free_size(), total);
}

struct Fired {
    unsigned number = 0;
    int count = 0;
};

// The user pointer comes back exactly as it was given to qn_set_timer, so the Fired it points to
// must live as long as its timer can fire.
void count_fire(unsigned number, void* user) {
    auto* fired = static_cast<Fired*>(user);
    fired->number = number;
    ++fired->count;
}

TEST(QnPlatformPortTimers, NumberedTimersOnTheMainLoop) {
    Fired none;
    qn_set_timer(1, 1.0, true, count_fire, &none);  // no main loop: nothing starts

    auto clock = std::make_shared<fnd::VirtualClock>();
    fnd::RunLoop loop(clock);
    fnd::RunLoop::set_main(&loop);
    Fired repeating, once, replaced;
    qn_set_timer(7, 1.0, true, count_fire, &repeating);
    qn_set_timer(8, 2.0, false, count_fire, &once);
    qn_set_timer(9, 1.0, true, count_fire, &replaced);
    qn_set_timer(9, 10.0, true, count_fire, &replaced);  // the same number starts again
    // In 3.5 virtual seconds timer 7 fires at 1, 2 and 3, and timer 8 once at 2. Timer 9 would
    // have fired three times at its first interval; restarted with 10 it hasn't fired yet.
    fnd::advance(loop, *clock, 3.5);
    EXPECT_EQ(repeating.count, 3);
    EXPECT_EQ(repeating.number, 7u);
    EXPECT_EQ(once.count, 1);
    EXPECT_EQ(replaced.count, 0);

    qn_kill_timer(7);
    qn_kill_timer(9);
    // No timer has this number; killing it must do nothing.
    qn_kill_timer(42);
    // Long enough for timer 9 to be due twice, at 10 and 20, had it survived, so the unchanged
    // counts prove the kills.
    fnd::advance(loop, *clock, 20);
    EXPECT_EQ(repeating.count, 3);
    EXPECT_EQ(once.count, 1);
    EXPECT_EQ(replaced.count, 0);
    EXPECT_EQ(none.count, 0);
    // The loop is a local, so the global pointer to it has to be cleared before it goes out of
    // scope.
    fnd::RunLoop::set_main(nullptr);
}

}  // namespace
