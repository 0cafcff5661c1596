// The local download stores over the real engine, downloading from a
// loopback nginx into "RWDownload/" of the configuration directory: an
// episode over two URLs, pause and resume of an episode, two records that
// share one engine task, a cloud file whose server wants the cookie header
// the request carries, and the global pause of everything downloading.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "iVistelLogic/Local/CFileDownloadLocal.h"
#include "iVistelLogic/Local/CGlobalTaskControl.h"
#include "iVistelLogic/Local/CVodLocal.h"
#include "iVistelLogic/Local/LocalTaskInfo.h"
#include "manager/dxe_interface.h"
#include "manager/em_engine.h"
#include "support/kernel_loop.h"
#include "support/logic_home.h"
#include "support/test_servers.h"

namespace {

using test_support::read_file;
using test_support::wait_until;

// True for files and folders alike.
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A test puts files on the server with Serve, asks a store to download them and waits for the
// outcome. EngineState shows what the engine says of a task, Status what the store says of the
// episode; the two can differ for a while, so the tests choose between them with care.
class LocalEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipped before anything is started, so TearDown has no engine or server to stop.
        if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
        ASSERT_TRUE(home_.MakeDir("local-engine"));
        root_ = home_.root;
        config_ = root_ + "/.config/";
        downloads_ = config_ + LOCAL_DOWNLOAD_DIR;
        ASSERT_EQ(::mkdir(config_.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(downloads_.c_str(), 0755), 0);
        test_support::NginxOptions options;
        // The slow folder leaves time to pause; the cloud folder serves only
        // requests that carry the member's cookie (the engine sends its device
        // cookie first and the task's pairs behind it), and "seen-cookie.txt"
        // is the cookie nginx received.
        options.extra_server =
            "location /slow/ { limit_rate 1m; }\n"
            "location /cloud/ { if ($http_cookie !~ \"(^|[&; ])userid=42$\") { return 403; } }\n"
            "location = /seen-cookie.txt { return 200 \"$http_cookie\"; }\n";
        // Registered before the server starts, so an ASSERT that ends the setup further down still
        // leaves StopHome with the step that stops nginx.
        home_.AtStop([this] { nginx_.stop(); });
        ASSERT_TRUE(nginx_.start(options)) << nginx_.error();
        // The download path is the folder below config_ where the tests expect the files; the
        // stores are given config_ itself.
        ASSERT_TRUE(home_.StartEngine({"ptl_setting.tcp_port=0", "ptl_setting.udp_port=0", "system.tick_interval_ms=50",
                                       "ui.failed_auto_restart=0", "system.download_path=" + downloads_}));
        ASSERT_EQ(dxe_set_iap_id(static_cast<uint32_t>(-1)), 0);
        // The engine loads its task list before it takes requests.
        ASSERT_TRUE(wait_until([] {
            uint32_t count = 0;
            return dxe_get_task_id_by_state(DXE_STATE_WAITING, nullptr, &count) != DXE_ERR_LOADING;
        }));
    }
    void TearDown() override { home_.StopHome(); }

    std::string Serve(const std::string& path, size_t size, uint32_t seed) {
        // The seed sets the content, and each file gets its own, so two downloads written to each
        // other's place would be noticed.
        const std::string content = test_support::make_content(size, seed);
        // Only the last folder of the path is made, so a path may have one folder below the server
        // root, as in "/ep/part1.mp4".
        const std::string file = nginx_.root() + path;
        ::mkdir(file.substr(0, file.rfind('/')).c_str(), 0755);
        EXPECT_TRUE(test_support::write_file(file, content));
        return content;
    }

    _LOCAL_VOD_TASK_PARAM Episode(int movie, int episode, const std::vector<std::string>& paths) {
        _LOCAL_VOD_TASK_PARAM request;
        request.movieId = movie;
        request.episodeIndex = episode;
        // Has to match the number of URLs pushed below.
        request.urlCount = static_cast<int>(paths.size());
        request.name = "Movie";
        // Episode 1 becomes "第1集", which the first test reads back from the record file.
        request.episodeTitle = "第" + std::to_string(episode) + "集";
        for (const auto& path : paths) request.urls.push_back(nginx_.url(path));
        return request;
    }

    static uint32_t EngineState(uint32_t id) {
        DXE_TASK_INFO info;
        // 99 stands for a task the engine does not know. After a removal the tests use it as proof
        // that the task is gone.
        return dxe_get_task_info(id, &info) == 0 ? info.state : 99;
    }

    // The status a screen would see now.
    static uint32_t Status(CVodLocal& vod, int movie, int episode) {
        _LOCAL_ITEM_INFO item;
        // This is more than a read: asking for the info brings the stored status up to date, so
        // polling with Status also moves the record along.
        return vod.GetTaskInfo(movie, episode, &item) == 1 ? item.status : 99;
    }

