// The local download stores over a scripted double of the engine's task
// calls and the real tree store: record codecs against bytes written by an
// independent Python writer, the status rule, start, pause and removal,
// both stores' requests, and the global pause.
#include <gtest/gtest.h>

#include <functional>

#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dxe_task_double.h"
#include "iVistelLogic/Local/CFileDownloadLocal.h"
#include "iVistelLogic/Local/CGlobalTaskControl.h"
#include "iVistelLogic/Local/CVodLocal.h"
#include "iVistelLogic/Local/LocalTaskInfo.h"
#include "manager/dxe_interface.h"

namespace {

using local_double::engine;
using local_double::Task;
using Bytes = std::vector<uint8_t>;

// Drives the record codecs, the episode store, the file store and the global pause against a
// scripted engine, and checks three things after a step: what was returned, which engine calls
// were made, and what the record file holds. Each test works in its own temporary folder, where
// the stores write a real tree file that is read back node by node. The engine's state is shared:
// tests plant tasks, error results and timing switches in it and compare its call log as one
// string. Task ids start at 1 after the reset in the set-up, and many expected strings rely on
// that.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes Serialize(const _LOCAL_DOWNLOAD_TASK_INFO& info) {
    Bytes out(GetSerializedSize(info));
    SerializeTaskInfo(info, out.data());
    return out;
}

class LocalStores : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/local-stores-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // The trailing slash matters: file and folder names are appended to this string directly.
        config_ = root_ + "/.config/";
        std::filesystem::create_directories(config_ + LOCAL_DOWNLOAD_DIR);
        local_double::reset(root_);
    }
    void TearDown() override {
        // The double is shut down while its folder still exists; only then is the tree on disk
        // deleted.
        local_double::shutdown();
        std::filesystem::remove_all(root_);
    }

    // The golden files of the Python writer, made once per test.
    std::string Golden(const std::string& name) {
        // The empty string marks that the script has not run yet. googletest builds a new fixture
        // object for each test, so this starts empty every time. A failed script is reported here
        // but does not stop the test, and ReadBytes then yields an empty vector.
        if (golden_.empty()) {
            golden_ = root_ + "/golden";
            std::filesystem::create_directories(golden_);
            const std::string command = "python3 " VOD_TEST_DATA_DIR "/local_nodes.py " + golden_;
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
        return golden_ + "/" + name;
    }

    // The record file's children: name and data, in order.
    std::vector<std::pair<std::string, Bytes>> Nodes() {
        std::vector<std::pair<std::string, Bytes>> out;
        int tree = 0;
        // A file that cannot be opened gives an empty list, the same answer as a file without
        // nodes. Tests that expect no nodes accept both.
        if (dxe_tree_open((config_ + LOCAL_TASK_INFO_FILE).c_str(), 1, &tree) != 0) return out;
        uint32_t ids[64];
        // The count goes in as the room in the array and comes back as the number of children. The
        // tree handle also serves as the id of the root node.
        uint32_t count = 64;
        EXPECT_EQ(dxe_tree_get_children(tree, static_cast<uint32_t>(tree), ids, &count), 0);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t data[4096];
            // The length works the same way and has to be set again for each node, because the
            // call before it left the size of the previous record there.
            uint32_t length = sizeof(data);
            EXPECT_EQ(dxe_tree_get_node_data(tree, ids[i], data, &length), 0);
            out.push_back({dxe_tree_get_node_name(tree, ids[i]), Bytes(data, data + length)});
        }
        dxe_tree_close(tree);
        return out;
    }

    // A VOD request of the URLs "u<movie>-<episode>-<i>".
    _LOCAL_VOD_TASK_PARAM Episode(int movie, int episode, int urls, int inFolder = 0) {
        _LOCAL_VOD_TASK_PARAM request;
        request.movieId = movie;
        request.movieType = 3;
        request.episodeIndex = episode;
        request.urlCount = urls;
        request.inFolder = inFolder;
        request.name = "Movie";
        request.episodeTitle = "E" + std::to_string(episode);
        // Episode(5, 3, 2) yields URLs ending in u5-3-0 and u5-3-1. Movie, episode and position
        // all enter, so two different episodes share a URL only where a test copies one.
        for (int i = 0; i < urls; ++i)
            request.urls.push_back("http://127.0.0.1/u" + std::to_string(movie) + "-" + std::to_string(episode) +
                                   "-" + std::to_string(i));
        request.posterPath = "/p.jpg";
        return request;
    }

    // Joins the log in call order, for example "resume 1, resume 2, stop 1", so a single
    // comparison checks which calls were made, their order and that there were no others. Tests
    // clear the log before the step they look at.
    std::string Calls() const {
        std::string out;
        for (const auto& call : engine().calls) out += (out.empty() ? "" : ", ") + call;
        return out;
    }

    std::string root_, config_, golden_;
};

// ---- record codecs ----

