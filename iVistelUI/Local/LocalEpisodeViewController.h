// LocalEpisodeViewController: adding episodes to a series of which some
// are already in the local library. The library's series level creates it
// with initWithMovieData: (the series' movie id and type), setParent: and
// reqDetailEpisodes; once the episode list arrives it hands out its header
// bar (layout "LocalAddEpisodeHeaderView") through headerView and tells the
// parent canDownloadEpisode:. The header's add button lays the page's own
// view (layout "LocalEpisodeViewController") over the parent: the series'
// name, the definition bar, the paging bar, the episode grid, the space bar
// and the select-all and start buttons. Starting creates one library task
// a ticked episode and closes the panel 0.4 s later.
//
// The panel's rules are the detail page's download panel
// (DetailDownloadPanel) with this page's own URL fallback; variety issues
// group by their title less its last four characters. The parent hears
// canDownloadEpisode:, willShowDownloadEpisodeViewController: and
// finishDownloadEpisode: (each only when it answers it). Main thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QN/QNUI/QNGridView.h"
#include "host/foundation/ustring.h"
#include "host/ui/view_controller.h"

class EpisodeData;
class MovieData;
class NSMutableDictionaryInteger;
class QNSegmentedControl;
namespace ui {
class Button;
class GestureRecognizer;
class ImageView;
class Label;
}  // namespace ui

// Makes the page's layouts and its class known by name (again changes nothing).
void registerLocalEpisodePage();

// The issue group key of a variety title: the title less its last four
// characters, never cutting a character outside the basic plane in half.
fnd::UString localVarietyKey(const fnd::UString& title);

class LocalEpisodeViewController : public fnd::Subclass<LocalEpisodeViewController, ui::ViewController>,
                                   public QNGridViewDataSource,
                                   public QNGridViewDelegate {
public:
    static const fnd::Class& class_info();  // "LocalEpisodeViewController"
    static constexpr int kDetailModule = 10;
    static constexpr int kReportPageLocal = 5;
    static constexpr int kReportPageDownload = 8;
    static constexpr double kCloseDelay = 0.4;
    // Episode cell tags (the detail page's cells).
    enum CellTag { kDownloadedMark = 100, kCheckMark = 101, kMainText = 102, kTitleText = 103, kTrailerMark = 105,
                   kPlayingMark = 106 };

    LocalEpisodeViewController();
    ~LocalEpisodeViewController() override;

    void initWithMovieData(const std::shared_ptr<MovieData>& movie);
    const std::shared_ptr<ui::ViewController>& parent() const { return parent_; }
    void setParent(std::shared_ptr<ui::ViewController> parent) { parent_ = std::move(parent); }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void reqDetailEpisodes();
    void rspDetailEpisodes(const fnd::Value& info);
    const std::shared_ptr<ui::View>& headerView() const { return tableHeaderView; }
    unsigned episodesCount() const { return unsigned(std::max(_episodeCount, 0)); }
    void updateAddButton(bool enabled);

    // The panel.
    void AddEpisodeButtonClick();
    void onBackButtonClick();
    void onSelectAllButtonClick();
    void onStartDownloadButtonClick();
    void onDefinitionSegmentChanged(QNSegmentedControl& segment);
    void onDownloadEpisodeSegmentChanged(QNSegmentedControl& segment);
    void handleSwipe(ui::GestureRecognizer& swipe);

    // Episodes and their URLs.
    std::shared_ptr<EpisodeData> getEpisodeDataAtIndex(int position);
    bool isEpisodeDownloadTaskExist(int episodeIndex);
    std::optional<std::vector<std::string>> getPreferredMovieUrls(const EpisodeData& episode, int profile) const;
    uint64_t getFileSizeFromProfile(const EpisodeData& episode, int profile) const;
    int getShowEpisodeCount() const;
    int getPageSize() const;
    int getGridViewIndex(int row, int column) const;
    std::optional<int> currentDefinition() const;

    // The grid.
    int numberCellsInGridView(ui::TableView& grid) override;
    int numberColumnsOfRowInGridView(ui::TableView& grid) override;
    ui::Size cellSizeInGridView(ui::TableView& grid) override;
    float gapBetweenRowsInGridView(ui::TableView& grid) override;
    float gapBetweenColsInGridView(ui::TableView& grid) override;
    std::shared_ptr<ui::View> gridViewCellForRowColumnsReused(ui::TableView& grid, int row, int column,
                                                               std::shared_ptr<ui::View> reused) override;
    void gridViewDidSelectCellAtRowColumn(ui::TableView& grid, int row, int column) override;

    int sessionId() const { return _sessionId; }
    int displayType() const { return _displayType; }
    bool episodesLoaded() const { return _episodesLoaded; }
    uint64_t needSpace() const { return _uNeedSpace; }
    const std::vector<std::shared_ptr<EpisodeData>>& selectedEpisodes() const { return _selectedEpisodeArray; }
    const std::shared_ptr<ui::View>& downloadView() const { return downloadView_; }
    const std::vector<std::vector<std::shared_ptr<EpisodeData>>>& varietyGroups() const { return _varietyGroups; }

    // Outlets.
    std::shared_ptr<ui::View> tableHeaderView;
    std::shared_ptr<ui::Button> addButton;
    std::shared_ptr<ui::View> loadingView;
    std::shared_ptr<ui::Label> downloadTitleLabel;
    std::shared_ptr<QNSegmentedControl> definitionSegment;
    std::shared_ptr<QNSegmentedControl> downloadEpisodeSegment;
    std::shared_ptr<QNGridView2> downloadGridView;
    std::shared_ptr<ui::ImageView> usedImageView, needImageView;
    std::shared_ptr<ui::Label> spaceLabel;
    std::shared_ptr<ui::Button> selectAllButton, startDownloadButton, downloadViewBackButton;

private:
    void showLoading(bool show);
    void loadEpisodeInfo();
    void setMovieDefinition();
    void initDefinitionSegment();
    void initEpisodeSegment(QNSegmentedControl& segment);
    void buildVarietyGroups();
    void setGridView(QNGridView2& grid);
    void updateDownloadInfo(uint64_t needed);
    void tick(const std::shared_ptr<EpisodeData>& episode, int definition);
    void untick(EpisodeData& episode);
    bool isTicked(const EpisodeData& episode) const;
    void doStartDownloadMovies();
    bool panelShowing() const;
    bool parentAnswers(const char* selector) const;
    int pagingIndex() const;

    std::shared_ptr<ui::ViewController> parent_;
    std::shared_ptr<MovieData> _movieData;
    int _sessionId = 0;
    bool _registered = false;
    fnd::Value _episodesInfo;
    bool _episodesLoaded = false;
    int _episodeCount = 0;
    int _trailerCount = 0;
    int _displayType = 0;
    std::shared_ptr<ui::View> downloadView_;
    std::shared_ptr<NSMutableDictionaryInteger> _episodes;
    std::vector<std::vector<std::shared_ptr<EpisodeData>>> _varietyGroups;
    std::vector<std::shared_ptr<EpisodeData>> _selectedEpisodeArray;
    std::vector<std::pair<int, bool>> selectAllFlags;  // paging index -> select-all state
    std::optional<std::vector<int>> _definitionArray;
    uint64_t _uTotalSpace = 0;
    uint64_t _uRemainSpace = 0;
    uint64_t _uNeedSpace = 0;
    bool _swipesAdded = false;
};
