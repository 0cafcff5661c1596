// The cloud module against the cloud client's loopback stand-in of the
// service (download_engine/manager/fixtures/fake_cloud.py, which checks every
// command's bytes): the task and BT lists, the fallback to the cached tasks
// with its 5 s poll on the virtual clock, the duplicate filter, screenshots;
// and cloud file downloads through the local library and the real engine
// from loopback nginx, a taken name retried as name(i).ext.
#include "iVistelLogic/Farcel/CFarcel.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "iVistelLogic/Local/CLocal.h"
#include "iVistelLogic/Local/LocalTaskInfo.h"
#include "iVistelLogic/app_launch_harness.h"
#include "manager/dxe_interface.h"
#include "support/fake_cloud.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"

namespace {

using fnd::Value;
using test_support::wait_until;

const ModuleCenterEntry kModules[] = {
    {MODULE_APP, MakeModuleFactory<CApp>, nullptr},
    {MODULE_LOCAL, MakeModuleFactory<CLocal>, nullptr},
    {MODULE_FARCEL, MakeModuleFactory<CFarcel>, nullptr},
};
const ModuleCenterTable kTable = {kModules, sizeof kModules / sizeof kModules[0], ReadMainFrame<CApp>};

const char* const kAnswers[] = {"rspRequestFarcelTaskList:", "rspRequestFarcelFileList:", "rspGetFarcelFilePoster:",
                                "rspReqFarcelDownloadFile:", "rspReqFarcelUrl:"};

class Listener : public fnd::Subclass<Listener> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Listener>("FarcelListener", [](auto& ops) {
            for (const char* name : kAnswers)
                ops.def(name, [name = std::string(name)](Listener& self, const Value& value) {
                    self.heard.emplace_back(name, value);
                });
        });
        return cls;
    }
    std::vector<Value> of(const std::string& name) const {
        std::vector<Value> out;
        for (const auto& h : heard)
            if (h.first == name) out.push_back(h.second);
        return out;
    }
    std::vector<std::pair<std::string, Value>> heard;
};

Value Ids(std::initializer_list<unsigned long long> ids) {
    std::vector<Value> items;
    for (unsigned long long id : ids) items.push_back(Value(id));
    return Value::array(std::move(items));
}

class Farcel : public app_test::AppLaunch {
protected:
    void SetUp() override {
        AppLaunch::SetUp();
        work = root + "/cloud";
        ASSERT_TRUE(cloud.start(work));
        downloads = configDir + LOCAL_DOWNLOAD_DIR;
        std::filesystem::create_directories(downloads);
        UseNoService();
        std::ofstream(configDir + "dxe.cfg", std::ios::app)
            << "ptl_setting.tcp_port=0\nptl_setting.udp_port=0\nsystem.tick_interval_ms=50\nui.failed_auto_restart=0\n"
            << "system.download_path=" << downloads << "\nfarcel_setting.server_host=127.0.0.1\n"
            << "farcel_setting.server_port=" << cloud.port()
            << "\nfarcel_setting.redirect_url=http://redirect.test/\n";
        for (const char* name : kAnswers) qn_protoRegHandlerOf(*listener, name);
        CModuleCenter::CreateInstance(kTable);
        QNWX::CQNModuleManager& manager = QNWX::CQNModuleManager::GetInstance();
        ASSERT_EQ(manager.LoadModule(MODULE_APP), 0);
        dxe_set_iap_id(static_cast<uint32_t>(-1));  // the application module may have done it
        ASSERT_TRUE(wait_until([] {
            uint32_t count = 0;
            return dxe_get_task_id_by_state(DXE_STATE_WAITING, nullptr, &count) != DXE_ERR_LOADING;
        }));
        ASSERT_EQ(manager.LoadModule(MODULE_LOCAL), 0);
        ASSERT_EQ(manager.LoadModule(MODULE_FARCEL), 0);
        // The stand-in's user, as the account module hands it over.
        ASSERT_EQ(0, dxe_farcel_set_user(1234567890123ull, "42", "a&b<\"x'>", 3, std::string(100, 'S').c_str()));
    }
    void TearDown() override {
        for (const char* name : kAnswers) qn_protoUnregHandlerOf(*listener, name);
        CModuleCenter::DestroyInstance();
        cloud.stop();
        AppLaunch::TearDown();
    }
    void Mode(const std::string& text) { ASSERT_TRUE(test_support::write_file(work + "/mode", text)); }
    std::string Mismatch() { return test_support::read_file(work + "/mismatch.txt"); }
    Value Next(const std::string& name) {
        const size_t before = listener->of(name).size();
        loop.run_until([&] { return listener->of(name).size() > before; });
        return listener->of(name).back();
    }
    // Runs what is posted until nothing more arrives within a short while.
    void Settle() {
        for (int i = 0; i < 20; ++i) {
            usleep(5000);
            while (loop.run_once() > 0) {
            }
        }
    }

