// QNCommonKits: the screens' one entry to the framework's services (the
// object register and the callback timers of the framework singleton) and
// the kit's small utilities: size texts, text and address tests, colours,
// web and store links, and device and app facts. Class operations only.
//
// A service the singleton has not made leaves its operations doing nothing
// and answering nil or 0; the app never makes the object register.
// Main thread only, like the services behind it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/foundation/value.h"
#include "QN/QNCTimer.h"
#include "QN/QNColor.h"

class QNCommonKits {
public:
    QNCommonKits() = delete;

    // Size texts, 1 KB = 1024 bytes: "%uB" below 1 KB, then KB, MB and from
    // 1 GB on GB, with one decimal ("1.5KB") or two ("1.50KB").
    static std::string stringWithFileSize1(uint64_t size);
    static std::string stringWithFileSize(uint64_t size);
    // True for none, the empty text and a text of only tab, line feed, carriage return and space.
    static bool isEmptyString(std::optional<std::string_view> text);
    // At least four parts between dots, each of digits only with a value up
    // to 255; an empty part counts 0, and further parts are allowed.
    static bool isIpValid(std::optional<std::string_view> text);
    // Red, green and blue modulo 256 over 255; alpha as given.
    static QNColor UIColorByR(int red, int green, int blue, float alpha);

    // Opens the address in the browser, "http://" put in front unless it
    // starts with it (also in front of another scheme); true when opened.
    static bool stepInWebSite(std::string_view address);
    // Opens the store's review page of the app ("itms-apps://" on the store
    // host of the service hosts); true when opened, which the host's browser
    // never does for that scheme.
    static bool gotoAppstoreForRating(std::string_view appId);

    // Device and app facts.
    static bool deviceIsLowPerformance();  // by the machine name's generation
    static bool deviceIsRetina();          // a screen scale above 1
    static std::string getIOSVersion();
    static bool iosVersionBelow5();        // the version's first character, read as a number
    static std::string getAppVersion();    // the main bundle's "CFBundleVersion"

    // The singleton's callback timers.
    static void setTimer(uint32_t nTimerID, double interval, bool repeats, QNCTimerFunc pCFunc, void* pUserData);
    static void killTimer(uint32_t nTimerID);

    // The singleton's object register.
    static uint64_t registerObject(const fnd::Value& obj);
    static void unregisterObject(uint64_t regID);
    static fnd::Value getObjectByRegID(uint64_t regID);
    static fnd::Value popObjectByRegID(uint64_t regID);
};
