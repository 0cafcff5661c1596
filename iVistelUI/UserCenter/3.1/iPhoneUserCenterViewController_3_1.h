// iPhoneUserCenterViewController_3_1: the user-centre tab. One list of five
// sections: the member card (an invitation to sign in, or the member's
// avatar, name, VIP level and validity), the row of three entries (cloud
// space, shared computers, Wi-Fi transfer), the user's lists (play history,
// favourites), the service rows (settings, feedback, "版权信息", "免责声明")
// and, while signed in, the logout button. Every entry pushes its screen on
// the tab's navigation controller; the Wi-Fi transfer screen is presented
// modally over the tab container.
//
// The member state comes from the account module (module 9) through the
// protocol centre: read again on every appearance, set by a sign-in
// ("rspLoginResult:" or the login form's delegate call) and cleared by a
// confirmed logout. Built from the layout of its class name; its cells come
// from the layouts named by their reuse identifiers. Main thread, but the
// signed-out card's background picture, read on a global queue.
#pragma once

#include <memory>
#include <string>

#include "host/foundation/value.h"
#include "host/ui/control.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/table_view.h"
#include "host/ui/view_controller.h"
#include "iVistelUI/UserCenter/iPhoneLoginViewController.h"

// The signed-out member card: background, default avatar (a tap on it signs
// in) and the login button (tag 201); both reach the screen's
// "settingSwitchClicked:" with a button of tag 201.
class UserCenterLoginCell : public fnd::Subclass<UserCenterLoginCell, ui::TableViewCell> {
public:
    static const fnd::Class& class_info();  // "UserCenterLoginCell"
    static constexpr int kLoginTag = 201;

    explicit UserCenterLoginCell(std::string reuseIdentifier)
        : Subclass(ui::TableViewCellStyle::default_style, std::move(reuseIdentifier)) {}
    // The avatar's tap recogniser; the layout calls it once its views are set.
    void _init();
    void avatarButtonClicked();
    void loginButtonClicked(const fnd::Ref& sender);

    std::shared_ptr<ui::ImageView> userBackgroundImageView, userUserImageView, maskImageView;
    std::shared_ptr<ui::View> maskView;
    std::shared_ptr<ui::ViewController> myViewController;

private:
    void send(const fnd::Ref& button);
};

// The signed-in member card; the screen also finds its name (202), validity
// (203), spare (204) and VIP picture (205) views by tag.
class UserCenterLogoutCell : public fnd::Subclass<UserCenterLogoutCell, ui::TableViewCell> {
public:
    static const fnd::Class& class_info();  // "UserCenterLogoutCell"

    explicit UserCenterLogoutCell(std::string reuseIdentifier)
        : Subclass(ui::TableViewCellStyle::default_style, std::move(reuseIdentifier)) {}

    std::shared_ptr<ui::ImageView> userBackgroundImageView, userUserImageView, userVipImageView;
    std::shared_ptr<ui::Label> userNameLabel, userExpiresLabel, userLeftDaysLabel;
};

class iPhoneUserCenterViewController_3_1
    : public fnd::Subclass<iPhoneUserCenterViewController_3_1, ui::ViewController>,
      public ui::TableViewDataSource,
      public ui::TableViewDelegate,
      public LoginViewControllerDelegate {
public:
    static const fnd::Class& class_info();  // "iPhoneUserCenterViewController_3_1", outlets, actions, responses
    static constexpr const char* kLayoutName = "iPhoneUserCenterViewController_3_1";
    static constexpr const char* kLoginCellId = "UserCenterLoginCell_3_1";
    static constexpr const char* kLogoutCellId = "UserCenterLogoutCell_3_1";
    static constexpr const char* kEntriesCellId = "SettingSwitchCell_3_1";
    static constexpr const char* kInfoCellId = "UserCenterCell";
    static constexpr const char* kLogoutButtonCellId = "UserCenterLoginoutButtonCell";
    // Buttons that reach settingSwitchClicked:, by tag.
    enum Entry { kEntryFarcel = 0, kEntryShare = 1, kEntryWifi = 2, kEntryLogin = 201 };
    // Views of the cells, by tag.
    enum Tag {
        kTagInfoLabel = 101, kTagInfoIcon = 102,
        kTagName = 202, kTagValidity = 203, kTagSpare = 204, kTagVip = 205,
        kTagDaysLine = 10000,
    };
    static constexpr int kModuleUser = 9, kModuleCloud = 13;
    static constexpr int kPageType = 10;
    static constexpr float kBounceOffset = 60;
    static constexpr const char* kNoNetwork = "当前网络未连接，无法使用该功能，请连接网络后重试";
    static constexpr const char* kWifiNoNetwork = "网络未连接，该功能不可用。";
    static constexpr const char* kWifiCellular = "网络处于3G状态，该功能不可用。";
    static constexpr const char* kLogoutPrompt = "真的就这样退出了吗？";

    iPhoneUserCenterViewController_3_1();
    ~iPhoneUserCenterViewController_3_1() override;

    // Life cycle.
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // The member state.
    void onLoginSuccess();
    void rspLoginResult(const fnd::Value& answer);
    void rspUserBackgroundPoster(const fnd::Value& path);
    void onLoginFinished(bool success, int tag) override;

    // Actions.
    void settingSwitchClicked(const fnd::Value& sender);
    void userLogin();
    void onLogoutBtnClicked();
    void settingBtnClicked() { enterSetting(); }

    // Entries.
    void enterPlayerHistory();
    void enterFavoriate();
    void enterMovieUpdate();
    void enterSetting();
    void enterFeedBack();
    void enterVerisonInfo();
    void enterCommit();
    void enterShare();
    void enterFarcel();
    void enterWebTrans();

    // The table.
    int numberOfSectionsInTableView(ui::TableView& table) override;
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<float> tableViewHeightForHeaderInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // What the tests read.
    bool isLogin() const { return _isLogin; }
    const std::string& name() const { return _name; }
    const std::string& vipLevelImage() const { return _strVipLevelImage; }
    const std::string& expireDate() const { return _expireDate; }
    const std::string& userPosterPath() const { return _userPosterPath; }

    // Outlet of the layout.
    std::shared_ptr<ui::TableView> _tableView;

private:
    std::shared_ptr<ui::TableViewCell> cellOfLayout(ui::TableView& table, const char* identifier);
    std::shared_ptr<ui::TableViewCell> configureLoginCell(ui::TableView& table);
    std::shared_ptr<ui::TableViewCell> configureJumpOtherModleCell(ui::TableView& table);
    std::shared_ptr<ui::TableViewCell> configureInfoCell(ui::TableView& table, ui::IndexPath path);
    std::shared_ptr<ui::TableViewCell> configureLogoutSection(ui::TableView& table, int row);
    void showSignedOutBackground(const std::shared_ptr<UserCenterLoginCell>& cell);
    void showValidity(UserCenterLogoutCell& cell);
    void push(std::shared_ptr<ui::ViewController> page);
    void pushLogin(int tag);
    void reload();

    std::shared_ptr<iPhoneUserCenterViewController_3_1> self();

    bool _isLogin = false;
    bool _isFarcelLogin = false;
    bool registered_ = false;
    std::weak_ptr<fnd::Object> tabsObserver_;  // the tab container watching the table's offset
    std::string _picFileName;
    std::string _name;
    std::string _nickName;
    std::string _strVipLevelImage;
    std::string _expireDate;
    std::string _userPosterPath;
};

// The screen's class under its name in the view toolkit's registry (the tab
// container makes its user-centre page by that name) and its layouts.
void registerUserCenterScreen();
void registerUserCenterLayouts();
