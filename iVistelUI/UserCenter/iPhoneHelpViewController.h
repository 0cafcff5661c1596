// iPhoneHelpViewController: the help menu ("使用帮助") with two topics: the
// common questions, one local page shown in the web page screen, and the
// help for sharing files with computers on the local network
// (ShareHelpController). Both are pushed on the menu's navigation stack.
// The pages ship in the main bundle under Resource/app_help. Main thread.
#pragma once

#include <memory>
#include <string>

#include "iVistelUI/Common/BaseTableViewController.h"

class iPhoneHelpViewController : public fnd::Subclass<iPhoneHelpViewController, BaseTableViewController> {
public:
    static const fnd::Class& class_info();  // "iPhoneHelpViewController"
    static constexpr const char* kTitle = "使用帮助";

    // One section without a title, the two topics with arrows.
    explicit iPhoneHelpViewController(ui::TableViewStyle style = ui::TableViewStyle::plain);

    // The file URL of a help page of the main bundle ("help.htm", "help2.htm", ...).
    static std::string helpPageURL(const std::string& file);

    void viewDidLoad() override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
};
