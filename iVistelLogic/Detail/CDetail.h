// CDetail: logic module 10, everything a movie's detail page shows. Work is
// organised in detail sessions: a caller draws an id (one counter for the
// screens and the player), opens a session for a movie's detail or
// episode-list URL and sends its requests with that id. Every request of a
// session ends in exactly one answer, posted through the response bridge
// with a DetailReqParams as payload (the protocol centre takes and frees it):
// a request the proxy refuses is answered -1 at once.
//
// A removed session leaves the list at once (FindSession no longer sees it)
// and is destroyed when its last pending request has been answered, or at
// once with none pending. Replies are saved under the cache's
// "movie/<hash of the URL>/xml" folder, read back and parsed with the JSON
// reading rules; a reply they cannot convert is unreadable and answers -1.
// Pictures are saved under "movie/<movie id>/pic" (a movie's detail poster
// and its poster as a similar or related movie are one file) and answered
// at once when the file is already there.
//
// As the player's IMovieInfoHost the module keeps one guest, the last one
// given to it; answers reach it only while it is set and accepts the
// answer's guest id (CheckGuestId).
// Main thread only.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNModuleManager.h"
#include "iVistelLogic/DataProxy/CDataProxy.h"
#include "iVistelLogic/PlayerHost/IMovieInfoHost.h"
#include "iVistelLogic/PlayerHost/PlayerDetailRecords.h"

// Request tags of module 10; 5 names none.
enum DetailRequestTag : int {
    DETAIL_TAG_INFO = 0,
    DETAIL_TAG_COMMENTS = 1,
    DETAIL_TAG_EPISODES = 2,
    DETAIL_TAG_POSTER = 3,
    DETAIL_TAG_H_POSTER = 4,
    DETAIL_TAG_SIMILAR = 6,
    DETAIL_TAG_SIMILAR_POSTER = 7,
    DETAIL_TAG_COMMENT_POSTER = 8,
    DETAIL_TAG_RELATIVE_POSTER = 9,
};

#define DETAIL_RESULT_FAILED -1
#define DETAIL_HTTP_NOT_MODIFIED 304
#define DETAIL_COMMENT_HOST_KEY "ui.service.comment"  // the microblog comment service: scheme, host and port

// One movie of a session's similar list.
struct DetailSimilar {
    int32_t movieId = 0;
    int32_t contentType = 0;
    std::string title;
    float score = 0;
    std::string posterUrl;
};

// One microblog comment on the movie.
struct DetailComment {
    std::string text1;  // filled by nothing
    std::string content;
    std::string nickname;
    std::string pubTime;
    std::string avatarUrl;
    float number1 = 0;   // filled by nothing
    int32_t number2 = 0;
    int32_t userId = 0;
};

// The detail reply read into info (tags, directors and actors each gain one
// element); iphoneStatus gets "iphone_status" as text. False, info
// untouched, when a value does not convert.
bool DetailParseInfo(DetailInfo& info, const Json::Value& root, bool retina, std::string& iphoneStatus);
// An episode-list reply into info and episodes (replaced); false, both
// untouched, when a value does not convert.
bool DetailParseEpisodeList(DetailInfo& info, std::vector<DetailEpisode>& episodes, const Json::Value& root);
// "http://<api host>/api.php?movieid=<id>&type=<word>&mod=subdetail".
std::string BuildSubDetailApiUrl(int32_t movieId, int32_t contentType);
// The decimal text of the URL's string hash as unsigned: a cache folder name.
std::string DetailCacheName(const std::string& url);
// "http://<api host>/api.php?movieid=<id>&type=<word>&mod=relate": the similar list.
std::string BuildRelateApiUrl(int32_t movieId, int32_t contentType);
// The similar list of a reply's "data" (items, then actor_items, then
// director_items); false, list untouched, when a value does not convert.
bool DetailParseSimilars(std::vector<DetailSimilar>& list, const Json::Value& root);
// The comments of a reply's "data"/"weibo"; false, list untouched, when
// "data" is null or empty or a value does not convert.
bool DetailParseComments(std::vector<DetailComment>& list, const Json::Value& root);

class CDetail;

class DetailSession {
public:
    DetailSession(CDetail* owner, const std::string& detailUrl, int32_t id);
    ~DetailSession();
    DetailSession(const DetailSession&) = delete;
    DetailSession& operator=(const DetailSession&) = delete;

    void reqDetailInfos();
    void reqDetailEpisodes(const std::string& url, uint8_t forPlayer, int32_t guestId, int32_t episodeIndex);
    void reqSimilarData(int32_t sessionId, int32_t unused);
    void reqDetailComments();
    void reqDetailPoster();
    void reqHPoster();  // a prefetch: no answer
    void reqSimilarPoster(int32_t sessionId, int32_t movieId, const std::string& url);
    void reqCommentPoster(int32_t sessionId, int64_t userId, const std::string& url);
    void reqEpisodePoster(int32_t position);
    void reqRelatives();
    void reqRelativePoster(int32_t movieId);
    // The related list made afresh from the similar list.
    std::vector<DetailRelative>& BuildRelativeList();

