// WeChatLink: the app's link to the chat app. The app registers with its
// app id and description. The chat app counts as installed (and its
// programming interface as supported) exactly when a bridge address is set:
// the bridge is the local stand-in of the chat app. A link card is sent
// with one form POST to the bridge; the bridge's answer is an address that
// the chat app would open the app with, handed to the caller's opener (the
// app delivers it through its URL notifications). Opening addresses are
// read back into messages here: only addresses whose scheme is the app id.
//
//   <app id>://resp?errcode=N             a response to the card sent last
//   <app id>://getmsg                     the chat app asks for content
//   <app id>://showmsg?title=&description=&extinfo=&thumblen=
//                                         the chat app asks to show content
//   <app id>://launch                     the chat app launched the app
//
// Main thread; the POST's handler runs on the main loop.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/foundation/http_client.h"

namespace share {

struct WeChatSettings {
    std::string app_id;
    std::string bridge_url;   // "" : the chat app is not installed
    std::string install_url;  // where it can be installed
};

struct WeChatLinkCard {
    std::string title;
    std::string description;
    std::string link;          // the video's address
    std::string thumb_name;    // what the thumbnail is (a file or a picture name)
    float thumb_width = 0;     // the thumbnail's size in points
    float thumb_height = 0;
    int scene = 0;             // 0 a chat, 1 the moments feed
};

struct WeChatMessage {
    enum class Kind { response, get_content, show_content, launched, other };
    Kind kind = Kind::other;
    int err_code = 0;          // a response's code; 0 success
    std::string title, description, ext_info;
    size_t thumb_length = 0;   // bytes of the shown content's thumbnail
};

class WeChatLink {
public:
    using Opener = std::function<void(const std::string& url)>;

    WeChatLink(WeChatSettings settings, std::string description);
    ~WeChatLink();
    WeChatLink(const WeChatLink&) = delete;
    WeChatLink& operator=(const WeChatLink&) = delete;

    const WeChatSettings& settings() const { return settings_; }
    const std::string& description() const { return description_; }
    bool isWXAppInstalled() const { return !settings_.bridge_url.empty(); }
    bool isWXAppSupportApi() const { return !settings_.bridge_url.empty(); }
    const std::string& installURL() const { return settings_.install_url; }

    // Sends the card; the bridge's answer (an opening address) goes to open.
    // False when there is no bridge or no app id.
    bool sendLink(const WeChatLinkCard& card, Opener open);

    // The message an opening address carries; none for another scheme or
    // an address this link does not know.
    std::optional<WeChatMessage> read(const std::string& url) const;

private:
    fnd::HttpClient& http();
    WeChatSettings settings_;
    std::string description_;
    std::unique_ptr<fnd::HttpClient> http_;  // made on first use, answering on the main loop then
};

}  // namespace share
