/*
 * Plays one source after another through the playback engine: a load creates an instance, installs
 * the handlers with this player as user data and then opens the source, whose results come back
 * through those handlers. Command results are passed on to the controller's slots, while video
 * frames go to the view and audio buffers to the audio output. The closing flag, set when a close
 * is asked for and cleared by the next load, keeps commands away from an instance on its way out.
 * A count of live instances rises in the load and falls as the close handler's last step, and
 * teardown waits for it to reach zero. A found subtitle list is stored, a selection makes the
 * engine load one entry, and the load handler starts a timer that fetches and draws the subtitles.
 */
#include "PlayerControl/MediaPlayer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "PlayerControl/CPlayerControl.h"
#include "PlayerControl/PlayerSupport.h"
#include "PlayerControl/UserPropertyList.h"
#include "QN/qnzv_log.h"
#include "decoder/ff_dec.h"
#include "subtitle/ezv_sub_embedded.h"
#include "subtitle/ezv_sub_media.h"

namespace {

#define TRACE() std::printf("%s %s %d %s\n", __DATE__, __FILE__, __LINE__, __func__)

std::once_flag g_engine_once;
// Set once the one-time initialisation has run, whatever its result, so that the shutdown leaves
// an engine alone that was not initialised.
std::atomic<bool> g_engine_started{false};

// The style record the engine takes.
struct SubtitleStyleRecord {
    // The type is local to this file and the engine reads it by its layout alone, so the order and
    // sizes of the fields must stay as they are.
    int32_t box_width;
    int32_t box_height;
    uint32_t color;  // 0xRRGGBBAA
    char font_name[1024];
    int32_t font_size;
};

// A null text leaves the buffer as it was, so the caller must hand in one that already holds a
// valid string. A text too long is cut to size - 1 characters and still terminated.
void copy_text(char* out, size_t size, const char* text) {
    if (text == nullptr) return;
    std::snprintf(out, size, "%s", text);
}

}  // namespace

// The controller owns this player through a unique_ptr, so the pointer back to it is a plain one.
CMediaPlayer::CMediaPlayer(CPlayerControl* owner) : m_owner(owner) {}

CMediaPlayer::~CMediaPlayer() {
    std::printf("CMediaPlayer::~CMediaPlayer() destruct, address:%p.\n", static_cast<void*>(this));
    // The close comes before the picture is freed, because until the close result the handlers may
    // still work on the subtitle frame.
    close_and_wait();
    free_subtitle_picture();
}

// The engine calls the handlers with this player as user data until the close
// result of each instance: an instance still open or opening (its open
// handler may be about to run) is closed here and its close result awaited.
void CMediaPlayer::close_and_wait() {
    // The timer carries this player as its user data, so it has to stop before the player can go.
    // A controller without an owner has no timers to stop.
    if (m_owner != nullptr && m_owner->m_owner != nullptr) m_owner->m_owner->kill_timer(kSubtitleTimerId);
    std::unique_lock<std::mutex> lock(m_liveLock);
    if (m_liveInstances == 0) return;
    const int id = m_engineId;
    // The exchange sends the close at most once for a load: when Close() has already asked for it,
    // this only waits for the result.
    if (!m_closing.exchange(true) && id != -1) {
        // The close handler takes the same lock in instance_gone(), so holding it here would block
        // for good if the engine ran that handler inside the call.
        lock.unlock();
        ezv_player_close(id);
        lock.lock();
    }
    // The predicate is tested before the wait as well, so a close result that arrived while the
    // lock was released is not missed.
    if (m_liveChanged.wait_for(lock, std::chrono::seconds(kCloseWaitSeconds), [this] { return m_liveInstances == 0; }))
        return;
    QNZV_LOG(PAGE_PLAYER, "CMediaPlayer: ezv:%d gave no close result within %d s; its handlers are cleared", id,
             static_cast<int>(kCloseWaitSeconds));
    lock.unlock();
    // Handlers and user data both become null, so the engine keeps no pointer to this player for
    // that instance.
    if (id != -1) install_handlers(id, nullptr);
}

// The close handler's last step: after it the handler touches nothing of the
// player, which may be gone as soon as the lock is released.
void CMediaPlayer::instance_gone() {
    std::lock_guard<std::mutex> lock(m_liveLock);
    // The test keeps the count from dropping below zero if a close result arrives that no load has
    // counted.
    if (m_liveInstances > 0) --m_liveInstances;
    // Notified with the lock held: the waiting thread has to take the lock again before it
    // returns, so the condition variable cannot be destroyed during this call.
    m_liveChanged.notify_all();
}

