/*
 * Drives one player control through operations called by name, each taking a single boxed value
 * and answering a boxed value or nothing. A call enters through playerAdapterCallFunc, is matched
 * against the names listed in PlayerAdapter::class_info and is passed on to the CPlayerControl
 * that InitPlayer creates. Before that, calls that need the control are ignored or answered with a
 * default, so InitPlayer has to precede loadPlugin, setVideoRenderHandle and reqPlayerLoad.
 * Answers travel the other way through tell, to a delegate that is held weakly. The control works
 * with raw pointers to objects the adapter owns, which is why the destructor takes things down in
 * a fixed order.
 */
#include "PlayerControl/PlayerAdapter.h"

#include <chrono>
#include <cinttypes>
#include <thread>
#include <cstdio>
#include <cstring>

#include "PlayerControl/CPlayerControl.h"
#include "PlayerControl/PlayerGlue.h"
#include "PlayerControl/PlayerSupport.h"
#include "PlayerControl/VideoRenderTarget.h"
#include "PlayerControl/VistelPlayerPlugin.h"
#include "QN/QNServiceHosts.h"
#include "engine/ezv_player.h"
#include "QN/qnzv_log.h"
#include "iVistelLogic/PlayerHost/IMovieInfoHost.h"
#include "iVistelLogic/PlayerHost/PlayerRecords.h"

// A call needs at least one argument after the format, because the comma before the variadic part
// stays even when nothing follows it.
#define ADAPTER_LOG(format, ...) QNZV_LOG(PAGE_PLAYER, format, __VA_ARGS__)

namespace {

// All bits set, so it can't collide with a real episode index. FillVod replaces it with the index
// from the play history, while setPlayerEspisode passes it on to PlayMovieIndex where no explicit
// index was given.
constexpr uint32_t kLastPlayedEpisode = 0xffffffffu;

// A text into a request field: empty when it does not fit with its terminator.
void CopyText(const fnd::Value& item, char (&field)[PLAYER_TEXT_SIZE]) {
    const std::string& text = item.text();
    // The comparison includes equality to leave a byte for the terminator: the longest text kept
    // has PLAYER_TEXT_SIZE - 1 bytes. A longer one is dropped whole rather than cut, so half a URL
    // or path never gets into a request.
    if (text.size() >= PLAYER_TEXT_SIZE) {
        field[0] = '\0';
        return;
    }
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
}

// Reads the array layout shared by the two VOD types; item 0, the type, has been consumed by the
// caller. With resolveLast set, an episode index equal to kLastPlayedEpisode is looked up in the
// history.
void FillVod(const fnd::Value& items, bool resolveLast, IMovieInfoHost* history, PlayerLoadRequest* out) {
    out->vod.movieId = static_cast<uint32_t>(items.at(1).int_value());
    out->vod.episodeIndex = resolveLast ? items.at(2).uint_value() : static_cast<uint32_t>(items.at(2).int_value());
    CopyText(items.at(3), out->vod.episodeListUrl);
    CopyText(items.at(4), out->vod.title);
    CopyText(items.at(5), out->vod.description);
    CopyText(items.at(6), out->vod.posterPath);
    out->vod.detailSessionId = items.at(7).int_value();
    // The ad span is an optional ninth item. With any other count the field keeps the zero that
    // player_load_request_from_array wrote before calling this.
    if (items.count() == 9) out->vod.adSpan = items.at(8).uint_value();
    // An ordinary index is final here. The marker also stays in the request when no history host
    // has been set, since there is nothing to look it up in.
    if (!resolveLast || out->vod.episodeIndex != kLastPlayedEpisode || history == nullptr) return;
    _PlayerVodRecord record;
    record.movieId = static_cast<int>(out->vod.movieId);
    // Preset to -1 so that a lookup that returns 0 but leaves the index untouched still counts as
    // not found.
    record.episodeIndex = -1;
    const bool found = history->GetVodPlayRecord(&record) == 0 && record.episodeIndex != -1;
    // A record with index 4 makes the request start at episode index 4; a failed lookup or an
    // index of -1 makes it start at index 0.
    out->vod.episodeIndex = found ? static_cast<uint32_t>(record.episodeIndex) : 0;
}

// These three fix the argument type and with it the constructor of fnd::Value that is chosen. An
// int64_t position, for example, is boxed as a long whatever the type of the expression passed in.
fnd::Value Int(int v) { return fnd::Value(v); }
fnd::Value Long(long v) { return fnd::Value(v); }
fnd::Value Bool(bool v) { return fnd::Value(v); }

// Position and finished flag at a close: the end counts as 0 and finished.
void EndPosition(CPlayerControl& control, int64_t* position, bool* finished) {
    // Finished means position and total are exactly equal and not both zero. So 5400 of 5400 gives
    // position 0 and finished, 1200 of 5400 is kept as it is, and 0 of 0, where no length is
    // known, is not finished.
    int64_t total = 0;
    control.GetPlayPosition(position, &total);
    *finished = *position == total && !(*position == 0 && total == 0);
    if (*finished) *position = 0;
}

}  // namespace

