// iPhoneLocalFolderData and iPhoneLocalMovieData: the local library's row
// models. A model holds the ids the local module lists and copies of the
// fields it answers; load() reads them once through the protocol centre
// (again after loaded is set back to false). A missing module leaves zeros,
// false and empty texts. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "host/foundation/object.h"

// The local module's list types.
enum LocalListType : int32_t {
    kLocalListUSB = 0,        // the USB transfer folder (Documents)
    kLocalListWifi = 1,       // files received over Wi-Fi
    kLocalListSubtitle = 2,   // subtitle files, never listed by the screens
    kLocalListSeries = 3,     // series download folders
    kLocalListEpisode = 4,    // the episodes inside one series folder
    kLocalListSingle = 5,     // single downloaded movies
    kLocalListShare = 6,      // downloads from computers on the local network
    kLocalListCloud = 7,      // downloads from the cloud space
};

// Download states of items and folders; any other value shows as failed.
enum LocalTaskStatus : int32_t {
    kLocalWaiting = 0,
    kLocalRunning = 1,
    kLocalPaused = 2,
    kLocalFinished = 3,
    kLocalFailed = 4,
};

// The folder id of a transfer kind's own root entry.
inline constexpr int32_t kLocalRootFolderId = -1;

class iPhoneLocalFolderData : public fnd::Subclass<iPhoneLocalFolderData> {
public:
    static const fnd::Class& class_info();  // "iPhoneLocalFolderData"

    void load();

    bool loaded = false;
    bool bChecked = false;    // marked for deletion in edit mode
    int32_t folderId = 0;     // series: its movie id; transfer folder: the module's id
    std::string path;         // poster image path, or ""
    std::string name;
    int32_t movieNumber = 0;  // items in the folder
    int32_t status = 0;       // transfer folders are always finished
    int32_t type = 0;         // kLocalListUSB or kLocalListSeries
    int32_t movieType = 0;    // catalogue movie type of a series
    uint64_t totalSize = 0;   // USB folders only
};

class iPhoneLocalMovieData : public fnd::Subclass<iPhoneLocalMovieData> {
public:
    static const fnd::Class& class_info();  // "iPhoneLocalMovieData"

    // False when the module answered nothing for the item (it is gone).
    bool load();
    // Received files (USB, Wi-Fi, subtitles) are always finished.
    static bool isReceivedType(int32_t type) { return type == kLocalListUSB || type == kLocalListWifi || type == kLocalListSubtitle; }

    bool seen = false;        // watched, by the play history
    bool loaded = false;
    bool bChecked = false;
    int32_t type = 0;
    int32_t movieId = 0;      // catalogue movie id (types 4, 5), else the module's item id
    int32_t episodeId = 0;    // episode index (types 4, 5), else 0
    std::string path;         // poster image path, may be ""
    std::string name;
    int32_t status = 0;
    uint32_t localTaskId = 0;
    std::string filePath;     // directory of the file; filePath + name is the file
    int32_t downloadedTimeInterval = 0;  // whole seconds since 1970 at the last load
    uint32_t downloadingRate = 0;        // bytes per second
    uint64_t totalSize = 0;
    uint64_t downloadSize = 0;
};
