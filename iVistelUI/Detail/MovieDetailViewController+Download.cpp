// The detail page's downloads: the definitions the movie offers, the URLs
// and size of an episode at a definition, and a single film's download
// straight from the download button.
#include "iVistelUI/Detail/MovieDetailViewController.h"

#include "QN/QNFramework.h"
#include "QN/QNTextUtil.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/ui/image_view.h"
#include "host/ui/layout.h"
#include "iVistelUI/Common/QNCoreTextButton.h"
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
constexpr float kChoiceInset = 6;  // the choices' inset in their background

void Alert(const char* message) { ETRAlertView::showWithTitle(std::nullopt, fnd::UString(message), kOk); }

}  // namespace

// The size, the list of definitions and the task's addresses all start from this reply. It is
// asked for by the episode's own index, which is not the same thing as its position in the page's
// list.
Value MovieDetailViewController::episodeDownloadUrls(int episodeIndex) const {
    return qn_protoCallGet("getDetailEpisodeDownloadUrls:", Value::array({Value(_sessionId), Value(episodeIndex)}));
}

void MovieDetailViewController::setMovieDefinition() {
    // The list is worked out once for the page. An empty result counts as done too, so the library
    // is not asked again at each tap.
    if (_definitionArray) return;
    std::vector<int> found;
    // Trailers are left out by count: 30 episodes with 2 trailers check positions 0 to 27. The
    // loop ends early once allProfilesFound reports that nothing more can be learned, as each step
    // costs a call to the library.
    for (int position = 0; position < _episodeCount - _trailerCount && !allProfilesFound(found); ++position)
        if (std::shared_ptr<EpisodeData> episode = getEpisodeDataAtIndex(position))
            addProfilesOfDownloadUrls(found, episodeDownloadUrls(episode->episodeIndex));
    _definitionArray = limitDefinitionsForDevice(found, UIDeviceExtension::deviceModel());
}

// Gives the addresses at the profile under the detail page's fallback rule. The optional can be
// empty, which callers here turn into an empty list.
std::optional<std::vector<std::string>> MovieDetailViewController::getPreferredMovieUrls(const EpisodeData& episode,
                                                                                          int profile) const {
    return preferredDownloadUrls(episodeDownloadUrls(episode.episodeIndex), profile, DefinitionFallback::detailPage);
}

// Takes its addresses from getPreferredMovieUrls, as the download does, so the size checked
// belongs to the files that will be fetched. An episode without addresses sends an empty list.
uint64_t MovieDetailViewController::getFileSizeFromProfile(const EpisodeData& episode, int profile) const {
    Value::Array urls;
    for (const std::string& url : getPreferredMovieUrls(episode, profile).value_or(std::vector<std::string>()))
        urls.push_back(Value(url));
    return qn_protoCallGet("getFileSizeFromUrls:", Value::array(std::move(urls))).at(0).uint64_value();
}