TEST_F(LocalStores, CurrentFormMatchesTheIndependentWriterAndStopsEarlyAtEveryCut) {
    const Bytes golden = ReadBytes(Golden("record51.bin"));
    // The size adds up from the fields: twelve numbers of four bytes make 48, and the texts "ab",
    // "" and "c" add three bytes.
    ASSERT_EQ(golden.size(), 51u);
    _LOCAL_DOWNLOAD_TASK_INFO info;
    ASSERT_EQ(ParseTaskInfo(golden.data(), golden.size(), info), 1);
    EXPECT_EQ(info.taskId, 7u);
    EXPECT_EQ(info.name, "ab");
    EXPECT_EQ(info.episodeTitle, "");
    EXPECT_EQ(info.posterPath, "c");
    EXPECT_EQ(info.taskIds, (std::vector<uint32_t>{7, 9}));
    // A negative type shows that the sign survives the trip through the bytes.
    EXPECT_EQ(info.movieType, -2);
    EXPECT_EQ(GetSerializedSize(info), 51u);
    EXPECT_EQ(Serialize(info), golden);

    // The manifest tells where every field ends; a reader cut anywhere keeps
    // exactly the fields that ended before the cut.
    struct Field {
        std::string label;
        uint32_t end;
        std::string value;
    };
    std::vector<Field> fields;
    std::ifstream manifest(Golden("record51.fields"));
    // Each line holds three words separated by blanks. An empty text could not be read that way,
    // so the manifest writes it as "-", and the text helper below does the same.
    for (Field f; manifest >> f.label >> f.end >> f.value;) fields.push_back(f);
    ASSERT_EQ(fields.size(), 15u);
    auto shown = [](const _LOCAL_DOWNLOAD_TASK_INFO& r, const std::string& label) -> std::string {
        auto text = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
        if (label == "taskId") return std::to_string(r.taskId);
        if (label == "nameLength") return std::to_string(r.nameLength);
        if (label == "name") return text(r.name);
        if (label == "episodeTitleLength") return std::to_string(r.episodeTitleLength);
        if (label == "episodeTitle") return text(r.episodeTitle);
        if (label == "movieId") return std::to_string(r.movieId);
        if (label == "episodeIndex") return std::to_string(r.episodeIndex);
        if (label == "status") return std::to_string(r.status);
        if (label == "taskCount") return std::to_string(r.taskCount);
        // Labels such as taskIds1 carry the index after the seven letters of the prefix. An id
        // that was not parsed shows as "absent", which is also what the empty record shows.
        if (label.rfind("taskIds", 0) == 0) {
            const size_t i = std::stoul(label.substr(7));
            return i < r.taskIds.size() ? std::to_string(r.taskIds[i]) : "absent";
        }
        if (label == "posterPathLength") return std::to_string(r.posterPathLength);
        if (label == "posterPath") return text(r.posterPath);
        if (label == "inFolder") return std::to_string(r.inFolder);
        if (label == "movieType") return std::to_string(r.movieType);
        return "unknown";
    };
    const _LOCAL_DOWNLOAD_TASK_INFO empty;
    // The cut stops at 50, since the full 51 bytes parse with result 1. A text is kept whole or
    // not at all: the name ends at byte 10, so a cut at 9 expects "-" and a cut at 10 expects
    // "ab".
    for (uint32_t cut = 0; cut < golden.size(); ++cut) {
        _LOCAL_DOWNLOAD_TASK_INFO partial;
        EXPECT_EQ(ParseTaskInfo(golden.data(), cut, partial), 0) << cut;
        for (const Field& f : fields) {
            const std::string expected = f.end <= cut ? f.value : shown(empty, f.label);
            EXPECT_EQ(shown(partial, f.label), expected) << f.label << " cut at " << cut;
        }
    }
}

// The title has three characters but seven bytes in UTF-8, so a length counted in characters would
// cut it short. The four different bytes of the task id would reveal a wrong byte order.
TEST_F(LocalStores, Utf8RecordRoundTrips) {
    const Bytes golden = ReadBytes(Golden("record_utf8.bin"));
    _LOCAL_DOWNLOAD_TASK_INFO info;
    ASSERT_EQ(ParseTaskInfo(golden.data(), golden.size(), info), 1);
    EXPECT_EQ(info.episodeTitle, "第1集");
    EXPECT_EQ(info.taskId, 0x01020304u);
    EXPECT_EQ(info.taskIds.size(), 3u);
    EXPECT_EQ(Serialize(info), golden);
}

