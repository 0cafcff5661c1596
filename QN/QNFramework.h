// QNFramework: the framework kit's process-wide singleton. It keeps the app's
// protocol centre, the main window, the kit's look settings, the kit's small
// services by type and one shared object per exact class.
//
// Beside it, the operations every object of the app has (free functions here,
// the receiver passed where it matters): calling the centre, posting a
// response, registering for one, loading a logic module, per-class shared
// objects and unique numbers; and the response bridge through which the logic
// modules answer from any thread.
//
// Before a centre is installed every call answers nil, false or 0 and does
// nothing. The singleton, the shared objects and the counter are used on the
// main thread; the centre itself may be read from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "host/foundation/object.h"
#include "QN/QNProtoCenter.h"

class QNFrameworkConfig;
class QNCTimer;
class QNObjRegister;
class QNReporter;

// The kit's services, by the type initPropertyOfType makes.
enum QNFrameworkPropertyType : int {
    QNPropertyObjRegister = 0,
    QNPropertyProcMsgBox = 1,
    QNPropertyMessageBox = 2,
    QNPropertyModalViewControl = 3,
    QNPropertyCTimer = 4,
    QNPropertyReporter = 5,
};

class QNFramework : public fnd::Subclass<QNFramework> {
public:
    static const fnd::Class& class_info();
    QNFramework();  // with the default look settings; no service yet

    // The singleton, made on the first call, living until the process ends.
    static QNFramework& getObj();
    static std::shared_ptr<QNFrameworkConfig> getConfig();

    // Types 0 to 5: makes the service when the property is empty; false only
    // when it could not be made. Any other type does nothing and answers true.
    bool initPropertyOfType(int type);
    // The class initPropertyOfType makes for a type from now on (the view
    // kit gives its boxes and presenter this way, before the first service
    // is made); a type outside 0 to 5 is ignored.
    static void setServiceClass(int type, const fnd::Class& cls);

    // The object of exactly that class (a subclass does not match), or null.
    fnd::Ref getGlobalClassObj(const fnd::Class& cls) const;
    // Appends the object unless one of its exact class is listed (that one stays).
    bool addGlobalClassObj(const fnd::Ref& obj);
    bool removeGlobalClassObj(const fnd::Class& cls);

    std::shared_ptr<QNProtoCenter> protoCenter() const;  // any thread
    void setProtoCenter(std::shared_ptr<QNProtoCenter> centre);
    fnd::Ref window() const { return m_window.lock(); }  // not owned
    void setWindow(const fnd::Ref& window) { m_window = window; }
    const std::shared_ptr<QNFrameworkConfig>& config() const { return m_config; }
    std::shared_ptr<QNObjRegister> objRegister() const;
    const fnd::Ref& procMsgBox() const { return m_services[QNPropertyProcMsgBox]; }
    const fnd::Ref& messageBox() const { return m_services[QNPropertyMessageBox]; }
    const fnd::Ref& modalViewControl() const { return m_services[QNPropertyModalViewControl]; }
    std::shared_ptr<QNCTimer> cTimer() const;
    std::shared_ptr<QNReporter> reporter() const;

private:
    mutable std::mutex m_centreMutex;  // the bridge reads the centre from any thread
    std::shared_ptr<QNProtoCenter> m_protoCenter;
    fnd::WeakRef m_window;
    std::shared_ptr<QNFrameworkConfig> m_config;
    fnd::Ref m_services[6];
    std::vector<fnd::Ref> arGlobalClassObjs;
};

// Calls the centre's operation of that name with the parameter object on the
// caller's thread; its result, or nil when it returns nothing, the centre
// lacks the operation or the name is empty. Requests are answered later by a
// response, gets by the result.
fnd::Value qn_protoCallReq(std::string_view selector, const fnd::Value& param);
fnd::Value qn_protoCallGet(std::string_view selector, const fnd::Value& param);
// Hands the response to the dispatcher in a later turn of the main loop;
// false (nothing posted) for an empty name, a name the centre lacks, or no main loop.
bool qn_protoCallRsp(std::string_view name, const fnd::Value& argument = fnd::Value());
// Runs the dispatcher at once on the calling thread; its result, or nil when
// the name is empty or the centre lacks it.
fnd::Value qn_protoCallRspDirectly(std::string_view name, const fnd::Value& argument = fnd::Value());
// The receiver hears every response of that name until it unregisters; it
// must unregister before it goes away. False for an empty name.
bool qn_protoRegHandlerOf(fnd::Object& self, std::string_view name);
void qn_protoUnregHandlerOf(const fnd::Object& self, std::string_view name);
// True when the module is live afterwards (loaded now or before).
bool qn_loadLogicModule(int nModuleID);
void qn_unloadLogicModule(int nModuleID);
// The next number of the process's counter; the first is 1.
uint64_t qn_getUniqueNumber();
// The class's shared instance (its own for a subclass), made with the class's
// default constructor when there is none; null when the class has none.
fnd::Ref qn_globalClassObject(const fnd::Class& cls);
void qn_releaseGlobalClassObject(const fnd::Class& cls);
template <class T>
std::shared_ptr<T> qn_globalClassObject() {
    return std::static_pointer_cast<T>(qn_globalClassObject(T::class_info()));
}

// A module's heap record travelling with a response. The centre's response
// operation of the name takes it (qn_takeRspRecord) and so frees it; a record
// nobody takes is freed with the response.
template <class T>
class QNRspRecord : public fnd::Object {
public:
    explicit QNRspRecord(std::unique_ptr<T> record) : m_record(std::move(record)) {}
    std::unique_ptr<T> take() { return std::move(m_record); }

private:
    std::unique_ptr<T> m_record;
};

// The record of type T that a response's argument carries; null when it
// carries none of that type or it was taken already.
template <class T>
std::unique_ptr<T> qn_takeRspRecord(const fnd::Value& argument) {
    auto holder = std::dynamic_pointer_cast<QNRspRecord<T>>(argument.object());
    return holder ? holder->take() : nullptr;
}

// The response bridge, callable from any thread: posts the response name
// (ASCII) with its payload to the dispatcher on the main loop and answers 1,
// or 0 when nothing was posted (a null or non-ASCII name, a name the centre
// lacks, no main loop). Responses of one thread arrive in the order posted.
//
// Bytes: copied at the call (the caller may reuse them); null or a length of
// 0 or less posts no argument.
int qn_protoCallRsp_C(const char* name, const void* bytes, int length);
// A typed payload: a number, a text, or nil for none.
int qn_protoCallRsp_C(const char* name, const fnd::Value& payload);
// A heap record: on 1 it now belongs to the response (the pointer is
// emptied); on 0 the caller still owns it.
template <class T>
int qn_protoCallRsp_C(const char* name, std::unique_ptr<T>& record) {
    if (!record) return qn_protoCallRsp_C(name, fnd::Value());
    auto holder = std::make_shared<QNRspRecord<T>>(std::move(record));
    int posted = qn_protoCallRsp_C(name, fnd::Value(holder));
    if (!posted) record = holder->take();
    return posted;
}
