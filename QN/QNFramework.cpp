/*
 * Routes calls by name to the installed protocol centre, and makes the kit's services and
 * per-class shared objects on demand. Direct calls run on the caller's thread, while posted
 * responses are packed into an array record and run in a later turn of the main loop. Both paths
 * first ask the centre whether it implements the name, so a call made before setProtoCenter ends
 * quietly. Service classes have to be given before initPropertyOfType fills a slot, because a
 * filled slot is kept.
 */
#include "QN/QNFramework.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "host/foundation/dispatch.h"
#include "QN/QNCTimer.h"
#include "QN/QNFrameworkConfig.h"
#include "QN/QNModuleManager.h"
#include "QN/QNObjRegister.h"
#include "QN/QNReporter.h"

namespace {

// The progress and message boxes and the modal presenter belong to the view
// kit; until it gives their classes, their properties hold an object of this
// class, so that start-up and the accessors already behave as they will.
class QNServiceStandIn : public fnd::Subclass<QNServiceStandIn> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<QNServiceStandIn>("QNServiceStandIn");
        return cls;
    }
};

// The classes given for the service types; null where none was given.
const fnd::Class* given_classes[QNPropertyReporter + 1] = {};

// The class of each service type.
const fnd::Class& service_class(int type) {
    // The index is not checked here, so callers must already have limited type to 0 to 5, as
    // initPropertyOfType does. A given class wins over the built-in choice below.
    if (const fnd::Class* given = given_classes[type]) return *given;
    switch (type) {
    case QNPropertyObjRegister: return QNObjRegister::class_info();
    case QNPropertyCTimer: return QNCTimer::class_info();
    case QNPropertyReporter: return QNReporter::class_info();
    // Types 1, 2 and 3 end here while no class has been given for them.
    default: return QNServiceStandIn::class_info();
    }
}

std::atomic<uint64_t> unique_numbers{0};

bool is_ascii(std::string_view text) {
    // The cast matters where char is signed: the byte 0xE6 would read as -26, pass the test and
    // count as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The installed centre when it implements the name; null otherwise.
std::shared_ptr<QNProtoCenter> centre_for(std::string_view name) {
    if (name.empty()) return nullptr;
    // This copy of the pointer keeps the centre alive through the check and the caller's use of
    // it, even if setProtoCenter replaces it meanwhile.
    std::shared_ptr<QNProtoCenter> centre = QNFramework::getObj().protoCenter();
    return centre && centre->responds_to(name) ? centre : nullptr;
}

fnd::Value response_record(std::string_view name, const fnd::Value& argument) {
    // A nil argument is left out rather than stored: a name with nil gives a one-element array,
    // the same name with the number 5 gives two elements.
    if (argument.is_nil()) return fnd::Value::array({fnd::Value(name)});
    return fnd::Value::array({fnd::Value(name), argument});
}

// Schedules the dispatcher with the record in a later turn of the main loop.
bool post_response(const std::shared_ptr<QNProtoCenter>& centre, fnd::Value record) {
    // The block holds the centre and the record until its turn has run, so a response posted
    // before the centre is replaced still goes to the centre that was asked for the name.
    return fnd::dispatch_main_async([centre, record = std::move(record)] { centre->internalRspProc(record); });
}

fnd::Value call_centre(std::string_view selector, const fnd::Value& param) {
    std::shared_ptr<QNProtoCenter> centre = centre_for(selector);
    if (!centre) return fnd::Value();
    return centre->perform(selector, param).value;
}

}  // namespace

const fnd::Class& QNFramework::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNFramework>("QNFramework");
    return cls;
}

QNFramework::QNFramework() : m_config(std::make_shared<QNFrameworkConfig>()) {}

QNFramework& QNFramework::getObj() {
    // Never destroyed: the services and shared objects live until the process ends.
    static const std::shared_ptr<QNFramework>* obj = new std::shared_ptr<QNFramework>(std::make_shared<QNFramework>());
    return **obj;
}

std::shared_ptr<QNFrameworkConfig> QNFramework::getConfig() { return getObj().config(); }

bool QNFramework::initPropertyOfType(int type) {
    if (type < 0 || type > QNPropertyReporter) return true;
    fnd::Ref& service = m_services[type];
    // A filled slot is left alone: a repeated call answers true with the same object, and a class
    // given afterwards has no effect on it.
    if (!service) service = service_class(type).create();
    return service != nullptr;
}

void QNFramework::setServiceClass(int type, const fnd::Class& cls) {
    // Only the address is kept, so cls must outlive every later creation; the static objects
    // behind class_info do.
    if (type >= 0 && type <= QNPropertyReporter) given_classes[type] = &cls;
}

fnd::Ref QNFramework::getGlobalClassObj(const fnd::Class& cls) const {
    for (const fnd::Ref& obj : arGlobalClassObjs)
        if (obj->is_member_of(cls)) return obj;
    return nullptr;
}

