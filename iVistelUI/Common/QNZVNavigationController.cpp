/*
 * Builds the app's themed navigation bar, the buttons on it and the controller that carries it.
 * Sizes and images come from the shell's theme, asked for at the time of each call, and the code
 * falls back to defaults while there is no theme. A button is made, wrapped in a bar item and then
 * fitted to its title; changing the title later runs the same fit again. The controller itself
 * comes out of a layout that is registered on the first request.
 */
#include "iVistelUI/Common/QNZVNavigationController.h"

#include "host/ui/color.h"
#include "host/ui/image.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/text.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI/Common/AppShellHost.h"

namespace {

constexpr const char* kLayoutName = "QNZVNavigationBar";

// Returns a copy of the theme's sizes, or a default config without a theme, so callers can read
// fields with no null check.
tagSUIConfig metrics() {
    std::shared_ptr<const ThemeLib> theme = shellThemeLib();
    return theme ? theme->UIC() : tagSUIConfig{};
}

// Caps are cut to whole points, so 12.7 becomes 12. An empty name or an image that isn't found
// gives null, which callers hand on as "no image".
std::shared_ptr<ui::Image> stretchable(const std::string& name, float left_cap, float top_cap) {
    std::shared_ptr<ui::Image> image = name.empty() ? nullptr : ui::Image::imageNamed(name);
    return image ? image->stretchableImageWithLeftCapWidth(int(left_cap), int(top_cap)) : nullptr;
}

bool is_empty(const std::optional<fnd::UString>& title) { return !title || title->utf8().empty(); }

// Null for a null item, an item without a custom view, or one whose view is not a button; callers
// then do nothing. The pointer is borrowed from the item and must not outlive its view.
ui::Button* button_of(ui::BarButtonItem* item) {
    return item ? dynamic_cast<ui::Button*>(item->customView().get()) : nullptr;
}

// Measures in the system font at kTitleFontSize rather than the button's own font, so a button
// showing its title in another size would be fitted wrongly. No title measures 0.
float title_width(const std::optional<fnd::UString>& title) {
    return title ? ui::sizeWithFont(*title, ui::Font::system(QNZVNavigationBar::kTitleFontSize)).width : 0;
}

// A themed button of 50 points by the bar button height: the title and its
// colour, the normal and highlighted backgrounds stretched with the caps.
std::shared_ptr<ui::Button> make_button(const fnd::UString& title, bool back) {
    std::shared_ptr<const ThemeLib> theme = shellThemeLib();
    const tagSUIConfig m = metrics();
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 50, m.fNaviBtnDefHeight));
    button->setTitle(title, ui::ControlStateNormal);
    // Without a theme the button keeps its title but gets no colour or backgrounds, and its height
    // comes from the default config.
    if (!theme) return button;
    if (theme->clrNaviBtnText()) button->setTitleColor(*theme->clrNaviBtnText(), ui::ControlStateNormal);
    const float left = back ? m.fNaviBackBtnLeftCap : m.fNaviBtnLeftCap;
    const float top = back ? m.fNaviBackBtnTopCap : m.fNaviBtnTopCap;
    button->setBackgroundImage(stretchable(back ? theme->imgNaviBackBtnNormal() : theme->imgNaviBtnNormal(), left, top),
                               ui::ControlStateNormal);
    button->setBackgroundImage(stretchable(back ? theme->imgNaviBackBtnDown() : theme->imgNaviBtnDown(), left, top),
                               ui::ControlStateHighlighted);
    return button;
}

}  // namespace

// QNZVNavigationController

const fnd::Class& QNZVNavigationController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<QNZVNavigationController, QNNavigationController>("QNZVNavigationController", [](auto& ops) {
            // Lets callers that ask by selector name reach the C++ method; the orientation arrives
            // as an integer value.
            ops.def("shouldAutorotateToInterfaceOrientation:", [](QNZVNavigationController& self, const fnd::Value& orientation) {
                return self.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation(orientation.int64_value()));
            });
        });
    return cls;
}

bool QNZVNavigationController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const {
    AppShellHost* host = appShellHost();
    // During playback only landscape right is accepted; otherwise both portrait directions are. A
    // missing host counts as not playing.
    if (host && host->isPlaying()) return orientation == ui::InterfaceOrientation::landscape_right;
    return orientation == ui::InterfaceOrientation::portrait ||
           orientation == ui::InterfaceOrientation::portrait_upside_down;
}

std::shared_ptr<ui::BarButtonItem> QNZVNavigationController::createBackButton(const fnd::UString& title) {
    // The controller is the button's target, and shared_from_this needs it to be held by a
    // shared_ptr already, so this can't be called from its constructor.
    return QNZVNavigationBar::createBackButtonForMe(title, shared_from_this(), "backBtnPressed:");
}

void QNZVNavigationController::setBackButtonTitle(const fnd::UString& title, ui::BarButtonItem* item) {
    QNZVNavigationBar::setBackButtonTitle(title, item);
}

// QNZVNavigationBar

const fnd::Class& QNZVNavigationBar::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNZVNavigationBar, QNNavigationBar>("QNZVNavigationBar");
    return cls;
}