// Returns whether the library took the task. The caller sets the episode's downloaded flag and
// tells the user; nothing of the page's state changes here.
bool MovieDetailViewController::startDownloadMovie(const EpisodeData& episode, const std::vector<std::string>& urls,
                                                   bool fromDownloadView) {
    // An episode without a download address (a trailer, a part of none of the
    // definitions) makes no task: the library would keep it unfinishable.
    if (urls.empty()) return false;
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

// Does nothing when the app has no player layer, so callers need not check for one.
void MovieDetailViewController::updatePlayerDownloadState(bool state) {
    if (PlayerLayer* player = appPlayerLayer()) player->updateSDownloadState(Value::array({Value(state)}));
}

void MovieDetailViewController::reportDownloadClick(const std::vector<int>& ids) {
    Value::Array values(ids.begin(), ids.end());
    ReportManager::sharedInstance()->reportClick(kReportPageDetail, Value::array(std::move(values)),
                                                 Value(std::to_string(_movieData->movieId)), Value("detail_download"));
}

// A running player of this page pauses first and hands the tap back as
// s_downloadButtonClicked:; without one the page answers it itself.
void MovieDetailViewController::downloadMenuClicked() {
    const bool series = _episodeCount - _trailerCount > 1;
    // The app's player layer counts only while this page has its player open; otherwise the page
    // handles the tap directly.
    PlayerLayer* player = _playerOpen ? appPlayerLayer() : nullptr;
    if (player)
        player->downloadButtonClicked(Value(series));
    else
        s_downloadButtonClicked(Value(series));
}

// The argument is not used: the kind of movie is worked out again here. Each check that fails
// tells the user, and from the single film on it also resets the player's download state. The tap
// ends in one of three ways: the series sheet, the definition chooser or a direct start.
void MovieDetailViewController::s_downloadButtonClicked(const Value&) {
    if (networkStatus() == 0) {
        Alert("网络未连接，请检查网络后重试！");
        return;
    }
    // Trailers do not make a film a series: 3 entries of which 2 are trailers still count as one
    // film.
    const bool singleFilm = (_displayType == 0 || _displayType == 3) && _episodeCount - _trailerCount == 1;
    if (!singleFilm) {
        openDownloadView();
        return;
    }
    std::shared_ptr<EpisodeData> episode = getEpisodeDataAtIndex(0);
    if (!episode) {
        Alert("添加任务失败！");
        updatePlayerDownloadState(false);
        return;
    }
    // The flag kept in the episode may be old, so the library is asked again before the decision.
    episode->downloaded = isEpisodeDownloadTaskExist(episode->episodeIndex);
    if (episode->downloaded) {
        ZVPopPanalController::defautPopPanalWithMessage(fnd::UString("已下载！"), &view());
        updatePlayerDownloadState(false);
        return;
    }
    // Has to come before the lines below, which read through _definitionArray without a check.
    setMovieDefinition();
    if (_definitionArray->empty()) {
        Alert("添加任务失败！");
        updatePlayerDownloadState(false);
        return;
    }
    // With several definitions the work stops here and goes on in didSelectMovieProfile when one
    // is tapped.
    if (_definitionArray->size() > 1) {
        initMovieProfilesView();
        view().addSubview(movieProfilesView);
        return;
    }
    const int profile = _definitionArray->front();
    // The alert and the player's state have already been dealt with inside hasSpaceForFilm.
    if (!hasSpaceForFilm(*episode, profile)) return;
    downloadFilm(*episode, profile);
    closeDownloadView();  // the film's download is over either way
}

bool MovieDetailViewController::hasSpaceForFilm(const EpisodeData& episode, int profile) {
    _uRemainSpace = qn_protoCallGet("getRemainSpaceSize:", Value()).uint64_value();
    // A film that fits exactly is accepted. The free space is read fresh for each attempt, since
    // other downloads use it up.
    if (getFileSizeFromProfile(episode, profile) <= _uRemainSpace) return true;
    Alert("剩余空间不足！");
    updatePlayerDownloadState(false);
    return false;
}

// A film without any URL at the profile is refused here rather than handed to the library as an empty task.
bool MovieDetailViewController::downloadFilm(EpisodeData& episode, int profile) {
    const std::vector<std::string> urls = getPreferredMovieUrls(episode, profile).value_or(std::vector<std::string>());
    episode.urls.clear();
    for (const std::string& url : urls) episode.urls.push_back(fnd::UString(url));
    // The empty check comes first, so the library is not called without addresses. On failure the
    // player's state is left to the caller: didSelectMovieProfile resets it, and the direct start
    // closes through closeDownloadView.
    if (urls.empty() || !startDownloadMovie(episode, urls, false)) {
        Alert("添加任务失败！");
        return false;
    }
    ZVPopPanalController::defautPopPanalWithMessage(fnd::UString("添加任务成功！"), &view());
    episode.downloaded = true;
    updatePlayerDownloadState(true);
    reportDownloadClick({profile, episode.episodeIndex});
    return true;
}

void MovieDetailViewController::initMovieProfilesView() {
    if (movieProfilesView) return;
    // Passing this page as the owner lets the layout fill in movieProfilesView and its buttons.
    // The check below covers a layout that did not load.
    ui::loadLayout("MovieProfilesView", fnd::Ref(shared_from_this()));
    if (!movieProfilesView) return;
    movieProfilesView->setFrame(view().bounds());
    setMovieDefinition();
    const size_t count = _definitionArray->size();
    // There is one background for two choices, one for three, and the widest serves any other
    // count. Buttons 2 and 3 are hidden to match.
    profileImageView2->setHidden(count != 2);
    profileImageView3->setHidden(count != 3);
    profileImageView4->setHidden(count == 2 || count == 3);
    profileButton2->setHidden(count == 2);
    profileButton3->setHidden(count == 2 || count == 3);
    const std::shared_ptr<QNCoreTextButton> buttons[] = {profileButton0, profileButton1, profileButton2, profileButton3};
    const ui::ImageView* shown = count == 2 ? profileImageView2.get() : count == 3 ? profileImageView3.get()
                                                                                  : profileImageView4.get();
    // The buttons stand side by side from the inset of the visible background: with its left edge
    // at 100 and buttons 80 wide, they start at 106, 186, 266 and 346.
    for (size_t i = 0; i < std::size(buttons); ++i)
        setLeft(buttons[i].get(), left(shown) + kChoiceInset + width(buttons[i].get()) * float(i));
    std::shared_ptr<EpisodeData> film = getEpisodeDataAtIndex(0);
    // Bounded by the number of buttons as well, so definitions beyond the fourth are not offered.
    for (size_t i = 0; i < count && i < std::size(buttons); ++i) {
        const int profile = (*_definitionArray)[i];
        const uint64_t size = film ? getFileSizeFromProfile(*film, profile) : 0;
        // The tag carries the definition to didSelectMovieProfile, which reads it back from the
        // tapped button.
        buttons[i]->setTag(profile);
        buttons[i]->setTitle(fnd::UString(definitionName(profile)),
                             fnd::UString("(" + qn_stringWithFileSize2(size) + ")"));
    }
}

void MovieDetailViewController::didSelectMovieProfile(QNCoreTextButton& button) {
    const int profile = button.tag();
    std::shared_ptr<EpisodeData> film = getEpisodeDataAtIndex(0);
    if (!film) return;
    if (!hasSpaceForFilm(*film, profile)) return;  // the chooser stays
    // downloadFilm reports success to the player itself, so only its failure is passed on here.
    // The chooser closes in both cases.
    if (downloadFilm(*film, profile))
        updateMenuBar();
    else
        updatePlayerDownloadState(false);
    removeMovieProfilesView();
}

void MovieDetailViewController::removeMovieProfilesView() {
    // The view is kept for the next opening, where initMovieProfilesView returns at once; its
    // titles and sizes are those of the first time.
    if (movieProfilesView) movieProfilesView->removeFromSuperview();
}

