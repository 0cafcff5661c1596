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
#include "iVistelLogic/CDetail.h"
#include "iVistelLogic/IMovieInfoHost.h"
#include "iVistelLogic/PlayerRecords.h"

#define ADAPTER_LOG(format, ...) QNZV_LOG(PAGE_PLAYER, format, __VA_ARGS__)

namespace {

constexpr uint32_t kLastPlayedEpisode = 0xffffffffu;

// The controller's owner as the adapter: each call goes through the glue to
// the adapter while it lives; once it is gone nothing arrives.
class AdapterOwner : public PlayerControlOwner {
public:
    explicit AdapterOwner(fnd::WeakRef adapter) : m_adapter(std::move(adapter)) {}
    int post(const char* name, const PostedResult& result) override {
        fnd::Ref a = m_adapter.lock();
        return a ? post_to_owner(a, name, &result, sizeof result, false) : -1;
    }
    int post_empty(const char* name) override {
        fnd::Ref a = m_adapter.lock();
        return a ? post_to_owner(a, name, nullptr, 0, false) : -1;
    }
    int call(const char* name, const PostedResult& result) override {
        fnd::Ref a = m_adapter.lock();
        return a ? call_owner(a, name, &result, sizeof result) : -1;
    }
    void set_timer(unsigned int timerId, unsigned int milliseconds, bool repeats, TimerFunc callback,
                   void* userData) override {
        if (fnd::Ref a = m_adapter.lock()) SetTimer(a, timerId, milliseconds, repeats, callback, userData);
    }
    void kill_timer(unsigned int timerId) override {
        if (fnd::Ref a = m_adapter.lock()) KillTimer(a, timerId);
    }

private:
    fnd::WeakRef m_adapter;
};

// A text into a request field: empty when it does not fit with its terminator.
void CopyText(const fnd::Value& item, char (&field)[PLAYER_TEXT_SIZE]) {
    const std::string& text = item.text();
    if (text.size() >= PLAYER_TEXT_SIZE) {
        field[0] = '\0';
        return;
    }
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
}

void FillVod(const fnd::Value& items, bool resolveLast, IMovieInfoHost* history, PlayerLoadRequest* out) {
    out->vod.movieId = static_cast<uint32_t>(items.at(1).int_value());
    out->vod.episodeIndex = resolveLast ? items.at(2).uint_value() : static_cast<uint32_t>(items.at(2).int_value());
    CopyText(items.at(3), out->vod.episodeListUrl);
    CopyText(items.at(4), out->vod.title);
    CopyText(items.at(5), out->vod.description);
    CopyText(items.at(6), out->vod.posterPath);
    out->vod.detailSessionId = items.at(7).int_value();
    if (items.count() == 9) out->vod.adSpan = items.at(8).uint_value();
    if (!resolveLast || out->vod.episodeIndex != kLastPlayedEpisode || history == nullptr) return;
    _PlayerVodRecord record;
    record.movieId = static_cast<int>(out->vod.movieId);
    record.episodeIndex = -1;
    const bool found = history->GetVodPlayRecord(&record) == 0 && record.episodeIndex != -1;
    out->vod.episodeIndex = found ? static_cast<uint32_t>(record.episodeIndex) : 0;
}

fnd::Value Int(int v) { return fnd::Value(v); }
fnd::Value Long(long v) { return fnd::Value(v); }
fnd::Value Bool(bool v) { return fnd::Value(v); }

// Position and finished flag at a close: the end counts as 0 and finished.
void EndPosition(CPlayerControl& control, int64_t* position, bool* finished) {
    int64_t total = 0;
    control.GetPlayPosition(position, &total);
    *finished = *position == total && !(*position == 0 && total == 0);
    if (*finished) *position = 0;
}

}  // namespace

const fnd::Class& VideoRenderHandle::class_info() {
    static const fnd::Class cls = fnd::Class::make<VideoRenderHandle>("VideoRenderHandle");
    return cls;
}

