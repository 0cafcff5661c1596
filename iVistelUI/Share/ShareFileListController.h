// ShareFileListController: the page of the files that one connected
// computer shares. The share page pushes it with the host's ShareHostData
// (the object both pages share); it shows the computer's name and the list
// (ShareFileListTableViewController) in containerView, a picture while the
// list is empty, and goes back to the share page, which then searches
// again, when the network goes or a list request fails.
//
// Layout "ShareFileListController": computerNamelabel, containerView and the
// back button (tag kBackButtonTag). Main thread only.
#pragma once

#include <memory>

#include "host/foundation/object.h"
#include "host/foundation/value.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/view_controller.h"
#include "iVistelUI/Share/ShareHostData.h"

class ShareFileListTableViewController;

class ShareFileListController : public fnd::Subclass<ShareFileListController, ui::ViewController> {
public:
    static const fnd::Class& class_info();  // "ShareFileListController", outlets, actions, events
    static constexpr int kBackButtonTag = 301;

    static std::shared_ptr<ShareFileListController> create(std::shared_ptr<ShareHostData> host);
    ShareFileListController();
    ~ShareFileListController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;

    void backButtonClicked();
    void addNoFileImg(bool hasFiles);
    void backRefreshFailed();
    fnd::Value onNetworkChanged(const fnd::Value& event);
    void applicationWillEnterForeground();

    const std::shared_ptr<ShareHostData>& host() const { return host_; }
    void setHost(std::shared_ptr<ShareHostData> host) { host_ = std::move(host); }
    const std::shared_ptr<ShareFileListTableViewController>& list() const { return _shareFileListTableViewController; }

    std::shared_ptr<ui::Label> computerNamelabel;
    std::shared_ptr<ui::View> containerView;
    std::shared_ptr<ui::ImageView> noFileImageView;

private:
    std::shared_ptr<ShareHostData> host_;
    std::shared_ptr<ShareFileListTableViewController> _shareFileListTableViewController;
    bool registered_ = false;
};

void registerShareFileLayouts();
