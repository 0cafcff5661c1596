// ChannelTypeViewController: the panel that drops from the channel screen's
// title button, a grid of every channel four to a row, each an icon button
// with the channel's name below it, the current channel selected. Choosing
// one switches the screen to it; a tap beside the grid closes the panel. The
// picker owns no data: its delegate, the channel screen, gives the channels
// and hears the choice. Main thread.
#pragma once

#include <memory>

#include "QN/QNUI/QNGridView.h"
#include "host/ui/control.h"
#include "host/ui/view_controller.h"

class ChannelTypeInfo;

// What the picker asks of the channel screen.
class ChannelTypeDelegate {
public:
    virtual ~ChannelTypeDelegate() = default;
    virtual int numOfChannelTitles() const = 0;
    virtual const ChannelTypeInfo* channelTitleAtIndex(int index) const = 0;
    virtual void selectedChannelTitle(int index) = 0;
    // Closes the picker.
    virtual void onTypeBackgroundOneFingerOneTap() = 0;
};

class ChannelTypeViewController : public fnd::Subclass<ChannelTypeViewController, ui::ViewController>,
                                  public QNGridViewDataSource,
                                  public QNGridViewDelegate {
public:
    static const fnd::Class& class_info();  // "ChannelTypeViewController"
    static constexpr const char* kLayout = "ChannelTypeViewController";
    static constexpr const char* kCellLayout = "ChannelTypeGridViewCell";
    static constexpr int kIconTag = 100, kTitleTag = 101;
    static constexpr int kColumns = 4;
    static constexpr float kColumnGap = 25;
    // Rows shown without scrolling: a current channel further down is scrolled to the top.
    static constexpr int kRowsShown = 4;

    ChannelTypeViewController();
    ~ChannelTypeViewController() override;

    void setDelegate(std::weak_ptr<ChannelTypeDelegate> delegate) { delegate_ = std::move(delegate); }
    void setCurrentSelect(int index) { currentSelect_ = index; }
    int currentSelect() const { return currentSelect_; }
    QNGridView* channelTypeGridView() const { return grid_.get(); }
    ui::View* contentView() const { return contentView_.get(); }

    // Puts the panel's content just under the channel screen's bar (the rectangle is not used).
    void setContentView(const ui::Rect& unused);
    void reloadTypeImageAtIndex(int index);
    void onTypeBackgroundOneFingerOneTap();
    void onInextractClicked() { onTypeBackgroundOneFingerOneTap(); }
    void imageButtonClicked(ui::Button& button);

    void viewDidLoad() override;
    void viewDidUnload() override;

    int numberColumnsOfRowInGridView(ui::TableView& grid) override;
    int numberCellsInGridView(ui::TableView& grid) override;
    ui::Size cellSizeInGridView(ui::TableView& grid) override;
    float gapBetweenRowsInGridView(ui::TableView& grid) override;
    float gapBetweenColsInGridView(ui::TableView& grid) override;
    std::optional<float> alignLeftInGridView(ui::TableView& grid) override;
    std::shared_ptr<ui::View> gridViewCellForRowColumnsReused(ui::TableView& grid, int row, int column,
                                                               std::shared_ptr<ui::View> reused) override;
    void gridViewDidSelectCellAtRowColumn(ui::TableView& grid, int row, int column) override;

private:
    std::weak_ptr<ChannelTypeDelegate> delegate_;
    std::shared_ptr<QNGridView> grid_;
    std::shared_ptr<ui::View> contentView_;
    int currentSelect_ = -1;
};
