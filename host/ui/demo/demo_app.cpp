/*
 * Builds a small list-and-detail app on the toolkit's controllers. The launch operation puts the
 * navigation stack from makeDemoRoot in a window and keeps that window in a shared slot. From
 * there a selected row pushes a DetailController, whose buttons show the alert and the form sheet.
 * Buttons reach their controllers by operation name, so each name given to ops.def must match the
 * string passed with the target. The walk script in the header finds views by their text, so the
 * titles and labels here are tied to it.
 */
#include "host/ui/demo/demo_app.h"

#include <string>

#include "host/ui/alert_view.h"
#include "host/ui/application.h"
#include "host/ui/device.h"
#include "host/ui/navigation.h"
#include "host/ui/table_view.h"

namespace ui::demo {
namespace {

const Color kPage = Color::rgba255(236, 240, 245);

std::shared_ptr<Button> make_button(const char* title, Rect frame) {
    auto b = std::make_shared<Button>(frame, ButtonType::custom);
    b->setTitle(fnd::UString(title), ControlStateNormal);
    b->setTitleColor(Color::white(), ControlStateNormal);
    b->setBackgroundColor(Color::rgba255(52, 110, 190));
    b->titleLabel().setFont(Font::bold_system(17));
    return b;
}

std::shared_ptr<Label> make_label(const std::string& text, Rect frame, const Font& font) {
    auto l = std::make_shared<Label>(frame);
    l->setText(fnd::UString(text));
    l->setFont(font);
    l->setBackgroundColor(Color::clear());
    l->setTextColor(Color::white(0.15f));
    return l;
}

// The form sheet's content: a note and a Done button that dismisses it.
class SettingsController : public fnd::Subclass<SettingsController, ViewController> {
public:
    // The class is built once, on the first call, and the same object is returned from then on.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<SettingsController, ViewController>("DemoSettingsController", [](auto& ops) {
            ops.def("done:", [](SettingsController& c) { c.dismissViewControllerAnimated(true); });
        });
        return cls;
    }
    void viewDidLoad() override {
        setTitle(fnd::UString("Settings"));
        view().setBackgroundColor(kPage);
        view().addSubview(make_label("Quality: high", Rect(20, 20, 240, 24), Font::system(17)));
        // shared_from_this needs a controller already held by a shared_ptr, so the target is set
        // here and not in a constructor.
        navigationItem().setRightBarButtonItem(
            std::make_shared<BarButtonItem>(BarButtonSystemItem::done, shared_from_this(), "done:"));
    }
};

class DetailController : public fnd::Subclass<DetailController, ViewController>, public AlertViewDelegate {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<DetailController, ViewController>("DemoDetailController", [](auto& ops) {
            ops.def("showAlert:", [](DetailController& c) { c.show_alert(); });
            ops.def("showForm:", [](DetailController& c) { c.show_form(); });
        });
        return cls;
    }
    // Rows count from 0 and titles from 1: row 0 gives "Channel 1".
    explicit DetailController(int row) : row_(row) { setTitle(fnd::UString("Channel " + std::to_string(row + 1))); }

    void viewDidLoad() override {
        View& v = view();
        v.setBackgroundColor(kPage);
        v.addSubview(make_label("Detail of Channel " + std::to_string(row_ + 1), Rect(20, 20, 280, 30), Font::bold_system(22)));
        // Kept as a member because the alert's answer rewrites it later. It is null until the view
        // has loaded, which is early enough, as the alert is opened from a button made below.
        status_ = make_label("Not played yet", Rect(20, 60, 280, 24), Font::system(16));
        v.addSubview(status_);
        auto alert = make_button("Alert", Rect(20, 110, 130, 44));
        alert->addTarget(shared_from_this(), "showAlert:", ControlEventTouchUpInside);
        v.addSubview(alert);
        auto form = make_button("Form", Rect(170, 110, 130, 44));
        form->addTarget(shared_from_this(), "showForm:", ControlEventTouchUpInside);
        v.addSubview(form);
    }
    // The alert has two buttons, so an index other than the cancel button's means Play. Cancel
    // leaves the label as it was.
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override {
        if (index != alert.cancelButtonIndex()) status_->setText(fnd::UString("Played Channel " + std::to_string(row_ + 1)));
    }

private:
    void show_alert() {
        // shared_from_this gives a base pointer. The cast back to DetailController is what lets it
        // convert to the AlertViewDelegate side of the class.
        auto self = std::static_pointer_cast<DetailController>(shared_from_this());
        auto alert = std::make_shared<AlertView>(fnd::UString("Channel " + std::to_string(row_ + 1)),
                                                 fnd::UString("Play this channel now?"), self, fnd::UString("Cancel"),
                                                 std::vector<fnd::UString>{"Play"});
        alert->show();
    }
    void show_form() {
        // The settings page is wrapped in a navigation controller so that its title and Done item
        // have a bar to appear in. The style has to be set before presenting.
        auto nav = NavigationController::withRoot(std::make_shared<SettingsController>());
        nav->setModalPresentationStyle(ModalPresentationStyle::form_sheet);
        presentViewController(nav, true);
    }
    int row_;
    std::shared_ptr<Label> status_;
};

class ListController : public fnd::Subclass<ListController, ViewController>, public TableViewDataSource, public TableViewDelegate {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<ListController, ViewController>("DemoListController");
        return cls;
    }
    ListController() { setTitle(fnd::UString("Channels")); }

    // The table itself becomes the controller's view. Its frame is only a starting size, since the
    // flexible mask lets it follow its container.
    void loadView() override {
        auto table = std::make_shared<TableView>(Rect(0, 0, 320, 416));
        table->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        auto self = std::static_pointer_cast<ListController>(shared_from_this());
        table->setDataSource(self);
        table->setDelegate(self);
        setView(table);
    }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return kRows; }
    // A reused cell still carries the text of its former row, so the text is set on every call and
    // not just when a cell is made.
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, IndexPath path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("channel");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::default_style, "channel");
        cell->textLabel().setText(fnd::UString("Channel " + std::to_string(path.row + 1)));
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView& table, IndexPath path) override {
        table.deselectRowAtIndexPath(path, true);
        // Outside a navigation controller there is nothing to push on, and the tap only clears the
        // selection.
        if (NavigationController* nav = navigationController())
            nav->pushViewController(std::make_shared<DetailController>(path.row), true);
    }
};

// Holds the window after the launch operation returns. The holder is allocated once and never
// destroyed, so no window is torn down by static destruction at exit.
std::shared_ptr<Window>& launched() {
    static auto* w = new std::shared_ptr<Window>();
    return *w;
}

class DemoAppDelegate : public fnd::Subclass<DemoAppDelegate> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<DemoAppDelegate>("DemoAppDelegate", [](auto& ops) {
            // The true answered here is what lets launchApplication pass on a launch URL.
            ops.def("application:didFinishLaunchingWithOptions:", [](DemoAppDelegate&) {
                auto window = std::make_shared<Window>();
                setRootViewController(*window, makeDemoRoot());
                window->makeKeyAndVisible();
                launched() = window;
                return fnd::Value(true);
            });
        });
        return cls;
    }
};

}  // namespace

// Each call builds a new, independent controller tree.
std::shared_ptr<ViewController> makeDemoRoot() { return NavigationController::withRoot(std::make_shared<ListController>()); }

// Must run before a launch that names "DemoAppDelegate", because the launch looks the class up in
// the table this fills.
void registerDemo() { registerClassByName(DemoAppDelegate::class_info()); }

std::shared_ptr<Window> launchedWindow() { return launched(); }

}  // namespace ui::demo
