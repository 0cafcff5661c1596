/*
 * Fills the two lists of the side panel, draws its tabs and slides its container in and out. A
 * fill goes into items_, then afterAddDetailsAndRelatives refreshes lists and tabs, and the lists
 * fetch their rows back from items_ through the movieListCtrl callbacks. Taps on the tabs arrive
 * by selector at onTabbarButtonChanged, where expanView_ and expanViewTag_ decide between sliding
 * and swapping the lists. The states are kept apart from the buttons, so they can be set before
 * the view is loaded and are drawn in viewDidLoad. For an online film setVodDetailInfo has to come
 * before setVodDetailsAndRelatives, which uses the movie id it stores.
 */
#include "PlayerComponent/SideOptionsViewController.h"

#include <cmath>

#include "PlayerComponent/UIView+x.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "host/foundation/format.h"
#include "host/foundation/run_loop.h"
#include "host/ui/layout.h"

namespace {

constexpr const char* kReloadRelativeList = "reloadRelativeList";
constexpr const char* kEpisodePosterRequest = "reqEpisodePosterBySideOptionsView:";
constexpr const char* kRelativePosterRequest = "reqRelativePosterBySideOptionsView:";
constexpr size_t kDetailMovieId = 0, kDetailEpisodeCount = 14;
constexpr int kTwoLineListCount = 2;  // detail element 14 of this value shows the episodes one a row

// The numbers matter: callers pass plain ints, and the header starts downloadState_ at 1, which is
// kNotAvailable here.
enum DownloadState : int { kCanDownload = 0, kNotAvailable = 1, kDownloading = 2, kDownloaded = 3, kFailed = 4, kPaused = 5 };
// kNoFavorite turns the tab off altogether; the other two are the ends of the toggle. The header's
// starting value 0 is kNoFavorite.
enum FavoriteState : int { kNoFavorite = 0, kNotFavorite = 1, kFavorite = 2 };

// Same order as the names array in set_images, which pairs the two by index.
constexpr unsigned kAllStates[] = {ui::ControlStateNormal, ui::ControlStateHighlighted, ui::ControlStateDisabled};

// The three images of a button: normal, highlighted, disabled (none: null).
void set_images(ui::Button* button, const char* normal, const char* hover, const char* disabled) {
    // The button is null until the layout has connected it and again after an unload, so the state
    // setters can call this at any time.
    if (!button) return;
    const char* names[] = {normal, hover, disabled};
    for (size_t i = 0; i < 3; ++i)
        button->setImage(names[i] ? vistel_bundleImage(names[i]) : nullptr, kAllStates[i]);
}

// The delegate protocol is not itself an fnd::Object, so the object is reached by a cast across. A
// null delegate, or one of another kind, counts as not answering.
bool answers(const std::shared_ptr<SideOptionsViewDelegate>& d, const char* selector) {
    auto* object = dynamic_cast<fnd::Object*>(d.get());
    return object && object->responds_to(selector);
}

}  // namespace

