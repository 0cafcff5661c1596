// The settings store dxe.cfg: reads with defaults, the file's lines, what a
// load keeps, refused texts, and that saving never loses the file.
#include "manager/em_settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/zs_platform.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "support/test_servers.h"

namespace {

using test_support::make_temp_dir;
using test_support::read_file;
using test_support::remove_tree;
using test_support::write_file;

// A directory on a memory file system when there is one: these tests are
// about the store's lines and locks, not the disk's speed.
std::string fast_temp_dir(const std::string& tag) {
    // mkdtemp fills in the X characters in place, so the pattern must be a writable array;
    // returning it copies the text into the std::string before the array goes away. A missing or
    // unwritable /dev/shm, or a failed mkdtemp, falls through to make_temp_dir.
    char pattern[] = "/dev/shm/vodtest_settings_XXXXXX";
    if (access("/dev/shm", W_OK) == 0 && mkdtemp(pattern) != nullptr) return pattern;
    return make_temp_dir(tag);
}

// Gives each test its own directory with the platform running but the store not yet started, so
// that a test can first write the dxe.cfg it wants loaded, or leave the store uninitialised.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fast_temp_dir("settings");
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(zs_platform_init((dir_ + "/log.conf").c_str()), 0);
    }
    // The store goes down before the platform and the directory goes last, the reverse of the
    // set-up. This also runs after a test that has not started the store.
    void TearDown() override {
        em_settings_uninit();
        zs_platform_uninit();
        remove_tree(dir_);
    }
    std::string cfg() const { return read_file(dir_ + "/dxe.cfg"); }
    // The text has to be on disk before em_settings_init, which is the step that loads it.
    void start(const std::string& file_text) {
        ASSERT_TRUE(write_file(dir_ + "/dxe.cfg", file_text));
        ASSERT_EQ(em_settings_init(dir_.c_str()), 0);
    }
    // The buffer is in and out: it carries the default into the call and the stored value back. A
    // key that is not stored is added to the file with that default, so this helper can change
    // dxe.cfg.
    std::string get(const char* key, const char* fallback = "") {
        char value[EM_SETTINGS_TEXT_SIZE] = {};
        std::strcpy(value, fallback);
        EXPECT_EQ(em_settings_get_str(key, value), 0);
        return value;
    }
    std::string dir_;
};

TEST_F(SettingsStore, MissingFileIsCreatedAndDefaultsJoinIt) {
    ASSERT_EQ(em_settings_init(dir_.c_str()), 0);
    EXPECT_EQ(cfg(), "");
    // 64 goes in as the default; since the key is absent, the read leaves 64 in place and also
    // writes it to the file.
    uint32_t connections = 64;
    ASSERT_EQ(em_settings_get_int("system.max_task_connection", &connections), 0);
    EXPECT_EQ(connections, 64u);
    EXPECT_EQ(cfg(), "system.max_task_connection=64\n");
    // Numbers are written as signed text, so 0xFFFFFFFF becomes -1 in the file while the caller
    // still sees the same 32 bits.
    uint32_t minus_one = 0xFFFFFFFFu;
    ASSERT_EQ(em_settings_get_int("system.download_limit_speed", &minus_one), 0);
    EXPECT_NE(cfg().find("system.download_limit_speed=-1\n"), std::string::npos);
    EXPECT_EQ(minus_one, 0xFFFFFFFFu);
}

