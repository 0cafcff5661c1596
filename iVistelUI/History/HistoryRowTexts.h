// What a cloud row of the play-history list shows: its title, its progress
// text and its device picture.
#pragma once

#include <string>

#include "iVistelLogic/History/HistoryModels.h"

namespace history_rows {

// The title; a typed record with a chapter name adds a blank and the chapter.
std::string cloudTitle(const ServerHistoryData& record);
// "已播完" when the time watched is the length, else how far it was watched.
std::string progressText(int watched, int length);
// "pc.png", "ipad.png" or "phone.png" for the device that played the record;
// the empty text (the icon hidden) for any other device.
std::string deviceIcon(const std::string& deviceType);

}  // namespace history_rows
