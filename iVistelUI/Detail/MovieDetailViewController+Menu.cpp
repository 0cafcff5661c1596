// The detail page's menu bar and what hangs on it: the download button's
// state, the share data the share sheet posts, the sheet's close, the
// update-notice switch (movie-update subscriptions of the history module
// and the notification module) and the text message recommending the movie.
#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNUI/QNActivityIndicatorView.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/foundation/format.h"
#include "host/ui/controls.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI/Common/EpisodeData.h"
#include "iVistelUI/Common/MovieData.h"
#include "iVistelUI/Common/MovieShareData.h"
#include "iVistelUI/Common/ZVPopPanalController.h"
#include "iVistelUI/Detail/DetailWebPages.h"
#include "iVistelUI/Detail/MovieDetailViewController.h"

using fnd::Value;

namespace {

// Loaded by updateSwitchClicked before its first subscription call, so the module is in place when
// the switch asks to add or remove a movie.
constexpr int kNotificationModule = 20;
constexpr double kSmsToastDuration = 3.0;
const ui::Rect kSmsToastFrame{0, 0, 248, 105};
const ui::Point kSmsToastPlace{40, 120};

// Takes two texts in this order: the movie's name, then the address of the app's download page.
// displaySMSComposerSheet passes them the same way round, so a changed wording has to keep both
// places and their order.
const char* const kSmsBody = "我正在看《%@》影片，推荐你使用iPhone诺维维视和我一起免费观看最新最热影片。客户端下载地址:%@";

// Files a click under the detail page. The second argument stays nil and the movie id goes out as
// decimal text, so movie 512 is reported as "512" and not as a number.
void ReportClick(int movieId, const char* clickId) {
    ReportManager::sharedInstance()->reportClick(MovieDetailViewController::kReportPageDetail, Value(),
                                                 Value(fnd::format("%d", {Value(movieId)})), Value(clickId));
}

}  // namespace

// Called after the episode reply, on player updates and after rotation, so it can run when the
// view has been unloaded; the container is null then and nothing happens. Otherwise it also
// reveals the bar that viewDidLoad hid.
void MovieDetailViewController::updateMenuBar() {
    if (!menuViewContainer) return;
    menuViewContainer->setHidden(false);
    unsigned state = DetailMenuViewController::kDownloadDisabled;
    if (_downloadEnabled) {
        // An index below zero means that nothing plays, and the lookup is skipped. A null episode
        // then falls through to the enabled state: downloads may be offered before playback has
        // begun.
        std::shared_ptr<EpisodeData> playing =
            _playingEpisodeIndex >= 0 ? getEpisodeDataAtEpisodeIndex(_playingEpisodeIndex) : nullptr;
        state = playing && playing->downloaded ? DetailMenuViewController::kDownloadDone
                                               : DetailMenuViewController::kDownloadEnabled;
    }
    _menuViewController->setDownloadButtonEnabled(state);
}

// Drops the sender and runs the version without arguments, which the selector
// "downloadMenuClicked:" reaches as well.
void MovieDetailViewController::downloadMenuClicked(ui::Button&) { downloadMenuClicked(); }

// The menu changes the favourite itself.
Value MovieDetailViewController::favoriteButtonClicked(ui::Button&) { return Value(); }

std::shared_ptr<MovieShareData> MovieDetailViewController::shareMenuClicked(ui::Button&) {
    // shouldAutorotate answers false while this is set; shareMenuCanceled has to clear it or the
    // page stays locked in its orientation.
    _shareMenuLoaded = true;  // the page keeps its orientation while the sheet is up
    auto data = std::make_shared<MovieShareData>();
    data->movieId = _movieData->movieId;
    data->breif = _movieData->breif;
    data->posterPath = _movieData->thumbnailPath;
    // With nothing playing the index is -1 and the episode of index 0 is shared instead. The
    // lookup may still return null, hence the empty title and the address built without a sub id
    // below.
    std::shared_ptr<EpisodeData> episode = getEpisodeDataAtEpisodeIndex(std::max(_playingEpisodeIndex, 0));
    const fnd::UString episodeTitle = episode && episode->title ? *episode->title : fnd::UString();
    const int type = _movieData->movieType;
    data->playUrl = fnd::UString(
        detailShareUrl(type, _movieData->movieId, episode ? std::optional<int>(episode->subid) : std::nullopt));
    // For these three types the episode's own title is the headline and there is no second line.
    // For the others the movie's name leads and the episode title follows it.
    if (type == MOVIE_TYPE_ENTERTAINMENT || type == MOVIE_TYPE_NEWS || type == MOVIE_TYPE_MUSIC) {
        data->title = episodeTitle;
        data->subTitle = fnd::UString();
    } else {
        data->title = _movieData->name;
        data->subTitle = episodeTitle;
    }
    return data;
}