bool QNFramework::addGlobalClassObj(const fnd::Ref& obj) {
    // The null test comes first because the lookup needs the object's class.
    if (!obj || getGlobalClassObj(obj->object_class())) return false;
    arGlobalClassObjs.push_back(obj);
    return true;
}

bool QNFramework::removeGlobalClassObj(const fnd::Class& cls) {
    auto it = std::find_if(arGlobalClassObjs.begin(), arGlobalClassObjs.end(),
                           [&](const fnd::Ref& obj) { return obj->is_member_of(cls); });
    if (it == arGlobalClassObjs.end()) return false;
    fnd::Ref removed = std::move(*it);  // released after the list is consistent again
    arGlobalClassObjs.erase(it);
    return true;
}

std::shared_ptr<QNProtoCenter> QNFramework::protoCenter() const {
    std::lock_guard<std::mutex> lock(m_centreMutex);
    return m_protoCenter;
}

void QNFramework::setProtoCenter(std::shared_ptr<QNProtoCenter> centre) {
    // Locals are destroyed in reverse order, so being declared before the lock lets the old centre
    // go after the mutex is released. The other way round, a centre whose destructor reads
    // protoCenter would wait on a mutex its own thread holds.
    std::shared_ptr<QNProtoCenter> previous;  // released outside the lock
    std::lock_guard<std::mutex> lock(m_centreMutex);
    previous = std::exchange(m_protoCenter, std::move(centre));
}

std::shared_ptr<QNObjRegister> QNFramework::objRegister() const {
    // The cast is unchecked, so a class given for this type must derive from QNObjRegister; an
    // empty slot gives null. The two accessors below follow the same rule with their own types.
    return std::static_pointer_cast<QNObjRegister>(m_services[QNPropertyObjRegister]);
}

std::shared_ptr<QNCTimer> QNFramework::cTimer() const {
    return std::static_pointer_cast<QNCTimer>(m_services[QNPropertyCTimer]);
}

std::shared_ptr<QNReporter> QNFramework::reporter() const {
    return std::static_pointer_cast<QNReporter>(m_services[QNPropertyReporter]);
}

fnd::Value qn_protoCallReq(std::string_view selector, const fnd::Value& param) { return call_centre(selector, param); }

fnd::Value qn_protoCallGet(std::string_view selector, const fnd::Value& param) { return call_centre(selector, param); }

bool qn_protoCallRsp(std::string_view name, const fnd::Value& argument) {
    std::shared_ptr<QNProtoCenter> centre = centre_for(name);
    return centre && post_response(centre, response_record(name, argument));
}

fnd::Value qn_protoCallRspDirectly(std::string_view name, const fnd::Value& argument) {
    std::shared_ptr<QNProtoCenter> centre = centre_for(name);
    if (!centre) return fnd::Value();
    return centre->internalRspProc(response_record(name, argument));
}

bool qn_protoRegHandlerOf(fnd::Object& self, std::string_view name) {
    std::shared_ptr<QNProtoCenter> centre = QNFramework::getObj().protoCenter();
    return !name.empty() && centre && centre->registerObj(self, name);
}

void qn_protoUnregHandlerOf(const fnd::Object& self, std::string_view name) {
    std::shared_ptr<QNProtoCenter> centre = QNFramework::getObj().protoCenter();
    if (!name.empty() && centre) centre->unregisterObj(self, name);
}

bool qn_loadLogicModule(int nModuleID) { return QNWX::CQNModuleManager::GetInstance().LoadModule(nModuleID) == 0; }

void qn_unloadLogicModule(int nModuleID) { QNWX::CQNModuleManager::GetInstance().UnloadModule(nModuleID); }

// fetch_add answers the value before the addition, hence the + 1: the first call reads 0 and
// answers 1.
uint64_t qn_getUniqueNumber() { return unique_numbers.fetch_add(1) + 1; }

fnd::Ref qn_globalClassObject(const fnd::Class& cls) {
    QNFramework& framework = QNFramework::getObj();
    if (fnd::Ref obj = framework.getGlobalClassObj(cls)) return obj;
    fnd::Ref obj = cls.create();
    // A failed creation is not listed, so the next call tries again.
    if (obj) framework.addGlobalClassObj(obj);
    return obj;
}

void qn_releaseGlobalClassObject(const fnd::Class& cls) { QNFramework::getObj().removeGlobalClassObj(cls); }

int qn_protoCallRsp_C(const char* name, const fnd::Value& payload) {
    if (!name) return 0;
    std::string_view text(name);
    if (!is_ascii(text)) return 0;
    std::shared_ptr<QNProtoCenter> centre = centre_for(text);
    return centre && post_response(centre, response_record(text, payload)) ? 1 : 0;
}

int qn_protoCallRsp_C(const char* name, const void* bytes, int length) {
    if (!name) return 0;
    // The length test also guards the cast, since -1 would turn into a huge size_t. With null
    // bytes or a length of 0 the payload is nil and the record carries the name alone.
    fnd::Value payload = bytes && length > 0 ? fnd::Value::bytes(bytes, size_t(length)) : fnd::Value();
    return qn_protoCallRsp_C(name, payload);
}
