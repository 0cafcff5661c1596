// ZVProtoCenter: the app's protocol centre, the one object through which
// screens and the shell reach the logic modules. It holds no state of its own
// (every value is read from a module at the moment of the call) and defines
// its operations in groups, one source per group (ZVProtoCenter+Group.cpp,
// beside the group's module). Every operation is a member declared below,
// and each group's table (addGroupOps) is one def("selector:", &member) row
// per operation.
//
// Facade rules of every group (helpers in ZVProtoCenterKits.h):
// - a request or get looks its module up by id each time and does nothing
//   (nil) when the module is not loaded;
// - a response operation takes its record out of the payload exactly once,
//   builds its result from it and frees it, on success and failure alike;
// - texts cross as UTF-8; a field that is not valid UTF-8 becomes an empty text.
#pragma once

#include <memory>

#include "QN/QNProtoCenter.h"
#include "host/foundation/object.h"

struct _APP_CONFIG_DATA;
namespace fnd {
class InterfaceSource;
}

class ZVProtoCenter : public fnd::Subclass<ZVProtoCenter, QNProtoCenter> {
public:
    static const fnd::Class& class_info();
    using Ops = fnd::Class::Builder<ZVProtoCenter>;

    // Class body: alert hooks, the app's and the network's events.
    fnd::Value qn_willShowAlertView(const fnd::Value& alert);
    fnd::Value qn_willDismissClickedAlertView(const fnd::Value& param);
    void checkNewIPToUpdateDomain(const fnd::Value& address);
    fnd::Value onNetworkChanged(const fnd::Value& param);
    fnd::Value onAppStateChanged(const fnd::Value& state);

    // AppMisc: disk space, play-ads parameters, the region check.
    fnd::Value getRemainSpaceSize(const fnd::Value&);
    fnd::Value getTotalSpaceSize(const fnd::Value&);
    fnd::Value getPlayAdsParams(const fnd::Value&);
    fnd::Value getIsAboardIp(const fnd::Value&);
    void requestCheckAbroadIP(const fnd::Value&);
    fnd::Value rspCheckAbroadIP(const fnd::Value& payload);
    fnd::Value rspGotAbroadURL(const fnd::Value& payload);

    // Poster: the launch sequence's facts of module 0, the launch pictures
    // and ads of the poster module (module 1).
    fnd::Value isFirstLaunch(const fnd::Value&);
    fnd::Value hasGotMainFrame(const fnd::Value&);
    fnd::Value useDefaultMainFrame(const fnd::Value&);
    fnd::Value onAppEnterForeground(const fnd::Value&);
    void rspStartPosterLoading(const fnd::Value&);
    void rspEndPosterLoading(const fnd::Value&);
    fnd::Value getPosterInfo(const fnd::Value&);
    void rspGotBigPosterAds(const fnd::Value&);
    void reqLaunchPosterAds();
    void requestLoadingPics();
    void requestLaunchAdsPoster();
    fnd::Value rspGotLaunchPosterAds(const fnd::Value&);
    fnd::Value getLocalLaunchPosterAdsInfo();
    fnd::Value getAppInfo();

    // Recommend: the recommendation module (module 2).
    fnd::Value getRcmmdTitle(const fnd::Value&);
    void reqRefreshRcmmd(const fnd::Value&);
    fnd::Value rspRefreshRcmmd(const fnd::Value& payload);
    fnd::Value getRcmmdInfos(const fnd::Value&);
    fnd::Value getRcmmdInfosByIndex(const fnd::Value& index);
    fnd::Value getRcmmdLunboMovieList(const fnd::Value& index);
    fnd::Value getRcmmdMovieList(const fnd::Value& index);
    fnd::Value getRcmmdAds(const fnd::Value& param);
    fnd::Value rspRcmmdGotAds(const fnd::Value&);
    void reqRcmmdPoster(const fnd::Value& param);
    fnd::Value rspRcmmdPoster(const fnd::Value& payload);
    void reqRcmmdBigPoster(const fnd::Value& param);
    fnd::Value rspRcmmdBigPoster(const fnd::Value& payload);
    fnd::Value getMoviePosterPath(const fnd::Value& param);
    void cleanRcmmdTab(const fnd::Value&);