int player_engine_init() {
    static int result = 0;
    // Callers arriving during the first run wait for its end, and later ones just read the stored
    // result. That holds after a shutdown too: a new call does not start the engine again.
    std::call_once(g_engine_once, [] {
        ezv_player_preinit(8);
        ezv_decoder_register(ff_dec_table(), nullptr);
        ezv_sub_set_media(ezv_sub_ffmpeg_media());  // embedded subtitle streams through the same back-end
        char dir[1024];
        // Without a cache directory the engine gets an empty, terminated path and not an unset
        // buffer.
        if (player_get_cache_tmp_dir(dir, sizeof(dir)) != 0) dir[0] = '\0';
        result = ezv_player_global_init(dir);
        g_engine_started = true;
    });
    return result;
}

void player_engine_shutdown() {
    if (g_engine_started.load()) ezv_player_shutdown();
}

int CMediaPlayer::Init() {
    TRACE();
    const int result = player_engine_init();
    // While this flag is off the open handler waits and video frames are dropped, so it is set
    // with each initialisation, also when the engine was started before.
    ezv_player_set_app_active_flag(1);
    return result;
}

void CMediaPlayer::UnInit() {
    TRACE();
    close_and_wait();
}

// The common start of the three loads. On failure the id becomes -1 and nothing is counted, so
// there is no close result to wait for.
int CMediaPlayer::begin_load() {
    // The last close left this set; if it stayed so, the commands for the new instance would be
    // refused.
    m_closing = false;
    // Cleared so that an empty frame of the new instance does not redraw a picture before its
    // first real one.
    m_frameShown = 0;
    m_videoWidth = m_videoHeight = 0;
    m_positionAtClose = m_durationAtClose = 0;
    int id = -1;
    const int created = ezv_player_create(&id);
    std::printf("CMediaPlayer::Load() creat ezv handle ret:%d handle:%d\n", created, created == EZV_OK ? id : -1);
    if (created != EZV_OK) {
        m_engineId = -1;
        return created;
    }
    {
        std::lock_guard<std::mutex> lock(m_liveLock);
        // Counted before the handlers are installed, so the close handler cannot run for an
        // instance that is not in the count yet.
        ++m_liveInstances;
    }
    m_engineId = id;
    // The handlers must be in place before the caller opens the source, since the open result may
    // come on another thread at once.
    SetEzvCallBackHandle(this, this);
    return EZV_OK;
}

// The value returned only tells whether the engine took the request; the outcome of the open
// arrives in the open handler.
int CMediaPlayer::Load(const char* url) {
    TRACE();
    const int created = begin_load();
    if (created != EZV_OK) return created;
    const int result = ezv_player_open(m_engineId, url);
    std::printf("CMediaPlayer::Load() closing:%d ezv:%d main thread:%d url:%s\n", m_closing.load() ? 1 : 0,
                m_engineId.load(), is_main_thread(), qnzv_log_url(url != nullptr ? url : "").c_str());
    return result;
}

int CMediaPlayer::LoadAttachCookie(const char* url, const char* cookie) {
    TRACE();
    const int created = begin_load();
    if (created != EZV_OK) return created;
    // Value-initialised, so the fields not set here hold their defaults. The record is deleted
    // straight after the call.
    ezv_open_record* record = new ezv_open_record();
    copy_text(record->url, sizeof(record->url), url);
    copy_text(record->cookie, sizeof(record->cookie), cookie);
    // The flag is set for a null cookie too; the cookie field then keeps its initial content.
    record->cookie_flag = 1;
    std::printf("CMediaPlayer::Load() closing:%d ezv:%d main thread:%d url:%s\n", 0, m_engineId.load(),
                is_main_thread(), qnzv_log_url(url != nullptr ? url : "").c_str());
    const int result = ezv_player_open_with_record(m_engineId, record);
    delete record;
    return result;
}

int CMediaPlayer::LoadUseTaskId(int taskId) {
    TRACE();
    const int created = begin_load();
    if (created != EZV_OK) return created;
    ezv_open_record* record = new ezv_open_record();
    // URL and cookie stay at their defaults, so the task id alone names the source.
    record->task_id = taskId;
    const int result = ezv_player_open_with_record(m_engineId, record);
    delete record;
    return result;
}

void CMediaPlayer::SetEzvCallBackHandle(CMediaPlayer* self, CMediaPlayer* back) {
    install_handlers(self->m_engineId, back);
}

