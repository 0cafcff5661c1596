// Class and protocol names as callers test them: kind and exact-class tests
// by the toolkit's class name ("UIScrollView", exactly "UIImageView"), and
// the protocols a class declares ("UITextInputTraits"), inherited by its
// subclasses.
#pragma once

#include <initializer_list>
#include <string_view>

#include "host/foundation/object.h"

namespace ui {

bool isKindOfClassNamed(const fnd::Object& object, std::string_view class_name);
bool isMemberOfClassNamed(const fnd::Object& object, std::string_view class_name);

// Declares that a class conforms to protocols; once per class, before use.
void declareProtocols(const fnd::Class& cls, std::initializer_list<std::string_view> protocols);
bool conformsToProtocol(const fnd::Object& object, std::string_view protocol);

}  // namespace ui
