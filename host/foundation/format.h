// format: the platform's text formatting, "%@" with the printf conversions,
// over Values. Each conversion takes the next argument, or the n-th with
// "%n$"; a missing one reads as nil. Integers are read as on the 32-bit
// platform: %d, %i, %c and %ld as int32, %lld, %qd and %jd as int64, %u, %x,
// %X, %o and %lu as uint32, %llu, %llx ... as uint64; %f, %e, %g and %a as
// double; %s as the text, %@ as the description, %C as one UTF-16 unit, %p as
// the object's address; "%%" is a percent sign. Width and precision of %@
// and %s count UTF-16 units, and a precision never cuts a composed character.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "host/foundation/value.h"

namespace fnd {

std::string format(std::string_view pattern, const std::vector<Value>& args);
inline std::string format(std::string_view pattern, std::initializer_list<Value> args) {
    return format(pattern, std::vector<Value>(args));
}

}  // namespace fnd
