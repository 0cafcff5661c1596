#include "PlayerComponent/SideOptionsViewController_iPhone.h"

#include <cmath>

#include "PlayerComponent/VistelEpisodeCell.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/run_loop.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"

namespace {

constexpr const char* kReloadRelativeList = "reloadRelativeList";
constexpr size_t kDetailMovieId = 0, kDetailDisplayType = 11, kDetailShortVideo = 15;

}  // namespace

const fnd::Class& SideOptionsViewController_iPhone::class_info() {
    static const fnd::Class cls = fnd::Class::make<SideOptionsViewController_iPhone, ui::ViewController>(
        "SideOptionsViewController_iPhone", [](auto& ops) {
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
    episodes_.reserve(20);
    relatives_.reserve(20);
}

std::shared_ptr<SideOptionsViewController_iPhone> SideOptionsViewController_iPhone::initWithNibName(std::string layoutName) {
    auto panel = std::make_shared<SideOptionsViewController_iPhone>(std::move(layoutName));
    panel->makeLists();
    return panel;
}

SideOptionsViewController_iPhone::~SideOptionsViewController_iPhone() {
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
    dropLists();
}

void SideOptionsViewController_iPhone::makeLists() {
    auto self = std::static_pointer_cast<SideOptionsViewController_iPhone>(shared_from_this());
    episodeMovieCtrl_ = std::make_shared<VistelEpisodeViewController>();
    episodeMovieCtrl_->setParent(std::weak_ptr<EpisodeViewDelegate>(self));
    episodeMovieCtrl_->setType(episodeType_);
    episodeMovieCtrl_->setIsDownload(isDownload_);
    relativeMovieCtrl_ = std::make_shared<VistelEpisodeViewController>();
    relativeMovieCtrl_->setParent(std::weak_ptr<EpisodeViewDelegate>(self));
    relativeMovieCtrl_->setType(VistelEpisodeRelative);
    relativeMovieCtrl_->setIsDownload(isDownload_);
}

void SideOptionsViewController_iPhone::dropLists() {
    for (std::shared_ptr<VistelEpisodeViewController>* list : {&episodeMovieCtrl_, &relativeMovieCtrl_}) {
        if (*list) (*list)->setParent(std::weak_ptr<EpisodeViewDelegate>());
        list->reset();
    }
}

void SideOptionsViewController_iPhone::setEpisodeType(int type) {
    episodeType_ = type;
    if (episodeMovieCtrl_) episodeMovieCtrl_->setType(type);
}

void SideOptionsViewController_iPhone::setIsDownload(bool b) {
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
    if (episodeMovieCtrl_) episodeType_ = episodeMovieCtrl_->type();
    dropLists();
    backImageView_ = nullptr;
    container_ = nullptr;
}

// Fills

void SideOptionsViewController_iPhone::setVodDetailInfo(const fnd::Value& info) {
    movieId_ = 0;
    if (info.is_nil()) return;
    movieId_ = info.at(kDetailMovieId).int_value();
    const int display = info.at(kDetailDisplayType).int_value();
    if (auto d = delegate()) d->onDisplayTypeChanged(display);
    setEpisodeType(display == kDisplayGrid ? VistelEpisodePopupGrid : VistelEpisodeTextTwoLine);
    isShortVOD_ = info.at(kDetailShortVideo).bool_value();
    if (isShortVOD_) setEpisodeType(VistelEpisodeTextTwoLine);
}

void SideOptionsViewController_iPhone::setVodDetailsAndRelatives(const fnd::Value& episodes, const fnd::Value& relatives,
                                                                 const fnd::Value& params) {
    const uint32_t e = params.at(0).uint_value();
    if (params.at(1).bool_value() && !params.at(2).bool_value()) return;
    if (params.items().size() > 3 && params.at(3).bool_value()) {
        selectEpisode(e);
        return;
    }
    episodes_.clear();
    relatives_.clear();
    playType_ = kPlayOnline;
    for (const fnd::Value& row : episodes.items()) {
        auto episode = VistelEpisodeData::fromOnlineEpisode(movieId_, row, true);
        if (isDownload_ && episode->chapterType != 1) continue;
        episodes_.push_back(std::move(episode));
    }
    for (const fnd::Value& row : relatives.items()) relatives_.push_back(VistelMovieData::fromRelatedMovie(row));
    afterAddDetailsAndRelatives(e);
}

void SideOptionsViewController_iPhone::setLocalVodDetails(const fnd::Value& rows, uint32_t index) {
    episodes_.clear();
    relatives_.clear();
    playType_ = kPlayLocal;
    setEpisodeType(VistelEpisodeTextTwoLine);
    movieId_ = 0;
    for (const fnd::Value& row : rows.items()) {
        episodes_.push_back(VistelEpisodeData::fromLocalEpisode(row));
        movieId_ = episodes_.back()->movieId;
    }
    afterAddDetailsAndRelatives(index);
}

void SideOptionsViewController_iPhone::selectEpisode(uint32_t e) {
    if (!episodeMovieCtrl_) return;
    for (size_t i = 0; i < episodes_.size(); ++i)
        if (uint32_t(episodes_[i]->episodeIndex) == e) {
            episodeMovieCtrl_->setSelectIndex(int(i));
            return;
        }
}

void SideOptionsViewController_iPhone::afterAddDetailsAndRelatives(uint32_t e) {
    if (auto d = delegate()) d->onTabbarTouched(*this);
    if (episodeMovieCtrl_) episodeMovieCtrl_->reloadData();
    canEpisodes_ = episodes_.size() > 1;
    if (relativeMovieCtrl_) relativeMovieCtrl_->resetSelectIndex();
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) {
        loop->cancel_calls(this);
        loop->perform_after(shared_from_this(), kReloadRelativeList, fnd::Value(), kRelativeReloadDelay);
    }
    canRelatives_ = !relatives_.empty();
    if (canRelatives_ && relativeMovieCtrl_) relativeMovieCtrl_->scrollsToTop();
    if (e != kNoEpisode && !episodes_.empty()) selectEpisode(e);
}

void SideOptionsViewController_iPhone::reloadRelativeList() {
    if (relativeMovieCtrl_) relativeMovieCtrl_->reloadData();
}

// Sizes and lists

void SideOptionsViewController_iPhone::updateEpisodesViewSize() {
    const ui::Size s = ui::Screen::main().bounds().size;
    const float w = std::trunc(s.width), h = std::trunc(s.height);
    const float longer = std::max(w, h), shorter = std::min(w, h);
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

void SideOptionsViewController_iPhone::showList(VistelEpisodeViewController* list) {
    view();
    if (!container_ || !list) return;
    clearSubviews(container_.get());
    container_->addSubview(list->viewRef());
    setSize(&list->view(), container_->frame().size);
    list->view().setCenter(boundsCenter(container_.get()));
}

void SideOptionsViewController_iPhone::showEpisodesView() { showList(episodeMovieCtrl_.get()); }
void SideOptionsViewController_iPhone::showRelativeView() { showList(relativeMovieCtrl_.get()); }

void SideOptionsViewController_iPhone::letEpisodeCtrlSelectRowVisible() {
    if (episodeMovieCtrl_) episodeMovieCtrl_->letSelectRowVisible();
}

void SideOptionsViewController_iPhone::scrollsToSelectRow() {
    if (!isDownload_ && episodeMovieCtrl_) episodeMovieCtrl_->scrollsToSelectRow();
}

int SideOptionsViewController_iPhone::episodeId() const {
    const int sel = episodeMovieCtrl_ ? episodeMovieCtrl_->selectIndex() : -1;
    if (sel < 0 || sel >= int(episodes_.size())) return 0;
    const VistelEpisodeData& episode = *episodes_[size_t(sel)];
    return playType_ == kPlayLocal ? episode.localTaskId : playType_ == kPlayOnline ? episode.episodeIndex : 0;
}

// The lists' side

std::vector<fnd::Ref> SideOptionsViewController_iPhone::movieListCtrl(VistelEpisodeViewController& list) {
    switch (list.type()) {
        case VistelEpisodeRelative:
            return {relatives_.begin(), relatives_.end()};
        case VistelEpisodeTextOneLine:
        case VistelEpisodeTextTwoLine:
        case VistelEpisodeShortMovie:
        case VistelEpisodePopupGrid:
            return {episodes_.begin(), episodes_.end()};
        default:
            return {};
    }
}

fnd::Ref SideOptionsViewController_iPhone::movieListCtrlAIndex(VistelEpisodeViewController& list, int index) {
    std::vector<fnd::Ref> items = movieListCtrl(list);
    return index >= 0 && index < int(items.size()) ? items[size_t(index)] : nullptr;
}

void SideOptionsViewController_iPhone::movieListCtrlMovieDidSelected(VistelEpisodeViewController& list,
                                                                     const fnd::Ref& item, int) {
    auto keep = shared_from_this();
    std::shared_ptr<SideOptionsViewDelegate> d = delegate();
    const bool episodeList = &list == episodeMovieCtrl_.get();
    const bool relatedList = &list == relativeMovieCtrl_.get();
    auto episode = std::dynamic_pointer_cast<VistelEpisodeData>(item);
    auto movie = std::dynamic_pointer_cast<VistelMovieData>(item);
    if (playType_ == kPlayLocal && episodeList && episode) {
        episodeMovieCtrl_->resetSelectIndex();
        if (d) d->playVodEpisodeBySideOptionsView(episode->localTaskId);
    } else if (playType_ == kPlayOnline && episodeList && episode) {
        if (d) isDownload_ ? d->onDownloadItemClick(episode->episodeIndex) : d->playVodEpisodeBySideOptionsView(episode->episodeIndex);
    } else if (playType_ == kPlayOnline && relatedList && movie) {
        if (isDownload_) {
            if (d) d->onDownloadItemClick(movie->episodeIndex);
        } else {
            if (episodeMovieCtrl_) episodeMovieCtrl_->resetSelectIndex();
            canEpisodes_ = canRelatives_ = false;
            episodes_.clear();
            relatives_.clear();
            afterAddDetailsAndRelatives(kNoEpisode);
            if (d)
                d->playVodGetRelativeInfoFromDetail(fnd::Value::array(
                    {fnd::Value(movie->movieId), fnd::Value(movie->movieType), fnd::text_value(movie->name)}));
        }
    }
    if (d) d->onVideoItemClicked();
}

void SideOptionsViewController_iPhone::onDownloadItemClick(int episodeIndex) {
    if (auto d = delegate()) d->onDownloadItemClick(episodeIndex);
}

// The layout: the background picture under the list's container, both as
// large as the panel.
void registerSidePanelLayouts() {
    static const bool registered = [] {
        ui::registerLayout("SideOptionsViewController_iPhone", [](ui::LayoutLoader& loader) {
            auto root = std::make_shared<ui::View>(ui::Rect(0, 0, SideOptionsViewController_iPhone::kListWidth, 227.5f));
            root->setBackgroundColor(ui::Color::clear());
            auto back = std::make_shared<ui::ImageView>(root->bounds());
            back->setImage(vistel_bundleImage("side_options_bg"));
            back->setBackgroundColor(ui::Color::rgba255(24, 27, 33, 0.9f));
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