TEST_F(SettingsStore, LoadTrimsSkipsAndKeepsTheFirstOfARepeatedKey) {
    // One line for each rule of the load: blanks and the carriage return around key and value are
    // trimmed, a line without an equal sign is dropped, and the inner space of "spaced value"
    // stays.
    start("  a.key \t=  spaced value \r\n"
          "no equal sign here\n"
          "dup=first\n"
          "dup=second\n"
          "number=abc\n"
          "flag=7\n"
          "last=without newline");
    EXPECT_EQ(get("a.key"), "spaced value");
    EXPECT_EQ(get("dup"), "first");
    // The final line has no newline and is not loaded, so the key counts as absent and the
    // caller's default is returned and stored.
    EXPECT_EQ(get("last", "fallback"), "fallback");
    // The default 5 applies only to an absent key; "abc" is present but is not a number, and reads
    // as 0.
    uint32_t number = 5;
    ASSERT_EQ(em_settings_get_int("number", &number), 0);
    EXPECT_EQ(number, 0u);
    // A stored 7 comes back as 1: a nonzero number is normalised to a plain true.
    int flag = 0;
    ASSERT_EQ(em_settings_get_bool("flag", &flag), 0);
    EXPECT_EQ(flag, 1);
    // The set changes the line that a lookup finds, the first dup; the second one stays as it was
    // loaded.
    ASSERT_EQ(em_settings_set_str("dup", "changed"), 0);
    // The saved file keeps the load order and shows the trimmed text. Reading number and flag did
    // not rewrite them, and last stands at the end with its default.
    EXPECT_EQ(cfg(), "a.key=spaced value\ndup=changed\ndup=second\nnumber=abc\nflag=7\nlast=fallback\n");
}

TEST_F(SettingsStore, LongValuesAreCutAndLongLinesDoNotBreakTheLoad) {
    // The 3000-character key sits between two good lines, so a load that lost its place inside it
    // would miss "after".
    std::string long_line(3000, 'x');
    start("before=1\n" + long_line + "=2\nafter=3\n");
    EXPECT_EQ(get("before"), "1");
    EXPECT_EQ(get("after"), "3");
    // 300 characters go in and the first 255 come back; the set still reports success, so a caller
    // is not told of the cut.
    std::string value(300, 'v');
    ASSERT_EQ(em_settings_set_str("long", value.c_str()), 0);
    EXPECT_EQ(get("long"), value.substr(0, 255));
    // The longest line these limits allow: 255 for the key, 1 for the equal sign, 255 for the
    // value and 1 for the newline make 512 characters. The restart proves that the load takes such
    // a line whole, not just that the memory copy is right.
    std::string key(255, 'k');
    ASSERT_EQ(em_settings_set_str(key.c_str(), std::string(255, 'w').c_str()), 0);
    em_settings_uninit();
    ASSERT_EQ(em_settings_init(dir_.c_str()), 0);
    EXPECT_EQ(get(key.c_str()), std::string(255, 'w'));
}

TEST_F(SettingsStore, TextsThatWouldChangeTheLinesAreRefused) {
    ASSERT_EQ(em_settings_init(dir_.c_str()), 0);
    ASSERT_EQ(em_settings_set_str("ui.user.username", "alice"), 0);
    // A line break in a value would start a second line, here one that sets another key; a break
    // or an equal sign in a key would move the place where the line is split.
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"ui.user.username", "bob\nsystem.peer_id=ATTACKER0000000V"},
        {"ui.user.username", "bob\r"},
        {"bad\nkey", "1"},
        {"bad=key", "1"},
        {"bad\rkey", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(em_settings_set_str(c.key, c.value), ZS_ERR_BAD_ARGUMENT) << c.key;
        char value[EM_SETTINGS_TEXT_SIZE] = {};
        std::strcpy(value, c.value);
        // A read is refused too, because its default could end up in the file. The first two cases
        // use a key already stored as alice, so the default is checked even when it would not be
        // needed.
        EXPECT_EQ(em_settings_get_str(c.key, value), ZS_ERR_BAD_ARGUMENT) << c.key;
    }
    EXPECT_EQ(cfg(), "ui.user.username=alice\n");
    // Null arguments have error codes of their own, apart from the one for bad text.
    EXPECT_EQ(em_settings_set_str(nullptr, "v"), ZS_ERR_SETTINGS_NULL_KEY);
    EXPECT_EQ(em_settings_set_str("k", nullptr), ZS_ERR_SETTINGS_NULL_VALUE);
    EXPECT_EQ(em_settings_get_str("k", nullptr), ZS_ERR_SETTINGS_NULL_VALUE);
}

TEST_F(SettingsStore, OutsideInitEveryCallAnswersMinusOne) {
    char value[EM_SETTINGS_TEXT_SIZE] = {};
    EXPECT_EQ(em_settings_get_str("k", value), -1);
    EXPECT_EQ(em_settings_set_int("k", 1), -1);
}

