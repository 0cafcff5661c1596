// The three transfer lists over one temporary tree with a Documents folder
// and its Wi-Fi folder, watched by a monitor of their own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "iVistelLogic/Local/CFolderStatus.h"
#include "iVistelLogic/Local/CTransferLocal.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"

namespace {

using test_support::wait_until;

// A folder counts as existing too, which the checks on "dir" and wifi_ rely on.
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Each test builds its files with Make and then runs one or more lists over them. The lists learn
// of later changes from the polls of monitor_, so a test that changes the tree waits for a report
// before it synchronises again.
class TransferLists : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test_support::make_temp_dir("transfer-lists");
        docs_ = root_ + "/Documents/";
        // The tests spell this folder out as "Documents/.config/RWWifi/", so their paths have to
        // change along with the macro.
        wifi_ = docs_ + ".config/" TRANSFER_WIFI_DIR;
        for (const std::string& dir : {docs_, docs_ + ".config/", wifi_}) ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    }
    void TearDown() override { test_support::remove_tree(root_); }

    // Creates the file (with its folders) below the root; a name ending in
    // "/" is a folder.
    void Make(const std::string& relative, const std::string& bytes = "") {
        const std::string path = root_ + "/" + relative;
        // The search starts behind the slash that follows the root, so the root itself is not made
        // again. For "Documents/sub/c.srt" the loop makes Documents and then Documents/sub.
        // Results are ignored, because most of these folders exist already.
        for (size_t slash = path.find('/', root_.size() + 1); slash != std::string::npos;
             slash = path.find('/', slash + 1))
            ::mkdir(path.substr(0, slash).c_str(), 0755);
        // Opening the stream truncates, so a second Make of the same name replaces the content. A
        // name ending in "/" is complete after the loop above.
        if (path.back() != '/') std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::map<std::string, _tagLOCAL_TRANSFER_INFO> Entries(const CTransferLocal& list) {
        std::vector<_tagLOCAL_TRANSFER_INFO*> entries;
        list.GetTaskList(entries);
        std::map<std::string, _tagLOCAL_TRANSFER_INFO> byName;
        // The list hands out pointers to its entries. They are copied here, so a result stays
        // usable after the list drops or renews them. Two entries with the same name would become
        // one.
        for (const auto* entry : entries) byName[entry->name] = *entry;
        return byName;
    }
    static std::set<std::string> Names(const CTransferLocal& list) {
        std::set<std::string> names;
        for (const auto& [name, entry] : Entries(list)) names.insert(name);
        return names;
    }
    bool ReportsChange(CTransferLocal& list, const std::string& folder) {
        // The monitor notices a change only at a later poll, so one question right after the
        // change could still be answered with no.
        return wait_until([&] {
            bool changed = false;
            return list.GetFolderChanged(folder, &changed) == 0 && changed;
        });
    }

    // Synchronises until two whole polls report no change of any folder.
    void Settle(CTransferLocal& list) {
        for (int round = 0; round < 5; ++round) {
            list.SynchronizeAll();
            // The count may be read in the middle of a poll that began before the synchronisation.
            // The second poll after it has surely begun later: from a count of 7 the wait ends at
            // 9.
            const uint64_t start = monitor_.Polls();
            ASSERT_TRUE(wait_until([&] { return monitor_.Polls() >= start + 2; }));
            bool changed = false;
            list.IsAnyFolderChanged(&changed);
            if (!changed) return;
        }
        FAIL() << "the folders do not settle";
    }

    std::string root_, docs_, wifi_;
    // The lists are locals of the test bodies, so the monitor whose address they take outlives
    // them.
    QNWX::CFolderStatus monitor_{20};
};

