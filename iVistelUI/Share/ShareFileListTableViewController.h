// ShareFileListTableViewController: the files one computer shares, with
// their pictures, names and sizes; a tap plays a file, the row's button
// downloads it. The list is asked for by a pull (or at once when the view
// loads) and one request is outstanding at a time; one left unanswered for
// kListTimeout counts as lost, so the next pull asks again. Only its view
// lives in the page (ShareFileListController), which it holds weakly.
//
// Row layout "ShareFileCell" (the theme's xibQNZVHostFileCell): picture 100,
// name 101, size 102, state 103, download button 104 (its title is the row),
// name overlay 105. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "QN/QNUI/RefreshTableViewController.h"
#include "host/foundation/run_loop.h"
#include "host/foundation/value.h"
#include "host/ui/control.h"
#include "host/ui/gesture.h"
#include "host/ui/text_view.h"
#include "iVistelUI/Share/ShareFileData.h"
#include "iVistelUI/Share/ShareHostData.h"

class ShareFileListController;

class ShareFileListTableViewController
    : public fnd::Subclass<ShareFileListTableViewController, RefreshTableViewController>,
      public ui::TextViewDelegate {
public:
    static const fnd::Class& class_info();  // "ShareFileListTableViewController"
    static constexpr float kRowHeight = 92;
    static constexpr double kListTimeout = 30;
    static constexpr size_t kNameMax = 248;  // UTF-8 bytes of a name that can be downloaded
    static constexpr int kNameTooLong = 102444;
    static constexpr double kTipDuration = 4.0;  // a full-name tip shows this long
    static constexpr double kTipFade = 0.4;
    static constexpr int kTipTextTag = 1999;
    enum Tag { kTagPicture = 100, kTagName = 101, kTagSize = 102, kTagState = 103, kTagDownload = 104, kTagOverlay = 105 };

    explicit ShareFileListTableViewController(std::shared_ptr<ShareHostData> host);
    ~ShareFileListTableViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView& header) override;
    void refresh();
    fnd::Value rspShareHostFileList(const fnd::Value& answer);
    fnd::Value rspGotShareFilePoster(const fnd::Value& answer);
    void updateHostFileList(const fnd::Value& entries);
    void beginToPlayFileAtIndex(int row);
    void downloadButtonClicked(ui::Button& button);
    void reloadData();

    // The full name of a row over the list, from a tap on the row's name overlay.
    void showFullMovieTitle(ui::GestureRecognizer* recognizer);
    void removeTip();
    void removeTipNow();
    void scrollViewWillBeginDragging(ui::ScrollView& view) override;
    void scrollViewDidEndDragging(ui::ScrollView& view, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& view) override;
    const std::shared_ptr<ui::View>& tipView() const { return _tipView; }

    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return kRowHeight; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

    std::shared_ptr<ShareFileListController> parent() const { return parent_.lock(); }
    void setParent(const std::shared_ptr<ShareFileListController>& parent) { parent_ = parent; }
    const std::shared_ptr<ShareHostData>& host() const { return host_; }
    const std::vector<std::shared_ptr<ShareFileData>>& fileListData() const { return fileListData_; }
    bool loading() const { return _loading; }

private:
    void endLoading();
    void cancelTimer();
    void triggerHeader();
    void backToHosts();
    void keepTipWhileScrolled();

    std::shared_ptr<ShareHostData> host_;
    std::vector<std::shared_ptr<ShareFileData>> fileListData_;
    std::shared_ptr<ShareFileData> selectedFileData;
    bool _loading = false;
    fnd::TimerId _timer = 0;
    bool registered_ = false;
    std::weak_ptr<ShareFileListController> parent_;
    std::shared_ptr<ui::View> _tipView;
    int _tipIndex = 0;
    std::weak_ptr<fnd::Object> tabsFollowing_;  // the tab container following the table's offset
};