    std::string work, downloads;
    test_support::FakeCloud cloud;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(Farcel, TaskAndBtListsAnswerTheirIdsAndEntries) {
    Mode("tasks");
    qn_protoCallReq("reqFarcelTaskList:", Value());
    EXPECT_EQ(Next("rspRequestFarcelTaskList:"), Value::array({Value(0), Value(0), Ids({100, 200})})) << Mismatch();
    EXPECT_EQ(qn_protoCallGet("getFarcelTaskInfo:", Value(100ull)),
              Value::array({Value("bt set"), Value(5), Value(1000ull), Value(std::string(40, 'A')),
                            Value(std::string(40, 'B'))}));
    EXPECT_TRUE(qn_protoCallGet("getFarcelTaskInfo:", Value(555ull)).is_nil());
    // The User group's figures need no account module: [total, used].
    EXPECT_EQ(qn_protoCallGet("getFarCelSpaceInfo:", Value()), Value::array({Value(1000ull), Value(600ull)}));

    Mode("bt_noresult");
    qn_protoCallReq("reqFarcelFileList:", Value(100ull));
    Value failed = Next("rspRequestFarcelFileList:");
    EXPECT_EQ(failed, Value::array({Value(DXE_ERR_FARCEL_BAD_REPLY), Value(0)})) << failed.description();
    EXPECT_TRUE(qn_protoCallGet("getFarcelTaskInfo:", Value(301ull)).is_nil());

    Mode("bt");
    qn_protoCallReq("reqFarcelFileList:", Value(100ull));
    EXPECT_EQ(Next("rspRequestFarcelFileList:"), Value::array({Value(0), Value(0), Ids({300, 301})})) << Mismatch();
    EXPECT_EQ(qn_protoCallGet("getFarcelTaskInfo:", Value(301ull)).at(0), Value("f301.mkv"));
}

TEST_F(Farcel, WhileTheClientLoadsTheModulePollsEveryFiveSecondsForTheCachedTasks) {
    Mode("tasks_hold");
    qn_protoCallReq("reqFarcelTaskList:", Value());  // held by the service
    qn_protoCallReq("reqFarcelTaskList:", Value());  // 102403: the cached tasks, still loading too
    At(5.0);
    Settle();
    EXPECT_TRUE(listener->of("rspRequestFarcelTaskList:").empty());

    ASSERT_TRUE(test_support::write_file(work + "/release", ""));
    EXPECT_EQ(Next("rspRequestFarcelTaskList:").at(0), Value(0)) << Mismatch();
    uint32_t count = 0;
    ASSERT_EQ(dxe_farcel_get_task_ids(2, nullptr, &count), 0);
    std::vector<uint64_t> ids(count);
    ASSERT_EQ(dxe_farcel_get_task_ids(2, ids.data(), &count), 0);
    ASSERT_GT(count, 0u);
    std::vector<Value> reversed;
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) reversed.push_back(Value(static_cast<unsigned long long>(*it)));

