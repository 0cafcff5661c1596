// Replies of the channel module: a channel's description and its movie
// lists, both applied to one tab as the module does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "iVistelLogic/Channel/CChannel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ChannelTab tab;
    ChannelApplyDescription(tab, text);
    ChannelApplyMovieList(tab, text, false);
    ChannelTab retina;
    ChannelApplyMovieList(retina, text, true);
    return 0;
}
