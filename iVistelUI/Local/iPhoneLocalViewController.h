// iPhoneLocalViewController: the local-videos tab, one table of what the
// device keeps: series download folders and USB folders (section 0),
// downloads, Wi-Fi and USB files, local-network and cloud downloads
// (section 1) and a transparent spacer row (section 2). The same class lists
// every folder level: a tapped folder pushes a new instance that lists only
// that folder. A tap pauses or resumes an unfinished download; while
// downloads run, the visible rows refresh once a second. The title bar shows
// the free and total space; a title's right mark opens its whole name in a
// tip for 3 s. Everything goes through the protocol centre to module 6.
// Views come from the layout "iPhoneLocalViewController", cells from
// "iPhoneLocalMovieCell" and "iPhoneLocalFolderCell". Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PlayerComponent/PlayerControl/audio_player.h"
#include "host/foundation/run_loop.h"
#include "host/ui/controls.h"
#include "host/ui/gesture.h"
#include "host/ui/table_view.h"
#include "host/ui/text_view.h"
#include "host/ui/view_controller.h"
#include "iVistelUI/Local/iPhoneLocalFolderData.h"

class QNZVBgTouch;

class iPhoneLocalViewController : public fnd::Subclass<iPhoneLocalViewController, ui::ViewController>,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public ui::TextViewDelegate,
                                  public ui::GestureRecognizerDelegate {
public:
    static const fnd::Class& class_info();  // "iPhoneLocalViewController"

    static constexpr int kTopFolderId = -999;
    static constexpr float kRowHeight = 92;
    static constexpr float kSpacerHeight = 76;
    static constexpr float kSpacerEditingHeight = 67;
    static constexpr float kTitleWidth = 102;
    static constexpr float kFinishedTitleWidth = 140;
    static constexpr float kTitleHeight = 44;
    static constexpr float kTitleMarksHeight = 63;  // a title this high shows its marks
    static constexpr double kProgressInterval = 1.0;
    static constexpr double kProgressDelay = 1.0;
    static constexpr double kTipDuration = 3.0;
    static constexpr double kTipFade = 0.4;
    static constexpr int kTipTextTag = 1999;
    static constexpr int kReportPageType = 5;
    static constexpr const char* kAnalyticsPage = "PageLocal";  // the usage-analytics page
    // Cell subviews by tag.
    enum Tag {
        kTagCountBadge = 97, kTagCheck = 98, kTagPoster = 100, kTagTitle = 101, kTagSize = 102,
        kTagProgress = 103, kTagState = 104, kTagLeftMark = 106, kTagRightMark = 107, kTagSeen = 109,
        kTagDelete = 110, kTagFolderMark = 111, kTagCover = 112, kTagSpeed = 115,
    };
    static constexpr const char* kMovieCellId = "iPhonelocal_movie_cell";
    static constexpr const char* kFolderCellId = "local_folder_cell";
    static constexpr const char* kSpacerCellId = "TRANSPARENTCELL";

    iPhoneLocalViewController();
    ~iPhoneLocalViewController() override;

    int folderId = kTopFolderId;
    int folderType = 0;
    int movieType = 0;

    // Lists.
    void refresh(const fnd::Value& delayed);
    void obtainLocalListData(int type);
    static std::shared_ptr<iPhoneLocalFolderData> getLocalFolderDataById(int folderId, int type);
    static std::shared_ptr<iPhoneLocalMovieData> getLocalMovieDataByMovieIdAndEpisodeIndex(int movieId, int episodeIndex,
                                                                                          int type);
    bool isEmpty() const { return _folderListData.empty() && _movieListData.empty(); }
    void showEmptyViewIfNeed();
    void reloadTableView();
    static std::shared_ptr<ui::Image> createImg(const ui::Color& color);

    // Posters: the image file of a stored path, nil for none (see the .cpp).
    static std::optional<std::string> getPosterPath(const std::string& stored, int movieId);
    static std::optional<std::string> getPosterPath(const std::string& stored, int movieId, int type);
    static const std::string& getHomePath();
    // The path with a last component "poster.jpg" made "h_poster.jpg" (the
    // list's poster size); any other path as it is.
    static std::string hPosterPath(const std::string& path);

    // Progress, space bar, tip.
    void updateDownloadProgressRepeatly();
    void cancelDownloadProgressUpdate();
    std::vector<ui::IndexPath> tableIndexPathsForVisibleRows();
    void updateLocalTitle();
    void showFullMovieTitle(ui::GestureRecognizer* recognizer);
    void titleTipBgClicked();
    void removeTip(int index);
    void removeTipNow();

    // Playing a finished item: the player for videos, the audio page for
    // music files; false when the file's format cannot be played.
    bool playLocalMovie(const iPhoneLocalMovieData& movie);
    static bool checkIsShouldUseLocalMusicPlayer(const std::string& name);
    // The app's states (0 active, 1 resigning, 2 coming to the foreground,
    // 3 in the background). With background downloads allowed, the
    // background starts the keep-alive loop (the silent resource played at
    // volume 0 without end, so downloads go on) unless a video plays, and a
    // cellular network pauses every download; becoming active pauses the
    // loop. Otherwise a cellular network pauses the downloads when this
    // screen is on top. State 2 comes from a worker and is handled on the main loop.
    void onAppStateChanged(const fnd::Value& state);
    // The keep-alive loop: the playback session, the looping player over
    // the resource "backgroundMusic.aac" (none when it cannot be opened),
    // and its listener, a 1-s timer that stops the loop once no download
    // runs and pauses it on a cellular network.
    void setAudioSession();
    void initPlayer();
    void validatePlayerTimer();
    void invalidatePlayerTimer();
    void startListenPlayer();
    host::AudioPlayer* musicPlayer() const { return _musicPlayer.get(); }
    bool playerTimerRunning() const { return _playerTimer != 0; }

    // A series folder's header bar for adding its missing episodes, from the
    // episode picker (the class "LocalEpisodeViewController", made by name),
    // and the picker's three messages.
    void addTableHeader();
    void canDownloadEpisode();
    void willShowDownloadEpisodeViewController();
    void finishDownloadEpisode();
    const std::shared_ptr<ui::ViewController>& episodePicker() const { return _localEpisodeViewController; }
    bool hasDownloadAllEpisodes() const { return _hasDownloadAllEpisodes; }

    // Deleting: one row through its swipe, or the ticked rows of edit mode in a batch.
    int delTaskFolder(size_t row);
    int delTask(size_t row);
    void handleCellSwipe(ui::GestureRecognizer& swipe, bool folder);
    void handleTapBg();
    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                        ui::GestureRecognizer& other) override;
    void cancelCellDelMode(bool folder);
    void cellDeleteBtnClicked(ui::View* button, bool folder);
    void editBtnClicked();
    void cancelBtnClicked();
    void enterEditing(bool editing);
    void checkBtnClicked(ui::View* button, bool folder);
    void allBtnClicked();
    void updateDelBtnCount();
    void delBtnClicked();
    bool isEditing() const { return _bEditing; }
    bool deletingFinished() const { return _bDeletingFinished; }
    ui::View* editView() const { return _editView.get(); }
    ui::Button* delBtn() const { return _delBtn.get(); }
    ui::Button* allBtn() const { return _allBtn.get(); }

    // Navigation.
    void backBtnClicked();
    void topBgClicked();
    void clearupViewController();
    void viewWillAppearFromAppCtrl(const fnd::Value& navigation);
    void viewWillDisappearFromAppCtrl(const fnd::Value& navigation);
    void change3GNotification();
    void becomeActiveRefresh();
    void idleTimerStateSet();
    void stopIdleTimer2();

    // The plain init of the tab container (and of a folder level, once
    // made): the observers, the application-state handler and the prepared
    // keep-alive player, so that the screen hears the background before its
    // view first loads. Once; the view's load runs it when nobody has.
    void init();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Table.
    int numberOfSectionsInTableView(ui::TableView& table) override;
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    bool scrollViewShouldScrollToTop(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    const std::vector<std::shared_ptr<iPhoneLocalFolderData>>& folderList() const { return _folderListData; }
    const std::vector<std::shared_ptr<iPhoneLocalMovieData>>& movieList() const { return _movieListData; }
    ui::TableView* tableView() const { return _tableView.get(); }
    ui::View* spaceBlueView() const { return _spaceBlueView.get(); }
    ui::View* spaceGrayView() const { return _spaceGrayView.get(); }
    ui::Label* titleLabel() const { return _titleLabel.get(); }
    ui::Control* tipView() const { return _tipView.get(); }
    ui::ImageView* noContentTip() const { return ivNoContentTip.get(); }
    bool progressTimerRunning() const { return _uptTimer != 0; }

private:
    friend struct LocalOutlets;
    std::shared_ptr<ui::TableViewCell> folderCell(ui::TableView& table, int row);
    std::shared_ptr<ui::TableViewCell> movieCell(ui::TableView& table, int row);
    void performLater(const char* selector, double delay);
    std::string displayName(const iPhoneLocalMovieData& movie) const;
    void changeStatus(const ui::IndexPath& path);
    void openFolder(const iPhoneLocalFolderData& folder);
    void observeNotifications();
    void removeObservers();
    bool isRootLocalScreen() const;
    void dropEpisodePicker();
    std::pair<const char*, fnd::Value> removalRequest(size_t row, bool folder) const;
    void presentEditing(ui::TableViewCell& cell, bool ticked, bool folder);
    void toggleTick(const ui::IndexPath& path, bool folder);
    void showEditing(bool editing);
    void tickAll(bool ticked);
    int tickedCount() const;
    void finishBatchDeletion(const std::vector<ui::IndexPath>& rows, bool refused);
    unsigned pickerEpisodeCount() const;
    void enablePickerButton(bool enabled);
    ui::NavigationController* navigation() const;

    std::vector<std::shared_ptr<iPhoneLocalFolderData>> _folderListData;
    std::vector<std::shared_ptr<iPhoneLocalMovieData>> _movieListData;
    bool _bEditing = false;
    bool _bDeletingFinished = true;
    bool _bViewWillAppear = false;
    bool _observingActive = false;
    bool _created = false;  // init has run
    std::optional<ui::IndexPath> _playingIndexPath;
    std::shared_ptr<ui::ViewController> _localEpisodeViewController;  // holds this screen as its parent
    bool _hasDownloadAllEpisodes = false;
    std::weak_ptr<ui::TableViewCell> _curSelectCell;  // the row whose delete button was last uncovered
    std::shared_ptr<QNZVBgTouch> _bgTouchBtn;         // over the page while a swipe is open; tag 1 for a folder row
    bool _allSelected = false;                        // the select-all button reads "取消全选"
    fnd::TimerId _uptTimer = 0;
    int _lastDownloadingRows = -1;  // rows a tick saw waiting or running; -1 before the first tick
    std::shared_ptr<host::AudioPlayer> _musicPlayer;  // the keep-alive loop's player
    fnd::TimerId _playerTimer = 0;                    // its listener
    std::shared_ptr<ui::Control> _tipView;
    int _tipIndex = 0;
    std::shared_ptr<ui::ImageView> ivNoContentTip;
    std::shared_ptr<ui::View> _tableFooter;

    std::shared_ptr<ui::TableView> _tableView;
    std::shared_ptr<ui::View> _titleBar;
    std::shared_ptr<ui::Label> _titleLabel;
    std::shared_ptr<ui::View> _spaceGrayView;
    std::shared_ptr<ui::View> _spaceBlueView;
    std::shared_ptr<ui::Button> _editBtn;
    std::shared_ptr<ui::Button> _cancelBtn;
    std::shared_ptr<ui::Button> _backBtn;
    std::shared_ptr<ui::Label> _nameLabel;
    std::shared_ptr<ui::View> _editView;
    std::shared_ptr<ui::Button> _delBtn;
    std::shared_ptr<ui::Button> _allBtn;
};

// The layouts "iPhoneLocalViewController", "iPhoneLocalMovieCell" and
// "iPhoneLocalFolderCell" (once).
void registerLocalLayouts();
