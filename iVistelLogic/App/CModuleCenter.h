// CModuleCenter: the application's registry of logic modules. Creating it
// registers one factory per module class with the module manager, in a fixed
// order of ids, and makes it the manager's callback target; whenever a
// catalogue module is created it hands that module its share of the
// configuration module's main frame; destroying it tears the module system
// down in id order (module 0 first). No module is created here. Main thread
// only; no lock.
//
// Each module class is one entry of a table: its id, how its factory is made
// and what it is given when created. Entries of classes not in this build
// register nothing.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNModuleManager.h"
#include "iVistelLogic/App/MainFrameTab.h"

struct _APP_CONFIG_DATA;

// One link-module tab, as the link-module module keeps them in a list.
struct tagLinkModuleTabInfo {
    int type = 0;  // MAIN_FRAME_TAB_LINK_MODULE or MAIN_FRAME_TAB_LINK_MODULE_2
    std::string title;
    std::string url;
    std::string iconUrl;
    std::string iconUrlSelected;
    std::string localIconPath;          // filled by the link-module module
    std::string localIconPathSelected;  // filled by the link-module module
    int index = 0;                      // numbered by the link-module module
};

using MainFrameTabList = std::list<_MOVIE_DATA_MAIN_FRAME_TAB*>;

// What the configuration module (module 0) holds of which the catalogue
// modules get a share; both belong to it.
struct ModuleCenterMainFrame {
    const _APP_CONFIG_DATA* appConfig = nullptr;
    const MainFrameTabList* tabs = nullptr;
};

struct ModuleCenterEntry {
    int id;
    QNWX::IQNModuleFactory* (*makeFactory)();  // a new factory, owned by the centre
    // Gives the just created module (the object of the id's class) its share;
    // null: it is given nothing.
    void (*handOver)(void* module, const ModuleCenterMainFrame& frame);
};

struct ModuleCenterTable {
    const ModuleCenterEntry* entries;  // in the order of registration
    int count;
    // Module 0's main frame; null while the configuration module is not built.
    ModuleCenterMainFrame (*readMainFrame)(void* app);
};

// The share rules, in the main frame's order.
const _MOVIE_DATA_MAIN_FRAME_TAB* FindRcmmdTab(const MainFrameTabList& tabs);  // first of type 0, or null
std::vector<const _MOVIE_DATA_MAIN_FRAME_TAB*> SelectChannelTabs(const MainFrameTabList& tabs);  // type 1 with a url
std::vector<const _MOVIE_DATA_MAIN_FRAME_TAB*> SelectSearchTabs(const MainFrameTabList& tabs);   // type 4
std::list<tagLinkModuleTabInfo> BuildLinkModuleTabs(const MainFrameTabList& tabs);             // types 2 and 5

// Entry parts for a module class T.
template <class T>
QNWX::IQNModuleFactory* MakeModuleFactory() {
    return new QNWX::CQNModuleFactory<T>();
}
template <class TApp>
ModuleCenterMainFrame ReadMainFrame(void* app) {
    TApp* owner = static_cast<TApp*>(app);
    return {owner->GetAppConfigData(), &owner->GetMainFrameTabs()};
}
template <class TPoster>
void HandOverPoster(void* module, const ModuleCenterMainFrame& frame) {
    if (frame.appConfig) static_cast<TPoster*>(module)->SetAppInfo(*frame.appConfig);
}
template <class TRcmmd>
void HandOverRcmmd(void* module, const ModuleCenterMainFrame& frame) {
    if (const _MOVIE_DATA_MAIN_FRAME_TAB* tab = FindRcmmdTab(*frame.tabs))
        static_cast<TRcmmd*>(module)->SetRcmmdTab(*tab);
}
template <class TChannel>
void HandOverChannel(void* module, const ModuleCenterMainFrame& frame) {
    TChannel* channel = static_cast<TChannel*>(module);
    channel->ClearChannelTabs();
    for (const _MOVIE_DATA_MAIN_FRAME_TAB* tab : SelectChannelTabs(*frame.tabs)) channel->AddChannelTab(*tab);
}
template <class TSearch>
void HandOverSearch(void* module, const ModuleCenterMainFrame& frame) {
    TSearch* search = static_cast<TSearch*>(module);
    for (const _MOVIE_DATA_MAIN_FRAME_TAB* tab : SelectSearchTabs(*frame.tabs)) search->AddSearchTab(*tab);
}
template <class TLinkModules>
void HandOverLinkModules(void* module, const ModuleCenterMainFrame& frame) {
    static_cast<TLinkModules*>(module)->SetLinkModuleTabs(BuildLinkModuleTabs(*frame.tabs));
}

class CModuleCenter : public QNWX::IQNModuleManagerCBTarget {
public:
    // Registers the system's modules; 0, also when the centre already exists
    // (nothing is registered again).
    static int CreateInstance();
    // The same with the given modules in place of the system's.
    static int CreateInstance(const ModuleCenterTable& table);
    // Tears the module system down (when there is a centre) and forgets it.
    static void DestroyInstance();
    static CModuleCenter* GetInstance();  // null until CreateInstance
    // Every module class of the system, in the order of registration.
    static const ModuleCenterTable& SystemModules();

    void OnModuleLoaded(int nModuleID) override;
    void OnModuleUnloaded(int nModuleID) override;

private:
    explicit CModuleCenter(const ModuleCenterTable& table);
    ~CModuleCenter() override;

    const ModuleCenterEntry* FindEntry(int nModuleID) const;

    ModuleCenterTable m_table;
    // The factories made here, by id; the manager only borrows them.
    std::unique_ptr<QNWX::IQNModuleFactory> m_factories[MODULE_NONE];
};
