/*
 * Files values in a map by number, hands them back by lookup or by pop, and forgets them on
 * request.
 */
#include "QN/QNObjRegister.h"

#include "QN/QNFramework.h"

const fnd::Class& QNObjRegister::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNObjRegister>("QNObjRegister");
    return cls;
}

uint64_t QNObjRegister::registerObject(const fnd::Value& obj) {
    if (obj.is_nil()) return 0;
    uint64_t regID = qn_getUniqueNumber();
    dictObjs.emplace(regID, obj);
    return regID;
}

void QNObjRegister::unregisterObject(uint64_t regID) { dictObjs.erase(regID); }

fnd::Value QNObjRegister::getObjectByRegID(uint64_t regID) const {
    auto it = dictObjs.find(regID);
    // Nil is never stored, so nil here can only mean an unknown number.
    return it == dictObjs.end() ? fnd::Value() : it->second;
}

fnd::Value QNObjRegister::popObjectByRegID(uint64_t regID) {
    auto it = dictObjs.find(regID);
    if (it == dictObjs.end()) return fnd::Value();
    // Moved out first, because the erase destroys the entry.
    fnd::Value obj = std::move(it->second);
    dictObjs.erase(it);
    return obj;
}
