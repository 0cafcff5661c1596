/*
 * Runs a side panel that owns two lists, one of episodes and one of related movies, over a single
 * set of items. An online or local fill replaces the items and ends in
 * afterAddDetailsAndRelatives, which reloads the episode list at once and the related list after a
 * delay. The lists ask the panel for their items and report choices back to it, and the panel
 * passes those on to its weakly held delegate. setVodDetailInfo has to come before
 * setVodDetailsAndRelatives, because the movie id it stores is used to make the episodes. Both
 * lists are gone between viewDidUnload and the next viewDidLoad, so they are tested before use.
 */
#include "PlayerComponent/SideOptionsViewController_iPhone.h"

#include <cmath>

#include "PlayerComponent/VistelEpisodeCell.h"
#include "host/foundation/run_loop.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"

namespace {

// One string serves both the registration in class_info and the delayed call, which finds the
// method by this name.
constexpr const char* kReloadRelativeList = "reloadRelativeList";
// Indexes into the detail array that setVodDetailInfo reads.
constexpr size_t kDetailMovieId = 0, kDetailDisplayType = 11, kDetailShortVideo = 15;

}  // namespace

const fnd::Class& SideOptionsViewController_iPhone::class_info() {
    static const fnd::Class cls = fnd::Class::make<SideOptionsViewController_iPhone, ui::ViewController>(
        "SideOptionsViewController_iPhone", [](auto& ops) {
            // A call by this name does nothing here; choices are handled in the override
            // movieListCtrlMovieDidSelected.
            ops.def("movieListCtrl:movieDidSelected:aIndex:", [](SideOptionsViewController_iPhone&) {});
            ops.def(kReloadRelativeList, [](SideOptionsViewController_iPhone& c) { c.reloadRelativeList(); });
            ops.def("setBackImageView:", [](SideOptionsViewController_iPhone& c, const fnd::Value& v) {
                c.backImageView_ = v.object_as<ui::ImageView>();
            });
            ops.def("setContainer:", [](SideOptionsViewController_iPhone& c, const fnd::Value& v) {
                c.container_ = v.object_as<ui::View>();
            });
        });
    return cls;
}

SideOptionsViewController_iPhone::SideOptionsViewController_iPhone(std::string layoutName)
    : Subclass(std::move(layoutName)) {
    registerSidePanelLayouts();
}

std::shared_ptr<SideOptionsViewController_iPhone> SideOptionsViewController_iPhone::initWithNibName(std::string layoutName) {
    // The lists cannot be made in the constructor: makeLists calls shared_from_this, which throws
    // until a shared_ptr owns the panel.
    auto panel = std::make_shared<SideOptionsViewController_iPhone>(std::move(layoutName));
    panel->makeLists();
    return panel;
}

SideOptionsViewController_iPhone::~SideOptionsViewController_iPhone() {
    // Withdraws a related-list reload that is still waiting for this panel.
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
    dropLists();
}

void SideOptionsViewController_iPhone::makeLists() {
    auto self = std::static_pointer_cast<SideOptionsViewController_iPhone>(shared_from_this());
    episodeMovieCtrl_ = std::make_shared<VistelEpisodeViewController>();
    // The panel owns the lists and they point back weakly; a strong pointer here would make a
    // cycle that keeps all three alive.
    episodeMovieCtrl_->setParent(std::weak_ptr<EpisodeViewDelegate>(self));
    episodeMovieCtrl_->setType(episodeType_);
    episodeMovieCtrl_->setIsDownload(isDownload_);
    relativeMovieCtrl_ = std::make_shared<VistelEpisodeViewController>();
    relativeMovieCtrl_->setParent(std::weak_ptr<EpisodeViewDelegate>(self));
    // This type never follows episodeType_: it is what makes itemsFor hand this list the related
    // movies instead of the episodes.
    relativeMovieCtrl_->setType(VistelEpisodeRelative);
    relativeMovieCtrl_->setIsDownload(isDownload_);
}

