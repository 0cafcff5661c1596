// The phone system's version as a number, for the screens' layout choices.
#pragma once

#include <cstdlib>

#include "QN/QNCommonKits.h"

// True below that version ("6.1.3" reads as 6.1; an unreadable text as 0).
inline bool qn_systemVersionBelow(double version) {
    return std::atof(QNCommonKits::getIOSVersion().c_str()) < version;
}
