// What the app's walk checks beyond its screens: the sound the players make,
// heard through OpenAL Soft's wave-file device, which writes the mix in real
// time into a file of the walk's data root.
#pragma once

#include <map>
#include <string>

#include "host/ui/screen_script.h"

namespace app_walk {

// Points OpenAL Soft at its wave-file device writing into wave_path, through
// a configuration file written at conf_path; before the first device opens.
bool useWaveSoundDevice(const std::string& conf_path, const std::string& wave_path);

// The walk's checks by name, for the screen script. "sound": holds once the
// wave file has a sample louder than the noise floor. "pictures WxH [N]":
// holds while at least N image views (1 unless given) that are not hidden
// show a picture of W by H points.
std::map<std::string, ui::ScriptCheck> walkChecks(const std::string& wave_path);

}  // namespace app_walk
