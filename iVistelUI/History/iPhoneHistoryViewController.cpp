/*
 * Runs the play-history page around one table controller, which init creates and the page keeps
 * while its views come and go. Before the page appears, viewWillAppear puts the table into its
 * container and calls checkWhetherShowLoginView, which lays out the sign-in prompt and starts
 * either the cloud request or a plain refresh. Edit mode is switched in setEditing, which moves
 * the edit bar, the tab bar and the table together. The number of ticked rows is held in
 * _delCount, set by updateDeleteAndSelectButton and by select-all, and showDeleteCount writes it
 * into the delete button.
 */
#include "iVistelUI/History/iPhoneHistoryViewController.h"

#include "QN/QNFramework.h"
#include "QN/qnzv_log.h"
#include "host/ui/layout.h"
#include "host/ui/navigation.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/AppShellHost.h"
#include "iVistelUI/Common/RowEditing.h"
#include "iVistelUI/Common/ZVPopPanalController.h"
#include "iVistelUI/History/iPhoneHistoryTableViewController.h"

void registerHistoryLayouts();

using fnd::UString;
using fnd::Value;

namespace {

constexpr int kPageTypeHistory = 12;
constexpr const char* kTitle = "播放记录";

float Bottom(const ui::View& v) { return v.frame().origin.y + v.frame().size.height; }

}  // namespace

const fnd::Class& iPhoneHistoryViewController::class_info() {
    using Self = iPhoneHistoryViewController;
    static const fnd::Class cls = fnd::Class::make<Self, ui::ViewController>("iPhoneHistoryViewController", [](auto& ops) {
        // Defines a setter that stores an object into a member of the page; the member's own
        // pointer type gives the class asked of object_as. The names pair with those BuildPage
        // connects: "rightBtn" there goes with "setRightBtn:" here, which fills _rightBtn.
        // Renaming one side alone leaves the outlet null.
        auto outlet = [&ops](const char* name, auto member) {
            ops.def(name, [member](Self& self, const Value& v) {
                using Target = typename std::remove_reference_t<decltype(self.*member)>::element_type;
                self.*member = v.object_as<Target>();
            });
        };
        outlet("setTitleBar:", &Self::titleBar);
        outlet("setTitleLabel:", &Self::titleLabel);
        outlet("setRightBtn:", &Self::_rightBtn);
        outlet("setEditView:", &Self::editView);
        outlet("setSelectAllBtn:", &Self::_selectAllBtn);
        outlet("setDelBtn:", &Self::_delBtn);
        outlet("setTablebackView:", &Self::tablebackView);
        outlet("setLoginView:", &Self::loginView);
        outlet("setTopControl:", &Self::topControl);
        ops.def("init", [](Self& self) { self.init(); });
        ops.def("updateServerHistoryRecord", [](Self& self) { self.updateServerHistoryRecord(); });
        ops.def("getEpisodeFromHistoryRecord:",
                [](Self& self, const Value& id) { return self.getEpisodeFromHistoryRecord(id.int_value()); });
        ops.def("leftBtnPressed:", [](Self& self) { self.leftBtnPressed(); });
        ops.def("rightBtnPressed:", [](Self& self) { self.rightBtnPressed(); });
        ops.def("rightNaviBtnPressed:", [](Self& self) { self.rightNaviBtnPressed(); });
        ops.def("onSelectAllBtnClick:", [](Self& self) { self.onSelectAllBtnClick(); });
        ops.def("onDelBtnClick:", [](Self& self) { self.onDelBtnClick(); });
        ops.def("loginButtonClicked:", [](Self& self) { self.loginButtonClicked(); });
        // These selectors are answered and do nothing. BuildPage hooks "topBgClicked:" to the top
        // control, so a tap there ends here.
        for (const char* idle : {"refresh", "cleanAllRecords", "onPlayVideoEnd:", "onNaviTitleViewTapped:", "topBgClicked:",
                                 "tapTitleBar:"})
            ops.def(idle, [](Self&) {});
    });
    return cls;
}

std::shared_ptr<iPhoneHistoryViewController> iPhoneHistoryViewController::create() {
    auto page = std::make_shared<iPhoneHistoryViewController>();
    page->init();
    return page;
}