// The class is built on the first call and shared afterwards; initialising a local static is
// thread-safe in C++. No operations are registered, because the object only carries a view to
// setVideoRenderHandle.
const fnd::Class& VideoRenderHandle::class_info() {
    static const fnd::Class cls = fnd::Class::make<VideoRenderHandle>("VideoRenderHandle");
    return cls;
}

// Item 0 holds the play type and decides how the remaining items are read, so the positions below
// are a contract with whoever builds the array. False means the value was no array. An unknown
// type still answers true, with nothing but playType filled in.
bool player_load_request_from_array(const fnd::Value& items, IMovieInfoHost* history, PlayerLoadRequest* out) {
    // Clearing comes before the type check, so even a refused value leaves a defined request with
    // empty texts and zero numbers. It also means that PlayerLoadRequest has to remain a plain
    // structure: a member such as std::string would be destroyed by the memset.
    std::memset(out, 0, sizeof *out);
    if (items.type() != fnd::Value::Type::array) return false;
    out->playType = items.at(0).int_value();
    switch (out->playType) {
    // The two VOD types share one layout. They differ in that this one resolves the last played
    // episode from the history, while the next takes the index as given.
    case PLAY_TYPE_VOD: FillVod(items, true, history, out); break;
    case PLAY_TYPE_VOD2: FillVod(items, false, history, out); break;
    case PLAY_TYPE_VOD_LOCAL:
        out->vodLocal.localId = items.at(1).uint_value();
        CopyText(items.at(2), out->vodLocal.title);
        break;
    case PLAY_TYPE_LOCAL_FILE:
        CopyText(items.at(1), out->localFile.path);
        CopyText(items.at(2), out->localFile.name);
        break;
    // Four types share the link layout of URL and title; playType is what tells them apart later.
    case PLAY_TYPE_SHARE_FILE:
    case PLAY_TYPE_CAROUSEL_CHART:
    case PLAY_TYPE_FARCEL_HELP:
    case PLAY_TYPE_WEB:
        CopyText(items.at(1), out->link.url);
        CopyText(items.at(2), out->link.title);
        break;
    case PLAY_TYPE_TASK_LOCAL:
    case PLAY_TYPE_WEB_LOCAL:
        out->task.taskId = items.at(1).int_value();
        CopyText(items.at(2), out->task.title);
        break;
    // The second URL sits at position 2, so the title moves to 3, unlike in the link layout above.
    case PLAY_TYPE_FARCEL:
        CopyText(items.at(1), out->farcel.url);
        CopyText(items.at(2), out->farcel.url2);
        CopyText(items.at(3), out->farcel.title);
        CopyText(items.at(4), out->farcel.cookie);
        break;
    default:  // 8 and anything above 11
        std::printf("Unknow Player type\n");
        break;
    }
    return true;
}

namespace {

// Files are grouped in folders of a thousand ids by integer division. Movie 123456 with prefix
// "mobile_3_0/" and name "detail" gets the path /mobile_3_0/detail/123/123456.json, and movie 999
// is found in folder 0.
std::string DataUrl(const char* prefix, const char* name, int movieId) {
    // Large enough for any input: two ints take at most 11 characters each, and the fixed parts
    // and the terminator add 8.
    char tail[64];
    std::snprintf(tail, sizeof tail, "/%d/%d.json", movieId / 1000, movieId);
    return "http://" + QNGetServiceHosts().data_host + "/" + prefix + name + tail;
}

}  // namespace

// Only the file name depends on the type here. Type 101 has no entry of its own and gets the plain
// "detail", although the episode URL below does treat it specially.
std::string qn_construct_detail_url(int movieId, int movieType) {
    const char* name = movieType == 104 ? "vip_detail"
                       : movieType == 103 ? "music_detail"
                       : movieType == 102 ? "video_detail"
                                          : "detail";
    return DataUrl("mobile_3_0/", name, movieId);
}

// The folder changes together with the name: types 101 to 103 are under "mobile/", type 104 and
// all others under "mobile_3_0/". Keep each pair together when adding a type.
std::string qn_construct_episode_url(int movieId, int movieType) {
    switch (movieType) {
    case 104: return DataUrl("mobile_3_0/", "vip_sub_detail", movieId);
    case 103: return DataUrl("mobile/", "sub_music_detail", movieId);
    case 101:
    case 102: return DataUrl("mobile/", "sub_video_detail", movieId);
    default: return DataUrl("mobile_3_0/", "sub_detail", movieId);
    }
}

namespace {

using Control = CPlayerControl;
using V = fnd::Value;

}  // namespace