// Takes records of the old form through parsing, storing and upgrading, with one case for a name
// with a blank and one without. The blank at the split stays with the title, so "Movie Episode 2"
// gives "Movie" and " Episode 2".
TEST_F(LocalStores, OldFormSplitsAtTheFirstBlankAndTheUpgradeKeepsTheNodeName) {
    struct Case {
        const char* file;
        const char* node;
        const char* name;
        const char* title;
        uint32_t movie;
        bool posterExists;
    } cases[] = {
        {"old_blank.bin", LOCAL_NODE_VOD, "Movie", " Episode 2", 4242, true},
        {"old_noblank.bin", LOCAL_NODE_SHARE_FILE, "Single", "", 4343, false},
    };
    const std::string cache = root_ + "/cache/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The upgrade derives the poster path from the cache folder and the movie id, so the
        // folders made here must follow the same pattern.
        const std::string pictures = cache + "movie/" + std::to_string(c.movie) + "/pic/";
        std::filesystem::create_directories(pictures);
        if (c.posterExists) std::ofstream(pictures + "poster.jpg") << "jpg";
        const Bytes old = ReadBytes(Golden(c.file));
        _LOCAL_DOWNLOAD_TASK_INFO info;
        ASSERT_EQ(ParseOldTaskInfo(old.data(), old.size(), info), 1);
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.episodeTitle, c.title);
        EXPECT_EQ(info.movieId, c.movie);
        // One missing byte at the end is enough for the parser to report an incomplete record.
        _LOCAL_DOWNLOAD_TASK_INFO cut;
        EXPECT_EQ(ParseOldTaskInfo(old.data(), old.size() - 1, cut), 0);

        int tree = 0;
        ASSERT_EQ(dxe_tree_open((config_ + LOCAL_TASK_INFO_FILE).c_str(), 1, &tree), 0);
        uint32_t node = 0;
        ASSERT_EQ(dxe_tree_create_node(tree, static_cast<uint32_t>(tree), c.node, strlen(c.node), old.data(),
                                       static_cast<uint32_t>(old.size()), &node),
                  0);
        // The upgrade replaces the node that the record names, so the id of the stored node has to
        // be filled in first.
        info.nodeId = node;
        // Without a cache folder the upgrade declines with 0 and leaves the node as it is. With
        // one it returns 1 and the record carries the id of a new node.
        EXPECT_EQ(UpgradeOldTaskRecord(c.node, info, tree, nullptr), 0);
        EXPECT_EQ(info.nodeId, node);
        EXPECT_EQ(UpgradeOldTaskRecord(c.node, info, tree, cache.c_str()), 1);
        EXPECT_NE(info.nodeId, node);
        // Without poster.jpg on disk the path falls back to poster_detail.jpg, although that file
        // does not exist here either.
        EXPECT_EQ(info.posterPath, pictures + (c.posterExists ? "poster.jpg" : "poster_detail.jpg"));
        dxe_tree_close(tree);

        const auto nodes = Nodes();
        // Still a single node: the new one took the place of the old one and did not join it.
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0].first, c.node);
        _LOCAL_DOWNLOAD_TASK_INFO back;
        ASSERT_EQ(ParseTaskInfo(nodes[0].second.data(), nodes[0].second.size(), back), 1);
        EXPECT_EQ(back.name, c.name);
        EXPECT_EQ(back.episodeTitle, c.title);
        EXPECT_EQ(back.posterPath, info.posterPath);
        EXPECT_EQ(back.taskIds, info.taskIds);
        // Both cases use the same record file, so the file and its backup are removed and the
        // engine starts over. Otherwise the second case would find the node of the first and count
        // two.
        local_double::shutdown();
        std::filesystem::remove(config_ + LOCAL_TASK_INFO_FILE);
        std::filesystem::remove(config_ + LOCAL_TASK_INFO_FILE ".bak");
        local_double::reset(root_);
    }
}