    // Channel: the channels of module 3, the channel bar's title pictures (module 0).
    fnd::Value getChannelTitles(const fnd::Value&);
    void requestChannelTitlePoster(const fnd::Value& param);
    fnd::Value rspChannelTitlePoster(const fnd::Value& payload);
    void reqRefreshChannel(const fnd::Value& index);
    fnd::Value rspRefreshChannel(const fnd::Value& payload);
    fnd::Value getChannelOrders(const fnd::Value& index);
    fnd::Value getChannelFilters(const fnd::Value& index);
    fnd::Value getChannelClassifyFilterBtnInfo(const fnd::Value& index);
    fnd::Value getChannelDisplayInfo(const fnd::Value& index);
    void reqChannelMovieList(const fnd::Value& param);
    fnd::Value rspChannelMovieList(const fnd::Value& payload);
    void reqChannelPoster(const fnd::Value& param);
    fnd::Value rspChannelPoster(const fnd::Value& payload);
    void cleanChannelTab(const fnd::Value& index);
    fnd::Value getSelectedFilterDescrition(const fnd::Value& param);

    // Link: the link-module tabs of module 13.
    fnd::Value getLinkModuleInfoByType(const fnd::Value& which);
    fnd::Value rspGotLinkModuleIcons(const fnd::Value& payload);

    // User: the account module (module 9), the cloud space figures and the
    // user centre's background picture (module 0).
    fnd::Value reqLogin(const fnd::Value& param);
    void logout(const fnd::Value&);
    fnd::Value isLogined(const fnd::Value&);
    fnd::Value isVip(const fnd::Value&);
    fnd::Value userId(const fnd::Value&);
    fnd::Value getUserInfoById(const fnd::Value&);
    fnd::Value getMemberInfo(const fnd::Value&);
    fnd::Value getFarCelSpaceInfo(const fnd::Value&);
    fnd::Value getPresetAccountInfo(const fnd::Value&);
    fnd::Value getUserBackgroundPoster(const fnd::Value&);
    fnd::Value rspMemberLoginEvent(const fnd::Value& payload);
    fnd::Value rspLoginResult(const fnd::Value& payload);
    fnd::Value rspUserBackgroundPoster(const fnd::Value& payload);

    // Farcel: the cloud module's lists (module 14) and cloud file downloads (module 6).
    void reqFarcelTaskList(const fnd::Value&);
    void reqFarcelFileList(const fnd::Value& id);
    void reqFarcelFilePicture(const fnd::Value& param);
    fnd::Value getFarcelTaskInfo(const fnd::Value& id);
    void reqFarcelUrl(const fnd::Value& id);
    void reqFarcelDownloadFile(const fnd::Value& param);
    void requestRealFarcelInfo(const fnd::Value&);
    fnd::Value rspRequestFarcelTaskList(const fnd::Value& payload);
    fnd::Value rspRequestFarcelFileList(const fnd::Value& payload);
    fnd::Value rspGetFarcelFilePoster(const fnd::Value& payload);
    fnd::Value rspReqFarcelUrl(const fnd::Value& payload);
    fnd::Value rspReqFarcelDownloadFile(const fnd::Value& payload);

    // MovieNotification: the movie-update subscriptions of module 20.
    void subscribeItem(const fnd::Value& param);
    void queryItem(const fnd::Value&);
    void deleteItem(const fnd::Value& param);
    void clearItems(const fnd::Value&);
    void reportItem(const fnd::Value&);
    fnd::Value rspSubscribeItem(const fnd::Value&);
    fnd::Value rspQueryItem(const fnd::Value&);
    fnd::Value rspDeleteItem(const fnd::Value&);
    fnd::Value rspClearItems(const fnd::Value&);
    fnd::Value rspReportItem(const fnd::Value&);

    // Search: hot keywords, suggestions, results and their posters (modules 8 and 7).
    void reqSearchHotKeywords(const fnd::Value&);
    void reqSearchByKeyword(const fnd::Value& keyword);
    void reqKeywordAssociationList(const fnd::Value& partial);
    fnd::Value reqSearchResourceThumbnail(const fnd::Value& param);
    fnd::Value isWatchedMovie(const fnd::Value& movieId);
    fnd::Value getSearchResourceItemInfo(const fnd::Value& param);
    fnd::Value getSearchResourceCountsPerMovieType(const fnd::Value&);
    fnd::Value getMovieByMovieType(const fnd::Value& type);
    fnd::Value rspSearchHotKeywords(const fnd::Value& payload);
    fnd::Value rspSearchMovieResult(const fnd::Value& payload);
    fnd::Value rspSearchResultPoster(const fnd::Value& payload);
    fnd::Value rspSearchAssociationResult(const fnd::Value& payload);