bool player_load_request_from_array(const fnd::Value& items, IMovieInfoHost* history, PlayerLoadRequest* out) {
    std::memset(out, 0, sizeof *out);
    if (items.type() != fnd::Value::Type::array) return false;
    out->playType = items.at(0).int_value();
    switch (out->playType) {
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

std::string DataUrl(const char* prefix, const char* name, int movieId) {
    char tail[64];
    std::snprintf(tail, sizeof tail, "/%d/%d.json", movieId / 1000, movieId);
    return "http://" + QNGetServiceHosts().data_host + "/" + prefix + name + tail;
}

}  // namespace

std::string qn_construct_detail_url(int movieId, int movieType) {
    const char* name = movieType == 104 ? "vip_detail"
                       : movieType == 103 ? "music_detail"
                       : movieType == 102 ? "video_detail"
                                          : "detail";
    return DataUrl("mobile_3_0/", name, movieId);
}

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

// A getter answering fallback without a player control.
template <class F>
auto Getter(V fallback, F f) {
    return [fallback, f](PlayerAdapter& a, const V& p) -> V { return a.playerControl() ? f(*a.playerControl(), p) : fallback; };
}
// A setter doing nothing without a player control.
template <class F>
auto Setter(F f) {
    return [f](PlayerAdapter& a, const V& p) {
        if (a.playerControl()) f(*a.playerControl(), p);
    };
}

}  // namespace

