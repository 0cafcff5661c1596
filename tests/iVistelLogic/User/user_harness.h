// The launch of the application module with the account module against the
// fake member server: the engine's store names its hosts, the digests go to
// a secret store of the test's home, and an observer hears the login answers.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "iVistelLogic/app_launch_harness.h"
#include "host/foundation/secret_store.h"
#include "iVistelLogic/User/CUser.h"
#include "manager/dxe_interface.h"
#include "iVistelLogic/User/member_fake.h"

namespace user_test {

inline const ModuleCenterEntry kModules[] = {
    {MODULE_APP, MakeModuleFactory<CApp>, nullptr},
    {MODULE_USER, MakeModuleFactory<CUser>, nullptr},
};
inline const ModuleCenterTable kTable = {kModules, sizeof kModules / sizeof kModules[0], ReadMainFrame<CApp>};

class Listener : public fnd::Subclass<Listener> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Listener>("UserListener", [](auto& ops) {
            ops.def("rspLoginResult:", [](Listener& self, const fnd::Value& value) { self.results.push_back(value); });
        });
        return cls;
    }
    std::vector<fnd::Value> results;
};

class UserLaunch : public app_test::AppLaunch {
protected:
    void SetUp() override {
        AppLaunch::SetUp();
        ASSERT_TRUE(member.start());
        secrets = std::make_unique<fnd::SecretStore>(root + "/test-secrets.plist");
        CUser::UseSecretStore(secrets.get());
        qn_protoRegHandlerOf(*listener, "rspLoginResult:");
        UseNoService();
        Store(member.settings() + "ptl_setting.tcp_port=0\nptl_setting.udp_port=0\n");
    }
    void TearDown() override {
        qn_protoUnregHandlerOf(*listener, "rspLoginResult:");
        CModuleCenter::DestroyInstance();
        CUser::UseSecretStore(nullptr);
        AppLaunch::TearDown();
    }
    // Lines added to the engine's store before the launch.
    void Store(const std::string& lines) { std::ofstream(configDir + "dxe.cfg", std::ios::app) << lines; }
    // The application and the account module.
    bool Start() {
        CModuleCenter::CreateInstance(kTable);
        QNWX::CQNModuleManager& manager = QNWX::CQNModuleManager::GetInstance();
        return manager.LoadModule(MODULE_APP) == 0 && manager.LoadModule(MODULE_USER) == 0;
    }
    CUser* Module() const { return QNWX::CQNModuleManager::GetInstance().GetModuleOf<CUser>(MODULE_USER); }
    // The next login answer: [user id, result, message].
    fnd::Value NextResult() {
        const size_t before = listener->results.size();
        loop.run_until([&] { return listener->results.size() > before; });
        return listener->results.back();
    }
    // A key's value as the store file holds it (saved at every change); "<absent>" without one.
    std::string Setting(const std::string& key) const {
        std::ifstream in(configDir + "dxe.cfg");
        for (std::string line; std::getline(in, line);)
            if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
        return "<absent>";
    }

    MemberFake member;
    std::unique_ptr<fnd::SecretStore> secrets;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

}  // namespace user_test
