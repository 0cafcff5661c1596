// The history module's cloud play-history requests: list, delete, clear and
// poster pictures through the data proxy, and the owner record that travels
// with each request and is posted as the answer.
//
// Answers (each a heap HistoryReqParams that the protocol centre takes):
//   "rspHistoryInfos:"          list finished: result 0 with records, or -1
//   "rspDeleteServerHistory:"   delete finished: 0 or -1
//   "rspClearServerHistory:"    clear finished: 0 or -1
//   "rspHistoryPoster:"         poster present, fetched (0) or failed (the proxy's code)
//   "rspUpdateCachedRecords:"   right after a play report: 0 and the one cached record
// A request the data proxy refuses (empty URL, the same URL in flight) is
// answered -1 at once by the same selector.
//
// The list reply is read leniently: a missing or mistyped member reads as 0
// or an empty text, a "records" that is no array or a root that is no
// object as an empty list; only a reply that is not JSON fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "iVistelLogic/DataProxy/CDataProxy.h"
#include "iVistelLogic/History/HistoryRecords.h"

#define HISTORY_CLOUD_DIR "history/"
#define HISTORY_CLOUD_LIST_FILE "history.json"
#define HISTORY_POSTER_FILE "poster.jpg"
#define HISTORY_POSTER_PART_FILE "poster.part.jpg"  // the download until it is complete

// Request tags.
enum HistoryCloudTag : int {
    HISTORY_TAG_LIST = 0,
    HISTORY_TAG_DELETE = 1,
    HISTORY_TAG_CLEAR = 2,
    HISTORY_TAG_POSTER = 3,
};

class HistoryReqParams : public Destructable {
public:
    int32_t result = -1;
    int32_t id = 0;     // posters: the content id naming the folder
    int32_t index = 0;  // posters: the caller's row, returned unchanged
    std::string view_type;
    std::string local_path;
    std::vector<_HISTORY_SERVER_RECORD> records;
};

// The poster file of a content id and view type below the cache directory:
// history/[short/|music/][id]/pic/poster.jpg; an id of 0 or less and an
// unknown view type leave their parts out.
std::string HistoryPosterPath(const std::string& cacheDir, int contentId, const std::string& viewType);
// True when the path is one poster's own (a positive id and a known view
// type), so that a stored file may answer for it.
bool HistoryPosterIsOwn(int contentId, const std::string& viewType);

// The records of a saved list reply; -1 when it cannot be read or is not JSON.
int HistoryReadCloudList(const std::string& path, std::vector<_HISTORY_SERVER_RECORD>* records);
// The movie_type name of a content type; empty for an unknown one.
const char* HistoryMovieTypeName(int contentType);
