// The app logger: the line format, masks and flags, percent signs that stay
// literal, cutting, secrets, the file's safety and the start afresh past 10 MiB.
#include "QN/qnzv_log.h"

#include "host/foundation/data_root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps sizes and bytes exact. A file that cannot be opened reads as an empty string,
// so an empty result does not prove that the file exists.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class QnzvLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/qnzv_log_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ / QNZV_LOG_FILE_NAME;
        qnzv_log_enable(true);
        qnzv_log_start(path_.c_str());
        // The file and the two line kinds; standard output stays quiet.
        qnzv_log_set_flags(QNZV_LOG_TO_FILE | QNZV_LOG_DEBUG_LINES | QNZV_LOG_INFO_LINES);
    }
    void TearDown() override {
        qnzv_log_close();
        // The switch belongs to the process and not to the fixture, so it is turned off again for
        // the tests that follow.
        qnzv_log_enable(false);
        fs::remove_all(dir_);
    }
    std::string file() const { return read_all(path_); }

    fs::path dir_;
    fs::path path_;
};

// The time in brackets is the local "%c" time of the moment of the call.
bool is_time_of_now(const std::string& text, time_t before, time_t after) {
    // The clock may pass into a new second between the two readings, so each second from before to
    // after is tried.
    for (time_t t = before; t <= after; ++t) {
        struct tm local;
        localtime_r(&t, &local);
        char when[80];
        strftime(when, sizeof(when), "%c", &local);
        if (text == when) return true;
    }
    return false;
}

TEST_F(QnzvLogTest, LineHasTimeModuleHeaderSourcePlaceAndEmptyLine) {
    time_t before = time(nullptr);
    // The logging call must stay on the very next line: its number is computed here and compared
    // with the one in the output.
    int line = __LINE__ + 1;
    QNZV_LOG(PAGE_APP, "start %@ of %d", "config", 3);
    time_t after = time(nullptr);

    std::string text = file();
    ASSERT_EQ(text.substr(0, 1), "[");
    size_t close = text.find("] ");
    ASSERT_NE(close, std::string::npos);
    EXPECT_TRUE(is_time_of_now(text.substr(1, close - 1), before, after)) << text;
    EXPECT_EQ(text.substr(close + 2), "-[MODULE: PAGE_APP]-\nDEBUG: qnzv_log_test.cpp:" + std::to_string(line) +
                                          " fun:TestBody start config of 3\n\n");
}