    // Setting: the switches of module 15, the play cache, the resume positions.
    fnd::Value getPlayerGesture(const fnd::Value&);
    void setPlayerGesture(const fnd::Value& value);
    fnd::Value getPlayerSubtitle(const fnd::Value&);
    void setPlayerSubtitle(const fnd::Value& value);
    fnd::Value getPlayerAD(const fnd::Value&);
    void setPlayerAD(const fnd::Value& value);
    fnd::Value getSkipMovieHeader(const fnd::Value&);
    void setSkipMovieHeader(const fnd::Value& value);
    fnd::Value getWifiQuitNoPrompt(const fnd::Value&);
    void setWifiQuitNoPrompt(const fnd::Value& value);
    fnd::Value getUserAutoLogin(const fnd::Value&);
    void setUserAutoLogin(const fnd::Value& value);
    fnd::Value enableAppLog(const fnd::Value&);
    void disableAppLog(const fnd::Value& value);
    void clearAppBuffers(const fnd::Value&);
    void clearMovieBookmark(const fnd::Value&);
    void logoutSinaTwitter(const fnd::Value&);
    void logoutTencentTwitter(const fnd::Value&);

    // Report: the player's report handle, the report hooks, the version
    // check's answer and the feedback form (modules 12, 0 and 11).
    fnd::Value getReportHandle(const fnd::Value&);
    fnd::Value switchReportTypeFromUI(const fnd::Value&);
    void qn_reportAction(const fnd::Value&);
    void qn_reportActionOnAds(const fnd::Value&);
    fnd::Value rspGotUpdateVersion(const fnd::Value&);
    void reqSubmitFeedback(const fnd::Value& param);
    fnd::Value rspEndRequestResult(const fnd::Value& payload);

    // History: the play history, search history and cloud history of the
    // history module (module 7).
    fnd::Value getHistoryHandle(const fnd::Value&);
    fnd::Value getPlayHistoryList(const fnd::Value&);
    fnd::Value getPlayHistoryInfo(const fnd::Value& param);
    void removePlayHistoryItem(const fnd::Value& param);
    void removeAllPlayHistoryItems(const fnd::Value&);
    fnd::Value getPlayEpisodeIndex(const fnd::Value& param);
    fnd::Value movieHasBookmark(const fnd::Value& param);
    fnd::Value setMovieInfoToHistory(const fnd::Value& param);
    fnd::Value getMovieInfoFromHistory(const fnd::Value&);
    fnd::Value getVODPlayParamsFromHistory(const fnd::Value& param);
    fnd::Value rspAddHistoryRecord(const fnd::Value& payload);
    fnd::Value getSearchHistory(const fnd::Value&);
    void addSearchHistory(const fnd::Value& param);
    void deleteSearchHisotryById(const fnd::Value& param);
    void deleteSearchHistory();
    void reqHistoryInfos(const fnd::Value& param);
    void reqDeleteServerHistory(const fnd::Value& param);
    void reqClearServerHistory(const fnd::Value& param);
    void reqHistoryPoster(const fnd::Value& param);
    void sendHistoryRecordToServer(const fnd::Value&);
    void historySetCombineResult(const fnd::Value& param);
    fnd::Value rspHistoryInfos(const fnd::Value& payload);
    fnd::Value rspUpdateCachedRecords(const fnd::Value& payload);
    fnd::Value rspDeleteServerHistory(const fnd::Value& payload);
    fnd::Value rspClearServerHistory(const fnd::Value& payload);
    fnd::Value rspSendHistoryRecordToServer(const fnd::Value& payload);
    fnd::Value rspHistoryPoster(const fnd::Value& payload);

    // Collection: the favourites and the movie-update list of module 7.
    fnd::Value getCollectionHandle(const fnd::Value&);
    fnd::Value getPlayCollectionList(const fnd::Value&);
    fnd::Value getPlayCollectionInfo(const fnd::Value& param);
    fnd::Value addPlayCollectionItem(const fnd::Value& param);
    void removePlayCollectionItem(const fnd::Value& param);
    void removeAllPlayCollectionItems(const fnd::Value&);
    fnd::Value getCollectionPlayEpisodeIndex(const fnd::Value& param);
    fnd::Value getCollectionPlayParamsByMovieAndEpisodeId(const fnd::Value& param);
    fnd::Value getMovieUpdateList(const fnd::Value&);
    fnd::Value getMovieUpdateInfo(const fnd::Value& param);
    fnd::Value addMovieUpdateItem(const fnd::Value& param);
    void removeMovieUpdateItem(const fnd::Value& param);
    void removeAllMovieUpdateItems(const fnd::Value&);
    fnd::Value getMovieUpdateEpisodeIndex(const fnd::Value& param);
    fnd::Value getMovieUpdateParamsByMovieAndEpisodeId(const fnd::Value& param);