// Takes the id as an argument because the instance concerned need not be the current one. A null
// back removes the handlers, so a new handler belongs in these lists: one registered elsewhere
// would keep its pointer to the player after the close.
void CMediaPlayer::install_handlers(int id, CMediaPlayer* back) {
    const bool on = back != nullptr;
    struct Command {
        int index;
        ezv_command_fn fn;
    };
    const Command commands[] = {
        {EZV_CMD_OPEN, MediaPlayerPerformOpenCmdHandler},
        {EZV_CMD_CLOSE, MediaPlayerPerformCloseCmdHandler},
        {EZV_CB_WILL_CLOSE, MediaPlayerPerformWillCloseCmdHandler},
        {EZV_CMD_PLAY, MediaPlayerPerformPlayCmdHandler},
        {EZV_CMD_PAUSE, MediaPlayerPerformPauseCmdHandler},
        {EZV_CMD_SEEK, MediaPlayerPerformSeekCmdHandler},
        {EZV_CMD_STOP, MediaPlayerPerformStopCmdHandler},
        {EZV_CMD_EFFECT, MediaPlayerPerformEffectCmdHandler},
        {EZV_CB_PLAY_EOF, MediaPlayerNotifyPlayFileEofHandler},
        {EZV_CB_PLAYING_ERROR, MediaPlayerNotifyPlayingFileErrorHandler},
        {EZV_CB_IO_TASK_FAILED, MediaPlayerNotifyIoTaskFailedHandler},
    };
    for (const Command& c : commands) ezv_player_set_command_callback(id, c.index, on ? c.fn : nullptr, back);
    ezv_player_set_buffering_callback(id, on ? MediaPlayerNotifyBufferringStateHandler : nullptr, back);
    struct Render {
        int index;
        ezv_render_fn fn;
    };
    // The audio slots share one template with the slot index as its argument, which gives each
    // slot a function that knows which operation it stands for.
    const Render renders[] = {
        {EZV_RDR_VIDEO, MediaPlayerVideoRenderHandler},
        {EZV_RDR_AUDIO_OPEN, MediaPlayerAudioRenderCallback<EZV_RDR_AUDIO_OPEN>},
        {EZV_RDR_AUDIO_CLOSE, MediaPlayerAudioRenderCallback<EZV_RDR_AUDIO_CLOSE>},
        {EZV_RDR_AUDIO_RENDER, MediaPlayerAudioRenderCallback<EZV_RDR_AUDIO_RENDER>},
        {EZV_RDR_AUDIO_FLUSH, MediaPlayerAudioRenderCallback<EZV_RDR_AUDIO_FLUSH>},
        {EZV_RDR_AUDIO_REPLAY, MediaPlayerAudioRenderCallback<EZV_RDR_AUDIO_REPLAY>},
        {EZV_RDR_AUDIO_PAUSE, MediaPlayerAudioRenderCallback<EZV_RDR_AUDIO_PAUSE>},
        {EZV_RDR_AUDIO_GET_TIMESTAMP, MediaPlayerAudioRenderCallback<EZV_RDR_AUDIO_GET_TIMESTAMP>},
        {EZV_RDR_AUDIO_GET_FRAME_COUNT, MediaPlayerAudioRenderCallback<EZV_RDR_AUDIO_GET_FRAME_COUNT>},
        {EZV_RDR_AUDIO_GET_PLAY_STATE, MediaPlayerAudioRenderCallback<EZV_RDR_AUDIO_GET_PLAY_STATE>},
    };
    for (const Render& r : renders) ezv_player_set_render_callback(id, r.index, on ? r.fn : nullptr, back);
    ezv_player_set_subtitle_callback(id, EZV_SUB_FOUND, on ? MediaPlayerPerformSubtitleFoundHandler : nullptr, back);
    ezv_player_set_subtitle_callback(id, EZV_SUB_LOAD, on ? MediaPlayerPerformSubtitleLoadHandler : nullptr, back);
    ezv_player_set_subtitle_callback(id, EZV_SUB_UNLOAD, on ? MediaPlayerPerformSubtitleUnloadHandler : nullptr,
                                     back);
}

// The first call after a load returns the engine's answer to the request; a second one finds the
// flag set and returns -1 without reaching the engine. The end of the close itself is reported by
// the close handler.
int CMediaPlayer::Close() {
    TRACE();
    std::printf("Close() observer:%p m_owner:%d\n\n", static_cast<void*>(m_owner),
                m_owner != nullptr && m_owner->m_owner != nullptr ? 1 : 0);
    if (m_owner != nullptr && m_owner->m_owner != nullptr) m_owner->m_owner->kill_timer(kSubtitleTimerId);
    int result = -1;
    if (!m_closing.exchange(true)) result = ezv_player_close(m_engineId);
    std::printf("CMediaPlayer::Close() closing:%d ezv:%d\n\n", 1, m_engineId.load());
    return result;
}

