// VistelSubtileViewController: the subtitle picker the player screen lays
// over the video: one row per track name, the selected one in blue and the
// others white (all dark grey while none is selected), a tapped row told to
// the delegate ("tableView:selectRow:" with the row index; the picker
// neither closes nor moves its mark), a tap around the list told as a close.
// The caller's layout (the player uses "VistelSubtitleView": outlets
// tableView and tapView); rows from "SubtitleTableCellView". Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "PlayerComponent/VistelVideoTypeViewController.h"

class VistelSubtileViewController : public fnd::Subclass<VistelSubtileViewController, ui::ViewController>,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate {
public:
    // "VistelSubtileViewController": "OnTapViewTapped:", the outlets' setters.
    static const fnd::Class& class_info();
    static constexpr const char* kCellLayout = "SubtitleTableCellView";
    static constexpr float kRowFontSize = 14;
    static constexpr int kRowLines = 2;

    // Always from the player's own layouts, whichever bundle a caller means.
    explicit VistelSubtileViewController(std::string layoutName);
    static std::shared_ptr<VistelSubtileViewController> initWithNibName(std::string layoutName) {
        return std::make_shared<VistelSubtileViewController>(std::move(layoutName));
    }

    const std::vector<fnd::UString>& subtitlesArray() const { return subtitlesArray_; }
    void setSubtitlesArray(std::vector<fnd::UString> texts) { subtitlesArray_ = std::move(texts); }
    const VistelTableViewDelegateRef& delegate() const { return delegate_; }
    void setDelegate(VistelTableViewDelegateRef d) { delegate_ = std::move(d); }
    int selectIndex() const { return selectIndex_; }
    // Moves the table's selection from the old row to i (none for -1), the row at the top.
    void setSelectIndex(int i);
    ui::TableView* tableView() const { return tableView_.get(); }
    ui::View* tapView() const { return tapView_.get(); }

    void OnTapViewTapped();

    void viewDidLoad() override;
    void viewDidUnload() override;
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskPortrait; }

    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

private:
    std::vector<fnd::UString> subtitlesArray_;
    VistelTableViewDelegateRef delegate_;
    int selectIndex_ = -1;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> tapView_;
};