    std::string root_, config_, downloads_;
    test_support::NginxServer nginx_;
    logic_test::LogicHome home_;  // after the server: its stop steps use it
};

TEST_F(LocalEngine, AnEpisodeOverTwoUrlsDownloadsIntoTheDownloadFolder) {
    const std::string first = Serve("/ep/part1.mp4", 10 * 1024 * 1024, 1);
    const std::string second = Serve("/ep/part2.mp4", 10 * 1024 * 1024, 2);
    CVodLocal vod(config_);
    ASSERT_EQ(vod.AddDownloadTask(Episode(100, 1, {"/ep/part1.mp4", "/ep/part2.mp4"})), 0);
    // The episode counts as finished only when both of its tasks are; the longer limit allows for
    // 20 MiB.
    ASSERT_TRUE(wait_until([&] { return Status(vod, 100, 1) == DXE_STATE_FINISHED; }, 120));
    // Compared inside EXPECT_TRUE, so that a mismatch does not print 10 MiB of content.
    EXPECT_TRUE(read_file(downloads_ + "part1.mp4") == first);
    EXPECT_TRUE(read_file(downloads_ + "part2.mp4") == second);
    uint64_t total = 0, downloaded = 0;
    std::vector<_LOCAL_DOWNLOAD_TASK_INFO> episodes;
    vod.GetEpisodeList(100, episodes);
    ASSERT_EQ(episodes.size(), 1u);
    // The sizes are summed over all tasks of the episode, 10 MiB + 10 MiB here.
    GetTaskSizes(episodes[0], &total, &downloaded);
    EXPECT_EQ(total, 20u * 1024 * 1024);
    EXPECT_EQ(downloaded, total);
    // Counts episodes and not URLs, so two finished files give 1.
    EXPECT_EQ(vod.GetVodLocalFinishedCount(100), 1);

    // The finished status reached the record file.
    int tree = 0;
    ASSERT_EQ(dxe_tree_open(vod.RecordFile().c_str(), 1, &tree), 0);
    // The tree handle serves as the id of the root, and the only record is its first child.
    const uint32_t node = dxe_tree_get_first_child(tree, static_cast<uint32_t>(tree));
    uint8_t data[512];
    // Goes in as the room in the buffer and comes back as the size of the node's data, which
    // ParseTaskInfo needs below.
    uint32_t length = sizeof(data);
    ASSERT_EQ(dxe_tree_get_node_data(tree, node, data, &length), 0);
    EXPECT_STREQ(dxe_tree_get_node_name(tree, node), LOCAL_NODE_VOD);
    dxe_tree_close(tree);
    _LOCAL_DOWNLOAD_TASK_INFO stored;
    ASSERT_EQ(ParseTaskInfo(data, length, stored), 1);
    EXPECT_EQ(stored.status, DXE_STATE_FINISHED);
    // Both task ids have to be stored, since the episode's sizes and status are worked out from
    // all of them.
    EXPECT_EQ(stored.taskIds, episodes[0].taskIds);
    EXPECT_EQ(stored.episodeTitle, "第1集");
}

TEST_F(LocalEngine, AnEpisodePausesAndResumesToTheWholeFile) {
    // At 1 MiB a second for one connection this takes about three seconds, enough to pause it
    // halfway.
    const std::string content = Serve("/slow/clip.mp4", 3 * 1024 * 1024, 3);
    CVodLocal vod(config_);
    ASSERT_EQ(vod.AddDownloadTask(Episode(200, 1, {"/slow/clip.mp4"})), 0);
    std::vector<_LOCAL_DOWNLOAD_TASK_INFO> episodes;
    vod.GetEpisodeList(200, episodes);
    const uint32_t id = episodes.at(0).taskId;
    // Waiting for the first bytes makes sure that the pause interrupts a real transfer and that a
    // partial file exists. The null arguments are values not wanted here.
    ASSERT_TRUE(wait_until([&] {
        uint64_t downloaded = 0;
        return GetTaskRunningInfo(id, nullptr, &downloaded, nullptr, nullptr) == 0 && downloaded > 0;
    }));
    // The engine stops a running task when it next reaps it, so the pause
    // may still read running; the status a screen reads then is paused (and
    // is saved).
    const int paused = vod.ChangeTaskStatus(200, 1, DXE_STATE_RUNNING);
    // ChangeTaskStatus is given the status the caller sees, running here, and returns the one that
    // follows from the switch.
    EXPECT_TRUE(paused == DXE_STATE_PAUSED || paused == DXE_STATE_RUNNING) << paused;
    ASSERT_TRUE(wait_until([&] { return EngineState(id) == DXE_STATE_PAUSED; }));
    EXPECT_EQ(Status(vod, 200, 1), static_cast<uint32_t>(DXE_STATE_PAUSED));
    EXPECT_EQ(EngineState(id), static_cast<uint32_t>(DXE_STATE_PAUSED));
    EXPECT_EQ(vod.GetPausedCount(), 1u);
    // An unfinished download carries the extra ending ".rw"; the plain name is checked once the
    // episode has finished.
    EXPECT_TRUE(Exists(downloads_ + "clip.mp4.rw"));

    // Passing paused asks for a resume. The task may have to queue first, so waiting is as good an
    // answer as running.
    const int resumed = vod.ChangeTaskStatus(200, 1, DXE_STATE_PAUSED);
    EXPECT_TRUE(resumed == DXE_STATE_WAITING || resumed == DXE_STATE_RUNNING) << resumed;
    ASSERT_TRUE(wait_until([&] { return Status(vod, 200, 1) == DXE_STATE_FINISHED; }, 60));
    // Equality over the whole file shows that no bytes were lost or repeated at the point of the
    // pause.
    EXPECT_TRUE(read_file(downloads_ + "clip.mp4") == content);
}

