/*
 * Runs the channel screen: it reads the channel list from the module, makes one grid controller
 * per channel, and shows one of them at a time in a container view. A channel's index is its place
 * in arrayChannelTitles_, its key in channelContextDictionary_ and the number the picker reports,
 * so the three must stay in step. Changes of channel go through switchFromChannel, which swaps the
 * grids, redraws the title button and records the new index, with -1 standing for no channel. The
 * list may still be empty when the screen is made, so loading the view and showing the tab both
 * try to read it again.
 */
#include "iVistelUI/Channel/iPhoneChannelViewController.h"

#include <algorithm>
#include <cctype>

#include "QN/QNFramework.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/foundation/notification_center.h"
#include "host/ui/image.h"
#include "host/ui/layout.h"
#include "host/ui/navigation.h"
#include "host/ui/text.h"
#include "iVistelUI/Search/iPhoneSearchViewControllerList.h"

void registerChannelScreenLayout();

namespace {

using fnd::Value;

constexpr const char* kTitlePosterResponse = "rspChannelTitlePoster:";
constexpr const char* kNetworkResponse = "onNetworkChanged:";
constexpr float kTitleFontSize = 20;
constexpr float kTitleExtraWidth = 40;

// A type value names icon files only when it is plain lower-case letters, digits, '_' and '-'.
bool IsIconName(const std::string& type) {
    // The type becomes part of a file name, so "tv_2" passes while an empty one, or one with a
    // slash, dot or space, does not. The unsigned char matters: the character functions are
    // undefined for negative values, which plain char can give for bytes above 127.
    return !type.empty() && std::all_of(type.begin(), type.end(), [](unsigned char c) {
        return std::islower(c) || std::isdigit(c) || c == '_' || c == '-';
    });
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

}  // namespace

const fnd::Class& iPhoneChannelViewController::class_info() {
    using Self = iPhoneChannelViewController;
    // The module's replies and the controls' taps reach the screen by these names. The two
    // response names are shared constants, so that registering, removing and defining a handler
    // use the same text.
    static const fnd::Class cls = fnd::Class::make<Self, ui::ViewController>("iPhoneChannelViewController", [](auto& ops) {
        ops.def("init", [](Self& self) { self.init(); });
        ops.def(kTitlePosterResponse, &Self::rspChannelTitlePoster);
        ops.def(kNetworkResponse, &Self::onNetworkChanged);
        ops.def("onSearchClicked:", [](Self& self) { self.onSearchClicked(); });
        ops.def("onChannelTypeClicked:", [](Self& self) { self.onChannelTypeClicked(); });
        ops.def("currentTypeScolllToTop:", [](Self& self) { self.currentTypeScolllToTop(); });
        ops.def("switchToChannelWithTitle:", [](Self& self, const Value& title) {
            return Value(self.switchToChannelWithTitle(title.text()));
        });
        ops.def("setEnterFromRecommand:", [](Self& self, const Value& v) { self.setEnterFromRecommand(v.bool_value()); });
        ops.def("setNavigationBar:", [](Self& self, const Value& v) { self.navigationBar_ = v.object_as<ui::Control>(); });
        ops.def("setChannelTypeButton:", [](Self& self, const Value& v) {
            self.channelTypeButton_ = v.object_as<CustomButton>();
        });
        ops.def("setChannelContentContainerView:", [](Self& self, const Value& v) {
            self.channelContentContainerView_ = v.object_as<ui::View>();
        });
    });
    return cls;
}

iPhoneChannelViewController::iPhoneChannelViewController() : Subclass(std::string(kLayoutName)) {
    static const bool registered = (registerChannelScreenLayout(), true);
    (void)registered;
}

iPhoneChannelViewController::~iPhoneChannelViewController() {
    // Without init nothing was registered, so there is nothing to take back.
    if (!initialised_) return;
    fnd::NotificationCenter::default_center().remove_observer(this);
    qn_protoUnregHandlerOf(*this, kTitlePosterResponse);
    qn_protoUnregHandlerOf(*this, kNetworkResponse);
}

// Runs its body once, whether called by name or from viewDidLoad. It cannot be part of the
// constructor, because shared_from_this and weak_from_this need an object already owned by a
// shared pointer.
void iPhoneChannelViewController::init() {
    if (initialised_) return;
    initialised_ = true;
    // The handler is registered before the channels are read, because reading them sends the icon
    // requests whose replies it receives.
    qn_protoRegHandlerOf(*this, kTitlePosterResponse);
    readChannelTitles();
    std::weak_ptr<iPhoneChannelViewController> weak =
        std::static_pointer_cast<iPhoneChannelViewController>(shared_from_this());
    fnd::NotificationCenter::default_center().add_observer(
        kTabShownNotification, nullptr,
        [weak](const fnd::Notification& note) {
            // The observer holds the screen weakly, so the notification centre does not keep it
            // alive. The last argument names the screen as owner, which is what the destructor
            // removes by.
            if (auto self = weak.lock()) self->channelViewWillShow(note.object());
        },
        this);
    qn_protoRegHandlerOf(*this, kNetworkResponse);
}

// Appends records and counts from 0, so it must be called only while arrayChannelTitles_ is empty;
// otherwise the new grids would take the keys of the old ones. Each record holds, in order, title,
// normal icon address, selected icon address and type value. An empty list leaves everything as it
// was, ready for another try.
void iPhoneChannelViewController::readChannelTitles() {
    const Value channels = qn_protoCallGet("getChannelTitles:", Value());
    int i = 0;
    for (const Value& record : channels.items()) {
        ChannelTypeInfo info;
        info.title = record.at(0).text();
        info.normalIconUrl = record.at(1).text();
        info.selectedIconUrl = record.at(2).text();
        info.typeValue = record.at(3).text();
        info.normalIconImage = getChannelBarImage(info.normalIconUrl, info.typeValue, i, false);
        info.selectedIconImage = getChannelBarImage(info.selectedIconUrl, info.typeValue, i, true);
        arrayChannelTitles_.push_back(info);
        auto grid = ChannelContentController::create(i, info.typeValue);
        grid->setDelegate(weak_from_this());
        channelContextDictionary_[i] = ChannelContentObject{grid};
        ++i;
    }
}

std::shared_ptr<ui::Image> iPhoneChannelViewController::getChannelBarImage(const std::string& url,
                                                                           const std::string& typeValue, int index,
                                                                           bool selected) {
    // Lower case comes first because IsIconName refuses capitals. "Movie" with selected set gives
    // "app_bottom_movie_clicked.png".
    const std::string type = Lower(typeValue);
    std::shared_ptr<ui::Image> image;
    if (IsIconName(type)) {
        const std::string file = "app_bottom_" + type + (selected ? "_clicked.png" : "_normal.png");
        // The request carries the index and the selected flag so that the reply can say which icon
        // it is for. The method does not wait for that reply: it returns a named image now, and
        // rspChannelTitlePoster replaces it later.
        qn_protoCallGet("requestChannelTitlePoster:",
                        Value::array({Value(url), Value(file), Value(index), Value(selected)}));
        image = qn_imageNamed(file);
    }
    // The placeholder serves both a type that is no icon name and a type with no image of its own.
    return image ? image : qn_imageNamed(selected ? "app_bottom_unknow_clicked" : "app_bottom_unknow_normal");
}

// The reply holds index, selected flag, status and file path, and only status 0 is used. For
// example, index 5 with the flag set replaces the selected icon of channel 5, and an open picker
// redraws row 1, column 1. With no picker open the new image simply waits in the array. An
// unreadable file or an index out of range changes nothing.
void iPhoneChannelViewController::rspChannelTitlePoster(const Value& reply) {
    if (reply.at(2).int_value() != 0) return;
    const int index = reply.at(0).int_value();
    std::shared_ptr<ui::Image> image = ui::Image::imageWithContentsOfFile(reply.at(3).text());
    if (!image || index < 0 || index >= numOfChannelTitles()) return;
    ChannelTypeInfo& info = arrayChannelTitles_[index];
    (reply.at(1).bool_value() ? info.selectedIconImage : info.normalIconImage) = image;
    if (channelTypeController_) channelTypeController_->reloadTypeImageAtIndex(index);
}

ChannelContentController* iPhoneChannelViewController::gridOfChannel(int index) const {
    // A lookup with find leaves the dictionary alone; operator[] would add an empty entry for an
    // unknown index such as -1.
    auto it = channelContextDictionary_.find(index);
    return it == channelContextDictionary_.end() ? nullptr : it->second.channelContentViewController.get();
}

// The pointer leads into arrayChannelTitles_ itself, so use it at once and do not keep it.
const ChannelTypeInfo* iPhoneChannelViewController::channelTitleAtIndex(int index) const {
    return index >= 0 && index < numOfChannelTitles() ? &arrayChannelTitles_[index] : nullptr;
}

void iPhoneChannelViewController::viewDidLoad() {
    init();  // a screen made without the plain init still gets its grids
    // The module has its channels only after the main frame: an earlier screen reads them when it shows.
    if (arrayChannelTitles_.empty()) readChannelTitles();
    if (channelTypeButton_) {
        CustomButton& button = *channelTypeButton_;
        button.imageUpNormal = qn_imageNamed("type_up_normal");
        button.imageUpHighlighted = qn_imageNamed("type_up_highlighted");
        button.imageDownNormal = qn_imageNamed("type_down_normal");
        button.imageDownHighlighted = qn_imageNamed("type_down_highlighted");
        ui::Size down = button.imageDownHighlighted ? button.imageDownHighlighted->size() : ui::Size{0, 0};
        // The image is drawn at half its size: 40 by 20 becomes 20 by 10. A missing image gives
        // zero, and the button's width is then the title's alone.
        button.setSizeImage(ui::Size{down.width / 2, down.height / 2});
    }
    if (!enterFromRecommand_) {
        // After an unload, currSelectChannel_ still holds the channel that was showing. Passing it
        // as both from and to would stop at the equality check, so -1 is passed as from and the
        // grid goes into the new container.
        if (isViewUnload_) switchFromChannel(-1, currSelectChannel_);
        else switchFromChannel(currSelectChannel_, 0);
    }
    isViewUnload_ = false;
    // The flag opens the picker once. It is cleared even when the network status keeps the picker
    // shut, so a later load of the view does not open it.
    if (extratTypeView_) {
        if (channel_grid::NetworkStatus() != 0) onChannelTypeClicked();
        extratTypeView_ = false;
    }
    if (navigationBar_)
        navigationBar_->addTarget(shared_from_this(), "currentTypeScolllToTop:", ui::ControlEventTouchUpInside);
}

void iPhoneChannelViewController::viewDidUnload() {
    navigationBar_.reset();
    channelTypeButton_.reset();
    channelContentContainerView_.reset();
    if (channelTypeController_) channelTypeController_->setDelegate({});
    // currSelectChannel_ is left alone on purpose: with this flag set, the next viewDidLoad brings
    // the same channel back.
    isViewUnload_ = true;
}

// Does nothing when the channel is unchanged or to is -1. The old grid is told before its view is
// taken out, and its view is touched only if loaded, since asking for it would build it. An index
// with no channel gives an empty title and no grid, yet is still recorded as current.
void iPhoneChannelViewController::switchFromChannel(int from, int to) {
    if (from == to || to == -1) return;
    if (ChannelContentController* old = from == -1 ? nullptr : gridOfChannel(from)) {
        old->viewWillRemove();
        if (old->isViewLoaded()) old->view().removeFromSuperview();
    }
    const ChannelTypeInfo* info = channelTitleAtIndex(to);
    if (channelTypeButton_) {
        CustomButton& button = *channelTypeButton_;
        const fnd::UString title(info ? info->title : std::string());
        button.setTitle(title, ui::ControlStateNormal);
        button.setTitle(title, ui::ControlStateSelected);
        // The title is measured in the bold font at kTitleFontSize, so the button's own title font
        // has to match for the width to fit.
        button.setSizeTitle(ui::sizeWithFont(title, ui::Font::bold_system(kTitleFontSize)));
        ui::Rect frame = button.frame();
        frame.size.width = button.sizeTitle().width + button.sizeImage().width;
        button.setFrame(frame);
        if (std::shared_ptr<ui::View> bar = button.superview()) {
            const ui::Size outer = bar->bounds().size;
            frame = button.frame();
            // The position is worked out before the extra width is added. With a 60-point title
            // and a 10-point image in a 320-point bar, x is (320 - 70) / 2 = 125 and the final
            // width is 70 + 40 = 110.
            button.setFrame(ui::Rect((outer.width - frame.size.width) * 0.5f, (outer.height - frame.size.height) * 0.5f,
                                     frame.size.width + kTitleExtraWidth, frame.size.height));
        }
        button.resetButtonImage(false);
    }
    ChannelContentController* grid = gridOfChannel(to);
    if (grid && channelContentContainerView_) {
        grid->view().setFrame(channelContentContainerView_->bounds());
        // view() gives a reference, while addSubview takes shared ownership, so the owning pointer
        // is fetched from the view itself.
        channelContentContainerView_->addSubview(std::static_pointer_cast<ui::View>(grid->view().shared_from_this()));
    }
    // The index is recorded before viewWillAdded, so that if the grid calls back into this screen
    // it finds the new channel as the current one.
    currSelectChannel_ = to;
    if (grid) grid->viewWillAdded();
}

bool iPhoneChannelViewController::switchToChannelWithTitle(const std::string& title) {
    int found = -1;
    // The loop runs to the end, so if two channels share a title the later one is chosen.
    for (int i = 0; i < numOfChannelTitles(); ++i)
        if (arrayChannelTitles_[i].title == title) found = i;
    if (found == -1) return false;
    if (currSelectChannel_ == -1) {
        currSelectChannel_ = found;
        // Loading the view connects the title button and the container; without them the switch
        // below would record the channel but show nothing.
        if (!isViewLoaded()) view();
        // Back to -1, or the switch would see from equal to to and return at once.
        currSelectChannel_ = -1;
    }
    switchFromChannel(currSelectChannel_, found);
    return true;
}

void iPhoneChannelViewController::selectedChannelTitle(int index) {
    switchFromChannel(currSelectChannel_, index);
    onTypeBackgroundOneFingerOneTap();
}

// The title button works as a toggle: with a picker open, a second tap closes it.
void iPhoneChannelViewController::onChannelTypeClicked() {
    if (channelTypeController_) {
        onTypeBackgroundOneFingerOneTap();
        return;
    }
    if (channelTypeButton_) channelTypeButton_->resetButtonImage(true);
    auto picker = std::make_shared<ChannelTypeViewController>();
    picker->setDelegate(std::static_pointer_cast<iPhoneChannelViewController>(shared_from_this()));
    // The selection is set before picker->view() is first asked for, because that loads the grid,
    // which marks and scrolls to the current channel.
    picker->setCurrentSelect(currSelectChannel_);
    channelTypeController_ = picker;
    picker->view().setFrame(view().bounds());
    view().addSubview(std::static_pointer_cast<ui::View>(picker->view().shared_from_this()));
    // This comes last, after the picker has its final frame, and moves the panel down below the
    // bar.
    picker->setContentView(ui::Rect());
}

void iPhoneChannelViewController::onTypeBackgroundOneFingerOneTap() {
    if (channelTypeButton_) channelTypeButton_->resetButtonImage(false);
    // The move empties the member first, so a repeated call finds no picker and stops. The local
    // pointer keeps the picker alive until its view is out and its delegate is cleared.
    std::shared_ptr<ChannelTypeViewController> picker = std::move(channelTypeController_);
    if (!picker) return;
    if (picker->isViewLoaded()) picker->view().removeFromSuperview();
    picker->setDelegate({});
}

void iPhoneChannelViewController::channelViewWillShow(const fnd::Ref& navigation) {
    // The notification names the navigation controller being shown, and those of other tabs are
    // ignored.
    if (!navigation || navigation.get() != navigationController()) return;
    if (arrayChannelTitles_.empty()) {
        // The module has its channels only after the main frame: a screen shown before reads them now.
        readChannelTitles();
        if (!arrayChannelTitles_.empty() && isViewLoaded()) {
            // With no channels yet, an earlier load may have recorded channel 0 without a grid to
            // show. The switch therefore starts from -1, and max turns a still unset -1 into
            // channel 0.
            const int shown = std::max(currSelectChannel_, 0);
            currSelectChannel_ = -1;
            switchFromChannel(-1, shown);
        }
    }
    // While firstLoaded_ is set, a show only clears it. Later shows are passed on to the current
    // grid.
    if (firstLoaded_) {
        firstLoaded_ = false;
        return;
    }
    if (ChannelContentController* grid = gridOfChannel(currSelectChannel_)) grid->channelViewWillShow();
}

Value iPhoneChannelViewController::onNetworkChanged(const Value& status) {
    const int network = status.at(0).int_value();
    // Only the grid on screen is told that the network is back. The status is returned unchanged.
    if (network == 1 || network == 2)
        if (ChannelContentController* grid = gridOfChannel(currSelectChannel_)) grid->networkChangeToReachbly();
    return status;
}

void iPhoneChannelViewController::currentTypeScolllToTop() {
    if (ChannelContentController* grid = gridOfChannel(currSelectChannel_)) grid->scrollToTop();
}

void iPhoneChannelViewController::onSearchClicked() {
    // A screen outside a navigation controller has nowhere to push the search, so the tap does
    // nothing.
    if (ui::NavigationController* nav = navigationController())
        nav->pushViewController(iPhoneSearchViewControllerList::create(), true);
}
