/*
 * Fills the settings table from constant descriptions of its switch and account rows. viewDidLoad
 * settles which rows the first section has, and the table callbacks compare against those
 * positions while the configure methods reuse or build the cells. Controls call back through the
 * operations named in class_info; the switches end in changeSetting, which passes the value on. A
 * finished sign-in reloads the table, while an unbinding redresses one button.
 */
#include "iVistelUI/UserCenter/SettingViewController.h"

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/qnzv_log.h"
#include "host/foundation/date_format.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/navigation.h"
#include "host/ui/text.h"
#include "host/ui/text_view.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/ZVPopPanalController.h"
#include "iVistelUI/MyShare/UI/SinaWeiboManager.h"
#include "iVistelUI/UserCenter/MemberExpiry.h"
#include "iVistelUI/UserCenter/SettingShareCell.h"
#include "iVistelUI/UserCenter/SettingUserPreference.h"
#include "iVistelUI/UserCenter/SinaLoginViewController.h"

using fnd::UString;
using fnd::Value;
using Self = SettingViewController;

// One player switch: its title and row layout, the protocol centre's get and
// set, the user-defaults key it is mirrored to (none for the member ad
// skip), the kind the player layer hears, and the names of its action and
// change (also their log lines).
struct SettingSwitchRow {
    const char* title;
    const char* cellId;
    const char* get;
    const char* set;
    const char* defaultsKey;
    int kind;
    // Kept without the colon; configureSwitchCell appends it to get the operation's name.
    const char* action;
    const char* change;
};

namespace {

constexpr uint32_t kLogSettings = 0x200000u;
constexpr float kHeaderHeight = 40, kRowHeight = 43, kGestureHeight = 120, kSpacerHeight = 54;
// Indexed by section. The spacer, section 3, has no entry, so configureHeaderCell must not be
// called for it.
constexpr const char* kHeaders[] = {"播放设置", "分享设置", "其他"};
constexpr const char* kGestureHelp =
    "在播放页可通过单指双击或双指错放画面比例\n"
    "在播放页可单指竖向滑动调节音量\n"
    "在播放页可单指横向滑动调节播放进度";
const ui::Color kHeaderGrey = ui::Color::rgba255(160, 160, 160);
const ui::Color kSelectedGrey = ui::Color::rgba255(216, 216, 216);

const SettingSwitchRow kNoAdRow = {"会员跳广告", Self::kSwitchCellId, "getPlayerAD:", "setPlayerAD:", nullptr,
                                   PlayerSettingSkipAds, "playerNoAdSwitched", "changeNoAdSetting"};
const SettingSwitchRow kJumpRow = {"跳过片头", Self::kSwitchCellId, "getSkipMovieHeader:", "setSkipMovieHeader:",
                                   "enable_jump", PlayerSettingSkipHeader, "playerJumpAdSwitched",
                                   "changeJumpAdSetting"};
const SettingSwitchRow kGestureRow = {"手势命令", Self::kGestureCellId, "getPlayerGesture:", "setPlayerGesture:",
                                      "enable_finger", PlayerSettingGesture, "playerGestureSwitched",
                                      "changeGestureSetting"};

struct AccountRow {
    const char* name;
    const char* action;
    // A plain function pointer, so the lambdas in the table below can capture nothing.
    bool (*bound)();
};
// Row 1 of the section is entry 0, since row 0 is the header. Retarget walks this table too, so an
// account added here also has its action taken off reused buttons.
const AccountRow kAccountRows[] = {
    {"新浪微博", "sinaBtnClicked:", [] { return SinaWeiboManager::isBoundToApplication(); }},
    {"腾讯微博", "tencentBtnClicked:", [] { return TCWeiboMananger::sharedManager().isBoundToApplication(); }},
};
constexpr const char* kClearTitle = "清除缓存";

// An answer of the account module; nil while the module is not loaded.
bool IsArray(const Value& v) { return v.type() == Value::Type::array; }

AppDelegate* App() { return AppDelegate::shared(); }

// The tab container, over which the sign-in pages come; without one (the
// screen shown alone) the framework window's root controller.
std::shared_ptr<ui::ViewController> Presenter() {
    // A missing delegate, UI layer or tab container each falls through to the window. The result
    // is null when that has no root controller either.
    AppDelegate* app = App();
    if (app && app->objUILayer)
        if (std::shared_ptr<ui::ViewController> tabs = app->objUILayer->ctrlApp()) return tabs;
    auto window = std::dynamic_pointer_cast<ui::Window>(QNFramework::getObj().window());
    ui::ViewController* root = window ? ui::rootViewController(*window) : nullptr;
    // shared_from_this joins the controller's existing ownership; a new shared pointer made from
    // the raw one would delete it a second time.
    return root ? std::static_pointer_cast<ui::ViewController>(root->shared_from_this()) : nullptr;
}

// The label shows the text, as wide as the text in the system font of 18 points.
void SetFittedText(ui::Label* label, const char* text) {
    if (!label) return;
    label->setText(UString(text));
    ui::Rect frame = label->frame();
    // Only the width follows the text; the layout's position and height stay.
    frame.size.width = ui::sizeWithFont(UString(text), ui::Font::system(18)).width;
    label->setFrame(frame);
}

// The button sends touch-up-inside to that action of the screen only.
void Retarget(ui::Button& button, const std::shared_ptr<Self>& screen, const char* action) {
    // A reused cell may have served the other account. Without the removals one tap would run both
    // actions, for instance signing in to one service and out of the other.
    for (const AccountRow& row : kAccountRows)
        button.removeTarget(screen.get(), row.action, ui::ControlEventTouchUpInside);
    button.removeTarget(screen.get(), "otherCacheBtnClicked:", ui::ControlEventTouchUpInside);
    button.addTarget(screen, action, ui::ControlEventTouchUpInside);
}

}  // namespace

