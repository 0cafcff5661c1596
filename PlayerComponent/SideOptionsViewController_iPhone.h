// SideOptionsViewController_iPhone: the panel the player screen slides in
// at the right of the video on a phone: the episodes of the series being
// played (or the downloaded episodes of a local movie), or the related
// movies. The player makes two from the layout
// "SideOptionsViewController_iPhone" (outlets backImageView, container):
// the episode panel, and the download panel, the same class in download
// mode, where choosing an episode asks for its download instead.
//
// The panel turns the player's arrays into VistelEpisodeData and
// VistelMovieData items, serves them to its two lists (episodes, type 1 at
// first; related, type 2) and turns their choices into
// SideOptionsViewDelegate calls. Its related list asks for no posters.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PlayerComponent/SidePanelItems.h"
#include "PlayerComponent/VistelEpisodeViewController.h"
#include "host/foundation/value.h"
#include "host/ui/image_view.h"
#include "iVistelUI/Common/VistelMovieData.h"

// The player screen's side of the side panels; every operation is required.
class SideOptionsViewDelegate {
public:
    virtual ~SideOptionsViewDelegate() = default;
    // An episode was chosen to play: its episode index (online) or local task id (local).
    virtual void playVodEpisodeBySideOptionsView(int episode) = 0;
    // A related movie was chosen: [movie id, movie type, name].
    virtual void playVodGetRelativeInfoFromDetail(const fnd::Value& movie) = 0;
    // An episode was chosen in download mode: its episode index.
    virtual void onDownloadItemClick(int episodeIndex) = 0;
    // The lists were refilled.
    virtual void onTabbarTouched(ui::ViewController& panel) = 0;
    // Detail information arrived: its display type.
    virtual void onDisplayTypeChanged(int displayType) = 0;
    // After every choice a list reports.
    virtual void onVideoItemClicked() = 0;
    // The pad panel's download and favourite buttons ([favourite, movie id]).
    virtual void downloadMovieBySideOptionsView() = 0;
    virtual void favoriteMovieBySideOptionsView(const fnd::Value& state) = 0;
    virtual void playVodRelativeBySideOptionsView(const fnd::Ref& movie) = 0;
};

