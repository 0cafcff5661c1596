// MovieDetailViewController: the page of one catalogue movie, opened
// modally from the lists with initWithMovieData: and setParent:. It shows
// the movie's name, score, update line, caption lines and introduction, and
// in its tab bar the episodes, comments and similar movies, all read from
// the detail module through the protocol centre under one detail session of
// its own: every detail reply carrying another session's id is ignored, and
// the session is removed when the page switches to a similar movie or goes.
//
// Its view is the layout "MovieDetailView"; the episode cells come from the
// layouts "MovieEpisodeCell", "TVEpisodeCell" and "VarietyEpisodeCell", the
// comment rows from "MovieCommentCell" and the similar posters from
// "SimilarMovie". registerMovieDetailPage makes the layouts and the class
// known by name, so the screens that open the page make it by class name.
//
// Movie types 100 and above (clips) have two tabs, comments and related
// clips, and ask for the episode list only; the others have four (details,
// episodes, comments, similar). A movie that may not be played in the app
// shows the no-copyright picture, whose tap opens the movie's mobile web
// page; so does a tap on one of its episodes. Main thread.
#pragma once

#include <memory>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QN/QNUI/QNGridView.h"
#include "host/foundation/optional_text.h"
#include "host/ui/gesture.h"
#include "host/ui/message_compose.h"
#include "host/ui/table_view.h"
#include "host/ui/view_controller.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Detail/DetailMenuViewController.h"

class MovieData;
class MovieShareData;
class EpisodeData;
class DetailCommentData;
class DetailSimilarData;
struct DownloadBatchResult;
class NSMutableDictionaryInteger;
class QNCoreTextButton;
class QNGridView2;
class QNSegmentedControl;
class QNiPhoneCoreTextLabel;
namespace ui {
class ActivityIndicatorView;
class Button;
class ImageView;
class Label;
class ScrollView;
class Switch;
class TextView;
}  // namespace ui

// Makes the page's layouts and its class known by name (once is enough; again changes nothing).
void registerMovieDetailPage();

