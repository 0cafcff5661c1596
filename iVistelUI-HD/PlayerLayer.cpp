#include "iVistelUI-HD/PlayerLayer.h"

const fnd::Class& PlayerLayer::class_info() {
    static const fnd::Class cls = fnd::Class::make<PlayerLayer>("PlayerLayer");
    return cls;
}
