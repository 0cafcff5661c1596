// UIDevice(QN): the kit's device facts, from the host's device facts.
//
// deviceModel codes the machine name (the hardware model text, "iPhone4,1"):
//   0 "iPod1..."   1 "iPod2..."   2 "iPod3..."   3 "iPod4..." or "iPod5..."
//   5 "iPhone1,1"  6 "iPhone1,2"  7 "iPhone2,1"  8 "iPhone3..."  9 "iPhone4..."
//   10 "iPhone5..." 11 "iPad1..." 12 "iPad2..."  13 "iPad3..." or "iPad4..."
//   14 "i386" or "x86_64" (the simulator)        15 any other name
// tested in that order, the first that holds winning; 4 is never given.
#pragma once

#include <string>

class UIDeviceQN {
public:
    static int deviceModel();
    // A phone (an iPhone or iPod model) whose main screen measures 640 x 1136
    // pixels, in either orientation, with or without the status bar in the
    // application frame.
    static bool isIphone5();
    // The device's advertising identifier, an upper-case UUID text: made once
    // and kept in the data root ("Library/advertising_identifier"), so every
    // launch gives the same; "" when it can be neither read nor kept.
    static std::string advertisingIdentifier();
    // Puts an identifier in place of the kept one ("" goes back to it).
    static void setAdvertisingIdentifier(std::string identifier);
};