TEST_F(TransferLists, EachListTakesItsOwnEntriesOfOneTree) {
    Make("Documents/a.mkv", "12345");
    Make("Documents/.hidden.mkv", "x");
    Make("Documents/b.SRT", "subs");
    Make("Documents/sub/c.srt", "cc");
    Make("Documents/sub/d.mp4", "dddd");
    Make("Documents/sub/.e.mp4", "e");
    Make("Documents/sub/deeper/f.mp4", "ffffff");
    Make("Documents/.config/RWWifi/w.mp4", "www");
    Make("Documents/.config/RWWifi/w.ass", "ass");
    Make("Documents/.config/RWWifi/.part.mp4", "p");
    Make("Documents/.config/RWWifi/dir/inner.mp4", "i");
    struct Case {
        int mode;
        std::set<std::string> names;
    };
    // Mode 0 takes the media files and folders of Documents, mode 1 the media files of the Wi-Fi
    // folder but not its folders, mode 2 the subtitles at the top of both, so sub/c.srt is left
    // out. Names with a leading dot are skipped, which also keeps .config out of mode 0.
    const Case cases[] = {
        {0, {"a.mkv", "sub"}},
        {1, {"w.mp4"}},
        {2, {"b.SRT", "w.ass"}},
    };
    for (const Case& c : cases) {
        CTransferLocal list(c.mode, docs_, wifi_, &monitor_);
        EXPECT_EQ(list.SynchronizeAll(), 0) << c.mode;
        EXPECT_EQ(Names(list), c.names) << c.mode;
    }
    CTransferLocal documents(0, docs_, wifi_, &monitor_);
    ASSERT_EQ(documents.SynchronizeAll(), 0);
    const auto entries = Entries(documents);
    const _tagLOCAL_TRANSFER_INFO& sub = entries.at("sub");
    EXPECT_EQ(sub.isFolder, 1);
    EXPECT_EQ(sub.entryCount, 3);  // c.srt, d.mp4, deeper
    // 2 + 4 + 1 + 6 bytes for c.srt, d.mp4, .e.mp4 and deeper/f.mp4. The hidden file adds to the
    // size but not to the entry count.
    EXPECT_EQ(sub.size, 13u);      // every file below, hidden ones too
    // -1 marks a plain file, so it cannot be taken for an empty folder with 0 entries.
    EXPECT_EQ(entries.at("a.mkv").entryCount, -1);
    // 5 for a.mkv and 13 for sub; the subtitle and the hidden file beside them add nothing.
    EXPECT_EQ(documents.GetTotalSize(), 18u);
    _LOCAL_ITEM_INFO info;
    // Set beforehand to show that GetTaskInfo leaves alone a field for which a transfer entry has
    // no value.
    info.posterPath = "kept";
    ASSERT_EQ(documents.GetTaskInfo(sub.id, &info), 1);
    EXPECT_EQ(info.totalSize, 13u);
    // The path is the folder that holds the entry, without the entry's own name.
    EXPECT_EQ(info.path, docs_);
    EXPECT_EQ(info.isDirectory, 1);
    EXPECT_EQ(info.entryCount, 3);
    EXPECT_EQ(info.posterPath, "kept");
    EXPECT_EQ(documents.GetTaskInfo(999, &info), 0);
}

TEST_F(TransferLists, EnteringAFolderListsItsSubtitlesAndLeavingBringsBackTheParent) {
    Make("Documents/a.mkv");
    Make("Documents/sub/c.SRT");
    Make("Documents/sub/d.mp4");
    CTransferLocal list(0, docs_, wifi_, &monitor_);
    ASSERT_EQ(list.SynchronizeAll(), 0);
    // Taken before the folder is opened, because opening it drops the entries of the parent.
    const uint32_t subId = Entries(list).at("sub").id;
    EXPECT_EQ(list.OpenFolder(999), -1);
    ASSERT_EQ(list.OpenFolder(subId), 0);
    EXPECT_EQ(list.Depth(), 1);
    EXPECT_EQ(list.CurrentFolder(), docs_ + "sub/");
    // OpenFolder only moves the list and empties it; the new folder is read by the next
    // SynchronizeAll. LeaveFolder below is followed by one for the same reason.
    EXPECT_TRUE(Names(list).empty());
    ASSERT_EQ(list.SynchronizeAll(), 0);
    // Inside a folder mode 0 lists subtitles as well, unlike at the top of Documents.
    EXPECT_EQ(Names(list), (std::set<std::string>{"c.SRT", "d.mp4"}));
    ASSERT_EQ(list.LeaveFolder(), 0);
    EXPECT_EQ(list.Depth(), 0);
    EXPECT_EQ(list.CurrentFolder(), docs_);
    ASSERT_EQ(list.SynchronizeAll(), 0);
    const auto entries = Entries(list);
    EXPECT_EQ(Names(list), (std::set<std::string>{"a.mkv", "sub"}));
    EXPECT_GT(entries.at("sub").id, subId);  // new entries, new ids
}

