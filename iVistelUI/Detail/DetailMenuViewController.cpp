/*
 * Runs the detail page's three-button menu. Taps arrive through the actions registered by name;
 * each first tells the delegate, and the favourite and share taps then do work of their own. The
 * history module holds the real favourite state, reached through protocol calls, and _isFavorite
 * is a copy that decides whether the next tap adds or removes. That copy is refreshed when the
 * view loads, when the page asks for it and after a successful change. The delegate and the movie
 * are held weakly, so each use has to cope with their being gone.
 */
#include "iVistelUI/Detail/DetailMenuViewController.h"

#include "QN/QNFramework.h"
#include "host/foundation/format.h"
#include "host/foundation/optional_text.h"
#include "host/ui/control.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI/Common/MovieData.h"
#include "iVistelUI/Common/MovieShareData.h"
#include "iVistelUI/Common/ZVPopPanalController.h"
#include "iVistelUI/MyShare/UI/DetailShareViewController.h"

using fnd::Value;

namespace {

// Sent in place of an episode id, so the lookup concerns the movie as a whole.
constexpr int kAnyEpisode = -1;
constexpr int kPlainFavorite = 0;  // the record's kind: the centre stores only this one

const char* const kFailed = "操作失败";

Value Text(const fnd::OptionalText& text) { return Value(fnd::utf8_of(text)); }  // "" for none

}  // namespace

Value detailCollectionRecord(const MovieData& movie, int episodeCount, int finished, int displayType,
                             const Value& introduction) {
    // The meaning of each element is its position, so the zeros must stay as placeholders:
    // removing one would shift the name at 11 and everything after it.
    return Value::array({Value(kPlainFavorite), Value(movie.movieId), Value(0), Value(0), Value(episodeCount), Value(0),
                         Value(0), Value(finished), Value(0), Value(0), Value(displayType), Text(movie.name),
                         Text(movie.detailUrl), introduction, Text(movie.thumbnailPath), Value(0.0),
                         Value(movie.movieType)});
}

const fnd::Class& DetailMenuViewController::class_info() {
    using Menu = DetailMenuViewController;
    // Built once, on the first call. The action names must match the strings the layout passes to
    // addTarget. A value that holds no button reaches the click methods as null, which is why they
    // test sender.
    static const fnd::Class cls = fnd::Class::make<Menu, ui::ViewController>("DetailMenuViewController", [](auto& ops) {
        ops.def("downloadButtonClicked:", [](Menu& m, const Value& v) { m.downloadButtonClicked(v.object_as<ui::Button>().get()); });
        ops.def("favoriteButtonClicked:", [](Menu& m, const Value& v) { m.favoriteButtonClicked(v.object_as<ui::Button>().get()); });
        ops.def("shareButtonClicked:", [](Menu& m, const Value& v) { m.shareButtonClicked(v.object_as<ui::Button>().get()); });
        ops.def("setDownloadButton:", [](Menu& m, const Value& v) { m.downloadButton = v.object_as<ui::Button>(); });
        ops.def("setFavoriteButton:", [](Menu& m, const Value& v) { m.favoriteButton = v.object_as<ui::Button>(); });
        ops.def("setShareButton:", [](Menu& m, const Value& v) { m.shareButton = v.object_as<ui::Button>(); });
    });
    return cls;
}

// Registers the layout before the view can be loaded by that name; further menus find it already
// registered.
DetailMenuViewController::DetailMenuViewController() : Subclass("DetailMenuViewController") { registerDetailMenu(); }

DetailMenuViewController::~DetailMenuViewController() = default;

void DetailMenuViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Read here because setFavorite leaves the button alone until the view is loaded.
    _isFavorite = getMovieFavInfo();
    if (_isFavorite) favoriteButton->setSelected(true);
}

bool DetailMenuViewController::getMovieFavInfo() const {
    std::shared_ptr<MovieData> movie = movieData();
    if (!movie) return false;
    // The answer's content does not matter: anything but nil means the movie is stored. Without a
    // movie the result is false.
    return !qn_protoCallReq("getCollectionPlayParamsByMovieAndEpisodeId:",
                            Value::array({Value(movie->movieId), Value(kAnyEpisode)}))
                .is_nil();
}

void DetailMenuViewController::updateMovieFavInfo() { setFavorite(getMovieFavInfo()); }

void DetailMenuViewController::setFavorite(bool favorite) {
    _isFavorite = favorite;
    // Before loading there is no button to set; only the copy changes, and viewDidLoad asks the
    // module again.
    if (isViewLoaded()) favoriteButton->setSelected(favorite);
}

