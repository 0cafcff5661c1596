// SettingViewController: the settings screen the user centre pushes. One
// list of four sections: the player's switches (the member ad skip, shown
// only to a signed-in member, skipping the opening, gestures with their
// help text), the two microblog accounts the share sheet posts to (bind or
// unbind), the clearing of the play cache, and a spacer.
//
// A switch takes effect at once: the value goes to the settings module
// through the protocol centre, the opening and gesture switches are also
// mirrored into the user defaults (read again by the app at start and on
// every return to the foreground), and then the player layer is told, so an
// open player follows. Switch values and account states are read each time
// a row is configured; the member row is decided once per loading of the
// view. Clearing asks first and then empties the engine's play cache; the
// downloads stay.
//
// Built from the layout "SettingViewController" (title bar with "返回" and
// the table); its rows come from "SettingSwichCell", "SettingGestureCell",
// "SettingShareCell" and "SettingOtherCell", each the layout's last object
// and reused under its layout's name. Main thread.
#pragma once

#include <memory>
#include <string>

#include "host/foundation/value.h"
#include "host/ui/control.h"
#include "host/ui/controls.h"
#include "host/ui/table_view.h"
#include "host/ui/view_controller.h"
#include "iVistelUI/MyShare/UI/TCWeiboMananger.h"

struct SettingSwitchRow;

class SettingViewController : public fnd::Subclass<SettingViewController, ui::ViewController>,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public TCWeiboAuthDelegate {
public:
    static const fnd::Class& class_info();  // "SettingViewController", outlets, actions, sign-in callbacks
    static constexpr const char* kLayoutName = "SettingViewController";
    static constexpr const char* kHeaderCellId = "CELL";
    static constexpr const char* kSwitchCellId = "SettingSwichCell";
    static constexpr const char* kGestureCellId = "SettingGestureCell";
    static constexpr const char* kShareCellId = "SettingShareCell";
    static constexpr const char* kOtherCellId = "SettingOtherCell";
    // Views of the row layouts, by tag.
    enum Tag { kTagTitle = 201, kTagContainer = 202, kTagButton = 202, kTagHelpText = 203, kTagHeaderLabel = 200 };
    static constexpr int kAbsentRow = -999;
    static constexpr const char* kClearPrompt = "您确定要清除所有缓存吗？";
    static constexpr const char* kClearNote = "(该操作不会清除您已下载的影片)";
    static constexpr const char* kCleared = "清除完毕！";

    SettingViewController();

    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }

    // Switch actions (the switch as sender) and the changes they make.
    void playerNoAdSwitched(const fnd::Value& sender);
    void playerJumpAdSwitched(const fnd::Value& sender);
    void playerGestureSwitched(const fnd::Value& sender);
    void changeNoAdSetting(bool on);
    void changeJumpAdSetting(bool on);
    void changeGestureSetting(bool on);

    // Button actions (the button as sender).
    void sinaBtnClicked(const fnd::Value& sender);
    void tencentBtnClicked(const fnd::Value& sender);
    void otherCacheBtnClicked();
    void clearCache();
    void backBtnClicked();

    // A microblog sign-in succeeded: the first service's page, the second's manager.
    void engineDidLogIn(const fnd::Value& engine);
    void DidAuthFinished(WeiboEngine& engine) override;

    // The nearest table cell holding the view; null when none does.
    static ui::TableViewCell* getTableViewCell(ui::View* view);

    // The table.
    int numberOfSectionsInTableView(ui::TableView& table) override;
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

    // The rows of section 0, as the member state set them.
    int nsLogin = 0;
    int SETTING_PLAYSETTING_HEADVIEW = 0;
    int SETTING_PLAYSETTING_NO_AD_POS = 1;
    int SETTING_PLAYSETTING_JUMPHEAD_POS = 1;
    int SETTING_PLAYSETTING_GESTURE_POS = 2;
    int SETTING_SECTION_PLAYSETTING_COUNT = 3;

    // Outlet of the layout.
    std::shared_ptr<ui::TableView> contentTableView;

private:
    std::shared_ptr<ui::TableViewCell> cellOfLayout(ui::TableView& table, const char* identifier);
    std::shared_ptr<ui::TableViewCell> configureHeaderCell(ui::TableView& table, int section);
    std::shared_ptr<ui::TableViewCell> configurePlayerInfoCell(ui::TableView& table, int row);
    std::shared_ptr<ui::TableViewCell> configureShareInfoCell(ui::TableView& table, int row);
    std::shared_ptr<ui::TableViewCell> configureOtherInfoCell(ui::TableView& table, int row);
    std::shared_ptr<ui::TableViewCell> configureSwitchCell(ui::TableView& table, const SettingSwitchRow& row);
    void changeSetting(const SettingSwitchRow& row, bool on);
    void unbound(const fnd::Value& sender);
    void reload();
    std::shared_ptr<SettingViewController> self();
};

// The screen's layouts.
void registerSettingLayouts();