const fnd::Class& SideOptionsViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<SideOptionsViewController, ui::ViewController>("SideOptionsViewController", [](auto& ops) {
            // The body is empty: a choice is handled in movieListCtrlMovieDidSelected, and this
            // entry just makes the class answer the selector.
            ops.def("movieListCtrl:movieDidSelected:aIndex:", [](SideOptionsViewController&) {});
            ops.def("onTabbarButtonChanged:", [](SideOptionsViewController& c, const fnd::Value& sender) {
                if (auto button = sender.object_as<ui::View>()) c.onTabbarButtonChanged(*button);
            });
            // Target of the delayed call queued in afterAddDetailsAndRelatives. The view may have
            // been unloaded during the delay, hence the test for the list.
            ops.def(kReloadRelativeList, [](SideOptionsViewController& c) {
                if (c.relativeMovieCtrl_) c.relativeMovieCtrl_->reloadData();
            });
            using Button = std::shared_ptr<ui::Button> SideOptionsViewController::*;
            // Setters for the four button outlets. Their names belong with those the layout
            // connects, such as "episodeButton" with "setEpisodeButton:", so rename both together.
            static const std::pair<const char*, Button> buttons[] = {
                {"setEpisodeButton:", &SideOptionsViewController::episodeButton_},
                {"setRelativeButton:", &SideOptionsViewController::relativeButton_},
                {"setFavoriteButton:", &SideOptionsViewController::favoriteButton_},
                {"setDownloadButton:", &SideOptionsViewController::downloadButton_}};
            for (const auto& entry : buttons) {
                Button member = entry.second;
                // The pointer to member is captured by value, because the lambda is called long
                // after the loop variable has gone.
                ops.def(entry.first, [member](SideOptionsViewController& c, const fnd::Value& v) {
                    c.*member = v.object_as<ui::Button>();
                });
            }
            ops.def("setDownloadPercentLabel:", [](SideOptionsViewController& c, const fnd::Value& v) {
                c.downloadPercentLabel_ = v.object_as<ui::Label>();
            });
            ops.def("setContainer:", [](SideOptionsViewController& c, const fnd::Value& v) {
                c.container_ = v.object_as<ui::View>();
            });
        });
    return cls;
}

SideOptionsViewController::SideOptionsViewController(std::string layoutName) : Subclass(std::move(layoutName)) {
    // Done in the constructor so that the layout is known before the view is first loaded; further
    // panels find it registered already.
    registerPadSidePanelLayout();
}

SideOptionsViewController::~SideOptionsViewController() {
    // The lists are shared objects and may outlive the panel, so their link back to it is emptied
    // here.
    for (auto* list : {&episodeMovieCtrl_, &relativeMovieCtrl_})
        if (*list) (*list)->setParent(std::weak_ptr<EpisodeViewDelegate>());
}

// Gives null for an unknown tag and for a button that is not connected, so callers test the
// result.
ui::Button* SideOptionsViewController::tabButton(int tag) const {
    switch (tag) {
        case kEpisodeTab: return episodeButton_.get();
        case kRelativeTab: return relativeButton_.get();
        case kFavoriteTab: return favoriteButton_.get();
        case kDownloadTab: return downloadButton_.get();
        default: return nullptr;
    }
}

// View

void SideOptionsViewController::viewDidLoad() {
    // The panel must already be owned by a shared_ptr here. It owns the lists while they get a
    // weak pointer back, which avoids a cycle that would keep all three alive.
    auto self = std::static_pointer_cast<SideOptionsViewController>(shared_from_this());
    episodeMovieCtrl_ = std::make_shared<VistelEpisodeViewController>();
    episodeMovieCtrl_->setParent(std::weak_ptr<EpisodeViewDelegate>(self));
    episodeMovieCtrl_->setType(episodeType_);
    relativeMovieCtrl_ = std::make_shared<VistelEpisodeViewController>();
    relativeMovieCtrl_->setParent(std::weak_ptr<EpisodeViewDelegate>(self));
    relativeMovieCtrl_->setType(VistelEpisodeRelative);
    // Calling the setters with their own stored values looks idle but draws them: before the load
    // they had no buttons to change. A download state of 4 set early shows its picture from here
    // on.
    setCanEpisodes(canEpisodes_);
    setCanRelatives(canRelatives_);
    setDownloadState(downloadState_);
    setFavoriteState(favoriteState_);
}

void SideOptionsViewController::viewDidUnload() {
    selectedTabbarIndex_ = -1;
    // The type is saved before the list is dropped, and viewDidLoad hands it to the new list.
    if (episodeMovieCtrl_) episodeType_ = episodeMovieCtrl_->type();
    for (auto* list : {&episodeMovieCtrl_, &relativeMovieCtrl_}) {
        if (*list) (*list)->setParent(std::weak_ptr<EpisodeViewDelegate>());
        list->reset();
    }
    episodeButton_ = relativeButton_ = favoriteButton_ = downloadButton_ = nullptr;
    downloadPercentLabel_ = nullptr;
    container_ = nullptr;
    // The next load builds a fresh view with the container in, so the flags must say closed too.
    // items_, the download state and the favourite state are kept for that load.
    expanView_ = false;
    expanViewTag_ = -1;
}