// The strings are the interface: callers pass them to perform, so a changed spelling breaks a
// caller without any compile error. That covers the odd spellings such as "Espisode" and the final
// colon, which a few names, getDisableVideoRender among them, don't have.
const fnd::Class& PlayerAdapter::class_info() {
    static const fnd::Class cls = fnd::Class::make<PlayerAdapter>("PlayerAdapter", [](auto& ops) {
        ops.def("setTimer:", &PlayerAdapter::setTimer);
        ops.def("killTimer:", &PlayerAdapter::killTimer);

        ops.def("InitPlayer:", &PlayerAdapter::InitPlayer);
        ops.def("UnInitPlayer:", &PlayerAdapter::UnInitPlayer);
        ops.def("loadPlugin:", &PlayerAdapter::loadPlugin);
        ops.def("setVideoRenderHandle:", &PlayerAdapter::setVideoRenderHandle);
        ops.def("reqPlayerLoad:", &PlayerAdapter::reqPlayerLoad);
        ops.def("setPlayerClose:", &PlayerAdapter::setPlayerClose);
        ops.def("reqPlayerClose:", &PlayerAdapter::reqPlayerClose);
        ops.def("setPlayerVolume:", &PlayerAdapter::setPlayerVolume);
        ops.def("getPlayerVolume:", &PlayerAdapter::getPlayerVolume);
        ops.def("setPlayerSeek:", &PlayerAdapter::setPlayerSeek);
        ops.def("setPlayerSeekByPeekTime:", &PlayerAdapter::setPlayerSeekByPeekTime);
        ops.def("getPlayerCurrentTime:", &PlayerAdapter::getPlayerCurrentTime);
        ops.def("setPlayerPlay:", &PlayerAdapter::setPlayerPlay);
        ops.def("getPlayerMovieTotalTime:", &PlayerAdapter::getPlayerMovieTotalTime);
        ops.def("setPlayerMovieMode:", &PlayerAdapter::setPlayerMovieMode);
        ops.def("getPlayerMovieMode:", &PlayerAdapter::getPlayerMovieMode);
        ops.def("SelectPlayerMovieSubtitle:", &PlayerAdapter::SelectPlayerMovieSubtitle);
        ops.def("setPlayerMovieLevel:", &PlayerAdapter::setPlayerMovieLevel);
        ops.def("setPlayerVideoLogo:", &PlayerAdapter::setPlayerVideoLogo);
        ops.def("setPlayerHMDI:", &PlayerAdapter::setPlayerHMDI);
        ops.def("playerDetectHmdi:", &PlayerAdapter::playerDetectHmdi);
        ops.def("getPlayerMovieBufferedSize:", &PlayerAdapter::getPlayerMovieBufferedSize);
        ops.def("getPlayerBufferedPercent:", &PlayerAdapter::getPlayerBufferedPercent);
        ops.def("getPlayerDownloadRate:", &PlayerAdapter::getPlayerDownloadRate);
        ops.def("getMovieIsDownloaded:", &PlayerAdapter::getMovieIsDownloaded);
        ops.def("getVODMovieDownloadedPercent:", &PlayerAdapter::getVODMovieDownloadedPercent);
        ops.def("startVodTask:", &PlayerAdapter::startVodTask);
        ops.def("getMovieEspisodeInfo:", &PlayerAdapter::getMovieEspisodeInfo);
        ops.def("setPlayerEspisode:", &PlayerAdapter::setPlayerEspisode);
        ops.def("getCurrentAdjacentInfo:", &PlayerAdapter::getCurrentAdjacentInfo);
        ops.def("reqEpisodePoster:", &PlayerAdapter::reqEpisodePoster);
        ops.def("reqRelativePoster:", &PlayerAdapter::reqRelativePoster);
        ops.def("getMovieDisplayLevelInfo:", &PlayerAdapter::getMovieDisplayLevelInfo);
        ops.def("getCurrentDisplayLevel:", &PlayerAdapter::getCurrentDisplayLevel);
        ops.def("getMovieSize:", &PlayerAdapter::getMovieSize);
        ops.def("getDownloadParams:", &PlayerAdapter::getDownloadParams);
        ops.def("getCurrentMovieCanBeDownload:", &PlayerAdapter::getCurrentMovieCanBeDownload);
        ops.def("downloadPlayingMovie:", &PlayerAdapter::downloadPlayingMovie);
        ops.def("skipAdvertisement:", &PlayerAdapter::skipAdvertisement);
        ops.def("skipMovieHeader:", &PlayerAdapter::skipMovieHeader);
        ops.def("getCurrentPlayAds:", &PlayerAdapter::getCurrentPlayAds);
        ops.def("getAdsTotalTime:", &PlayerAdapter::getAdsTotalTime);
        ops.def("getCurAdsTime:", &PlayerAdapter::getCurAdsTime);
        ops.def("getRemainingAdsTotalTime:", &PlayerAdapter::getRemainingAdsTotalTime);
        ops.def("getRemainingAdsCount:", &PlayerAdapter::getRemainingAdsCount);
        ops.def("getAdRelatedUrl:", &PlayerAdapter::getAdRelatedUrl);
        ops.def("playerCloseAds:", &PlayerAdapter::playerCloseAds);
        ops.def("reportWhenClickAds:", &PlayerAdapter::reportWhenClickAds);
        ops.def("getPauseAdsParams:", &PlayerAdapter::getPauseAdsParams);
        ops.def("getHasCopyRight:", &PlayerAdapter::getHasCopyRight);
        ops.def("getPlayerMovieTrailerTime:", &PlayerAdapter::getPlayerMovieTrailerTime);
        ops.def("setPreLoadMovie:", &PlayerAdapter::setPreLoadMovie);
        ops.def("preLoadMovie:", &PlayerAdapter::preLoadMovie);
        ops.def("stopPreLoad:", &PlayerAdapter::stopPreLoad);
        ops.def("setDisableVideoRender:", &PlayerAdapter::setDisableVideoRender);
        ops.def("getDisableVideoRender", &PlayerAdapter::getDisableVideoRender);
        ops.def("clearVideoView:", &PlayerAdapter::clearVideoView);
        ops.def("addOrDeleteVodFavoriteToHistory:", &PlayerAdapter::addOrDeleteVodFavoriteToHistory);
        ops.def("zvApplicationWillResignActive", &PlayerAdapter::zvApplicationWillResignActive);
        ops.def("zvApplicationDidBecomeActive", &PlayerAdapter::zvApplicationDidBecomeActive);
        ops.def("zvApplicationWillEnterForeground", &PlayerAdapter::zvApplicationWillEnterForeground);
        ops.def("zvApplicationDidEnterBackground", &PlayerAdapter::zvApplicationDidEnterBackground);

        // The two colons in the name suggest two arguments, but the method receives one array:
        // movie id at item 0 and movie type at item 1.
        ops.def("qn_constructDetailUrl:type:", &PlayerAdapter::qn_constructDetailUrl);
        ops.def("qn_constructEpisodeUrl:type:", &PlayerAdapter::qn_constructEpisodeUrl);
        player_adapter_define_responses(ops);
    });
    return cls;
}