iPhoneHistoryViewController::iPhoneHistoryViewController() : Subclass(kLayoutName) {
    // The first page built registers the layouts, and the static keeps later pages from doing it
    // again. registerHistoryPage registers them as well, for a page made by its class name.
    static const bool registered = (registerHistoryLayouts(), true);
    (void)registered;
}

void iPhoneHistoryViewController::init() {
    setTitle(UString(kTitle));
    // The table needs a shared pointer to its page, which does not exist yet inside the
    // constructor, so it is made here. A second init keeps the table already made.
    if (!table_) table_ = iPhoneHistoryTableViewController::create(std::static_pointer_cast<iPhoneHistoryViewController>(shared_from_this()));
}

// ---- Life cycle

void iPhoneHistoryViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle(UString(kTitle));
    if (titleLabel) titleLabel->setText(UString(kTitle));
    if (_selectAllBtn) row_editing::setSelectAllTitle(*_selectAllBtn, false);
    if (_delBtn) _delBtn->setTitle(row_editing::deleteTitle(uint32_t(_delCount)), ui::ControlStateNormal);
    if (editView) editView->setHidden(true);
    setEditing(false, true);
    ReportManager::sharedInstance()->reportPV(kPageTypeHistory, Value(), Value());
}

void iPhoneHistoryViewController::viewDidUnload() {
    titleBar.reset();
    titleLabel.reset();
    ui::ViewController::viewDidUnload();
}

void iPhoneHistoryViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (table_ && tablebackView) {
        ui::TableView& table = table_->tableView();
        table_->view().setBackgroundColor(ui::Color::clear());
        table.setBackgroundColor(ui::Color::clear());
        table.setBackgroundView(nullptr);
        table.setSeparatorColor(ui::Color::clear());
        table_->view().setFrame(tablebackView->bounds());
        table_->view().setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        // The table outlives the page's view. When the view is loaded anew, tablebackView is a
        // different object, so the comparison fails and the table moves over; otherwise it stays
        // where it is.
        if (table_->view().superview().get() != tablebackView.get()) tablebackView->addSubview(table_->viewRef());
    }
    checkWhetherShowLoginView();
}

// ---- Sign-in and loading

void iPhoneHistoryViewController::checkWhetherShowLoginView() {
    const bool logined = iPhoneHistoryTableViewController::isLogined();
    if (!isViewLoaded() || !table_) return;
    const float pageBottom = view().bounds().size.height;
    const float top = topControl ? Bottom(*topControl) : 0;
    if (loginView) {
        ui::Rect f = loginView->frame();
        // One point of overlap with the top control, as in BuildPage. The prompt must be placed
        // before the container below, because the container's top is read from the prompt's new
        // bottom.
        f.origin.y = top - 1;
        loginView->setFrame(f);
        loginView->setHidden(logined);
    }
    if (tablebackView) {
        // With the top control ending at 44 and a prompt 50 high, the prompt spans 43 to 93:
        // signed in the container starts at 44, signed out at 93. Its bottom stays at the page's
        // bottom either way.
        const float from = logined || !loginView ? top : Bottom(*loginView);
        tablebackView->setFrame(ui::Rect(0, from, view().bounds().size.width, pageBottom - from));
    }
    if (logined) {
        table_->getServerHistory();
        table_->setRefreshHeaderEnabled(true);
    } else {
        table_->setRefreshHeaderEnabled(false);
        table_->refresh();
    }
}

void iPhoneHistoryViewController::updateServerHistoryRecord() {
    if (table_ && iPhoneHistoryTableViewController::isLogined()) table_->getServerHistory();
}

Value iPhoneHistoryViewController::getEpisodeFromHistoryRecord(int movieId) const {
    if (!table_ || !iPhoneHistoryTableViewController::isLogined()) return Value();
    return table_->getEpisodeFromHistoryRecord(movieId);
}

