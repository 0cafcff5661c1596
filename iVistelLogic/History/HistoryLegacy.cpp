// The one-time move of the play records that earlier versions kept in three
// tree-record files of the cache directory, and the rewrite of absolute
// Documents paths in the file play records at every start.
//
// Each file's children carry one fixed-size record each (little-endian
// 32-bit numbers, texts ending at their first NUL or their field's end):
//   history_vod_play.dat    92 bytes: movie, episode, part, second, state,
//                           display level, skip header, title (64)
//   history_local_play.dat  20 bytes: movie, episode, part, second, state
//   history_wifi_play.dat   2,100 bytes (version 2): path (1,024), second,
//                           state, subtitle option, subtitle path (1,064);
//                           1,032 bytes (version 1): path, second, state
// A file is deleted once every record is in the database. A record the
// writers refuse (movie 0) is passed over; a failed write or an unreadable
// file keeps the file for the next start, and the setting that ends the
// upgrade is set only when no file is left to try.
#include <cstdio>
#include <string_view>

#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/History/HistorySql.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "manager/dxe_interface.h"
#include "platform/zs_codec.h"
#include "platform/zs_file.h"

namespace {

#define LEGACY_VOD_SIZE 92u
#define LEGACY_VOD_TITLE_SIZE 64u
#define LEGACY_LOCAL_SIZE 20u
#define LEGACY_WIFI_V2_SIZE 2100u
#define LEGACY_WIFI_V1_SIZE 1032u
#define LEGACY_WIFI_PATH_SIZE 1024u
#define LEGACY_WIFI_SUBTITLE_SIZE 1064u
#define LEGACY_OLD_CONTAINER "/private/var/mobile/Applications/"

int Word(const std::string& blob, size_t offset) {
    return static_cast<int>(zs_le32_at(reinterpret_cast<const uint8_t*>(blob.data()) + offset));
}

std::string Text(const std::string& blob, size_t offset, size_t size) {
    std::string_view field(blob.data() + offset, size);
    return std::string(field.substr(0, field.find('\0')));
}

bool AllOfSize(const std::vector<std::string>& blobs, size_t size) {
    for (const std::string& blob : blobs)
        if (blob.size() != size) return false;
    return true;
}

// A refused record (DXE_ERR_INVALID_ARG) is passed over; any other failure stops.
bool Written(int result) { return result == 0 || result == DXE_ERR_INVALID_ARG; }

}  // namespace

int CHistory::LegacyStep(const char* file, const std::function<int(const std::vector<std::string>&)>& move) {
    const std::string path = std::string(CQNLogicKits::getCacheDir()) + file;
    bool moved = qn_move_legacy_tree(path, [&move](const QNTreeEntries& entries) {
        std::vector<std::string> blobs;
        blobs.reserve(entries.size());
        for (const auto& entry : entries) blobs.push_back(entry.second);
        return move(blobs) == 0;
    });
    if (!moved) {
        std::printf("the old records of %s stay for the next start\n", file);
        return -1;
    }
    return 0;
}

int CHistory::UpgradeLegacyFiles() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!CQNLogicKits::getCacheDir()) return -1;
    int failed = 0;
    failed |= LegacyStep(HISTORY_LEGACY_VOD_FILE, [this](const std::vector<std::string>& blobs) {
        if (!AllOfSize(blobs, LEGACY_VOD_SIZE)) return -1;
        for (const std::string& blob : blobs) {
            _HISTORY_VOD_RECORD record;
            record.movie_id = Word(blob, 0);
            record.episode_index = Word(blob, 4);
            record.part_index = Word(blob, 8);
            record.play_second = Word(blob, 12);
            record.play_state = Word(blob, 16);
            record.display_lever = Word(blob, 20);
            record.skip_header = Word(blob, 24);
            record.title = Text(blob, 28, LEGACY_VOD_TITLE_SIZE);
            record.movie_type = -1;
            if (!Written(InsertVodRecord(&record))) return -1;
        }
        return 0;
    });
    failed |= LegacyStep(HISTORY_LEGACY_LOCAL_FILE, [this](const std::vector<std::string>& blobs) {
        if (!AllOfSize(blobs, LEGACY_LOCAL_SIZE)) return -1;
        for (const std::string& blob : blobs) {
            _HISTORY_LOCAL_RECORD record;
            record.movie_id = Word(blob, 0);
            record.episode_index = Word(blob, 4);
            record.part_index = Word(blob, 8);
            record.play_second = Word(blob, 12);
            record.play_state = Word(blob, 16);
            record.path_and_name = " ";
            if (!Written(InsertLocalRecord(&record))) return -1;
        }
        return 0;
    });
    failed |= LegacyStep(HISTORY_LEGACY_WIFI_FILE, [this](const std::vector<std::string>& blobs) {
        size_t size = 0;  // the version: the last child of one of the two sizes
        for (auto blob = blobs.rbegin(); blob != blobs.rend() && size == 0; ++blob)
            if (blob->size() == LEGACY_WIFI_V2_SIZE || blob->size() == LEGACY_WIFI_V1_SIZE) size = blob->size();
        if (size == 0 || !AllOfSize(blobs, size)) return -1;
        for (const std::string& blob : blobs) {
            const std::string oldPath = Text(blob, 0, LEGACY_WIFI_PATH_SIZE);
            if (size == LEGACY_WIFI_V2_SIZE && oldPath.find(LEGACY_OLD_CONTAINER) != std::string::npos) continue;
            const size_t documents = oldPath.find("Documents/");
            _HISTORY_WIFI_RECORD record;
            record.relative_path = documents == std::string::npos ? oldPath : oldPath.substr(documents);
            record.play_second = Word(blob, 1024);
            record.play_state = Word(blob, 1028);
            if (size == LEGACY_WIFI_V2_SIZE) {
                record.subtitle_option = Word(blob, 1032);
                record.subtitle_path = Text(blob, 1036, LEGACY_WIFI_SUBTITLE_SIZE);
            }
            if (!Written(InsertWifiRecordRelative(&record))) return -1;
            std::printf("moved the file record %s as %s\n", oldPath.c_str(), record.relative_path.c_str());
        }
        return 0;
    });
    if (failed) return -1;
    dxe_settings_set_bool(HISTORY_UPGRADED_KEY, 1);
    return 0;
}

void CHistory::MigrateFilePaths() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const char* documents = CQNLogicKits::getDocumentsDir();
    if (!documents || !m_db) return;
    const std::string prefix = documents;
    const size_t keep = prefix.size() >= 9 ? prefix.size() - 9 : 0;  // where "Documents" begins
    std::vector<std::string> paths;
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, "select relative_path from wifi_history_table", -1, &statement, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(statement, 0);
                std::string path = text ? reinterpret_cast<const char*>(text) : "";
                if (path.compare(0, prefix.size() + 1, prefix + "/") == 0) paths.push_back(std::move(path));
            }
        }
        sqlite3_finalize(statement);
    }
    for (const std::string& path : paths)
        UpdateTable({"update wifi_history_table set relative_path = ? where relative_path = ?", {path.substr(keep), path}});
}
