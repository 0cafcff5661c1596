#include "iVistelUI/Common/NSDate+Extension.h"

#include "host/foundation/date_format.h"

std::string qn_stringFromCurrentDate() {
    fnd::DateFormatter formatter("MM-dd");
    return formatter.format(fnd::date_now());
}
