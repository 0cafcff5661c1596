/*
 * Builds the class record of the look settings once, on first use.
 */
#include "QN/QNFrameworkConfig.h"

const fnd::Class& QNFrameworkConfig::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNFrameworkConfig>("QNFrameworkConfig");
    return cls;
}