class MovieDetailViewController : public fnd::Subclass<MovieDetailViewController, ui::ViewController>,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public QNGridViewDataSource,
                                  public QNGridViewDelegate,
                                  public ETRAlertViewDelegate,
                                  public ui::GestureRecognizerDelegate,
                                  public DetailMenuDelegate,
                                  public ui::MessageComposeViewControllerDelegate {
public:
    static const fnd::Class& class_info();  // "MovieDetailViewController"
    static constexpr int kDetailModule = 10;
    static constexpr int kReportPageDetail = 8;
    // Tabs of a movie below type 100; clips have kCommentTab's comments at 0 and related clips at 1.
    enum Tab { kInfoTab = 0, kEpisodeTab = 1, kCommentTab = 2, kSimilarTab = 3 };
    // Episode cell tags.
    enum CellTag { kDownloadedMark = 100, kCheckMark = 101, kMainText = 102, kTitleText = 103,
                   kTrailerMark = 105, kPlayingMark = 106 };

    MovieDetailViewController();
    ~MovieDetailViewController() override;

    // Takes a copy of the movie, opens the detail session and registers the replies.
    void initWithMovieData(const std::shared_ptr<MovieData>& movie);
    const std::shared_ptr<ui::ViewController>& parent() const { return parent_; }
    void setParent(std::shared_ptr<ui::ViewController> parent) { parent_ = std::move(parent); }

    void viewDidLoad() override;
    void viewDidUnload() override;
    // The analytics page "PageDetail" begins as the view is about to appear
    // and ends as it is about to disappear.
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Detail replies: [0 session id, 1 result, ...].
    void rspDetailInfos(const fnd::Value& info);
    void rspDetailEpisodes(const fnd::Value& info);
    void rspDetailComments(const fnd::Value& info);
    void rspDetailCommentsPoster(const fnd::Value& info);
    void rspDetailSimilar(const fnd::Value& info);
    void rspDetailSimilarsPoster(const fnd::Value& info);

    // The header.
    void setUpateInfoAndScore(const fnd::Value& info);
    void setDetailBaseInfo(const fnd::Value& info);
    // Tabs, loading view, closing.
    void initDetailSegment();
    void onDetailSegmentChanged(QNSegmentedControl& segment);
    void onNaviTitleViewTapped();
    void showLoading(bool show);
    void onBackButtonClick(ui::Button* sender);
    void onNoCopyrightImageTap();
    void alertViewDidDismissWithButtonIndex(ui::View& alertView, int buttonIndex) override;
    // Turns the page into that movie's page.
    void similarSelectMovie(const DetailSimilarData& movie);

    // Episodes.
    std::shared_ptr<EpisodeData> getEpisodeDataAtIndex(int position);
    std::shared_ptr<EpisodeData> getEpisodeDataAtEpisodeIndex(int episodeIndex);
    int getEpisodeIndexBySubid(int subid);
    int getPlayEpisodeIndex();
    int selectEpisodeIndexToPlay(int movieId);
    bool isMovieHasBookmark(int movieId);
    bool isEpisodeDownloadTaskExist(int episodeIndex);
    int getShowEpisodeCount();
    int getGridViewPageNum();
    int getGridViewIndex(int row, int column);
    void initEpisodeSegment(QNSegmentedControl& segment);
    void setGridView(QNGridView2& grid);
    void switchToProperTab(QNSegmentedControl& segment);
    void onEpisodeSegmentChanged(QNSegmentedControl& segment);
    void handleSwipe(ui::GestureRecognizer& swipe);
    // The grids' swipes recognise while the grid scrolls.
    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                        ui::GestureRecognizer& other) override;

    // The menu bar along the bottom, shown once the episode list is in: the
    // download button's state, the share data, the share sheet's close.
    void updateMenuBar();
    void downloadMenuClicked(ui::Button& sender) override;
    fnd::Value favoriteButtonClicked(ui::Button& sender) override;
    std::shared_ptr<MovieShareData> shareMenuClicked(ui::Button& sender) override;
    void shareMenuCanceled();
    const std::shared_ptr<DetailMenuViewController>& menuViewController() const { return _menuViewController; }
    bool shareMenuLoaded() const { return _shareMenuLoaded; }
    // The update-notice switch subscribes to the series' new episodes, or unsubscribes.
    void updateSwitchClicked();
    // Recommending the movie by text message: the composer with the
    // message, and what its result shows.
    void displaySMSComposerSheet();
    void messageComposeViewControllerDidFinishWithResult(ui::MessageComposeViewController& controller,
                                                         ui::MessageComposeResult result) override;
    void showSendSMSSuccessView(const fnd::UString& text);

    // Downloads. The download button goes through this page's player, which hands it back.
    void downloadMenuClicked();
    void s_downloadButtonClicked(const fnd::Value& sender);
    // The definitions the movie offers on this device, found once per movie.
    void setMovieDefinition();
    std::optional<std::vector<std::string>> getPreferredMovieUrls(const EpisodeData& episode, int profile) const;
    uint64_t getFileSizeFromProfile(const EpisodeData& episode, int profile) const;
    // Asks the local library for the episode's task; true when it was created.
    bool startDownloadMovie(const EpisodeData& episode, const std::vector<std::string>& urls, bool fromDownloadView);
    void updatePlayerDownloadState(bool state);
    // A single film of several definitions: the chooser, a choice, and a touch beside the choices.
    void initMovieProfilesView();
    void didSelectMovieProfile(QNCoreTextButton& button);
    void removeMovieProfilesView();
    const std::optional<std::vector<int>>& definitionArray() const { return _definitionArray; }

    // A series' download view: the definition bar, the episode bar over the
    // grid of episodes to tick, the disk-space bar, select all and start.
    void openDownloadView();
    void initDefinitionSegment();
    void initDownloadEpisodeSegment();
    void onDefinitionSegmentChanged(QNSegmentedControl& bar);
    void onDownloadEpisodeSegmentChanged(QNSegmentedControl& bar);
    void onSelectAllButtonClick();
    void updateDownloadInfo(uint64_t needed);
    void onStartDownloadButtonClick();
    void doStartDownloadMovies();
    // The definition the bar's selection stands for; none without one.
    std::optional<int> currentDownloadDefinition() const;
    const std::vector<std::shared_ptr<EpisodeData>>& selectedEpisodes() const { return _selectedEpisodeArray; }
    uint64_t needSpace() const { return _uNeedSpace; }

    // Playback in the small player at the top of the page, once the episode
    // list is in; a movie chosen later goes to the running player.
    void playAfterEpisodes();
    void beginPlayMovie();
    void pausePlayer();
    void resumePlayer();
    void onAppStateChanged(const fnd::Value& state);
    // The player layer's callbacks.
    void onPlayVideoEnd(const fnd::Value& params);
    void onPlayerUpdateCurrentPlayInfo(const fnd::Value& info);
    void changeOrientation(const fnd::Value& orientation);
    void playVodGetRelativeInfoFromDetail(const fnd::Value& info);
    bool isSmallWindownPlayerOnTheTop() const { return !downloadView; }
    void closePlayerAndDetailView(const fnd::Value& sender);
    // Rotation follows the player; the older question is answered too.
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const;
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) override;
    // Whether a player opened from this page runs now.
    bool playerOpen() const { return _playerOpen; }
    bool enterBackground() const { return _enterBackground; }

    // Comments and similar movies.
    void reqDetailComments();
    void reqDetailSimilar();
    int getSimilarViewIndex(int row, int column) const { return row * kSimilarColumns + column; }

    // The comments table.
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    // The episode and similar grids.
    int numberCellsInGridView(ui::TableView& grid) override;
    int numberColumnsOfRowInGridView(ui::TableView& grid) override;
    ui::Size cellSizeInGridView(ui::TableView& grid) override;
    float gapBetweenRowsInGridView(ui::TableView& grid) override;
    float gapBetweenColsInGridView(ui::TableView& grid) override;
    std::shared_ptr<ui::View> gridViewCellForRowColumnsReused(ui::TableView& grid, int row, int column,
                                                               std::shared_ptr<ui::View> reused) override;
    void gridViewDidSelectCellAtRowColumn(ui::TableView& grid, int row, int column) override;
    void gridViewWillSelectCellAtRowColumn(ui::TableView& grid, int row, int column) override;
    void gridViewCancelSelectCell(ui::TableView& grid) override;

    // State, for the page's other parts and for tests.
    const std::shared_ptr<MovieData>& movieData() const { return _movieData; }
    int sessionId() const { return _sessionId; }
    int displayType() const { return _displayType; }
    int episodeCount() const { return _episodeCount; }
    int totalEpisodeCount() const { return _totalEpisodeCount; }
    int trailerCount() const { return _trailerCount; }
    bool updateFinished() const { return _updateFinished; }
    bool isTrailer() const { return _isTrailer; }
    bool downloadEnabled() const { return _downloadEnabled; }
    bool hasWirelessCopyright() const { return _hasWirelessCopyright; }
    bool episodesLoaded() const { return _episodesLoaded; }
    bool commentsLoaded() const { return _commentsLoaded; }
    bool playerLoaded() const { return _playerLoaded; }
    int playingEpisodeIndex() const { return _playingEpisodeIndex; }
    void setPlayingEpisodeIndex(int index) { _playingEpisodeIndex = index; }
    int episodeSeenIndex() const { return _episodeSeenIndex; }
    int lastSegmentIndex() const { return _lastSegmentIndex; }
    const std::vector<std::shared_ptr<DetailCommentData>>& commentData() const { return _commentData; }
    const std::vector<std::shared_ptr<DetailSimilarData>>& similarData() const { return _similarData; }

    // Outlets of the layout.
    std::shared_ptr<ui::Label> introTitleLabel, label_1, label_2, label_3, label_4, label_5, label_6, loadingLabel;
    std::shared_ptr<QNiPhoneCoreTextLabel> scoreLabel, updateInfoLabel;
    std::shared_ptr<ui::ScrollView> introScrollView;
    std::shared_ptr<ui::TextView> introTextView;
    std::shared_ptr<ui::TableView> commentView;
    std::shared_ptr<QNGridView2> similarGridView, playGridView;
    std::shared_ptr<QNSegmentedControl> detailSegment, episodeSegment;
    std::shared_ptr<ui::Button> detailViewBackButton;
    std::shared_ptr<ui::ImageView> noCopyrightImageView, loadingBackgroundImageView;
    std::shared_ptr<ui::View> loadingView, menuViewContainer, updateInfoView;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicator0, activityIndicator1;
    std::shared_ptr<ui::Switch> updateInfoSwitch;
    // Made on first need.
    std::shared_ptr<ui::Label> noCommentTipLabel, noSimilarTipLabel, noIntroLabel;
    std::shared_ptr<ui::ImageView> noCommentImageView;
    // The definition chooser, from the layout "MovieProfilesView".
    std::shared_ptr<ui::View> movieProfilesView;
    std::shared_ptr<ui::ImageView> profileImageView2, profileImageView3, profileImageView4;
    std::shared_ptr<QNCoreTextButton> profileButton0, profileButton1, profileButton2, profileButton3;
    // The series' download view, from the layout "DetailDownloadView"; none while it is closed.
    std::shared_ptr<ui::View> downloadView;
    std::shared_ptr<ui::Label> downloadTitleLabel, spaceLabel;
    std::shared_ptr<QNSegmentedControl> definitionSegment, downloadEpisodeSegment;
    std::shared_ptr<QNGridView2> downloadGridView;
    std::shared_ptr<ui::ImageView> usedImageView, needImageView;
    std::shared_ptr<ui::Button> selectAllButton, startDownloadButton, downloadViewBackButton;

    static constexpr int kSimilarColumns = 3;

