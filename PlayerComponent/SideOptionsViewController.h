// SideOptionsViewController: the player's side panel on a pad: a column of
// four tabs (episodes 100, related 101, favourite 102, download 103) beside
// a container that slides out to the left with the episode or related
// list. It fills and serves its two lists like the phone's panel, toggles
// the favourite, shows the download task's state and progress, and tells
// the player screen through SideOptionsViewDelegate; the lists' poster
// requests go on to the player screen when its class answers
// "reqEpisodePosterBySideOptionsView:" / "reqRelativePosterBySideOptionsView:".
// Layout "SideOptionsViewController". Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PlayerComponent/SideOptionsViewController_iPhone.h"
#include "host/ui/control.h"
#include "host/ui/label.h"

// What the pad panel's player screen answers beyond the protocol.
class SideOptionsPosterDelegate {
public:
    virtual ~SideOptionsPosterDelegate() = default;
    virtual void reqEpisodePosterBySideOptionsView(int index) { (void)index; }
    virtual void reqRelativePosterBySideOptionsView(int movieId) { (void)movieId; }
};

class SideOptionsViewController : public fnd::Subclass<SideOptionsViewController, ui::ViewController>,
                                  public EpisodeViewDelegate {
public:
    // "SideOptionsViewController" (also its layout): "onTabbarButtonChanged:", the choice of an item, the outlets.
    static const fnd::Class& class_info();
    static constexpr int kEpisodeTab = 100, kRelativeTab = 101, kFavoriteTab = 102, kDownloadTab = 103;
    static constexpr double kSlideDuration = 0.25;
    static constexpr const char* kFadeKey = "VistelFade";
    static constexpr uint32_t kNoEpisode = SideOptionsViewController_iPhone::kNoEpisode;

    explicit SideOptionsViewController(std::string layoutName = "SideOptionsViewController");
    ~SideOptionsViewController() override;

    VistelEpisodeViewController* episodeMovieCtrl() const { return episodeMovieCtrl_.get(); }
    VistelEpisodeViewController* relativeMovieCtrl() const { return relativeMovieCtrl_.get(); }
    const std::vector<std::shared_ptr<VistelEpisodeData>>& episodes() const { return items_.episodes; }
    const std::vector<std::shared_ptr<VistelMovieData>>& relatives() const { return items_.relatives; }
    int playType() const { return items_.playType; }
    ui::Button* tabButton(int tag) const;
    ui::Label* downloadPercentLabel() const { return downloadPercentLabel_.get(); }
    ui::View* container() const { return container_.get(); }
    void setContainer(std::shared_ptr<ui::View> v) { container_ = std::move(v); }

    std::shared_ptr<SideOptionsViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SideOptionsViewDelegate> d) { delegate_ = std::move(d); }
    bool canEpisodes() const { return canEpisodes_; }
    void setCanEpisodes(bool b);
    bool canRelatives() const { return canRelatives_; }
    void setCanRelatives(bool b);
    bool expanView() const { return expanView_; }
    void setExpanView(bool b) { expanView_ = b; }
    int expanViewTag() const { return expanViewTag_; }
    int movieId() const { return movieId_; }
    void setMovieId(int id) { movieId_ = id; }
    int episodeCount() const { return episodeCount_; }
    void setEpisodeCount(int n) { episodeCount_ = n; }
    int curEpisodeIndex() const { return 2147483647; }
    int selectedTabbarIndex() const { return selectedTabbarIndex_; }
    void setSelectedTabbarIndex(int i) { selectedTabbarIndex_ = i; }
    int downloadState() const { return downloadState_; }
    void setDownloadState(int state);
    int favoriteState() const { return favoriteState_; }
    void setFavoriteState(int state);
    int downloadPercent() const { return downloadPercent_; }
    void setDownloadPercent(int p) { downloadPercent_ = p; }

    void setVodDetailInfo(const fnd::Value& info);
    void setVodDetailsAndRelatives(const fnd::Value& episodes, const fnd::Value& relatives, const fnd::Value& params);
    void setLocalVodDetails(const fnd::Value& rows, uint32_t index);
    void setVodDetailsAndRelatives(const fnd::Value& all) { setVodDetailsAndRelatives(all.at(0), all.at(1), all.at(2)); }
    void setLocalVodDetails(const fnd::Value& all) { setLocalVodDetails(all.at(0), all.at(1).uint_value()); }
    // [_, 0 when found, position or movie id, picture path].
    void rspEpisodePoster(const fnd::Value& answer);
    void rspRelativePoster(const fnd::Value& answer);

    void onTabbarButtonChanged(ui::View& button);
    void setButtonHighlighted();
    void letEpisodeCtrlSelectRowVisible();
    int episodeId() const;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void didReceiveMemoryWarning() override;

    std::vector<fnd::Ref> movieListCtrl(VistelEpisodeViewController& list) override;
    fnd::Ref movieListCtrlAIndex(VistelEpisodeViewController& list, int index) override;
    void movieListCtrlMovieDidSelected(VistelEpisodeViewController& list, const fnd::Ref& item, int index) override;
    void onDownloadItemClick(int episodeIndex) override;
    void reqRelativePoster(int movieId) override;
    void reqEpisodePoster(int index) override;

private:
    void afterAddDetailsAndRelatives(uint32_t e);
    void setEpisodeType(int type);
    void slide(bool out, int tag);

    std::shared_ptr<VistelEpisodeViewController> episodeMovieCtrl_, relativeMovieCtrl_;
    SidePanelItems items_;
    int episodeType_ = VistelEpisodeTextOneLine;
    std::shared_ptr<ui::Button> episodeButton_, relativeButton_, favoriteButton_, downloadButton_;
    std::shared_ptr<ui::Label> downloadPercentLabel_;
    std::shared_ptr<ui::View> container_;
    std::weak_ptr<SideOptionsViewDelegate> delegate_;
    bool canEpisodes_ = false, canRelatives_ = false, expanView_ = false;
    int expanViewTag_ = -1;
    int movieId_ = 0, episodeCount_ = 0, selectedTabbarIndex_ = -1;
    int downloadState_ = 1, favoriteState_ = 0, downloadPercent_ = 0;
};

// The layout "SideOptionsViewController".
void registerPadSidePanelLayout();
