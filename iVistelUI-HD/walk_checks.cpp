#include "iVistelUI-HD/walk_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "host/ui/application.h"
#include "host/ui/image_view.h"
#include "host/wave_file.h"

namespace app_walk {
namespace {

// The mix's format, fixed by the configuration.
constexpr int kRate = 44100, kChannels = 2;
// Samples at or under this magnitude count as silence (dither, rounding).
constexpr int kNoiseFloor = 200;

ui::CheckOutcome soundWritten(const std::string& wave_path) {
    const std::vector<int16_t> samples = host::read_wave_samples(wave_path);
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    char saw[96];
    std::snprintf(saw, sizeof saw, "%.1f s of sound, its loudest sample %d", double(samples.size()) / (kRate * kChannels),
                  peak);
    return {peak > kNoiseFloor, "sound from the audio device (a sample above " + std::to_string(kNoiseFloor) + ")",
            saw};
}

// Image views of the key window, none of them or their superviews hidden or
// clear, that show a picture of size points.
int picturesShown(const ui::View& view, ui::Size size) {
    if (view.isHidden() || view.alpha() <= 0) return 0;
    int shown = 0;
    if (auto* image_view = dynamic_cast<const ui::ImageView*>(&view))
        if (image_view->image() && image_view->image()->size() == size) ++shown;
    for (const std::shared_ptr<ui::View>& sub : view.subviews()) shown += picturesShown(*sub, size);
    return shown;
}

// "WxH [N]": at least N (1 unless given) pictures of W by H points shown.
ui::CheckOutcome picturesOfSize(const std::string& argument) {
    float w = 0, h = 0;
    int wanted = 1;
    const int read = std::sscanf(argument.c_str(), "%fx%f %d", &w, &h, &wanted);
    if (read < 2 || w <= 0 || h <= 0 || wanted < 1) return {false, "a picture size WxH and a count", "\"" + argument + "\""};
    ui::Window* window = ui::Application::shared().keyWindow();
    const int shown = window ? picturesShown(*window, ui::Size{w, h}) : 0;
    return {shown >= wanted, std::to_string(wanted) + " picture(s) of " + argument.substr(0, argument.find(' ')) + " shown",
            std::to_string(shown)};
}

}  // namespace

bool useWaveSoundDevice(const std::string& conf_path, const std::string& wave_path) {
    std::ofstream conf(conf_path, std::ios::binary | std::ios::trunc);
    conf << "drivers=wave\nsample-type=int16\nchannels=stereo\nfrequency=" << kRate << "\n[wave]\nfile=" << wave_path
         << "\n";
    if (!conf) return false;
    unsetenv("ALSOFT_DRIVERS");
    return setenv("ALSOFT_CONF", conf_path.c_str(), 1) == 0;
}

std::map<std::string, ui::ScriptCheck> walkChecks(const std::string& wave_path) {
    return {{"sound", [wave_path](const std::string&) { return soundWritten(wave_path); }},
            {"pictures", picturesOfSize}};
}

}  // namespace app_walk