void SideOptionsViewController_iPhone::dropLists() {
    for (std::shared_ptr<VistelEpisodeViewController>* list : {&episodeMovieCtrl_, &relativeMovieCtrl_}) {
        // The parent is cleared first, so a list that something else still holds no longer reaches
        // this panel.
        if (*list) (*list)->setParent(std::weak_ptr<EpisodeViewDelegate>());
        list->reset();
    }
}

void SideOptionsViewController_iPhone::setEpisodeType(int type) {
    // Stored even while there is no list, so that makeLists can apply it later.
    episodeType_ = type;
    if (episodeMovieCtrl_) episodeMovieCtrl_->setType(type);
}

void SideOptionsViewController_iPhone::setIsDownload(bool b) {
    // The flag also decides which episodes a fill keeps, so set it before filling; a change here
    // does not filter the present items again.
    isDownload_ = b;
    if (episodeMovieCtrl_) episodeMovieCtrl_->setIsDownload(b);
    if (relativeMovieCtrl_) relativeMovieCtrl_->setIsDownload(b);
}

// View

void SideOptionsViewController_iPhone::viewDidLoad() {
    // A view made again after an unload gets its lists back over the kept items.
    if (!episodeMovieCtrl_) {
        makeLists();
        episodeMovieCtrl_->reloadData();
        relativeMovieCtrl_->reloadData();
    }
}

void SideOptionsViewController_iPhone::viewDidUnload() {
    selectedTabbarIndex_ = -1;
    // Reads the type back before the list goes, so a type set directly on the list through
    // episodeMovieCtrl() survives the unload.
    if (episodeMovieCtrl_) episodeType_ = episodeMovieCtrl_->type();
    dropLists();
    backImageView_ = nullptr;
    container_ = nullptr;
}

// Fills

void SideOptionsViewController_iPhone::setVodDetailInfo(const fnd::Value& info) {
    // Nil info leaves the id at 0 and keeps the former list type and short-video flag.
    movieId_ = 0;
    if (info.is_nil()) return;
    movieId_ = info.at(kDetailMovieId).int_value();
    const int display = info.at(kDetailDisplayType).int_value();
    if (auto d = delegate()) d->onDisplayTypeChanged(display);
    setEpisodeType(display == kDisplayGrid ? VistelEpisodePopupGrid : VistelEpisodeTextTwoLine);
    isShortVOD_ = info.at(kDetailShortVideo).bool_value();
    // The short-video flag wins over the display type: display 1 with the flag set first picks the
    // grid, then ends as two-line text.
    if (isShortVOD_) setEpisodeType(VistelEpisodeTextTwoLine);
}

void SideOptionsViewController_iPhone::setVodDetailsAndRelatives(const fnd::Value& episodes, const fnd::Value& relatives,
                                                                 const fnd::Value& params) {
    const uint32_t e = params.at(0).uint_value();
    // False means the present items stay; a selection-only request has already been carried out
    // inside takeFill.
    if (!items_.takeFill(params, episodeMovieCtrl_.get())) return;
    // In download mode the last argument drops the episodes whose chapter type is not 1.
    items_.fillOnline(movieId_, episodes, relatives, isDownload_);
    afterAddDetailsAndRelatives(e);
}

void SideOptionsViewController_iPhone::setLocalVodDetails(const fnd::Value& rows, uint32_t index) {
    setEpisodeType(VistelEpisodeTextTwoLine);
    // The id comes from the rows themselves, so an empty fill sets it to 0.
    movieId_ = items_.fillLocal(rows);
    afterAddDetailsAndRelatives(index);
}