const fnd::Class& SettingViewController::class_info() {
    static const fnd::Class cls = fnd::Class::make<Self, ui::ViewController>(Self::kLayoutName, [](auto& ops) {
        ops.def("setContentTableView:",
                [](Self& self, const Value& v) { self.contentTableView = v.object_as<ui::TableView>(); });
        // The switch and button names must equal the strings in the row tables and in Retarget,
        // colon included, or a control would not reach its method.
        ops.def("playerNoAdSwitched:", [](Self& self, const Value& sender) { self.playerNoAdSwitched(sender); });
        ops.def("playerJumpAdSwitched:", [](Self& self, const Value& sender) { self.playerJumpAdSwitched(sender); });
        ops.def("playerGestureSwitched:", [](Self& self, const Value& sender) { self.playerGestureSwitched(sender); });
        ops.def("sinaBtnClicked:", [](Self& self, const Value& sender) { self.sinaBtnClicked(sender); });
        ops.def("tencentBtnClicked:", [](Self& self, const Value& sender) { self.tencentBtnClicked(sender); });
        ops.def("otherCacheBtnClicked:", [](Self& self) { self.otherCacheBtnClicked(); });
        ops.def("backBtnClicked:", [](Self& self) { self.backBtnClicked(); });
        // Called by name, unlike DidAuthFinished, which is a virtual method of its delegate
        // interface and needs no entry here.
        ops.def("engineDidLogIn:", [](Self& self, const Value& engine) { self.engineDidLogIn(engine); });
    });
    return cls;
}

SettingViewController::SettingViewController() : Subclass(kLayoutName) {
    // The initialiser of the static runs once per process, so opening the screen again does not
    // register the layouts again.
    static const bool layouts = (registerSettingLayouts(), true);
    (void)layouts;
    setTitle(UString("设置"));
}

// Works only while a shared pointer owns the screen, so it must not be called from the
// constructor.
std::shared_ptr<Self> SettingViewController::self() { return std::static_pointer_cast<Self>(shared_from_this()); }

// ---- Life cycle

void SettingViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Without the outlet the table setup is skipped, and the row positions below are still worked
    // out.
    if (contentTableView) {
        contentTableView->setDataSource(self());
        contentTableView->setDelegate(self());
        contentTableView->setSeparatorColor(ui::Color::clear());
        contentTableView->setBackgroundColor(ui::Color::clear());
        contentTableView->setAutoresizesSubviews(true);
    }
    // The member row: signed in, and the membership valid (through the end of its expiry day).
    nsLogin = 0;
    // Signed out and not a member is the starting point, so an answer that is no array leaves the
    // screen with the shorter list.
    bool member = false;
    const Value login = qn_protoCallGet("isLogined:", Value());
    if (IsArray(login)) {
        nsLogin = login.at(0).int_value();
        const Value info = qn_protoCallGet("getMemberInfo:", Value());
        // The expiry text is element 4 of the member info. The moment is taken now, so a
        // membership that ends while the screen is open keeps its row until the view loads again.
        if (IsArray(info)) member = qn_memberExpiry(info.at(4).text(), fnd::date_now()).valid;
    }
    if (member && nsLogin != 0) {
        // Row 0 is the header, so three switches make 4 rows. Positions must run without a gap and
        // the count be one above the last, because configurePlayerInfoCell takes a row it does not
        // recognise for the gesture row.
        SETTING_PLAYSETTING_NO_AD_POS = 1;
        SETTING_PLAYSETTING_JUMPHEAD_POS = 2;
        SETTING_PLAYSETTING_GESTURE_POS = 3;
        SETTING_SECTION_PLAYSETTING_COUNT = 4;
    } else {
        // A position no row can have. It must not stay at 1: the ad row is compared before the
        // opening row and would take its place.
        SETTING_PLAYSETTING_NO_AD_POS = kAbsentRow;
        SETTING_PLAYSETTING_JUMPHEAD_POS = 1;
        SETTING_PLAYSETTING_GESTURE_POS = 2;
        SETTING_SECTION_PLAYSETTING_COUNT = 3;
    }
}

