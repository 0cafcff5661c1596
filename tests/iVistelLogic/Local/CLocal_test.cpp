// The local library module over the real engine's settings and tree store:
// the one-time upgrade of records written before 2.1 (node data from an
// independent Python writer), an upgrade cut short, a start with an empty
// record file, dispatch of kinds outside 0-7, and the media-file test.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "iVistelLogic/Local/CFolderStatus.h"
#include "iVistelLogic/Local/CLocal.h"
#include "manager/dxe_interface.h"
#include "manager/em_engine.h"
#include "support/kernel_loop.h"
#include "support/logic_home.h"
#include "support/test_servers.h"

namespace {

using test_support::wait_until;

// Anything stat reaches counts, folders included, and any failure reads as absent.
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Nothing in SetUp creates the module. A test first lays out its record file and media files, then
// calls Start, which builds local_ over them, so that the first synchronisation already sees
// everything the test prepared.
class LocalModule : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.MakeDir("local-module"));
        root_ = home_.root;
        docs_ = root_ + "/Documents/";
        config_ = docs_ + ".config/";
        cache_ = root_ + "/cache/";
        // The order matters, because mkdir makes one level at a time: docs_ must exist before
        // config_, and config_ before the two folders inside it. Each call must return 0, so a
        // folder that already exists also ends the setup.
        for (const std::string& dir : {docs_, config_, config_ + TRANSFER_WIFI_DIR, config_ + LOCAL_DOWNLOAD_DIR,
                                       cache_, root_ + "/engine", root_ + "/nodes"})
            ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0) << dir;
        // The engine downloads into the same folder below config_ that the module uses and the
        // tests look into.
        ASSERT_TRUE(home_.StartEngine({"ptl_setting.tcp_port=0", "ptl_setting.udp_port=0", "ui.failed_auto_restart=0",
                                       "system.download_path=" + config_ + LOCAL_DOWNLOAD_DIR}));
        // The engine answers DXE_ERR_LOADING until its task list is loaded. The null buffer asks
        // for no ids. Any other result, even another error, ends the wait.
        ASSERT_TRUE(wait_until([] {
            uint32_t count = 0;
            return dxe_get_task_id_by_state(DXE_STATE_WAITING, nullptr, &count) != DXE_ERR_LOADING;
        }));
        // The script leaves its node data files in root_/nodes, where Node() reads them. A nonzero
        // exit status ends the setup here.
        const std::string command = "python3 " VOD_TEST_DATA_DIR "/local_old_nodes.py " + root_ + "/nodes";
        ASSERT_EQ(std::system(command.c_str()), 0);
        record_ = config_ + LOCAL_TASK_INFO_FILE;
    }
    void TearDown() override {
        // The module is shut down before StopHome ends the engine that it works with. local_ is
        // still null when a test stopped before Start or was skipped, hence the check.
        if (local_) local_->uninitModule();
        local_.reset();
        home_.StopHome();
    }

    std::vector<uint8_t> Node(const std::string& file) {
        // A file that cannot be opened gives an empty vector and no failure here, so a wrong file
        // name shows up later as a node without data.
        std::ifstream in(root_ + "/nodes/" + file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // The record file with the nodes given (name, node data file).
    void WriteRecords(const std::vector<std::pair<std::string, std::string>>& nodes) {
        int tree = 0;
        ASSERT_EQ(dxe_tree_open(record_.c_str(), LOCAL_TREE_OPEN_MODE, &tree), 0);
        for (const auto& [name, file] : nodes) {
            const std::vector<uint8_t> data = Node(file);
            uint32_t id = 0;
            // The tree handle doubles as the id of the root node, so every record becomes a direct
            // child of the root.
            ASSERT_EQ(dxe_tree_create_node(tree, static_cast<uint32_t>(tree), name.c_str(), static_cast<uint32_t>(name.size()), data.data(),
                                           static_cast<uint32_t>(data.size()), &id),
                      0);
            // Kept so that a test can tell a rewritten record, which has a new id, from one left
            // in place.
            ids_.push_back(id);
        }
        // Closed before the module starts, which then opens the file for itself.
        ASSERT_EQ(dxe_tree_close(tree), 0);
    }
    // The record file's nodes: id -> (name, data).
    std::map<uint32_t, std::pair<std::string, std::vector<uint8_t>>> Records() {
        std::map<uint32_t, std::pair<std::string, std::vector<uint8_t>>> out;
        int tree = 0;
        EXPECT_EQ(dxe_tree_open(record_.c_str(), LOCAL_TREE_OPEN_MODE, &tree), 0);
        uint32_t count = 0;
        dxe_tree_get_children(tree, static_cast<uint32_t>(tree), nullptr, &count);  // the count only
        std::vector<uint32_t> ids(count);
        // With a null buffer the call only reports the count, and the data() of an empty vector
        // may be null, so the second call is made only when there are ids to fetch.
        if (count > 0) {
            EXPECT_EQ(dxe_tree_get_children(tree, static_cast<uint32_t>(tree), ids.data(), &count), 0);
        }
        for (uint32_t id : ids) {
            uint32_t length = 0;
            // Asked twice as well: first the length alone, then the bytes into a vector of that
            // size. A node without data still gets its place in the result, with an empty vector.
            dxe_tree_get_node_data(tree, id, nullptr, &length);
            std::vector<uint8_t> data(length);
            if (length > 0) dxe_tree_get_node_data(tree, id, data.data(), &length);
            out[id] = {dxe_tree_get_node_name(tree, id), data};
        }
        dxe_tree_close(tree);
        return out;
    }
    int Start(int upgraded) {
        // Written before the module exists, so that initModule finds it. 0 stands for a home whose
        // records have not been upgraded yet, 1 for one where that is done.
        EXPECT_EQ(dxe_settings_set_bool(LOCAL_UPGRADE_SETTING, upgraded), 0);
        local_ = std::make_unique<CLocal>(docs_, config_, cache_, &monitor_);
        return local_->initModule();
    }
    static int Setting() {
        // A read that leaves the value alone gives -1, which matches neither state of the setting.
        int value = -1;
        dxe_settings_get_bool(LOCAL_UPGRADE_SETTING, &value);
        return value;
    }

    logic_test::LogicHome home_;
    std::string root_, docs_, config_, cache_, record_;
    std::vector<uint32_t> ids_;
    // Declared before local_ and therefore destroyed after it, since the module is given a pointer
    // to this monitor.
    QNWX::CFolderStatus monitor_{20};
    std::unique_ptr<CLocal> local_;
};

TEST_F(LocalModule, TheFirstStartRewritesOldRecordsAndDropsReceivedFiles) {
    // The last two records carry the same data, so only the node name can decide that one is kept
    // and the other dropped: three go in, two come out.
    WriteRecords({{LOCAL_NODE_VOD, "old_vod.bin"},
                  {LOCAL_NODE_SHARE_FILE, "old_file.bin"},
                  {LOCAL_NODE_OLD_WIFI, "old_file.bin"}});
    ASSERT_EQ(Start(0), 0);
    // The upgrade records that it is done, so it runs once.
    EXPECT_EQ(Setting(), 1);
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    std::map<std::string, _LOCAL_DOWNLOAD_TASK_INFO> byName;
    for (const auto& [id, node] : records) {
        // None of the ids from WriteRecords may turn up again: the kept records are written as new
        // nodes, not changed in place.
        EXPECT_EQ(std::find(ids_.begin(), ids_.end(), id), ids_.end()) << "a new node id";
        _LOCAL_DOWNLOAD_TASK_INFO info;
        EXPECT_EQ(ParseTaskInfo(node.second.data(), static_cast<uint32_t>(node.second.size()), info), 1);
        byName[node.first] = info;
    }
    ASSERT_EQ(byName.count(LOCAL_NODE_VOD), 1u);
    ASSERT_EQ(byName.count(LOCAL_NODE_SHARE_FILE), 1u);
    EXPECT_EQ(byName[LOCAL_NODE_VOD].movieId, 4321u);
    EXPECT_FALSE(byName[LOCAL_NODE_VOD].posterPath.empty());
    // rfind with position 0 only tests the start of the string, so the result is 0 exactly when
    // the poster path begins with the cache folder.
    EXPECT_EQ(byName[LOCAL_NODE_VOD].posterPath.rfind(cache_, 0), 0u);
    EXPECT_EQ(local_->GetLocalTaskNumber(), 2u);
}

TEST_F(LocalModule, AnUpgradeCutShortNeverMisreadsACurrentNode) {
    // A setting of 0 beside a node already in the current layout is the state left by an upgrade
    // that rewrote its records but stopped before it stored the setting. Read as an old record,
    // the node would come out with wrong fields, so name, episode title and movie id are all
    // checked.
    WriteRecords({{LOCAL_NODE_VOD, "current_vod.bin"}});
    ASSERT_EQ(Start(0), 0);
    EXPECT_EQ(Setting(), 1);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    _LOCAL_DOWNLOAD_TASK_INFO info;
    const auto& data = records.begin()->second.second;
    ASSERT_EQ(ParseTaskInfo(data.data(), static_cast<uint32_t>(data.size()), info), 1);
    EXPECT_EQ(info.name, "Current");
    EXPECT_EQ(info.episodeTitle, "E2");
    EXPECT_EQ(info.movieId, 555u);
    _LOCAL_FOLDER_BRIEF brief;
    // The loaded lists must agree with the file: movie 555 appears as a folder holding its one
    // episode.
    ASSERT_EQ(local_->GetFolderInfo(555, &brief), 0);
    EXPECT_EQ(brief.name, "Current");
    EXPECT_EQ(brief.episodeCount, 1);
}

TEST_F(LocalModule, AnEmptyRecordFileKeepsTheDownloadsAndSynchronisesTheLists) {
    WriteRecords({});
    ASSERT_TRUE(test_support::write_file(config_ + LOCAL_DOWNLOAD_DIR "kept.mp4", "data"));
    ASSERT_TRUE(test_support::write_file(docs_ + "a.mkv", "12345"));
    ASSERT_TRUE(test_support::write_file(docs_ + "a.srt", "1"));
    ASSERT_TRUE(test_support::write_file(config_ + TRANSFER_WIFI_DIR "w.mp4", "ww"));
    ASSERT_EQ(Start(1), 0);
    EXPECT_TRUE(Exists(config_ + LOCAL_DOWNLOAD_DIR "kept.mp4"));
    // The three are a.mkv, a.srt and w.mp4. kept.mp4 stays on disk but has no record, so it is not
    // counted.
    EXPECT_EQ(local_->GetLocalTaskNumber(), 3u);
    // Kind 0 holds a.mkv with 5 bytes, kind 1 the Wi-Fi file with 2 and kind 2 the subtitle with
    // 1, which gives the 8 of the overall total.
    EXPECT_EQ(local_->GetKindTotalSize(0), 5u);
    EXPECT_EQ(local_->GetKindTotalSize(1), 2u);
    EXPECT_EQ(local_->GetKindTotalSize(2), 1u);
    EXPECT_EQ(local_->GetLocalTaskTotalSize(), 8u);
    std::vector<_tagLOCAL_TRANSFER_INFO> list;
    local_->GetTransferList(1, list);
    ASSERT_EQ(list.size(), 1u);
    _LOCAL_ITEM_INFO info;
    EXPECT_EQ(local_->GetLocalItemInfo(1, list[0].id, 0, &info), 1);
    EXPECT_EQ(info.name, "w.mp4");
    // The size is taken as given and the file is not measured again: it still has 2 bytes on disk
    // while the total of its kind goes from 2 to 100.
    local_->SetTransferItemSize(list[0].id, 100);
    EXPECT_EQ(local_->GetKindTotalSize(1), 100u);
    // Removing the entry also deletes the file, and the count falls from 3 to 2.
    EXPECT_EQ(local_->RemoveLocalTask(1, list[0].id, 0), 0);
    EXPECT_FALSE(Exists(config_ + TRANSFER_WIFI_DIR "w.mp4"));
    EXPECT_EQ(local_->GetLocalTaskNumber(), 2u);
}

TEST_F(LocalModule, KindsOutsideTheLibraryDoNothing) {
    ASSERT_EQ(Start(1), 0);
    // The values just below and just above the range 0-7, and one far outside it. The item calls
    // and the size answer 0, the folder calls -1.
    for (int kind : {-1, 8, 99}) {
        _LOCAL_ITEM_INFO info;
        // Set beforehand, so that a call which writes to the struct in spite of the wrong kind is
        // noticed.
        info.name = "untouched";
        EXPECT_EQ(local_->AddLocalTask(kind, &info), 0) << kind;
        EXPECT_EQ(local_->RemoveLocalTask(kind, 1, 0), 0) << kind;
        EXPECT_EQ(local_->GetLocalItemInfo(kind, 1, 0, &info), 0) << kind;
        EXPECT_EQ(info.name, "untouched");
        EXPECT_EQ(local_->SynchronizeFolder(kind), -1) << kind;
        EXPECT_EQ(local_->OpenTransferFolder(kind, 0), -1) << kind;
        EXPECT_EQ(local_->LeaveTransferFolder(kind), -1) << kind;
        EXPECT_EQ(local_->RemoveTransferList(kind), -1) << kind;
        EXPECT_EQ(local_->GetKindTotalSize(kind), 0u) << kind;
    }
    _LOCAL_VOD_TASK_PARAM request;
    EXPECT_EQ(local_->AddLocalTask(3, &request), 0);  // a folder is never added
    EXPECT_EQ(local_->GetLocalItemInfo(3, 1, 0, nullptr), 0);
    // AddLocalTask also returns 0 when it does add something, so the count is what shows that none
    // of the calls above left an entry.
    EXPECT_EQ(local_->GetLocalTaskNumber(), 0u);
    std::string url = "kept";
    EXPECT_EQ(local_->GetVodTaskState(1, 1, url), 0);
    // An unknown episode reads as state 0 and the caller's string is left as it was.
    EXPECT_EQ(url, "kept");
    EXPECT_EQ(local_->GetVodDownloadPercent(1, 1), 0);
    LocalVodMovieInfo movie;
    movie.taskId = 12345;
    EXPECT_EQ(local_->GetLocalVodMovieInfo(&movie), -1);
}

// The player's questions about a download of the real engine from a
// loopback nginx, slow enough to be paused while it runs.
class LocalModulePlayer : public LocalModule {
protected:
    void SetUp() override {
        // The skip returns before the base setup, so no engine is started. TearDown still runs
        // then and finds local_ null.
        if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
        LocalModule::SetUp();
        test_support::NginxOptions options;
        // nginx applies the limit to each connection, so the 4 MiB file takes about 16 seconds
        // over one connection (4096 / 256).
        options.extra_server = "location /slow/ { limit_rate 256k; }\n";
        ASSERT_TRUE(nginx_.start(options)) << nginx_.error();
        const std::string content = test_support::make_content(4 * 1024 * 1024, 7);
        ::mkdir((nginx_.root() + "/slow").c_str(), 0755);
        ASSERT_TRUE(test_support::write_file(nginx_.root() + "/slow/single.mp4", content));
    }
    void TearDown() override {
        // The engine stops first, so no download is still running when its server goes away.
        LocalModule::TearDown();
        nginx_.stop();
    }
    test_support::NginxServer nginx_;
};

TEST_F(LocalModulePlayer, APausedSingleEpisodeReadsFiveAndItsTitleEndsWithABlank) {
    ASSERT_EQ(Start(1), 0);
    _LOCAL_VOD_TASK_PARAM request;
    request.movieId = 77;
    request.episodeIndex = 1;
    request.urlCount = 1;
    request.name = "Single";
    request.urls.push_back(nginx_.url("/slow/single.mp4"));
    // Kind 5 takes this request type and adds an episode; the same type passed with kind 3 adds
    // nothing.
    ASSERT_EQ(local_->AddLocalTask(5, &request), 0);
    EXPECT_EQ(local_->GetLocalTaskNumber(), 1u);
    std::string url;
    ASSERT_TRUE(wait_until([&] { return local_->GetVodTaskState(77, 1, url) == 2; }));
    EXPECT_EQ(url, request.urls[0]);
    // The last argument is the status the task has now, not the one wanted: an episode seen as
    // running is paused.
    local_->ChangeLocalTaskStatus(5, 77, 1, DXE_STATE_RUNNING);
    ASSERT_TRUE(wait_until([&] { return local_->GetVodTaskState(77, 1, url) == 5; }));
    const int percent = local_->GetVodDownloadPercent(77, 1);
    EXPECT_GE(percent, 0);
    // Holds because the rate limit leaves most of the file unfetched when the pause comes; a
    // finished download would read 100.
    EXPECT_LT(percent, 100);

    std::vector<_LOCAL_DOWNLOAD_TASK_INFO> episodes;
    local_->GetVodEpisodeList(77, episodes);
    ASSERT_EQ(episodes.size(), 1u);
    LocalVodMovieInfo movie;
    // The player knows a download by its engine task id alone. GetLocalVodMovieInfo finds the
    // record by it and fills in the rest.
    movie.taskId = episodes[0].taskId;
    ASSERT_EQ(local_->GetLocalVodMovieInfo(&movie), 0);
    // The request sets no episode title, so nothing follows the blank after the name.
    EXPECT_EQ(movie.title, "Single ");
    EXPECT_EQ(movie.movieId, 77u);
    EXPECT_EQ(movie.episodeIndex, 1u);
    ASSERT_EQ(movie.playUrls.size(), 1u);
    EXPECT_EQ(movie.playUrls[0].at(LOCAL_PLAY_URL_LEVEL), request.urls[0]);
    EXPECT_EQ(local_->RemoveLocalTask(5, 77, 1), 0);
    EXPECT_EQ(local_->GetLocalTaskNumber(), 0u);
    // Once removed, the episode reads 0 like one that was never added.
    EXPECT_EQ(local_->GetVodTaskState(77, 1, url), 0);
}

TEST(LocalMediaFiles, AreKnownByTheirExtensionInAnyCase) {
    // 0 means a media file and -1 means not one. Only the last extension counts, so "e.mkv.part"
    // fails, and a bare "mkv" without a dot has no extension at all.
    const std::pair<const char*, int> cases[] = {
        {"a.mkv", 0}, {"A.MKV", 0}, {"b.Rmvb", 0}, {"c.xv", 0}, {"d.srt", -1}, {"mkv", -1}, {"e.mkv.part", -1},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(CLocal::IsMediaFile(name), expected) << name;
}

}  // namespace
