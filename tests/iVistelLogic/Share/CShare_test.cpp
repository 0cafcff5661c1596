// The LAN share module and the protocol centre's share group over the real
// download engine, on the test support's network of namespaces: the test
// process searches from the bridge at 10.200.0.1/28, and two share hosts
// listen at 10.200.0.2 and 10.200.0.3. Nothing searches any other network;
// the tests are skipped where namespaces cannot be made.
//
// Covered: subnet and single-address searches, hosts with and without a
// password, a wrong password and its forgetting, the automatic check of a
// remembered password, a password holding "@" and "/", a reply made stale by
// a new search, file lists read from a table of documents, pictures,
// downloads into "RWDownload/" with renamed duplicates, tasks re-pointed and
// resumed after the next list, play locations, the legacy password files, and
// a search cut short by the engine's end that leaves the next engine free.
#include <gtest/gtest.h>

#include <unistd.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNFramework.h"
#include "QN/qnzv_log.h"
#include "host/foundation/data_root.h"
#include "host/foundation/run_loop.h"
#include "host/foundation/secret_store.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Local/CLocal.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/Share/CShare.h"
#include "support/logic_home.h"
#include "manager/dxe_interface.h"
#include "manager/em_engine.h"
#include "platform/zs_local_addr.h"
#include "support/share_net.h"
#include "support/test_servers.h"

namespace {

using fnd::Value;

using test_support::kShareHostA;
using test_support::kShareHostB;
const char* const kHostA = kShareHostA;
const char* const kHostB = kShareHostB;
const char kSecret[] = "p@ss/w:rd";  // host B's password

std::string Cid(char c) { return std::string(40, c); }

// ---- the answers the screens hear ------------------------------------------

struct ShareAnswers {
    static constexpr const char* kClassName = "ShareObserver";
    static const std::vector<std::string>& Names() {
        static const std::vector<std::string> names = {
            "rspSearchShareHosts:", "rspSearchShareFinished:", "rspCheckSharePass:", "rspShareHostFileList:",
            "rspGotShareFilePoster:", "rspRequestFileDown:"};
        return names;
    }
};
using Observer = logic_test::AnswerRecorder<ShareAnswers>;

const ModuleCenterEntry kModules[] = {
    {MODULE_SHARE, MakeModuleFactory<CShare>, nullptr},
    {MODULE_LOCAL, MakeModuleFactory<CLocal>, nullptr},
};
const ModuleCenterTable kTable = {kModules, sizeof kModules / sizeof kModules[0], nullptr};

std::string g_root;  // one data root per process: the secret store is bound to the first

class Share : public ::testing::Test, protected logic_test::LogicHome {
protected:
    static void SetUpTestSuite() {
        if (g_root.empty()) {
            g_root = test_support::make_temp_dir("share");
            fnd::DataRoot::set_current(g_root);
        }
    }
    static void TearDownTestSuite() {}

    void SetUp() override {
        if (!test_support::share_net_unavailable().empty()) GTEST_SKIP() << test_support::share_net_unavailable();
        std::filesystem::remove_all(g_root + "/Documents");
        std::filesystem::remove_all(g_root + "/Library/Caches");
        std::filesystem::remove_all(g_root + "/hosts");
        std::filesystem::remove_all(g_root + "/engine");
        root = g_root;  // the process's root stays when the home stops
        ASSERT_TRUE(InitKits());
        config = CQNLogicKits::getConfigDir();
        downloads = config + "RWDownload/";
        std::filesystem::create_directories(downloads);
        std::filesystem::create_directories(CQNLogicKits::getCacheDir());
        // Never search anything but the namespace's own /28.
        zs_set_local_ip(0);
        ASSERT_EQ(zs_get_local_ip(), inet_addr(test_support::kShareSearchAddress));
        ASSERT_EQ(zs_get_local_netmask(), inet_addr(test_support::kShareNetmask));

        a = std::make_unique<test_support::FakeShareHost>("a", kHostA, g_root + "/hosts/a");
        b = std::make_unique<test_support::FakeShareHost>("b", kHostB, g_root + "/hosts/b");
        ASSERT_TRUE(a->ready() && b->ready()) << "the share hosts did not start";
        a->Describe("alpha", "PEERA" + std::to_string(getpid()) + Tag(), false);
        b->Describe("电脑B", PeerB(), true);
        b->Write("password.txt", kSecret);
        a->Write("filelist.xml", "<filelist><total>0</total></filelist>");
        b->Write("filelist.xml", "<filelist><total>0</total></filelist>");

        ASSERT_TRUE(StartEngine({"ptl_setting.tcp_port=0", "ptl_setting.udp_port=0", "system.tick_interval_ms=50",
                                 "ui.failed_auto_restart=0", "system.download_path=" + downloads}));
        ASSERT_EQ(dxe_set_iap_id(static_cast<uint32_t>(-1)), 0);
        ASSERT_TRUE(WaitEngine([] {
            uint32_t count = 0;
            return dxe_get_task_id_by_state(DXE_STATE_WAITING, nullptr, &count) != DXE_ERR_LOADING;
        }));
        UseMainLoop(loop);
        InstallCentre();
        AtStop([this] {  // what the modules posted as they went
            while (loop.run_once() > 0) {
            }
        });
        Listen(observer);
        CreateModules(kTable);
        ASSERT_TRUE(qn_loadLogicModule(MODULE_LOCAL));
    }
    void TearDown() override {
        if (!test_support::share_net_unavailable().empty()) return;
        StopHome();
        a.reset();
        b.reset();
    }