void SettingViewController::backBtnClicked() {
    if (ui::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void SettingViewController::reload() {
    // Visible rows are configured anew and so read their switch and account states again; the rows
    // of section 0 stay as viewDidLoad set them.
    if (contentTableView) contentTableView->reloadData();
}

// ---- Switches

void SettingViewController::playerNoAdSwitched(const Value& sender) {
    QNZV_LOG(kLogSettings, "playerNoAdSwitched");
    // The switch's own position is the new value, so nothing is toggled here. A sender that yields
    // no switch changes nothing.
    if (auto control = sender.object_as<ui::Switch>()) changeNoAdSetting(control->isOn());
}

void SettingViewController::playerJumpAdSwitched(const Value& sender) {
    QNZV_LOG(kLogSettings, "playerJumpAdSwitched");
    if (auto control = sender.object_as<ui::Switch>()) changeJumpAdSetting(control->isOn());
}

void SettingViewController::playerGestureSwitched(const Value& sender) {
    QNZV_LOG(kLogSettings, "playerGestureSwitched");
    if (auto control = sender.object_as<ui::Switch>()) changeGestureSetting(control->isOn());
}

// The three change methods need no sender. Called from code they leave a visible switch where it
// is until its row is configured again.
void SettingViewController::changeNoAdSetting(bool on) { changeSetting(kNoAdRow, on); }

void SettingViewController::changeJumpAdSetting(bool on) { changeSetting(kJumpRow, on); }

void SettingViewController::changeGestureSetting(bool on) { changeSetting(kGestureRow, on); }

// The settings module first, then the user defaults, then the player layer.
void SettingViewController::changeSetting(const SettingSwitchRow& row, bool on) {
    QNZV_LOG(kLogSettings, row.change);
    // The answer is not looked at; the mirror and the player follow in either case.
    qn_protoCallGet(row.set, Value(on));
    if (row.defaultsKey) SettingUserPreference::setSwitchPreference(on, row.defaultsKey);
    // Told last, so a player that reads either store in response finds the new value. With no
    // player layer the stored values are all that changes.
    if (AppDelegate* app = App(); app && app->objPlayerLayer) app->objPlayerLayer->onPlayerSettingsChanged(row.kind, on);
}

// ---- Accounts

void SettingViewController::sinaBtnClicked(const Value& sender) {
    // One button both binds and unbinds. The account is asked at the moment of the tap, so the
    // choice does not depend on the caption shown.
    if (SinaWeiboManager::isBoundToApplication()) {
        SinaWeiboManager::sharedManager().logOut();
        return unbound(sender);
    }
    // The row keeps its "bind" look while the page is open; engineDidLogIn reloads the table after
    // a success.
    auto page = std::make_shared<SinaLoginViewController>();
    page->setDelegate(self());
    QNCommonKits::presentModalViewController1(page, "", false, Presenter(), true);
}

void SettingViewController::tencentBtnClicked(const Value& sender) {
    TCWeiboMananger& manager = TCWeiboMananger::sharedManager();
    if (manager.isBoundToApplication()) {
        manager.logout();
        return unbound(sender);
    }
    // Returns to this screen through DidAuthFinished, so nothing is redressed here.
    manager.loginWithDelegate(std::static_pointer_cast<TCWeiboAuthDelegate>(self()), Presenter());
}

// Only the tapped row changes, at once.
void SettingViewController::unbound(const Value& sender) {
    // dynamic_cast passes null through, so a sender outside a cell, or in a cell of another class,
    // ends at the test below.
    auto* cell = dynamic_cast<SettingShareCell*>(getTableViewCell(sender.object_as<ui::View>().get()));
    if (cell) cell->changeButtonState(false);
}

// No button comes with a sign-in callback to find the row by, so the whole table is reloaded and
// each visible account row asks for its state again.
void SettingViewController::engineDidLogIn(const Value&) { reload(); }

void SettingViewController::DidAuthFinished(WeiboEngine&) { reload(); }

ui::TableViewCell* SettingViewController::getTableViewCell(ui::View* view) {
    // The climb starts at the parent, so a cell passed in is not its own answer. The pointer
    // returned does not own the cell; it is good only while something else holds it.
    for (ui::View* v = view ? view->superview().get() : nullptr; v; v = v->superview().get())
        if (auto* cell = dynamic_cast<ui::TableViewCell*>(v)) return cell;
    return nullptr;
}

// ---- Clearing the cache

void SettingViewController::otherCacheBtnClicked() {
    QNZV_LOG(kLogSettings, "otherBtnClicked");
    // The alert's handler holds the screen weakly, so an open alert neither keeps a closed screen
    // alive nor calls into a destroyed one.
    std::weak_ptr<Self> weak = self();
    ETRAlertView::showWithTitle(
        UString(kClearPrompt), UString(kClearNote),
        [weak](int index) {
            // The index follows the order of the button titles below: 0 cancels and does nothing,
            // 1 confirms.
            if (auto page = weak.lock(); page && index == 1) page->clearCache();
        },
        0, Value(), std::nullopt, {UString("取消"), UString("确定")});
}

// The engine's play cache goes; the downloads stay.
void SettingViewController::clearCache() {
    QNZV_LOG(kLogSettings, "clearCache");
    qn_protoCallGet("clearAppBuffers:", Value());
    // Shown after the call has returned, whatever it answered.
    ZVPopPanalController::defautPopPanalWithMessage(UString(kCleared), &view());
}

// ---- The table

int SettingViewController::numberOfSectionsInTableView(ui::TableView&) { return 4; }

int SettingViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    // Counts include the header row: two accounts make 3, the one cache row makes 2. The spacer
    // section has no header. These numbers must agree with the rows the configure methods know.
    switch (section) {
        case 0: return SETTING_SECTION_PLAYSETTING_COUNT;
        case 1: return 3;
        case 2: return 2;
        case 3: return 1;
        default: return 0;
    }
}

std::optional<float> SettingViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    // Tested first, because the spacer's only row is row 0 and would otherwise get the header's 40
    // points instead of 54.
    if (path.section == 3) return kSpacerHeight;
    if (path.row == SETTING_PLAYSETTING_HEADVIEW) return kHeaderHeight;
    // Compared with the field and not a fixed number, since the gesture row is 3 for a member and
    // 2 otherwise. Its extra height holds the help text.
    if (path.section == 0 && path.row == SETTING_PLAYSETTING_GESTURE_POS) return kGestureHeight;
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> SettingViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                         ui::IndexPath path) {
    std::shared_ptr<ui::TableViewCell> cell;
    switch (path.section) {
        case 0: cell = configurePlayerInfoCell(table, path.row); break;
        case 1: cell = configureShareInfoCell(table, path.row); break;
        case 2: cell = configureOtherInfoCell(table, path.row); break;
        default: {
            // The spacer is made anew on each request, not dequeued.
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, "");
            cell->setFrame(ui::Rect(0, 0, 320, kSpacerHeight));
            break;
        }
    }
    // Selection shows only on the cache row, the one row that tableViewDidSelectRowAtIndexPath
    // acts on. The other branch sets the style too, so that no row depends on a default.
    if (path.section == 2 && path.row != SETTING_PLAYSETTING_HEADVIEW) {
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::gray);
        auto selected = std::make_shared<ui::View>(cell->frame());
        selected->setBackgroundColor(kSelectedGrey);
        cell->setSelectedBackgroundView(selected);
    } else {
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
    }
    // Moves the cell sideways only: a cell 320 wide in a table 768 wide gets centre 384 and spans
    // 224 to 544.
    ui::Point centre = cell->center();
    centre.x = table.bounds().size.width / 2;
    cell->setCenter(centre);
    cell->setBackgroundColor(ui::Color::clear());
    return cell;
}

void SettingViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    if (path.section != 2 || path.row != 1) return;
    // Deselected before the alert comes up, so the grey does not stay behind it. The row's button
    // reaches the same method through Retarget.
    table.deselectRowAtIndexPath(path, true);
    otherCacheBtnClicked();
}

// ---- Cells

std::shared_ptr<ui::TableViewCell> SettingViewController::cellOfLayout(ui::TableView& table, const char* identifier) {
    // A reused cell still carries its last configuration, so the configure methods must set again
    // whatever can differ between rows.
    if (auto cell = table.dequeueReusableCellWithIdentifier(identifier)) return cell;
    std::optional<std::vector<fnd::Ref>> objects = ui::loadLayout(identifier, shared_from_this());
    if (objects && !objects->empty())
        if (auto cell = std::dynamic_pointer_cast<ui::TableViewCell>(objects->back())) return cell;
    // Last resort when the layout does not load or does not end in a cell. Callers use the result
    // without a null test; the tagged views are then missing and their steps are skipped.
    return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, identifier);
}

std::shared_ptr<ui::TableViewCell> SettingViewController::configureHeaderCell(ui::TableView& table, int section) {
    // The three headers share one identifier, so a cell may come back from another section. Its
    // label is found by tag and not added twice, and the text is set on every pass.
    std::shared_ptr<ui::TableViewCell> cell = table.dequeueReusableCellWithIdentifier(kHeaderCellId);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, kHeaderCellId);
    auto* label = dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(kTagHeaderLabel));
    if (!label) {
        auto made = std::make_shared<ui::Label>(ui::Rect(26, 15, table.bounds().size.width, 20));
        made->setTag(kTagHeaderLabel);
        made->setBackgroundColor(ui::Color::clear());
        made->setTextColor(kHeaderGrey);
        made->setFont(ui::Font::named("Helvetica", 15));
        cell->contentView().addSubview(made);
        // The raw pointer outlives made, because the content view now holds the label.
        label = made.get();
    }
    label->setText(UString(kHeaders[section]));
    return cell;
}