void SideOptionsViewController::didReceiveMemoryWarning() {
    // Drops the decoded pictures of the related films; their thumbnailPath stays.
    for (const auto& movie : items_.relatives) movie->thumbnailImage = nullptr;
    ui::ViewController::didReceiveMemoryWarning();
}

// States

void SideOptionsViewController::setCanEpisodes(bool b) {
    canEpisodes_ = b;
    if (episodeButton_) episodeButton_->setEnabled(b);
}

void SideOptionsViewController::setCanRelatives(bool b) {
    canRelatives_ = b;
    if (relativeButton_) relativeButton_->setEnabled(b);
}

// The button can be tapped in state 0 alone. States 1 to 5 use one picture for all three control
// states, so the disabled button still shows how the task stands.
void SideOptionsViewController::setDownloadState(int state) {
    downloadState_ = state;
    ui::Button* button = downloadButton_.get();
    ui::Label* percent = downloadPercentLabel_.get();
    if (button) button->setEnabled(state == kCanDownload);
    const char* image = nullptr;
    switch (state) {
        case kCanDownload:
            set_images(button, "side_options_download_normal", "side_options_dowload_hover", "side_options_download_normal");
            if (percent) percent->setHidden(true);
            return;
        case kNotAvailable: image = "side_options_dowload_disable"; break;
        case kDownloading: image = "side_options_downloading_normal"; break;
        case kDownloaded: image = "side_options_download_success_normal"; break;
        case kFailed: image = "side_options_download_failed_normal"; break;
        case kPaused: image = "side_options_download_pause_normal"; break;
        default:
            set_images(button, nullptr, nullptr, nullptr);
            return;
    }
    set_images(button, image, image, image);
    if (!percent) return;
    percent->setHidden(state != kDownloading);
    // setDownloadPercent just stores the number and the text is written here, so a new percentage
    // needs another call of this method: setDownloadPercent(42), then setDownloadState(2), shows
    // "42%".
    if (state == kDownloading) percent->setText(fnd::UString(fnd::format("%d%%", {downloadPercent_})));
}

void SideOptionsViewController::setFavoriteState(int state) {
    favoriteState_ = state;
    ui::Button* button = favoriteButton_.get();
    // States 0 and 1 share their pictures; what sets them apart is that 0 disables the button,
    // which then shows the disabled one.
    if (button) button->setEnabled(state != kNoFavorite);
    switch (state) {
        case kNoFavorite:
        case kNotFavorite:
            set_images(button, "side_options_bg_favarite1_normal", "side_options_bg_favarite1_hover",
                       "side_options_bg_favarite1_disable");
            break;
        case kFavorite:
            set_images(button, "side_options_bg_favarite2_normal", "side_options_bg_favarite2_hover",
                       "side_options_bg_favarite2_normal");
            break;
        default:
            set_images(button, nullptr, nullptr, nullptr);
            break;
    }
}

// Fills

void SideOptionsViewController::setEpisodeType(int type) {
    // Kept in the field as well, since the list may not exist yet; viewDidLoad passes it on.
    episodeType_ = type;
    if (episodeMovieCtrl_) episodeMovieCtrl_->setType(type);
}

void SideOptionsViewController::setVodDetailInfo(const fnd::Value& info) {
    // Cleared before the nil test, so an empty answer does not leave the previous film's id behind
    // for the next fill or favourite request.
    movieId_ = 0;
    if (info.is_nil()) return;
    movieId_ = info.at(kDetailMovieId).int_value();
    // An element 14 of 2 picks the two-line type; other values, 1 or 12 for instance, pick the
    // one-line type.
    setEpisodeType(info.at(kDetailEpisodeCount).int_value() == kTwoLineListCount ? VistelEpisodeTextTwoLine
                                                                                 : VistelEpisodeTextOneLine);
}