void SideOptionsViewController_iPhone::afterAddDetailsAndRelatives(uint32_t e) {
    // The delegate is told while the items are new but the lists are not yet reloaded and
    // canEpisodes_ and canRelatives_ still hold their former values.
    if (auto d = delegate()) d->onTabbarTouched(*this);
    if (episodeMovieCtrl_) episodeMovieCtrl_->reloadData();
    // One episode gives false and two give true, whereas a single related movie is enough for
    // canRelatives_.
    canEpisodes_ = items_.episodes.size() > 1;
    if (relativeMovieCtrl_) relativeMovieCtrl_->resetSelectIndex();
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) {
        // Cancelling first leaves one reload, timed from the latest fill: fills at 0 s and 1 s
        // give a single reload at 3 s.
        loop->cancel_calls(this);
        loop->perform_after(shared_from_this(), kReloadRelativeList, fnd::Value(), kRelativeReloadDelay);
    }
    canRelatives_ = !items_.relatives.empty();
    if (canRelatives_ && relativeMovieCtrl_) relativeMovieCtrl_->scrollsToTop();
    // Selection comes after reloadData so that the position refers to the new rows. kNoEpisode
    // must be kept out of the search, which compares unsigned values and would match an episode
    // index of -1.
    if (e != kNoEpisode && episodeMovieCtrl_)
        if (const int position = items_.positionOfEpisode(e); position >= 0) episodeMovieCtrl_->setSelectIndex(position);
}

void SideOptionsViewController_iPhone::reloadRelativeList() {
    // Arrives late from the run loop, when an unload may already have dropped the list.
    if (relativeMovieCtrl_) relativeMovieCtrl_->reloadData();
}

// Sizes and lists

void SideOptionsViewController_iPhone::updateEpisodesViewSize() {
    const ui::Size s = ui::Screen::main().bounds().size;
    const float w = std::trunc(s.width), h = std::trunc(s.height);
    // Ordering the sides makes the result the same in both orientations: 320 x 480 and 480 x 320
    // both place the panel at x = 480 - 235 = 245 with height 320 - 64 - 37.5 = 218.5.
    const float longer = std::max(w, h), shorter = std::min(w, h);
    // Without a list, the type kept from the last one decides.
    switch (episodeMovieCtrl_ ? episodeMovieCtrl_->type() : episodeType_) {
        case VistelEpisodeTextOneLine:
        case VistelEpisodeTextTwoLine:
        case VistelEpisodePopupGrid: {
            const float height = shorter - kListTop - kListBottomMargin;
            view().setFrame(ui::Rect(longer - kListWidth, kListTop, kListWidth, height));
            if (container_) container_->setFrame(ui::Rect(0, 0, kListWidth, height));
            if (backImageView_) backImageView_->setFrame(ui::Rect(0, 0, kListWidth, height));
            break;
        }
        case VistelEpisodeRelative:
        case VistelEpisodeShortMovie: {
            // The small form changes the size alone and stays where the panel was put.
            const ui::Point origin = view().frame().origin;
            view().setFrame(ui::Rect(origin.x, origin.y, kSmallWidth, kSmallHeight));
            if (backImageView_) {
                backImageView_->setFrame(ui::Rect(0, 0, kSmallWidth, kSmallHeight));
                backImageView_->setImage(vistel_bundleImage("side_options_bg_1"));
            }
            if (container_) container_->setFrame(ui::Rect(0, 0, kSmallWidth, kSmallHeight));
            break;
        }
        default:
            break;
    }
}

void SideOptionsViewController_iPhone::showEpisodesView() {
    // Asking for the view loads it if needed, which connects the container and remakes dropped
    // lists. Without this the next call could get null pointers and do nothing.
    view();
    vistel_showListInContainer(container_.get(), episodeMovieCtrl_.get());
}

void SideOptionsViewController_iPhone::showRelativeView() {
    // Loads the view first, as in showEpisodesView. The container is emptied before the list goes
    // in, so this replaces the episode list on screen.
    view();
    vistel_showListInContainer(container_.get(), relativeMovieCtrl_.get());
}

void SideOptionsViewController_iPhone::letEpisodeCtrlSelectRowVisible() {
    if (episodeMovieCtrl_) episodeMovieCtrl_->letSelectRowVisible();
}

void SideOptionsViewController_iPhone::scrollsToSelectRow() {
    if (!isDownload_ && episodeMovieCtrl_) episodeMovieCtrl_->scrollsToSelectRow();
}

int SideOptionsViewController_iPhone::episodeId() const {
    // With no list the position is -1, which gives 0.
    return items_.episodeId(episodeMovieCtrl_ ? episodeMovieCtrl_->selectIndex() : -1);
}

