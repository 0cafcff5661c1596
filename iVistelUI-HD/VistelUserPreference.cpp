#include "iVistelUI-HD/VistelUserPreference.h"

const fnd::Class& VistelUserPreference::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelUserPreference>("VistelUserPreference");
    return cls;
}
