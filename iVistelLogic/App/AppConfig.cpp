/*
 * Turns the service's JSON configuration into one _APP_CONFIG_DATA record and fills that record
 * with built-in defaults. Both parse functions go through ApplyReply, which works on a copy and
 * writes it back only when every member has converted, so the caller's record is never half
 * updated. Two tables pair plain keys with their fields, while ReadLoadingGif takes the one member
 * that may be a text or an object. SetDefaultAppConfig builds its URLs from the bases it is given,
 * so they must be read with ReadAppServiceBases while the engine is up, or the URLs come out
 * empty.
 */
#include "iVistelLogic/App/AppConfig.h"

#include <cstring>

#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/QNJsonRules.h"

namespace {

// An empty base must give an empty text: the path alone would be a non-empty URL without a host,
// and it would no longer count as "not configured".
std::string Url(const std::string& base, const char* path) { return base.empty() ? std::string() : base + path; }

struct IntMember {
    const char* key;
    int32_t _APP_CONFIG_DATA::*field;
};
// ApplyReply reads just the integer keys listed here; a new integer setting needs its field and a
// row in this table.
const IntMember kIntMembers[] = {
    {"enable_p2p_level", &_APP_CONFIG_DATA::enable_p2p_level},
    {"enable_disk_flag", &_APP_CONFIG_DATA::enable_disk_flag},
    {"high_quality_flag", &_APP_CONFIG_DATA::high_quality_flag},
    {"loading_min_timeout", &_APP_CONFIG_DATA::loading_min_timeout},
    {"loading_max_timeout", &_APP_CONFIG_DATA::loading_max_timeout},
    {"download_enable_cdn", &_APP_CONFIG_DATA::download_enable_cdn},
    {"download_speed", &_APP_CONFIG_DATA::download_speed},
    {"download_enable_cdn_threshold", &_APP_CONFIG_DATA::download_enable_cdn_threshold},
    {"download_disable_cdn_threshold", &_APP_CONFIG_DATA::download_disable_cdn_threshold},
    {"play_video_ads_span", &_APP_CONFIG_DATA::play_video_ads_span},
    {"ads_show_counts", &_APP_CONFIG_DATA::ads_show_counts},
    {"ads_fetched_timeout", &_APP_CONFIG_DATA::ads_fetched_timeout},
    {"bgdownload", &_APP_CONFIG_DATA::bgdownload},
};

struct TextMember {
    const char* key;
    char (_APP_CONFIG_DATA::*field)[APP_CONFIG_TEXT_SIZE];
};
const TextMember kTextMembers[] = {
    {"user_bg", &_APP_CONFIG_DATA::user_bg},
    {"loading_bg", &_APP_CONFIG_DATA::loading_bg},
    {"loading_retina_bg", &_APP_CONFIG_DATA::loading_retina_bg},
    {"ip_check_url", &_APP_CONFIG_DATA::ip_check_url},
};

// "loading_gif": a text is the URL alone; otherwise an object's members.
bool ReadLoadingGif(const Json::Value& gif, _APP_CONFIG_DATA& config) {
    std::string url;
    if (gif.isString()) {
        SetAppConfigText(config.loading_gif_url, gif.asString());
        // The text form carries no position, so the zeros also replace the default place of 93,
        // 429.
        config.loading_gif_visible = config.loading_gif_left = config.loading_gif_top = 0;
        return true;
    }
    Json::Value member;
    bool visible = false;
    // Members are stored as they are read, so a failure at "top" leaves "left" already changed.
    // That is harmless because config is ApplyReply's copy, which is dropped on false.
    if (!QNJsonMember(gif, "url", member) || !QNJsonText(member, url)) return false;
    if (!QNJsonMember(gif, "visible", member) || !QNJsonTruth(member, visible)) return false;
    if (!QNJsonMember(gif, "left", member) || !QNJsonInt(member, config.loading_gif_left)) return false;
    if (!QNJsonMember(gif, "top", member) || !QNJsonInt(member, config.loading_gif_top)) return false;
    SetAppConfigText(config.loading_gif_url, url);
    config.loading_gif_visible = visible ? 1 : 0;
    return true;
}

int ApplyReply(const Json::Value& root, _APP_CONFIG_DATA& config) {
    if (!root.isObject()) return 0;
    _APP_CONFIG_DATA next = config;
    // A key the reply lacks is read as a null value and stored as 0: a reply without
    // "download_speed" turns the default 500 into 0 and does not keep it.
    for (const IntMember& m : kIntMembers)
        if (!QNJsonInt(root.get(m.key, Json::Value()), next.*m.field)) return 0;
    for (const TextMember& m : kTextMembers) {
        std::string text;
        if (!QNJsonText(root.get(m.key, Json::Value()), text)) return 0;
        SetAppConfigText(next.*m.field, text);
    }
    if (!ReadLoadingGif(root.get("loading_gif", Json::Value()), next)) return 0;
    // Has to follow the text table, which fills both fields. They have the same size, so the copy
    // brings the closing NUL along.
    if (next.loading_retina_bg[0] == '\0') std::memcpy(next.loading_retina_bg, next.loading_bg, APP_CONFIG_TEXT_SIZE);
    config = next;
    return 1;
}

}  // namespace

