// CMovieNotification: logic module 20, the movie-update subscription
// service. Four GET requests through the data proxy, each with the common
// keys (session id, product, app version, the run's client session number,
// OS version):
//   subscribe  "/subscribe?" + keys + "&subscribetime=<now>&movieid=<id>"  -> "subscribe.xml" (tag 3)
//   query      "/query?"     + keys + "&size=20"                          -> "query.xml"     (tag 0)
//   delete     "/delete?"    + keys + "&movieid=<id>&subid=<sub>"          -> "delete.xml"    (tag 1)
//   clear      "/clear?"     + keys                                       -> "clears.xml"    (tag 2)
// The replies are JSON (despite their names), saved in the cache's
// "MovieNotification/". Only the query's records have an effect: each one
// of a movie that is a favourite rewrites that favourite's episode, part,
// finished state, title and type in the history module (module 7); its URL,
// texts, poster, totals and score stay. No request is sent while the
// server setting is empty. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QN/QNModuleManager.h"
#include "iVistelLogic/DataProxy/CDataProxy.h"

#define MOVIE_NOTIFICATION_SERVER_KEY "movie_notification.server"          // scheme, host, port; no "/"
#define MOVIE_NOTIFICATION_SESSION_KEY "movie_notification.session_id"     // never logged
#define MOVIE_NOTIFICATION_SESSION_DEFAULT "51D7A0E94C2B86F3097DE1B5A64C28F0"
#define MOVIE_NOTIFICATION_DIR "MovieNotification"
#define MOVIE_NOTIFICATION_DEFAULT_MOVIE 10000

enum MovieNotificationTag {
    MOVIE_NOTIFICATION_TAG_QUERY = 0,
    MOVIE_NOTIFICATION_TAG_DELETE = 1,
    MOVIE_NOTIFICATION_TAG_CLEAR = 2,
    MOVIE_NOTIFICATION_TAG_SUBSCRIBE = 3,
};

// One record of a query reply: what it rewrites of a favourite.
struct MovieUpdateRecord {
    int32_t movieId = 0;
    int32_t movieType = 0;  // "movietype", a decimal text
    int32_t episodeIndex = 0;
    int32_t partIndex = 0;
    bool finished = false;  // "isupdate" not 0
    std::string title;
};

// The status of a reply ("code", "info") read by the JSON rules; false when
// the text is no JSON object or a member does not convert.
bool MovieNotificationReadStatus(const std::string& text);
// The records of a query reply, in order; false (out empty) when the text is
// no JSON object, "record" is no array, or any member of any record does not
// convert: the favourites then stay as they are.
bool MovieNotificationReadQuery(const std::string& text, std::vector<MovieUpdateRecord>& out);

class CMovieNotification : public QNWX::IQNModule, public IDataProxyCallBackTarget {
public:
    ~CMovieNotification() override;
    int initModule() override;
    int uninitModule() override;

    void query();
    void deleteItem(int movieId, int subId);
    void clearItems();
    void subscribe(int movieId);

    void ReqDownloadDoneProc(unsigned requestId, int tag, ReqActionParamsType* request, int result) override;

    // The reply readers; each takes a saved reply's path.
    void parseQuery(const std::string& path);
    void parseDelete(const std::string& path);
    void parseClear(const std::string& path);
    void parseSubscribe(const std::string& path);

    // "sessionid=...&logintype=Client&...&deviceversion=..."
    static std::string AppendBaseParams();

private:
    void request(const std::string& endpoint, const std::string& extra, const char* file, int tag);
};