TEST_F(LocalStores, FirstRunIsOnlyWithoutRecordFileAndBackup) {
    const std::string file = config_ + LOCAL_TASK_INFO_FILE;
    EXPECT_EQ(LocalRecordFileIsNew(file), 1);
    // A backup alone already means that this is not the first run; its content does not matter.
    std::ofstream(file + ".bak") << "x";
    EXPECT_EQ(LocalRecordFileIsNew(file), 0);
    std::filesystem::remove(file + ".bak");
    std::ofstream(file) << "";  // there, even when empty or damaged
    EXPECT_EQ(LocalRecordFileIsNew(file), 0);

    const std::string folder = config_ + LOCAL_DOWNLOAD_DIR;
    std::filesystem::create_directories(folder + "dir/sub");
    std::ofstream(folder + "dir/sub/f") << "1";
    std::ofstream(folder + "file") << "2";
    // Clearing empties the folder, nested folders included, but keeps the folder itself.
    ClearDownloadFolder(folder.c_str());
    EXPECT_TRUE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// ---- alignment with the engine ----

TEST_F(LocalStores, StatusFollowsTheFirstDecidingTask) {
    // Each row gives the task states in order and the status the record must take. Finished tasks
    // are passed over, and a 0 is only remembered as waiting while the scan goes on, so {0, 3, 1}
    // is running and {0, 4} is failed. The scan ends at the first running, paused or failed task:
    // {3, 2, 1} is paused although a running task follows. No tasks at all count as finished.
    struct Case {
        std::vector<uint32_t> states;
        uint32_t status;
    } cases[] = {
        {{}, DXE_STATE_FINISHED},
        {{0, 3, 1}, DXE_STATE_RUNNING},
        {{0, 3, 3}, DXE_STATE_WAITING},
        {{3, 3}, DXE_STATE_FINISHED},
        {{3, 2, 1}, DXE_STATE_PAUSED},
        {{0, 4}, DXE_STATE_FAILED},
        {{5, 3}, DXE_STATE_WAITING},
    };
    for (const Case& c : cases) {
        _LOCAL_DOWNLOAD_TASK_INFO info;
        // 9 is none of the states in the table, so a status that was not written would show.
        info.status = 9;
        for (uint32_t state : c.states) {
            Task task;
            task.state = state;
            info.taskIds.push_back(local_double::addTask(task));
        }
        EXPECT_EQ(RefreshTaskState(info), 0);
        EXPECT_EQ(info.status, c.status) << ::testing::PrintToString(c.states);
    }
    // When the engine does not know a task, its error is passed on and the record keeps the status
    // it had.
    _LOCAL_DOWNLOAD_TASK_INFO unknown;
    unknown.taskIds = {999};
    unknown.status = 2;
    EXPECT_EQ(RefreshTaskState(unknown), DXE_ERR_NO_SUCH_TASK);
    EXPECT_EQ(unknown.status, 2u);
}

TEST_F(LocalStores, LowDiskOnTheSecondResumeStopsTheFirstAndLeavesTheThird) {
    _LOCAL_DOWNLOAD_TASK_INFO info;
    Task paused;
    paused.state = DXE_STATE_PAUSED;
    const uint32_t a = local_double::addTask(paused);
    // Only the second task refuses for lack of space; the first and the third would resume.
    paused.resumeResult = DXE_ERR_DISK_FULL;
    const uint32_t b = local_double::addTask(paused);
    paused.resumeResult = 0;
    const uint32_t c = local_double::addTask(paused);
    info.taskIds = {a, b, c};
    info.status = DXE_STATE_PAUSED;
    // The start is undone as a whole: task 1 had resumed and is stopped again, and task 3 is not
    // even asked. The record therefore does not run with only some of its tasks.
    EXPECT_EQ(StartLocalTask(info, config_ + LOCAL_TASK_INFO_FILE), DXE_ERR_DISK_FULL);
    EXPECT_EQ(Calls(), "resume 1, resume 2, stop 1");
    EXPECT_EQ(engine().tasks[a].state, DXE_STATE_PAUSED);
    EXPECT_EQ(engine().tasks[c].state, DXE_STATE_PAUSED);
    EXPECT_EQ(info.status, DXE_STATE_PAUSED);
}

TEST_F(LocalStores, SettleResumesAWaitingRecordAndPausesOneThatStaysPaused) {
    Task task;
    task.state = DXE_STATE_WAITING;
    _LOCAL_DOWNLOAD_TASK_INFO info;
    info.taskIds = {local_double::addTask(task), local_double::addTask(task)};
    info.taskCount = 2;
    // Both tasks wait, so settling resumes them and the record ends as running.
    SettleTaskState(info, 0);
    EXPECT_EQ(info.status, DXE_STATE_RUNNING);

    // The first task refuses to resume and stays paused: every task is
    // stopped so that the record pauses as a whole.
    engine().tasks.clear();
    engine().calls.clear();
    task.resumeResult = DXE_ERR_WRONG_STATE;
    task.state = DXE_STATE_PAUSED;
    // Clearing the map does not restart the numbering, so the new tasks get the ids 3 and 4 that
    // the expected calls name.
    info.taskIds = {local_double::addTask(task)};
    task.resumeResult = 0;
    task.state = DXE_STATE_WAITING;
    info.taskIds.push_back(local_double::addTask(task));
    info.status = DXE_STATE_WAITING;
    // Task 4 does resume, but task 3 comes first and is still paused, which decides the status.
    // Task 4 must then not go on alone, hence the two stops.
    SettleTaskState(info, 1);
    EXPECT_EQ(Calls(), "resume 3, resume 4, stop 3, stop 4");
    EXPECT_EQ(info.status, DXE_STATE_PAUSED);
}

// ---- VOD episodes ----

TEST_F(LocalStores, EpisodesOfOneMovieFileIntoOneSortedFolder) {
    CVodLocal vod(config_);
    // Episode 3 is added before episode 1 so that the sorting in the folder shows. Movie 6 has one
    // episode and stays in the list of singles.
    ASSERT_EQ(vod.AddDownloadTask(Episode(5, 3, 2)), 0);
    ASSERT_EQ(vod.AddDownloadTask(Episode(5, 1, 1)), 0);
    ASSERT_EQ(vod.AddDownloadTask(Episode(6, 1, 1)), 0);
    std::vector<_LOCAL_DOWNLOAD_FOLDER_INFO> folders, singles;
    vod.GetFolderList(folders);
    vod.GetSingleList(singles);
    ASSERT_EQ(folders.size(), 1u);
    ASSERT_EQ(singles.size(), 1u);
    EXPECT_EQ(singles[0].movieId, 6u);
    ASSERT_EQ(folders[0].episodes.size(), 2u);
    EXPECT_EQ(folders[0].episodes[0].episodeIndex, 1u);
    EXPECT_EQ(folders[0].episodes[1].episodeIndex, 3u);
    EXPECT_EQ(folders[0].episodes[1].taskIds.size(), 2u);
    // The requests came with inFolder 0; being filed in a folder sets it to 1 on the folder and on
    // its episodes.
    EXPECT_EQ(folders[0].inFolder, 1u);
    EXPECT_EQ(folders[0].episodes[0].inFolder, 1u);
    // The user data of every episode task is a zero blob.
    EXPECT_EQ(engine().tasks.begin()->second.extra, std::string(LOCAL_VOD_USER_DATA_SIZE, '\0'));

    const auto nodes = Nodes();
    // The record file keeps the order of the requests, not the sorted one: its first node is
    // episode 3, which is second in the folder list.
    ASSERT_EQ(nodes.size(), 3u);
    _LOCAL_DOWNLOAD_TASK_INFO stored;
    ASSERT_EQ(ParseTaskInfo(nodes[0].second.data(), nodes[0].second.size(), stored), 1);
    EXPECT_EQ(nodes[0].first, LOCAL_NODE_VOD);
    EXPECT_EQ(stored.taskIds, folders[0].episodes[1].taskIds);
    EXPECT_EQ(stored.episodeTitle, "E3");

    _LOCAL_ITEM_INFO item;
    ASSERT_EQ(vod.GetTaskInfo(5, 3, &item), 1);
    // The shown name joins movie name and episode title with a blank, while the path is a folder
    // named after the movie alone.
    EXPECT_EQ(item.name, "Movie E3");
    EXPECT_EQ(item.path, config_ + LOCAL_DOWNLOAD_DIR "Movie");
    // An episode that is not there is answered with 0, and the null pointer for the result is
    // accepted in that case.
    EXPECT_EQ(vod.GetTaskInfo(5, 2, nullptr), 0);
    EXPECT_EQ(vod.GetTaskCount(), 3u);

    // A folder runs while one of its episodes runs; a paused one settles
    // as paused and is not resumed.
    _LOCAL_DOWNLOAD_FOLDER_INFO folder;
    ASSERT_EQ(vod.GetFolderInfo(5, folder), 1);
    EXPECT_EQ(folder.status, static_cast<uint32_t>(DXE_STATE_RUNNING));
    for (auto& [id, task] : engine().tasks) task.state = DXE_STATE_PAUSED;
    engine().calls.clear();
    ASSERT_EQ(vod.GetFolderInfo(5, folder), 1);
    EXPECT_EQ(folder.status, static_cast<uint32_t>(LOCAL_FOLDER_NOT_RUNNING));
    EXPECT_EQ(Calls(), "");
    // A movie with a single episode can be asked for as a folder too; only an unknown movie gives
    // 0.
    EXPECT_EQ(vod.GetFolderInfo(6, folder), 1);
    EXPECT_EQ(vod.GetFolderInfo(99, folder), 0);
}

TEST_F(LocalStores, AFailedRequestDeletesOnlyTheTasksItCreated) {
    CVodLocal vod(config_);
    // An existing task with a size is reused; the second URL fails; only the
    // third URL's new task is deleted.
    Task existing;
    existing.url = "http://127.0.0.1/shared";
    existing.size = 100;
    const uint32_t shared = local_double::addTask(existing);
    _LOCAL_VOD_TASK_PARAM request = Episode(7, 1, 3);
    request.urls[0] = "http://127.0.0.1/fresh";
    request.urls[1] = existing.url;
    request.urls[2] = "http://127.0.0.1/broken";
    // The first URL gets the new task 2, the second is served by task 1 without a create call, and
    // the third is refused. Undoing the request deletes task 2 alone, and no record is written.
    engine().createResults[request.urls[2]] = DXE_ERR_DISK_FULL;
    EXPECT_EQ(vod.AddDownloadTask(request), DXE_ERR_DISK_FULL);
    EXPECT_EQ(Calls(), "create 2, delete 2 1");
    EXPECT_EQ(engine().tasks.count(shared), 1u);
    EXPECT_TRUE(Nodes().empty());

    // A size-0 task in the way is not reused, and it stays: it may be
    // another owner's.
    engine().calls.clear();
    existing.url = "http://127.0.0.1/empty";
    existing.size = 0;
    const uint32_t empty = local_double::addTask(existing);
    // The task without a size has id 3, so the first URL of this request creates task 4. That one
    // is deleted again when the request fails with -1.
    request = Episode(7, 1, 2);
    request.urls[1] = existing.url;
    EXPECT_EQ(vod.AddDownloadTask(request), -1);
    EXPECT_EQ(engine().tasks.count(empty), 1u);
    EXPECT_EQ(Calls(), "create 4, delete 4 1");

    // The reused task serves a request of its own.
    engine().calls.clear();
    request = Episode(8, 1, 1);
    request.urls[0] = "http://127.0.0.1/shared";
    EXPECT_EQ(vod.AddDownloadTask(request), 0);
    std::vector<_LOCAL_DOWNLOAD_TASK_INFO> episodes;
    vod.GetEpisodeList(8, episodes);
    ASSERT_EQ(episodes.size(), 1u);
    EXPECT_EQ(episodes[0].taskId, shared);
    // No create call: the new record simply refers to the task that was already there.
    EXPECT_EQ(Calls(), "");
    // A request without URLs is refused.
    EXPECT_EQ(vod.AddDownloadTask(Episode(9, 1, 0)), -1);
}

TEST_F(LocalStores, RemovingOneOfTwoRecordsThatShareATaskKeepsTheTask) {
    CVodLocal vod(config_);
    _LOCAL_VOD_TASK_PARAM first = Episode(10, 1, 2);
    ASSERT_EQ(vod.AddDownloadTask(first), 0);
    engine().tasks[1].size = 50;  // known by now, so the second request reuses it
    _LOCAL_VOD_TASK_PARAM second = Episode(11, 1, 1);
    // Copying the URL makes task 1 belong to both records; task 2 belongs to movie 10 only.
    second.urls[0] = first.urls[0];
    ASSERT_EQ(vod.AddDownloadTask(second), 0);
    engine().calls.clear();

    // While the record file cannot be opened, both removals leave everything alone: no engine call
    // is made and both records stay. Deleting the tasks first would leave records that point to
    // nothing.
    engine().failTreeOpen = true;
    vod.RemoveFolder(10);
    vod.RemoveEpisode(11, 1);
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(vod.GetTaskCount(), 2u);
    engine().failTreeOpen = false;

    vod.RemoveEpisode(10, 9);  // not in the folder
    EXPECT_EQ(Calls(), "");
    vod.RemoveFolder(10);
    // Movie 10 used tasks 1 and 2, but movie 11 still needs task 1, so only task 2 is stopped and
    // deleted. Task 1 goes once its last record is removed.
    EXPECT_EQ(Calls(), "stop 2, delete 2 1");
    EXPECT_EQ(engine().forgotten, (std::vector<std::string>{"episode 10/1"}));
    vod.RemoveEpisode(11, 1);
    EXPECT_EQ(Calls(), "stop 2, delete 2 1, stop 1, delete 1 1");
    EXPECT_EQ(vod.GetTaskCount(), 0u);
    EXPECT_TRUE(Nodes().empty());
}

TEST_F(LocalStores, FindByTaskIdNamesTheNearestFinishedNeighbours) {
    CVodLocal vod(config_);
    for (int episode = 1; episode <= 4; ++episode) ASSERT_EQ(vod.AddDownloadTask(Episode(20, episode, 1)), 0);
    engine().tasks[4].state = DXE_STATE_FINISHED;  // episode 4; 2 and 3 unfinished
    // The neighbours start at 9, so the expected zeros, which mean that there is no such episode,
    // must have been written by the call.
    uint32_t movie = 0, index = 0, previous = 9, next = 9;
    std::string name, title;
    std::vector<uint32_t> ids;
    ASSERT_EQ(vod.FindByTaskId(1, &movie, &index, &previous, &next, &name, &title, &ids), 1);
    EXPECT_EQ(movie, 20u);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(previous, 0u);
    // Episodes 2 and 3 are skipped because they are not finished.
    EXPECT_EQ(next, 4u);
    EXPECT_EQ(title, "E1");
    // Results that the caller does not want may be null.
    ASSERT_EQ(vod.FindByTaskId(4, nullptr, nullptr, &previous, &next, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(previous, 0u);  // episode 1 is not finished
    EXPECT_EQ(next, 0u);
    EXPECT_EQ(vod.FindByTaskId(77, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

    int downloading = 0;
    // The caller owns the returned vector, hence the unique_ptr. For a movie without downloads the
    // call returns null and not an empty vector.
    std::unique_ptr<std::vector<_VISTEL_LOCAL_DOWNLOAD_TASK_INFO>> finished(vod.GetVodLocalEpisodes(20, &downloading));
    ASSERT_TRUE(finished);
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_EQ((*finished)[0].episodeIndex, 4u);
    // Three episodes are still unfinished, yet the value is 1: it tells whether something is
    // downloading, not how much.
    EXPECT_EQ(downloading, 1);
    EXPECT_EQ(vod.GetVodLocalFinishedCount(20), 1);
    EXPECT_EQ(vod.GetVodLocalEpisodes(21, &downloading), nullptr);
}

TEST_F(LocalStores, PauseAndResumeOfAnEpisodeReachTheRecordFile) {
    CVodLocal vod(config_);
    ASSERT_EQ(vod.AddDownloadTask(Episode(30, 1, 2)), 0);
    // The last argument is the status the caller sees now, not the one it wants: WAITING pauses
    // the episode and PAUSED resumes it. The new status is returned.
    EXPECT_EQ(vod.ChangeTaskStatus(30, 1, DXE_STATE_WAITING), static_cast<int>(DXE_STATE_PAUSED));
    _LOCAL_DOWNLOAD_TASK_INFO stored;
    auto nodes = Nodes();
    ASSERT_EQ(ParseTaskInfo(nodes[0].second.data(), nodes[0].second.size(), stored), 1);
    EXPECT_EQ(stored.status, DXE_STATE_PAUSED);
    EXPECT_EQ(vod.GetPausedCount(), 1u);
    EXPECT_EQ(vod.ChangeTaskStatus(30, 1, DXE_STATE_PAUSED), static_cast<int>(DXE_STATE_RUNNING));
    nodes = Nodes();
    // The record is emptied before the second parse so that no value of the first one can satisfy
    // the check.
    stored = {};
    ASSERT_EQ(ParseTaskInfo(nodes[0].second.data(), nodes[0].second.size(), stored), 1);
    EXPECT_EQ(stored.status, DXE_STATE_RUNNING);
    EXPECT_EQ(vod.ChangeTaskStatus(30, 2, 0), LOCAL_STATUS_NO_SUCH_TASK);

    engine().urlSizes["http://127.0.0.1/u30-1-0"] = 70;
    engine().urlSizes["http://127.0.0.1/new"] = 5;
    // The call adds to what it is given, so callers have to set both numbers first. From 1 the
    // total becomes 1 + 70 + 5 = 76. Only the first URL has a task, so the other number goes from
    // 2 to 72. The URL of unknown size adds nothing.
    uint64_t total = 1, existing = 2;
    GetFileSizeFromUrls({"http://127.0.0.1/u30-1-0", "http://127.0.0.1/new", "http://127.0.0.1/unknown"}, &total,
                        &existing);
    EXPECT_EQ(total, 76u);
    EXPECT_EQ(existing, 72u);
}

// ---- file downloads ----

TEST_F(LocalStores, FileRequestsOfBothKindsBuildTheirTasksAndNodes) {
    CFileDownloadLocal files(config_);
    _LOCAL_FILE_TASK_PARAM share;
    share.fileName = "film.mkv";
    share.fileSize = 1000;
    share.contentId = std::string(40, 'a');
    share.url = "http://user:pw@127.0.0.1/film.mkv";
    // The same header is set for both kinds; only the cloud task may carry it on to the engine.
    share.extraHeader = "not for kind 6";
    ASSERT_EQ(files.AddTask(LOCAL_KIND_SHARE_FILE, share), 0);
    _LOCAL_FILE_TASK_PARAM cloud = share;
    cloud.fileName = "cloud.mp4";
    cloud.url = "http://127.0.0.1/cloud.mp4";
    cloud.extraHeader = "Cookie: session=42";
    ASSERT_EQ(files.AddTask(LOCAL_KIND_CLOUD_FILE, cloud), 0);

    // A share file is requested by content id and URL together, a cloud file by URL alone.
    const Task& shareTask = engine().tasks[1];
    EXPECT_EQ(shareTask.type, static_cast<uint32_t>(DXE_TASK_CID_URL));
    EXPECT_EQ(shareTask.name, "film.mkv");  // the bytes of the name, no terminator
    EXPECT_EQ(shareTask.extra, "");
    EXPECT_EQ(shareTask.cid, share.contentId);
    const Task& cloudTask = engine().tasks[2];
    EXPECT_EQ(cloudTask.type, static_cast<uint32_t>(DXE_TASK_URL));
    EXPECT_EQ(cloudTask.extra, "Cookie: session=42");
    const auto nodes = Nodes();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].first, LOCAL_NODE_SHARE_FILE);
    EXPECT_EQ(nodes[1].first, LOCAL_NODE_CLOUD_FILE);
    EXPECT_EQ(files.GetTaskCount(), 2u);
    EXPECT_EQ(files.GetTotalSize(), 2000u);
    EXPECT_EQ(files.GetKindTotalSize(LOCAL_KIND_CLOUD_FILE), 1000u);

    // The name becomes a file in the download folder, so empty names, dot names, separators and
    // control characters are refused. The rest of the request is valid, which leaves the name as
    // the only reason.
    for (const char* bad : {"", ".", "..", "a/b", "../x", "tab\there"}) {
        _LOCAL_FILE_TASK_PARAM request = share;
        request.fileName = bad;
        EXPECT_EQ(files.AddTask(LOCAL_KIND_SHARE_FILE, request), DXE_ERR_BAD_NAME) << bad;
    }
    _LOCAL_FILE_TASK_PARAM nul = share;
    // The explicit length keeps the zero byte inside the name; built from the literal alone, the
    // string would end after "a".
    nul.fileName = std::string("a\0b", 3);
    EXPECT_EQ(files.AddTask(LOCAL_KIND_SHARE_FILE, nul), DXE_ERR_BAD_NAME);
    // Still the two tasks from above: the name is checked before the engine is asked for a task.
    EXPECT_EQ(engine().tasks.size(), 2u);
}

// A download that finishes while its information is read is answered
// either still running or finished with every byte, never finished short.
TEST_F(LocalStores, AnItemFinishingWhileItIsReadIsNeverAnsweredFinishedShort) {
    CVodLocal vod(config_);
    ASSERT_EQ(vod.AddDownloadTask(Episode(5, 1, 1)), 0);
    CFileDownloadLocal files(config_);
    _LOCAL_FILE_TASK_PARAM request;
    request.fileName = "doc.pdf";
    request.url = "http://127.0.0.1/doc.pdf";
    request.fileSize = 1000;
    ASSERT_EQ(files.AddTask(LOCAL_KIND_CLOUD_FILE, request), 0);
    std::vector<_LOCAL_DOWNLOAD_TASK_INFO> list;
    files.GetTaskList(list, LOCAL_KIND_CLOUD_FILE);
    ASSERT_EQ(list.size(), 1u);
    const uint32_t node = list[0].nodeId;
    ASSERT_EQ(engine().tasks.size(), 2u);
    const struct {
        const char* store;
        uint32_t task;
        std::function<int(_LOCAL_ITEM_INFO*)> read;
    } cases[] = {
        {"episode", engine().tasks.begin()->first, [&](_LOCAL_ITEM_INFO* item) { return vod.GetTaskInfo(5, 1, item); }},
        {"file", std::prev(engine().tasks.end())->first,
         [&](_LOCAL_ITEM_INFO* item) { return files.GetTaskInfo(LOCAL_KIND_CLOUD_FILE, node, item); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.store);
        local_double::Task& task = engine().tasks[c.task];
        task.state = DXE_STATE_RUNNING;
        task.size = 1000;
        // One byte is missing when the read begins. Mixing the bytes of the first engine read with
        // the state of a later one would give a finished item with 999 of 1000.
        task.downloaded = 999;
        engine().finishingTask = c.task;
        engine().infoReadsBeforeFinish = 1;  // it finishes right after the first read
        // The first call may answer with either state, but by the second the task has finished and
        // the answer must say so.
        for (int call = 0; call < 2; ++call) {
            _LOCAL_ITEM_INFO item;
            ASSERT_EQ(c.read(&item), 1);
            if (item.status == DXE_STATE_FINISHED) EXPECT_EQ(item.downloaded, item.totalSize) << "call " << call;
            if (call == 1) EXPECT_EQ(item.status, DXE_STATE_FINISHED);
        }
    }
    engine().finishingTask = 0;
}

TEST_F(LocalStores, FileStatusInformationAndRemoval) {
    CFileDownloadLocal files(config_);
    _LOCAL_FILE_TASK_PARAM request;
    request.fileName = "doc.pdf";
    request.url = "http://127.0.0.1/doc.pdf";
    request.fileSize = 10;
    ASSERT_EQ(files.AddTask(LOCAL_KIND_CLOUD_FILE, request), 0);
    std::vector<_LOCAL_DOWNLOAD_TASK_INFO> list;
    files.GetTaskList(list, LOCAL_KIND_CLOUD_FILE);
    ASSERT_EQ(list.size(), 1u);
    const uint32_t node = list[0].nodeId;

    // The task finishes without the store being told; the next read of its information notices the
    // change and writes it to the record file.
    engine().tasks[1].state = DXE_STATE_FINISHED;
    _LOCAL_ITEM_INFO item;
    ASSERT_EQ(files.GetTaskInfo(LOCAL_KIND_CLOUD_FILE, node, &item), 1);
    EXPECT_EQ(item.status, DXE_STATE_FINISHED);
    EXPECT_EQ(item.totalSize, 10u);
    EXPECT_EQ(item.path, config_ + LOCAL_DOWNLOAD_DIR "doc.pdf");
    _LOCAL_DOWNLOAD_TASK_INFO stored;
    auto nodes = Nodes();
    ASSERT_EQ(ParseTaskInfo(nodes[0].second.data(), nodes[0].second.size(), stored), 1);
    EXPECT_EQ(stored.status, DXE_STATE_FINISHED);  // the changed status was saved

    engine().calls.clear();
    // A finished download has nothing to pause or resume, so its status comes back without an
    // engine call.
    EXPECT_EQ(files.ChangeTaskStatus(LOCAL_KIND_CLOUD_FILE, node, DXE_STATE_FINISHED),
              static_cast<int>(DXE_STATE_FINISHED));
    EXPECT_EQ(Calls(), "");
    // A node is looked up under its own kind; the same id under the other kind is not found.
    EXPECT_EQ(files.ChangeTaskStatus(LOCAL_KIND_SHARE_FILE, node, 0), LOCAL_STATUS_NO_SUCH_TASK);

    EXPECT_EQ(files.RemoveTask(LOCAL_KIND_CLOUD_FILE, node + 100), -1);
    // The record file is opened before the engine is touched, so a failure there leaves the task
    // in place and the removal can be tried again.
    engine().failTreeOpen = true;
    EXPECT_EQ(files.RemoveTask(LOCAL_KIND_CLOUD_FILE, node), DXE_ERR_BAD_PATH);
    EXPECT_EQ(engine().tasks.count(1), 1u);  // nothing lost
    engine().failTreeOpen = false;
    EXPECT_EQ(files.RemoveTask(LOCAL_KIND_CLOUD_FILE, node), 0);
    EXPECT_EQ(Calls(), "stop 1, delete 1 1");
    // The play record of a file is forgotten by its full path, that of an episode by movie and
    // index.
    EXPECT_EQ(engine().forgotten, (std::vector<std::string>{"file " + config_ + LOCAL_DOWNLOAD_DIR "doc.pdf"}));
    EXPECT_TRUE(Nodes().empty());
    EXPECT_EQ(files.GetTaskCount(), 0u);
}

// ---- global pause ----

TEST_F(LocalStores, GlobalPauseResumesRunningFirstAndKeepsASecondPause) {
    // With no tasks, pausing counts 0 and resuming has nothing to do.
    CGlobalTaskControl control;
    EXPECT_EQ(control.PauseAll(), 0u);
    EXPECT_EQ(control.ResumeAll(), 0);
    EXPECT_EQ(Calls(), "");

    Task task;
    task.state = DXE_STATE_WAITING;
    const uint32_t waiting = local_double::addTask(task);
    task.state = DXE_STATE_RUNNING;
    const uint32_t running = local_double::addTask(task);
    task.vodFinished = 1;
    const uint32_t played = local_double::addTask(task);  // all its data is there: not counted
    EXPECT_EQ(control.PauseAll(), 2u);

    // Between the two pauses another download starts; the second pause adds it.
    task.vodFinished = 0;
    const uint32_t later = local_double::addTask(task);
    EXPECT_EQ(control.PauseAll(), 1u);
    engine().calls.clear();
    engine().stateOnResume = DXE_STATE_WAITING;
    // The running list is resumed before the waiting one, so the waiting task comes last although
    // it has the lowest id. The finished-playing task was not counted, but it was stopped and is
    // resumed as well.
    EXPECT_EQ(control.ResumeAll(), 0);
    EXPECT_EQ(Calls(), "resume " + std::to_string(running) + ", resume " + std::to_string(played) + ", resume " +
                           std::to_string(later) + ", resume " + std::to_string(waiting));
    EXPECT_TRUE(control.RunningIds().empty());
    EXPECT_TRUE(control.WaitingIds().empty());

    // Tasks that appear between the count and the list are listed as well.
    engine().growOnList = 2;
    // The resume above left all four tasks waiting, and two more appear while they are listed: 4 +
    // 2 = 6.
    EXPECT_EQ(control.PauseAll(), 6u);
    EXPECT_EQ(control.WaitingIds().size(), 6u);
    engine().calls.clear();
    // Reset drops both lists without resuming anything, so the resume that follows finds nothing
    // to do.
    control.Reset();
    control.ResumeAll();
    EXPECT_EQ(Calls(), "");

    // A waiting task that starts while the pause lists the tasks is in both
    // lists, and stopped and counted once, as running.
    engine().tasks.clear();
    task.state = DXE_STATE_WAITING;
    const uint32_t starting = local_double::addTask(task);
    engine().startAfterWaitingList = starting;
    EXPECT_EQ(control.PauseAll(), 1u);
    EXPECT_EQ(engine().tasks[starting].state, static_cast<uint32_t>(DXE_STATE_PAUSED));
    EXPECT_EQ(control.RunningIds(), std::vector<uint32_t>{starting});

    // Stopped tasks that the engine still lists are stopped and counted once,
    // also by a second pause.
    control.Reset();
    engine().tasks.clear();
    engine().calls.clear();
    engine().stopsShowLate = true;
    task.state = DXE_STATE_RUNNING;
    const uint32_t slow = local_double::addTask(task);
    EXPECT_EQ(control.PauseAll(), 1u);
    // The engine still lists the task as running, so the second pause sends one more stop, which
    // makes two in the log. The id is already in the list, so it is not added again and the count
    // is 0.
    EXPECT_EQ(control.PauseAll(), 0u);
    EXPECT_EQ(control.RunningIds(), std::vector<uint32_t>{slow});
    EXPECT_EQ(Calls(), "stop " + std::to_string(slow) + ", stop " + std::to_string(slow));
}

}  // namespace
