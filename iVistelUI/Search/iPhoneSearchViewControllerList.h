// iPhoneSearchViewControllerList: the search page. Its own top area (view
// from the layout "iPhoneSearchViewList"; the navigation bar is hidden)
// holds the back button, the keyword field and its clear-text button. Below
// it shows either the keyword area, whose table lists the search history,
// the hot keywords or the suggestions for the typed text, or the results:
// the type tab bar over the table of the results controller it owns.
//
// The keyword table's mode is decided each time it is drawn: suggestions
// while there is a keyword, the history once editing began (and there is
// one), else the hot keywords. The history (at most 10 entries, oldest
// first) lives in the user defaults under "history_search_array".
// Suggestion replies for another text than the one typed last are dropped.
// Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QN/QNUI/QNSegmentedControl.h"
#include "host/foundation/ustring.h"
#include "host/ui/controls.h"
#include "host/ui/gesture.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/table_view.h"
#include "host/ui/text_field.h"
#include "host/ui/view_controller.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/RowEditing.h"

class QNZVBgTouch;
class SearchTableController;

class iPhoneSearchViewControllerList : public fnd::Subclass<iPhoneSearchViewControllerList, ui::ViewController>,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public ui::TextFieldDelegate,
                                       public ETRAlertViewDelegate {
public:
    static const fnd::Class& class_info();  // "iPhoneSearchViewControllerList"
    static constexpr const char* kLayoutName = "iPhoneSearchViewList";
    static constexpr const char* kCellLayoutName = "iPhoneSearchViewCell";
    static constexpr const char* kHistoryKey = "history_search_array";
    static constexpr size_t kHistoryMax = 10;
    static constexpr size_t kTypedMax = 20;    // a typed text this long is cut to kTypedCut
    static constexpr size_t kTypedCut = 18;
    static constexpr size_t kKeywordMax = 25;  // a search takes at most this much of the keyword
    static constexpr float kResultsTop = 95;
    static constexpr int kKeywordLabelTag = 100;
    static constexpr int kRowDeleteButtonTag = 110;
    static constexpr float kRowSlide = row_editing::kSwipeSlide;
    static constexpr unsigned kPageType = 6;

    enum class KeywordMode { suggestions, history, hot };

    // Made as its opener does: registered for the keyword replies.
    static std::shared_ptr<iPhoneSearchViewControllerList> create();
    iPhoneSearchViewControllerList();
    ~iPhoneSearchViewControllerList() override;

    // The mode now (evaluating it drops the history flag when there is no history).
    KeywordMode keywordMode();
    const fnd::UString& searchTextString() const { return _SearchTextString; }
    const std::vector<fnd::UString>& historyArray() const { return _historyArray; }
    const std::vector<fnd::UString>& hotSearchMovieArray() const { return _hotSearchMovieArray; }
    const std::vector<fnd::UString>& hotSearchResultsArray() const { return _hotSearchResultsArray; }
    unsigned loadingState() const { return loadingState_; }
    SearchTableController* searchCtrl() const { return searchCtrl_.get(); }
    ui::TextField* searchText() const { return _SearchText.get(); }
    ui::Button* deleteSearchWord() const { return DeleteSearchWord.get(); }
    ui::View* assistView() const { return _assistView.get(); }
    ui::Label* viewTitle() const { return _viewTitle.get(); }
    ui::TableView* keywordTable() const { return _TableView.get(); }
    ui::View* clearBackgroundView() const { return _clearBackgroundView.get(); }
    QNSegmentedControl* tabbar() const { return _tabbar.get(); }

    // What the results controller and the navigation controller call.
    unsigned moduleTypeForViewController(int movieType) const { (void)movieType; return kPageType; }
    void setupSearchBarResignFirstResponder();
    void setupSegmentControl(int total);
    void showResetSearchBarButton() {}
    void onNaviTitleViewTapped();
    void tapTitleBar();

    // Actions.
    void onRtnBtnClick();
    void clickdelete();
    void clickAllDelete();
    void SearchTextChanged(const fnd::Value& sender);
    void onTabbarSegmentChanged();
    void handleHistoryCellSwipe(ui::GestureRecognizer& recogniser);
    void cellHistoryDeleteBtnClicked(ui::View& button);
    void handleTapBg();
    void cancelCellDelMode(bool restoreAccessory);

    // Keywords and the search.
    void refreshHotKeys();
    void refresh();
    void hotKeySelected(const fnd::UString& keyword) { _SearchTextString = keyword; }
    void addHistoryItemToArray(const fnd::UString& keyword);
    void loadHistoryWord();
    void saveHistoryWord() const;
    void setViewTitle();

    void rspSearchHotKeywords(const fnd::Value& reply);
    void rspSearchAssociationResult(const fnd::Value& reply);

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    bool textFieldShouldClear(ui::TextField& field) override;

    int numberOfSectionsInTableView(ui::TableView& table) override { (void)table; return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<float> tableViewHeightForHeaderInSection(ui::TableView& table, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    void alertViewDidDismissWithButtonIndex(ui::View& alertView, int buttonIndex) override;

private:
    void init();
    void initSearchResultTabbar();
    void showKeywordEntry();
    void hideResults();
    void GetchangeText(const fnd::UString& text);
    // The keyword of row r of the list the mode shows; "" outside it.
    fnd::UString keywordAt(KeywordMode mode, int row) const;

    // Outlets.
    std::shared_ptr<ui::TextField> _SearchText;
    std::shared_ptr<ui::Button> DeleteSearchWord;
    std::shared_ptr<ui::View> _assistView;
    std::shared_ptr<ui::Label> _viewTitle;
    std::shared_ptr<ui::ImageView> _viewTitleBgImageview;
    std::shared_ptr<ui::View> _tableViewHealder;
    std::shared_ptr<ui::TableView> _TableView;
    std::shared_ptr<ui::View> _clearBackgroundView;
    std::shared_ptr<QNSegmentedControl> _tabbar;

    fnd::UString _SearchTextString;
    std::vector<fnd::UString> _historyArray;
    bool _historyFlag = false;
    std::vector<fnd::UString> _hotSearchMovieArray;
    std::vector<fnd::UString> _hotSearchResultsArray;
    unsigned loadingState_ = 0;
    bool isselectclick = false;
    std::shared_ptr<SearchTableController> searchCtrl_;
    std::weak_ptr<ui::TableViewCell> _curSelectCell;
    std::shared_ptr<QNZVBgTouch> _bgTouchBtn;
    bool _isViewUnloaded = false;
    bool registered_ = false;
    // Lets a row's swipe be seen beside the table's own scrolling.
};