    At(9.9);
    Settle();
    EXPECT_EQ(listener->of("rspRequestFarcelTaskList:").size(), 1u);
    At(10.0);
    Settle();
    ASSERT_EQ(listener->of("rspRequestFarcelTaskList:").size(), 2u);
    EXPECT_EQ(listener->of("rspRequestFarcelTaskList:")[1], Value::array({Value(0), Value(0), Value::array(reversed)}));
    At(30.0);  // the poll has stopped
    Settle();
    EXPECT_EQ(listener->of("rspRequestFarcelTaskList:").size(), 2u);
}

TEST_F(Farcel, ATaskOfAGcidAndNameSeenAlreadyIsLeftOut) {
    Mode("tasks");
    qn_protoCallReq("reqFarcelTaskList:", Value());
    ASSERT_EQ(Next("rspRequestFarcelTaskList:").at(0), Value(0)) << Mismatch();
    Mode("dup");  // a reply the client refuses: its result, no ids, an empty list
    qn_protoCallReq("reqFarcelTaskList:", Value());
    EXPECT_EQ(Next("rspRequestFarcelTaskList:"), Value::array({Value(DXE_ERR_FARCEL_BAD_REPLY), Value(0)}));
    EXPECT_TRUE(qn_protoCallGet("getFarcelTaskInfo:", Value(100ull)).is_nil());

    // Equal gcids: the second same.mkv is left out, other.mkv stays.

    DXE_FARCEL_TASK_INFO tasks[3];
    std::memset(tasks, 0, sizeof tasks);
    const char* names[] = {"same.mkv", "same.mkv", "other.mkv"};
    for (int i = 0; i < 3; ++i) {
        tasks[i]._task_id = 70 + i;
        std::strcpy(tasks[i]._name, names[i]);
        std::memset(tasks[i]._gcid, 0x5A, sizeof tasks[i]._gcid);
    }
    DXE_FARCEL_TASK_LIST list = {};
    list._task_num = 3;
    list._task_array = tasks;
    CFarcel::getFarcelTaskListCallback(&list);
    EXPECT_EQ(Next("rspRequestFarcelTaskList:"), Value::array({Value(0), Value(0), Ids({70, 72})}));
}

TEST_F(Farcel, AScreenshotIsSavedUnderItsGcidInUpperCaseHex) {
    Mode("tasks");
    qn_protoCallReq("reqFarcelTaskList:", Value());
    ASSERT_EQ(Next("rspRequestFarcelTaskList:").at(0), Value(0)) << Mismatch();
    qn_protoCallReq("reqFarcelFilePicture:", Value::array({Value(3)}));  // one item: nothing
    Mode("shot " + std::string(40, 'B'));
    qn_protoCallReq("reqFarcelFilePicture:", Value::array({Value(3), Value(100ull)}));
    Value poster = Next("rspGetFarcelFilePoster:");
    const std::string path = cacheDir + "CLOUD_Poster/" + std::string(40, 'B') + ".jpg";
    EXPECT_EQ(poster, Value::array({Value(0), Value(0), Value(3), Value(100ull), Value(std::string(40, 'B')), Value(path)}))
        << Mismatch();
    EXPECT_EQ(test_support::read_file(path), "JPEG-" + std::string(40, 'B'));
    EXPECT_EQ(listener->of("rspGetFarcelFilePoster:").size(), 1u);

    uint8_t gcid[DXE_FARCEL_ID_SIZE] = {0x0A, 0xFF};
    EXPECT_EQ(FarcelPosterPath(gcid), cacheDir + "CLOUD_Poster/0AFF" + std::string(36, '0') + ".jpg");
}

TEST_F(Farcel, PlayUrlsOfAListedFileCarryItsTitleAndTheCookie) {
    DXE_FARCEL_TASK_INFO task;
    std::memset(&task, 0, sizeof task);
    task._task_id = 41;
    std::strcpy(task._name, "片.mkv");
    task._file_size = 123456789012ull;
    std::memset(task._cid, 0xCC, sizeof task._cid);
    std::memset(task._gcid, 0xBB, sizeof task._gcid);
    DXE_FARCEL_TASK_LIST list = {};
    list._task_num = 1;
    list._task_array = &task;
    CFarcel::getFarcelTaskListCallback(&list);
    Next("rspRequestFarcelTaskList:");

    qn_protoCallReq("reqFarcelUrl:", Value(42ull));  // not listed: no answer
    Mode("play 1");
    qn_protoCallReq("reqFarcelUrl:", Value(41ull));
    EXPECT_EQ(Next("rspReqFarcelUrl:"),
              Value::array({Value(0), Value(0), Value(41ull), Value(std::string(40, 'C')), Value("片.mkv"),
                            Value("http://n/play_url"), Value(""), Value(77ull), Value(88ull),
                            Value("Cookie: userid=0\r\n")}))
        << Mismatch();
    Settle();
    EXPECT_EQ(listener->of("rspReqFarcelUrl:").size(), 1u);
}

