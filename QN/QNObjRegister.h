// QNObjRegister: keeps objects under registration numbers drawn from the
// process's unique-number counter, so numbers never repeat within a process
// and 0 is never one. The register owns what it keeps. Main thread only.
#pragma once

#include <cstdint>
#include <map>

#include "host/foundation/object.h"

class QNObjRegister : public fnd::Subclass<QNObjRegister> {
public:
    static const fnd::Class& class_info();

    // Keeps the object under the next unique number and answers it; 0 (nothing
    // kept, no number drawn) for nil.
    uint64_t registerObject(const fnd::Value& obj);
    void unregisterObject(uint64_t regID);
    fnd::Value getObjectByRegID(uint64_t regID) const;  // nil when nothing is kept under it
    fnd::Value popObjectByRegID(uint64_t regID);        // the object, which is no longer kept

private:
    std::map<uint64_t, fnd::Value> dictObjs;
};