class SideOptionsViewController_iPhone : public fnd::Subclass<SideOptionsViewController_iPhone, ui::ViewController>,
                                         public EpisodeViewDelegate {
public:
    // "SideOptionsViewController_iPhone" (also its layout): the choice of an
    // item, "reloadRelativeList", the outlets' setters.
    static const fnd::Class& class_info();
    static constexpr uint32_t kNoEpisode = 0xFFFFFFFFu;
    static constexpr int kNothingLoaded = SidePanelItems::kNothingLoaded;
    static constexpr int kPlayOnline = SidePanelItems::kPlayOnline;
    static constexpr int kPlayLocal = SidePanelItems::kPlayLocal;
    static constexpr double kRelativeReloadDelay = 2.0;
    // The list starts under the full layout's top bar (the status band and its 44-point row).
    static constexpr float kListWidth = 235, kListTop = 64, kListBottomMargin = 37.5f;
    static constexpr float kSmallWidth = 172, kSmallHeight = 189;
    static constexpr int kDisplayGrid = 1;  // the display type that shows the episodes as a grid of labels

    explicit SideOptionsViewController_iPhone(std::string layoutName);
    ~SideOptionsViewController_iPhone() override;
    // The panel with both lists made, their parent the panel.
    static std::shared_ptr<SideOptionsViewController_iPhone> initWithNibName(
        std::string layoutName = "SideOptionsViewController_iPhone");

    VistelEpisodeViewController* episodeMovieCtrl() const { return episodeMovieCtrl_.get(); }
    VistelEpisodeViewController* relativeMovieCtrl() const { return relativeMovieCtrl_.get(); }
    const std::vector<std::shared_ptr<VistelEpisodeData>>& episodes() const { return items_.episodes; }
    const std::vector<std::shared_ptr<VistelMovieData>>& relatives() const { return items_.relatives; }
    int playType() const { return items_.playType; }
    ui::ImageView* backImageView() const { return backImageView_.get(); }
    ui::View* container() const { return container_.get(); }
    void setContainer(std::shared_ptr<ui::View> v) { container_ = std::move(v); }

    std::shared_ptr<SideOptionsViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SideOptionsViewDelegate> d) { delegate_ = std::move(d); }
    bool canEpisodes() const { return canEpisodes_; }
    void setCanEpisodes(bool b) { canEpisodes_ = b; }
    bool canRelatives() const { return canRelatives_; }
    void setCanRelatives(bool b) { canRelatives_ = b; }
    bool isShortVOD() const { return isShortVOD_; }
    void setIsShortVOD(bool b) { isShortVOD_ = b; }
    bool isDownload() const { return isDownload_; }
    // Download mode for the panel and both lists.
    void setIsDownload(bool b);
    int movieId() const { return movieId_; }
    void setMovieId(int id) { movieId_ = id; }
    int episodeCount() const { return episodeCount_; }
    void setEpisodeCount(int n) { episodeCount_ = n; }
    int curEpisodeIndex() const { return 2147483647; }
    int selectedTabbarIndex() const { return selectedTabbarIndex_; }
    void setSelectedTabbarIndex(int i) { selectedTabbarIndex_ = i; }
    float originX() const { return originX_; }
    void setOriginX(float x) { originX_ = x; }

    // The fills, with the player's arrays: detail info (or nil); episode
    // rows, related rows and params [episode to select, YES/NO, YES/NO(, YES/NO)];
    // local episode rows and the episode index to select.
    void setVodDetailInfo(const fnd::Value& info);
    void setVodDetailsAndRelatives(const fnd::Value& episodes, const fnd::Value& relatives, const fnd::Value& params);
    void setLocalVodDetails(const fnd::Value& rows, uint32_t index);
    // The adapter's one-array forms: [episodes, related, params] and [rows, index].
    void setVodDetailsAndRelatives(const fnd::Value& all) { setVodDetailsAndRelatives(all.at(0), all.at(1), all.at(2)); }
    void setLocalVodDetails(const fnd::Value& all) { setLocalVodDetails(all.at(0), all.at(1).uint_value()); }

    void updateEpisodesViewSize();
    void showEpisodesView();
    void showRelativeView();
    void letEpisodeCtrlSelectRowVisible();
    void scrollsToSelectRow();
    // The chosen episode: its local task id (local), episode index (online), else 0.
    int episodeId() const;

    void viewDidLoad() override;
    void viewDidUnload() override;

    // EpisodeViewDelegate.
    std::vector<fnd::Ref> movieListCtrl(VistelEpisodeViewController& list) override;
    fnd::Ref movieListCtrlAIndex(VistelEpisodeViewController& list, int index) override;
    void movieListCtrlMovieDidSelected(VistelEpisodeViewController& list, const fnd::Ref& item, int index) override;
    void onDownloadItemClick(int episodeIndex) override;
    void reqRelativePoster(int) override {}
    void reqEpisodePoster(int) override {}

private:
    void makeLists();
    void dropLists();
    void afterAddDetailsAndRelatives(uint32_t e);
    void setEpisodeType(int type);
    void reloadRelativeList();

    std::shared_ptr<VistelEpisodeViewController> episodeMovieCtrl_, relativeMovieCtrl_;
    SidePanelItems items_;
    int episodeType_ = VistelEpisodeTextTwoLine;  // kept for lists made again
    std::shared_ptr<ui::ImageView> backImageView_;
    std::shared_ptr<ui::View> container_;
    std::weak_ptr<SideOptionsViewDelegate> delegate_;
    bool canEpisodes_ = false, canRelatives_ = false, isShortVOD_ = false, isDownload_ = false;
    int movieId_ = 0;
    int episodeCount_ = 0;
    int selectedTabbarIndex_ = -1;
    float originX_ = 0;
};

// The layout "SideOptionsViewController_iPhone".
void registerSidePanelLayouts();
