// iPhoneMyFavoriteViewController: the favourites list, the movies marked on
// the detail page and kept on the device by the history module. At most 100
// rows, newest first, each with its poster, title and one status line; a
// series whose status can change asks the detail service for its current
// episodes on every load and the reply rewrites its line. A tap opens the
// detail page, or plays a record stored without a movie type. Rows go by a
// swipe, ticked in edit mode, or all at once after a confirmation.
//
// Section 0 holds the favourites (92 points each, cells from the theme's
// record-cell layout, reused as "history_cell"); section 1 one 54-point
// spacer. Each detail session opened for a status line is closed once its
// reply came, or when the screen goes. Main thread.
//
// The subscriptions list derives from it: the protected hooks below are what
// that list does differently (its records, no detail requests, no region
// test, its poster and empty tip, the notice after clear all).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/foundation/value.h"
#include "host/ui/alert_view.h"
#include "host/ui/control.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/table_view.h"
#include "host/ui/view_controller.h"
#include "iVistelUI/Common/SmallViews.h"

// The favourites page's layout under another name, for a list built on it.
void registerFavoritePageLayout(const char* name);

// One favourite as the list shows it, rebuilt from the module's record at every load.
class CollectionData : public fnd::Subclass<CollectionData> {
public:
    static const fnd::Class& class_info();  // "CollectionData"

    // The record of "getPlayCollectionInfo:" read by position; null when it is no record.
    static std::shared_ptr<CollectionData> fromCollectionInfo(int collectionId, const fnd::Value& info);
    // Display types 1 and 3 count episodes (asked for while unfinished), 2 counts issues (always asked for).
    bool needsStatus() const { return displayType == 2 || ((displayType == 1 || displayType == 3) && !finished); }

    int collectionId = 0;
    int movieId = 0;
    int episodeIndex = 0;
    fnd::UString name;
    std::optional<fnd::UString> introLabel;  // the detail reply's line; none before a reply
    bool finished = false;
    int totalEpisodeCount = 0;
    int currentEpisodeCount = 0;
    std::string detailURL;
    int displayType = 0;
    float score = 0;
    int movieType = 0;
    int sessionId = 0;
    bool bRequested = false;
};

class iPhoneMyFavoriteViewController : public fnd::Subclass<iPhoneMyFavoriteViewController, ui::ViewController>,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public ui::AlertViewDelegate {
public:
    static const fnd::Class& class_info();  // "iPhoneMyFavoriteViewController"
    static constexpr const char* kLayoutName = "iPhoneMyFavoriteViewController";
    static constexpr const char* kCellId = "history_cell";
    static constexpr float kRowHeight = 92, kSpacerHeight = 54;
    static constexpr int kTagTitle = 100, kTagStatus = 101, kTagPoster = 102, kTagCheck = 103, kTagDelete = 110;
    static constexpr int kMaxRows = 100;

    // Made, observing the tab container's page switch and registered for the detail replies.
    static std::shared_ptr<iPhoneMyFavoriteViewController> create();
    iPhoneMyFavoriteViewController();
    ~iPhoneMyFavoriteViewController() override;

    // The history module's operations on the listed records.
    struct RecordOps {
        const char* list;       // record ids, newest first
        const char* info;       // a record id's array
        const char* remove;     // one movie's record
        const char* removeAll;  // every record
    };

    // Loading.
    void obtainHistoryRecords(int ignored);
    void reloadData();
    void refresh();
    void checkEmpty();
    void rspDetailInfos(const fnd::Value& reply);
    // The status line a row shows; none hides it.
    static std::optional<fnd::UString> statusLine(const CollectionData& item);

    // Actions.
    void leftBtnPressed();
    void rightBtnPressed();
    void onSelectAllBtnClick();
    void onDelBtnClick();
    void cleanAllRecords();
    void setEditing(bool editing, bool animated);
    void checkBtnClicked(ui::Button& button);
    void handleHistoryCellSwipe(ui::GestureRecognizer& recogniser);
    void handleTapBg();
    void cancelCellDelMode(bool restoreAccessory);
    void cellHistoryDeleteBtnClicked(ui::View& button);
    void onPlayVideoEnd() { reloadData(); }
    void viewWillAppearFromAppCtrl();

    // Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The usage-analytics page ends with the screen's disappearance.
    void viewWillDisappear(bool animated) override;

    // The table.
    int numberOfSectionsInTableView(ui::TableView& table) override;
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int index) override;

    // Connected from the layout.
    std::shared_ptr<ui::View> titleBar, editView;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Button> _rightBtn, _selectAllBtn, _delBtn;
    std::shared_ptr<ui::TableView> _ctrlTableView;

    // What the tests read.
    const std::vector<std::shared_ptr<CollectionData>>& items() const { return historyListData; }
    const std::vector<bool>& marks() const { return _historyChecked; }
    uint32_t delCount() const { return _delCount; }
    bool bEditStyle() const { return _bEditStyle; }
    const std::shared_ptr<ui::ImageView>& noContentTip() const { return ivNoContentTip; }
    // The detail sessions still open, by session id.
    const std::map<int, int>& openSessions() const { return _openSessions; }

protected:
    explicit iPhoneMyFavoriteViewController(std::string layoutName);

    // What a derived list changes.
    virtual RecordOps recordOps() const;
    virtual const char* emptyTipImage() const { return "favorite_movie_is_empty"; }
    // The usage-analytics page the screen is counted as while it shows.
    virtual const char* analyticsPage() const { return "PageFavorite"; }
    // Asks the detail service for the status of the items that need one.
    virtual void requestStatus();
    // Outside the service region a tap plays the notice clip instead.
    virtual bool testsRegion() const { return true; }
    virtual void showStatus(ui::TableViewCell& cell, const CollectionData& item);
    virtual void showPoster(ui::ImageView& poster, std::shared_ptr<ui::Image> image);
    // The check box shows as the edit slide starts, not when it ends.
    virtual bool checkShownAtSlideStart() const { return false; }
    virtual void didClearAll() {}

private:
    void configureCell(ui::TableViewCell& cell, int row);
    void enterEditMode(ui::TableViewCell& cell);
    void enterNoneEditMode(ui::TableViewCell& cell);
    void uncheckAll();
    void showDelete();
    void removeItem(size_t row);
    void closeSession(int sessionId);
    void reloadRowOf(size_t row);
    void tapItem(const CollectionData& item);

    std::vector<std::shared_ptr<CollectionData>> historyListData;
    std::vector<bool> _historyChecked;
    uint32_t _delCount = 0;
    bool _bEditStyle = false;
    bool _bAllSelected = false;
    bool registered_ = false;
    std::map<int, int> _openSessions;  // session id -> movie id, until its reply or the screen's end
    std::weak_ptr<ui::TableViewCell> _curSelectCell;
    std::shared_ptr<QNZVBgTouch> _bgTouchBtn;
    std::shared_ptr<ui::ImageView> ivNoContentTip;
};