// Repeated calls keep the existing control. The answer is -1 in either case, so callers can't
// learn from it whether a control was created.
fnd::Value PlayerAdapter::InitPlayer(const fnd::Value&) {
    if (m_pPlayerControl == nullptr) {
        // The owner is made first because the control is given a raw pointer to it. It gets a weak
        // reference to the adapter, so adapter and control don't keep each other alive;
        // weak_from_this also requires that the adapter is already managed by a shared_ptr.
        m_owner = std::make_unique<PlayerGlueOwner>(weak_from_this());
        m_pPlayerControl = std::make_unique<CPlayerControl>(m_owner.get());
        m_pPlayerControl->Init(m_owner.get());
    }
    return Int(-1);
}

// The control object itself stays until the destructor, so a later InitPlayer finds it and neither
// creates nor initialises another.
void PlayerAdapter::UnInitPlayer(const fnd::Value&) {
    if (Control* c = m_pPlayerControl.get()) c->UnInit();
}

// A plugin passed before InitPlayer is ignored and not remembered. A null handle leaves the host
// set earlier in place, so hosts can be supplied in several plugins.
void PlayerAdapter::loadPlugin(const fnd::Value& p) {
    auto plugin = p.object_as<VistelPlayerPlugin>();
    if (!m_pPlayerControl || !plugin) return;
    Control& c = *m_pPlayerControl;
    // The assignment inside the call keeps the adapter's copy and the control's host the same. The
    // adapter reads its own copies later: detail in reqRelativePoster and history in
    // reqPlayerLoad.
    if (plugin->detailHandle) c.SetDetailHost(m_hosts.detail = plugin->detailHandle);
    if (plugin->adsHandle) c.SetAdsHost(m_hosts.ads = plugin->adsHandle);
    if (plugin->historyHandle) c.SetHistoryHost(m_hosts.history = plugin->historyHandle);
    if (plugin->localHandle) c.SetLocalHost(m_hosts.local = plugin->localHandle);
    if (plugin->reportHandle) c.SetReportHost(m_hosts.report = plugin->reportHandle);
}

void PlayerAdapter::setVideoRenderHandle(const fnd::Value& p) {
    auto handle = p.object_as<VideoRenderHandle>();
    if (!m_pPlayerControl) return;
    // The old view is let go only once the media player no longer draws into it.
    std::shared_ptr<VideoRenderTarget> view = handle ? handle->view : nullptr;
    // The control gets a raw pointer while m_view holds the owning reference. Swapping this line
    // with the next could free the old view while a picture is being drawn into it. A value that
    // is no VideoRenderHandle passes null and so removes the view.
    m_pPlayerControl->SetVideoRenderObject(view.get());
    m_view = std::move(view);
}

void PlayerAdapter::reqPlayerLoad(const fnd::Value& p) {
    if (p.is_nil() || !m_pPlayerControl) return;
    m_bGetDetailInfo = true;
    // The request is freed when this method returns, so the control can't keep a pointer to it
    // beyond the Load call.
    auto request = std::make_unique<PlayerLoadRequest>();
    player_load_request_from_array(p, m_hosts.history, request.get());
    m_pPlayerControl->Load(request.get());
}

void PlayerAdapter::reqPlayerClose(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    if (!c) return;
    // The backup has to precede the close: the close result comes later and stores the play record
    // from this copy.
    c->BackUpMovieInfo();
    c->Close(false);
}

void PlayerAdapter::setPlayerVolume(const fnd::Value& p) {
    if (Control* c = m_pPlayerControl.get()) c->SetPlayerVolume(p.float_value());
}

