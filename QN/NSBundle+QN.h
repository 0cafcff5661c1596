// NSBundle(QN): the kit's own resource bundle, "QNResources.bundle" inside
// the main bundle. Main thread only.
#pragma once

#include "host/foundation/resources.h"

class NSBundleQN {
public:
    // The bundle, kept from the first lookup that finds it; null while the
    // main bundle has none (the next call looks again).
    static const fnd::ResourceBundle* qn_getResBundle();
};
