// QNColor: a colour of the kit, red, green, blue and alpha from 0 to 1, as
// the look settings keep it and the kit's colour helpers make it.
#pragma once

struct QNColor {
    float red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const QNColor&) const = default;
};
