// The samples OpenAL Soft's wave-file device wrote (host/wave_file.h).
#pragma once

#include "host/wave_file.h"

namespace test_support {

using host::read_wave_samples;

}  // namespace test_support
