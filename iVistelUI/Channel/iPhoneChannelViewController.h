// iPhoneChannelViewController: the channel tab. Its navigation bar holds a
// title button naming the current channel and a search button; below it,
// the grid of the current channel. One grid is made for every channel of
// the channel module's list when the screen is made and kept as long as the
// screen; switching channels moves one grid's view out of the container and
// another's in, so each grid keeps its movies, filters and pages. The tab
// container's "izvvwaian" (tab shown) and the network's return are passed on
// to the current grid. Main thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/ui/view_controller.h"
#include "iVistelUI/Channel/ChannelContentController.h"
#include "iVistelUI/Channel/ChannelTypeViewController.h"
#include "iVistelUI/Common/SmallViews.h"

// One channel as the channel list gives it.
class ChannelTypeInfo {
public:
    std::string title;            // on the title button and in the picker
    std::string normalIconUrl;
    std::shared_ptr<ui::Image> normalIconImage;
    std::string selectedIconUrl;
    std::shared_ptr<ui::Image> selectedIconImage;
    std::string typeValue;        // names the icon files and the channel in reports
};

// Holds one channel's grid.
struct ChannelContentObject {
    std::shared_ptr<ChannelContentController> channelContentViewController;
};

class iPhoneChannelViewController : public fnd::Subclass<iPhoneChannelViewController, ui::ViewController>,
                                    public ChannelTypeDelegate {
public:
    static const fnd::Class& class_info();  // "iPhoneChannelViewController", answers "init"
    static constexpr const char* kLayoutName = "iPhoneChannelViewController";
    static constexpr const char* kTabShownNotification = "izvvwaian";

    iPhoneChannelViewController();
    ~iPhoneChannelViewController() override;
    // Registers for replies and notifications and makes one grid per channel.
    void init();

    int currSelectChannel() const { return currSelectChannel_; }
    CustomButton* channelTypeButton() const { return channelTypeButton_.get(); }
    ui::View* channelContentContainerView() const { return channelContentContainerView_.get(); }
    ChannelContentController* gridOfChannel(int index) const;
    ChannelTypeViewController* channelTypeController() const { return channelTypeController_.get(); }
    void setEnterFromRecommand(bool enter) { enterFromRecommand_ = enter; }

    // Shows the last channel of that title; false when no channel has it.
    bool switchToChannelWithTitle(const std::string& title);
    void switchFromChannel(int from, int to);

    // The picker: opened and closed by the title button.
    void onChannelTypeClicked();
    int numOfChannelTitles() const override { return int(arrayChannelTitles_.size()); }
    const ChannelTypeInfo* channelTitleAtIndex(int index) const override;
    void selectedChannelTitle(int index) override;
    void onTypeBackgroundOneFingerOneTap() override;

    void onSearchClicked();
    void currentTypeScolllToTop();
    void channelViewWillShow(const fnd::Ref& navigation);
    fnd::Value onNetworkChanged(const fnd::Value& status);
    void rspChannelTitlePoster(const fnd::Value& reply);

    void viewDidLoad() override;
    void viewDidUnload() override;

private:
    // The module's channels, each with its grid.
    void readChannelTitles();
    std::shared_ptr<ui::Image> getChannelBarImage(const std::string& url, const std::string& typeValue, int index,
                                                  bool selected);

    std::vector<ChannelTypeInfo> arrayChannelTitles_;
    std::map<int, ChannelContentObject> channelContextDictionary_;
    std::shared_ptr<ui::Control> navigationBar_;
    std::shared_ptr<CustomButton> channelTypeButton_;
    std::shared_ptr<ui::View> channelContentContainerView_;
    std::shared_ptr<ChannelTypeViewController> channelTypeController_;
    int currSelectChannel_ = -1;
    bool enterFromRecommand_ = false;
    bool extratTypeView_ = true;  // the picker opens by itself at the first load with a network
    bool firstLoaded_ = true;
    bool isViewUnload_ = false;
    bool initialised_ = false;
};

// Registers the screen's layout and its class under its name, for the tab container.
void registerChannelScreen();
