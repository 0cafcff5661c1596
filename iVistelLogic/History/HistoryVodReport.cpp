// The player's VOD play position (IMovieInfoHost::AddVodPlayRecord): a
// signed-in member's goes to the cloud play-history service as a play
// report, everybody else's becomes a VOD row. Without the account module, or
// without a report host, the position is stored as a guest's so that it is
// never lost.
#include <cstring>
#include <string>

#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "iVistelLogic/User/CUser.h"
#include "manager/dxe_interface.h"

namespace {

// The report kind of a service type code, appended after "&type=".
const char* ReportKind(int movieType) {
    if (movieType < 101) return "long";
    if (movieType <= 102) return "short";
    if (movieType == 103) return "music";
    return "";
}

std::string ReportBase() {
    char base[256] = "";
    if (dxe_settings_get_str(HISTORY_REPORT_BASE_KEY, base) != 0) return std::string();
    return base;
}

}  // namespace

std::string CHistory::BuildReportUrl(const std::string& base, uint64_t userId, const std::string& sessionId,
                                     int movieType) {
    return base + "/report?userid=" + std::to_string(static_cast<int32_t>(static_cast<uint32_t>(userId))) +
           "&sessionid=" + sessionId + "&bussinessid=9&logintype=Client&devicetype=" + qn_get_device_type() +
           "&deviceversion=" + qn_get_os_version() + "&product=iphonevistel&productversion=" +
           qn_get_app_version() + "&format=json&protocolver=2&action=report&charge=0&videoattr=0&type=" +
           ReportKind(movieType);
}

int CHistory::AddVodPlayRecord(_PlayerVodRecord* record) {
    if (!record) return DXE_ERR_INVALID_ARG;
    CUser* user = QNWX::CQNModuleManager::GetInstance().GetModuleOf<CUser>(MODULE_USER);
    int state = 0;
    if (user) user->getLoginState(&state, nullptr);
    const std::string base = state == 1 ? ReportBase() : std::string();
    if (state == 1 && !base.empty()) {
        DXE_MEMBER_INFO info = {};
        user->getMemberInfo(&info);
        const std::string session(info.session_id, strnlen(info.session_id, sizeof info.session_id));
        _HISTORY_VOD_RECORD report;
        report.movie_id = record->movieId;
        report.sub_id = record->subId;
        report.episode_index = record->episodeIndex;
        report.play_second = record->finished ? record->lengthSeconds : record->playSecond;
        report.length = record->lengthSeconds;
        report.movie_type = record->movieType;
        report.title = record->title;
        report.device_type = qn_get_device_type();
        ReportPlayRecord(report, BuildReportUrl(base, info.user_id, session, record->movieType));
        return 0;
    }
    _HISTORY_VOD_RECORD row;
    row.movie_id = record->movieId;
    row.episode_index = record->episodeIndex;
    row.part_index = record->partIndex;
    row.play_second = record->playSecond;
    row.movie_type = record->movieType;
    row.play_state = record->finished ? 2 : 1;
    row.display_lever = record->displayLevel;
    row.skip_header = record->skipHeader;
    row.remove_bookmark = 0;
    row.title = record->title;
    row.play_url = record->playUrl;
    row.short_intro = record->shortIntro;
    row.poster_path = record->posterPath;
    return AddVodRecord(&row);
}
