// Removals of local downloads forget their play records through the
// history module only while it is loaded.
#include <gtest/gtest.h>

#include <string>

#include "QN/QNModuleManager.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/History/history_harness.h"
#include "iVistelLogic/Local/LocalHistory.h"

namespace {

// Runs the two forget helpers once before the history module is loaded and once after, so the
// early calls pass only if they return quietly. The loaded half stores two episode records and one
// file record, forgets one episode and the file, and reads all three keys back. Everything goes
// through the one module manager, to which the test registers its own factory.
class LocalHistory : public HistoryHome {};

TEST_F(LocalHistory, RemovalsForgetPlayRecordsOfTheLoadedModuleOnly) {
    // Not loaded: nothing to reach, nothing happens.
    LocalForgetEpisodePlay(5, 2);
    LocalForgetFilePlay(Home() + "Documents/.config/RWDownload/a.mp4");

    QNWX::CQNModuleFactory<CHistory> factory;
    auto& manager = QNWX::CQNModuleManager::GetInstance();
    ASSERT_EQ(manager.RegisterModuleFactory(MODULE_HISTORY, &factory), 0);
    ASSERT_EQ(manager.LoadModule(MODULE_HISTORY), 0);
    CHistory* history = factory.GetTypedModule();
    ASSERT_NE(history, nullptr);

    // The file record is stored under the full path and forgotten by that same string.
    const std::string file = Home() + "Documents/.config/RWDownload/a.mp4";
    for (int episode : {2, 3}) {
        _HISTORY_LOCAL_RECORD local;
        local.movie_id = 5;
        local.episode_index = episode;
        local.play_second = 40;
        local.play_state = 1;
        local.path_and_name = "Movie";
        ASSERT_EQ(history->AddLocalRecord(&local), 0);
    }
    _HISTORY_WIFI_RECORD wifi;
    wifi.relative_path = file;
    wifi.play_second = 12;
    wifi.play_state = 1;
    ASSERT_EQ(history->AddWifiRecord(&wifi), 0);

    LocalForgetEpisodePlay(5, 2);
    LocalForgetFilePlay(file);
    _HISTORY_LOCAL_RECORD out;
    HistoryRecordKey gone{5, 2};
    HistoryRecordKey kept{5, 3};
    EXPECT_EQ(history->GetLocalRecord(&gone, &out), -1);
    EXPECT_EQ(history->GetLocalRecord(&kept, &out), 0);
    _HISTORY_WIFI_RECORD wifiOut;
    EXPECT_EQ(history->GetWifiRecord(file.c_str(), &wifiOut), -1);

    // The factory is a local object, so the module is unloaded and the registration dropped before
    // it leaves scope.
    manager.UnloadModule(MODULE_HISTORY);
    manager.UnregisterModuleFactory(MODULE_HISTORY);
}

}  // namespace
