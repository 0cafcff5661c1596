// VistelUserPreference: the user's switches of the settings bundle, which
// report their changes to the UI layer. Reading them in comes with the
// settings bundle; until then setupByPreferences applies nothing.
#pragma once

#include "host/foundation/object.h"

class VistelUserPreference : public fnd::Subclass<VistelUserPreference> {
public:
    static const fnd::Class& class_info();  // "VistelUserPreference"

    void setupByPreferences() {}
};
