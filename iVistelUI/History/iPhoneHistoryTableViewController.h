// iPhoneHistoryTableViewController: the play-history page's table. It reads
// the device's play records from the history module and, while a member is
// signed in, the member's cloud records from the cloud history service;
// merges them into one list of at most 30 rows, newest first (one row an
// episode), groups the rows into today, yesterday and earlier with a
// timeline column beside them, and plays or opens a tapped record. Rows are
// removed by a swipe or ticked in edit mode and removed together; ticking
// every row clears the whole history on the device and in the cloud.
//
// Section 0 holds the records (92 points each, cells from the layout
// "HistoryRecordCell0", reused as "history_cell"); section 1 one 54-point
// spacer. Every request goes through the protocol centre; the answers come
// back on the main thread. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNUI/RefreshTableViewController.h"
#include "host/foundation/value.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/table_view.h"
#include "iVistelLogic/History/HistoryModels.h"
#include "iVistelUI/Common/SmallViews.h"

class iPhoneHistoryViewController;

class iPhoneHistoryTableViewController
    : public fnd::Subclass<iPhoneHistoryTableViewController, RefreshTableViewController> {
public:
    static const fnd::Class& class_info();  // "iPhoneHistoryTableViewController"
    static constexpr const char* kCellLayout = "HistoryRecordCell0";
    static constexpr const char* kCellId = "history_cell";
    static constexpr float kRowHeight = 92, kSpacerHeight = 54, kColumnWidth = 26;
    static constexpr int kTagTitle = 100, kTagStatus = 101, kTagPoster = 102, kTagCheck = 103, kTagDevice = 104,
                         kTagDelete = 110, kTagMask = 120;
    // Left edges of the status label: local rows, cloud rows, and in edit mode.
    static constexpr float kStatusLocal = 138, kStatusCloud = 167, kStatusLocalEdit = 173, kStatusCloudEdit = 202;
    static constexpr double kLoadingTimeout = 30;
    // Bounds the local clear: a pass that lists what the one before listed ends it.
    static constexpr int kMaxClearPasses = 1000;

    // Made and registered for its answers.
    static std::shared_ptr<iPhoneHistoryTableViewController> create(const std::shared_ptr<iPhoneHistoryViewController>& parent);
    iPhoneHistoryTableViewController();
    ~iPhoneHistoryTableViewController() override;

    // Loading.
    void getServerHistory();
    void refresh();
    void reloadData();
    void refreshWithNetworkOrAppStateChange();
    void showLoading(bool show);
    void checkEmpty();
    void combineLocalAndServerHistoryRecord();
    fnd::Value getEpisodeFromHistoryRecord(int movieId) const;
    void showOrUpdateDateImageView();

    // Answers of the protocol centre.
    void rspHistoryInfos(const fnd::Value& reply);
    void rspUpdateCachedRecords(const fnd::Value& reply);
    void rspHistoryPoster(const fnd::Value& reply);
    void onNetworkChanged(const fnd::Value& state);
    void onAppStateChanged(const fnd::Value& state);

    // Edit mode and deletion.
    void changeEdit(bool editing);
    void setEditing(bool editing, bool animated);
    void checkBtnClicked(ui::Button& button);
    uint32_t selectAllButtonClicked();
    void deleteButtonClicked();
    void handleHistoryCellSwipe(ui::GestureRecognizer& recogniser);
    void handleTapBg();
    void cancelCellDelMode(bool animated);
    void cellHistoryDeleteBtnClicked(ui::View& button);
    void deleteServerHistoryRecord(const ServerHistoryData& record);
    void cleanServerHistoryRecord();
    void clearLoaclHistory();

    // The table.
    int numberOfSectionsInTableView(ui::TableView& table) override;
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView& header) override;
    void viewDidLoad() override;

    // What the page and the tests read.
    const std::vector<fnd::Ref>& mergedRecords() const { return *_combineResultHistorys; }
    const std::vector<std::shared_ptr<ServerHistoryData>>& serverRecords() const { return _serverHistoryDatas; }
    const std::vector<bool>& marks() const { return _historyChecked; }
    uint32_t delCount() const { return _delCount; }
    bool isEditStyle() const { return _bEditStyle; }
    // The group ends (1-based last rows; 0 for an empty group) and the timeline column.
    int todayIndex() const { return _todayIndex; }
    int yestodayIndex() const { return _yestodayIndex; }
    int otherIndex() const { return _otherIndex; }
    const std::shared_ptr<ui::View>& timeContentView() const { return _timeContentView; }
    const std::shared_ptr<ui::ImageView>& noContentTip() const { return ivNoContentTip; }

    // Whether a member is signed in, as the account module (loaded first) answers; no answer is no.
    static bool isLogined();

    // The cloud posters' cache: the file of a record's matching id when it exists.
    static std::optional<std::string> getServerPathWithMovieID(int id, const std::string& viewType);

private:
    void registerAnswers();
    void obtainHistoryRecords();
    void mergeAndShow();
    void rebuildMarks();
    void setCachedRecordsOfParent();
    void configureRecordCell(ui::TableViewCell& cell, int row);
    void showLocalPoster(ui::ImageView* poster, int movieId);
    void getHistoryRecordPoster(int row, const ServerHistoryData& record);
    void playLocalRecord(const HistoryData& record);
    void openCloudRecord(const ServerHistoryData& record);
    void openDetailPage(int movieId, int movieType, int subId);
    void enterEditMode(ui::TableViewCell& cell);
    void enterNoneEditMode(ui::TableViewCell& cell);
    void placeStatusLabel(ui::TableViewCell& cell, int row);
    void removeMergedRow(size_t row);
    void initDateImageView();
    void updateDateTip();
    std::shared_ptr<iPhoneHistoryViewController> parent() const { return _parent.lock(); }
    ui::View* pageView() const;

    std::vector<std::shared_ptr<HistoryData>> historyListData;
    std::vector<std::shared_ptr<ServerHistoryData>> _serverHistoryDatas;
    std::shared_ptr<std::vector<fnd::Ref>> _combineResultHistorys = std::make_shared<std::vector<fnd::Ref>>();
    std::vector<bool> _historyChecked;
    uint32_t _delCount = 0;
    bool _bEditStyle = false;
    bool _bAllSelected = false;
    bool _isRefreshing = false;
    bool registered_ = false;
    std::weak_ptr<ui::TableViewCell> _curSelectCell;
    std::shared_ptr<QNZVBgTouch> _bgTouchBtn;
    std::weak_ptr<iPhoneHistoryViewController> _parent;
    std::shared_ptr<ui::ImageView> ivNoContentTip;

    int _todayIndex = 0, _yestodayIndex = 0, _otherIndex = 0;
    std::shared_ptr<ui::View> _timeContentView;
    std::shared_ptr<ui::ImageView> _todayImageView, _yestodayImageView, _otherDayImageView;
    std::shared_ptr<ui::ImageView> _todayLineImageView, _yestodayLineImageView, _otherLineDayImageView;
    std::shared_ptr<ui::Label> _todayLabel, _yestodayLabel, _otherDayLabel;
};