// Once a close has been asked for, these answer -1 without calling the engine and leave any output
// argument untouched.
int CMediaPlayer::Play() { return m_closing ? -1 : ezv_player_play(m_engineId); }
int CMediaPlayer::Pause() { return m_closing ? -1 : ezv_player_pause(m_engineId); }
int CMediaPlayer::SetSeek(int seconds) { return m_closing ? -1 : ezv_player_seek(m_engineId, seconds); }
int CMediaPlayer::GetCurrentPos(int64_t* out) { return m_closing ? -1 : ezv_player_get_position(m_engineId, out); }

int CMediaPlayer::GetTotalTime(int64_t* out) {
    if (m_closing) return -1;
    int state = 0;
    // The duration is read only in a state above 2. Before that the answer is -1 and the output is
    // not written; the will-close handler keeps the same rule.
    if (ezv_player_get_state(m_engineId, &state) == EZV_OK && state > 2)
        return ezv_player_get_duration(m_engineId, out);
    return -1;
}

int CMediaPlayer::GetBufferedSize(int64_t* out) {
    return m_closing ? -1 : ezv_player_get_buffered_position(m_engineId, out);
}
int CMediaPlayer::GetBufferedPercent(int* out) {
    return m_closing ? -1 : ezv_player_get_buffered_percent(m_engineId, out);
}
int CMediaPlayer::GetDownloadRate(int* out) { return m_closing ? -1 : ezv_player_get_download_rate(m_engineId, out); }

int CMediaPlayer::GetMovieIsDownloaded() {
    // Unlike the other queries this one answers 1 during a close. Otherwise an engine error counts
    // as not downloaded.
    if (m_closing) return 1;
    int downloaded = 0;
    return ezv_player_is_downloaded(m_engineId, &downloaded) == EZV_OK && downloaded != 0 ? 1 : 0;
}

// Goes to the engine even while a close is pending, so the state can be followed to its end.
int CMediaPlayer::GetCurPlayState(int* out) { return ezv_player_get_state(m_engineId, out); }

int CMediaPlayer::StartVodTask() {
    if (m_closing) return -1;
    // Stays 0 when the engine sets no task id; -1 is returned only for a pending close.
    int taskId = 0;
    ezv_player_start_vod_task(m_engineId, &taskId);
    return taskId;
}

int CMediaPlayer::GetVideoWidth(int* out) {
    if (m_closing) return -1;
    *out = m_videoWidth;
    return 0;
}

int CMediaPlayer::GetVideoHeight(int* out) {
    if (m_closing) return -1;
    *out = m_videoHeight;
    // The stored height has been written first, so the output has a value even if the engine does
    // not give one; the result returned is the engine's.
    return ezv_player_get_video_height(m_engineId, out);
}

int CMediaPlayer::GetCurrentEzvHandle() {
    std::printf("CMediaPlayer::GetCurrentEzvHandle() closing:%d ezv:%d\n", m_closing.load() ? 1 : 0,
                m_engineId.load());
    // The id stays after a close until the next load replaces it, and is -1 after a load that
    // could not create an instance.
    return m_engineId;
}

// The volume belongs to the audio output and not to an instance, so it can be set and read with
// nothing loaded.
void CMediaPlayer::SetVolume(float volume) { audio_output_set_media_volume(volume); }
float CMediaPlayer::GetVolume() const { return audio_output_media_volume(); }
int CMediaPlayer::SetAudioFormat(int, int, int) { return 0; }

int CMediaPlayer::SetPlayerMovieMode(int mode) {
    if (m_videoView == nullptr) return -1;
    m_videoView->set_video_size_mode(mode);
    return 0;
}

int CMediaPlayer::GetPlayerMovieMode(int* out) {
    if (m_videoView == nullptr) return -1;
    *out = m_videoView->get_video_size_mode();
    return 0;
}

void CMediaPlayer::ClearVideoView() {
    // The view is not drawn to while the application is inactive; the frame handler and
    // SetVideoRect() keep the same rule.
    if (m_videoView != nullptr && ezv_player_is_app_active()) m_videoView->clear_video_view();
}

