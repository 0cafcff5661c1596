// The logic layer's modules, one class per feature, each known by a small id,
// and the process-wide manager that creates them through one factory per id
// and hands out the live instance. At most one instance of a module exists;
// callers fetch it with GetModule each time and take null to mean "not
// loaded". Registration, loading and unloading run on the main thread; there
// is no lock (GetModule from a background queue only reads the map).
#pragma once

#include <map>
#include <memory>

enum _tagEnumModuleID : int {
    MODULE_APP = 0,
    MODULE_POSTER = 1,
    MODULE_RCMMD = 2,
    MODULE_CHANNEL = 3,
    MODULE_SHARE = 4,
    MODULE_WIFITRANS = 5,
    MODULE_LOCAL = 6,
    MODULE_HISTORY = 7,
    MODULE_SEARCH = 8,
    MODULE_USER = 9,
    MODULE_DETAIL = 10,
    MODULE_FEEDBACK = 11,
    MODULE_REPORT = 12,
    MODULE_LINKMODULES = 13,
    MODULE_FARCEL = 14,
    MODULE_SETTING = 15,
    // 16 to 18: no module.
    MODULE_ADS = 19,
    MODULE_MOVIENOTIFICATION = 20,
    MODULE_NONE = 21,  // no module; the default id of an HTTP request record
};

namespace QNWX {

// What every module class owes: a constructor that only sets up memory (it
// may load other modules), initModule that starts it (0: ready, else it is
// refused and deleted without uninitModule), uninitModule that undoes it.
class IQNModule {
public:
    virtual ~IQNModule() = default;
    virtual int initModule() = 0;
    virtual int uninitModule() = 0;  // the result is not looked at
};

// One per module id. CreateModule and GetModule answer the module object
// itself (the T, not its IQNModule part).
class IQNModuleFactory {
public:
    virtual ~IQNModuleFactory() = default;
    virtual void* CreateModule() = 0;  // the instance, made and initialised when there is none; null when refused
    virtual int DestroyModule() = 0;   // -1 when there is no instance, else 0
    virtual void* GetModule() = 0;     // the instance or null; never creates
};

template <class T>
class CQNModuleFactory : public IQNModuleFactory {
public:
    ~CQNModuleFactory() override { DestroyModule(); }

    void* CreateModule() override {
        if (m_pInstance) return m_pInstance.get();
        // Stored before initModule runs, so GetModule already finds it meanwhile.
        m_pInstance = std::make_unique<T>();
        if (m_pInstance->initModule() != 0) {
            m_pInstance.reset();
            return nullptr;
        }
        return m_pInstance.get();
    }
    int DestroyModule() override {
        if (!m_pInstance) return -1;
        m_pInstance->uninitModule();
        m_pInstance.reset();
        return 0;
    }
    void* GetModule() override { return m_pInstance.get(); }
    T* GetTypedModule() const { return m_pInstance.get(); }

private:
    std::unique_ptr<T> m_pInstance;
};

// Told when a module has been created (inside LoadModule) or destroyed.
class IQNModuleManagerCBTarget {
public:
    virtual void OnModuleLoaded(int nModuleID) = 0;
    virtual void OnModuleUnloaded(int nModuleID) = 0;
    virtual ~IQNModuleManagerCBTarget() = default;
};

class CQNModuleManager {
public:
    // The one manager, made on first call, never destroyed.
    static CQNModuleManager& GetInstance();
    virtual ~CQNModuleManager() = default;

    void SetCallBackTarget(IQNModuleManagerCBTarget* pTarget);  // not owned; null allowed
    // -1 for a null factory; otherwise replaces the id's entry and answers 0.
    // The manager does not own the factories: whoever registers one deletes it.
    int RegisterModuleFactory(int nModuleID, IQNModuleFactory* pFactory);
    void UnregisterModuleFactory(int nModuleID);  // the factory is not deleted
    IQNModuleFactory* GetModuleFactory(int nModuleID) const;

    // The live module of the id, or null; never creates one.
    void* GetModule(int nModuleID) const;
    // The live module as the class T registered for the id; null when the id
    // has no factory of T or no live module.
    template <class T>
    T* GetModuleOf(int nModuleID) const {
        auto* factory = dynamic_cast<CQNModuleFactory<T>*>(GetModuleFactory(nModuleID));
        return factory ? factory->GetTypedModule() : nullptr;
    }

    // 0 when the module is live afterwards (made now or before); -1, with a
    // line on the standard output, when the id has no factory or the module
    // refused to start.
    int LoadModule(int nModuleID);
    // 0 when a live module was destroyed; -1 when there was none.
    int UnloadModule(int nModuleID);

private:
    CQNModuleManager() = default;

    std::map<int, IQNModuleFactory*> m_factories;
    IQNModuleManagerCBTarget* m_pCallBackTarget = nullptr;
};

}  // namespace QNWX
