// NSDate(Extension): date texts the screens share.
#pragma once

#include <string>

// Today's date on the device as "MM-dd".
std::string qn_stringFromCurrentDate();