const fnd::Class& PlayerAdapter::class_info() {
    static const fnd::Class cls = fnd::Class::make<PlayerAdapter>("PlayerAdapter", [](auto& ops) {
        ops.def("setTimer:", &PlayerAdapter::setTimer);
        ops.def("killTimer:", &PlayerAdapter::killTimer);

        ops.def("InitPlayer:", [](PlayerAdapter& a, const V&) -> V {
            if (a.m_pPlayerControl == nullptr) {
                a.m_owner = std::make_unique<AdapterOwner>(a.weak_from_this());
                a.m_pPlayerControl = new CPlayerControl(a.m_owner.get());
                a.m_pPlayerControl->Init(a.m_owner.get());
            }
            return Int(-1);
        });
        ops.def("UnInitPlayer:", Setter([](Control& c, const V&) { c.UnInit(); }));
        ops.def("loadPlugin:", [](PlayerAdapter& a, const V& p) {
            auto plugin = p.object_as<VistelPlayerPlugin>();
            if (!a.m_pPlayerControl || !plugin) return;
            Control& c = *a.m_pPlayerControl;
            if (plugin->detailHandle) c.SetDetailHost(a.m_hosts.detail = plugin->detailHandle);
            if (plugin->adsHandle) c.SetAdsHost(a.m_hosts.ads = plugin->adsHandle);
            if (plugin->historyHandle) c.SetHistoryHost(a.m_hosts.history = plugin->historyHandle);
            if (plugin->localHandle) c.SetLocalHost(a.m_hosts.local = plugin->localHandle);
            if (plugin->reportHandle) c.SetReportHost(a.m_hosts.report = plugin->reportHandle);
        });
        ops.def("setVideoRenderHandle:", [](PlayerAdapter& a, const V& p) {
            auto handle = p.object_as<VideoRenderHandle>();
            if (!a.m_pPlayerControl) return;
            a.m_view = handle ? handle->view : nullptr;
            a.m_pPlayerControl->SetVideoRenderObject(a.m_view.get());
        });
        ops.def("reqPlayerLoad:", [](PlayerAdapter& a, const V& p) {
            if (p.is_nil() || !a.m_pPlayerControl) return;
            a.m_bGetDetailInfo = true;
            auto request = std::make_unique<PlayerLoadRequest>();
            player_load_request_from_array(p, a.m_hosts.history, request.get());
            a.m_pPlayerControl->Load(request.get());
        });
        ops.def("setPlayerClose:", &PlayerAdapter::setPlayerClose);
        ops.def("reqPlayerClose:", Setter([](Control& c, const V&) {
                    c.BackUpMovieInfo();
                    c.Close(false);
                }));
        ops.def("setPlayerVolume:", Setter([](Control& c, const V& p) { c.SetPlayerVolume(p.float_value()); }));
        ops.def("getPlayerVolume:", Getter(V(0.0f), [](Control& c, const V&) { return V(c.GetPlayerVolume()); }));
        ops.def("setPlayerSeek:", Setter([](Control& c, const V& p) { c.SetSeek(p.int64_value()); }));
        ops.def("setPlayerSeekByPeekTime:",
                Setter([](Control& c, const V& p) { c.SetSeekByPeekTime(p.int64_value()); }));
        ops.def("getPlayerCurrentTime:", Getter(Long(0), [](Control& c, const V&) {
                    int64_t s = 0;
                    c.GetCurrentTime(&s);
                    return Long(s);
                }));
        ops.def("setPlayerPlay:", Setter([](Control& c, const V& p) { p.bool_value() ? c.Play() : c.Pause(); }));
        ops.def("getPlayerMovieTotalTime:", Getter(Long(0), [](Control& c, const V&) {
                    int64_t s = 0;
                    c.GetTotalTime(&s);
                    return Long(s);
                }));
        ops.def("setPlayerMovieMode:", Setter([](Control& c, const V& p) { c.SetPlayerMovieMode(p.int_value()); }));
        ops.def("getPlayerMovieMode:", Getter(Int(-1), [](Control& c, const V&) { return Int(c.GetPlayerMovieMode()); }));
        ops.def("SelectPlayerMovieSubtitle:",
                Setter([](Control& c, const V& p) { c.SelectPlayerMovieSubtitle(static_cast<int>(p.uint_value())); }));
        // The switch's close result stores the play record from the backup
        // copy: taken here, before the level changes, it is the episode and
        // level that played, not whatever was backed up last (an earlier
        // episode, or another movie).
        ops.def("setPlayerMovieLevel:", Setter([](Control& c, const V& p) {
                    c.BackUpMovieInfo();
                    c.SetMovieDisplayLevel(p.int_value());
                }));
        ops.def("setPlayerVideoLogo:", [](PlayerAdapter&, const V&) {});
        ops.def("setPlayerHMDI:", Setter([](Control& c, const V& p) { p.bool_value() ? c.OpenHMDI() : c.CloseHMDI(); }));
        ops.def("playerDetectHmdi:", Getter(Bool(false), [](Control& c, const V&) { return Bool(c.PlayerDetectHmdi() != 0); }));
        ops.def("getPlayerMovieBufferedSize:", Getter(V(0ul), [](Control& c, const V&) {
                    int64_t s = 0;
                    c.GetBufferedSize(&s);
                    return V(static_cast<unsigned long>(s));
                }));
        ops.def("getPlayerBufferedPercent:", Getter(Int(0), [](Control& c, const V&) {
                    int v = 0;
                    c.GetBufferedPersent(&v);
                    return Int(v);
                }));
        ops.def("getPlayerDownloadRate:", Getter(Int(0), [](Control& c, const V&) {
                    int v = 0;
                    c.GetDownloadRate(&v);
                    return Int(v);
                }));
        ops.def("getMovieIsDownloaded:", Getter(Bool(false), [](Control& c, const V&) { return Bool(c.GetMovieIsDownloaded() != 0); }));
        ops.def("getVODMovieDownloadedPercent:",
                Getter(Int(0), [](Control& c, const V&) { return Int(c.GetVODMovieDownloadedPercent()); }));
        ops.def("startVodTask:", Setter([](Control& c, const V& p) { c.StartVodTask(p.bool_value() ? 1 : 0); }));
        ops.def("getMovieEspisodeInfo:", Getter(V(), [](Control& c, const V&) {
                    std::string title, text;
                    c.GetMovieEspisodeInfo(&title, &text);
                    return V::array({V(title), V(text)});
                }));
        ops.def("setPlayerEspisode:", Setter([](Control& c, const V& p) {
                    c.BackUpMovieInfo();
                    if (p.at(0).bool_value())
                        c.PlayMovieIndex(1, static_cast<uint32_t>(p.at(1).int_value()));
                    else
                        c.PlayMovieIndex(p.at(1).bool_value() ? 1 : 0, kLastPlayedEpisode);
                }));
        ops.def("getCurrentAdjacentInfo:", Getter(V(), [](Control& c, const V&) {
                    return V::array({Int(c.HasPreviousEpisode() ? 1 : 0), Int(c.HasNextEpisode() ? 1 : 0)});
                }));
        ops.def("reqEpisodePoster:", Setter([](Control& c, const V& p) { c.ReqEpisodePoster(p.int_value()); }));
        ops.def("reqRelativePoster:", [](PlayerAdapter& a, const V& p) {
            // The detail module asks by movie id: the id of the related entry at that index.
            Control* c = a.m_pPlayerControl;
            if (!c || !a.m_hosts.detail || !c->GetMovieInfo()) return;
            auto* list = a.m_hosts.detail->GetRelativeList(static_cast<int>(c->GetMovieInfo()->detailSessionId));
            const int index = p.int_value();
            if (list && index >= 0 && static_cast<size_t>(index) < list->size())
                c->ReqRelativePoster((*list)[static_cast<size_t>(index)].movieId);
        });
        ops.def("getMovieDisplayLevelInfo:", Getter(V(), [](Control& c, const V&) {
                    int flags[4] = {0, 0, 0, 0};
                    c.GetMovieDisplayLevelInfo(flags);
                    return V::array({Int(flags[3]), Int(flags[2]), Int(flags[1]), Int(flags[0])});
                }));
        ops.def("getCurrentDisplayLevel:", Getter(V(0u), [](Control& c, const V&) { return V(c.GetCurrentDisplayLevel()); }));
        ops.def("getMovieSize:", Getter(V(), [](Control& c, const V&) {
                    int w = 0, h = 0;
                    c.GetMovieSize(&w, &h);
                    return V::array({Int(w), Int(h)});
                }));
        ops.def("getDownloadParams:", Getter(V(), [](Control& c, const V& p) {
                    DownloadParams d;
                    c.GetDownloadParams(&d);
                    return V::array({Int(static_cast<int>(d.detailSessionId)), Int(static_cast<int>(d.movieId)),
                                     p.is_nil() ? Int(static_cast<int>(d.episodeIndex)) : p,
                                     Int(static_cast<int>(d.displayLevel)), V(d.posterPath), Bool(d.series != 0),
                                     Int(static_cast<int>(d.movieType))});
                }));
        ops.def("getCurrentMovieCanBeDownload:", Getter(Int(6), [](Control& c, const V&) {
                    const int state = c.GetCurrentMovieCanBeDownload();
                    return Int(c.CheckCurrentEpisodeFlag() ? 1 : state);
                }));
        ops.def("downloadPlayingMovie:", [](PlayerAdapter& a, const V&) -> V {
            if (a.m_pPlayerControl) a.m_pPlayerControl->DownloadPlayingMovie();
            return Int(0);
        });
        ops.def("skipAdvertisement:", Setter([](Control& c, const V& p) { c.SetSkipAdvertisement(p.bool_value()); }));
        ops.def("skipMovieHeader:", Setter([](Control& c, const V& p) { c.SetSkipMovieHeader(p.bool_value()); }));
        ops.def("getCurrentPlayAds:", Getter(Bool(false), [](Control& c, const V&) { return Bool(c.GetPlayPhase() == Control::PHASE_AD); }));
        ops.def("getAdsTotalTime:", Getter(Int(0), [](Control& c, const V&) { return Int(c.GetAdsTotalTime()); }));
        ops.def("getCurAdsTime:", Getter(Int(0), [](Control& c, const V&) { return Int(c.GetCurAdsTime()); }));
        ops.def("getRemainingAdsTotalTime:", Getter(Int(0), [](Control& c, const V&) { return Int(c.GetRemainingAdsTotalTime()); }));
        ops.def("getRemainingAdsCount:", Getter(Int(0), [](Control& c, const V&) { return Int(c.GetRemainingAdsCount()); }));
        ops.def("getAdRelatedUrl:", Getter(V::array({V(0u), V("")}), [](Control& c, const V&) {
                    uint32_t kind = 0;
                    std::string url;
                    c.GetAdRelatedUrl(&kind, &url);
                    return V::array({V(kind), V(url)});
                }));
        ops.def("playerCloseAds:", Setter([](Control& c, const V&) {
                    if (c.GetPlayPhase() == Control::PHASE_AD) c.Close(false);
                }));
        ops.def("reportWhenClickAds:", Setter([](Control& c, const V&) { c.ReportWhenClickAds(); }));
        ops.def("getPauseAdsParams:", [](PlayerAdapter& a, const V&) -> V {
            std::string peer;
            get_cached_peer_id(&peer);
            char movie[16] = "0";
            if (a.m_pPlayerControl)
                std::snprintf(movie, sizeof movie, "%u", static_cast<unsigned>(a.m_pPlayerControl->GetPauseAdsMovieId()));
            return V::array({V(peer), V(movie)});
        });
        ops.def("getHasCopyRight:", Getter(Bool(false), [](Control& c, const V&) { return Bool(c.GetHasCopyRight() != 0); }));
        ops.def("getPlayerMovieTrailerTime:", Getter(Int(0), [](Control& c, const V&) { return Int(c.GetTrailerTime()); }));
        ops.def("setPreLoadMovie:", Setter([](Control& c, const V& p) { c.SetPreLoadEnabled(p.bool_value()); }));
        // Preloading stops after any answer: asked again on every tick it
        // would start, or fail, once more; the close result switches it on.
        ops.def("preLoadMovie:", Setter([](Control& c, const V&) {
                    c.PreLoadMovie();
                    c.SetPreLoadEnabled(false);
                }));
        ops.def("stopPreLoad:", Setter([](Control& c, const V&) {
                    c.StopPreLoad();
                    c.SetPreLoadEnabled(true);
                }));
        ops.def("setDisableVideoRender:", Setter([](Control& c, const V& p) { c.SetDisableVideoRender(p.bool_value() ? 1 : 0); }));
        ops.def("getDisableVideoRender", Getter(Bool(false), [](Control& c, const V&) { return Bool(c.GetDisableVideoRender() != 0); }));
        ops.def("clearVideoView:", [](PlayerAdapter& a, const V&) -> V {
            if (a.m_pPlayerControl) a.m_pPlayerControl->ClearVideoView();
            return Bool(false);
        });
        ops.def("addOrDeleteVodFavoriteToHistory:", Setter([](Control& c, const V& p) {
                    if (p.at(0).int_value() == 1) {  // exactly YES
                        int64_t position = 0;
                        bool finished = false;
                        EndPosition(c, &position, &finished);
                        c.SetFavoriteState(2);
                        c.BackUpMovieInfo();
                        c.UpdateFavorite(position, finished);
                    } else {
                        c.DeleteFavorite(static_cast<uint32_t>(p.at(1).int_value()));
                        c.SetFavoriteState(1);
                    }
                }));
        ops.def("zvApplicationWillResignActive", Setter([](Control& c, const V&) { c.WillResignActive(); }));
        ops.def("zvApplicationDidBecomeActive", Setter([](Control& c, const V&) { c.DidBecomeActive(); }));
        ops.def("zvApplicationWillEnterForeground", [](PlayerAdapter& a, const V&) {
            if (!a.m_pPlayerControl) return;
            a.m_pPlayerControl->WillEnterForeground();
            a.setPlayRecordTimer();
        });
        ops.def("zvApplicationDidEnterBackground", [](PlayerAdapter& a, const V&) {
            if (a.m_pPlayerControl) a.m_pPlayerControl->DidEnterBackground();
            a.m_cTimer->killTimer(Control::kPlayRecordTimerId);
        });

        ops.def("qn_constructDetailUrl:type:", [](PlayerAdapter&, const V& p) -> V {
            return V(qn_construct_detail_url(p.at(0).int_value(), p.at(1).int_value()));
        });
        ops.def("qn_constructEpisodeUrl:type:", [](PlayerAdapter&, const V& p) -> V {
            return V(qn_construct_episode_url(p.at(0).int_value(), p.at(1).int_value()));
        });
        player_adapter_define_responses(ops);
    });
    return cls;
}