int CMediaPlayer::SetVideoRect() {
    if (!ezv_player_is_app_active()) return 0;
    // During a close the rectangle stays empty. Otherwise the engine's height replaces the stored
    // one: a stored 1920 x 1088 with an engine height of 1080 gives {0, 0, 1920, 1080}.
    ZS_RECT rect = {0, 0, 0, 0};
    if (!m_closing) {
        int height = m_videoHeight;
        ezv_player_get_video_height(m_engineId, &height);
        rect = {0, 0, m_videoWidth, height};
    }
    if (m_videoView != nullptr) m_videoView->set_video_rect(rect, 0);
    return 1;
}

int CMediaPlayer::OpenHMDI() {
    if (m_videoView == nullptr) return -1;
    m_videoView->setup_TVout(1);
    // The audio is reopened after the TV output has been switched on, and its result is the one
    // returned.
    return ezv_player_reopen_audio(m_engineId);
}

int CMediaPlayer::CloseHMDI() {
    if (m_videoView == nullptr) return -1;
    m_videoView->setup_TVout(0);
    return 0;
}

// Only an answer of 1 counts as detected; any other value, or no view, gives 0.
int CMediaPlayer::DetectTVout() { return m_videoView != nullptr && m_videoView->detect_TVout() == 1 ? 1 : 0; }

int CMediaPlayer::GetSubtitleSelection(int* index, std::string* name) {
    name->clear();
    std::lock_guard<std::mutex> lock(m_foundLock);
    // The selection is 1-based with 0 for off, so valid values run from 0 to count. It can outlive
    // the list it was made for, hence the test against the present one.
    if (m_foundSubtitles == nullptr || m_selectedSubtitle < 0 || m_selectedSubtitle > m_foundSubtitles->count) {
        *index = -1;
        return -1;
    }
    *index = m_selectedSubtitle;
    // A selection of 3 reads entries[2]; 0 leaves the name empty and still succeeds.
    if (m_selectedSubtitle > 0) *name = m_foundSubtitles->entries[m_selectedSubtitle - 1];
    return 0;
}

int CMediaPlayer::SelectSubtitle(int index) {
    TRACE();
    // Timer, picture and subtitle view go before the new choice is made, so nothing of the old
    // subtitle is drawn any more. The load handler starts the timer again once the new one is
    // loaded.
    if (m_owner != nullptr && m_owner->m_owner != nullptr) m_owner->m_owner->kill_timer(kSubtitleTimerId);
    free_subtitle_picture();
    if (m_videoView != nullptr) m_videoView->destory_video_subtitle();
    // Stored before the checks, so an index refused below is kept as well; GetSubtitleSelection()
    // tests the range again.
    m_selectedSubtitle = index;
    if (index == 0) return ezv_player_unload_subtitle(m_engineId);
    // The found and close handlers replace or drop the list on the engine's threads, so it is
    // tested and read under the lock.
    std::lock_guard<std::mutex> lock(m_foundLock);
    if (m_foundSubtitles == nullptr || index < 0 || index > m_foundSubtitles->count) return -1;
    ezv_subtitle_selection selection = {};
    // Embedded streams come first in the list, then files. With 2 embedded of 5 entries, index 2
    // gives stream_number 1, counted from 0, and index 4 gives file_number 2, counted from 1, with
    // the path in entries[3].
    if (index > m_foundSubtitles->embedded_count) {
        selection.file_number = index - m_foundSubtitles->embedded_count;
        copy_text(selection.path, sizeof(selection.path), m_foundSubtitles->entries[index - 1]);
    } else {
        selection.stream_number = index - 1;
    }
    return ezv_player_load_subtitle(m_engineId, &selection);
}

void CMediaPlayer::free_subtitle_picture() {
    std::lock_guard<std::mutex> lock(m_subtitleLock);
    // The buffer is released with free, so whatever fills the frame must allocate it with malloc.
    // The lock keeps this from happening while draw_subtitle() is rendering it.
    std::free(m_subtitleFrame.picture);
    m_subtitleFrame.picture = nullptr;
    m_subtitleFrame.picture_size = 0;
    // Content and status are reset with the buffer, so a later draw finds no old pointer to show.
    m_subtitleFrame.content = nullptr;
    m_subtitleFrame.status = EZV_SUB_NOTHING;
}

CMediaPlayer::SubtitleStyle CMediaPlayer::GetSubtitleStyle() {
    std::lock_guard<std::mutex> lock(m_subtitleLock);
    return m_subtitleStyle;
}

