// The member's cloud space: the page (iPhoneFarcelViewController) and its
// list (iPhoneFarcelTableViewController), one pair for each level. The
// top-level page lists the cloud tasks; a BT task opens a page of its own
// that lists the task's files. A file is played online or downloaded to the
// device; a signed-in user who is not a member sees the notice picture and
// no list.
//
// Every request goes through the protocol centre and every answer comes back
// as one of its responses on the main loop. A play or a download asks for the
// file's play addresses first; an address answer is matched by its file id
// to the request of this list that asked for it, so a late answer, or one
// for another page's list, changes nothing.
//
// Layout "iPhoneFarcelViewController": titleLabel, tableContainerView, the
// back and logout buttons and the tappable title bar. Rows: "iPhoneFarcelBtFile"
// (a BT task) and "iPhoneFarcelMovie" (a file), their parts found by tag.
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QN/QNUI/RefreshTableViewController.h"
#include "host/foundation/value.h"
#include "host/ui/control.h"
#include "host/ui/gesture.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/text_view.h"
#include "host/ui/view_controller.h"
#include "iVistelUI/Farcel/FarcelData.h"

class iPhoneFarcelViewController;

namespace farcel_cell {
inline constexpr const char* kBtLayout = "iPhoneFarcelBtFile";
inline constexpr const char* kMovieLayout = "iPhoneFarcelMovie";
inline constexpr const char* kBtIdentifier = "Farcel_BT_File";
inline constexpr const char* kMovieIdentifier = "iPhoneFarcel_movie_cell";
enum Tag { kPoster = 100, kName = 101, kSize = 102, kDownload = 109, kMore = 110 };
inline constexpr float kHeight = 92;
}  // namespace farcel_cell

class iPhoneFarcelTableViewController : public fnd::Subclass<iPhoneFarcelTableViewController, RefreshTableViewController>,
                                        public ui::TextViewDelegate {
public:
    static const fnd::Class& class_info();  // "iPhoneFarcelTableViewController", the responses and actions
    static constexpr double kLoadingTimeout = 30;
    static constexpr double kFailedAlertDelay = 1.0;
    static constexpr double kTipDuration = 4.0;
    static constexpr double kTipFade = 0.4;
    static constexpr int kTipTextTag = 1999;
    static constexpr int kRequestIdle = -1, kRequestPlay = 0, kRequestDownload = 1;

    iPhoneFarcelTableViewController();
    ~iPhoneFarcelTableViewController() override;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewDidDisappear(bool animated) override;

    void refreshTaskList();
    void showLoading(bool show);
    FarcelCelldata* getCellDataItemFromTaskId(const std::string& idText);
    static std::string getSuitableSizeStringFromNumber(uint64_t bytes) { return FarcelSizeText(bytes); }

    fnd::Value rspRequestFarcelTaskList(const fnd::Value& reply);
    fnd::Value rspRequestFarcelFileList(const fnd::Value& reply);
    fnd::Value rspGetFarcelFilePoster(const fnd::Value& reply);
    fnd::Value rspReqFarcelUrl(const fnd::Value& reply);
    fnd::Value rspReqFarcelDownloadFile(const fnd::Value& reply);
    void showDownLoadResultWithStatus(int status);
    void showFailedAlertView();

    void downloadButtonClicked(ui::Button& button);
    void showFullMovieTitle(ui::GestureRecognizer* recognizer);
    void removeTip(int index);
    void removeTipNow();

    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override {
        return farcel_cell::kHeight;
    }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView& header) override;

    void scrollViewWillBeginDragging(ui::ScrollView& view) override;
    void scrollViewDidEndDragging(ui::ScrollView& view, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& view) override;

    // Kind of the address request under way: a download's when one is, else a play's, else kRequestIdle.
    int requestType() const;
    // Row of that request; -1 with none.
    int currentSelectedIndex() const;
    std::optional<uint64_t> currentMovieTaskId() const { return currentMovieTaskId_; }
    const std::vector<std::shared_ptr<FarcelCelldata>>& dataArray() const { return _dataArray; }
    const std::vector<uint64_t>& taskIds() const { return _taskIdsArray; }
    bool isUserVip() const { return _isUserVip; }
    const std::shared_ptr<ui::View>& tipView() const { return _tipView; }

    std::weak_ptr<iPhoneFarcelViewController> parent;
    std::optional<uint64_t> taskIdNumber;  // the BT task of a folder list

private:
    // An address request of this list: the file asked for and its row.
    struct Request {
        uint64_t taskId;
        int row;
    };

    std::vector<const char*> responses() const;
    bool isFolder() const { return taskIdNumber.has_value(); }
    void endRefresh();
    void rebuildRows(const fnd::Value& ids);
    void playFile(int row);
    void addDownload(const FarcelMovieData& movie, const Request& request);
    void scheduleTipRemoval();
    fnd::Ref tabContainer() const;
    bool isInWindow();

    std::vector<std::shared_ptr<FarcelCelldata>> _dataArray;
    std::vector<uint64_t> _taskIdsArray;
    std::shared_ptr<ui::View> _tipView;
    int _tipIndex = 0;
    bool _isUserVip = true;
    std::optional<Request> play_;
    std::optional<Request> download_;
    bool addPending_ = false;  // a download was handed over and its answer is awaited
    std::optional<uint64_t> currentMovieTaskId_;
    bool registered_ = false;
    std::weak_ptr<fnd::Object> observer_;  // the tab container watching the table's offset
};

class iPhoneFarcelViewController : public fnd::Subclass<iPhoneFarcelViewController, ui::ViewController> {
public:
    static const fnd::Class& class_info();  // "iPhoneFarcelViewController", outlets and actions
    static constexpr const char* kLayoutName = "iPhoneFarcelViewController";
    static constexpr const char* kTopTitle = "离线空间";
    static constexpr int kPageType = 4;
    static constexpr float kTipTop = 85;
    enum TipKind { kNoTip = 0, kNoFile = 1, kNotVip = 2, kNoNetwork = 3 };

    iPhoneFarcelViewController();
    ~iPhoneFarcelViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;

    void showImgTip(int kind);
    // [name, task id]: pushes the BT task's page.
    void showFileListWithParam(const fnd::Value& param);
    void backButtonClicked();
    void logoutButtonClicked();
    void tapTitleBar();

    // The report id of the page: the BT task's files or the task list.
    const char* reportId() const { return taskIdNumber ? "farcel_BT_taskList" : "farcel_fileList"; }

    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const {
        return orientation != ui::InterfaceOrientation::portrait;
    }

    const std::shared_ptr<iPhoneFarcelTableViewController>& farcelTableViewController() const {
        return farcelTableViewController_;
    }
    // The notice image now shown on the list; kNoTip with none.
    int shownTip() const { return shownTip_; }

    std::shared_ptr<ui::View> tableContainerView;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::ImageView> noFileTipView, notVipTipView, noNetworkTipView;
    std::optional<uint64_t> taskIdNumber;
    std::string currentTitle;

private:
    void initTipViews();
    std::shared_ptr<iPhoneFarcelTableViewController> farcelTableViewController_;
    int shownTip_ = kNoTip;
};

// The page's and the rows' layouts, registered once (the page does it).
void registerFarcelLayouts();
