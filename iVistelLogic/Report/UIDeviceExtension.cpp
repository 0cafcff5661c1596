#include "iVistelLogic/Report/UIDeviceExtension.h"

#include <algorithm>

#include "host/device_info.h"

namespace {

struct ModelRule {
    const char* name;
    bool prefix;
    int code;
};

const ModelRule kModelRules[] = {
    {"iPod1", true, 0},       {"iPod2", true, 1},       {"iPod3", true, 2},      {"iPod4", true, 3},
    {"iPod5", true, 4},       {"iPhone1,1", false, 5},  {"iPhone1,2", false, 6}, {"iPhone2,1", false, 7},
    {"iPhone3", true, 8},     {"iPhone4", true, 9},     {"iPhone5", true, 10},   {"iPad1", true, 11},
    {"iPad2", true, 12},      {"iPad3", true, 13},      {"iPad4", true, 13},     {"i386", false, 14},
    {"x86_64", false, 14},
};
constexpr int kOtherModel = 15;
constexpr int kStatusBarHeight = 20;  // points

}  // namespace

int UIDeviceExtension::deviceModelOf(const std::string& machine) {
    for (const ModelRule& rule : kModelRules)
        if (rule.prefix ? machine.rfind(rule.name, 0) == 0 : machine == rule.name) return rule.code;
    return kOtherModel;
}

int UIDeviceExtension::deviceModel() { return deviceModelOf(host::device_info().machine); }

std::string UIDeviceExtension::deviceModelStr() {
    std::string machine = host::device_info().machine;
    std::replace(machine.begin(), machine.end(), ',', '_');
    return machine;
}

// The facts give the application frame, which leaves the status bar out:
// the screen is that frame with or without the bar's 20 points.
bool UIDeviceExtension::isIphone5() {
    host::DeviceInfo info = host::device_info();
    if (host::is_pad(info) || info.screen_scale <= 0) return false;
    auto is_4_inch = [](int w, int h) { return std::min(w, h) == 640 && std::max(w, h) == 1136; };
    const int width = info.frame_width * info.screen_scale, height = info.frame_height * info.screen_scale;
    const int bar = kStatusBarHeight * info.screen_scale;
    return is_4_inch(width, height) || is_4_inch(width, height + bar) || is_4_inch(width + bar, height);
}

bool UIDeviceExtension::isSupportSuperHD() {
    int model = deviceModel();
    return model >= 10 && model != 11 && model != 14;
}