// Builds the style in a local copy from the stored settings, where -1 means absent, hands it to
// the engine and only then publishes it. It takes the subtitle lock itself, so a caller must not
// hold it.
void CMediaPlayer::UpdateSubtitleStyle() {
    TRACE();
    const int size = UserPropertyList::getIntValue(UI_FONT_SIZE_KEY, PLAYER_SETTING_FILE);
    const int type = UserPropertyList::getIntValue(UI_FONT_TYPE_KEY, PLAYER_SETTING_FILE);
    const int color = UserPropertyList::getIntValue(UI_FONT_COLOR_KEY, PLAYER_SETTING_FILE);
    const int y = UserPropertyList::getIntValue(UI_SUBTITLE_Y_POSITION_KEY, PLAYER_SETTING_FILE);
    int screen[2];
    player_get_screen_size(screen);

    SubtitleStyle style;
    style.screenLong = screen[0];
    style.screenShort = screen[1];
    style.boxWidth = screen[0] * 480;
    style.boxHeight = screen[1] * 100;
    style.fontSize = size != -1 ? size : 32;
    // An absent font type draws plain, as its name says.
    style.fontEffect = type != -1 ? type : 0;
    subtitle_font_name(style.fontEffect, style.fontName, sizeof(style.fontName));
    // An absent colour, or one outside the table, is white.
    int64_t rgba = subtitle_color_at(color != -1 ? color : 1);
    // The wide type tells a missing colour from a real one: 0xFFFFFFFF stays 4294967295 here,
    // while in a 32-bit int it would read as -1.
    if (rgba < 0) rgba = subtitle_color_at(1);
    style.color = static_cast<int>(static_cast<uint32_t>(rgba));
    // Without a stored position the 200 high box sits at the bottom edge: a screen[1] of 320 gives
    // a top of 120 and a bottom of 320.
    const int top = y != -1 ? y : screen[1] - 200;
    style.rect[0] = 0;
    style.rect[1] = top;
    style.rect[2] = screen[0];
    style.rect[3] = top + 200;

    SubtitleStyleRecord record = {};
    record.box_width = style.boxWidth;
    record.box_height = style.boxHeight;
    record.color = static_cast<uint32_t>(rgba);
    // Copies the whole array of 1024 bytes, so the style's fontName must be at least that large.
    std::memcpy(record.font_name, style.fontName, sizeof(record.font_name));
    record.font_size = style.fontSize * screen[0] / 2;
    ezv_player_set_subtitle_style(m_engineId, &record);

    std::lock_guard<std::mutex> lock(m_subtitleLock);
    m_subtitleStyle = style;
}

void CMediaPlayer::SubtitleTimerProc(unsigned int, void* user) {
    static_cast<CMediaPlayer*>(user)->draw_subtitle();
}

// Runs on each tick of the subtitle timer: the first tick after a load sets up the view for the
// kind of subtitle, and then each tick asks the engine for the frame due now.
void CMediaPlayer::draw_subtitle() {
    if (m_videoView == nullptr) return;
    // The load handler runs on an engine thread and only sets this flag; the exchange makes the
    // view setup run once for each load seen.
    if (m_subtitleLoaded.exchange(0) != 0) {
        m_videoView->destory_video_subtitle();
        const int kind = ezv_player_get_subtitle_type(m_engineId);
        const bool text = kind == EZV_SUB_KIND_EMBEDDED_TEXT || kind == EZV_SUB_KIND_TEXT_FILE;
        const bool picture = kind == EZV_SUB_KIND_EMBEDDED_BITMAP || kind == EZV_SUB_KIND_VOBSUB;
        if (text) m_videoView->create_video_subtitle(0);
        // Any other kind gets no subtitle view and no style. The view type is 0 for text and 1 for
        // pictures.
        if (text || picture) {
            UpdateSubtitleStyle();
            if (picture) m_videoView->create_video_subtitle(1);
            const SubtitleStyle style = GetSubtitleStyle();
            const ZS_RECT box = style.box();
            m_videoView->set_video_subtitle_attribute(&box, style.fontEffect, static_cast<unsigned>(style.fontSize),
                                                      static_cast<unsigned>(style.color));
        }
    }
    // Taken only after the setup, since UpdateSubtitleStyle() and GetSubtitleStyle() lock the same
    // mutex and it is not recursive. It is held to the end so that the picture cannot be freed
    // during the drawing.
    std::lock_guard<std::mutex> lock(m_subtitleLock);
    ezv_subtitle_frame& frame = m_subtitleFrame;
    frame.view_width = m_subtitleStyle.screenLong;
    frame.view_height = m_subtitleStyle.screenShort;
    // An instance that is gone answers without touching the record: its
    // last status must not draw again.
    frame.status = EZV_SUB_NOTHING;
    const int shown = ezv_player_get_subtitle_frame(m_engineId, &frame);
    // No new frame leaves what is on the screen as it is; a clear is carried out even when the
    // call answers 0.
    if (shown == 0 && frame.status != EZV_SUB_CLEAR) return;
    const SubtitleStyle& style = m_subtitleStyle;
    if (frame.status == EZV_SUB_CLEAR) {
        // A clear goes through the same call as a drawing, with null content and no box.
        if (frame.is_picture) m_videoView->render_video_subtitle_image(nullptr, style.boxWidth, style.boxHeight, nullptr);
        else m_videoView->render_video_subtitle_text(nullptr, nullptr);
    } else if (frame.status == EZV_SUB_NEW && frame.content != nullptr) {
        const ZS_RECT box = style.box();
        if (frame.is_picture)
            m_videoView->render_video_subtitle_image(static_cast<const uint8_t*>(frame.content), style.boxWidth,
                                                     style.boxHeight, &box);
        else m_videoView->render_video_subtitle_text(static_cast<const char*>(frame.content), &box);
    }
}

