// CMediaPlayer: one player-engine instance for its owner, the player
// control. It initialises the engine once per process, creates an instance
// per load, installs its own handlers as all the instance's callbacks and
// turns each engine event into a call of one of the owner's handler slots.
// Video frames go to the video view, audio buffers to the OpenAL output.
// Commands and queries run on the main thread and answer -1 while closing;
// the handlers run on the engine's threads. UnInit and the destructor close
// an instance still open or opening and wait (at most kCloseWaitSeconds) for
// its close result, the last call the engine makes into the player.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "PlayerControl/audio_service.h"
#include "PlayerControl/VideoRenderTarget.h"
#include "engine/ezv_player.h"
#include "subtitle/ezv_subtitle.h"

class CPlayerControl;

// The engine's one-time set-up (the FFmpeg back-end, the embedded subtitles,
// the network source's folder), for every owner of its instances; the first
// call's result, 0 on success. Any thread.
int player_engine_init();
// The engine's end at the app's exit, while what its handlers reach still
// lives: every instance closed and its control thread ended. Main thread.
void player_engine_shutdown();

class CMediaPlayer {
public:
    enum { kSubtitleTimerId = 6100000 };
    enum { kCloseWaitSeconds = 10 };

    explicit CMediaPlayer(CPlayerControl* owner);
    ~CMediaPlayer();
    CMediaPlayer(const CMediaPlayer&) = delete;
    CMediaPlayer& operator=(const CMediaPlayer&) = delete;

    int Init();
    void UnInit();
    // Each creates an instance, installs the handlers and posts the open. A
    // refused create (the previous instance has not finished closing) fails
    // the load: its result is answered and the engine id stays -1.
    int Load(const char* url);
    int LoadAttachCookie(const char* url, const char* cookie);
    int LoadUseTaskId(int taskId);
    void SetEzvCallBackHandle(CMediaPlayer* self, CMediaPlayer* back);
    int Close();
    void ResetEzvHandle() { m_engineId = -1; }

    int Play();
    int Pause();
    int SetSeek(int seconds);
    int GetCurrentPos(int64_t* out);
    int GetTotalTime(int64_t* out);
    int GetBufferedSize(int64_t* out);
    int GetBufferedPercent(int* out);
    int GetDownloadRate(int* out);
    int GetMovieIsDownloaded();
    int GetCurPlayState(int* out);
    int StartVodTask();
    int GetVideoWidth(int* out);
    int GetVideoHeight(int* out);
    int GetCurrentEzvHandle();
    int CheckEzvHandleAfterClosed() { return GetCurrentEzvHandle(); }
    int IsCurrentEzvHandle(int id) const { return id == m_engineId ? 1 : 0; }
    int IsClosing() const { return m_closing.load(); }
    void SetExitMark(int value) { m_exitMark = value != 0; }
    void SetInBackground(int value) { m_inBackground = value != 0; }
    void SetDisableVideoRender(int value) { m_renderDisabled = value != 0; }
    int GetDisableVideoRender() const { return m_renderDisabled.load() ? 1 : 0; }
    // The host's media volume, 0 to 1; heard as the gain of the sound output.
    void SetVolume(float volume);
    float GetVolume() const;
    // The audio format is set when the output opens; kept for callers: 0.
    int SetAudioFormat(int frequency, int channels, int bits);

    // The view pictures are drawn into (main thread). Returns once no picture
    // is being drawn into the view it replaces, so the caller may let that go.
    void SetVideoRenderObject(VideoRenderTarget* view);
    int SetPlayerMovieMode(int mode);
    int GetPlayerMovieMode(int* out);
    void ClearVideoView();
    int SetVideoRect();
    int OpenHMDI();
    int CloseHMDI();
    int DetectTVout();

    // index 0 and an empty name for none; -1 without a list or a valid index.
    int GetSubtitleSelection(int* index, std::string* name);
    int SelectSubtitle(int index);

    int64_t PositionAtClose() const { return m_positionAtClose; }
    int64_t DurationAtClose() const { return m_durationAtClose; }

