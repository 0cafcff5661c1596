// The folder monitor with its real thread over a temporary Documents folder:
// the tests wait for the flag, or for whole polls to pass, never for a time.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "iVistelLogic/Local/CFolderStatus.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"

namespace {

using QNWX::CFolderStatus;
using test_support::wait_until;

// Changes files in a temporary folder while the monitor's own thread polls it, then reads the
// change flag that each watcher has for each folder. A test registers a folder, calls Settle to
// use up the reports that registration itself causes, makes one change and waits for the flag. A
// flag stays at 1 until ResetChanged acknowledges it for that watcher. To show that nothing was
// reported, a test first lets two polls pass, since a flag read at once proves nothing.
class FolderMonitor : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test_support::make_temp_dir("folder-monitor");
        docs_ = root_ + "/Documents/";
        ASSERT_EQ(::mkdir(docs_.c_str(), 0755), 0);
        ASSERT_TRUE(monitor_.Running());
    }
    void TearDown() override { test_support::remove_tree(root_); }

    uint8_t Flag(const std::string& path, int watcher = 0) {
        // Neither 0 nor 1, so a call that succeeds without writing the flag matches no
        // expectation.
        uint8_t flag = 9;
        // EXPECT and not ASSERT, because gtest's fatal checks only work in functions that return
        // void. PassTwoPolls and Settle are void for that reason.
        EXPECT_EQ(monitor_.GetChanged(path, &flag, watcher), 0);
        return flag;
    }
    bool SeenChanged(const std::string& path, int watcher = 0) {
        return wait_until([&] { return Flag(path, watcher) == 1; });
    }
    // Two whole passes after now: any change made before is measured.
    void PassTwoPolls() {
        const uint64_t start = monitor_.Polls();
        // One more poll would not be enough: the pass under way when start was read may already
        // have looked at the folder. The second one to finish began after that.
        ASSERT_TRUE(wait_until([&] { return monitor_.Polls() >= start + 2; }));
    }
    // Acknowledges the reports of a new folder (registration, first count,
    // first size) until two whole passes see no change.
    void Settle(const std::string& path, std::initializer_list<int> watchers = {0}) {
        // Registration alone raises the flag, before any file changes, so a list is built at least
        // once.
        ASSERT_EQ(Flag(path, *watchers.begin()), 1);
        for (int round = 0; round < 5; ++round) {
            // Every watcher is acknowledged before the polls, not after them, so a late first
            // measurement shows up again and costs another round.
            for (int watcher : watchers) monitor_.ResetChanged(path, watcher);
            PassTwoPolls();
            bool quiet = true;
            for (int watcher : watchers) quiet = quiet && Flag(path, watcher) == 0;
            if (quiet) return;
        }
        FAIL() << path << " does not settle";
    }
    static void Append(const std::string& file, const std::string& bytes) {
        // The stream is a temporary and closes at the end of the statement, so the bytes are in
        // the file before the next line. An empty text still creates the file.
        std::ofstream(file, std::ios::app | std::ios::binary) << bytes;
    }

    std::string root_, docs_;
    CFolderStatus monitor_{20};  // a short interval keeps the waits short
};

TEST_F(FolderMonitor, AFileAddedOrRemovedIsSeen) {
    monitor_.AddFolder(docs_, FOLDER_KIND_DOCUMENTS);
    Settle(docs_);
    Append(docs_ + "a.mkv", "");
    EXPECT_TRUE(SeenChanged(docs_));
    // The flag has to be cleared and seen to stay 0 first, or the removal below would be "seen"
    // through the report of the added file.
    monitor_.ResetChanged(docs_);
    PassTwoPolls();
    EXPECT_EQ(Flag(docs_), 0);
    ASSERT_EQ(::unlink((docs_ + "a.mkv").c_str()), 0);
    EXPECT_TRUE(SeenChanged(docs_));
}

TEST_F(FolderMonitor, AFileRenamedInPlaceIsSeenInKinds3And5) {
    // An upload's temporary file taking its own name: the count and the sizes stay.
    const std::string uploads = docs_ + "up/";
    ASSERT_EQ(::mkdir(uploads.c_str(), 0755), 0);
    for (const std::string& folder : {docs_, uploads}) Append(folder + ".partial-7", "movie");
    monitor_.AddFolder(docs_, FOLDER_KIND_DOCUMENTS);
    monitor_.AddFolder(uploads, FOLDER_KIND_UPLOADS);
    Settle(docs_);
    Settle(uploads);
    for (const std::string& folder : {docs_, uploads}) {
        // The folder still holds the same number of entries and the same 5 bytes in the file, so
        // only a measure beyond count and size can notice this.
        ASSERT_EQ(::rename((folder + ".partial-7").c_str(), (folder + "movie.mp4").c_str()), 0);
        EXPECT_TRUE(SeenChanged(folder)) << folder;
    }
}