fnd::Value PlayerAdapter::getPlayerVolume(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    return c ? V(c->GetPlayerVolume()) : V(0.0f);
}

void PlayerAdapter::setPlayerSeek(const fnd::Value& p) {
    if (Control* c = m_pPlayerControl.get()) c->SetSeek(p.int64_value());
}

void PlayerAdapter::setPlayerSeekByPeekTime(const fnd::Value& p) {
    if (Control* c = m_pPlayerControl.get()) c->SetSeekByPeekTime(p.int64_value());
}

fnd::Value PlayerAdapter::getPlayerCurrentTime(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    if (!c) return Long(0);
    // Zero remains the answer if the control writes nothing.
    int64_t s = 0;
    c->GetCurrentTime(&s);
    return Long(s);
}

void PlayerAdapter::setPlayerPlay(const fnd::Value& p) {
    // One operation covers both commands: true plays and false pauses.
    if (Control* c = m_pPlayerControl.get()) p.bool_value() ? c->Play() : c->Pause();
}

fnd::Value PlayerAdapter::getPlayerMovieTotalTime(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    if (!c) return Long(0);
    int64_t s = 0;
    c->GetTotalTime(&s);
    return Long(s);
}

void PlayerAdapter::setPlayerMovieMode(const fnd::Value& p) {
    if (Control* c = m_pPlayerControl.get()) c->SetPlayerMovieMode(p.int_value());
}

fnd::Value PlayerAdapter::getPlayerMovieMode(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    return c ? Int(c->GetPlayerMovieMode()) : Int(-1);
}

void PlayerAdapter::SelectPlayerMovieSubtitle(const fnd::Value& p) {
    if (Control* c = m_pPlayerControl.get()) c->SelectPlayerMovieSubtitle(static_cast<int>(p.uint_value()));
}

// The switch's close result stores the play record from the backup
// copy: taken here, before the level changes, it is the episode and
// level that played, not whatever was backed up last (an earlier
// episode, or another movie).
void PlayerAdapter::setPlayerMovieLevel(const fnd::Value& p) {
    Control* c = m_pPlayerControl.get();
    if (!c) return;
    c->BackUpMovieInfo();
    c->SetMovieDisplayLevel(p.int_value());
}

void PlayerAdapter::setPlayerVideoLogo(const fnd::Value&) {
}

void PlayerAdapter::setPlayerHMDI(const fnd::Value& p) {
    if (Control* c = m_pPlayerControl.get()) p.bool_value() ? c->OpenHMDI() : c->CloseHMDI();
}

fnd::Value PlayerAdapter::playerDetectHmdi(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    return c ? Bool(c->PlayerDetectHmdi() != 0) : Bool(false);
}

fnd::Value PlayerAdapter::getPlayerMovieBufferedSize(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    // The default is an unsigned long like the regular answer, so the caller unboxes the same type
    // in both cases.
    if (!c) return V(0ul);
    int64_t s = 0;
    c->GetBufferedSize(&s);
    return V(static_cast<unsigned long>(s));
}

fnd::Value PlayerAdapter::getPlayerBufferedPercent(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    if (!c) return Int(0);
    int v = 0;
    c->GetBufferedPersent(&v);
    return Int(v);
}

fnd::Value PlayerAdapter::getPlayerDownloadRate(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    if (!c) return Int(0);
    int v = 0;
    c->GetDownloadRate(&v);
    return Int(v);
}

fnd::Value PlayerAdapter::getMovieIsDownloaded(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    return c ? Bool(c->GetMovieIsDownloaded() != 0) : Bool(false);
}

fnd::Value PlayerAdapter::getVODMovieDownloadedPercent(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    return c ? Int(c->GetVODMovieDownloadedPercent()) : Int(0);
}

void PlayerAdapter::startVodTask(const fnd::Value& p) {
    if (Control* c = m_pPlayerControl.get()) c->StartVodTask(p.bool_value() ? 1 : 0);
}

fnd::Value PlayerAdapter::getMovieEspisodeInfo(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    if (!c) return V();
    std::string title, text;
    c->GetMovieEspisodeInfo(&title, &text);
    return V::array({V(title), V(text)});
}

void PlayerAdapter::setPlayerEspisode(const fnd::Value& p) {
    Control* c = m_pPlayerControl.get();
    if (!c) return;
    // Taken while the current episode is still the one playing, for the same reason as in
    // setPlayerMovieLevel.
    c->BackUpMovieInfo();
    // Item 0 tells how item 1 is to be read: as an episode index when true, as a flag when false.
    // [true, 7] becomes PlayMovieIndex(1, 7), and [false, false] becomes PlayMovieIndex(0,
    // kLastPlayedEpisode).
    if (p.at(0).bool_value())
        c->PlayMovieIndex(1, static_cast<uint32_t>(p.at(1).int_value()));
    else
        c->PlayMovieIndex(p.at(1).bool_value() ? 1 : 0, kLastPlayedEpisode);
}

fnd::Value PlayerAdapter::getCurrentAdjacentInfo(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    // The order is previous, then next, each as 1 or 0. Without a control the answer is an empty
    // value, not an array.
    return c ? V::array({Int(c->HasPreviousEpisode() ? 1 : 0), Int(c->HasNextEpisode() ? 1 : 0)}) : V();
}

