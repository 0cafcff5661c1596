// iPhoneHistoryViewController: the play-history page. It owns the title bar
// with its edit button, the sign-in prompt shown while nobody is signed in,
// the edit bar (select-all and "删除(%u)") and the container of its table
// (iPhoneHistoryTableViewController), which holds the records. Built from
// the layout "iPhoneHistoryViewController".
//
// The tab container keeps one page for the whole run: its merged list
// (cachedRecords) is what the other pages show while the network is down,
// and it answers the detail page's question for a movie's last watched
// episode. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "host/foundation/value.h"
#include "host/ui/control.h"
#include "host/ui/label.h"
#include "host/ui/view_controller.h"
#include "iVistelUI/UserCenter/iPhoneLoginViewController.h"

class iPhoneHistoryTableViewController;

class iPhoneHistoryViewController : public fnd::Subclass<iPhoneHistoryViewController, ui::ViewController>,
                                    public LoginViewControllerDelegate {
public:
    static const fnd::Class& class_info();  // "iPhoneHistoryViewController"
    static constexpr const char* kLayoutName = "iPhoneHistoryViewController";
    using Records = std::shared_ptr<std::vector<fnd::Ref>>;

    // A page with its table, as the class registry's plain "init" makes it.
    static std::shared_ptr<iPhoneHistoryViewController> create();
    iPhoneHistoryViewController();
    void init();

    void updateServerHistoryRecord();
    // [found, "local" or "server", episode] of the merged list; nil while nobody is signed in.
    fnd::Value getEpisodeFromHistoryRecord(int movieId) const;
    void checkWhetherShowLoginView();
    void leftBtnPressed();
    void rightBtnPressed();
    void rightNaviBtnPressed();
    void setEditing(bool editing, bool animated);
    void onSelectAllBtnClick();
    void onDelBtnClick();
    void updateDeleteAndSelectButton(int count);
    void hideRightButton(bool hidden);
    void loginButtonClicked();
    void onLoginFinished(bool success, int tag) override;
    void showPopView();

    const Records& cachedRecords() const { return cachedRecords_; }
    void setCachedRecords(Records records) { cachedRecords_ = std::move(records); }
    const std::shared_ptr<iPhoneHistoryTableViewController>& historyTableViewController() const { return table_; }
    bool isEditStyle() const { return _bEditStyle; }
    int delCount() const { return _delCount; }

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;

    // Outlets of the layout.
    std::shared_ptr<ui::View> titleBar;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Button> _rightBtn;
    std::shared_ptr<ui::View> editView;
    std::shared_ptr<ui::Button> _selectAllBtn;
    std::shared_ptr<ui::Button> _delBtn;
    std::shared_ptr<ui::View> tablebackView;
    std::shared_ptr<ui::View> loginView;
    std::shared_ptr<ui::Control> topControl;

private:
    void setTabBarHidden(bool hidden);
    void showDeleteCount(bool usable);

    std::shared_ptr<iPhoneHistoryTableViewController> table_;
    Records cachedRecords_ = std::make_shared<std::vector<fnd::Ref>>();
    int _delCount = 0;
    bool _bEditStyle = false;
    bool _bAllSelected = false;
};

// The page's class under its name in the view toolkit's registry, and its layouts.
void registerHistoryPage();
