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

bool UIDeviceExtension::isIphone5() {
    host::DeviceInfo info = host::device_info();
    if (std::string(info.machine).rfind("iPad", 0) == 0 || info.screen_scale <= 0) return false;
    int width = info.frame_width * info.screen_scale, height = info.frame_height * info.screen_scale;
    return std::min(width, height) == 640 && std::max(width, height) == 1136;
}

bool UIDeviceExtension::isSupportSuperHD() {
    int model = deviceModel();
    return model >= 10 && model != 11 && model != 14;
}
