// NSBundle(Extension): the player component's resource bundle, a folder
// of the main bundle: "VistelPlayer.bundle" on a tablet,
// "VistelPlayer_iPhone.bundle" on other devices. Made once, at the first
// call; null when the main bundle holds no such folder. Any thread.
#pragma once

#include "host/foundation/resources.h"

// "VistelPlayer" on a tablet (a model named "iPad..."), else "VistelPlayer_iPhone".
const char* playerBundleName();
const fnd::ResourceBundle* myResourcesBundle();
