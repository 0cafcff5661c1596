// NSBundle(Extension): the player component's resource bundle, a folder
// of the main bundle: "VistelPlayer.bundle" on a tablet,
// "VistelPlayer_iPhone.bundle" on other devices. Made once, at the first
// call; null when the main bundle holds no such folder. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "host/foundation/resources.h"

// "VistelPlayer" on a tablet (the device's pad idiom), else "VistelPlayer_iPhone".
const char* playerBundleName();
const fnd::ResourceBundle* myResourcesBundle();

// The bundle's path of the resource; "" when it has none. On a 4-inch phone
// the "<name>-568h.<type>" beside it instead, whether that file exists or not.
std::string qn_pathForResource(const fnd::ResourceBundle& bundle, std::string_view name, std::string_view type);