void PlayerAdapter::reqEpisodePoster(const fnd::Value& p) {
    if (Control* c = m_pPlayerControl.get()) c->ReqEpisodePoster(p.int_value());
}

void PlayerAdapter::reqRelativePoster(const fnd::Value& p) {
    // The detail module asks by movie id: the id of the related entry at that index.
    Control* c = m_pPlayerControl.get();
    // The list belongs to the detail session of the current movie, so the detail host and the
    // movie info are both needed before it can be asked for.
    if (!c || !m_hosts.detail || !c->GetMovieInfo()) return;
    auto* list = m_hosts.detail->GetRelativeList(static_cast<int>(c->GetMovieInfo()->detailSessionId));
    const int index = p.int_value();
    // An index outside the list is ignored: with five entries, 0 to 4 lead to a request, while -1
    // and 5 do nothing.
    if (list && index >= 0 && static_cast<size_t>(index) < list->size())
        c->ReqRelativePoster((*list)[static_cast<size_t>(index)].movieId);
}

fnd::Value PlayerAdapter::getMovieDisplayLevelInfo(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    if (!c) return V();
    int flags[4] = {0, 0, 0, 0};
    c->GetMovieDisplayLevelInfo(flags);
    // The order is reversed on the way out, with the flag of level 3 first. Flags {1, 1, 0, 0} for
    // levels 0 to 3 are answered as [0, 0, 1, 1].
    return V::array({Int(flags[3]), Int(flags[2]), Int(flags[1]), Int(flags[0])});
}

fnd::Value PlayerAdapter::getCurrentDisplayLevel(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    return c ? V(c->GetCurrentDisplayLevel()) : V(0u);
}

fnd::Value PlayerAdapter::getMovieSize(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    if (!c) return V();
    int w = 0, h = 0;
    c->GetMovieSize(&w, &h);
    return V::array({Int(w), Int(h)});
}

// A caller may ask about another episode of the same movie: a value passed in takes the place of
// the episode index in the answer, and nil leaves the control's own index. The other entries come
// from the control in both cases. Callers read the array by position.
fnd::Value PlayerAdapter::getDownloadParams(const fnd::Value& p) {
    Control* c = m_pPlayerControl.get();
    if (!c) return V();
    DownloadParams d;
    c->GetDownloadParams(&d);
    return V::array({Int(static_cast<int>(d.detailSessionId)), Int(static_cast<int>(d.movieId)),
                     p.is_nil() ? Int(static_cast<int>(d.episodeIndex)) : p,
                     Int(static_cast<int>(d.displayLevel)), V(d.posterPath), Bool(d.series != 0),
                     Int(static_cast<int>(d.movieType))});
}

fnd::Value PlayerAdapter::getCurrentMovieCanBeDownload(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    if (!c) return Int(6);
    const int state = c->GetCurrentMovieCanBeDownload();
    // The episode flag takes precedence: when it is set the answer is 1, whatever state was found
    // above.
    return Int(c->CheckCurrentEpisodeFlag() ? 1 : state);
}

fnd::Value PlayerAdapter::downloadPlayingMovie(const fnd::Value&) {
    if (m_pPlayerControl) m_pPlayerControl->DownloadPlayingMovie();
    return Int(0);
}

void PlayerAdapter::skipAdvertisement(const fnd::Value& p) {
    if (Control* c = m_pPlayerControl.get()) c->SetSkipAdvertisement(p.bool_value());
}

void PlayerAdapter::skipMovieHeader(const fnd::Value& p) {
    if (Control* c = m_pPlayerControl.get()) c->SetSkipMovieHeader(p.bool_value());
}

fnd::Value PlayerAdapter::getCurrentPlayAds(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    return c ? Bool(c->GetPlayPhase() == Control::PHASE_AD) : Bool(false);
}

fnd::Value PlayerAdapter::getAdsTotalTime(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    return c ? Int(c->GetAdsTotalTime()) : Int(0);
}

fnd::Value PlayerAdapter::getCurAdsTime(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    return c ? Int(c->GetCurAdsTime()) : Int(0);
}

fnd::Value PlayerAdapter::getRemainingAdsTotalTime(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    return c ? Int(c->GetRemainingAdsTotalTime()) : Int(0);
}

fnd::Value PlayerAdapter::getRemainingAdsCount(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    return c ? Int(c->GetRemainingAdsCount()) : Int(0);
}

fnd::Value PlayerAdapter::getAdRelatedUrl(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    // Same shape as the regular answer, so callers can read both items without checking for a
    // control.
    if (!c) return V::array({V(0u), V("")});
    uint32_t kind = 0;
    std::string url;
    c->GetAdRelatedUrl(&kind, &url);
    return V::array({V(kind), V(url)});
}

void PlayerAdapter::playerCloseAds(const fnd::Value&) {
    // Outside the ad phase the call is ignored, so a late tap on the close button can't close the
    // movie that has started meanwhile.
    if (Control* c = m_pPlayerControl.get()) if (c->GetPlayPhase() == Control::PHASE_AD) c->Close(false);
}

