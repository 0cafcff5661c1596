// IMovieInfoHost: the one interface through which the player control asks the
// logic modules for what a playback needs. CDetail answers the online movie's
// detail and episodes (slots 0-9, 35), CAds the pre-roll ads (10, 35), CLocal
// the download tasks and their files (12-17, 34), CHistory the play records,
// favourites and player settings (18-33); CShare keeps every default. Each
// module overrides the operations of its own field only, so a host answers
// the others with 0, null or nothing, and GetVodTaskState with 1 (no task).
//
// Operations 1, 7, 9 and 10 start a request and return at once; the host keeps
// the guest and later, on the main thread, delivers the answer only when the
// guest's CheckGuestId accepts the request's guest id. ClearMovieInfoGuest
// makes the host forget its guest, so nothing reaches a closed player. All
// other operations answer on the caller's thread before returning.
//
// The records are the implementing modules' and the player control's; this
// interface only carries them, and none is owned by it. They are declared
// beside it: the detail's in PlayerDetailRecords.h, the local library's in
// PlayerLocalRecords.h, the ads' in PlayerAdsRecords.h, and the play
// records, the favourite and the player settings in PlayerRecords.h.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "iVistelLogic/PlayerHost/PlayerAdsRecords.h"
#include "iVistelLogic/PlayerHost/PlayerDetailRecords.h"
#include "iVistelLogic/PlayerHost/PlayerLocalRecords.h"
#include "iVistelLogic/PlayerHost/PlayerRecords.h"

// The player control's callback side; called on the main thread.
class IMovieInfoGuest {
public:
    // 1 when the id is this player's own serial number (the answer is its).
    virtual int CheckGuestId(int nGuestId) = 0;
    // The records are borrowed for the call.
    virtual void RspVodMovieInfoFromDetail(DetailVodMovieInfo* pInfo) = 0;
    virtual void RspEpisodePoster(DetailReqParams* pParams) = 0;
    virtual void RspRelativePoster(DetailReqParams* pParams) = 0;
    virtual void RspBeforeBatchAds(ReqBeforeBatchAdsParams* pRequest) = 0;

protected:
    ~IMovieInfoGuest() = default;  // never deleted through this interface
};

class IMovieInfoHost {
public:
    // Detail of an online movie (CDetail).
    // 0: the session exists (-1 otherwise); fills the episode's play URLs, titles and flags.
    virtual int GetVodPlayInfo(DetailVodPlayInfo*) { return 0; }
    // 0; the answer comes later through the guest's RspVodMovieInfoFromDetail.
    virtual int ReqVodMovieInfo(DetailVodMovieInfo*, IMovieInfoGuest*) { return 0; }
    virtual int NewDetailSessionId(int* /*pSessionId*/) { return 0; }
    virtual int RemoveDetailSession(int /*nSessionId*/) { return 0; }
    // 1 when the session and the position exist (both texts set), 0 otherwise.
    virtual int GetEpisodeInfo(int /*nSessionId*/, unsigned /*nPosition*/, std::string& /*title*/,
                               std::string& /*attract*/) {
        return 0;
    }
    virtual DetailInfo* GetDetailInfo(int /*nSessionId*/) { return nullptr; }
    virtual std::vector<DetailEpisode>* GetEpisodeList(int /*nSessionId*/) { return nullptr; }
    virtual void ReqEpisodePoster(int /*nSessionId*/, int /*nPosition*/, IMovieInfoGuest*) {}
    virtual std::vector<DetailRelative>* GetRelativeList(int /*nSessionId*/) { return nullptr; }
    virtual void ReqRelativePoster(int /*nSessionId*/, int /*nMovieId*/, IMovieInfoGuest*) {}

    // Pre-roll ads (CAds); the answer comes through RspBeforeBatchAds.
    virtual int ReqBeforeBatchAds(ReqBeforeBatchAdsParams*, IMovieInfoGuest*) { return 0; }
    virtual int ReservedHostSlot11() { return 0; }

    // Download tasks and their files (CLocal).
    virtual int GetLocalVodMovieInfo(LocalVodMovieInfo*) { return 0; }
    // A new list of the finished episodes, owned by the caller; null when there
    // is none. *pDownloading becomes 1 while one of the movie's tasks waits or runs.
    virtual std::list<_VISTEL_LOCAL_DOWNLOAD_TASK_INFO>* GetVodLocalEpisodes(int /*nMovieId*/,
                                                                             int* /*pDownloading*/) {
        return nullptr;
    }
    virtual int GetVodLocalFinishedCount(int /*nMovieId*/) { return 0; }
    virtual int GetLocalTaskMovieInfo(LocalTaskMovieInfo*) { return 0; }
    // The task's state, 2 to 5, when the episode has a download task; anything
    // else (the default 1 included) means it has none.
    virtual int GetVodTaskState(int /*nMovieId*/, int /*nEpisode*/, std::string& /*filePath*/) { return 1; }
    virtual void PauseAllTasks() {}

    // Play records, favourites and player settings (CHistory); 0 when found.
    virtual int GetVodPlayRecord(_PlayerVodRecord*) { return 0; }
    virtual int AddVodPlayRecord(_PlayerVodRecord*) { return 0; }
    virtual int GetFavorite(_HISTORY_FAVORITE_ITEM*) { return 0; }
    virtual int AddFavorite(_HISTORY_FAVORITE_ITEM*) { return 0; }
    virtual int RemoveFavorite(int* /*pMovieId*/) { return 0; }
    virtual int GetLocalPlayRecord(_PlayerLocalRecord*) { return 0; }
    virtual int AddLocalPlayRecord(_PlayerLocalRecord*) { return 0; }
    virtual int GetFilePlayRecord(_PlayerFileRecord*) { return 0; }
    virtual int AddFilePlayRecord(_PlayerFileRecord*) { return 0; }
    virtual int GetTaskPlayRecord(_PlayerFileRecord*) { return 0; }
    virtual int AddTaskPlayRecord(_PlayerFileRecord*) { return 0; }
    virtual int GetWebLocalPlayRecord(_PlayerWebLocalRecord*) { return 0; }
    virtual int AddWebLocalPlayRecord(_PlayerWebLocalRecord*) { return 0; }
    virtual int GetPlayerConfig(_PLayerConfigRecord*) { return 0; }
    virtual int SetPlayerConfig(_PLayerConfigRecord*) { return 0; }
    virtual int AddAdRecord(_AdRecord*) { return 0; }

    // Downloaded percentage of the episode's task, 100 when finished (CLocal).
    virtual int GetVodDownloadPercent(int /*nMovieId*/, int /*nEpisode*/) { return 0; }
    // The host forgets its stored guest (CDetail, CAds).
    virtual void ClearMovieInfoGuest() {}

protected:
    ~IMovieInfoHost() = default;  // never deleted through this interface
};
