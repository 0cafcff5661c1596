#include "iVistelUI-HD/walk_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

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
    return {{"sound", [wave_path](const std::string&) { return soundWritten(wave_path); }}};
}

}  // namespace app_walk