// Each thread writes a key of its own, so the last value of each is known to be 9999 whatever the
// interleaving; a save that wrote an older state over a newer one would show after the reload.
TEST_F(SettingsStore, EightThreadsOfSetsReloadWithTheLastValues) {
    ASSERT_EQ(em_settings_init(dir_.c_str()), 0);
    constexpr int kThreads = 8;
    constexpr int kSets = 10000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            std::string key = "thread." + std::to_string(t);
            for (int i = 0; i < kSets; ++i) {
                ASSERT_EQ(em_settings_set_int(key.c_str(), i), 0);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    em_settings_uninit();
    ASSERT_EQ(em_settings_init(dir_.c_str()), 0);
    for (int t = 0; t < kThreads; ++t) {
        // 0 is the default for a missing key, which differs from the expected 9999, so a lost key
        // fails as well.
        uint32_t value = 0;
        ASSERT_EQ(em_settings_get_int(("thread." + std::to_string(t)).c_str(), &value), 0);
        EXPECT_EQ(value, static_cast<uint32_t>(kSets - 1)) << t;
    }
}

// The file must always hold every key on complete lines.
void expect_whole(const std::string& text, int keys, int saves_reported) {
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), '\n');
    std::istringstream lines(text);
    std::string line;
    int seen = 0;
    while (std::getline(lines, line)) {
        size_t equal = line.find('=');
        ASSERT_NE(equal, std::string::npos) << line;
        std::string key = line.substr(0, equal);
        // The keys must stand in the order of the seed, so a missing, repeated or swapped line
        // fails at its place.
        ASSERT_EQ(key, "key." + std::to_string(seen)) << text;
        if (seen == 0) {
            // Save number n stores n - 1, and its tick is sent only after the set returned. With
            // 100 ticks read, the file should hold 99 or more; the check accepts 98.
            EXPECT_GE(std::stoi(line.substr(equal + 1)) + 1, saves_reported - 1);
        }
        ++seen;
    }
    EXPECT_EQ(seen, keys);
}

TEST_F(SettingsStore, KillDuringSavesNeverLeavesAnEmptyOrTornFile) {
    // The child starts from a store of eight keys and saves in a loop; the
    // parent kills it at a different point of each round.
    constexpr int kKeys = 8;
    // Well above the highest kill point of 2000, so the child is normally still saving when the
    // signal comes.
    constexpr int kSaves = 10000;
    std::string seed;
    for (int k = 0; k < kKeys; ++k) seed += "key." + std::to_string(k) + "=" + std::string(40, 'a' + k) + "\n";
    ASSERT_TRUE(write_file(dir_ + "/dxe.cfg", seed));
    // The platform is stopped before the fork, so the child starts its own instead of inheriting a
    // running one.
    zs_platform_uninit();
    std::mt19937 random(20261226);
    for (int round = 0; round < 12; ++round) {
        int progress[2];
        ASSERT_EQ(pipe(progress), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(progress[0]);
            // The child leaves through _exit, which skips the parent's test teardown and exit
            // handlers; the codes 2, 3 and 4 tell which step failed.
            if (zs_platform_init((dir_ + "/log.conf").c_str()) != 0 || em_settings_init(dir_.c_str()) != 0) _exit(2);
            for (int i = 0; i < kSaves; ++i) {
                if (em_settings_set_int("key.0", i) != 0) _exit(3);
                char tick = 1;
                if (write(progress[1], &tick, 1) != 1) _exit(4);
            }
            _exit(0);
        }
        // With the parent's copy of the write end closed, read returns 0 once the child is gone
        // instead of blocking forever.
        close(progress[1]);
        int wanted = 1 + static_cast<int>(random() % 2000);
        int saves = 0;
        char ticks[64];
        while (saves < wanted) {
            // One read can take up to 64 ticks, so saves may pass wanted; the real count is what
            // the file is checked against.
            ssize_t n = read(progress[0], ticks, sizeof ticks);
            if (n <= 0) break;
            saves += static_cast<int>(n);
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(progress[0]);
        // A child that finished its saves before the signal is fine too; an exit with another code
        // is a failure in the child.
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        expect_whole(cfg(), kKeys, saves);
    }
    // TearDown stops the platform, so it has to be running again by then.
    ASSERT_EQ(zs_platform_init((dir_ + "/log.conf").c_str()), 0);
}

}  // namespace
