// UIDevice(Extension): the device model texts and codes, read from the
// device facts (host::device_info) at each call.
//
// Model codes of the machine name, first match wins ("starts" a prefix,
// "is" the whole name): 0-4 starts "iPod1".."iPod5"; 5 is "iPhone1,1";
// 6 is "iPhone1,2"; 7 is "iPhone2,1"; 8 starts "iPhone3"; 9 starts "iPhone4";
// 10 starts "iPhone5"; 11 starts "iPad1"; 12 starts "iPad2"; 13 starts
// "iPad3" or "iPad4"; 14 is "i386" or "x86_64" (the simulator); 15 anything else.
#pragma once

#include <string>

struct UIDeviceExtension {
    static int deviceModel();
    static int deviceModelOf(const std::string& machine);
    static std::string deviceModelStr();  // the machine name, every "," as "_"
    static bool isIphone5();              // a phone whose screen is 640 x 1136 pixels
    static bool isSupportSuperHD();       // model 10 or above, but 11 and 14
};
