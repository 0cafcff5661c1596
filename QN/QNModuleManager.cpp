/*
 * Maps module ids to factories and creates or destroys modules through them. The manager holds no
 * module itself, since the instance lives in its factory, so a registered factory must stay alive
 * until its entry is removed or replaced. Registration has to come before LoadModule, which
 * otherwise fails.
 */
#include "QN/QNModuleManager.h"

#include <cstdio>

namespace QNWX {

CQNModuleManager& CQNModuleManager::GetInstance() {
    static CQNModuleManager* manager = new CQNModuleManager();
    return *manager;
}

void CQNModuleManager::SetCallBackTarget(IQNModuleManagerCBTarget* pTarget) { m_pCallBackTarget = pTarget; }

int CQNModuleManager::RegisterModuleFactory(int nModuleID, IQNModuleFactory* pFactory) {
    if (!pFactory) return -1;
    m_factories[nModuleID] = pFactory;
    return 0;
}

void CQNModuleManager::UnregisterModuleFactory(int nModuleID) { m_factories.erase(nModuleID); }

IQNModuleFactory* CQNModuleManager::GetModuleFactory(int nModuleID) const {
    auto it = m_factories.find(nModuleID);
    return it == m_factories.end() ? nullptr : it->second;
}

void* CQNModuleManager::GetModule(int nModuleID) const {
    IQNModuleFactory* factory = GetModuleFactory(nModuleID);
    return factory ? factory->GetModule() : nullptr;
}

int CQNModuleManager::LoadModule(int nModuleID) {
    if (IQNModuleFactory* factory = GetModuleFactory(nModuleID)) {
        // A module already live answers 0 without a second OnModuleLoaded. With CQNModuleFactory
        // this also stops the recursion when initModule loads its own id, as the instance is
        // stored before initModule runs.
        if (factory->GetModule()) return 0;
        if (factory->CreateModule()) {
            if (m_pCallBackTarget) m_pCallBackTarget->OnModuleLoaded(nModuleID);
            return 0;
        }
    }
    std::printf("CQNModuleManager LoadModule failed! nModuleID=%d\n", nModuleID);
    std::fflush(stdout);
    return -1;
}

int CQNModuleManager::UnloadModule(int nModuleID) {
    IQNModuleFactory* factory = GetModuleFactory(nModuleID);
    if (!factory || factory->DestroyModule() != 0) return -1;
    if (m_pCallBackTarget) m_pCallBackTarget->OnModuleUnloaded(nModuleID);
    return 0;
}

}  // namespace QNWX
