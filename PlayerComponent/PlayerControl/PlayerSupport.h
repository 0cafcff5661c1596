// What the player control needs of the platform: screen facts, the system
// version, the device's display-level limits, the caches folder, the main
// thread test and the download engine's peer id; the one-URL play lists;
// and the download-engine calls of preloading and of the ads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One map display level -> URL (or file path) per part of an episode.
using PlayerPartUrls = std::vector<std::map<int, std::string>>;

// Main screen's application frame, longer side first; 0, 0 without a screen.
void player_get_screen_size(int out[2]);
// The screen scale in both; 1, 1 when the screen has no scale.
void player_get_screen_scale(int out[2]);
// The system version in one process-wide buffer (at most 99 bytes kept),
// overwritten by each call; null when there is none.
const char* player_get_os_version();
// 1 when the text is not empty and holds only digits and ".".
int is_episode_number_text(const char* text);
// Library/Caches/tmp/ under the data root, made when missing, copied with its
// terminator when shorter than size; 0, or -1 when it does not fit or cannot
// be made.
int player_get_cache_tmp_dir(char* buffer, size_t size);
// Display levels 3 and 4 by the device model ("hw.machine").
int device_allows_level3();
int device_allows_level4();
// The same rules for a given model text.
int machine_allows_level3(const char* machine);
int machine_allows_level4(const char* machine);
// 1 on the installed main loop's thread.
int is_main_thread();
// The engine's peer id, kept after the first real answer; "" while it has
// none (null, or its placeholder "000000000000000V").
void get_cached_peer_id(std::string* out);

// A single-URL source of the player control: the URL (or file path) and,
// for a cloud file, the second URL.
struct PlayerUrlSource {
    std::string url;
    std::string url2;
};
// Each appends one map to parts and returns 0.
int make_local_file_url_map(const PlayerUrlSource& src, PlayerPartUrls* parts);  // {2: path}
int make_share_file_url_map(const PlayerUrlSource& src, PlayerPartUrls* parts);  // {2: URL}
int make_carousel_url_map(const PlayerUrlSource& src, PlayerPartUrls* parts);    // {2: URL}
int make_farcel_url_map(const PlayerUrlSource& src, PlayerPartUrls* parts);      // {2: url, 3: url2}, non-empty ones
int make_farcel_help_url_map(const PlayerUrlSource& src, PlayerPartUrls* parts); // {2: URL}
int make_web_url_map(const PlayerUrlSource& src, PlayerPartUrls* parts);         // {2: URL}

// Starts the URL's task, or creates a VOD task for it; a 3173 (disk low)
// empties the VOD cache and tries that call once more. Unless that still
// answers 3173 the task is run at once and that result is returned.
int preload_start_task(const char* url, uint32_t* taskId);
// Resumes the URL's task when one exists and, unless the resume answered
// 3173, runs it. Always 1.
int preload_resume_task(const char* url, uint32_t* taskId);
int preload_stop_task(uint32_t taskId);
// A download task for an ad, created paused; the engine's result.
int ad_create_task(const char* url, uint32_t* taskId);