void CMediaPlayer::MediaPlayerPerformOpenCmdHandler(void* user, int id, int result) {
    TRACE();
    CMediaPlayer* self = static_cast<CMediaPlayer*>(user);
    if (self->m_owner == nullptr) return;
    // Holds the open result back until the application is active, looking every 20 ms, or every
    // 500 ms in the background.
    while (!ezv_player_is_app_active()) {
        std::printf("CMediaPlayer::MediaPlayerPerformOpenCmdHandler() excute refresh function, address:%p\n\n", user);
        std::this_thread::sleep_for(std::chrono::milliseconds(self->m_inBackground ? 500 : 20));
        // A close asked for during the wait ends it: no open result is sent and no subtitle search
        // starts.
        if (self->m_closing) return;
    }
    std::printf("CMediaPlayer::MediaPlayerPerformOpenCmdHandler() begin, address:%p ezv:%d\n\n", user, id);
    // The size is stored before the result is posted, so the main thread finds it when it handles
    // the open.
    ezv_player_get_video_width(id, &self->m_videoWidth);
    ezv_player_get_video_height(id, &self->m_videoHeight);
    self->m_owner->PlayerPerformOpenCmdHandler(id, result);
    self->free_subtitle_picture();
    // Started after the open result has been posted, so the found list reaches the owner behind
    // it.
    ezv_player_start_subtitle_search(id, 0);
}

void CMediaPlayer::MediaPlayerPerformCloseCmdHandler(void* user, int id, int result) {
    TRACE();
    CMediaPlayer* self = static_cast<CMediaPlayer*>(user);
    // The instance closing, which need not be the current one any more.
    install_handlers(id, nullptr);
    if (self->m_owner != nullptr) {
        std::printf("CMediaPlayer::MediaPlayerPerformCloseCmdHandler() begin, address:%p ezv:%d\n\n", user, id);
        if (self->m_owner->m_owner != nullptr) self->m_owner->m_owner->kill_timer(kSubtitleTimerId);
        self->free_subtitle_picture();
        {
            std::lock_guard<std::mutex> lock(self->m_foundLock);
            // The list belongs to the instance that is closing; without it GetSubtitleSelection()
            // and the choice of an entry answer -1.
            self->m_foundSubtitles.reset();
        }
        // Must come before instance_gone(): with the count at zero a waiting teardown goes on, and
        // this player may no longer exist.
        self->m_owner->PlayerPerformCloseCmdHandler(id, result);
    }
    // Done without a controller too, or close_and_wait() would wait for its full time.
    self->instance_gone();
}

void CMediaPlayer::MediaPlayerPerformWillCloseCmdHandler(void* user, int id, int) {
    CMediaPlayer* self = static_cast<CMediaPlayer*>(user);
    if (self->m_owner == nullptr) return;
    // Asks the engine by id, because the player's own getters already refuse once the closing flag
    // is set. The values last until the next load, for a position wanted after the close.
    ezv_player_get_position(id, &self->m_positionAtClose);
    int state = 0;
    // In a state of 2 or below the duration keeps the 0 set by the load.
    if (ezv_player_get_state(id, &state) == EZV_OK && state > 2) ezv_player_get_duration(id, &self->m_durationAtClose);
}

// Defines a handler that keeps nothing in the player and passes id and result to the controller's
// slot. It runs on the engine's thread, and the slot does the posting.
#define FORWARD(handler, slot)                                                  \
    void CMediaPlayer::handler(void* user, int id, int result) {                \
        TRACE();                                                                \
        CMediaPlayer* self = static_cast<CMediaPlayer*>(user);                  \
        if (self->m_owner != nullptr) self->m_owner->slot(id, result);          \
    }