TEST_F(LocalEngine, RemovingOneOfTwoRecordsThatShareATaskKeepsTheTaskAndItsFile) {
    const std::string content = Serve("/shared/film.mp4", 512 * 1024, 4);
    CVodLocal vod(config_);
    ASSERT_EQ(vod.AddDownloadTask(Episode(300, 1, {"/shared/film.mp4"})), 0);
    // The first download has to be finished before the second record is added, so that the second
    // one attaches to a completed task.
    ASSERT_TRUE(wait_until([&] { return Status(vod, 300, 1) == DXE_STATE_FINISHED; }));
    ASSERT_EQ(vod.AddDownloadTask(Episode(301, 2, {"/shared/film.mp4"})), 0);  // reuses the finished task
    std::vector<_LOCAL_DOWNLOAD_TASK_INFO> a, b;
    vod.GetEpisodeList(300, a);
    vod.GetEpisodeList(301, b);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    // Two different episodes of two movies, but the same URL, and so one engine task.
    EXPECT_EQ(a[0].taskId, b[0].taskId);

    // Another record still holds the task, so only the record of movie 300 goes.
    vod.RemoveEpisode(300, 1);
    EXPECT_EQ(EngineState(b[0].taskId), static_cast<uint32_t>(DXE_STATE_FINISHED));
    EXPECT_TRUE(read_file(downloads_ + "film.mp4") == content);
    EXPECT_EQ(Status(vod, 301, 2), static_cast<uint32_t>(DXE_STATE_FINISHED));

    // This was the last record holding the task, so now the task and its file go as well. b is a
    // copy and still has the id.
    vod.RemoveEpisode(301, 2);
    EXPECT_EQ(EngineState(b[0].taskId), 99u);
    // The file may disappear a little after the task does, so its absence is waited for.
    ASSERT_TRUE(wait_until([&] { return !Exists(downloads_ + "film.mp4"); }));
    EXPECT_EQ(vod.GetTaskCount(), 0u);
}

