// The channel screens on the toolkit's driver: the screen harness's scripted
// protocol centre, the build's artwork and theme, a phone of system 7.0 at
// 320 x 480 points, the framework's modal presenter, and Wi-Fi through the
// host's interface stand-in, read by the assist layer.
#pragma once

#include <cstring>

#include "QN/QNFramework.h"
#include "QN/QNReachability.h"
#include "QN/QNUI/QNUI.h"
#include "host/device_info.h"
#include "host/foundation/reachability.h"
#include "host/ui/screen.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI/support/screen_harness.h"

namespace channel_test {

class ChannelTest : public screen_test::PhoneOnWifiTest {};

}  // namespace channel_test