AppServiceBases ReadAppServiceBases() {
    return {QNLogicSetting("ui.service.config"), QNLogicSetting("ui.service.version"), QNLogicSetting("ui.service.picture"),
            QNLogicSetting("ui.service.region")};
}

void SetAppConfigText(char (&field)[APP_CONFIG_TEXT_SIZE], const std::string& text) {
    size_t length = std::min(text.size(), size_t{APP_CONFIG_TEXT_SIZE - 1});
    // Clearing the whole field first ends the text and removes the tail of a longer old one. A
    // text of 300 bytes keeps its first 255, and byte 255 stays NUL.
    std::memset(field, 0, APP_CONFIG_TEXT_SIZE);
    std::memcpy(field, text.data(), length);
}

// Since user_bg is left as it is, a new record must be zeroed before its first call here.
void SetDefaultAppConfig(_APP_CONFIG_DATA& config, const AppServiceBases& bases) {
    config.enable_p2p_level = 0;
    config.enable_disk_flag = 0;
    config.high_quality_flag = 0;
    config.default_volume = 100;
    config.download_enable_cdn = 1;
    config.download_speed = 500;
    config.download_enable_cdn_threshold = 10;
    config.download_disable_cdn_threshold = 18;
    config.loading_min_timeout = 2;
    config.loading_max_timeout = 5;
    SetAppConfigText(config.loading_bg, Url(bases.picture, "/image/loading_i.png"));
    SetAppConfigText(config.loading_retina_bg, Url(bases.picture, "/image/loading_i2.png"));
    SetAppConfigText(config.loading_gif_url, Url(bases.picture, "/image/loading.gif"));
    config.loading_gif_visible = 0;
    config.loading_gif_left = 93;
    config.loading_gif_top = 429;
    config.update_poster_time_span = 86400;
    config.play_video_ads_span = 1;
    SetAppConfigText(config.ip_check_0, Url(bases.region, "/country/ip.js"));
    SetAppConfigText(config.ip_check_url, Url(bases.region, "/tbl/get_status_xml.php"));
    config.ads_show_counts = 3;
    config.ads_fetched_timeout = 15;
    config.bgdownload = 0;
}

int ParseAppConfigText(const std::string& text, _APP_CONFIG_DATA& config) {
    Json::Value root;
    return QNJsonParse(text, root) ? ApplyReply(root, config) : 0;
}

int ParseAppConfigFile(const std::string& path, _APP_CONFIG_DATA& config) {
    Json::Value root;
    return QNJsonParseFile(path, root) ? ApplyReply(root, config) : 0;
}
