/*
 * Answers questions about the device: a number for its model, whether it has the 640 x 1136
 * screen, and an identifier that stays the same between launches. The first two are worked out
 * afresh from host::device_info on each call. The identifier comes from an override if one is set,
 * then from its file, and is made and written only when neither gives one. One mutex covers the
 * override and the whole read-or-make sequence.
 */
#include "QN/UIDevice+QN.h"

#include <sys/random.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "host/device_info.h"
#include "host/foundation/data_root.h"

namespace {

enum class Match { prefix, exact };

struct ModelRule {
    int code;
    Match match;
    const char* name;
};

// The first rule that holds wins, so order counts when adding one. "iPhone3,1" meets the prefix
// rule for 8, while the exact rules need the whole text: "iPhone1,3" meets none and ends as 15.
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
    // Points times scale give pixels: 320 x 568 at scale 2 is 640 x 1136. A frame without the
    // status bar, 320 x 548, gives 1096, and the bar's 40 pixels make up 1136. The bar is tried on
    // either side because the frame may be turned.
    int w = info.frame_width * info.screen_scale, h = info.frame_height * info.screen_scale;
    int bar = status_bar_height * info.screen_scale;
    return is_4_inch(w, h) || is_4_inch(w, h + bar) || is_4_inch(w + bar, h);
}

namespace {

std::mutex g_identifier_mu;
std::string g_identifier_override;

// A version 4 UUID from the system's random bytes; "" without them.
std::string MakeUuid() {
    unsigned char b[16];
    // Fewer than 16 bytes counts as failure, so an identifier is never built from a partly filled
    // buffer.
    if (getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) return "";
    // The high half of byte 6 becomes the version, 4, and the top two bits of byte 8 the variant,
    // 10: 0xAB turns into 0x4B and 0xFF into 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

// Checks the 8-4-4-4-12 shape only; letters may be of either case, and version and variant are not
// looked at.
bool IsUuid(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

}  // namespace

std::string UIDeviceQN::advertisingIdentifier() {
    // Held across reading, making and writing, so two threads asking for the first time cannot
    // make two different identifiers.
    std::lock_guard<std::mutex> lock(g_identifier_mu);
    if (!g_identifier_override.empty()) return g_identifier_override;
    const std::string path = fnd::DataRoot::current().library() + "/advertising_identifier";
    std::string kept;
    if (fnd::read_file(path, kept)) {
        while (!kept.empty() && std::isspace(static_cast<unsigned char>(kept.back()))) kept.pop_back();
        // A file with other content is not returned; a new identifier is made and written over it.
        if (IsUuid(kept)) return kept;
    }
    std::string made = MakeUuid();
    fnd::make_directories(fnd::DataRoot::current().library());
    // The new identifier is given out only once it is stored; otherwise the next launch would
    // answer with a different one.
    if (made.empty() || !fnd::write_file_atomically(path, made + "\n", 0600)) return "";
    return made;
}

void UIDeviceQN::setAdvertisingIdentifier(std::string identifier) {
    std::lock_guard<std::mutex> lock(g_identifier_mu);
    g_identifier_override = std::move(identifier);
}
