// The detail page's downloads: the definitions the movie offers, the URLs
// and size of an episode at a definition, and a single film's download
// straight from the download button.
#include "iVistelUI/Detail/MovieDetailViewController.h"

#include "QN/QNFramework.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelLogic/Report/UIDeviceExtension.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/EpisodeData.h"
#include "iVistelUI/Common/MovieData.h"
#include "iVistelUI/Common/ZVPopPanalController.h"
#include "iVistelUI/Detail/DetailDownloadPanel.h"

using fnd::Value;

namespace {

const fnd::UString kOk("确定");

void Alert(const char* message) { ETRAlertView::showWithTitle(std::nullopt, fnd::UString(message), kOk); }

}  // namespace

Value MovieDetailViewController::episodeDownloadUrls(int episodeIndex) const {
    return qn_protoCallGet("getDetailEpisodeDownloadUrls:", Value::array({Value(_sessionId), Value(episodeIndex)}));
}

void MovieDetailViewController::setMovieDefinition() {
    if (_definitionArray) return;
    std::vector<Value> answers;
    std::vector<int> found;
    for (int position = 0; position < _episodeCount - _trailerCount && !allProfilesFound(found); ++position) {
        std::shared_ptr<EpisodeData> episode = getEpisodeDataAtIndex(position);
        if (!episode) continue;
        answers.push_back(episodeDownloadUrls(episode->episodeIndex));
        found = profilesOfDownloadUrls(answers);
    }
    _definitionArray = limitDefinitionsForDevice(found, UIDeviceExtension::deviceModel());
}

std::optional<std::vector<std::string>> MovieDetailViewController::getPreferredMovieUrls(const EpisodeData& episode,
                                                                                          int profile) const {
    return preferredDownloadUrls(episodeDownloadUrls(episode.episodeIndex), profile, DefinitionFallback::detailPage);
}

uint64_t MovieDetailViewController::getFileSizeFromProfile(const EpisodeData& episode, int profile) const {
    Value::Array urls;
    for (const std::string& url : getPreferredMovieUrls(episode, profile).value_or(std::vector<std::string>()))
        urls.push_back(Value(url));
    return qn_protoCallGet("getFileSizeFromUrls:", Value::array(std::move(urls))).at(0).uint64_value();
}

bool MovieDetailViewController::startDownloadMovie(const EpisodeData& episode, const std::vector<std::string>& urls,
                                                   bool fromDownloadView) {
    DownloadEpisodeTask task;
    task.movieId = _movieData->movieId;
    task.episodeIndex = episode.episodeIndex;
    task.movieName = fnd::utf8_of(_movieData->name);
    task.episodeTitle = fnd::utf8_of(episode.title);
    task.episodeCount = _episodeCount;
    task.thumbnailPath = fnd::utf8_of(_movieData->thumbnailPath);
    task.urls = urls;
    task.fromDownloadView = fromDownloadView;
    task.movieType = _movieData->movieType;
    return qn_protoCallReq("reqDownloadMovieEpisode:", downloadEpisodeRequest(task)).bool_value();
}

void MovieDetailViewController::updatePlayerDownloadState(bool state) {
    if (PlayerLayer* player = appPlayerLayer()) player->updateSDownloadState(Value::array({Value(state)}));
}

void MovieDetailViewController::reportDownloadClick(const std::vector<int>& ids) {
    Value::Array values(ids.begin(), ids.end());
    ReportManager::sharedInstance()->reportClick(kReportPageDetail, Value::array(std::move(values)),
                                                 Value(std::to_string(_movieData->movieId)), Value("detail_download"));
}

void MovieDetailViewController::s_downloadButtonClicked(const Value&) {
    if (networkStatus() == 0) {
        Alert("网络未连接，请检查网络后重试！");
        return;
    }
    const bool singleFilm = (_displayType == 0 || _displayType == 3) && _episodeCount - _trailerCount == 1;
    if (!singleFilm) return;  // the series' download view comes with its own sheet
    std::shared_ptr<EpisodeData> episode = getEpisodeDataAtIndex(0);
    if (!episode) {
        Alert("添加任务失败！");
        updatePlayerDownloadState(false);
        return;
    }
    episode->downloaded = isEpisodeDownloadTaskExist(episode->episodeIndex);
    if (episode->downloaded) {
        ZVPopPanalController::defautPopPanalWithMessage(fnd::UString("已下载！"), &view());
        updatePlayerDownloadState(false);
        return;
    }
    setMovieDefinition();
    if (_definitionArray->empty()) {
        Alert("添加任务失败！");
        updatePlayerDownloadState(false);
        return;
    }
    if (_definitionArray->size() > 1) return;  // the definition chooser comes with its own sheet
    const int profile = _definitionArray->front();
    _uRemainSpace = qn_protoCallGet("getRemainSpaceSize:", Value()).uint64_value();
    if (getFileSizeFromProfile(*episode, profile) > _uRemainSpace) {
        Alert("剩余空间不足！");
        updatePlayerDownloadState(false);
        return;
    }
    const std::vector<std::string> urls = getPreferredMovieUrls(*episode, profile).value_or(std::vector<std::string>());
    episode->urls.clear();
    for (const std::string& url : urls) episode->urls.push_back(fnd::UString(url));
    if (startDownloadMovie(*episode, urls, false)) {
        ZVPopPanalController::defautPopPanalWithMessage(fnd::UString("添加任务成功！"), &view());
        episode->downloaded = true;
        updatePlayerDownloadState(true);
        reportDownloadClick({profile, episode->episodeIndex});
    } else {
        Alert("添加任务失败！");
    }
    closeDownloadView();
}

// The film's download is over either way: the player's button is back and the grid shows the marks.
void MovieDetailViewController::closeDownloadView() {
    updatePlayerDownloadState(true);
    updateMenuBar();
    if (playGridView) playGridView->reloadData();
}