void PlayerAdapter::reportWhenClickAds(const fnd::Value&) {
    if (Control* c = m_pPlayerControl.get()) c->ReportWhenClickAds();
}

fnd::Value PlayerAdapter::getPauseAdsParams(const fnd::Value&) {
    std::string peer;
    get_cached_peer_id(&peer);
    // Without a control the movie id is answered as "0", and the peer id is still delivered.
    // Sixteen characters are enough, as the largest 32-bit number, 4294967295, has ten digits.
    char movie[16] = "0";
    if (m_pPlayerControl)
        std::snprintf(movie, sizeof movie, "%u", static_cast<unsigned>(m_pPlayerControl->GetPauseAdsMovieId()));
    return V::array({V(peer), V(movie)});
}

fnd::Value PlayerAdapter::getHasCopyRight(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    return c ? Bool(c->GetHasCopyRight() != 0) : Bool(false);
}

fnd::Value PlayerAdapter::getPlayerMovieTrailerTime(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    return c ? Int(c->GetTrailerTime()) : Int(0);
}

void PlayerAdapter::setPreLoadMovie(const fnd::Value& p) {
    if (Control* c = m_pPlayerControl.get()) c->SetPreLoadEnabled(p.bool_value());
}

// Preloading stops after any answer: asked again on every tick it
// would start, or fail, once more; the close result switches it on.
void PlayerAdapter::preLoadMovie(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    if (!c) return;
    c->PreLoadMovie();
    c->SetPreLoadEnabled(false);
}

// Leaves the switch on, the opposite of preLoadMovie, so that preloading can be asked for again
// after a stop.
void PlayerAdapter::stopPreLoad(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    if (!c) return;
    c->StopPreLoad();
    c->SetPreLoadEnabled(true);
}

void PlayerAdapter::setDisableVideoRender(const fnd::Value& p) {
    if (Control* c = m_pPlayerControl.get()) c->SetDisableVideoRender(p.bool_value() ? 1 : 0);
}

fnd::Value PlayerAdapter::getDisableVideoRender(const fnd::Value&) {
    Control* c = m_pPlayerControl.get();
    return c ? Bool(c->GetDisableVideoRender() != 0) : Bool(false);
}

fnd::Value PlayerAdapter::clearVideoView(const fnd::Value&) {
    if (m_pPlayerControl) m_pPlayerControl->ClearVideoView();
    // A fixed answer; it says nothing about whether a view was cleared.
    return Bool(false);
}

void PlayerAdapter::addOrDeleteVodFavoriteToHistory(const fnd::Value& p) {
    Control* c = m_pPlayerControl.get();
    if (!c) return;
    if (p.at(0).int_value() == 1) {  // exactly YES
        // Position and finished flag are read before anything is changed. The favourite state is
        // then set ahead of the backup, and UpdateFavorite comes last, when both are in place.
        // Item 1 of the array matters only for a deletion.
        int64_t position = 0;
        bool finished = false;
        EndPosition(*c, &position, &finished);
        c->SetFavoriteState(2);
        c->BackUpMovieInfo();
        c->UpdateFavorite(position, finished);
    } else {
        c->DeleteFavorite(static_cast<uint32_t>(p.at(1).int_value()));
        c->SetFavoriteState(1);
    }
}

void PlayerAdapter::zvApplicationWillResignActive(const fnd::Value&) {
    if (Control* c = m_pPlayerControl.get()) c->WillResignActive();
}

void PlayerAdapter::zvApplicationDidBecomeActive(const fnd::Value&) {
    if (Control* c = m_pPlayerControl.get()) c->DidBecomeActive();
}

void PlayerAdapter::zvApplicationWillEnterForeground(const fnd::Value&) {
    // The check also protects the timer, whose callback receives the control pointer as user data.
    if (!m_pPlayerControl) return;
    m_pPlayerControl->WillEnterForeground();
    setPlayRecordTimer();
}

void PlayerAdapter::zvApplicationDidEnterBackground(const fnd::Value&) {
    if (m_pPlayerControl) m_pPlayerControl->DidEnterBackground();
    // The timer object exists even without a control, so this needs no check. Entering the
    // foreground starts the timer again.
    m_cTimer->killTimer(Control::kPlayRecordTimerId);
}

fnd::Value PlayerAdapter::qn_constructDetailUrl(const fnd::Value& p) {
    return V(qn_construct_detail_url(p.at(0).int_value(), p.at(1).int_value()));
}

fnd::Value PlayerAdapter::qn_constructEpisodeUrl(const fnd::Value& p) {
    return V(qn_construct_episode_url(p.at(0).int_value(), p.at(1).int_value()));
}

// Created here so that the timer methods can use it without a null check at any time before
// destruction.
PlayerAdapter::PlayerAdapter() : m_cTimer(std::make_shared<QNCTimer>()) {}

