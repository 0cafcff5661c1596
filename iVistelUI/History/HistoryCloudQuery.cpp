/*
 * Builds the addresses of the cloud history requests as plain text and sends nothing itself.
 * serviceBase turns the setting into a base; a path ending in "?" and the common query follow it,
 * so further fields are joined on with "&". queryUrl does this for the list request and takes its
 * base as given, so an empty one has to be caught before the call.
 */
#include "iVistelUI/History/HistoryCloudQuery.h"

#include <utility>

#include "QN/QNTextUtil.h"

namespace history_cloud {

std::string serviceBase(std::string_view setting) {
    std::string base(setting);
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) return base;
    size_t hostStart = base.find("://");
    if (hostStart == std::string::npos) {
        base = "http://" + base;
        hostStart = 4;
    }
    hostStart += 3;
    const size_t pathStart = base.find('/', hostStart);
    const std::string host = base.substr(hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
    if (host.find(':') == std::string::npos)
        base.insert(pathStart == std::string::npos ? base.size() : pathStart, ":" + std::to_string(kDefaultPort));
    return base;
}

std::string commonQuery(const Member& member, const Device& device) {
    const std::pair<const char*, std::string> fields[] = {
        {"userid", std::to_string(member.userId)},
        {"sessionid", member.sessionId},
        {"bussinessid", "9"},
        {"logintype", "Client"},
        {"devicetype", device.model},
        {"deviceversion", device.systemVersion},
        {"product", "iphonevistel"},
        {"productversion", device.bundleVersion},
        {"format", "json"},
        {"protocolver", "2"},
    };
    std::string query;
    for (const auto& [key, value] : fields) {
        if (!query.empty()) query += '&';
        query += key;
        query += '=';
        query += qn_urlEncodedString(value);
    }
    return query;
}

std::string queryUrl(std::string_view base, const Member& member, const Device& device) {
    return std::string(base) + kQueryPath + commonQuery(member, device) + "&size=" + std::to_string(kQuerySize);
}

}  // namespace history_cloud