void iPhoneHistoryViewController::loginButtonClicked() {
    // Edit mode is left through rightBtnPressed, not setEditing alone, so the count and the
    // select-all title are reset too.
    if (_bEditStyle) rightBtnPressed();
    ui::NavigationController* nav = navigationController();
    if (!nav) return;
    std::shared_ptr<const ThemeLib> theme = shellThemeLib();
    auto login = iPhoneLoginViewController::create(theme ? theme->xibLoginView() : std::string());
    login->setDelegate(std::static_pointer_cast<iPhoneHistoryViewController>(shared_from_this()));
    nav->pushViewController(login, true);
}

void iPhoneHistoryViewController::onLoginFinished(bool success, int) {
    ui::NavigationController* nav = navigationController();
    // Pops only while the sign-in page is on top; if the user has already gone back, popping here
    // would take away some other page.
    if (!success || !nav || !dynamic_cast<iPhoneLoginViewController*>(nav->topViewController())) return;
    nav->popViewControllerAnimated(true);
}

void iPhoneHistoryViewController::showPopView() {
    if (isViewLoaded())
        ZVPopPanalController::defautPopPanalWithMessage(UString("暂不支持影视VIP影片的播放，我们正在全力赶工！"), &view());
}

void iPhoneHistoryViewController::leftBtnPressed() {
    // Edit mode hides the tab bar, and the back button works in edit mode too, so the bar is
    // brought back before the page goes.
    setTabBarHidden(false);
    if (ui::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void iPhoneHistoryViewController::setTabBarHidden(bool hidden) {
    if (AppDelegate* app = AppDelegate::shared(); app && app->objUILayer && app->objUILayer->ctrlApp())
        app->objUILayer->ctrlApp()->setTabBarHidden(hidden, true);
}

// ---- Edit mode

void iPhoneHistoryViewController::setEditing(bool editing, bool) {
    _bEditStyle = editing;
    if (editView) editView->setHidden(!editing);
    if (_rightBtn) _rightBtn->setTitle(UString(editing ? "取消" : "编辑"), ui::ControlStateNormal);
    if (!editing) _bAllSelected = false;
    setTabBarHidden(editing);
    if (table_) table_->changeEdit(editing);
}

void iPhoneHistoryViewController::rightBtnPressed() {
    if (_selectAllBtn) row_editing::setSelectAllTitle(*_selectAllBtn, false);
    // Cleared before the switch, so the edit bar opens with no rows counted, a disabled delete
    // button and the select-all title in its first state.
    _delCount = 0;
    showDeleteCount(false);
    setEditing(!_bEditStyle, true);
}

void iPhoneHistoryViewController::rightNaviBtnPressed() { setEditing(!_bEditStyle, true); }

void iPhoneHistoryViewController::showDeleteCount(bool usable) {
    if (!_delBtn) return;
    row_editing::showDeleteButton(*_delBtn, row_editing::deleteTitle(uint32_t(_delCount)), usable);
}

void iPhoneHistoryViewController::updateDeleteAndSelectButton(int count) {
    _delCount = count;
    if (_delBtn) _delBtn->setUserInteractionEnabled(count > 0);
    showDeleteCount(count > 0);
}

void iPhoneHistoryViewController::onSelectAllBtnClick() {
    _bAllSelected = !_bAllSelected;
    // The table turns its own marks over and returns how many are now set, so the count comes from
    // there and an empty table gives 0.
    _delCount = table_ ? int(table_->selectAllButtonClicked()) : 0;
    if (_delBtn) _delBtn->setUserInteractionEnabled(_bAllSelected);
    if (_selectAllBtn) row_editing::setSelectAllTitle(*_selectAllBtn, _bAllSelected);
    showDeleteCount(_delCount >= 1);
}

void iPhoneHistoryViewController::onDelBtnClick() {
    if (table_) table_->deleteButtonClicked();
    // Zeroed after the table has done its work, so that a count reported during the deletion does
    // not stay on the button.
    _delCount = 0;
    showDeleteCount(false);
}

void iPhoneHistoryViewController::hideRightButton(bool hidden) {
    if (_rightBtn) _rightBtn->setHidden(hidden);
}

void registerHistoryPage() {
    registerHistoryLayouts();
    ui::registerClassByName(iPhoneHistoryViewController::class_info());
}