void SideOptionsViewController::setVodDetailsAndRelatives(const fnd::Value& episodes, const fnd::Value& relatives,
                                                          const fnd::Value& params) {
    const uint32_t e = params.at(0).uint_value();
    // When takeFill refuses the parameters the method stops, and neither lists nor tabs are
    // refreshed.
    if (!items_.takeFill(params, episodeMovieCtrl_.get())) return;
    // Every row, with its label too: the grid shows nothing else on its buttons.
    items_.fillOnline(movieId_, episodes, relatives, false);
    afterAddDetailsAndRelatives(e);
}

void SideOptionsViewController::setLocalVodDetails(const fnd::Value& rows, uint32_t index) {
    setEpisodeType(VistelEpisodeTextOneLine);
    // A local fill brings its own movie id, so no setVodDetailInfo is needed before it.
    movieId_ = items_.fillLocal(rows);
    afterAddDetailsAndRelatives(index);
}

// Common end of every fill, and of the emptying when a related film is chosen. items_ must be up
// to date before the call, because the tabs, the lists and the open container are all brought in
// line with it.
void SideOptionsViewController::afterAddDetailsAndRelatives(uint32_t e) {
    if (auto d = delegate()) d->onTabbarTouched(*this);
    if (episodeMovieCtrl_) episodeMovieCtrl_->reloadData();
    // A single episode leaves nothing to choose: one row disables the tab, two enable it.
    setCanEpisodes(items_.episodes.size() > 1);
    if (relativeMovieCtrl_) relativeMovieCtrl_->resetSelectIndex();
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) {
        // Calls still waiting for this panel are cancelled first, so several fills in quick
        // succession end in one reload of the related list.
        loop->cancel_calls(this);
        loop->perform_after(shared_from_this(), kReloadRelativeList, fnd::Value(),
                            SideOptionsViewController_iPhone::kRelativeReloadDelay);
    }
    setCanRelatives(!items_.relatives.empty());
    if (canRelatives_ && relativeMovieCtrl_) relativeMovieCtrl_->scrollsToTop();
    // kNoEpisode means the fill names no current episode, and the selection is then left alone.
    if (e != kNoEpisode && episodeMovieCtrl_) episodeMovieCtrl_->setSelectIndex(int(e));
    // The list that is out is gone: the other one, or the container goes in.
    if (!expanView_ || (expanViewTag_ != kEpisodeTab && expanViewTag_ != kRelativeTab)) return;
    const bool episodesOut = expanViewTag_ == kEpisodeTab;
    // Relies on setCanEpisodes and setCanRelatives having run above for the new items.
    if (episodesOut ? canEpisodes_ : canRelatives_) return;
    const bool otherAvailable = episodesOut ? canRelatives_ : canEpisodes_;
    const int otherTab = episodesOut ? kRelativeTab : kEpisodeTab;
    // Acts as if a tab had been tapped. With the episodes out (100), one episode and three related
    // films, tab 101 is used and the lists swap. With no related films either, tab 100 itself is
    // used, and tapping the open tab closes the container.
    if (ui::Button* tab = tabButton(otherAvailable ? otherTab : expanViewTag_)) onTabbarButtonChanged(*tab);
}

void SideOptionsViewController::rspEpisodePoster(const fnd::Value& answer) {
    if (answer.at(1).int_value() != 0) return;
    const int position = answer.at(2).int_value();
    // Tested while still signed: a position of -1 turned into size_t would become a huge index.
    if (position < 0 || position >= int(items_.episodes.size())) return;
    items_.episodes[size_t(position)]->thumbnailPath = fnd::optional_text(answer.at(3));
    if (episodeMovieCtrl_) episodeMovieCtrl_->reloadData();
}