void MovieDetailViewController::shareMenuCanceled() { _shareMenuLoaded = false; }

// An add counts when the history module answers 0, a removal when the
// subscription is gone afterwards; otherwise the switch goes back.
void MovieDetailViewController::updateSwitchClicked() {
    qn_loadLogicModule(kNotificationModule);
    qn_protoCallGet("subscribeItem:", Value());
    qn_protoCallGet("queryItem:", Value());
    const int movieId = _movieData->movieId;
    // Starts as the failure text and is replaced where a branch confirms success, so both failing
    // paths show it without setting it.
    const char* message = "操作失败";
    // The switch already shows the state the user asked for: on means add, off means remove. A
    // failure therefore has to set it back.
    if (updateInfoSwitch->isOn()) {
        const Value record = detailCollectionRecord(*_movieData, 0, 0, 0, Value(fnd::utf8_of(_movieData->introduction)));
        const Value result = qn_protoCallReq("addMovieUpdateItem:", record);
        // The type is tested first, so a reply that is not a number counts as a failure and is not
        // read as 0.
        if (result.is_number() && result.int_value() == 0) message = "订阅成功";
        else updateInfoSwitch->setOn(false);
        ReportClick(movieId, "Order_button");
    } else {
        qn_protoCallReq("removeMovieUpdateItem:", Value(movieId));
        // The removal's own reply is not looked at. The stored episode index is asked for instead:
        // a number of 0 or more means the subscription still exists, and the switch returns to on.
        // rspDetailEpisodes reads the same query for the switch's first state.
        const Value last = qn_protoCallGet("getMovieUpdateEpisodeIndex:", Value::array({Value(movieId), Value(0)}));
        if (last.is_number() && last.int_value() >= 0) updateInfoSwitch->setOn(true);
        else message = "订阅已取消";
        ReportClick(movieId, "unOrder_button");
    }
    ZVPopPanalController::defautPopPanalWithMessage(fnd::UString(message), &view());
}

// Text message ---------------------------------------------------------------------------------

void MovieDetailViewController::displaySMSComposerSheet() {
    auto composer = std::make_shared<ui::MessageComposeViewController>();
    // The page is the delegate, so the outcome arrives in
    // messageComposeViewControllerDidFinishWithResult, which also has to dismiss the composer.
    composer->setMessageComposeDelegate(std::static_pointer_cast<MovieDetailViewController>(shared_from_this()));
    composer->setBody(fnd::UString(fnd::format(kSmsBody, {fnd::text_value(_movieData->name),
                                                          Value(detailAppDownloadPageUrl())})));
    presentViewController(composer, true);
}

void MovieDetailViewController::messageComposeViewControllerDidFinishWithResult(ui::MessageComposeViewController& controller,
                                                                               ui::MessageComposeResult result) {
    // The composer goes first and without animation, whatever the result; the toast for a sent
    // message is then placed over the page's own view.
    controller.dismissViewControllerAnimated(false);
    switch (result) {
        case ui::MessageComposeResult::failed: QNCommonKits::MessageBox(fnd::UString("信息发送失败")); break;
        case ui::MessageComposeResult::sent:
            showSendSMSSuccessView(fnd::UString("要查看信息是否发送成功，请到短信里查看"));
            break;
        case ui::MessageComposeResult::cancelled: break;
    }
}

// Shows the text for three seconds in a 248 by 105 box at (40, 120) of the page's view. The insets
// keep 15 points free at the top and 10 on the other sides, so a longer text has to fit 228 by 80.
void MovieDetailViewController::showSendSMSSuccessView(const fnd::UString& text) {
    auto toast = std::make_shared<QNToast>(qn_imageNamed("msg_wnd_bg_2"));
    toast->setFrame(kSmsToastFrame);
    toast->setTextInsets(ui::EdgeInsets{15, 10, 10, 10});
    toast->setDuration(kSmsToastDuration);
    toast->setBackgroundColor(ui::Color::clear());
    toast->setText(text);
    toast->showAbove(&view(), kSmsToastPlace);
}