// The lists' side

std::vector<fnd::Ref> SideOptionsViewController_iPhone::movieListCtrl(VistelEpisodeViewController& list) {
    // The list's type chooses the items, not which of the two lists is asking; true lets the popup
    // grid read the episodes.
    return items_.itemsFor(list.type(), true);
}

fnd::Ref SideOptionsViewController_iPhone::movieListCtrlAIndex(VistelEpisodeViewController& list, int index) {
    return items_.itemAt(list.type(), true, index);
}

void SideOptionsViewController_iPhone::movieListCtrlMovieDidSelected(VistelEpisodeViewController& list,
                                                                     const fnd::Ref& item, int) {
    // Holds the panel until the end, since a delegate call below may release its last outside
    // reference.
    auto keep = shared_from_this();
    std::shared_ptr<SideOptionsViewDelegate> d = delegate();
    const bool episodeList = &list == episodeMovieCtrl_.get();
    const bool relatedList = &list == relativeMovieCtrl_.get();
    // A null item or one of the other kind casts to null, and then none of the branches below
    // runs.
    auto episode = std::dynamic_pointer_cast<VistelEpisodeData>(item);
    auto movie = std::dynamic_pointer_cast<VistelMovieData>(item);
    const int playType = items_.playType;
    if (playType == kPlayLocal && episodeList && episode) {
        episodeMovieCtrl_->resetSelectIndex();
        if (d) d->playVodEpisodeBySideOptionsView(episode->localTaskId);
    } else if (playType == kPlayOnline && episodeList && episode) {
        // The same choice asks for a download or for playback, by the panel's mode; both take the
        // episode index.
        if (d) isDownload_ ? d->onDownloadItemClick(episode->episodeIndex) : d->playVodEpisodeBySideOptionsView(episode->episodeIndex);
    } else if (playType == kPlayOnline && relatedList && movie) {
        if (isDownload_) {
            if (d) d->onDownloadItemClick(movie->episodeIndex);
        } else {
            if (episodeMovieCtrl_) episodeMovieCtrl_->resetSelectIndex();
            canEpisodes_ = canRelatives_ = false;
            // The chosen movie outlives this clear because the local pointer shares it;
            // relatedRequest still reads it below.
            items_.clear();
            // Shows the emptied panel before the delegate asks for the new movie. The delayed
            // related reload queued here is replaced if the next fill arrives within the delay.
            afterAddDetailsAndRelatives(kNoEpisode);
            if (d) d->playVodGetRelativeInfoFromDetail(SidePanelItems::relatedRequest(*movie));
        }
    }
    // Sent even when no branch matched, for example while nothing is loaded.
    if (d) d->onVideoItemClicked();
}

void SideOptionsViewController_iPhone::onDownloadItemClick(int episodeIndex) {
    if (auto d = delegate()) d->onDownloadItemClick(episodeIndex);
}

// The layout: the background picture under the list's container, both as
// large as the panel.
void registerSidePanelLayouts() {
    // The static's initialiser runs once, so each new panel can call this without registering the
    // layout again.
    static const bool registered = [] {
        ui::registerLayout("SideOptionsViewController_iPhone", [](ui::LayoutLoader& loader) {
            // A starting size; updateEpisodesViewSize sets the real one.
            auto root = std::make_shared<ui::View>(ui::Rect(0, 0, SideOptionsViewController_iPhone::kListWidth, 227.5f));
            root->setBackgroundColor(ui::Color::clear());
            auto back = std::make_shared<ui::ImageView>(root->bounds());
            back->setImage(vistel_bundleImage("side_options_bg"));
            back->setBackgroundColor(ui::Color::rgba255(24, 27, 33, 0.9f));
            // Added before the container so that it lies beneath the list.
            root->addSubview(back);
            auto container = std::make_shared<ui::View>(root->bounds());
            container->setBackgroundColor(ui::Color::clear());
            root->addSubview(container);
            loader.connect("backImageView", back);
            loader.connect("container", container);
            loader.connect("view", root);
        });
        return true;
    }();
    (void)registered;
}