    // Detail: the detail sessions of module 10 and the player's detail handle.
    fnd::Value getDetailHandle(const fnd::Value&);
    fnd::Value getGeneratedSessionId(const fnd::Value&);
    void reqDetailInfos(const fnd::Value& param);
    void reqDetailEpisodes(const fnd::Value& param);
    void removeDetailSession(const fnd::Value& sid);
    fnd::Value rspDetailInfos(const fnd::Value& payload);
    fnd::Value rspDetailEpisodes(const fnd::Value& payload);
    fnd::Value getEpisodeData(const fnd::Value& param);
    fnd::Value getEpisodeDataAtEpisodeIndex(const fnd::Value& param);
    fnd::Value getEpisodeIndexBySubid(const fnd::Value& param);
    fnd::Value getEpisodeDataIndexInArray(const fnd::Value& param);
    fnd::Value getDetailEpisodeDownloadUrls(const fnd::Value& param);
    fnd::Value getDetailEpisodePlayUrls(const fnd::Value& param);
    fnd::Value getEpisodeDownloadParams(const fnd::Value& param);
    void reqDetailComments(const fnd::Value& sid);
    void reqDetailSimilar(const fnd::Value& sid);
    void reqDetailRelatives(const fnd::Value& sid);
    void reqDetailPoster(const fnd::Value& sid);
    void reqDetailSimilarPoster(const fnd::Value& param);
    void reqDetailCommentPoster(const fnd::Value& param);
    void reqDetailEpisodePoster(const fnd::Value& param);
    void reqDetailRelativePoster(const fnd::Value& param);
    fnd::Value getCommentData(const fnd::Value& param);
    fnd::Value getSimilarData(const fnd::Value& param);
    fnd::Value rspDetailComments(const fnd::Value& payload);
    fnd::Value rspDetailSimilar(const fnd::Value& payload);
    fnd::Value rspDetailRelatives(const fnd::Value& payload);
    fnd::Value rspDetailPoster(const fnd::Value& payload);
    fnd::Value rspDetailSimilarsPoster(const fnd::Value& payload);
    fnd::Value rspDetailCommentsPoster(const fnd::Value& payload);
    fnd::Value rspDetailEpisodePoster(const fnd::Value& payload);
    fnd::Value rspDetailRelativePoster(const fnd::Value& payload);
    fnd::Value rspDetailGetMovieInfo(const fnd::Value& payload);

    // Ads: the player's pre-roll ads of module 19.
    fnd::Value getAdsHandle(const fnd::Value&);
    fnd::Value rspGotBeforeBatchAds(const fnd::Value& payload);

    // WifiTrans: the Wi-Fi transfer module (module 5).
    // The server's start result: 0 running.
    fnd::Value startWifiServer(const fnd::Value&);
    void stopWifiServer(const fnd::Value&);
    fnd::Value getWifiServerInfo(const fnd::Value& param);
    fnd::Value getWifiReport(const fnd::Value&);
    fnd::Value deleteWifiFile(const fnd::Value& param);
    void setWifiIsPrompt(const fnd::Value& param);
    fnd::Value getWifiIsPrompt(const fnd::Value&);
    fnd::Value getIsTransfering(const fnd::Value&);
    fnd::Value rspWifiDataChanged(const fnd::Value&);
    fnd::Value rspFreshState(const fnd::Value& payload);
    fnd::Value rspCanStopWifiServer(const fnd::Value&);
    fnd::Value rspBoaHttpServerCallBack(const fnd::Value& payload);

