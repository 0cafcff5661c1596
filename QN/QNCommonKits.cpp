#include "QN/QNCommonKits.h"

#include <cctype>
#include <cstdio>

#include "host/device_info.h"
#include "host/foundation/app_life.h"
#include "host/foundation/plist.h"
#include "host/foundation/resources.h"
#include "QN/QNFramework.h"
#include "QN/QNObjRegister.h"
#include "QN/QNServiceHosts.h"
#include "QN/QNTextUtil.h"
#include "QN/qnzv_log.h"

namespace {

const uint64_t kilo = 1024;

// "scheme://" at the front: a letter, then letters, digits, "+", "-" or ".".
bool HasScheme(std::string_view address) {
    size_t end = address.find("://");
    if (end == std::string_view::npos || end == 0 || !std::isalpha(static_cast<unsigned char>(address[0]))) return false;
    for (char c : address.substr(0, end))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// "%uB" below 1 KB, else the size over its unit with the decimals given.
std::string size_text(uint64_t size, int decimals) {
    static const struct {
        uint64_t unit;
        const char* name;
    } units[] = {{kilo * kilo * kilo, "GB"}, {kilo * kilo, "MB"}, {kilo, "KB"}};
    char text[64];
    for (const auto& u : units) {
        if (size >= u.unit) {
            std::snprintf(text, sizeof text, "%.*f%s", decimals, double(size) / double(u.unit), u.name);
            return text;
        }
    }
    std::snprintf(text, sizeof text, "%uB", unsigned(size));
    return text;
}

// A part of a dotted address: digits only (none counts 0), at most 255.
bool is_address_part(std::string_view part) {
    unsigned value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
        if (value > 255) return false;
    }
    return true;
}

// Machine-name prefixes in the order they are tested, with whether the
// generation counts as slow; the simulator is fast, any other name slow.
const struct {
    const char* prefix;
    bool low;
} performance_rules[] = {
    {"iPod1", true},    {"iPod2", true},    {"iPod3", true},    {"iPod4", true},   {"iPod5", false},
    {"iPhone1", true},  {"iPhone2", true},  {"iPhone3", false}, {"iPhone4", false}, {"iPhone5", false},
    {"iPad1", true},    {"iPad2", false},   {"iPad3", false},
};

// The singleton's service, or null (with a line in the log) when it has not made it.
template <class Service>
std::shared_ptr<Service> made(std::shared_ptr<Service> service, const char* name) {
    if (!service) QNZV_LOG(PAGE_APP, "the framework has no %@: the call does nothing", fnd::Value(name));
    return service;
}

std::function<std::string()>& peer_id_source() {
    static auto* source = new std::function<std::string()>();
    return *source;
}

std::shared_ptr<QNObjRegister> obj_register() { return made(QNFramework::getObj().objRegister(), "object register"); }

std::shared_ptr<QNCTimer> timers() { return made(QNFramework::getObj().cTimer(), "timer table"); }

}  // namespace

std::string QNCommonKits::stringWithFileSize1(uint64_t size) { return size_text(size, 1); }

std::string QNCommonKits::stringWithFileSize(uint64_t size) { return size_text(size, 2); }

bool QNCommonKits::isEmptyString(std::optional<std::string_view> text) { return qn_isEmptyString(text); }

bool QNCommonKits::isIpValid(std::optional<std::string_view> text) {
    if (!text) return false;
    size_t parts = 0;
    for (size_t at = 0;; ++parts) {
        size_t dot = text->find('.', at);
        if (!is_address_part(text->substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at)))
            return false;
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    return parts + 1 >= 4;
}

QNColor QNCommonKits::UIColorByR(int red, int green, int blue, float alpha) {
    return qn_colorByRGBA(red, green, blue, alpha);
}

bool QNCommonKits::stepInWebSite(std::string_view address) {
    std::string url(address);
    if (!HasScheme(address)) url = "http://" + url;
    return fnd::Application::shared().open_url(url);
}

bool QNCommonKits::gotoAppstoreForRating(std::string_view appId) {
    std::string url = "itms-apps://" + QNGetServiceHosts().store_host +
                      "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=" + std::string(appId);
    return fnd::Application::shared().open_url(url);
}

bool QNCommonKits::deviceIsLowPerformance() {
    host::DeviceInfo info = host::device_info();
    std::string_view machine = info.machine;
    for (const auto& rule : performance_rules)
        if (machine.starts_with(rule.prefix)) return rule.low;
    return machine != "i386" && machine != "x86_64";
}

bool QNCommonKits::deviceIsRetina() { return host::device_info().screen_scale > 1; }

std::string QNCommonKits::getIOSVersion() { return host::device_info().system_version; }

bool QNCommonKits::iosVersionBelow5() {
    // A first character that is no digit (or none at all) reads as 0.
    char first = host::device_info().system_version[0];
    int major = first >= '0' && first <= '9' ? first - '0' : 0;
    return major < 5;
}

std::string QNCommonKits::getAppVersion() {
    std::string info_path = fnd::ResourceBundle::main().directory() + "/Info.plist";
    std::optional<fnd::Value> info = fnd::plist::read_file(info_path);
    return info ? (*info)["CFBundleVersion"].text() : std::string();
}

std::string QNCommonKits::getPeerid() {
    const std::function<std::string()>& source = peer_id_source();
    return source ? source() : std::string();
}

void QNCommonKits::setPeeridSource(std::function<std::string()> source) { peer_id_source() = std::move(source); }

void QNCommonKits::setTimer(uint32_t nTimerID, double interval, bool repeats, QNCTimerFunc pCFunc, void* pUserData) {
    if (auto table = timers()) table->setTimer(nTimerID, interval, repeats, pCFunc, pUserData);
}

void QNCommonKits::killTimer(uint32_t nTimerID) {
    if (auto table = timers()) table->killTimer(nTimerID);
}

uint64_t QNCommonKits::registerObject(const fnd::Value& obj) {
    auto reg = obj_register();
    return reg ? reg->registerObject(obj) : 0;
}

void QNCommonKits::unregisterObject(uint64_t regID) {
    if (auto reg = obj_register()) reg->unregisterObject(regID);
}

fnd::Value QNCommonKits::getObjectByRegID(uint64_t regID) {
    auto reg = obj_register();
    return reg ? reg->getObjectByRegID(regID) : fnd::Value();
}

fnd::Value QNCommonKits::popObjectByRegID(uint64_t regID) {
    auto reg = obj_register();
    return reg ? reg->popObjectByRegID(regID) : fnd::Value();
}
