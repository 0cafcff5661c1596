// The application configuration: switches, thresholds, time-outs and picture
// URLs that the service sends at every launch ("app_config.json", kept as
// "app_config.xml" in the configuration directory although it is JSON), held
// by the application module in one record with built-in defaults.
//
// The service's bases (scheme, host and port; "https://" allowed) are
// settings of the engine's store, empty unless a deployment names them:
//   "ui.service.config"   configuration server: app_config, main frame, probe
//   "ui.service.version"  version server
//   "ui.service.picture"  picture server of the default loading pictures
//   "ui.service.region"   region service of the region check
// An empty base gives empty URLs, which are never requested.
#pragma once

#include <cstdint>
#include <string>

#define APP_CONFIG_TEXT_SIZE 256  // a text field: at most 255 bytes and its NUL
#define APP_CONFIG_FILE_NAME "app_config.xml"

struct AppServiceBases {
    std::string config;
    std::string version;
    std::string picture;
    std::string region;
};

struct _APP_CONFIG_DATA {
    int32_t enable_p2p_level;
    int32_t enable_disk_flag;
    int32_t high_quality_flag;
    int32_t default_volume;                // no key
    int32_t download_enable_cdn;           // the engine's CDN mode switch
    int32_t download_speed;
    int32_t download_enable_cdn_threshold;
    int32_t download_disable_cdn_threshold;
    int32_t loading_min_timeout;           // seconds: the main frame's shortest wait
    int32_t loading_max_timeout;           // seconds: its longest wait
    char loading_bg[APP_CONFIG_TEXT_SIZE];
    char loading_retina_bg[APP_CONFIG_TEXT_SIZE];
    char loading_gif_url[APP_CONFIG_TEXT_SIZE];
    int32_t loading_gif_visible;
    int32_t loading_gif_left;
    int32_t loading_gif_top;
    int32_t update_poster_time_span;       // no key
    int32_t play_video_ads_span;
    char ip_check_0[APP_CONFIG_TEXT_SIZE]; // the region check's URL; no key
    char ip_check_url[APP_CONFIG_TEXT_SIZE];
    int32_t ads_show_counts;
    int32_t ads_fetched_timeout;
    char user_bg[APP_CONFIG_TEXT_SIZE];    // the user centre's background picture; defaults leave it
    int32_t bgdownload;                    // 1: background download enabled
};

// The service's bases as the engine's store holds them (empty while the engine is down).
AppServiceBases ReadAppServiceBases();

// Writes every default but user_bg; the default URLs are the bases' paths.
void SetDefaultAppConfig(_APP_CONFIG_DATA& config, const AppServiceBases& bases);

// Reads a configuration reply into config: 1 when it was JSON with an object
// and every member converted (every field with a key is then set, a missing
// member storing 0 or ""), 0 otherwise with config unchanged. Texts are cut
// to 255 bytes; an empty loading_retina_bg takes loading_bg.
int ParseAppConfigText(const std::string& text, _APP_CONFIG_DATA& config);
int ParseAppConfigFile(const std::string& path, _APP_CONFIG_DATA& config);

// Replaces a text field's content, cut to 255 bytes.
void SetAppConfigText(char (&field)[APP_CONFIG_TEXT_SIZE], const std::string& text);
