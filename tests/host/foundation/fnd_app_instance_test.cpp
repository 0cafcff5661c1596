// One app per data root: the first claim holds the root and a second finds
// it in use; hand-overs reach the holder's listener (a URL, or "raise")
// through its owner-only socket, also under a root whose socket path is too
// long for a socket address; garbage on the socket is refused with a clear
// answer and reaches nobody; a holder killed outright leaves the root free
// to the next claim at once; without a holder a hand-over says why it failed.
#include "host/foundation/app_instance.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/foundation/env_test_support.h"

namespace {

using fnd::AppInstance;

// What the listener delivered, waited for by the test.
struct Delivered {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> urls;  // "" stands for "raise"

    std::function<void(const AppInstance::HandOver&)> sink() {
        return [this](const AppInstance::HandOver& m) {
            std::lock_guard<std::mutex> lock(mu);
            urls.push_back(m.url);
            cv.notify_all();
        };
    }
    std::vector<std::string> waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return urls.size() >= count; });
        return urls;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mu);
        return urls.size();
    }
};

// Sends raw bytes to the root's socket as a later start would, and reads the answer to its end.
std::string SendRaw(const std::string& root, const std::string& bytes) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = root + "/" + AppInstance::kSocketName;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::string("connect: ") + std::strerror(errno);
    }
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, size_t(n));
    ::close(fd);
    return answer;
}

TEST(AppInstance, TheFirstClaimHoldsTheRootAndHearsHandOvers) {
    envtest::TempDir dir;
    std::string why;
    AppInstance first;
    ASSERT_EQ(AppInstance::Claim::owned, first.claim(dir.path(), &why)) << why;
    struct stat st {};
    ASSERT_EQ(0, ::stat(dir.file(AppInstance::kSocketName).c_str(), &st));
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(0600u, st.st_mode & 0777);

    {
        AppInstance second;
        EXPECT_EQ(AppInstance::Claim::in_use, second.claim(dir.path(), &why));
    }
    // The second's end leaves the first's socket in place.
    EXPECT_TRUE(std::filesystem::exists(dir.file(AppInstance::kSocketName)));

    Delivered delivered;
    ASSERT_TRUE(first.listen(delivered.sink(), &why)) << why;
    EXPECT_TRUE(AppInstance::hand_over(dir.path(), {"file:///tmp/a%20b.mkv"}, &why)) << why;
    EXPECT_TRUE(AppInstance::hand_over(dir.path(), {""}, &why)) << why;
    EXPECT_EQ((std::vector<std::string>{"file:///tmp/a%20b.mkv", ""}), delivered.waitFor(2));
}

TEST(AppInstance, GarbageOnTheSocketIsRefusedAndReachesNobody) {
    envtest::TempDir dir;
    std::string why;
    AppInstance holder;
    ASSERT_EQ(AppInstance::Claim::owned, holder.claim(dir.path(), &why)) << why;
    Delivered delivered;
    ASSERT_TRUE(holder.listen(delivered.sink(), &why)) << why;
    struct Row {
        std::string bytes, answer;
    };
    const Row rows[] = {
        {"hello\n", "refused: an unknown message\n"},
        {"open \n", "refused: an unknown message\n"},
        {"open file:///a\x01.mkv\n", "refused: a message with control bytes\n"},
        {"open file:///a.mkv", "refused: a message without its line end\n"},
        {"raise\nraise\n", "refused: more than one message\n"},
        {"open file:///" + std::string(AppInstance::kMaxMessage, 'a') + "\n", "refused: a message longer than 8192 bytes\n"},
        {"", "refused: a message without its line end\n"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.answer, SendRaw(dir.path(), row.bytes)) << row.bytes.substr(0, 40);
    // The listener goes on: a good message after all that is heard, and it is the only one.
    EXPECT_EQ("ok\n", SendRaw(dir.path(), "open file:///a.mkv\n"));
    EXPECT_EQ(std::vector<std::string>{"file:///a.mkv"}, delivered.waitFor(1));
    EXPECT_EQ(1u, delivered.count());
    // A URL that cannot go as one line is refused before it is sent.
    EXPECT_FALSE(AppInstance::hand_over(dir.path(), {"file:///a\n.mkv"}, &why));
    EXPECT_NE(std::string::npos, why.find("control bytes")) << why;
}

TEST(AppInstance, ALongRootIsReachedThroughItsDirectory) {
    envtest::TempDir dir;
    std::string root = dir.path();
    while (root.size() < 150) root += "/a_rather_long_folder_name";
    ASSERT_TRUE(std::filesystem::create_directories(root));
    std::string why;
    AppInstance holder;
    ASSERT_EQ(AppInstance::Claim::owned, holder.claim(root, &why)) << why;
    EXPECT_TRUE(std::filesystem::exists(root + "/" + AppInstance::kSocketName));
    Delivered delivered;
    ASSERT_TRUE(holder.listen(delivered.sink(), &why)) << why;
    EXPECT_TRUE(AppInstance::hand_over(root, {"file:///b.mkv"}, &why)) << why;
    EXPECT_EQ(std::vector<std::string>{"file:///b.mkv"}, delivered.waitFor(1));
}

TEST(AppInstance, WithoutAHolderAHandOverSaysWhyAndAClaimAfterAKillHoldsAtOnce) {
    envtest::TempDir dir;
    std::string why;
    EXPECT_FALSE(AppInstance::hand_over(dir.path(), {"file:///a.mkv"}, &why));
    EXPECT_NE(std::string::npos, why.find("takes no hand-over")) << why;

    // A holder in a child process, killed outright once it holds the root.
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        AppInstance holder;
        std::string child_why;
        const char held = holder.claim(dir.path(), &child_why) == AppInstance::Claim::owned ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(1, ::read(ready[0], &held, 1));
    ::close(ready[0]);
    ASSERT_EQ('y', held);
    {
        AppInstance meanwhile;
        EXPECT_EQ(AppInstance::Claim::in_use, meanwhile.claim(dir.path(), &why));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    // Its socket file stayed behind; the next claim takes the root and binds afresh.
    EXPECT_TRUE(std::filesystem::exists(dir.file(AppInstance::kSocketName)));
    AppInstance next;
    ASSERT_EQ(AppInstance::Claim::owned, next.claim(dir.path(), &why)) << why;
    Delivered delivered;
    ASSERT_TRUE(next.listen(delivered.sink(), &why)) << why;
    EXPECT_TRUE(AppInstance::hand_over(dir.path(), {""}, &why)) << why;
    EXPECT_EQ(std::vector<std::string>{""}, delivered.waitFor(1));
}

TEST(AppInstance, TheHoldersEndRemovesItsSocketAndFreesTheRoot) {
    envtest::TempDir dir;
    std::string why;
    {
        AppInstance holder;
        ASSERT_EQ(AppInstance::Claim::owned, holder.claim(dir.path(), &why)) << why;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file(AppInstance::kSocketName)));
    AppInstance again;
    EXPECT_EQ(AppInstance::Claim::owned, again.claim(dir.path(), &why)) << why;
    AppInstance missing;
    EXPECT_EQ(AppInstance::Claim::failed, missing.claim(dir.file("no/such/folder"), &why));
    EXPECT_NE(std::string::npos, why.find("lock file")) << why;
}

}  // namespace
