/*
 * Sends a link card to the bridge as a form POST and reads opening addresses back into messages.
 * The two directions share only the settings: sendLink() passes the address in the bridge's reply
 * to the opener, and read() parses an address that the caller hands in, keeping nothing between
 * calls. Both refuse to work without an app id.
 */
#include "host/share/wechat_link.h"

#include <cstdlib>

#include "host/share/form.h"

namespace share {

namespace {

std::string trim_number(float v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

WeChatLink::WeChatLink(WeChatSettings settings, std::string description)
    : settings_(std::move(settings)), description_(std::move(description)) {}

fnd::HttpClient& WeChatLink::http() { return main_loop_client(http_); }

WeChatLink::~WeChatLink() = default;

bool WeChatLink::sendLink(const WeChatLinkCard& card, Opener open) {
    if (settings_.bridge_url.empty() || settings_.app_id.empty()) return false;
    const FormFields fields = {{"appid", settings_.app_id},
                               {"title", card.title},
                               {"description", card.description},
                               {"url", card.link},
                               {"thumb", card.thumb_name},
                               {"thumb_size", trim_number(card.thumb_width) + "x" + trim_number(card.thumb_height)},
                               {"scene", std::to_string(card.scene)}};
    // open is captured by copy, since the reply comes after sendLink() has returned.
    post_form(http(), settings_.bridge_url, fields, [open](const fnd::HttpResponse& r) {
        // A failed request or a non-2xx status ends here without calling open, and the caller is
        // not told.
        if (!open || !r.ok() || r.status < 200 || r.status >= 300) return;
        std::string url = r.body;
        // Drops trailing line ends and spaces. For a blank body the search gives npos, and npos +
        // 1 wraps to 0, so the whole text is erased.
        url.erase(url.find_last_not_of("\r\n ") + 1);
        if (!url.empty()) open(url);
    });
    // True says that the POST was handed over, not that the bridge accepted it.
    return true;
}

std::optional<WeChatMessage> WeChatLink::read(const std::string& url) const {
    // The empty app id is refused first: url_scheme() gives "" for an address without a scheme,
    // which would otherwise compare equal.
    if (settings_.app_id.empty() || url_scheme(url) != settings_.app_id) return std::nullopt;
    // The scheme is known to match, so the id and the three characters of "://" are there to skip.
    std::string rest = url.substr(settings_.app_id.size() + 3);
    // The word up to the first '?', '#' or '/' selects the kind: "resp?errcode=-2" gives "resp".
    std::string what = rest.substr(0, rest.find_first_of("?#/"));
    std::map<std::string, std::string> query = url_query(url);
    WeChatMessage m;
    if (what == "resp") {
        m.kind = WeChatMessage::Kind::response;
        // A missing or non-numeric errcode reads as 0.
        m.err_code = std::atoi(query["errcode"].c_str());
    } else if (what == "getmsg") {
        m.kind = WeChatMessage::Kind::get_content;
    } else if (what == "showmsg") {
        m.kind = WeChatMessage::Kind::show_content;
        m.title = query["title"];
        m.description = query["description"];
        m.ext_info = query["extinfo"];
        // A missing or non-numeric thumblen gives 0.
        m.thumb_length = std::strtoul(query["thumblen"].c_str(), nullptr, 10);
    } else if (what == "launch") {
        m.kind = WeChatMessage::Kind::launched;
    } else {
        // An unknown word gives no message at all, so Kind::other is never returned from here.
        return std::nullopt;
    }
    return m;
}

}  // namespace share