FORWARD(MediaPlayerPerformPlayCmdHandler, PlayerPerformPlayCmdHandler)
FORWARD(MediaPlayerPerformPauseCmdHandler, PlayerPerformPauseCmdHandler)
FORWARD(MediaPlayerPerformSeekCmdHandler, PlayerPerformSeekCmdHandler)
FORWARD(MediaPlayerPerformStopCmdHandler, PlayerPerformStopCmdHandler)
FORWARD(MediaPlayerPerformEffectCmdHandler, PlayerPerformEffectCmdHandler)
FORWARD(MediaPlayerNotifyPlayFileEofHandler, PlayerNotifyPlayFileEofHandler)
FORWARD(MediaPlayerNotifyPlayingFileErrorHandler, PlayerNotifyPlayingFileErrorHandler)
FORWARD(MediaPlayerNotifyBufferringStateHandler, PlayerNotifyBufferringStateHandler)
#undef FORWARD

void CMediaPlayer::MediaPlayerNotifyIoTaskFailedHandler(void*, int id, int result) {
    // Only logged; the controller gets no result from this event.
    QNZV_LOG(PAGE_PLAYER, "CMediaPlayer: the download task of ezv:%d failed: %d", id, result);
}

void CMediaPlayer::MediaPlayerPerformSubtitleFoundHandler(void* user, int id, void* arg) {
    TRACE();
    CMediaPlayer* self = static_cast<CMediaPlayer*>(user);
    FoundSubtitleList* list = static_cast<FoundSubtitleList*>(arg);
    {
        std::lock_guard<std::mutex> lock(self->m_foundLock);
        // A copy is kept because the engine may free its list after the call. It is stored before
        // the controller is told, so a selection made on that message finds it. A list with no
        // entries is stored but not reported.
        if (list != nullptr) self->m_foundSubtitles = std::make_unique<FoundSubtitleList>(*list);
        else self->m_foundSubtitles.reset();
    }
    if (list != nullptr && list->count >= 1 && self->m_owner != nullptr)
        self->m_owner->PlayerPerformSubtitleHandler(id, list);
}

void CMediaPlayer::MediaPlayerPerformSubtitleLoadHandler(void* user, int, void*) {
    TRACE();
    CMediaPlayer* self = static_cast<CMediaPlayer*>(user);
    // Set before the timer starts, so the first tick already creates the view.
    self->m_subtitleLoaded = 1;
    if (self->m_owner != nullptr && self->m_owner->m_owner != nullptr)
        self->m_owner->m_owner->set_timer(kSubtitleTimerId, 200, true, SubtitleTimerProc, self);
}

void CMediaPlayer::MediaPlayerPerformSubtitleUnloadHandler(void*, int, void*) { TRACE(); }

void CMediaPlayer::SetVideoRenderObject(VideoRenderTarget* view) {
    // The frame handler holds this lock for a whole drawing, so once this returns it no longer
    // uses the former view. The view is not owned here.
    std::lock_guard<std::mutex> lock(m_videoViewLock);
    m_videoView = view;
}

void CMediaPlayer::MediaPlayerVideoRenderHandler(void* user, int id, void* record) {
    CMediaPlayer* self = static_cast<CMediaPlayer*>(user);
    std::lock_guard<std::mutex> lock(self->m_videoViewLock);
    if (!ezv_player_is_app_active() || self->m_videoView == nullptr || self->m_renderDisabled) return;
    const ezv_video_frame* frame = static_cast<const ezv_video_frame*>(record);
    // A record without data asks for the last picture again, which is drawn only if this instance
    // has shown one.
    if (frame != nullptr && frame->data != nullptr && frame->length > 0) {
        ezv_video_frame_info info = {};
        ezv_player_get_video_frame_info(id, &info);
        self->m_videoView->render_video(frame->data, frame->length, info.width, info.height, info.y_pitch,
                                        info.u_pitch, info.v_pitch);
        self->m_frameShown = 1;
    } else if (self->m_frameShown) {
        self->m_videoView->refresh_video();
    }
}

void CMediaPlayer::MediaPlayerAudioHandler(void* user, int id, void* record, int index) {
    CMediaPlayer* self = static_cast<CMediaPlayer*>(user);
    // All audio slots end here with their index, which selects the operation; they share the one
    // audio state of this player.
    audio_output_handle(&self->m_audio, index, id, static_cast<ezv_audio_buffer*>(record));
}