TEST_F(FolderMonitor, AGrowingFileIsSeenAfterEveryAcknowledgementInKind3NotInKind1) {
    const std::string uploads = docs_ + "up/";
    const std::string counted = docs_ + "counted/";
    ASSERT_EQ(::mkdir(uploads.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(counted.c_str(), 0755), 0);
    Append(uploads + "movie.mp4", "x");
    Append(counted + "movie.mp4", "x");
    monitor_.AddFolder(uploads, FOLDER_KIND_UPLOADS);
    monitor_.AddFolder(counted, FOLDER_KIND_COUNT_ONLY);
    Settle(uploads);
    Settle(counted);
    // Several rounds show that an acknowledgement takes the new size as the starting point and
    // doesn't end the watch on a file that keeps growing.
    for (int round = 0; round < 3; ++round) {
        Append(uploads + "movie.mp4", "more");
        Append(counted + "movie.mp4", "more");
        ASSERT_TRUE(SeenChanged(uploads)) << round;
        monitor_.ResetChanged(uploads);
    }
    PassTwoPolls();
    // The file grew three times here as well, but this kind looks only at the number of entries,
    // which stayed the same.
    EXPECT_EQ(Flag(counted), 0);
    // A change below a subfolder is no change of the folder itself.
    ASSERT_EQ(::mkdir((uploads + "deep").c_str(), 0755), 0);
    // The new subfolder is itself an entry and is reported. That report is acknowledged first, so
    // a later flag could only come from the file inside it.
    ASSERT_TRUE(SeenChanged(uploads));
    monitor_.ResetChanged(uploads);
    Append(uploads + "deep/inner.mp4", "grows");
    PassTwoPolls();
    EXPECT_EQ(Flag(uploads), 0);
}

TEST_F(FolderMonitor, AFolderWatchedByTwoListsIsReportedToBoth) {
    monitor_.AddFolder(docs_, FOLDER_KIND_DOCUMENTS, 0);
    monitor_.AddFolder(docs_, FOLDER_KIND_COUNT_ONLY, 2);  // keeps kind 5
    Settle(docs_, {0, 2});
    Append(docs_ + "a.srt", "");
    ASSERT_TRUE(SeenChanged(docs_, 0));
    // Read at once, without waiting: the pass that finds the change raises the flag for both
    // watchers.
    ASSERT_EQ(Flag(docs_, 2), 1);
    monitor_.ResetChanged(docs_, 0);  // one list rebuilt; the other still sees it
    PassTwoPolls();
    EXPECT_EQ(Flag(docs_, 0), 0);
    EXPECT_EQ(Flag(docs_, 2), 1);
    // A size change is seen with kind 5, the first registration's kind.
    monitor_.ResetChanged(docs_, 2);
    Append(docs_ + "a.srt", "grows");
    EXPECT_TRUE(SeenChanged(docs_, 2));
    EXPECT_TRUE(SeenChanged(docs_, 0));
}

TEST_F(FolderMonitor, OneWatcherLeavingKeepsTheOthersReports) {
    monitor_.AddFolder(docs_, FOLDER_KIND_DOCUMENTS, 1);
    monitor_.AddFolder(docs_, FOLDER_KIND_DOCUMENTS, 2);
    Settle(docs_, {1, 2});
    EXPECT_EQ(monitor_.RemoveFolder(docs_, 1), 0);
    uint8_t flag = 7;
    // After leaving, the watcher is unknown: the call returns -1 and doesn't touch the output, so
    // the 7 stays. Callers must look at the return value before the flag.
    EXPECT_EQ(monitor_.GetChanged(docs_, &flag, 1), -1);
    EXPECT_EQ(flag, 7);
    Append(docs_ + "b.mkv", "");
    EXPECT_TRUE(SeenChanged(docs_, 2));
    EXPECT_EQ(monitor_.RemoveFolder(docs_, 2), 0);
    EXPECT_EQ(monitor_.GetChanged(docs_, &flag, 2), -1);
    EXPECT_EQ(monitor_.RemoveFolder(docs_, 2), 0);  // unknown: ignored
}

TEST_F(FolderMonitor, ARepeatedRegistrationKeepsFlagAndMeasurements) {
    monitor_.AddFolder(docs_, FOLDER_KIND_DOCUMENTS);
    Settle(docs_);
    // Registering the same folder and watcher again must not raise the flag as the first time did,
    // nor forget the count and sizes already taken.
    monitor_.AddFolder(docs_, FOLDER_KIND_DOCUMENTS);
    PassTwoPolls();
    EXPECT_EQ(Flag(docs_), 0);
    uint8_t flag = 7;
    EXPECT_EQ(monitor_.GetChanged(root_ + "/never/", &flag), -1);
    EXPECT_EQ(flag, 7);
}

TEST_F(FolderMonitor, AFolderThatDisappearsAndReturnsIsReported) {
    const std::string sub = docs_ + "sub/";
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    Append(sub + "a.mp4", "abc");
    monitor_.AddFolder(sub, FOLDER_KIND_DOCUMENTS);
    Settle(sub);
    test_support::remove_tree(sub);
    ASSERT_TRUE(SeenChanged(sub));
    monitor_.ResetChanged(sub);
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    // The same name and bytes as before. It is still reported, because the comparison is with the
    // missing folder measured last, not with its earlier contents.
    Append(sub + "a.mp4", "abc");
    EXPECT_TRUE(SeenChanged(sub));
}

TEST(FolderMonitorInstance, IsOneProcessWideMonitor) {
    EXPECT_EQ(&CFolderStatus::GetInstance(), &CFolderStatus::GetInstance());
    // The shared instance has its thread running as soon as it is first obtained; no separate
    // start call is needed.
    EXPECT_TRUE(CFolderStatus::GetInstance().Running());
}

}  // namespace