TEST_F(Farcel, CloudFileNames) {
    struct Case {
        const char* name;
        const char* safe;
        const char* retry3;
    };
    for (const Case& c : {Case{"movie.mkv", "movie.mkv", "movie(3).mkv"}, Case{"../../a/b.avi", "b.avi", "b(3).avi"},
                          Case{"no_dot", "no_dot", "no_dot(3)"}, Case{".hidden", ".hidden", ".hidden(3)"},
                          Case{"a\nb\x01.txt", "ab.txt", "ab(3).txt"}, Case{"..", "", nullptr},
                          Case{"dir/", "", nullptr}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FarcelSafeFileName(c.name), c.safe);
        if (c.retry3) EXPECT_EQ(FarcelRetryName(c.safe, 3), c.retry3);
    }
}

TEST_F(Farcel, ADownloadOfATakenNameBecomesNameOneAndAnUnsafeNameIsRefused) {
    if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
    test_support::NginxServer nginx;
    ASSERT_TRUE(nginx.start({})) << nginx.error();
    const std::string content = test_support::make_content(20000, 7);
    for (const char* file : {"/one.mkv", "/two.mkv"}) ASSERT_TRUE(test_support::write_file(nginx.root() + file, content));

    DXE_FARCEL_TASK_INFO tasks[3];
    std::memset(tasks, 0, sizeof tasks);
    const char* names[] = {"movie.mkv", "movie.mkv", ".."};
    for (int i = 0; i < 3; ++i) {
        tasks[i]._task_id = 11 + i;
        std::strcpy(tasks[i]._name, names[i]);
        std::memset(tasks[i]._cid, 0x21 + i, sizeof tasks[i]._cid);
        std::memset(tasks[i]._gcid, 0x31 + i, sizeof tasks[i]._gcid);
    }
    DXE_FARCEL_TASK_LIST list = {};
    list._task_num = 3;
    list._task_array = tasks;
    CFarcel::getFarcelTaskListCallback(&list);
    Next("rspRequestFarcelTaskList:");

    const unsigned long long size = content.size();
    qn_protoCallReq("reqFarcelDownloadFile:", Value::array({Value(11ull), Value(nginx.url("/one.mkv")), Value(size)}));
    EXPECT_EQ(Next("rspReqFarcelDownloadFile:"), Value(0));
    qn_protoCallReq("reqFarcelDownloadFile:", Value::array({Value(12ull), Value(nginx.url("/two.mkv")), Value(size)}));
    EXPECT_EQ(Next("rspReqFarcelDownloadFile:"), Value(0));
    qn_protoCallReq("reqFarcelDownloadFile:", Value::array({Value(13ull), Value(nginx.url("/one.mkv")), Value(size)}));
    EXPECT_EQ(Next("rspReqFarcelDownloadFile:"), Value(DXE_ERR_BAD_NAME));
    qn_protoCallReq("reqFarcelDownloadFile:", Value::array({Value(99ull), Value(nginx.url("/one.mkv")), Value(size)}));
    Settle();
    EXPECT_EQ(listener->of("rspReqFarcelDownloadFile:").size(), 3u);  // an unknown id has no answer

    EXPECT_TRUE(wait_until([&] {
        return test_support::read_file(downloads + "movie.mkv") == content &&
               test_support::read_file(downloads + "movie(1).mkv") == content;
    })) << "the two downloads did not complete";
}

}  // namespace