TEST_F(QnzvLogTest, PercentSignsInTheMessageAreWrittenLiterally) {
    // The message reaches the logger as an argument. If the finished text were used as a format
    // once more, %s, %d and %n would read arguments that were not passed.
    const char* url = "http://127.0.0.1:8080/s?q=%s%d%n&name=a%20b%@";
    QNZV_LOG(PAGE_CHANNEL, "GET %@", url);
    qnzv_log_debug(PAGE_CHANNEL, "%s", url);
    qnzv_log_info(PAGE_CHANNEL, "fetch %s done", url);
    std::string text = file();
    EXPECT_NE(text.find("fun:TestBody GET http://127.0.0.1:8080/s?q=%s%d%n&name=a%20b%@\n\n"), std::string::npos)
        << text;
    // The plain functions add no file, line or function name, so the message follows the line kind
    // directly.
    EXPECT_NE(text.find("-[MODULE: PAGE_CHANNEL]-\nDEBUG: http://127.0.0.1:8080/s?q=%s%d%n&name=a%20b%@\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("-[MODULE: PAGE_CHANNEL]-\nINFO: fetch http://127.0.0.1:8080/s?q=%s%d%n&name=a%20b%@ done\n\n"),
              std::string::npos);
}

TEST_F(QnzvLogTest, MasksFlagsAndTheSwitchChooseWhatPrints) {
    // Only a bit outside the module mask suppresses the line. The next two masks lie inside it and
    // print, but neither matches exactly one named module.
    QNZV_LOG(0x20000u, "above the module mask");
    QNZV_LOG(0x1u, "bit without a name");
    QNZV_LOG(PAGE_HOME | PAGE_CHANNEL, "two named bits");
    qnzv_log_enable(false);
    QNZV_LOG(PAGE_APP, "while disabled");
    qnzv_log_enable(true);
    qnzv_log_set_flags(QNZV_LOG_TO_FILE | QNZV_LOG_INFO_LINES);
    // QNZV_LOG writes DEBUG lines, so it falls silent without that flag, while the info function
    // and the object printer go on writing INFO lines.
    QNZV_LOG(PAGE_APP, "without DEBUG lines");
    qnzv_log_info(PAGE_APP, "info line");
    qnzv_printObjInfo(fnd::Value::array({1, "a%d"}), PAGE_APP);

    std::string text = file();
    EXPECT_EQ(text.find("above the module mask"), std::string::npos);
    EXPECT_EQ(text.find("while disabled"), std::string::npos);
    EXPECT_EQ(text.find("without DEBUG lines"), std::string::npos);
    // The bit without a name and two bits together print with an empty module name.
    EXPECT_NE(text.find("-[MODULE: ]-\nDEBUG: qnzv_log_test.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find(" fun:TestBody bit without a name\n\n"), std::string::npos);
    size_t first = text.find("-[MODULE: ]-\nDEBUG:");
    // Searching from just past the first match demands a second line with an empty module name,
    // one for each of the two masks.
    EXPECT_NE(text.find("-[MODULE: ]-\nDEBUG:", first + 1), std::string::npos) << text;
    EXPECT_NE(text.find(" fun:TestBody two named bits\n\n"), std::string::npos);
    EXPECT_NE(text.find("-[MODULE: PAGE_APP]-\nINFO: info line\n\n"), std::string::npos);
    EXPECT_NE(text.find("-[MODULE: PAGE_APP]-\nINFO: object info = " + fnd::Value::array({1, "a%d"}).description() +
                        "\n\n"),
              std::string::npos)
        << text;
}

TEST_F(QnzvLogTest, LongMessageIsCutToTheLineLimit) {
    std::string message(5000, 'x');
    QNZV_LOG(PAGE_APP, "%@", message);
    std::string text = file();
    // The limit covers the whole line with its time, module and place, so fewer characters of the
    // message survive than the limit's number.
    EXPECT_EQ(text.size(), size_t{QNZV_LOG_LINE_MAX});
    EXPECT_EQ(text.back(), 'x');  // the empty line goes with the cut

    // A cut never splits a character.
    std::string chinese;
    // The character takes three bytes in UTF-8, so this makes 6000 bytes. A cut at a character's
    // edge may end a byte or two below the limit, which is why the size is not compared for
    // equality.
    for (int i = 0; i < 2000; ++i) chinese += "提";
    qnzv_log_close();
    fs::remove(path_);
    // Setting the flags with the file bit opens the file again, so the second message stands alone
    // in it.
    qnzv_log_set_flags(QNZV_LOG_TO_FILE | QNZV_LOG_DEBUG_LINES);
    qnzv_log_debug(PAGE_APP, "%s", chinese.c_str());
    text = file();
    EXPECT_LE(text.size(), size_t{QNZV_LOG_LINE_MAX});
    EXPECT_EQ(text.substr(text.size() - 3), "提");
}

TEST_F(QnzvLogTest, SessionIdsPasswordsAndCookiesAreNotWritten) {
    QNZV_LOG(PAGE_USERCENTER, "login %@", "http://127.0.0.1/l?user=ann&password=s3cret&sessionid=AB12&x=1");
    // A cookie header is hidden up to the end of its line, with all its pairs, and the header on
    // the next line stays readable.
    qnzv_log_debug(PAGE_USERCENTER, "headers Cookie: uid=7; token=zz\nHost: 127.0.0.1");
    qnzv_log_debug(PAGE_USERCENTER, "reply {\"session_id\": \"q9\", \"pwd\":\"p\", \"name\":\"ann\"}");
    std::string text = file();
    // The short password is looked for with its quotes, since a bare p also occurs in ordinary
    // words of the log.
    for (const char* secret : {"s3cret", "AB12", "uid=7", "token=zz", "q9", "\"p\""})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
    EXPECT_NE(text.find("user=ann&password=***&sessionid=***&x=1"), std::string::npos) << text;
    EXPECT_NE(text.find("Cookie: ***\nHost: 127.0.0.1"), std::string::npos) << text;
    EXPECT_NE(text.find("\"name\":\"ann\""), std::string::npos);
    // A text with none of the secret names comes back unchanged, even though it has the same
    // key=value form.
    EXPECT_EQ(qnzv_log_redact("productver=3.6&ver=1"), "productver=3.6&ver=1");
}

TEST(QnzvLogUrl, UserInfoQueryAndFragmentAreLeftOut) {
    struct Case {
        const char* url;
        const char* logged;
    };
    // The first case loses all three parts at once: user info before the host, the query and the
    // fragment. Scheme, port and path stay.
    const Case cases[] = {
        {"http://ann:pw@127.0.0.1:8080/a/b.mp4?key=s3cret#t=5", "http://127.0.0.1:8080/a/b.mp4"},
        {"https://ann@127.0.0.1", "https://127.0.0.1"},
        {"http://127.0.0.1/x@y?u=a@b", "http://127.0.0.1/x@y"},  // an '@' after the host is the path's
        {"/local/file.mkv?x=1", "/local/file.mkv"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(qnzv_log_url(c.url), c.logged) << c.url;
}

TEST_F(QnzvLogTest, FileIsPrivateAndNeverReachedThroughALink) {
    QNZV_LOG(PAGE_APP, "x");
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A link put in place of the file: the target is neither emptied nor written.
    qnzv_log_close();
    fs::remove(path_);
    fs::path target = dir_ / "elsewhere";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, path_);
    // Opening is refused with 0 because the path is a link. Setting the flags afterwards is a
    // second way to open the file, and it must not follow the link either.
    EXPECT_EQ(qnzv_log_init(path_.c_str()), 0);
    qnzv_log_set_flags(QNZV_LOG_TO_FILE | QNZV_LOG_DEBUG_LINES);
    QNZV_LOG(PAGE_APP, "through the link");
    EXPECT_EQ(read_all(target), "keep");
}

TEST_F(QnzvLogTest, InitEmptiesOnlyWhenEnabledAndFlagsWithoutFileCloseIt) {
    QNZV_LOG(PAGE_APP, "first");
    qnzv_log_enable(false);
    // While disabled, init reports 0 and leaves the content; once enabled, it reports 1 and
    // empties the file.
    EXPECT_EQ(qnzv_log_init(path_.c_str()), 0);
    EXPECT_NE(file().find("first"), std::string::npos);
    qnzv_log_enable(true);
    EXPECT_EQ(qnzv_log_init(path_.c_str()), 1);
    EXPECT_EQ(file(), "");
    EXPECT_EQ(qnzv_log_init(nullptr), 0);

    qnzv_log_set_flags(QNZV_LOG_DEBUG_LINES);
    QNZV_LOG(PAGE_APP, "not in the file");
    EXPECT_EQ(file(), "");
    // The flags without the file bit had already closed the file, and closing once more still
    // reports success.
    EXPECT_EQ(qnzv_log_close(), 1);
    // A missing file gives -1, which keeps it apart from an empty one with size 0.
    EXPECT_EQ(qnzv_log_file_size((dir_ / "missing").c_str()), -1);
}

TEST_F(QnzvLogTest, AFilePastTenMegabytesStartsAfresh) {
    QNZV_LOG(PAGE_APP, "old line");
    {
        // A second stream appends behind the logger's back: ten blocks of 1 MiB on top of the line
        // already there.
        std::ofstream grow(path_, std::ios::binary | std::ios::app);
        std::string block(1 << 20, 'a');
        for (int i = 0; i < 10; ++i) grow << block;
    }
    // Exactly 10 MiB plus the line: past the limit.
    ASSERT_GT(qnzv_log_file_size(path_.c_str()), QNZV_LOG_MAX_FILE_SIZE);
    EXPECT_EQ(qnzv_log_rotate(path_.c_str()), 1);
    EXPECT_EQ(qnzv_log_file_size(path_.c_str()), 0);
    // Logging goes on without another start, so the logger must still be able to write to this
    // path after the rotation.
    QNZV_LOG(PAGE_APP, "new line");
    std::string text = file();
    EXPECT_EQ(text.find("old line"), std::string::npos);
    EXPECT_NE(text.find("new line"), std::string::npos);
    // Below the limit nothing happens.
    EXPECT_EQ(qnzv_log_rotate(path_.c_str()), 0);
    EXPECT_EQ(file(), text);
}

TEST_F(QnzvLogTest, FileLimitIsTenMegabytesExactly) {
    {
        std::ofstream grow(path_, std::ios::binary | std::ios::trunc);
        grow << std::string(QNZV_LOG_MAX_FILE_SIZE, 'a');
    }
    // A size equal to the limit is not past it: rotation needs at least one byte more.
    EXPECT_EQ(qnzv_log_rotate(path_.c_str()), 0);
    EXPECT_EQ(qnzv_log_file_size(path_.c_str()), QNZV_LOG_MAX_FILE_SIZE);
}

TEST_F(QnzvLogTest, LinesFromThreadsStayWholeWhileTheFileIsReopened) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t, &stop] {
            // Each writer logs at least 200 lines and goes on until stop is set, so the reopening
            // below happens amid live writes.
            for (int i = 0; !stop.load() || i < 200; ++i) QNZV_LOG(PAGE_LOCAL, "writer %d line %d", t, i);
        });
    for (int i = 0; i < 50; ++i) {
        qnzv_log_set_flags(QNZV_LOG_TO_FILE | QNZV_LOG_DEBUG_LINES);
        qnzv_log_rotate(path_.c_str());
    }
    stop = true;
    for (std::thread& w : writers) w.join();

    std::string text = file();
    size_t lines = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        // A record contains one line break after its header and ends with two, so the double break
        // marks its end. Lines mixed by two threads would fail the pattern below.
        size_t end = text.find("\n\n", pos);
        ASSERT_NE(end, std::string::npos) << text.substr(pos, 200);
        std::string line = text.substr(pos, end - pos);
        EXPECT_TRUE(std::regex_match(line, std::regex("^\\[[^\\]]+\\] -\\[MODULE: PAGE_LOCAL\\]-\\nDEBUG: "
                                                      "qnzv_log_test\\.cpp:[0-9]+ fun:operator\\(\\) writer [0-3] line [0-9]+$")))
            << line;
        pos = end + 2;
        ++lines;
    }
    // The count is not compared with the 800 or more lines written, because a rotation may empty
    // the file along the way.
    EXPECT_GT(lines, 0u);
}

TEST(QnzvLogDefaultPath, LivesInThePrivateTmpDirectory) {
    char pattern[] = "/tmp/qnzv_log_root_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    ASSERT_TRUE(fnd::DataRoot::set_current(pattern));
    std::string path = qnzv_log_default_path();
    EXPECT_EQ(path, std::string(pattern) + "/tmp/QNZVLog.log");
    EXPECT_EQ(fs::path(path).filename(), "QNZVLog.log");
    struct stat st;
    // Nothing in this test creates the tmp directory, so the stat succeeds only if setting the
    // root or asking for the path has made it.
    ASSERT_EQ(stat(fs::path(path).parent_path().c_str(), &st), 0);
    // Masks the group and other bits: any right for them fails the check, while the owner's bits
    // are left open.
    EXPECT_EQ(st.st_mode & 077, 0u);
    fs::remove_all(pattern);
}

}  // namespace