PlayerAdapter::PlayerAdapter() : m_cTimer(std::make_shared<ZVCTimer>()) {}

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
        if (engine != -1) {
            m_pPlayerControl->Close(true);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            int state = 0;
            while (ezv_player_get_state(engine, &state) == 0 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        delete m_pPlayerControl;
    }
}

fnd::Value PlayerAdapter::tell(const char* name, const fnd::Value& argument) {
    fnd::Ref d = m_delegate.lock();
    return d ? d->perform(name, argument).value : fnd::Value();
}

void PlayerAdapter::setPlayerClose(const fnd::Value& force) {
    CPlayerControl* c = m_pPlayerControl;
    if (c == nullptr) {
        tell("rspCloseResult:", Long(0));
        return;
    }
    c->BackUpMovieInfo();
    if (c->GetCurrentEzvObject() != -1) {
        c->ExitPlayer(0);  // the close result comes later
    } else if (c->IsMediaPlayerClosed() == 0 || !force.is_nil()) {
        c->ExitPlayer(1);
        tell("rspCloseResult:", Long(0));
    }
}

void PlayerAdapter::setPlayRecordTimer() {
    m_cTimer->setTimer(CPlayerControl::kPlayRecordTimerId, kPlayRecordTimerMs / 1000.0, true,
                       &CPlayerControl::PlayRecordTimerProc, m_pPlayerControl);
}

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

bool connectToPlayerAdapter(const fnd::Ref& object, const fnd::Ref& adapter) {
    auto a = std::dynamic_pointer_cast<PlayerAdapter>(adapter);
    if (!a) return false;
    a->setDelegate(object);
    return true;
}

bool disconnectFromPlayerAdapter(const fnd::Ref& adapter) {
    auto a = std::dynamic_pointer_cast<PlayerAdapter>(adapter);
    if (!a) return false;
    a->setDelegate(nullptr);
    return true;
}

fnd::Value playerAdapterCallFunc(const fnd::Object* receiver, const char* name, const fnd::Value& param,
                                 const fnd::Ref& adapter) {
    if (receiver == nullptr || name == nullptr || !adapter) return fnd::Value();
    fnd::Reply reply = adapter->perform(name, param);
    if (reply.kind == fnd::Reply::Kind::nothing)
        ADAPTER_LOG("%s %s returns nothing", fnd::Value(adapter->object_class().name()), fnd::Value(name));
    return reply.value;
}
