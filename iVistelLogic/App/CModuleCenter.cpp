/*
 * Registers the factories of a static module table with the module manager and, when the manager
 * reports a module as loaded, gives that module its part of the main frame. The report arrives in
 * OnModuleLoaded, which finds the table entry, reads the frame from module 0 and calls the entry's
 * hand-over function; the selection functions here decide which tabs that function passes on. One
 * global instance owns the factories, and the manager holds plain pointers to them, so teardown
 * has to withdraw each factory before deleting it.
 */
#include "iVistelLogic/App/CModuleCenter.h"

#include "QN/QNCommonKits.h"
#include "iVistelLogic/Ads/CAds.h"
#include "iVistelLogic/App/CApp.h"
#include "iVistelLogic/Channel/CChannel.h"
#include "iVistelLogic/Detail/CDetail.h"
#include "iVistelLogic/Farcel/CFarcel.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/Link/CLinkModules.h"
#include "iVistelLogic/Local/CLocal.h"
#include "iVistelLogic/MovieNotification/CMovieNotification.h"
#include "iVistelLogic/Poster/CPoster.h"
#include "iVistelLogic/Rcmmd/CRcmmd.h"
#include "iVistelLogic/Report/CFeedback.h"
#include "iVistelLogic/Report/CReport.h"
#include "iVistelLogic/Search/CSearch.h"
#include "iVistelLogic/Setting/CSetting.h"
#include "iVistelLogic/Share/CShare.h"
#include "iVistelLogic/User/CUser.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "iVistelLogic/WifiTrans/CWifiTrans.h"

namespace {

// Every module class of the system in the order of registration (CFarcel's
// between ids 4 and 5). Classes that this build does not hold yet have no
// factory and register nothing.
const ModuleCenterEntry kSystemModules[] = {
    {MODULE_APP, MakeModuleFactory<CApp>, nullptr},
    {MODULE_POSTER, MakeModuleFactory<CPoster>, HandOverPoster<CPoster>},
    {MODULE_RCMMD, MakeModuleFactory<CRcmmd>, HandOverRcmmd<CRcmmd>},
    {MODULE_CHANNEL, MakeModuleFactory<CChannel>, HandOverChannel<CChannel>},
    {MODULE_SHARE, MakeModuleFactory<CShare>, nullptr},
    {MODULE_FARCEL, MakeModuleFactory<CFarcel>, nullptr},
    {MODULE_WIFITRANS, MakeModuleFactory<CWifiTrans>, nullptr},
    {MODULE_LOCAL, MakeModuleFactory<CLocal>, nullptr},
    {MODULE_HISTORY, MakeModuleFactory<CHistory>, nullptr},
    {MODULE_SEARCH, MakeModuleFactory<CSearch>, HandOverSearch<CSearch>},
    {MODULE_USER, MakeModuleFactory<CUser>, nullptr},
    {MODULE_DETAIL, MakeModuleFactory<CDetail>, nullptr},
    {MODULE_FEEDBACK, MakeModuleFactory<CFeedback>, nullptr},
    {MODULE_REPORT, MakeModuleFactory<CReport>, nullptr},
    {MODULE_LINKMODULES, MakeModuleFactory<CLinkModules>, HandOverLinkModules<CLinkModules>},
    {MODULE_SETTING, MakeModuleFactory<CSetting>, nullptr},
    {MODULE_ADS, MakeModuleFactory<CAds>, nullptr},
    {MODULE_MOVIENOTIFICATION, MakeModuleFactory<CMovieNotification>, nullptr},
};
// ReadMainFrame casts module 0 to CApp without a check, so its template argument must stay the
// class registered under MODULE_APP. The same holds for each hand-over function and the class
// beside it in the table.
constexpr ModuleCenterTable kSystemTable = {kSystemModules, sizeof kSystemModules / sizeof kSystemModules[0],
                                            ReadMainFrame<CApp>};

CModuleCenter* g_moduleCenter = nullptr;

// Skips null tabs and keeps the order of the list. The result borrows its pointers, so it is
// usable only as long as the tabs themselves live.
template <class Keep>
std::vector<const _MOVIE_DATA_MAIN_FRAME_TAB*> SelectTabs(const MainFrameTabList& tabs, Keep keep) {
    std::vector<const _MOVIE_DATA_MAIN_FRAME_TAB*> result;
    for (const _MOVIE_DATA_MAIN_FRAME_TAB* tab : tabs)
        if (tab && keep(*tab)) result.push_back(tab);
    return result;
}

}  // namespace

const _MOVIE_DATA_MAIN_FRAME_TAB* FindRcmmdTab(const MainFrameTabList& tabs) {
    for (const _MOVIE_DATA_MAIN_FRAME_TAB* tab : tabs)
        if (tab && tab->type == MAIN_FRAME_TAB_RCMMD) return tab;
    return nullptr;
}

std::vector<const _MOVIE_DATA_MAIN_FRAME_TAB*> SelectChannelTabs(const MainFrameTabList& tabs) {
    return SelectTabs(tabs, [](const _MOVIE_DATA_MAIN_FRAME_TAB& tab) {
        // A channel tab whose url buffer is null is left out; the other selections do not look at
        // the url.
        return tab.type == MAIN_FRAME_TAB_CHANNEL && qn_buffer_get(&tab.url) != nullptr;
    });
}

