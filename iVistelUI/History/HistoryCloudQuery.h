// The addresses of the cloud play-history service: its base (scheme, host
// and port, from the setting "ui.service.cloud_history"), one of the paths
// "/query?", "/delete?", "/clear?", and the common query naming the member,
// the device and the product. The member's id goes out whole; every value
// is percent-encoded on its own, so a blank is "%20" and an "&" in a
// session or a model name stays inside its value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace history_cloud {

inline constexpr const char* kServiceSetting = "ui.service.cloud_history";
inline constexpr const char* kQueryPath = "/query?";
inline constexpr const char* kDeletePath = "/delete?";
inline constexpr const char* kClearPath = "/clear?";
inline constexpr int kQuerySize = 30;
inline constexpr int kDefaultPort = 8080;

struct Member {
    uint64_t userId = 0;
    std::string sessionId;
};
struct Device {
    std::string model;          // the platform's model name
    std::string systemVersion;
    std::string bundleVersion;  // the application's build version
};

// The service address of the setting's value: "http://" when it names no
// scheme, ":8080" when it names no port, no trailing "/"; empty for an empty value.
std::string serviceBase(std::string_view setting);

// "userid=…&sessionid=…&bussinessid=9&logintype=Client&devicetype=…&deviceversion=…
// &product=iphonevistel&productversion=…&format=json&protocolver=2".
std::string commonQuery(const Member& member, const Device& device);
// base + "/query?" + the common query + "&size=30".
std::string queryUrl(std::string_view base, const Member& member, const Device& device);

}  // namespace history_cloud