private:
    // The views of a tab, and what entering or leaving it does.
    std::vector<ui::View*> viewsOfTab(int index) const;
    void enterTab(int index);
    void leaveTab(int index);
    // Whether a reply is for this page's session.
    bool isOwnSession(const fnd::Value& info) const { return info.at(0).int_value() == _sessionId; }
    void reqDetailInfos();
    void reqDetailEpisodes();
    void destroyDetailSession();
    void registerHandlers();
    void unregisterHandlers();
    void closePage(bool animated);
    void setIntroduction(const fnd::OptionalText& text);
    // The bar and group dictionary the grids read now.
    static int selectedIndexOf(const QNSegmentedControl* segment);
    // The bar over a grid: the download grid's own, else the play grid's.
    QNSegmentedControl* barOf(const ui::TableView& grid) const;
    int gridIndexOf(const QNSegmentedControl* bar, int row, int column);
    // The title group under the segment of the bar (the play bar's or the download bar's).
    std::vector<std::shared_ptr<EpisodeData>> varietyGroup(const QNSegmentedControl* bar, int segment) const;
    // The download view is open and its grid on screen: the counts and pages are the download grid's.
    bool downloadGridShown() const;
    // The episode a cell of the play grid shows: a variety cell's from its title group.
    std::shared_ptr<EpisodeData> episodeAtCell(const QNSegmentedControl* bar, int row, int column);
    std::shared_ptr<EpisodeData> episodeOf(int movieId, const fnd::Value& info, bool cached);
    std::shared_ptr<ui::View> episodeCell(QNGridView2& grid, int row, int column, std::shared_ptr<ui::View> reused);
    void markEpisodeCell(ui::View& cell, bool playing);
    void scrollToPlayingRow(QNGridView2& grid);
    std::shared_ptr<ui::View> similarCell(int row, int column, std::shared_ptr<ui::View> reused);
    std::shared_ptr<ui::Image> loadedPicture(const fnd::OptionalText& path, std::shared_ptr<ui::Image>& kept) const;
    void initNoCommentLabel();
    void initNoCommentImageView();
    void initNoSimilarLabel();
    void reportSimilarClick(int oldMovieId, int chosenMovieId);
    static int networkStatus();
    fnd::Value episodeDownloadUrls(int episodeIndex) const;
    void reportDownloadClick(const std::vector<int>& ids);
    void closeDownloadView();
    void forgetDownloadView();
    // Moves the tabs and their views below the small player while it runs, and back.
    void placeContentBelowPlayer(bool playing);
    void loadDownloadView();
    // The download grid's ticks: the episode's size and URLs at the definition join the need.
    bool isSelectedForDownload(const EpisodeData& episode) const;
    void selectForDownload(const std::shared_ptr<EpisodeData>& episode, int definition);
    void unselectForDownload(const EpisodeData& episode);
    void downloadEpisodeCellTapped(int row, int column);
    void finishDownloadBatch(const DownloadBatchResult& result);
    // False, after the alert, when the free space is below the film's size at profile.
    bool hasSpaceForFilm(const EpisodeData& episode, int profile);
    // Asks for the film's task at profile: the toast and report when created, the alert when not.
    bool downloadFilm(EpisodeData& episode, int profile);

    std::shared_ptr<ui::ViewController> parent_;
    std::shared_ptr<MovieData> _movieData;
    std::shared_ptr<DetailMenuViewController> _menuViewController;
    int _sessionId = 0;
    int _displayType = 0;
    int _episodeCount = 0;
    int _totalEpisodeCount = 0;
    int _trailerCount = 0;
    bool _updateFinished = true;
    bool _isTrailer = false;
    bool _downloadEnabled = false;
    bool _hasWirelessCopyright = false;
    bool _episodesLoaded = false;
    bool _commentsLoaded = false;
    bool _playerLoaded = false;
    bool _playerOpen = false;
    bool _enterBackground = false;
    bool _shareMenuLoaded = false;
    int lastOrientation = 5;
    float _contentShift = 0;  // how far the tabs sit lower for the small player
    int _playingEpisodeIndex = -1;
    int _episodeSeenIndex = -1;
    int _lastSegmentIndex = 0;
    bool _registered = false;
    std::shared_ptr<NSMutableDictionaryInteger> _episodes;
    // Segment index -> the episodes of that title group, for the episode bar.
    std::vector<std::vector<std::shared_ptr<EpisodeData>>> _varietyPlaySegmentDic;
    // The same for the download bar, whose groups leave the trailers out.
    std::vector<std::vector<std::shared_ptr<EpisodeData>>> _varietyDownloadSegmentDic;
    std::vector<std::shared_ptr<DetailCommentData>> _commentData;
    std::vector<std::shared_ptr<DetailSimilarData>> _similarData;
    std::shared_ptr<ui::Image> defaultSimilarPoster;
    // Ascending profiles; none until the first download of the movie.
    std::optional<std::vector<int>> _definitionArray;
    uint64_t _uRemainSpace = 0;
    std::optional<uint64_t> _uTotalSpace;  // read once
    uint64_t _uNeedSpace = 0;
    std::vector<std::shared_ptr<EpisodeData>> _selectedEpisodeArray;
    // Episode-bar segment -> that page is all ticked.
    std::map<int, bool> selectAllFlagDic;
};
