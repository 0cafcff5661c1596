// The launch of the application module with the report and feedback modules
// against the sample service: the engine's store also names the statistics,
// ad and feedback hosts; the report manager sends through the test's HTTP
// client and reads a scripted interface list (Wi-Fi up unless told).
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_launch_harness.h"
#include "support/url_query.h"
#include "iVistelLogic/Report/CFeedback.h"
#include "iVistelLogic/Report/CReport.h"
#include "iVistelLogic/Report/ReportManager.h"

namespace report_test {

inline const ModuleCenterEntry kModules[] = {
    {MODULE_APP, MakeModuleFactory<CApp>, nullptr},
    {MODULE_FEEDBACK, MakeModuleFactory<CFeedback>, nullptr},
    {MODULE_REPORT, MakeModuleFactory<CReport>, nullptr},
};
inline const ModuleCenterTable kTable = {kModules, sizeof kModules / sizeof kModules[0], ReadMainFrame<CApp>};

// What observers of the module answers heard.
class Listener : public fnd::Subclass<Listener> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Listener>("ReportListener", [](auto& ops) {
            for (const char* name : Names())
                ops.def(name, [name = std::string(name)](Listener& self, const fnd::Value& value) {
                    self.heard.emplace_back(name, value);
                });
        });
        return cls;
    }
    static std::vector<const char*> Names() { return {"rspGotUpdateVersion:", "rspEndRequestResult:"}; }
    size_t count(const std::string& name) const {
        size_t n = 0;
        for (const auto& h : heard) n += h.first == name;
        return n;
    }
    std::vector<std::pair<std::string, fnd::Value>> heard;
};

using test_support::Query;
using test_support::Unescape;

// What a shell command printed.
inline std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

class ReportLaunch : public app_test::AppLaunch {
protected:
    void SetUp() override {
        AppLaunch::SetUp();
        wifi->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
        ReportManager::useInterfaceSource(wifi);
        ReportManager::useHttpClient(client.get());
        for (const char* name : Listener::Names()) qn_protoRegHandlerOf(*listener, name);
    }
    void TearDown() override {
        for (const char* name : Listener::Names()) qn_protoUnregHandlerOf(*listener, name);
        qn_releaseGlobalClassObject(ReportManager::class_info());
        ReportManager::useHttpClient(nullptr);
        ReportManager::useInterfaceSource(nullptr);
        AppLaunch::TearDown();
    }
    // The sample service as every host, the statistics, ad and feedback hosts too.
    void UseReportService() {
        UseSampleService();
        std::ofstream cfg(configDir + "dxe.cfg", std::ios::app);
        for (const char* key : {"ui.service.stat", "ui.service.ad", "ui.service.feedback"})
            cfg << key << "=" << base() << "\n";
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(service.port()); }
    bool LaunchModules() {
        CModuleCenter::CreateInstance(kTable);
        return QNWX::CQNModuleManager::GetInstance().LoadModule(MODULE_APP) == 0;
    }
    void Serve(const std::string& path, const std::string& replyFile, int status = 0) {
        test_support::SampleReply reply;
        reply.body_file = test_support::SampleService::replies_dir() + "/" + replyFile;
        reply.status = status;
        service.set_reply(path, reply);
    }
    // The requests of path (no query), in the order the service got them.
    std::vector<test_support::SampleRequest> RequestsOf(const std::string& path) const {
        std::vector<test_support::SampleRequest> out;
        for (const test_support::SampleRequest& r : service.requests())
            if (r.target.substr(0, r.target.find('?')) == path) out.push_back(r);
        return out;
    }
    // Waits (at most 10 s) until path has count requests.
    bool WaitRequests(const std::string& path, size_t count) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (service.request_count(path) < count) {
            if (std::chrono::steady_clock::now() > until) return false;
            loop.run_once();
            usleep(1000);
        }
        return true;
    }
    void WaitListened(const std::string& name, size_t count = 1) {
        loop.run_until([&] { return listener->count(name) >= count; });
    }

    std::shared_ptr<fnd::ScriptedInterfaces> wifi = std::make_shared<fnd::ScriptedInterfaces>();
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

}  // namespace report_test
