// The history module's records: one row of each table of "history_play.db"
// as it is read and written, the entries the history and favourites screens
// read, and the cloud play-history record. Integers are 32-bit unless noted,
// texts std::string; paths are absolute in memory (the database keeps them
// relative to the home directory).
#pragma once

#include <cstdint>
#include <string>

// play_state values; 0 is refused by the writers.
enum HistoryPlayState : int {
    HISTORY_PLAY_WATCHING = 1,
    HISTORY_PLAY_FINISHED = 2,
};

#define HISTORY_MAX_EPISODE 4096  // the highest episode index a record may carry

// The key of a VOD, local or favourite lookup; episode -1 means any.
struct HistoryRecordKey {
    int movie_id = 0;
    int episode_index = 0;
};

// vod_history_table. Sub id, length and device type are no columns: only the
// cloud play report fills them.
struct _HISTORY_VOD_RECORD {
    int64_t id = 0;
    int movie_id = 0;
    int sub_id = 0;
    int episode_index = 0;
    int part_index = 0;
    int play_second = 0;
    int length = 0;
    int movie_type = 0;  // -1 for rows older than the column
    int play_state = 0;
    int display_lever = 0;  // the definition level played at
    int skip_header = 0;
    int time = 0;  // seconds since 1970 of the write
    int remove_bookmark = 0;  // 1: the user cleared the bookmarks, do not resume
    std::string title;
    std::string play_url;
    std::string short_intro;
    std::string poster_path;
    std::string device_type;
};

// local_history_table: a downloaded episode, keyed by movie and episode.
struct _HISTORY_LOCAL_RECORD {
    int64_t id = 0;
    int movie_id = 0;
    int episode_index = 0;
    int part_index = 0;
    int play_second = 0;
    int play_state = 0;
    std::string path_and_name;  // stored as given
    int time = 0;
    int remove_bookmark = 0;
};

// wifi_history_table: a local file, keyed by its path.
struct _HISTORY_WIFI_RECORD {
    int64_t id = 0;
    std::string relative_path;  // absolute in memory
    int play_second = 0;
    int play_state = 0;
    int time = 0;
    int remove_bookmark = 0;
    int subtitle_option = 0;
    std::string subtitle_path;  // absolute in memory, or empty
};

// favorite_history_table, and movie_update_history_table read the same way.
struct _HISTORY_FAVORITE_RECORD {
    int64_t id = 0;
    int movie_id = 0;
    int episode_index = 0;
    int part_index = 0;
    int play_second = 0;
    int movie_type = 0;
    int episode_total = 0;
    int episode_count = 0;
    int display_type = 0;
    int play_state = 0;
    int display_lever = 0;
    int skip_header = 0;
    int time = 0;
    int remove_bookmark = 0;
    std::string title;
    std::string play_url;
    std::string short_intro;
    std::string poster_path;
    double score = 0;
};

// search_history_table.
struct _HISTORY_SEARCH_RECORD {
    int64_t id = 0;
    std::string film_name;
    int time = 0;
};

// One entry of the play-history list.
struct _HISTORY_PLAY_INFO {
    std::string unused;  // left empty
    std::string title;
    std::string progress;  // FormatProgressText
    int movie_id = 0;
    int movie_type = 0;
    int episode_index = 0;
    bool finished = false;
    std::string play_url;
    int time = 0;
};

// One entry of the favourites or the movie-update list.
struct _HISTORY_FAVORITE_INFO {
    std::string unused;  // left empty
    std::string title;
    std::string progress;
    std::string play_url;
    int movie_id = 0;
    int movie_type = 0;
    int episode_index = 0;
    bool finished = false;
    int episode_total = 0;
    int episode_count = 0;
    int display_type = 0;
    double score = 0;
};

// One cloud play-history record.
struct _HISTORY_SERVER_RECORD {
    uint64_t record_id = 0;
    uint32_t movie_id = 0;
    uint32_t sub_id = 0;
    uint32_t episode_id = 0;
    uint32_t part_index = 0;
    uint32_t video_id = 0;  // the id of a "short" record
    uint32_t charge = 0;
    uint32_t album_id = 0;  // the id of a "music" record
    uint32_t movie_timing = 0;  // the position reached, seconds
    uint32_t movie_length = 0;
    uint32_t copyright = 0;
    int64_t play_time = 0;
    std::string movie_title;
    std::string view_type;  // "long", "short" or "music"
    std::string movie_type;
    std::string chapter_name;
    std::string screenshot;
    std::string device_type;
    std::string vod_address;
    std::string resolution;
    std::string poster_name;
};
