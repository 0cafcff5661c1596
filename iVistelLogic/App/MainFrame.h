// The main frame: the tabs the service wants the app to show, from
// "main_frame.json" (kept as "main_frame.xml" in the cache directory, JSON
// text) or from the default "Resource/main_frame.xml" of the app's bundle.
//
// The reply is one object: "data" (required) with "tabInfo", an array of
// objects with "title", "url", "iconUrl", "iconUrlSelected", "description"
// (texts) and "type" (integer); missing members read as "" and 0.
#pragma once

#include <string>

#include "iVistelLogic/App/CModuleCenter.h"

#define MAIN_FRAME_FILE_NAME "main_frame.xml"

// Appends the reply's tabs to tabs (index = position in "tabInfo", from 0):
// 1 when the file is JSON with an object "data" and every tab read, 0
// otherwise with nothing appended. With a base, texts beginning with "/"
// (the default main frame names the service's paths only) are put behind it.
int ParseAppMainFrameFile(const std::string& path, MainFrameTabList& tabs, const std::string& base = "");
// Frees every record and empties the list.
void FreeMainFrameTabs(MainFrameTabList& tabs);
