#include "PlayerControl/CPlayerControl.h"

#include <atomic>

#include "PlayerControl/MediaPlayer.h"

namespace {
std::atomic<int> s_guestCounter{0};
}

CPlayerControl::CPlayerControl(PlayerControlOwner* owner) : m_owner(owner), m_guestId(++s_guestCounter) {}

CPlayerControl::~CPlayerControl() { delete m_pMediaPlayer; }

int CPlayerControl::Init() {
    if (m_pMediaPlayer == nullptr) m_pMediaPlayer = new CMediaPlayer(this);
    return m_pMediaPlayer->Init();
}

void CPlayerControl::UnInit() {
    if (m_pMediaPlayer == nullptr) return;
    m_pMediaPlayer->UnInit();
    delete m_pMediaPlayer;
    m_pMediaPlayer = nullptr;
}

int PlayerGlueOwner::post(const char* name, const PostedResult& result) {
    return post_to_owner(m_object, name, &result, sizeof(result), false);
}

void PlayerGlueOwner::set_timer(unsigned int timerId, unsigned int milliseconds, bool repeats, TimerFunc callback,
                                void* userData) {
    SetTimer(m_object, timerId, milliseconds, repeats, callback, userData);
}

void PlayerGlueOwner::kill_timer(unsigned int timerId) { KillTimer(m_object, timerId); }

int CPlayerControl::post(const char* name, int engineId, int value, intptr_t third) {
    return m_owner != nullptr ? m_owner->post(name, PostedResult{engineId, value, third}) : -1;
}

void CPlayerControl::PlayerPerformOpenCmdHandler(int id, int result) { post("rspLoadResult:", id, result); }
void CPlayerControl::PlayerPerformPlayCmdHandler(int id, int result) { post("rspPlayResult:", id, result); }
void CPlayerControl::PlayerPerformPauseCmdHandler(int id, int result) { post("rspPauseResult:", id, result); }
void CPlayerControl::PlayerPerformSeekCmdHandler(int id, int result) { post("rspSeekResult:", id, result); }
void CPlayerControl::PlayerPerformStopCmdHandler(int id, int result) { post("rspStopResult:", id, result); }
void CPlayerControl::PlayerPerformCloseCmdHandler(int id, int result) { post("rspCloseResult:", id, result); }
void CPlayerControl::PlayerPerformEffectCmdHandler(int, int) {}
void CPlayerControl::PlayerNotifyPlayFileEofHandler(int id, int result) { post("rspEOFResult:", id, result); }
void CPlayerControl::PlayerNotifyPlayingFileErrorHandler(int, int) {}
void CPlayerControl::PlayerNotifyBufferringStateHandler(int id, int state) {
    post("rspPlayerBufferringState:", id, state);
}

void CPlayerControl::PlayerPerformSubtitleHandler(int id, FoundSubtitleList* list) {
    if (list == nullptr || m_owner == nullptr) return;
    FoundSubtitleList* copy = new FoundSubtitleList(*list);
    if (post("setPlayerSubtitleInfo:", id, 0, reinterpret_cast<intptr_t>(copy)) != 0) delete copy;
}
