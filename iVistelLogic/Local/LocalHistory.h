// The play records that the local library forgets when it removes a
// download: through the history module (module 7) when it is loaded, else
// nothing happens.
#pragma once

#include <cstdint>
#include <string>

void LocalForgetEpisodePlay(uint32_t movieId, uint32_t episodeIndex);
void LocalForgetFilePlay(const std::string& path);  // the exact path, not a folder