// The order matters. Timers go first, because the play record timer calls back with a raw pointer
// to the control. The control is then cut off from its owner, an open engine instance is closed
// and waited for, and only after that is the control deleted.
PlayerAdapter::~PlayerAdapter() {
    m_cTimer->killTimer(CPlayerControl::kPlayRecordTimerId);
    m_cTimer->killTimer(CPlayerControl::kSubtitleTimerId);
    m_cTimer->killTimer(CPlayerControl::kLoadTimeoutTimerId);
    m_cTimer.reset();
    if (m_pPlayerControl != nullptr) {
        m_pPlayerControl->m_owner = nullptr;  // nothing more is posted to this adapter
        // An engine instance still open calls its media player from its own
        // threads: it is closed, and gone, before the media player is deleted.
        const int engine = m_pPlayerControl->GetCurrentEzvObject();
        // An id of -1 means that no instance is open, so there is nothing to wait for.
        if (engine != -1) {
            m_pPlayerControl->Close(true);
            // The steady clock keeps the ten-second limit independent of changes to the system
            // time. The destructor blocks its thread for up to that long.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            int state = 0;
            // The state query serves as a test of existence: the loop goes on while it succeeds
            // for this id and ends at the first failure. The state value itself is not used.
            while (ezv_player_get_state(engine, &state) == 0 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Reset by hand rather than left to member destruction, so the view and the owner object
        // the control points to are certain to be alive while it is torn down.
        m_pPlayerControl.reset();
    }
}

// The delegate is held weakly, so the adapter doesn't extend its life; the local reference keeps
// it alive during the call. If it has gone, the message is dropped and the answer is an empty
// value.
fnd::Value PlayerAdapter::tell(const char* name, const fnd::Value& argument) {
    fnd::Ref d = m_delegate.lock();
    return d ? d->perform(name, argument).value : fnd::Value();
}

// Closes for leaving the player and reports through "rspCloseResult:". Without a control the
// report is sent at once, so that a caller waiting for it isn't left hanging.
void PlayerAdapter::setPlayerClose(const fnd::Value& force) {
    CPlayerControl* c = m_pPlayerControl.get();
    if (c == nullptr) {
        tell("rspCloseResult:", Long(0));
        return;
    }
    c->BackUpMovieInfo();
    // An open instance closes asynchronously and its result is reported later. With none open, the
    // exit is completed and reported right here if the media player is not yet closed or force is
    // given. Force counts by being present, so even a boxed false forces; with nil and a closed
    // player nothing is sent.
    if (c->GetCurrentEzvObject() != -1) {
        c->ExitPlayer(0);  // the close result comes later
    } else if (c->IsMediaPlayerClosed() == 0 || !force.is_nil()) {
        c->ExitPlayer(1);
        tell("rspCloseResult:", Long(0));
    }
}

void PlayerAdapter::setPlayRecordTimer() {
    // The timer takes seconds; dividing by 1000.0 keeps fractions, so 1500 ms would become 1.5 and
    // not 1. The user data is a raw pointer, so any code that deletes the control has to kill this
    // timer first.
    m_cTimer->setTimer(CPlayerControl::kPlayRecordTimerId, kPlayRecordTimerMs / 1000.0, true,
                       &CPlayerControl::PlayRecordTimerProc, m_pPlayerControl.get());
}

// The callback and its user data come from the caller's record, so they must stay valid until the
// timer is killed. Data that can't be read as a record is ignored, and no timer is started.
void PlayerAdapter::setTimer(const fnd::Value& data) {
    PlayerTimerRecord record;
    if (!player_read_record(data, &record)) return;
    m_cTimer->setTimer(record.timerId, record.interval, record.repeats != 0, record.callback, record.userData);
}

void PlayerAdapter::killTimer(const fnd::Value& data) {
    PlayerKillRecord record;
    if (!player_read_record(data, &record)) return;
    m_cTimer->killTimer(record.timerId);
}

// Answers false and changes nothing when the adapter is null or an object of another class.
bool connectToPlayerAdapter(const fnd::Ref& object, const fnd::Ref& adapter) {
    auto a = std::dynamic_pointer_cast<PlayerAdapter>(adapter);
    if (!a) return false;
    a->setDelegate(object);
    return true;
}

// Playback is not touched: the adapter keeps its control, but later messages, the close result
// included, reach nobody until an object is connected again.
bool disconnectFromPlayerAdapter(const fnd::Ref& adapter) {
    auto a = std::dynamic_pointer_cast<PlayerAdapter>(adapter);
    if (!a) return false;
    a->setDelegate(nullptr);
    return true;
}

fnd::Value playerAdapterCallFunc(const fnd::Object* receiver, const char* name, const fnd::Value& param,
                                 const fnd::Ref& adapter) {
    // The receiver is only checked for null; the call itself goes to the adapter.
    if (receiver == nullptr || name == nullptr || !adapter) return fnd::Value();
    fnd::Reply reply = adapter->perform(name, param);
    // Operations without a result, such as the setters, are logged, and the caller gets the
    // reply's value all the same. Logging doesn't signal a failed call.
    if (reply.kind == fnd::Reply::Kind::nothing)
        ADAPTER_LOG("%s %s returns nothing", fnd::Value(adapter->object_class().name()), fnd::Value(name));
    return reply.value;
}