QNZVNavigationBar::QNZVNavigationBar() {
    std::shared_ptr<const ThemeLib> theme = shellThemeLib();
    const tagSUIConfig m = metrics();
    // The background is chosen once, at construction, while barHeight reads the theme on every
    // call.
    setImgBK(theme ? stretchable(theme->imgNaviBK(), m.fNaviBKLeftCap, m.fNaviBKTopCap) : nullptr);
}

float QNZVNavigationBar::barHeight() const { return metrics().fNaviDefHeight; }

std::shared_ptr<QNZVNavigationController> QNZVNavigationBar::createControllerForMe() {
    // Registration has to come before the load, since the built-in layout name is the fallback
    // when the theme names none.
    registerQNZVNavigationBarLayout();
    std::shared_ptr<const ThemeLib> theme = shellThemeLib();
    std::optional<std::vector<fnd::Ref>> objects =
        ui::loadLayout(theme && !theme->xibQNZVNavigationBar().empty() ? theme->xibQNZVNavigationBar() : kLayoutName,
                       nullptr);
    if (!objects || objects->empty()) return nullptr;
    // Only the first top-level object counts. If a theme's layout puts something else first, the
    // cast gives null, the same result as a failed load.
    return std::dynamic_pointer_cast<QNZVNavigationController>(objects->front());
}

std::shared_ptr<ui::BarButtonItem> QNZVNavigationBar::createBackButtonForMe(const std::optional<fnd::UString>& title,
                                                                            const fnd::Ref& target,
                                                                            const std::string& action) {
    // A missing or empty title gives no item at all, so callers must expect null.
    if (is_empty(title)) return nullptr;
    std::shared_ptr<ui::Button> button = make_button(*title, true);
    button->addTarget(target, action, ui::ControlEventTouchUpInside);
    auto item = std::make_shared<ui::BarButtonItem>(button);
    // The fit finds the button through the item, so it can only run once the item wraps it.
    adjustBackItemWidth(item.get());
    return item;
}

void QNZVNavigationBar::setBackButtonTitle(const fnd::UString& title, ui::BarButtonItem* item) {
    ui::Button* button = button_of(item);
    if (!button) return;
    // The new title must be set before the fit, which reads it back from the button.
    qn_setBarButtonTitle(*button, title);
    adjustBackItemWidth(item);
}

std::shared_ptr<ui::BarButtonItem> QNZVNavigationBar::createBarButtonForMe(const std::optional<fnd::UString>& title,
                                                                           const std::string& iconNor,
                                                                           const std::string& iconDown,
                                                                           const std::string& iconDisabled,
                                                                           const fnd::Ref& target,
                                                                           const std::string& action) {
    if (is_empty(title)) return nullptr;
    std::shared_ptr<ui::Button> button = make_button(*title, false);
    // The normal icon decides for all three: with iconNor empty, iconDown and iconDisabled are
    // ignored even when given.
    if (!iconNor.empty()) {
        button->setImage(ui::Image::imageNamed(iconNor), ui::ControlStateNormal);
        if (!iconDown.empty()) button->setImage(ui::Image::imageNamed(iconDown), ui::ControlStateHighlighted);
        if (!iconDisabled.empty()) button->setImage(ui::Image::imageNamed(iconDisabled), ui::ControlStateDisabled);
    }
    button->addTarget(target, action, ui::ControlEventTouchUpInside);
    auto item = std::make_shared<ui::BarButtonItem>(button);
    adjustBarItemWidth(item.get());
    return item;
}

void QNZVNavigationBar::setBarButtonTitle(const fnd::UString& title, const std::string& iconNor,
                                          const std::string& iconDown, ui::BarButtonItem* item) {
    ui::Button* button = button_of(item);
    if (!button) return;
    qn_setBarButtonTitle(*button, title, iconNor, iconDown);
    adjustBarItemWidth(item);
}

void QNZVNavigationBar::adjustBackItemWidth(ui::BarButtonItem* item) {
    ui::Button* button = button_of(item);
    if (!button) return;
    const tagSUIConfig m = metrics();
    // Measures the normal-state title, whatever state the button is in, and passes the theme's
    // maximum width for back buttons.
    qn_fitBackButtonWidth(*button, title_width(button->titleForState(ui::ControlStateNormal)), m.fNaviBackBtnLeftCap,
                          m.fNaviBackBtnMaxWidth);
}

void QNZVNavigationBar::adjustBarItemWidth(ui::BarButtonItem* item) {
    ui::Button* button = button_of(item);
    if (!button) return;
    const tagSUIConfig m = metrics();
    // Unlike the back button's fit, this one measures the title currently showing and also passes
    // the default button height.
    qn_fitBarButtonWidth(*button, title_width(button->currentTitle()), m.fNaviBtnDefHeight, m.fNaviBtnLeftCap,
                         m.fNaviBtnMaxWidth);
}

void registerQNZVNavigationBarLayout() {
    // The static's initialiser runs once, so createControllerForMe can call this every time
    // without registering the layout again.
    static const bool registered = [] {
        ui::registerLayout(kLayoutName, [](ui::LayoutLoader& loader) {
            // Passing the bar class makes the controller use this bar; adding it as the only
            // top-level object puts it where createControllerForMe looks.
            auto nav = loader.make<QNZVNavigationController>(QNZVNavigationBar::class_info());
            nav->becomeOwnDelegate();
            loader.addTopLevel(nav);
        });
        return true;
    }();
    (void)registered;
}