std::shared_ptr<ui::TableViewCell> SettingViewController::configurePlayerInfoCell(ui::TableView& table, int row) {
    if (row == SETTING_PLAYSETTING_HEADVIEW) return configureHeaderCell(table, 0);
    if (row == SETTING_PLAYSETTING_NO_AD_POS) return configureSwitchCell(table, kNoAdRow);
    if (row == SETTING_PLAYSETTING_JUMPHEAD_POS) return configureSwitchCell(table, kJumpRow);
    // Whatever is left is the gesture row, which holds only while the positions and the row count
    // agree.
    return configureSwitchCell(table, kGestureRow);
}

std::shared_ptr<ui::TableViewCell> SettingViewController::configureSwitchCell(ui::TableView& table,
                                                                              const SettingSwitchRow& row) {
    std::shared_ptr<ui::TableViewCell> cell = cellOfLayout(table, row.cellId);
    SetFittedText(dynamic_cast<ui::Label*>(cell->viewWithTag(kTagTitle)), row.title);
    // The loop walks a copy of the subviews, since each removal changes the list itself. Without
    // the clearing, a reused row would stack a second switch on the first. A cell without a
    // container gets its title only.
    if (ui::View* container = cell->viewWithTag(kTagContainer)) {
        // A reused row drops the switch of its last configuring.
        for (const auto& old : std::vector<std::shared_ptr<ui::View>>(container->subviews())) old->removeFromSuperview();
        auto control = std::make_shared<ui::Switch>(container->bounds());
        control->addTarget(self(), std::string(row.action) + ":", ui::ControlEventValueChanged);
        // Read from the settings module and not from the user defaults, which hold just a mirror
        // and have no entry for the ad skip.
        control->setOn(qn_protoCallGet(row.get, Value()).bool_value());
        container->addSubview(control);
    }
    // Found only where the cell has a text view under this tag; other switch rows pass by. With
    // interaction off the text takes no touches.
    if (auto* help = dynamic_cast<ui::TextView*>(cell->viewWithTag(kTagHelpText))) {
        help->setUserInteractionEnabled(false);
        help->setText(UString(kGestureHelp));
    }
    return cell;
}

std::shared_ptr<ui::TableViewCell> SettingViewController::configureShareInfoCell(ui::TableView& table, int row) {
    if (row == SETTING_PLAYSETTING_HEADVIEW) return configureHeaderCell(table, 1);
    std::shared_ptr<ui::TableViewCell> cell = cellOfLayout(table, kShareCellId);
    auto* share = dynamic_cast<SettingShareCell*>(cell.get());
    // The range test guards the index below: rows 1 and 2 become entries 0 and 1. The plain cell
    // from the fallback of cellOfLayout fails the cast and is returned undressed.
    if (!share || row < 1 || row > 2) return cell;
    const AccountRow& account = kAccountRows[row - 1];
    SetFittedText(share->nameLabel.get(), account.name);
    if (share->imageButton) Retarget(*share->imageButton, self(), account.action);
    // Asked on each configuring, which is how a reload after a sign-in changes the button.
    share->changeButtonState(account.bound());
    return cell;
}

std::shared_ptr<ui::TableViewCell> SettingViewController::configureOtherInfoCell(ui::TableView& table, int row) {
    if (row == SETTING_PLAYSETTING_HEADVIEW) return configureHeaderCell(table, 2);
    std::shared_ptr<ui::TableViewCell> cell = cellOfLayout(table, kOtherCellId);
    SetFittedText(dynamic_cast<ui::Label*>(cell->viewWithTag(kTagTitle)), kClearTitle);
    // The tag has the same number, 202, as the container of the switch rows; the cast makes sure
    // that a button was found.
    if (auto* button = dynamic_cast<ui::Button*>(cell->viewWithTag(kTagButton)))
        Retarget(*button, self(), "otherCacheBtnClicked:");
    return cell;
}
