// Receives files from a computer's browser over the local network:
//   wifi_receive [--interface NAME] [--www DIR] DATA_ROOT
// It starts the Wi-Fi transfer module on the data root (the download
// engine's settings in DATA_ROOT/engine, received files in
// DATA_ROOT/Documents/.config/RWWifi/), prints the address to open and its
// short code, then every arriving file with its state, until SIGINT or
// SIGTERM. The interface is the one of the default IPv4 route unless named;
// its address is the one the server listens on. The transfer page comes
// from DIR (default: the source tree's http_service/www).
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "QN/QNFramework.h"
#include "host/foundation/data_root.h"
#include "host/foundation/resources.h"
#include "host/foundation/run_loop.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/WifiTrans/CWifiTrans.h"
#include "manager/dxe_interface.h"

#ifndef WIFI_RECEIVE_WWW
#define WIFI_RECEIVE_WWW "www"
#endif

namespace {

// Prints the module's answers as they arrive on the main loop.
class Printer : public fnd::Subclass<Printer> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Printer>("WifiReceivePrinter", [](auto& ops) {
            ops.def("rspFreshState:", [](Printer&, const fnd::Value& state) {
                if (state.count() < 5) return;
                std::printf("%s: %s (%llu bytes)\n", state.at(0).text().c_str(), state.at(3).text().c_str(),
                            static_cast<unsigned long long>(state.at(1).uint64_value()));
                std::fflush(stdout);
            });
            ops.def("rspCanStopWifiServer:", [](Printer&, const fnd::Value&) {
                std::printf("no transfer is running\n");
                std::fflush(stdout);
            });
        });
        return cls;
    }
};

const char* const kAnswers[] = {"rspFreshState:", "rspCanStopWifiServer:"};

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--interface NAME] [--www DIR] DATA_ROOT\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string interface, www = WIFI_RECEIVE_WWW, root;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--interface") == 0 && i + 1 < argc)
            interface = argv[++i];
        else if (std::strcmp(argv[i], "--www") == 0 && i + 1 < argc)
            www = argv[++i];
        else if (argv[i][0] != '-' && root.empty())
            root = argv[i];
        else
            return Usage(argv[0]);
    }
    if (root.empty()) return Usage(argv[0]);

    // SIGINT and SIGTERM end the loop; blocked here so that every thread inherits it.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::error_code error;
    std::filesystem::create_directories(root, error);
    root = std::filesystem::absolute(root).string();
    std::string why;
    if (!fnd::DataRoot::set_current(root, &why)) {
        std::fprintf(stderr, "data root %s: %s\n", root.c_str(), why.c_str());
        return 1;
    }
    // The module serves the page from the bundle's "Resource/www".
    const std::string bundle = root + "/bundle";
    std::filesystem::create_directories(bundle + "/Resource", error);
    std::filesystem::remove(bundle + "/Resource/www", error);
    std::filesystem::create_directory_symlink(std::filesystem::absolute(www), bundle + "/Resource/www", error);
    fnd::ResourceBundle::set_main(bundle);
    if (CQNLogicKits::initLogicKits() != 0) return 1;
    const std::string config = CQNLogicKits::getConfigDir();
    std::filesystem::create_directories(config + "RWWifi", error);  // made by the app module at its start
    const std::string engine = root + "/engine";
    std::filesystem::create_directories(engine, error);
    if (dxe_init(engine.c_str(), static_cast<uint32_t>(engine.size())) != 0) {
        std::fprintf(stderr, "the download engine did not start in %s\n", engine.c_str());
        return 1;
    }
    dxe_settings_set_str(WIFI_INTERFACE_SETTING, interface.c_str());

    fnd::RunLoop loop;
    fnd::RunLoop::set_main(&loop);
    auto centre = std::make_shared<ZVProtoCenter>();
    QNFramework::getObj().setProtoCenter(centre);
    auto printer = std::make_shared<Printer>();
    for (const char* name : kAnswers) qn_protoRegHandlerOf(*printer, name);
    CModuleCenter::CreateInstance();
    int status = 0;
    if (!qn_loadLogicModule(MODULE_WIFITRANS)) {
        std::fprintf(stderr, "the transfer module did not load\n");
        status = 1;
    } else {
        qn_protoCallReq("startWifiServer:", fnd::Value());
        const fnd::Value address = qn_protoCallGet("getWifiServerInfo:", fnd::Value(2));
        const fnd::Value code = qn_protoCallGet("getWifiServerInfo:", fnd::Value(1));
        std::printf("address: %s\ncode: %s\nreceiving into %sRWWifi/\n", address.at(0).text().c_str(),
                    code.at(0).text().c_str(), config.c_str());
        std::fflush(stdout);
        std::thread waiter([&] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            loop.stop();
        });
        loop.run();
        waiter.join();
        qn_protoCallReq("stopWifiServer:", fnd::Value());
        std::printf("stopped\n");
    }
    CModuleCenter::DestroyInstance();
    while (loop.run_once() > 0) {
    }
    for (const char* name : kAnswers) qn_protoUnregHandlerOf(*printer, name);
    QNFramework::getObj().setProtoCenter(nullptr);
    fnd::RunLoop::set_main(nullptr);
    dxe_uninit();
    CQNLogicKits::uninitLogicKits();
    return status;
}