    static std::string Tag() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
    // Peer ids of this process and test: the secret store outlives a test.
    static std::string PeerB() { return "PEERB" + std::to_string(getpid()) + Tag().substr(0, 6); }
    static std::string Item(const std::string& peerId) { return "share.host_password." + peerId; }

    static bool WaitEngine(const std::function<bool()>& done) { return test_support::share_wait(done); }
    // Runs the main loop until done; false after a minute.
    bool Pump(const std::function<bool()>& done) {
        return test_support::share_wait(done, [this] {
            if (loop.run_once() == 0) usleep(1000);
        });
    }
    // The nth answer of the name (from 1); nil after a minute without it.
    Value WaitHeard(const std::string& name, size_t nth = 1) {
        if (!Pump([&] { return observer->of(name).size() >= nth; })) {
            ADD_FAILURE() << "no answer " << nth << " of " << name;
            return Value();
        }
        return observer->of(name)[nth - 1];
    }
    size_t Count(const std::string& name) const { return observer->of(name).size(); }

    static Value Call(const char* selector, const Value& param = Value()) { return qn_protoCallReq(selector, param); }
    static CShare* Module() { return QNWX::CQNModuleManager::GetInstance().GetModuleOf<CShare>(MODULE_SHARE); }

    // Loads module 4 and runs a subnet search to its end.
    void LoadAndSearch() {
        ASSERT_TRUE(qn_loadLogicModule(MODULE_SHARE));
        Search();
    }
    void Search() {
        const size_t finished = Count("rspSearchShareFinished:");
        Call("reqSearchShareHost:");
        WaitHeard("rspSearchShareFinished:", finished + 1);
    }
    // A file list of mode 2 and its answer.
    Value List(const char* host, const std::string& password) {
        const size_t n = Count("rspShareHostFileList:");
        Call("reqShareHostFileList:", Value::array({Value(host), Value(password)}));
        return WaitHeard("rspShareHostFileList:", n + 1);
    }
    Value Connect(const char* host, const std::string& password) {
        const size_t n = Count("rspCheckSharePass:");
        Call("reqConnectToShareHost:", Value::array({Value(host), Value(password)}));
        return WaitHeard("rspCheckSharePass:", n + 1);
    }
    static std::string Entry(char cid, const std::string& name, const std::string& file, size_t size,
                             const char* host = kHostB) {
        return "<file><name>" + name + "</name><cid>" + Cid(cid) + "</cid><size>" + std::to_string(size) +
               "</size><url>http://" + host + ":1562/files/" + file + "</url><pic>http://" + host +
               ":1562/pic/p.png</pic></file>";
    }
    static std::string FileList(const std::string& entries) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><filelist><total>3</total>" + entries + "</filelist>";
    }
    // Waits for the engine's task of the CID to reach the state.
    static bool WaitTaskState(char cid, uint32_t state) {
        return WaitEngine([&] {
            DXE_TASK_KEY key = {};
            key.type = DXE_TASK_CID_URL;
            const std::string text = Cid(cid);
            std::memcpy(key.cid, text.data(), sizeof key.cid);
            uint32_t id = 0;
            DXE_TASK_INFO info = {};
            return dxe_get_task_id_by_url(&key, &id) == 0 && dxe_get_task_info(id, &info) == 0 && info.state == state;
        });
    }
    static uint32_t TaskOf(char cid) {
        DXE_TASK_KEY key = {};
        key.type = DXE_TASK_CID_URL;
        const std::string text = Cid(cid);
        std::memcpy(key.cid, text.data(), sizeof key.cid);
        uint32_t id = 0;
        return dxe_get_task_id_by_url(&key, &id) == 0 ? id : 0;
    }

    std::string config, downloads;
    std::unique_ptr<test_support::FakeShareHost> a, b;
    fnd::RunLoop loop;
    std::shared_ptr<Observer> observer = std::make_shared<Observer>();
};

