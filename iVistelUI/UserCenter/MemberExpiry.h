// The membership's expiry as the user centre's card and the settings' member
// row both read it: the member info's text of eight digits yyyymmdd. A
// membership is valid through the whole of its expiry day in the device's
// time zone, so on that day the card counts 0 days left and the settings
// still show the member's row. Main thread.
#pragma once

#include <string_view>

#include "host/foundation/value.h"

struct MemberExpiry {
    int year = 0, month = 0, day = 0;  // of the expiry day, as the text gives them
    bool opened = false;               // the text reads as a number other than 0
    bool valid = false;                // now lies before the end of the expiry day
    int daysLeft = 0;                  // from now to 00:00 of the expiry day, whole days cut toward zero
};

// The expiry of that text at that moment; a text that is not a number reads as 0 (never opened).
MemberExpiry qn_memberExpiry(std::string_view text, fnd::Date now);