TEST_F(LocalEngine, ACloudFileCarriesItsCookieHeaderToTheServer) {
    const std::string content = Serve("/cloud/report.pdf", 256 * 1024, 5);
    Serve("/cloud/other.pdf", 1024, 6);
    CFileDownloadLocal files(config_);
    _LOCAL_FILE_TASK_PARAM request;
    request.fileName = "report.pdf";
    request.fileSize = content.size();
    request.url = nginx_.url("/cloud/report.pdf");
    // A complete header line with its line end, passed on as it stands.
    request.extraHeader = "Cookie: userid=42\r\n";
    ASSERT_EQ(files.AddTask(LOCAL_KIND_CLOUD_FILE, request), 0);
    // The same server refuses a request without the header.
    _LOCAL_FILE_TASK_PARAM bare = request;
    bare.fileName = "other.pdf";
    bare.fileSize = 1024;
    bare.url = nginx_.url("/cloud/other.pdf");
    bare.extraHeader.clear();
    // Adding succeeds although the server will refuse the file; the refusal shows only later, as
    // the failed state of the engine task.
    ASSERT_EQ(files.AddTask(LOCAL_KIND_CLOUD_FILE, bare), 0);

    std::vector<_LOCAL_DOWNLOAD_TASK_INFO> list;
    files.GetTaskList(list, LOCAL_KIND_CLOUD_FILE);
    ASSERT_EQ(list.size(), 2u);
    _LOCAL_ITEM_INFO item;
    // The wait also ends on failure, so a refused download is reported by the ASSERT below at once
    // and not after the whole time limit.
    ASSERT_TRUE(wait_until([&] {
        return files.GetTaskInfo(LOCAL_KIND_CLOUD_FILE, list[0].nodeId, &item) == 1 &&
               (item.status == DXE_STATE_FINISHED || item.status == DXE_STATE_FAILED);
    }));
    ASSERT_EQ(item.status, DXE_STATE_FINISHED);
    EXPECT_TRUE(read_file(downloads_ + "report.pdf") == content);
    EXPECT_EQ(item.path, downloads_ + "report.pdf");
    ASSERT_TRUE(wait_until([&] { return EngineState(list[1].taskId) == DXE_STATE_FAILED; }));
    EXPECT_FALSE(Exists(downloads_ + "other.pdf"));

    // Copies the request with its header. The server answers with the cookie it received, so the
    // downloaded file shows what was really sent.
    _LOCAL_FILE_TASK_PARAM echo = request;
    echo.fileName = "seen-cookie.txt";
    // The length of the answer is not known beforehand.
    echo.fileSize = 0;
    echo.url = nginx_.url("/seen-cookie.txt");
    ASSERT_EQ(files.AddTask(LOCAL_KIND_CLOUD_FILE, echo), 0);
    files.GetTaskList(list, LOCAL_KIND_CLOUD_FILE);
    // The same vector is passed again and has to hold 3 records, not 2 + 3, so GetTaskList
    // replaces its content. The new record comes last, as list[2].
    ASSERT_EQ(list.size(), 3u);
    ASSERT_TRUE(wait_until([&] {
        const uint32_t state = EngineState(list[2].taskId);
        return state == DXE_STATE_FINISHED || state == DXE_STATE_FAILED;
    }));
    const std::string seen = read_file(downloads_ + "seen-cookie.txt");
    // "&userid=42" has 10 characters. The size must be greater than 10, so something has to stand
    // before the pair: the device cookie that the engine sends first.
    EXPECT_TRUE(seen.size() > 10 && seen.compare(seen.size() - 10, 10, "&userid=42") == 0) << seen;

    EXPECT_EQ(files.RemoveTask(LOCAL_KIND_CLOUD_FILE, list[0].nodeId), 0);
    // Removing the record of a finished file also deletes the file, again possibly with a short
    // delay.
    ASSERT_TRUE(wait_until([&] { return !Exists(downloads_ + "report.pdf"); }));
}

TEST_F(LocalEngine, AGlobalPauseStopsEveryDownloadAndTheResumeFinishesThem) {
    const std::string one = Serve("/slow/one.mp4", 2 * 1024 * 1024, 7);
    const std::string two = Serve("/slow/two.mp4", 2 * 1024 * 1024, 8);
    CVodLocal vod(config_);
    ASSERT_EQ(vod.AddDownloadTask(Episode(400, 1, {"/slow/one.mp4"})), 0);
    ASSERT_EQ(vod.AddDownloadTask(Episode(400, 2, {"/slow/two.mp4"})), 0);
    std::vector<_LOCAL_DOWNLOAD_TASK_INFO> episodes;
    vod.GetEpisodeList(400, episodes);
    ASSERT_EQ(episodes.size(), 2u);
    // One running task is enough to go on; the other may still be waiting, and the pause has to
    // catch it in either state.
    ASSERT_TRUE(wait_until([&] {
        uint32_t count = 0;
        dxe_get_task_id_by_state(DXE_STATE_RUNNING, nullptr, &count);
        return count > 0;
    }));

    CGlobalTaskControl control;
    EXPECT_EQ(control.PauseAll(), 2u);
    // The control remembers what it paused, split by the state each task was in. The split depends
    // on timing, so only the sum of 2 is fixed.
    EXPECT_EQ(control.RunningIds().size() + control.WaitingIds().size(), 2u);
    // A running task stops when the engine next reaps it; until then the
    // engine lists it as running, and a second pause counts it no more.
    EXPECT_EQ(control.PauseAll(), 0u);
    // Both tasks have to be stopped before the resume, otherwise it could meet one that is still
    // on its way to paused.
    for (const auto& episode : episodes)
        EXPECT_TRUE(wait_until([&] { return EngineState(episode.taskId) == DXE_STATE_PAUSED; })) << episode.taskId;

    EXPECT_EQ(control.ResumeAll(), 0);
    // A resume uses up the remembered ids, so the next pause starts with an empty list.
    EXPECT_TRUE(control.RunningIds().empty());
    // Status is asked of the store, so this also shows that the records follow a pause and resume
    // made past the store.
    ASSERT_TRUE(wait_until([&] {
        return Status(vod, 400, 1) == DXE_STATE_FINISHED && Status(vod, 400, 2) == DXE_STATE_FINISHED;
    }, 60));
    EXPECT_TRUE(read_file(downloads_ + "one.mp4") == one);
    EXPECT_TRUE(read_file(downloads_ + "two.mp4") == two);
}

}  // namespace