void SideOptionsViewController::rspRelativePoster(const fnd::Value& answer) {
    if (answer.at(1).int_value() != 0) return;
    // Related films are found by movie id, not by position. The first match takes the path and an
    // unknown id is ignored.
    for (const auto& movie : items_.relatives)
        if (movie->movieId == answer.at(2).int_value()) {
            movie->thumbnailPath = fnd::optional_text(answer.at(3));
            if (relativeMovieCtrl_) relativeMovieCtrl_->reloadData();
            return;
        }
}

// Tabs

void SideOptionsViewController::onTabbarButtonChanged(ui::View& button) {
    // Holds the panel until the method returns, as a delegate call below may release its last
    // other owner.
    auto keep = shared_from_this();
    const int tag = button.tag();
    if (tag == kDownloadTab) {
        if (auto d = delegate()) d->downloadMovieBySideOptionsView();
        return;
    }
    if (tag == kFavoriteTab) {
        // Without a known favourite state there is nothing to toggle, so such a tap does nothing.
        if (favoriteState_ != kFavorite && favoriteState_ != kNotFavorite) return;
        const bool added = favoriteState_ == kNotFavorite;
        // The tab changes before the delegate hears of it. From state 1, added is true, the state
        // becomes 2 and the delegate gets true with the movie id; from 2 it goes back to 1 with
        // false.
        setFavoriteState(added ? kFavorite : kNotFavorite);
        if (favoriteButton_)
            favoriteButton_->setImage(vistel_bundleImage("side_options_bg_favarite1_disable"), ui::ControlStateDisabled);
        if (auto d = delegate())
            d->favoriteMovieBySideOptionsView(fnd::Value::array({fnd::Value(added), fnd::Value(uint32_t(movieId_))}));
        return;
    }
    if (tag != kEpisodeTab && tag != kRelativeTab) return;
    VistelEpisodeViewController* list = tag == kEpisodeTab ? episodeMovieCtrl_.get() : relativeMovieCtrl_.get();
    // The list goes in before any movement, so the container already holds it while sliding out.
    vistel_showListInContainer(container_.get(), list);
    // Closed, a tap on 100 slides out; open on 100, another tap on 100 slides in; open on 100, a
    // tap on 101 keeps the container out and fades to the other list.
    if (!expanView_ || tag == expanViewTag_) {
        slide(!expanView_, tag);
    } else {
        // Needs the old tag, so it comes before expanViewTag_ is overwritten.
        if (expanViewTag_ == kRelativeTab && tag == kEpisodeTab) letEpisodeCtrlSelectRowVisible();
        expanViewTag_ = tag;
        if (container_) vistel_applyFadeAnimationWithKey(container_.get(), kFadeKey);
    }
    // Last, because it reads the flags that both branches have just changed.
    setButtonHighlighted();
}

void SideOptionsViewController::slide(bool out, int tag) {
    // Cut to whole points, and the same both ways: with a width of 300 an x of 1024 goes to 724
    // and back to 1024. Without a container the shift is 0 and just the flags change.
    const float w = container_ ? std::trunc(container_->frame().size.width) : 0;
    ui::Rect frame = view().frame();
    frame.origin.x += out ? -w : w;
    // The completion runs after this method has ended; a weak pointer lets the panel go away
    // during the animation.
    std::weak_ptr<SideOptionsViewController> weak = std::static_pointer_cast<SideOptionsViewController>(shared_from_this());
    ui::View::animateWithDuration(
        kSlideDuration, [&] { view().setFrame(frame); },
        [weak, out, tag](bool) {
            auto self = weak.lock();
            if (self && out && tag == kEpisodeTab && self->expanViewTag_ == kRelativeTab) self->letEpisodeCtrlSelectRowVisible();
        });
    // Set at once rather than on completion, so a tap during the slide already sees the new state.
    // The tag is -1 while the container is in.
    expanViewTag_ = out ? tag : -1;
    expanView_ = out;
}