std::vector<const _MOVIE_DATA_MAIN_FRAME_TAB*> SelectSearchTabs(const MainFrameTabList& tabs) {
    return SelectTabs(tabs, [](const _MOVIE_DATA_MAIN_FRAME_TAB& tab) { return tab.type == MAIN_FRAME_TAB_SEARCH; });
}

// Texts are copied into strings, so the result does not depend on the tabs afterwards. For tabs of
// types 1, 2, 0 and 5 it holds two entries, type 2 and then type 5; the index and the local icon
// paths keep their defaults.
std::list<tagLinkModuleTabInfo> BuildLinkModuleTabs(const MainFrameTabList& tabs) {
    std::list<tagLinkModuleTabInfo> result;
    for (const _MOVIE_DATA_MAIN_FRAME_TAB* tab : SelectTabs(tabs, [](const _MOVIE_DATA_MAIN_FRAME_TAB& tab) {
             return tab.type == MAIN_FRAME_TAB_LINK_MODULE || tab.type == MAIN_FRAME_TAB_LINK_MODULE_2;
         })) {
        tagLinkModuleTabInfo info;
        info.type = tab->type;
        info.title = qn_buffer_text(tab->title);
        info.url = qn_buffer_text(tab->url);
        info.iconUrl = qn_buffer_text(tab->iconUrl);
        info.iconUrlSelected = qn_buffer_text(tab->iconUrlSelected);
        result.push_back(std::move(info));
    }
    return result;
}

int CModuleCenter::CreateInstance() { return CreateInstance(kSystemTable); }

int CModuleCenter::CreateInstance(const ModuleCenterTable& table) {
    // A second call keeps the existing centre and ignores the table passed, yet also returns 0. To
    // change tables, call DestroyInstance first.
    if (!g_moduleCenter) g_moduleCenter = new CModuleCenter(table);
    return 0;
}

void CModuleCenter::DestroyInstance() {
    delete g_moduleCenter;
    // Cleared so that a later CreateInstance builds a new centre; deleting a null pointer above
    // does nothing.
    g_moduleCenter = nullptr;
}

CModuleCenter* CModuleCenter::GetInstance() { return g_moduleCenter; }

const ModuleCenterTable& CModuleCenter::SystemModules() { return kSystemTable; }

// Copying the table copies only the pointer to its entries, so the entry array has to outlive the
// centre. kSystemModules does, being static.
CModuleCenter::CModuleCenter(const ModuleCenterTable& table) : m_table(table) {
    QNWX::CQNModuleManager& manager = QNWX::CQNModuleManager::GetInstance();
    for (int i = 0; i < m_table.count; ++i) {
        const ModuleCenterEntry& entry = m_table.entries[i];
        // The id indexes m_factories, which has MODULE_NONE slots, so ids outside 0 to MODULE_NONE
        // - 1 must not pass.
        if (!entry.makeFactory || entry.id < 0 || entry.id >= MODULE_NONE) continue;
        // The centre takes ownership first and then lends the raw pointer. Ids in a table have to
        // be distinct, because reset deletes a factory already held under the same id.
        m_factories[entry.id].reset(entry.makeFactory());
        manager.RegisterModuleFactory(entry.id, m_factories[entry.id].get());
    }
    manager.SetCallBackTarget(this);
    QNCommonKits::setPeeridSource(&qn_get_peer_id);  // the kit asks the logic layer for the peer id
}

CModuleCenter::~CModuleCenter() {
    QNWX::CQNModuleManager& manager = QNWX::CQNModuleManager::GetInstance();
    // Runs over every id below MODULE_NONE, not just the table's. Each module is unloaded while
    // its factory still exists.
    for (int id = 0; id < MODULE_NONE; ++id) {
        manager.UnloadModule(id);  // -1 for a module that is not live
        // Unregistered before the factory goes, so the manager never holds a
        // deleted one; a factory someone else registered stays theirs.
        manager.UnregisterModuleFactory(id);
        m_factories[id].reset();
    }
    // Comes last, so the centre remains the callback target during the unloading, and the manager
    // is left with no pointer to it after deletion.
    manager.SetCallBackTarget(nullptr);
}

// Also finds entries without a factory, so a module registered under such an id by other code
// still gets its hand-over.
const ModuleCenterEntry* CModuleCenter::FindEntry(int nModuleID) const {
    for (int i = 0; i < m_table.count; ++i)
        if (m_table.entries[i].id == nModuleID) return &m_table.entries[i];
    return nullptr;
}

void CModuleCenter::OnModuleLoaded(int nModuleID) {
    const ModuleCenterEntry* entry = FindEntry(nModuleID);
    // Modules with a null hand-over, module 0 among them, end here.
    if (!entry || !entry->handOver || !m_table.readMainFrame) return;
    QNWX::CQNModuleManager& manager = QNWX::CQNModuleManager::GetInstance();
    void* app = manager.GetModule(MODULE_APP);
    void* module = manager.GetModule(nModuleID);
    if (!app || !module) return;  // the start-up sequence loads module 0 first
    ModuleCenterMainFrame frame = m_table.readMainFrame(app);
    // The hand-over functions for tabs dereference this pointer unchecked. Without it the poster
    // module gets no configuration either, although it uses only appConfig.
    if (!frame.tabs) return;
    // The module gets the tabs as they are at this moment, and nothing here passes on later
    // changes, so module 0 must have its main frame filled before a catalogue module is loaded.
    entry->handOver(module, frame);
}

// The centre keeps no record of what it handed over, so an unloaded module leaves nothing to undo.
void CModuleCenter::OnModuleUnloaded(int) {}