    // Local: the local library (module 6).
    fnd::Value getLocalHandle(const fnd::Value&);
    fnd::Value getLocalMovieList(const fnd::Value& param);
    fnd::Value getLocalQNFolderInfo(const fnd::Value& param);
    fnd::Value getLocalTaskFilesTotalSize(const fnd::Value& param);
    fnd::Value removeLocalQNFolder(const fnd::Value& param);
    fnd::Value removeLocalTransferFolder(const fnd::Value& param);
    fnd::Value getIsTheRightFile(const fnd::Value& param);
    void returnFromLocalFolder(const fnd::Value&);
    fnd::Value getLocalMovieInfo(const fnd::Value& param);
    fnd::Value removeLocalMovie(const fnd::Value& param);
    fnd::Value changeLocalMovieStatus(const fnd::Value& param);
    fnd::Value isVodDownloadTaskExist(const fnd::Value& param);
    fnd::Value getVODMovieDownloadInfo(const fnd::Value& param);
    fnd::Value getFileSizeFromUrls(const fnd::Value& param);
    void synchronize_file(const fnd::Value& param);
    void openTransferFolder(const fnd::Value& param);
    void leaveTransferFolder(const fnd::Value& param);
    fnd::Value getUIEpisodeIndexByRealEpisodeIndex(const fnd::Value& param);
    fnd::Value getDownloadingTaskNumber(const fnd::Value&);
    fnd::Value getWaitingRuningTaskNumber(const fnd::Value&);
    fnd::Value getLocalTaskNumber(const fnd::Value&);
    fnd::Value getLocalTaskTotalSize(const fnd::Value&);
    fnd::Value isTheSeachingFilePathChanged(const fnd::Value&);
    fnd::Value pauseAllTasks(const fnd::Value&);
    void resumeAllTasks(const fnd::Value&);
    void abandonToResumeAllTasks(const fnd::Value&);
    fnd::Value reqDownloadMovieEpisode(const fnd::Value& param);
    fnd::Value reqIsBgDownloadEnabled(const fnd::Value&);
    fnd::Value rspLocalSynchronizeFile(const fnd::Value&);
    fnd::Value rspUpdateDownloadingMovieBadgeNumber(const fnd::Value& payload);
    fnd::Value rspUpdateLocalTaskNumber(const fnd::Value& payload);
    fnd::Value rspLocalTaskDownloadResume(const fnd::Value&);

    // Share: the LAN share module (module 4).
    void reqSearchShareHost(const fnd::Value&);
    void stopSearchShareHost(const fnd::Value&);
    void clearShareHost(const fnd::Value&);
    void reqAddShareHost(const fnd::Value& param);
    fnd::Value getShareHostInfo(const fnd::Value& param);
    void reqConnectToShareHost(const fnd::Value& param);
    void reqShareHostFileList(const fnd::Value& param);
    fnd::Value getShareHostFileListCID(const fnd::Value& param);
    fnd::Value getShareHostFileListNameAndCID(const fnd::Value& param);
    fnd::Value getShareHostFileListNameByIndex(const fnd::Value& param);
    fnd::Value getShareHostFileListCIDByIndex(const fnd::Value& param);
    fnd::Value getShareHostFileInfo(const fnd::Value& param);
    fnd::Value getFileStatusByFileCID(const fnd::Value& param);
    fnd::Value getDownloadShareHostFile(const fnd::Value& param);
    void reqDownloadShareHostFilePicture(const fnd::Value& param);
    fnd::Value playShareHostFile(const fnd::Value& param);
    fnd::Value rspSearchShareHosts(const fnd::Value& payload);
    fnd::Value rspSearchShareFinished(const fnd::Value&);
    fnd::Value rspCheckSharePass(const fnd::Value& payload);
    fnd::Value rspShareHostFileList(const fnd::Value& payload);
    fnd::Value rspGotShareFilePoster(const fnd::Value& payload);
    fnd::Value rspRequestFileDown(const fnd::Value& payload);
    fnd::Value rspDownloadShareHostFile(const fnd::Value&);

    // Each group's table: one row per operation.
    static void addBodyOps(Ops& ops);
    static void addAppMiscOps(Ops& ops);
    static void addPosterOps(Ops& ops);
    static void addRcmmdOps(Ops& ops);
    static void addChannelOps(Ops& ops);
    static void addLinkOps(Ops& ops);
    static void addUserOps(Ops& ops);
    static void addFarcelOps(Ops& ops);
    static void addMovieNotificationOps(Ops& ops);
    static void addSearchOps(Ops& ops);
    static void addSettingOps(Ops& ops);
    static void addReportOps(Ops& ops);
    static void addHistoryOps(Ops& ops);
    static void addCollectionOps(Ops& ops);
    static void addDetailOps(Ops& ops);
    static void addAdsOps(Ops& ops);
    static void addWifiTransOps(Ops& ops);
    static void addLocalOps(Ops& ops);
    static void addShareOps(Ops& ops);
};

// Called by the application module each time its configuration is applied
// after the first time; nothing of it is used yet.
void onAppSettingRefreshed(const _APP_CONFIG_DATA* config);

// The interfaces the Poster group reads the network's reachability from;
// null: the system's.
void ZVPosterUseInterfaceSource(std::shared_ptr<fnd::InterfaceSource> source);