void SideOptionsViewController::setButtonHighlighted() {
    if (!expanView_) {
        if (episodeButton_) episodeButton_->setSelected(false);
        if (relativeButton_) relativeButton_->setSelected(false);
        return;
    }
    if (expanViewTag_ != kEpisodeTab && expanViewTag_ != kRelativeTab) return;
    if (episodeButton_) episodeButton_->setSelected(expanViewTag_ == kEpisodeTab);
    if (relativeButton_) relativeButton_->setSelected(expanViewTag_ == kRelativeTab);
}

void SideOptionsViewController::letEpisodeCtrlSelectRowVisible() {
    if (episodeMovieCtrl_) episodeMovieCtrl_->letSelectRowVisible();
}

int SideOptionsViewController::episodeId() const {
    // Without a list, -1 is passed on as the selected index.
    return items_.episodeId(episodeMovieCtrl_ ? episodeMovieCtrl_->selectIndex() : -1);
}

// The lists' side

std::vector<fnd::Ref> SideOptionsViewController::movieListCtrl(VistelEpisodeViewController& list) {
    // The lists are told apart by type here, not by address, so the related list must keep
    // VistelEpisodeRelative; setEpisodeType changes the other one alone.
    return items_.itemsFor(list.type(), false);
}

fnd::Ref SideOptionsViewController::movieListCtrlAIndex(VistelEpisodeViewController& list, int index) {
    return items_.itemAt(list.type(), false, index);
}

void SideOptionsViewController::movieListCtrlMovieDidSelected(VistelEpisodeViewController& list, const fnd::Ref& item,
                                                              int) {
    auto keep = shared_from_this();
    std::shared_ptr<SideOptionsViewDelegate> d = delegate();
    auto episode = std::dynamic_pointer_cast<VistelEpisodeData>(item);
    auto movie = std::dynamic_pointer_cast<VistelMovieData>(item);
    // Both the list and the kind of item must fit. A choice that fits no branch below just reaches
    // onVideoItemClicked.
    const bool episodeList = &list == episodeMovieCtrl_.get() && episode;
    const bool relatedList = &list == relativeMovieCtrl_.get() && movie;
    if (items_.playType == SidePanelItems::kPlayLocal && episodeList) {
        episodeMovieCtrl_->resetSelectIndex();
        // The number means different things by play type: a local episode is named by its task id,
        // an online one by its episode index.
        if (d) d->playVodEpisodeBySideOptionsView(episode->localTaskId);
    } else if (items_.playType == SidePanelItems::kPlayOnline && episodeList) {
        if (d) d->playVodEpisodeBySideOptionsView(episode->episodeIndex);
    } else if (items_.playType == SidePanelItems::kPlayOnline && relatedList) {
        if (episodeMovieCtrl_) episodeMovieCtrl_->resetSelectIndex();
        // The panel is emptied before the new film is requested: the tabs are disabled and, with
        // both lists empty, afterAddDetailsAndRelatives closes an open container.
        setFavoriteState(kNoFavorite);
        setDownloadState(kNotAvailable);
        setCanEpisodes(false);
        setCanRelatives(false);
        // The local pointer movie keeps the chosen film alive past this, and the request below
        // still reads it.
        items_.clear();
        afterAddDetailsAndRelatives(kNoEpisode);
        if (d) d->playVodGetRelativeInfoFromDetail(SidePanelItems::relatedRequest(*movie));
    }
    if (d) d->onVideoItemClicked();
}

void SideOptionsViewController::onDownloadItemClick(int episodeIndex) {
    if (auto d = delegate()) d->onDownloadItemClick(episodeIndex);
}

void SideOptionsViewController::reqEpisodePoster(int index) {
    std::shared_ptr<SideOptionsViewDelegate> d = delegate();
    // The cast alone is not enough: the poster interface has empty default bodies, so the class
    // must also answer the selector. The local d keeps the delegate alive during the call.
    if (auto* posters = dynamic_cast<SideOptionsPosterDelegate*>(d.get()); posters && answers(d, kEpisodePosterRequest))
        posters->reqEpisodePosterBySideOptionsView(index);
}