TEST_F(TransferLists, AReplacedFileKeepsItsIdAndAVanishedOneLosesItsEntry) {
    Make("Documents/keep.mkv", "1");
    Make("Documents/gone.mkv", "2");
    CTransferLocal list(0, docs_, wifi_, &monitor_);
    ASSERT_EQ(list.SynchronizeAll(), 0);
    const auto before = Entries(list);
    // Unchanged: nothing is listed, so an entry without a file stays.
    Settle(list);
    // This entry has no file behind it. It outlasts the next call only because an unchanged folder
    // is not read again.
    _LOCAL_TRANSFER_TASK_PARAM ghost;
    ghost.name = "ghost.mkv";
    ghost.folder = docs_;
    ASSERT_EQ(list.AddTransferTask(ghost), 0);
    ASSERT_EQ(list.SynchronizeFolder(docs_), 0);
    EXPECT_EQ(Names(list).count("ghost.mkv"), 1u);
    Make("Documents/late.mkv");
    ASSERT_EQ(::unlink((docs_ + "gone.mkv").c_str()), 0);
    Make("Documents/keep.mkv", "replaced, longer");
    // Without this wait the synchronisation could still take the folder as unchanged and miss the
    // new, the deleted and the replaced file.
    ASSERT_TRUE(ReportsChange(list, docs_));
    ASSERT_EQ(list.SynchronizeAll(), 0);
    const auto after = Entries(list);
    EXPECT_EQ(Names(list), (std::set<std::string>{"keep.mkv", "late.mkv"}));  // the ghost is gone too
    // The entry is matched by name, so new content changes the size (16 characters now) but not
    // the id.
    EXPECT_EQ(after.at("keep.mkv").id, before.at("keep.mkv").id);
    EXPECT_EQ(after.at("keep.mkv").size, 16u);
    EXPECT_GT(after.at("late.mkv").id, before.at("gone.mkv").id);
}

TEST_F(TransferLists, RemovalsDeleteFromDisk) {
    Make("Documents/a.mkv", "a");
    Make("Documents/dir/b.mp4", "b");
    CTransferLocal list(0, docs_, wifi_, &monitor_);
    ASSERT_EQ(list.SynchronizeAll(), 0);
    // The file and its entry both go at once, with no synchronisation in between.
    list.RemoveTask(Entries(list).at("a.mkv").id);
    EXPECT_FALSE(Exists(docs_ + "a.mkv"));
    EXPECT_EQ(Names(list), (std::set<std::string>{"dir"}));
    list.RemoveTask(999);  // unknown: nothing
    EXPECT_EQ(list.RemoveAllTasks(), 0);
    // A folder is deleted together with what it contains.
    EXPECT_FALSE(Exists(docs_ + "dir"));
    EXPECT_TRUE(Names(list).empty());
    // The Wi-Fi folder lies below Documents too, but inside the hidden .config, which is no entry
    // of this list and so is not removed.
    EXPECT_TRUE(Exists(wifi_));
}

TEST_F(TransferLists, AFolderOutsideDocumentsIsNoLongerWatched) {
    const std::string outside = root_ + "/elsewhere/";
    Make("elsewhere/x.mkv");
    CTransferLocal list(1, docs_, wifi_, &monitor_);
    list.WatchFolder(outside);
    // The failed synchronisation is also what takes the folder off the watch list, so
    // UnwatchFolder then finds nothing to remove and answers -1.
    EXPECT_EQ(list.SynchronizeFolder(outside), -1);
    EXPECT_EQ(list.WatchedFolders().count(outside), 0u);
    EXPECT_EQ(list.UnwatchFolder(outside), -1);
    // A missing watched folder fails and keeps the entries.
    Make("Documents/.config/RWWifi/w.mp4", "w");
    ASSERT_EQ(list.SynchronizeAll(), 0);
    test_support::remove_tree(wifi_);
    // The missing folder has to be reported as a change first, since an unchanged folder is not
    // read and could not fail.
    ASSERT_TRUE(ReportsChange(list, wifi_));
    EXPECT_EQ(list.SynchronizeAll(), -1);
    EXPECT_EQ(Names(list), (std::set<std::string>{"w.mp4"}));
}

TEST(SubtitleFiles, AreKnownByTheirExtensionInAnyCase) {
    // 0 means a subtitle and -1 means not one. The last extension decides, so "x.srt.mp4" is none,
    // and "srt" without a dot has no extension.
    EXPECT_EQ(IsSubtitleFile("a.SRT"), 0);
    EXPECT_EQ(IsSubtitleFile("b.Sami"), 0);
    EXPECT_EQ(IsSubtitleFile("c.mkv"), -1);
    EXPECT_EQ(IsSubtitleFile("srt"), -1);
    EXPECT_EQ(IsSubtitleFile("x.srt.mp4"), -1);
}

}  // namespace
