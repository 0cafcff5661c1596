#include "QN/UIDevice+QN.h"

#include <algorithm>
#include <string_view>

#include "host/device_info.h"

namespace {

enum class Match { prefix, exact };

struct ModelRule {
    int code;
    Match match;
    const char* name;
};

const ModelRule model_rules[] = {
    {0, Match::prefix, "iPod1"},      {1, Match::prefix, "iPod2"},      {2, Match::prefix, "iPod3"},
    {3, Match::prefix, "iPod4"},      {3, Match::prefix, "iPod5"},      {5, Match::exact, "iPhone1,1"},
    {6, Match::exact, "iPhone1,2"},   {7, Match::exact, "iPhone2,1"},   {8, Match::prefix, "iPhone3"},
    {9, Match::prefix, "iPhone4"},    {10, Match::prefix, "iPhone5"},   {11, Match::prefix, "iPad1"},
    {12, Match::prefix, "iPad2"},     {13, Match::prefix, "iPad3"},     {13, Match::prefix, "iPad4"},
    {14, Match::exact, "i386"},       {14, Match::exact, "x86_64"},
};
const int other_model = 15;

// The status bar's height in points, which the application frame leaves out.
const int status_bar_height = 20;

int model_of_machine(std::string_view machine) {
    for (const ModelRule& rule : model_rules) {
        bool holds = rule.match == Match::exact ? machine == rule.name : machine.starts_with(rule.name);
        if (holds) return rule.code;
    }
    return other_model;
}

}  // namespace

int UIDeviceQN::deviceModel() { return model_of_machine(host::device_info().machine); }

bool UIDeviceQN::isIphone5() {
    host::DeviceInfo info = host::device_info();
    std::string_view model = info.model;
    if (!model.starts_with("iPhone") && !model.starts_with("iPod")) return false;
    if (info.screen_scale <= 0) return false;  // no screen modes
    // The screen's mode does not turn with the device: either side may be the long one.
    auto is_4_inch = [](int w, int h) { return std::min(w, h) == 640 && std::max(w, h) == 1136; };
    int w = info.frame_width * info.screen_scale, h = info.frame_height * info.screen_scale;
    int bar = status_bar_height * info.screen_scale;
    return is_4_inch(w, h) || is_4_inch(w, h + bar) || is_4_inch(w + bar, h);
}