void SideOptionsViewController::reqRelativePoster(int movieId) {
    std::shared_ptr<SideOptionsViewDelegate> d = delegate();
    if (auto* posters = dynamic_cast<SideOptionsPosterDelegate*>(d.get()); posters && answers(d, kRelativePosterRequest))
        posters->reqRelativePosterBySideOptionsView(movieId);
}

// The layout: the four tabs down the left, the download percentage on the
// download tab, and the container at their right (out of sight until it
// slides out).
void registerPadSidePanelLayout() {
    // The initialiser of a static local runs once, so repeated calls register nothing more.
    static const bool registered = [] {
        ui::registerLayout("SideOptionsViewController", [](ui::LayoutLoader& loader) {
            constexpr float kTab = 64, kGap = 8, kContainerWidth = 300, kHeight = 560;
            auto root = std::make_shared<ui::View>(ui::Rect(0, 0, kTab + kContainerWidth, kHeight));
            root->setBackgroundColor(ui::Color::clear());
            static const std::pair<int, const char*> tabs[] = {{SideOptionsViewController::kEpisodeTab, "episodeButton"},
                                                                {SideOptionsViewController::kRelativeTab, "relativeButton"},
                                                                {SideOptionsViewController::kFavoriteTab, "favoriteButton"},
                                                                {SideOptionsViewController::kDownloadTab, "downloadButton"}};
            std::shared_ptr<ui::Button> download;
            for (size_t i = 0; i < 4; ++i) {
                // Tabs of 64 with gaps of 8 start at y 0, 72, 144 and 216.
                auto button = std::make_shared<ui::Button>(ui::Rect(0, float(i) * (kTab + kGap), kTab, kTab));
                button->setTag(tabs[i].first);
                button->setBackgroundImage(vistel_bundleImage("side_options_tab_normal"), ui::ControlStateNormal);
                button->setBackgroundImage(vistel_bundleImage("side_options_tab_hover"), ui::ControlStateHighlighted);
                // The selected background is what setButtonHighlighted switches on for the tab
                // whose list is out.
                button->setBackgroundImage(vistel_bundleImage("side_options_tab_hover"), ui::ControlStateSelected);
                if (loader.owner()) button->addTarget(loader.owner(), "onTabbarButtonChanged:", ui::ControlEventTouchUpInside);
                root->addSubview(button);
                loader.connect(tabs[i].second, button);
                // Remembered to place the percentage below, which needs it non-null, so
                // kDownloadTab must stay in the table.
                if (tabs[i].first == SideOptionsViewController::kDownloadTab) download = button;
            }
            // These two icons are fixed, so they are set here; those of the favourite and download
            // tabs follow their states.
            if (auto* episodes = dynamic_cast<ui::Button*>(root->viewWithTag(SideOptionsViewController::kEpisodeTab)))
                episodes->setImage(vistel_bundleImage("side_options_episode"), ui::ControlStateNormal);
            if (auto* related = dynamic_cast<ui::Button*>(root->viewWithTag(SideOptionsViewController::kRelativeTab)))
                related->setImage(vistel_bundleImage("side_options_relative"), ui::ControlStateNormal);
            // The download tab starts at 216, so the label lies at 262 and ends at 278, two points
            // above the tab's lower edge. It is added after the buttons and so is drawn over them.
            auto percent = std::make_shared<ui::Label>(ui::Rect(0, download->frame().origin.y + kTab - 18, kTab, 16));
            percent->setFont(ui::Font::system(11));
            percent->setTextColor(ui::Color::white());
            percent->setBackgroundColor(ui::Color::clear());
            percent->setTextAlignment(ui::TextAlignment::center);
            percent->setHidden(true);
            root->addSubview(percent);
            auto container = std::make_shared<ui::View>(ui::Rect(kTab, 0, kContainerWidth, kHeight));
            container->setBackgroundColor(ui::Color::rgba255(24, 27, 33, 0.92f));
            root->addSubview(container);
            loader.connect("downloadPercentLabel", percent);
            loader.connect("container", container);
            loader.connect("view", root);
        });
        return true;
    }();
    (void)registered;
}