void DetailMenuViewController::setDownloadButtonEnabled(unsigned state) {
    viewRef();  // the buttons come with the view
    ui::Button& button = *downloadButton;
    // Enabled and done set both flags, so no earlier look remains. Disabled leaves the selection
    // as it was, and the layout has an image for a disabled button that is also selected.
    switch (state) {
        case kDownloadDisabled: button.setEnabled(false); break;
        case kDownloadDone: button.setEnabled(true), button.setSelected(true); break;
        default: button.setEnabled(true), button.setSelected(false); break;
    }
}

DetailMenuDelegate* DetailMenuViewController::menuDelegate() const {
    // The delegate is held as a plain controller, so the cast yields null both when it is gone and
    // when it does not implement DetailMenuDelegate.
    return dynamic_cast<DetailMenuDelegate*>(delegate_.lock().get());
}

void DetailMenuViewController::downloadButtonClicked(ui::Button* sender) {
    if (DetailMenuDelegate* d = menuDelegate(); d && sender) d->downloadMenuClicked(*sender);
}

void DetailMenuViewController::favoriteButtonClicked(ui::Button* sender) {
    // Holds the menu alive in case the delegate's handler drops the last other reference to it;
    // members are still used after that call.
    auto keep = shared_from_this();
    if (DetailMenuDelegate* d = menuDelegate(); d && sender) d->favoriteButtonClicked(*sender);
    // Fetched after the delegate has run, so a movie it switched to is the one changed. The local
    // pointer keeps that movie alive through the protocol calls and the report.
    std::shared_ptr<MovieData> movie = movieData();
    if (!movie) return;
    if (_isFavorite) removeFavorite(*movie);
    else addFavorite(*movie);
}

void DetailMenuViewController::removeFavorite(const MovieData& movie) {
    qn_protoCallReq("removePlayCollectionItem:", Value(movie.movieId));
    // The removal's own answer is ignored; asking the module again shows whether the favourite is
    // really gone.
    if (getMovieFavInfo()) {
        showPanel(kFailed);  // still stored: the button keeps showing it
    } else {
        setFavorite(false);
        showPanel("收藏已取消");
    }
    // Sent whether or not the removal worked.
    reportClick(movie, "unFav_button");
}

void DetailMenuViewController::addFavorite(const MovieData& movie) {
    if (isTrailer_) isFinished_ = 1;  // a trailer's favourite counts as complete
    // A trailer's introduction is its episode count.
    const Value introduction = isTrailer_ ? Value(fnd::format("%d集全", {Value(episodeCount_)})) : Text(movie.introduction);
    const Value result = qn_protoCallReq("addPlayCollectionItem:",
                                         detailCollectionRecord(movie, episodeCount_, isFinished_, displayType_, introduction));
    // The type is tested before the value, so an answer that is not a number cannot pass for the
    // success code 0.
    if (result.is_number() && result.int_value() == 0) {
        setFavorite(true);
        showPanel("收藏成功，请到个人中心查看");
    } else {
        showPanel(kFailed);
    }
    reportClick(movie, "fav_button");
}

void DetailMenuViewController::showPanel(const char* message) const {
    // The panel is placed over the page's view, so without a delegate the message is dropped.
    if (std::shared_ptr<ui::ViewController> page = delegate())
        ZVPopPanalController::defautPopPanalWithMessage(fnd::UString(message), &page->view());
}

void DetailMenuViewController::reportClick(const MovieData& movie, const char* clickId) const {
    ReportManager::sharedInstance()->reportClick(kReportPageDetail, Value(),
                                                 Value(fnd::format("%d", {Value(movie.movieId)})), Value(clickId));
}

void DetailMenuViewController::shareButtonClicked(ui::Button* sender) {
    auto keep = shared_from_this();
    std::shared_ptr<MovieShareData> data;
    // Data stays null when there is no delegate or it offers nothing; the sheet still opens and is
    // handed null.
    if (DetailMenuDelegate* d = menuDelegate(); d && sender) data = d->shareMenuClicked(*sender);
    std::shared_ptr<ui::ViewController> page = delegate();
    if (!page) return;
    // The sheet controller is created on the first share and reused, so its data is replaced at
    // each tap while its delegate is set only once.
    if (!_detailShareViewController) {
        _detailShareViewController = std::make_shared<DetailShareViewController>();
        _detailShareViewController->setDelegate(page);  // the page also hears the sheet's cancel
    }
    _detailShareViewController->setShareData(std::move(data));
    ui::View& host = page->view();
    const std::shared_ptr<ui::View>& sheet = _detailShareViewController->viewRef();
    const ui::Rect place = host.bounds();
    ui::Rect below = place;
    below.origin.y += kShareSlide;
    // The sheet takes its low position before it joins the page, so it does not flash at its final
    // place. The animation then moves it up by kShareSlide, 256 points, to fill the page's bounds.
    sheet->setFrame(below);
    host.addSubview(sheet);
    ui::View::animateWithDuration(kShareSlideDuration, [&] { sheet->setFrame(place); });
}
