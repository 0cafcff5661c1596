// LogicHome: the logic layer's stack for a test, started part by part in the
// order a test needs them: a temporary directory made the data root, the
// logic layer's kits, the download engine on a settings store of given
// lines, the HTTP client on a main loop, the app's protocol centre with
// recorders of its answers, and the module centre with a module table.
// StopHome (and the destructor) undoes what was started, last first, and
// removes the directory. AnswerRecorder keeps the answers a test listens
// to; PrintTo shows values in failure messages.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "QN/QNFramework.h"
#include "host/foundation/data_root.h"
#include "host/foundation/http_client.h"
#include "host/foundation/object.h"
#include "host/foundation/run_loop.h"
#include "host/foundation/value.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelLogic/DataProxy/CDataProxy.h"
#include "iVistelLogic/DataProxy/HttpRequestContext.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "manager/dxe_interface.h"
#include "manager/em_engine.h"
#include "support/sample_service.h"
#include "support/test_servers.h"

namespace fnd {
inline void PrintTo(const Value& value, std::ostream* out) { *out << value.description(); }
}  // namespace fnd

namespace logic_test {

struct HeardAnswer {
    std::string name;
    fnd::Value value;
};

// An object for the protocol centre: it answers each selector that
// Kind::Names() lists by keeping the value, with its name, in the order
// heard. Kind also gives the class's name (kClassName).
template <class Kind>
class AnswerRecorder : public fnd::Subclass<AnswerRecorder<Kind>> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<AnswerRecorder>(Kind::kClassName, [](auto& ops) {
            for (const std::string& name : Names())
                ops.def(name, [name](AnswerRecorder& self, const fnd::Value& value) {
                    self.heard.push_back({name, value});
                });
        });
        return cls;
    }
    static const std::vector<std::string>& Names() { return Kind::Names(); }

    // The values heard for name, in order.
    std::vector<fnd::Value> of(const std::string& name) const {
        std::vector<fnd::Value> out;
        for (const HeardAnswer& h : heard)
            if (h.name == name) out.push_back(h.value);
        return out;
    }

    std::vector<HeardAnswer> heard;
};

class LogicHome {
public:
    LogicHome() = default;
    LogicHome(const LogicHome&) = delete;
    LogicHome& operator=(const LogicHome&) = delete;
    ~LogicHome() { StopHome(); }

    // A fresh directory under the system's temporary folder, made the data
    // root; false when either fails.
    bool MakeRoot(const std::string& tag) { return MakeDir(tag) && fnd::DataRoot::set_current(root); }
    // The same directory without touching the data root (which fills it
    // with the app's folders).
    bool MakeDir(const std::string& tag) {
        root = test_support::make_temp_dir(tag);
        if (root.empty()) return false;
        undo_.push_back([this] {
            test_support::remove_tree(root);
            root.clear();
        });
        return true;
    }
    // An existing directory made the data root; it stays when the home
    // stops (its maker removes it).
    bool UseRoot(const std::string& dir) {
        root = dir;
        return !root.empty() && fnd::DataRoot::set_current(root);
    }
    // The logic layer's directories under the data root.
    bool InitKits() {
        if (CQNLogicKits::initLogicKits() != 0) return false;
        undo_.push_back([] { CQNLogicKits::uninitLogicKits(); });
        return true;
    }
    // The download engine on root/dir, its settings store (dxe.cfg) holding
    // the lines; false when it does not start.
    bool StartEngine(const std::vector<std::string>& settings, const std::string& dir = "engine") {
        const std::string engine = root + "/" + dir;
        std::filesystem::create_directories(engine);
        if (!settings.empty()) {
            std::ofstream cfg(engine + "/dxe.cfg");
            for (const std::string& line : settings) cfg << line << "\n";
        }
        undo_.push_back([] {
            if (em_engine_is_init()) dxe_uninit();
        });
        return dxe_init(engine.c_str(), static_cast<uint32_t>(engine.size())) == 0;
    }
    // The loop is the main loop until the home stops.
    void UseMainLoop(fnd::RunLoop& loop) {
        fnd::RunLoop::set_main(&loop);
        undo_.push_back([] { fnd::RunLoop::set_main(nullptr); });
    }
    // The loop becomes the main loop, and the data proxy's requests go
    // through an HTTP client on it (its cache under root/http). With
    // drainAtStop what the loop still holds when the client ends runs
    // before the loop stops being the main loop.
    void StartClient(fnd::RunLoop& loop, int maxRunning = 8, bool drainAtStop = false) {
        UseMainLoop(loop);
        fnd::HttpClientOptions options;
        options.loop = &loop;
        options.cache_dir = root + "/http";
        options.max_running = maxRunning;
        client = std::make_unique<fnd::HttpClient>(options);
        CDataProxy::GetRequestContext()->setClient(client.get());
        undo_.push_back([this, &loop, drainAtStop] {
            CDataProxy::GetRequestContext()->setClient(nullptr);
            client.reset();
            if (drainAtStop)
                while (loop.run_once() > 0) {
                }
        });
    }
    // The app's protocol centre in the framework.
    void InstallCentre() {
        QNFramework::getObj().setProtoCenter(centre);
        undo_.push_back([] { QNFramework::getObj().setProtoCenter(nullptr); });
    }
    // The recorder answers the selectors of its kind until the home stops.
    template <class Recorder>
    void Listen(const std::shared_ptr<Recorder>& recorder) {
        for (const std::string& name : Recorder::Names()) qn_protoRegHandlerOf(*recorder, name);
        undo_.push_back([recorder] {
            for (const std::string& name : Recorder::Names()) qn_protoUnregHandlerOf(*recorder, name);
        });
    }
    // The module centre on the table; its modules go first at the stop.
    void CreateModules(const ModuleCenterTable& table) {
        CModuleCenter::CreateInstance(table);
        undo_.push_back([] { CModuleCenter::DestroyInstance(); });
    }
    // A step of the test's own, undone in its place among the others.
    void AtStop(std::function<void()> step) { undo_.push_back(std::move(step)); }
    // Undoes what was started, last first.
    void StopHome() {
        while (!undo_.empty()) {
            std::function<void()> step = std::move(undo_.back());
            undo_.pop_back();
            step();
        }
    }

    // The requests of path (no query) that reached the service, in arrival order.
    static std::vector<std::string> Targets(const test_support::SampleService& service, const std::string& path) {
        std::vector<std::string> out;
        for (const test_support::SampleRequest& r : service.requests())
            if (r.target.substr(0, r.target.find('?')) == path) out.push_back(r.target);
        return out;
    }
    // Waits until the nth request of path (from 1) has reached the service
    // and its completion has run on the loop, with whatever it posted.
    static void WaitServed(fnd::RunLoop& loop, const test_support::SampleService& service, const std::string& path,
                           size_t nth = 1) {
        std::string url;
        while (url.empty()) {
            std::vector<std::string> targets = Targets(service, path);
            if (targets.size() >= nth) url = service.url(targets[nth - 1]);
            if (url.empty()) usleep(1000);  // the request is still on its way to the service
        }
        HttpRequestContext* context = CDataProxy::GetRequestContext();
        loop.run_until([&] { return context->requestExist(url) == 0; });
        while (loop.run_once() > 0) {  // the answers it posted
        }
    }

    std::string root;
    std::unique_ptr<fnd::HttpClient> client;
    std::shared_ptr<ZVProtoCenter> centre = std::make_shared<ZVProtoCenter>();

private:
    std::vector<std::function<void()>> undo_;
};

}  // namespace logic_test