    // The subtitle style kept for drawing (see UpdateSubtitleStyle).
    struct SubtitleStyle {
        int boxWidth = 0, boxHeight = 0;
        int rect[4] = {0, 0, 0, 0};  // left, top, right, bottom
        int screenLong = 0, screenShort = 0;
        char fontName[1024] = {};
        int fontSize = 0;
        int fontEffect = 0;
        int color = 0;  // 0xRRGGBBAA
        ZS_RECT box() const { return ZS_RECT{rect[0], rect[1], rect[2], rect[3]}; }
    };
    SubtitleStyle GetSubtitleStyle();

    // Reads the subtitle settings and the screen, hands the engine its style
    // and keeps the rest for drawing. Main thread.
    void UpdateSubtitleStyle();
    // The 200 ms subtitle tick on the main loop; user data is the player.
    static void SubtitleTimerProc(unsigned int timerId, void* user);

private:
    int begin_load();
    static void install_handlers(int id, CMediaPlayer* back);
    // Closes the current instance if still open and waits until every
    // instance created here has delivered its close result.
    void close_and_wait();
    void instance_gone();
    void free_subtitle_picture();
    void draw_subtitle();

    static void MediaPlayerPerformOpenCmdHandler(void* user, int id, int result);
    static void MediaPlayerPerformCloseCmdHandler(void* user, int id, int result);
    static void MediaPlayerPerformWillCloseCmdHandler(void* user, int id, int result);
    static void MediaPlayerPerformPlayCmdHandler(void* user, int id, int result);
    static void MediaPlayerPerformPauseCmdHandler(void* user, int id, int result);
    static void MediaPlayerPerformSeekCmdHandler(void* user, int id, int result);
    static void MediaPlayerPerformStopCmdHandler(void* user, int id, int result);
    static void MediaPlayerPerformEffectCmdHandler(void* user, int id, int result);
    static void MediaPlayerNotifyPlayFileEofHandler(void* user, int id, int result);
    static void MediaPlayerNotifyPlayingFileErrorHandler(void* user, int id, int result);
    static void MediaPlayerNotifyIoTaskFailedHandler(void* user, int id, int result);
    static void MediaPlayerNotifyBufferringStateHandler(void* user, int id, int buffering);
    static void MediaPlayerPerformSubtitleFoundHandler(void* user, int id, void* arg);
    static void MediaPlayerPerformSubtitleLoadHandler(void* user, int id, void* arg);
    static void MediaPlayerPerformSubtitleUnloadHandler(void* user, int id, void* arg);
    static void MediaPlayerVideoRenderHandler(void* user, int id, void* record);
    static void MediaPlayerAudioHandler(void* user, int id, void* record, int index);
    template <int Index>
    static void MediaPlayerAudioRenderCallback(void* user, int id, void* record) {
        MediaPlayerAudioHandler(user, id, record, Index);
    }

    CPlayerControl* m_owner;
    std::atomic<int> m_engineId{-1};
    // Written on the main thread under m_videoViewLock, which the render
    // thread holds while it draws into the view.
    VideoRenderTarget* m_videoView = nullptr;
    std::mutex m_videoViewLock;
    audio_service_record* m_audio = nullptr;     // from audio open to audio close
    // The frame record kept across requests, its picture buffer allocated by
    // the engine and freed here; the style it is drawn with. The tick (main
    // thread) and the close handler (control thread) both reach them.
    std::mutex m_subtitleLock;
    ezv_subtitle_frame m_subtitleFrame = {};
    SubtitleStyle m_subtitleStyle;
    std::atomic<int> m_subtitleLoaded{0};         // set by a subtitle load until the next tick
    // A copy of the list the engine found: the engine frees its own once the
    // search has ended, while a selection still reads it.
    std::mutex m_foundLock;
    std::unique_ptr<FoundSubtitleList> m_foundSubtitles;
    int m_selectedSubtitle = 0;
    std::atomic<int> m_frameShown{0};
    int m_videoWidth = 0, m_videoHeight = 0;
    std::atomic<bool> m_closing{false};
    // Instances created here whose close result has not yet finished.
    std::mutex m_liveLock;
    std::condition_variable m_liveChanged;
    int m_liveInstances = 0;
    std::atomic<bool> m_inBackground{false};
    bool m_exitMark = false;
    std::atomic<bool> m_renderDisabled{false};
    int64_t m_positionAtClose = 0, m_durationAtClose = 0;
};
