// DetailMenuViewController: the detail page's bar of three buttons along
// its bottom: download, favourite and share. The menu keeps the shown
// movie's favourite state itself, adding it to and removing it from the
// favourites of the history module through the protocol centre; the
// download and share taps go to its delegate, the detail page, and for a
// share the menu slides the share sheet up over the page.
//
// An add counts when the module answers 0, a removal when the favourite is
// gone afterwards; otherwise the button keeps its state and the panel says
// "操作失败". Layout "DetailMenuViewController": the three buttons, tagged
// kDownloadTag, kFavoriteTag and kShareTag. Main thread.
#pragma once

#include <memory>

#include "host/foundation/object.h"
#include "host/foundation/value.h"
#include "host/ui/view_controller.h"

class DetailShareViewController;
class MovieData;
class MovieShareData;
namespace ui {
class Button;
}

// What the menu tells its delegate; each operation optional (the defaults do nothing).
class DetailMenuDelegate {
public:
    virtual ~DetailMenuDelegate() = default;
    virtual void downloadMenuClicked(ui::Button& sender) { (void)sender; }
    // Before the menu changes the favourite; the answer is not used.
    virtual fnd::Value favoriteButtonClicked(ui::Button& sender) { (void)sender; return fnd::Value(); }
    // The data the share sheet posts; null for none.
    virtual std::shared_ptr<MovieShareData> shareMenuClicked(ui::Button& sender) { (void)sender; return nullptr; }
};

// Makes the menu's layout known by name (once is enough).
void registerDetailMenu();

// The 17 elements with which the history module stores a favourite or a
// movie-update subscription of the movie: the plain kind 0, the movie id,
// the episode count (4), finished (7) and display type (10) among zeros,
// name, detail URL, introduction and poster path ("" for none), a real 0
// and the movie type.
fnd::Value detailCollectionRecord(const MovieData& movie, int episodeCount, int finished, int displayType,
                                  const fnd::Value& introduction);

class DetailMenuViewController : public fnd::Subclass<DetailMenuViewController, ui::ViewController> {
public:
    static const fnd::Class& class_info();  // "DetailMenuViewController", the buttons' actions
    static constexpr int kDownloadTag = 801, kFavoriteTag = 802, kShareTag = 803;
    static constexpr int kReportPageDetail = 8;
    static constexpr float kShareSlide = 256;          // the sheet starts this far below its place
    static constexpr double kShareSlideDuration = 0.3;
    // The download button's states the page sends.
    enum DownloadState : unsigned { kDownloadEnabled = 0, kDownloadDisabled = 2, kDownloadDone = 4 };

    DetailMenuViewController();
    ~DetailMenuViewController() override;

    void viewDidLoad() override;

    // Whether the shown movie is among the favourites, asked of the history module.
    bool getMovieFavInfo() const;
    // Reads the favourite state again (the page switched movies).
    void updateMovieFavInfo();
    void setDownloadButtonEnabled(unsigned state);

    void downloadButtonClicked(ui::Button* sender);
    void favoriteButtonClicked(ui::Button* sender);
    void shareButtonClicked(ui::Button* sender);

    // The delegate is a controller (the detail page): the sheet and the panels go over its view.
    void setDelegate(std::weak_ptr<ui::ViewController> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ui::ViewController> delegate() const { return delegate_.lock(); }
    // Not owned: the page keeps its movie alive.
    void setMovieData(const std::shared_ptr<MovieData>& movie) { movieData_ = movie; }
    std::shared_ptr<MovieData> movieData() const { return movieData_.lock(); }
    int displayType() const { return displayType_; }
    void setDisplayType(int t) { displayType_ = t; }
    int isFinished() const { return isFinished_; }
    void setIsFinished(int f) { isFinished_ = f; }
    int episodeCount() const { return episodeCount_; }
    void setEpisodeCount(int n) { episodeCount_ = n; }
    int isTrailer() const { return isTrailer_; }
    void setIsTrailer(int t) { isTrailer_ = t; }

    bool isFavorite() const { return _isFavorite; }
    DetailShareViewController* shareViewController() const { return _detailShareViewController.get(); }

    // Outlets of the layout.
    std::shared_ptr<ui::Button> downloadButton, favoriteButton, shareButton;

private:
    DetailMenuDelegate* menuDelegate() const;
    void addFavorite(const MovieData& movie);
    void removeFavorite(const MovieData& movie);
    void showPanel(const char* message) const;
    void reportClick(const MovieData& movie, const char* clickId) const;
    void setFavorite(bool favorite);

    bool _isFavorite = false;
    std::shared_ptr<DetailShareViewController> _detailShareViewController;
    std::weak_ptr<ui::ViewController> delegate_;
    std::weak_ptr<MovieData> movieData_;
    int displayType_ = 0;
    int isFinished_ = 0;
    int episodeCount_ = 0;
    int isTrailer_ = 0;
};
