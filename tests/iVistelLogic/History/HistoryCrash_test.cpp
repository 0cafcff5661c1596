// A process writing one key over and over is killed at random points: the
// key's row must be there after every kill, because a write's delete and
// insert are one transaction. The writer is this test binary itself, run
// again with the child's test selected.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/foundation/data_root.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "support/test_servers.h"

// POSIX leaves the declaration of environ to the program. SpawnWriter copies it, so the writer
// runs with this process's variables plus the two below.
extern char** environ;

namespace {

// The child test writes only when both variables are set. A plain run of the whole binary lacks
// them and skips that test, whose loop has no last round.
const char* const kHomeVariable = "HISTORY_CRASH_HOME";
const char* const kSignalVariable = "HISTORY_CRASH_FD";

// Gives the first column of the first row. A failed open, or a failed prepare or empty result,
// gives a fixed text that matches no expected value, so the comparison itself shows the reason.
// Ask only for columns that cannot be NULL.
std::string QueryText(const std::string& database, const char* sql) {
    sqlite3* db = nullptr;
    std::string text = "open failed";
    // Without the create flag a missing database is a failed open, not a new empty file. Write
    // access lets SQLite roll back a journal that the killed writer left behind.
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        text = "no row";
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    // The statement must be finalized first, or the close is refused as busy. A handle from a
    // failed open needs closing too.
    sqlite3_close(db);
    return text;
}

pid_t SpawnWriter(const std::string& home, int signalFd) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(kHomeVariable) + "=" + home);
    env.push_back(std::string(kSignalVariable) + "=" + std::to_string(signalFd));
    // The pointers refer into the strings of env, so they are taken only after its last push_back;
    // a later one could move the strings.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Must match the suite and test name of the child below. With no match the writer ends at once
    // and the round fails on its count of writes.
    std::string filter = "--gtest_filter=HistoryCrashChild.WritesOneKeyUntilKilled";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

TEST(HistoryCrash, AKilledWriterNeverLosesTheRowOfItsKey) {
    const std::string home = test_support::make_temp_dir("history-crash");
    ASSERT_FALSE(home.empty());
    const std::string database = home + "/Library/Caches/tmp/" HISTORY_DB_FILE;
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 15; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = SpawnWriter(home, fds[1]);
        // With the parent's copy of the write end closed, read returns 0 once the writer is gone;
        // otherwise the loop below would wait for ever on a writer that ended early.
        close(fds[1]);
        ASSERT_GT(child, 0);
        // Wait for a few finished writes, then kill somewhere in a later one.
        const int writes = std::uniform_int_distribution<int>(1, 30)(random);
        int seen = 0;
        char byte;
        while (seen < writes && read(fds[0], &byte, 1) == 1) ++seen;
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        kill(child, SIGKILL);
        int status = 0;
        // Reaping the child first makes sure that it has ended and its file locks are released
        // before the database is queried.
        waitpid(child, &status, 0);
        close(fds[0]);
        ASSERT_EQ(seen, writes) << "the writer ended early in round " << round;
        // The home is kept between rounds, so a later writer starts by replacing the row of the
        // round before. A count of 0 would be a lost row, 2 a delete that did not go with its
        // insert.
        EXPECT_EQ(QueryText(database, "select count(*) from vod_history_table where movie_id = 1"), "1")
            << "round " << round;
        EXPECT_EQ(QueryText(database, "pragma integrity_check"), "ok");
    }
    std::filesystem::remove_all(home);
}

// Run only as the writer of the test above.
TEST(HistoryCrashChild, WritesOneKeyUntilKilled) {
    const char* home = std::getenv(kHomeVariable);
    const char* fd = std::getenv(kSignalVariable);
    if (!home || !fd) GTEST_SKIP() << "the crash test's writer";
    ASSERT_TRUE(fnd::DataRoot::set_current(home));
    ASSERT_EQ(CQNLogicKits::initLogicKits(), 0);
    CHistory history;
    history.SetAnnouncer([](int, int) {});
    ASSERT_EQ(history.initModule(), 0);
    const int signal = std::atoi(fd);
    // The episode and the title's length change with each write while the movie, the key, stays.
    // At second 705 the episode is 5 and the title has 5 characters; at 699 they are 49 and 699.
    for (int second = 0;; ++second) {
        _HISTORY_VOD_RECORD record;
        record.movie_id = 1;
        record.episode_index = second % 50;
        record.play_second = second;
        record.play_state = 1;
        record.title = std::string(static_cast<size_t>(second % 700), 't');
        ASSERT_EQ(history.AddVodRecord(&record), 0);
        // Sent only after AddVodRecord has returned 0, so the bytes the parent reads are a count
        // of finished writes.
        const char done = 'w';
        if (write(signal, &done, 1) != 1) return;
    }
}
