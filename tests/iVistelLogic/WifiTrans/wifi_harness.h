// A temporary app home for the Wi-Fi transfer and local-library facade
// tests: the data root with the logic layer's directories and "RWWifi/",
// the download engine on a settings store that names the loopback
// interface, a main loop on a virtual clock, the app's protocol centre with
// an observer of the answers, and the module centre with modules 5, 6 and 7.
// Uploads are sent by curl and a Python writer while the main loop turns.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QN/QNFramework.h"
#include "host/foundation/data_root.h"
#include "host/foundation/run_loop.h"
#include "http_service.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Local/CLocal.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/WifiTrans/CWifiTrans.h"
#include "support/logic_home.h"
#include "manager/dxe_interface.h"
#include "manager/em_engine.h"

namespace wifi_test {

struct WifiAnswers {
    static constexpr const char* kClassName = "WifiObserver";
    static const std::vector<std::string>& Names() {
        static const std::vector<std::string> names = {
            "rspFreshState:", "rspCanStopWifiServer:", "rspWifiDataChanged:", "rspUpdateLocalTaskNumber:"};
        return names;
    }
};
using Observer = logic_test::AnswerRecorder<WifiAnswers>;

// The state texts "rspFreshState:" gave for the file, in order.
inline std::vector<std::string> States(const Observer& observer, const std::string& file) {
    std::vector<std::string> out;
    for (const fnd::Value& v : observer.of("rspFreshState:"))
        if (v.at(0).text() == file) out.push_back(v.at(3).text());
    return out;
}

inline const ModuleCenterEntry kModules[] = {
    {MODULE_WIFITRANS, MakeModuleFactory<CWifiTrans>, nullptr},
    {MODULE_LOCAL, MakeModuleFactory<CLocal>, nullptr},
    {MODULE_HISTORY, MakeModuleFactory<CHistory>, nullptr},
};
inline const ModuleCenterTable kTable = {kModules, sizeof kModules / sizeof kModules[0], nullptr};

struct CommandResult {
    int status;
    std::string output;
};

inline CommandResult RunCommand(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, ""};
    std::string output;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0) output.append(chunk, got);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

inline std::string Fixture() {
    return "python3 " VOD_SOURCE_DIR "/tests/iVistelLogic/WifiTrans/fixtures/wifi_fixture.py ";
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

class WifiHome : public ::testing::Test, protected logic_test::LogicHome {
protected:
    void SetUp() override {
        ASSERT_TRUE(MakeRoot("wifi"));
        ASSERT_TRUE(InitKits());
        config = CQNLogicKits::getConfigDir();
        wifiDir = config + "RWWifi/";
        documents = std::string(CQNLogicKits::getDocumentsDir()) + "/";
        std::filesystem::create_directories(wifiDir);
        std::filesystem::create_directories(CQNLogicKits::getCacheDir());
        std::filesystem::create_directories(root + "/work");
        ASSERT_TRUE(StartEngine({"ptl_setting.tcp_port=0", "ptl_setting.udp_port=0", "ui.local.is_update_to_2.1=1",
                                 WIFI_INTERFACE_SETTING "=lo"}));
        for (int i = 0; i < 10000; ++i) {
            uint32_t count = 0;
            if (dxe_get_task_id_by_state(DXE_STATE_WAITING, nullptr, &count) != DXE_ERR_LOADING) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        AtStop([] { http_service_set_clock(nullptr); });
        UseMainLoop(loop);
        InstallCentre();
        Listen(observer);
        AtStop([this] {  // what the modules posted as they went
            while (loop.run_once() > 0) {
            }
        });
        CreateModules(kTable);
    }
    void TearDown() override { StopHome(); }

    static fnd::Value Get(const char* selector, const fnd::Value& param = fnd::Value()) {
        return qn_protoCallGet(selector, param);
    }
    static void Req(const char* selector, const fnd::Value& param = fnd::Value()) { qn_protoCallReq(selector, param); }
    static CWifiTrans* Wifi() {
        return QNWX::CQNModuleManager::GetInstance().GetModuleOf<CWifiTrans>(MODULE_WIFITRANS);
    }

    // Loads module 5 and starts its server; the port it took.
    int StartServer() {
        EXPECT_TRUE(qn_loadLogicModule(MODULE_WIFITRANS));
        Req("startWifiServer:");
        port = http_service_get_port();
        base = "http://127.0.0.1:" + std::to_string(port);
        return port;
    }

    // Runs the command on a thread of its own while the main loop turns;
    // afterwards everything it caused that was posted has run.
    CommandResult WhileLooping(const std::string& command) {
        std::atomic<bool> done{false};
        CommandResult result{-1, ""};
        std::thread runner([&] {
            result = RunCommand(command);
            done = true;
            loop.post([] {});
        });
        loop.run_until([&] { return done.load(); });
        runner.join();
        while (loop.run_once() > 0) {
        }
        return result;
    }
    // Turns the loop until the condition holds after a turn (posted work only).
    void LoopUntil(const std::function<bool()>& done) { loop.run_until(done); }

    CommandResult Curl(const std::string& arguments) {
        return WhileLooping("curl -sS --max-time 120 -H 'Expect:' " + arguments);
    }
    // A form upload of a new file of size bytes named name.
    CommandResult FormUpload(const std::string& name, size_t size) {
        const std::string clip = Clip(name, size);
        return Curl("-o /dev/null -F 'file=@" + clip + "' " + base + "/upload");
    }
    // A file of size pattern bytes in the test's work folder.
    std::string Clip(const std::string& name, size_t size) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
        const std::string path = root + "/work/" + name;
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }

    std::string config, wifiDir, documents, base;
    int port = 0;
    std::shared_ptr<fnd::VirtualClock> clock = std::make_shared<fnd::VirtualClock>(0);
    fnd::RunLoop loop{clock};
    std::shared_ptr<Observer> observer = std::make_shared<Observer>();
};

}  // namespace wifi_test