    // The session's reply handler, by tag.
    void ReqDownloadDoneProc(int tag, ReqActionParamsType* request, int result);

    // An episode-list reply into the session's info and into episodes; false when unreadable.
    bool ParseEpisodeList(std::vector<DetailEpisode>& episodes, const Json::Value& root);

    int32_t id;
    int32_t episodesAfterDetail = 0;
    std::string detailUrl;
    DetailInfo info;
    std::vector<DetailEpisode> episodes;
    std::vector<DetailComment> comments;
    std::vector<DetailSimilar> similars;
    std::vector<DetailRelative> relatives;
    int32_t pending = 0;
    int32_t released = 0;

private:
    // False, owner kept, when the proxy refuses the request.
    bool send(std::unique_ptr<DetailReqParams>& owner, int tag, const std::string& url, const std::string& dir,
              const char* fileName);
    // The common answer steps: pending - 1, the result into the record, the post.
    void answer(const char* name, std::unique_ptr<DetailReqParams>& owner, int32_t result);
    void rspDetailInfos(std::unique_ptr<DetailReqParams>& owner, int32_t result);
    void onDetailReply(bool readable, const Json::Value& root, std::unique_ptr<DetailReqParams>& owner);
    int32_t onEpisodesReply(bool readable, const Json::Value& root);
    // The player's answer to its episode-list request.
    void answerPlayer(std::unique_ptr<DetailReqParams>& owner, int32_t result);
    // A picture into dir/poster.jpg: answered 0 at once when the file is
    // there (and cached is allowed), else fetched.
    void reqPicture(const char* name, int tag, std::unique_ptr<DetailReqParams>& owner, const std::string& url,
                    const std::string& dir, bool cached);

    CDetail* m_owner;
};

class CDetail : public IDataProxyCallBackTarget, public IMovieInfoHost, public QNWX::IQNModule {
public:
    ~CDetail() override;

    void ReqDownloadDoneProc(unsigned requestId, int tag, ReqActionParamsType* request, int result) override;
    int initModule() override;
    int uninitModule() override;

    // IMovieInfoHost: the player's side.
    int GetVodPlayInfo(DetailVodPlayInfo* pInfo) override;
    int ReqVodMovieInfo(DetailVodMovieInfo* pRequest, IMovieInfoGuest* pGuest) override;
    int NewDetailSessionId(int* pSessionId) override;
    int RemoveDetailSession(int nSessionId) override;
    int GetEpisodeInfo(int nSessionId, unsigned nPosition, std::string& title, std::string& attract) override;
    DetailInfo* GetDetailInfo(int nSessionId) override;
    std::vector<DetailEpisode>* GetEpisodeList(int nSessionId) override;
    void ReqEpisodePoster(int nSessionId, int nPosition, IMovieInfoGuest* pGuest) override;
    std::vector<DetailRelative>* GetRelativeList(int nSessionId) override;
    void ReqRelativePoster(int nSessionId, int nMovieId, IMovieInfoGuest* pGuest) override;
    void ClearMovieInfoGuest() override { m_guest = nullptr; }

    // The protocol centre's hand-over of posted answers to the guest; the
    // caller frees the records.
    void RspGetMovieInfoToGuest(DetailVodMovieInfo* pInfo);
    void RspEpisodePosterToGuest(DetailReqParams* pParams);
    void RspRelativePosterToGuest(DetailReqParams* pParams);

    int32_t GetGeneratedSessionId() { return ++m_sessionCounter; }
    DetailSession* CreateSession(const std::string& detailUrl, int32_t id) { return new DetailSession(this, detailUrl, id); }
    void AddSession(DetailSession* session) { m_sessions.push_back(session); }
    // A listed session; never a removed one.
    DetailSession* FindSession(int32_t id) const;
    const DetailInfo& GetSessionInfo(const DetailSession* session) const { return session->info; }
    const std::vector<DetailEpisode>& GetSessionEpisodes(const DetailSession* session) const {
        return session->episodes;
    }
    const std::vector<DetailComment>& GetSessionComments(const DetailSession* session) const {
        return session->comments;
    }
    const std::vector<DetailSimilar>& GetSessionSimilars(const DetailSession* session) const {
        return session->similars;
    }

    size_t ReleasedCount() const { return m_released.size(); }

private:
    void destroyIfDone(DetailSession* session);

    std::list<DetailSession*> m_sessions;  // owned, in order of opening
    std::list<DetailSession*> m_released;  // owned, removed but still waiting for answers
    IMovieInfoGuest* m_guest = nullptr;
    int32_t m_sessionCounter = 0;
};