TEST(ShareHostDescription, ValuesAreReadInOrderAndCutToTheirFields) {
    const std::string tail = ";udp_port=1563;peer_capability=7;password=";
    struct Case {
        std::string text;
        bool parsed;
        std::string name, peerId, ip;
        int fileNum, tcpPort, state;
    };
    const std::vector<Case> cases = {
        {"Cookie: TE=x&PC;file_num=4;peer_id=P1;ip=10.0.0.5;tcp_port=1562" + tail + "1", true, "PC", "P1",
         "10.0.0.5", 4, 1562, SHARE_PASS_ASKED},
        {"&PC;file_num=4;peer_id=P1;ip=10.0.0.5;tcp_port=1562" + tail + "0", true, "PC", "P1", "10.0.0.5", 4, 1562,
         SHARE_PASS_NONE},
        {"&PC;file_num=x;peer_id=P1;ip=10.0.0.5;tcp_port=99999" + tail + "10", true, "PC", "P1", "10.0.0.5", 0, 0,
         SHARE_PASS_NONE},
        {"&" + std::string(300, 'n') + ";file_num=1;peer_id=" + std::string(40, 'p') + ";ip=1234567890123456789;"
         "tcp_port=1" + tail + "1",
         true, std::string(255, 'n'), std::string(23, 'p'), "123456789012345", 1, 1, SHARE_PASS_ASKED},
        {"&a\x01" "b\x7f;file_num=1;peer_id=P;ip=1.2.3.4;tcp_port=1" + tail + "1", true, "ab", "P", "1.2.3.4", 1, 1,
         SHARE_PASS_ASKED},
        {"PC;file_num=4;peer_id=P1;ip=10.0.0.5;tcp_port=1562" + tail + "1", false, "", "", "", 0, 0, 0},  // no "&"
        {"&PC;file_num=4;peer_id=P1;tcp_port=1562" + tail + "1", false, "", "", "", 0, 0, 0},             // no "ip="
        {"&PC;file_num=4;peer_id=P1;ip=10.0.0.5;tcp_port=1562", false, "", "", "", 0, 0, 0},              // ends inside the values
        {"&PC", false, "", "", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        _ShareHostType host;
        ASSERT_EQ(CShare::ParseHostDescription(c.text.c_str(), &host), c.parsed);
        if (!c.parsed) continue;
        EXPECT_EQ(host.name, c.name);
        EXPECT_EQ(host.peerId, c.peerId);
        EXPECT_EQ(host.ip, c.ip);
        EXPECT_EQ(host.fileNum, c.fileNum);
        EXPECT_EQ(host.tcpPort, c.tcpPort);
        EXPECT_EQ(host.udpPort, 1563);
        EXPECT_EQ(host.capability, "7");
        EXPECT_EQ(host.passwordState, c.state);
    }
}

TEST(ShareUrls, CredentialsArePercentEncodedAndLeftOutOfLogs) {
    EXPECT_EQ(CShare::FileListUrl("", "10.0.0.5", 1562), "http://vidiradevi:@10.0.0.5:1562/filelist.xml");
    EXPECT_EQ(CShare::FileListUrl("a@b/c:d e", "10.0.0.5", 1563),
              "http://vidiradevi:a%40b%2Fc%3Ad%20e@10.0.0.5:1563/filelist.xml");
    EXPECT_EQ(CShare::ShareFileUrl("pw", "http://10.0.0.5:1562/files/a.mp4"),
              "http://vidiradevi:pw@10.0.0.5:1562/files/a.mp4");
    EXPECT_EQ(CShare::ShareFileUrl("pw", "10.0.0.5/a.mp4"), "http://vidiradevi:pw@10.0.0.5/a.mp4");
    EXPECT_EQ(qnzv_log_url("http://vidiradevi:a%40b@10.0.0.5:1562/x@y"), "http://10.0.0.5:1562/x@y");
    EXPECT_EQ(qnzv_log_url("http://10.0.0.5/x@y"), "http://10.0.0.5/x@y");
}

TEST_F(Share, SubnetAndSingleAddressSearches) {
    LoadAndSearch();
    std::vector<Value> hosts = observer->of("rspSearchShareHosts:");
    ASSERT_EQ(hosts.size(), 2u);
    std::vector<std::string> addresses = {hosts[0].at(0).text(), hosts[1].at(0).text()};
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(addresses, (std::vector<std::string>{kHostA, kHostB}));
    EXPECT_EQ(Call("getShareHostInfo:", Value(kHostA)),
              Value::array({Value("alpha"), Value(""), Value(SHARE_PASS_NONE), Value(3)}));
    EXPECT_EQ(Call("getShareHostInfo:", Value(kHostB)),
              Value::array({Value("电脑B"), Value(""), Value(SHARE_PASS_ASKED), Value(3)}));
    EXPECT_EQ(Call("getShareHostInfo:", Value("10.200.0.9")), Value::array({}));

    // One address, the list kept as it is: the host is listed twice then.
    const size_t finished = Count("rspSearchShareFinished:");
    Call("reqAddShareHost:", Value(kHostA));
    ASSERT_TRUE(Pump([&] { return Count("rspSearchShareHosts:") == 3; }));
    EXPECT_EQ(observer->of("rspSearchShareHosts:")[2], Value::array({Value(kHostA)}));
    // A search that found its host ends without a "finished" answer; an
    // address that answers nothing ends with one. The engine takes the next
    // search once the last one has ended.
    size_t refused = 0;  // each answered "finished" at once
    ASSERT_TRUE(Pump([&] {
        const int result = Module()->addShareHost("10.200.0.9");
        refused += result == DK_LAN_BUSY;
        return result != DK_LAN_BUSY;
    }));
    WaitHeard("rspSearchShareFinished:", finished + refused + 1);
    EXPECT_EQ(Count("rspSearchShareHosts:"), 3u);
    EXPECT_EQ(Module()->addShareHost("10.200.0.x"), DXE_ERR_INVALID_ARG);
    EXPECT_EQ(Module()->addShareHost(std::string("10.200.0.2\0x", 12)), DXE_ERR_INVALID_ARG);

    Call("clearShareHost:");
    EXPECT_EQ(Call("getShareHostInfo:", Value(kHostA)), Value::array({}));
}

// An address the engine refuses while it still probes another ends at once
// with "finished", so a screen waiting for it stops; the search under way
// keeps its own state and finds its host without a "finished" of its own.
TEST_F(Share, AnAddressRefusedByTheBusyEngineIsAnsweredFinishedAtOnce) {
    ASSERT_TRUE(qn_loadLogicModule(MODULE_SHARE));
    a->Write("hold-info", "");
    const size_t finished = Count("rspSearchShareFinished:");
    ASSERT_EQ(Module()->addShareHost(kHostA), 0);
    ASSERT_TRUE(WaitEngine([&] { return !a->Requests("/qn_server_info").empty(); }));
    EXPECT_EQ(Module()->addShareHost(kHostB), DK_LAN_BUSY);
    WaitHeard("rspSearchShareFinished:", finished + 1);
    a->Remove("hold-info");
    EXPECT_EQ(WaitHeard("rspSearchShareHosts:"), Value::array({Value(kHostA)}));
    EXPECT_EQ(Count("rspSearchShareFinished:"), finished + 1);
    EXPECT_TRUE(b->Requests("/qn_server_info").empty());
}

TEST(ShareSearchRange, OnlyFirstDashLastOfDottedAddressesParses) {
    struct Case {
        const char* text;
        bool parsed;
        uint32_t first, last;
    };
    const Case cases[] = {
        {"127.0.0.2-127.0.0.9", true, 0x7f000002, 0x7f000009},
        {"10.200.0.3-10.200.0.3", true, 0x0ac80003, 0x0ac80003},
        {"10.200.0.9-10.200.0.2", false, 0, 0},  // backwards
        {"10.200.0.2", false, 0, 0},
        {"10.200.0.2-", false, 0, 0},
        {"10.200.0.2-10.200.0", false, 0, 0},
        {"10.200.0.2-10.200.0.256", false, 0, 0},
        {" 10.200.0.2-10.200.0.3", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t first = 0, last = 0;
        ASSERT_EQ(CShare::ParseSearchRange(c.text, &first, &last), c.parsed);
        if (!c.parsed) continue;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

// A set range is all a subnet search probes, the first search and the next
// alike; an unreadable one falls back to the subnet.
TEST_F(Share, ASearchRangeLimitsTheProbes) {
    ASSERT_EQ(dxe_settings_set_str(SHARE_SEARCH_RANGE_SETTING, "10.200.0.3-10.200.0.9"), 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const size_t before = Count("rspSearchShareHosts:");
        if (round == 0) LoadAndSearch();
        else Search();
        std::vector<Value> hosts = observer->of("rspSearchShareHosts:");
        ASSERT_EQ(hosts.size(), before + 1);
        EXPECT_EQ(hosts.back().at(0).text(), kHostB);
    }
    ASSERT_EQ(dxe_settings_set_str(SHARE_SEARCH_RANGE_SETTING, "10.200.0.9-10.200.0.3"), 0);
    const size_t before = Count("rspSearchShareHosts:");
    Search();
    EXPECT_EQ(Count("rspSearchShareHosts:"), before + 2);
}

// The engine ends while a search is under way; the next engine, in the same
// process, searches afresh and finds both hosts.
TEST_F(Share, ASearchCutShortByTheEngineEndingLeavesTheNextEngineFree) {
    LoadAndSearch();
    Call("reqSearchShareHost:");
    TearDown();
    SetUp();
    const size_t hosts = Count("rspSearchShareHosts:");
    LoadAndSearch();
    EXPECT_EQ(Count("rspSearchShareHosts:"), hosts + 2);
}

TEST_F(Share, HostWithoutPasswordListsWithAnEmptyOne) {
    a->Write("filelist.xml", FileList(Entry('1', "one.mp4", "one.mp4", 10, kHostA) +
                                      Entry('2', "two.mkv", "two.mkv", 20, kHostA)));
    LoadAndSearch();
    EXPECT_EQ(List(kHostA, ""), Value::array({Value(kHostA),
                                             Value::array({Value(Cid('1')), Value("one.mp4"), Value(Cid('2')),
                                                           Value("two.mkv")}),
                                             Value(0), Value("")}));
    EXPECT_EQ(a->Requests("/filelist.xml").size(), 1u);
    EXPECT_EQ(Call("getShareHostFileListNameByIndex:", Value::array({Value(kHostA), Value(1)})), Value("two.mkv"));
    EXPECT_EQ(Call("getShareHostFileListCIDByIndex:", Value::array({Value(kHostA), Value(0)})), Value(Cid('1')));
    EXPECT_TRUE(Call("getShareHostFileListNameByIndex:", Value::array({Value(kHostA), Value(2)})).is_nil());
    EXPECT_EQ(Call("getShareHostFileListCID:", Value(kHostA)), Value::array({Value(Cid('1')), Value(Cid('2'))}));
    EXPECT_EQ(Call("getShareHostFileInfo:", Value::array({Value(kHostA), Value(Cid('2'))})),
              Value::array({Value(""), Value("two.mkv"), Value(20ull), Value(0)}));
    EXPECT_EQ(Call("playShareHostFile:", Value::array({Value(kHostA), Value(Cid('1'))})),
              Value("http://vidiradevi:@10.200.0.2:1562/files/one.mp4"));
}

TEST_F(Share, PasswordsAreCheckedRememberedAndForgotten) {
    LoadAndSearch();
    // A wrong password: 403, error 8.
    EXPECT_EQ(Connect(kHostB, "wrong"),
              Value::array({Value(kHostB), Value("wrong"), Value(403), Value("密码错误")}));
    EXPECT_FALSE(fnd::SecretStore::standard().get(Item(PeerB())).has_value());
    // A password the engine's URLs cannot carry is answered as a failure too.
    const Value refused = Connect(kHostB, std::string(30, '@'));
    EXPECT_NE(refused.at(2), Value(0));
    EXPECT_EQ(refused.at(3), Value("密码错误"));
    // "@" and "/" travel percent-encoded and reach the host as they are.
    EXPECT_EQ(Connect(kHostB, kSecret), Value::array({Value(kHostB), Value(kSecret), Value(0), Value("")}));
    EXPECT_EQ(b->Requests("/filelist.xml").back(), "Basic dmlkaXJhZGV2aTpwQHNzL3c6cmQ=");
    EXPECT_EQ(Call("getShareHostInfo:", Value(kHostB)).at(2), Value(SHARE_PASS_ACCEPTED));
    EXPECT_EQ(fnd::SecretStore::standard().get(Item(PeerB())), std::optional<std::string>(kSecret));

    // The next search checks the remembered password before the host is shown.
    const size_t checks = Count("rspCheckSharePass:");
    Search();
    Value automatic = WaitHeard("rspCheckSharePass:", checks + 1);
    EXPECT_EQ(automatic, Value::array({Value(kHostB)}));
    std::vector<Value> shown = observer->of("rspSearchShareHosts:");
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(std::count(shown.begin() + 2, shown.end(), Value()), 1);  // host B: nothing until its check
    EXPECT_EQ(std::count(shown.begin() + 2, shown.end(), Value::array({Value(kHostA)})), 1);
    EXPECT_EQ(Call("getShareHostInfo:", Value(kHostB)).at(2), Value(SHARE_PASS_ACCEPTED));

    // The host's password changed: the automatic check fails and forgets it.
    b->Write("password.txt", "changed");
    Search();
    EXPECT_EQ(WaitHeard("rspCheckSharePass:", checks + 2), Value::array({Value(kHostB)}));
    EXPECT_FALSE(fnd::SecretStore::standard().get(Item(PeerB())).has_value());
    EXPECT_EQ(Call("getShareHostInfo:", Value(kHostB)).at(2), Value(SHARE_PASS_ASKED));
    // So the search after that shows the host at once.
    Search();
    shown = observer->of("rspSearchShareHosts:");
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(std::count(shown.begin() + 6, shown.end(), Value::array({Value(kHostB)})), 1);
    EXPECT_EQ(Count("rspCheckSharePass:"), checks + 2);

    // A failed list: empty files, the fetch's code and error 9; the host asks again.
    const Value failed = List(kHostB, "wrong");
    EXPECT_EQ(failed, Value::array({Value(kHostB), Value::array({}), Value(403), Value("刷新主机共享文件列表失败")}));
    EXPECT_EQ(Call("getShareHostInfo:", Value(kHostB)).at(1), Value(""));
}

TEST_F(Share, ANewSearchMakesAListInFlightStale) {
    a->Write("filelist.xml", FileList(Entry('1', "one.mp4", "one.mp4", 10, kHostA)));
    LoadAndSearch();
    a->Write("hold", "");
    Call("reqShareHostFileList:", Value::array({Value(kHostA), Value("")}));
    ASSERT_TRUE(WaitEngine([&] { return a->Requests("/filelist.xml").size() == 1; }));
    Search();
    a->Remove("hold");
    WaitHeard("rspRequestFileDown:");  // the late reply came back to the module
    while (loop.run_once() > 0) {
    }
    EXPECT_EQ(Count("rspShareHostFileList:"), 0u);
    EXPECT_EQ(Call("getShareHostFileListCID:", Value(kHostA)), Value::array({}));
}

TEST_F(Share, FileListsAreReadFromTheirDocuments) {
    LoadAndSearch();
    struct Case {
        const char* what;
        std::string document;
        Value namesAndCids;  // getShareHostFileListNameAndCID:
        Value firstInfo;     // getShareHostFileInfo: of the first CID
    };
    const std::vector<Case> cases = {
        {"missing elements", "<filelist><file><name>bare.mp4</name></file></filelist>",
         Value::array({Value::array({Value(""), Value("bare.mp4")})}),
         Value::array({Value(""), Value("bare.mp4"), Value(0ull), Value(0)})},
        {"a size with a letter",
         "<filelist><file><name>s.mp4</name><cid>" + Cid('5') + "</cid><size>12a4</size></file></filelist>",
         Value::array({Value::array({Value(Cid('5')), Value("s.mp4")})}),
         Value::array({Value(""), Value("s.mp4"), Value(0ull), Value(0)})},
        {"elements before the first name",
         "<filelist><cid>" + Cid('6') + "</cid><size>77</size><file><name>late.mp4</name><cid>" + Cid('7') +
             "</cid><size>88</size></file></filelist>",
         Value::array({Value::array({Value(Cid('7')), Value("late.mp4")})}),
         Value::array({Value(""), Value("late.mp4"), Value(88ull), Value(0)})},
        {"control bytes in a name", "<filelist><file><name>a&#127;b.mp4</name><cid>" + Cid('8') +
                                        "</cid><size>18446744073709551615</size></file></filelist>",
         Value::array({Value::array({Value(Cid('8')), Value("ab.mp4")})}),
         Value::array({Value(""), Value("ab.mp4"), Value(18446744073709551615ull), Value(0)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->Write("filelist.xml", c.document);
        ASSERT_EQ(List(kHostA, "").at(2), Value(0));
        const Value files = Call("getShareHostFileListNameAndCID:", Value(kHostA));
        EXPECT_EQ(files, c.namesAndCids);
        EXPECT_EQ(Call("getShareHostFileInfo:", Value::array({Value(kHostA), files.at(0).at(0)})), c.firstInfo);
    }
    // A reply that is no XML posts nothing; a later good one answers.
    a->Write("filelist.xml", "<filelist><file><name>x</name>");
    const size_t lists = Count("rspShareHostFileList:");
    const size_t fetches = Count("rspRequestFileDown:");
    Call("reqShareHostFileList:", Value::array({Value(kHostA), Value("")}));
    WaitHeard("rspRequestFileDown:", fetches + 1);
    EXPECT_EQ(Count("rspShareHostFileList:"), lists);
}

TEST_F(Share, PicturesAreSavedOnceAndNamesStayInTheirFolder) {
    const std::string png = "\x89PNG picture bytes";
    a->Write("pic/p.png", png);
    a->Write("filelist.xml",
             FileList(Entry('1', "one.mp4", "one.mp4", 10, kHostA) + Entry('3', "three.mp4", "three.mp4", 10, kHostA) +
                      "<file><name>bad.mp4</name><cid>" + Cid('2') + "</cid><pic>http://10.200.0.2:1562/pic/..</pic></file>"));
    LoadAndSearch();
    ASSERT_EQ(List(kHostA, "").at(2), Value(0));
    const std::string local = std::string(CQNLogicKits::getCacheDir()) + "RWVideo/p.png";
    // Two files with one picture, asked for while it is on its way: one
    // fetch answers both.
    Call("reqDownloadShareHostFilePicture:", Value::array({Value(kHostA), Value(Cid('1'))}));
    Call("reqDownloadShareHostFilePicture:", Value::array({Value(kHostA), Value(Cid('3'))}));
    EXPECT_EQ(WaitHeard("rspGotShareFilePoster:"),
              Value::array({Value(kHostA), Value(Cid('1')), Value(local), Value(0), Value("")}));
    EXPECT_EQ(WaitHeard("rspGotShareFilePoster:", 2),
              Value::array({Value(kHostA), Value(Cid('3')), Value(local), Value(0), Value("")}));
    EXPECT_EQ(test_support::read_file(local), png);
    for (char cid : {'1', '3'})
        EXPECT_EQ(Call("getShareHostFileInfo:", Value::array({Value(kHostA), Value(Cid(cid))})).at(0), Value(local));
    // Present already: answered at once, nothing fetched.
    Call("reqDownloadShareHostFilePicture:", Value::array({Value(kHostA), Value(Cid('1'))}));
    WaitHeard("rspGotShareFilePoster:", 3);
    EXPECT_EQ(a->Requests("/pic/p.png").size(), 1u);
    // ".." is no picture name; nothing is asked.
    EXPECT_EQ(Module()->requestFilePicture(kHostA, Cid('2')), -1);
    EXPECT_EQ(Module()->requestFilePicture(kHostA, Cid('9')), -1);

    // The next creation of the module starts with an empty folder.
    qn_unloadLogicModule(MODULE_SHARE);
    ASSERT_TRUE(qn_loadLogicModule(MODULE_SHARE));
    EXPECT_FALSE(std::filesystem::exists(local));
}

TEST_F(Share, SharedFilesDownloadAndPlayFromTheirLocalCopy) {
    const std::string movie = test_support::make_content(300 * 1024, 7);
    b->Write("files/movie.mp4", movie);
    for (int i = 1; i <= 3; ++i) b->Write("files/s" + std::to_string(i) + ".mp4", test_support::make_content(1000, i));
    b->Write("filelist.xml", FileList(Entry('a', "movie.mp4", "movie.mp4", movie.size()) +
                                      Entry('b', "same.mp4", "s1.mp4", 1000) + Entry('c', "same.mp4", "s2.mp4", 1000) +
                                      Entry('d', "same.mp4", "s3.mp4", 1000) + Entry('e', "late.mp4", "late.mp4", 500)));
    LoadAndSearch();
    ASSERT_EQ(Connect(kHostB, kSecret).at(2), Value(0));
    ASSERT_EQ(List(kHostB, kSecret).at(2), Value(0));
    auto download = [&](char cid, const char* name) {
        return Call("getDownloadShareHostFile:", Value::array({Value(kHostB), Value(Cid(cid)), Value(name)}));
    };
    EXPECT_EQ(download('a', "movie.mp4"), Value::array({Value(kHostB), Value(Cid('a')), Value(0), Value("")}));
    EXPECT_TRUE(download('a', "other.mp4").is_nil());  // CID and name must both match
    ASSERT_TRUE(WaitTaskState('a', DXE_STATE_FINISHED));
    EXPECT_EQ(test_support::read_file(downloads + "movie.mp4"), movie);
    EXPECT_EQ(Call("playShareHostFile:", Value::array({Value(kHostB), Value(Cid('a'))})),
              Value(downloads + "movie.mp4"));
    EXPECT_EQ(Call("getFileStatusByFileCID:", Value(Cid('a'))), Value(1));
    EXPECT_EQ(Call("getFileStatusByFileCID:", Value(Cid('f'))), Value(0));
    // A file not downloaded plays from the host, with the credentials.
    EXPECT_EQ(Call("playShareHostFile:", Value::array({Value(kHostB), Value(Cid('b'))})),
              Value("http://vidiradevi:p%40ss%2Fw%3Ard@10.200.0.3:1562/files/s1.mp4"));

    // The same name three times: name, name(1), name(2).
    for (char cid : {'b', 'c', 'd'}) EXPECT_EQ(download(cid, "same.mp4").at(2), Value(0));
    for (char cid : {'b', 'c', 'd'}) ASSERT_TRUE(WaitTaskState(cid, DXE_STATE_FINISHED));
    EXPECT_EQ(test_support::read_file(downloads + "same.mp4"), test_support::make_content(1000, 1));
    EXPECT_EQ(test_support::read_file(downloads + "same(1).mp4"), test_support::make_content(1000, 2));
    EXPECT_EQ(test_support::read_file(downloads + "same(2).mp4"), test_support::make_content(1000, 3));

    // A file the host cannot serve yet fails; the next list re-points its
    // task at the host and resumes it.
    EXPECT_EQ(download('e', "late.mp4").at(2), Value(0));
    ASSERT_TRUE(WaitTaskState('e', DXE_STATE_FAILED));
    const std::string late = test_support::make_content(500, 9);
    b->Write("files/late.mp4", late);
    ASSERT_EQ(List(kHostB, kSecret).at(2), Value(0));
    ASSERT_TRUE(WaitTaskState('e', DXE_STATE_FINISHED));
    EXPECT_EQ(test_support::read_file(downloads + "late.mp4"), late);
    EXPECT_EQ(Call("getShareHostFileInfo:", Value::array({Value(kHostB), Value(Cid('e'))})).at(3), Value(1));
}

TEST_F(Share, APausedTaskGetsTheNewAddressButStaysPaused) {
    b->Write("files/slow.mp4", test_support::make_content(1000, 4));
    b->Write("filelist.xml", FileList(Entry('a', "slow.mp4", "slow.mp4", 1000)));
    b->Write("hold-files", "");
    LoadAndSearch();
    ASSERT_EQ(Connect(kHostB, kSecret).at(2), Value(0));
    ASSERT_EQ(Call("getDownloadShareHostFile:", Value::array({Value(kHostB), Value(Cid('a')), Value("slow.mp4")})).at(2),
              Value(0));
    const uint32_t id = TaskOf('a');
    ASSERT_NE(id, 0u);
    dxe_stop_task(id);
    ASSERT_TRUE(WaitTaskState('a', DXE_STATE_PAUSED));
    b->Write("password.txt", "second");
    ASSERT_EQ(List(kHostB, "second").at(2), Value(0));
    EXPECT_EQ(std::string(dxe_get_task_url(id)), "http://vidiradevi:second@10.200.0.3:1562/files/slow.mp4");
    DXE_TASK_INFO info = {};
    ASSERT_EQ(dxe_get_task_info(id, &info), 0);
    EXPECT_EQ(info.state, static_cast<uint32_t>(DXE_STATE_PAUSED));
    b->Remove("hold-files");
}

// A store that cannot write keeps both files; the next start moves them.
TEST_F(Share, LegacyPasswordFilesMoveOnceEveryEntryIsStored) {
    ASSERT_EQ(std::system(("python3 " + std::string(VOD_TEST_DATA_DIR) + "/write_share_legacy.py '" + config + "'")
                              .c_str()),
              0);
    const std::string written = test_support::read_file(config + "ShareRecord.dat");
    fnd::SecretStore& store = fnd::SecretStore::standard();
    const std::string secrets = fnd::DataRoot::current().library() + "/secrets.plist";
    std::filesystem::remove(secrets + ".kept");
    if (std::filesystem::exists(secrets)) std::filesystem::rename(secrets, secrets + ".kept");
    std::filesystem::create_directories(secrets);  // every write of the store fails
    const bool loaded = qn_loadLogicModule(MODULE_SHARE);
    EXPECT_FALSE(store.get(Item("PEER0000000000A1")).has_value());
    EXPECT_TRUE(std::filesystem::exists(config + "ShareRecord.dat"));
    EXPECT_TRUE(std::filesystem::exists(config + "host_password"));
    std::filesystem::remove(secrets);
    if (std::filesystem::exists(secrets + ".kept")) std::filesystem::rename(secrets + ".kept", secrets);

    ASSERT_TRUE(loaded);
    ASSERT_EQ(Module()->initModule(), 0);
    EXPECT_EQ(store.get(Item("PEER0000000000A1")), std::optional<std::string>("alpha"));
    EXPECT_EQ(store.get(Item("PEER0000000000B2")), std::optional<std::string>("new-beta"));  // the older file wins
    EXPECT_EQ(store.get(Item("PEER0000000000C3")), std::optional<std::string>("gamma"));
    EXPECT_EQ(store.get(Item("PEER0000000000F6")), std::optional<std::string>("f/@pass"));
    EXPECT_FALSE(store.get(Item("PEER0000000000E5")).has_value());
    EXPECT_FALSE(store.get(Item(std::string(130, 'D'))).has_value());
    EXPECT_FALSE(store.get(Item("PEER0000000000G7")).has_value());
    EXPECT_FALSE(std::filesystem::exists(config + "ShareRecord.dat"));
    EXPECT_FALSE(std::filesystem::exists(config + "host_password"));
    // The cut record was never readable; the file as written stays beside as ".old".
    EXPECT_EQ(test_support::read_file(config + "ShareRecord.dat.old"), written);
}

}  // namespace
