#include "iVistelUI/UserCenter/iPhoneHelpViewController.h"

#include "host/foundation/resources.h"
#include "host/ui/navigation.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI/UserCenter/ShareHelpController.h"
#include "iVistelUI/UserCenter/WebPageViewController.h"

namespace {

constexpr const char* kQuestions = "常见问题说明";
constexpr const char* kShareHelp = "诺维共享说明";
constexpr float kHeaderHeight = 8;

}  // namespace

const fnd::Class& iPhoneHelpViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<iPhoneHelpViewController, BaseTableViewController>("iPhoneHelpViewController");
    return cls;
}

iPhoneHelpViewController::iPhoneHelpViewController(ui::TableViewStyle style) {
    (void)style;  // the list's own style serves both
    const int section = addSection("");
    addItemOnSec(section, kQuestions, true);
    addItemOnSec(section, kShareHelp, true);
}

std::string iPhoneHelpViewController::helpPageURL(const std::string& file) {
    return "file://" + fnd::ResourceBundle::main().directory() + "/Resource/app_help/" + file;
}

void iPhoneHelpViewController::viewDidLoad() {
    BaseTableViewController::viewDidLoad();
    setTitle(fnd::UString(kTitle));
    ui::TableView& table = tableView();
    table.setTableHeaderView(std::make_shared<ui::View>(ui::Rect(0, 0, table.bounds().size.width, kHeaderHeight)));
}

void iPhoneHelpViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    table.deselectRowAtIndexPath(path, false);
    ui::NavigationController* nav = navigationController();
    if (!nav) return;
    if (path.row == 0) {
        AppDelegate* app = AppDelegate::shared();
        std::string layout = app && app->objThemeLib ? app->objThemeLib->xibWebPageView() : "";
        auto page = std::make_shared<WebPageViewController>(layout);
        page->setShowLoading(false);
        page->setTitle(fnd::UString(kQuestions));
        page->setRootURL(helpPageURL("help.htm"));
        page->setUrl(page->rootURL());
        nav->pushViewController(page, true);
        return;
    }
    nav->pushViewController(std::make_shared<ShareHelpController>(), true);
}
