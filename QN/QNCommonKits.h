// QNCommonKits: the screens' one entry to the framework's services (the
// object register, the callback timers, the progress box and the message
// boxes of the framework singleton) and the kit's small utilities: size
// texts, text and address tests, colours, web and store links, device and
// app facts; and, with the view kit (library qn_ui), loading animations,
// image tips and table footers. Class operations only.
//
// A service the singleton has not made leaves its operations doing nothing
// and answering nil or 0; the app never makes the object register.
// Main thread only, like the services behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/foundation/ustring.h"
#include "host/foundation/value.h"
#include "host/ui/geometry.h"
#include "QN/QNCTimer.h"
#include "QN/QNColor.h"

namespace ui {
class AlertViewDelegate;
class ImageView;
class NavigationController;
class TableView;
class TableViewDataSource;
class View;
class ViewController;
}  // namespace ui
class QNAlertView;

class QNCommonKits {
public:
    QNCommonKits() = delete;

    // Size texts, 1 KB = 1024 bytes: "%uB" below 1 KB, then KB, MB and from
    // 1 GB on GB, with one decimal ("1.5KB") or two ("1.50KB").
    static std::string stringWithFileSize1(uint64_t size);
    static std::string stringWithFileSize(uint64_t size);
    // True for none, the empty text and a text of only tab, line feed, carriage return and space.
    static bool isEmptyString(std::optional<std::string_view> text);
    // At least four parts between dots, each of digits only with a value up
    // to 255; an empty part counts 0, and further parts are allowed.
    static bool isIpValid(std::optional<std::string_view> text);
    // Red, green and blue modulo 256 over 255; alpha as given.
    static QNColor UIColorByR(int red, int green, int blue, float alpha);

    // Opens the address in the browser, "http://" put in front of an address
    // without a scheme; true when opened (the host opens http and https only).
    static bool stepInWebSite(std::string_view address);
    // Opens the store's review page of the app ("itms-apps://" on the store
    // host of the service hosts); true when opened, which the host's browser
    // never does for that scheme.
    static bool gotoAppstoreForRating(std::string_view appId);

    // Device and app facts.
    static bool deviceIsLowPerformance();  // by the machine name's generation
    static bool deviceIsRetina();          // a screen scale above 1
    static std::string getIOSVersion();
    static bool iosVersionBelow5();        // the version's first character, read as a number
    static std::string getAppVersion();    // the main bundle's "CFBundleVersion"
    // The client's peer id, from the source the logic layer installs at its
    // start; "" until then.
    static std::string getPeerid();
    static void setPeeridSource(std::function<std::string()> source);

    // The singleton's callback timers.
    static void setTimer(uint32_t nTimerID, double interval, bool repeats, QNCTimerFunc pCFunc, void* pUserData);
    static void killTimer(uint32_t nTimerID);

    // The singleton's object register.
    static uint64_t registerObject(const fnd::Value& obj);
    static void unregisterObject(uint64_t regID);
    static fnd::Value getObjectByRegID(uint64_t regID);
    static fnd::Value popObjectByRegID(uint64_t regID);

    // The view kit (qn_ui) from here on.
    using Text = std::optional<fnd::UString>;  // none is nil
    using Delegate = std::shared_ptr<ui::AlertViewDelegate>;
    using Buttons = std::vector<fnd::UString>;

    // The message boxes, "提示" and the one button "确定" unless given; no
    // tag (0), no delegate, no offset and no time-out unless given.
    static void MessageBox(Text message) { MessageBox(message, kTitle(), 0, nullptr, kButtons(), {}, 0); }
    static void MessageBox(Text message, Text title) { MessageBox(message, title, 0, nullptr, kButtons(), {}, 0); }
    static void MessageBox(Text message, double timeOut) { MessageBox(message, kTitle(), 0, nullptr, kButtons(), {}, timeOut); }
    static void MessageBox(Text message, ui::Point offset) { MessageBox(message, kTitle(), 0, nullptr, kButtons(), offset, 0); }
    static void MessageBox(Text message, Text title, ui::Point offset) {
        MessageBox(message, title, 0, nullptr, kButtons(), offset, 0);
    }
    static void MessageBox(Text message, ui::Point offset, double timeOut) {
        MessageBox(message, kTitle(), 0, nullptr, kButtons(), offset, timeOut);
    }
    static void MessageBox(Text message, Text title, int tag, const Delegate& delegate) {
        MessageBox(message, title, tag, delegate, kButtons(), {}, 0);
    }
    static void MessageBox(Text message, Text title, int tag, const Delegate& delegate, ui::Point offset) {
        MessageBox(message, title, tag, delegate, kButtons(), offset, 0);
    }
    static void MessageBox(Text message, Text title, int tag, const Delegate& delegate, const Buttons& buttons) {
        MessageBox(message, title, tag, delegate, buttons, {}, 0);
    }
    static void MessageBox(Text message, Text title, int tag, const Delegate& delegate, const Buttons& buttons,
                           ui::Point offset) {
        MessageBox(message, title, tag, delegate, buttons, offset, 0);
    }
    static void MessageBox(Text message, Text title, int tag, const Delegate& delegate, const Buttons& buttons,
                           double timeOut) {
        MessageBox(message, title, tag, delegate, buttons, {}, timeOut);
    }
    static void MessageBox(Text message, Text title, int tag, const Delegate& delegate, const Buttons& buttons,
                           ui::Point offset, double timeOut);
    static void MessageBox(Text title, const std::shared_ptr<ui::View>& customView, int tag, const Delegate& delegate,
                           const Buttons& buttons);
    static std::shared_ptr<QNAlertView> getCurrentMessageBox();
    static void killCurrentMessageBox();
    static void letCurrentMessageBoxResign();
    // The progress box.
    static void showProcMsgBox(const fnd::UString& text);
    static bool isProcMsgBoxShowing();
    static void hideProcMsgBox();
    static void letProcMsgBoxResign();

    // Loading animations: a new image view playing the main bundle's GIF
    // the look settings name, from now on (the caller sets its frame).
    static std::shared_ptr<ui::ImageView> createLogoLoadingAniImageView();   // at half speed
    static std::shared_ptr<ui::ImageView> createGrayLoadingAniImageView();   // at twice the speed
    static std::shared_ptr<ui::ImageView> createWhiteLoadingAniImageView();  // at twice the speed

    // Image tips: the tip in a clear container twice the host's height, put
    // on the host (a tip shown before leaves first); null for no tip. The
    // removal takes the container off and the tip out of it.
    static std::shared_ptr<ui::View> appendImageTip(const std::shared_ptr<ui::View>& tip, ui::View* host);
    static void removeImageTip(ui::View* tip);

    // Tables: the height of every section's header (where the data source,
    // as the table's delegate, answers it) and rows (the table's row height
    // where it does not answer); the bar-shadowed footer set when the rows
    // leave room below, else no footer; a footer keeping the area under the
    // last row white when the table is pulled up.
    static float calcTableCellTotalHeight(ui::TableViewDataSource* dataSource, ui::TableView& tableView);
    static void checkToAppendFooterView(ui::TableViewDataSource* dataSource, ui::TableView& tableView,
                                        const std::shared_ptr<ui::View>& footerView);
    static std::shared_ptr<ui::View> createDoubleHeightFooterForTableView(ui::TableView& tableView);

    // The controller's presenting controller; its parent below system version 5.
    static ui::ViewController* getParentViewControllerOf(ui::ViewController* controller);

    // Modal presentation through the framework's modal presenter (service 3);
    // null / nothing while it is not the kit's. A null parent means the
    // framework window's root controller. Presentations of
    // presentModalViewController1 have no back button.
    using Controller = std::shared_ptr<ui::ViewController>;
    static std::shared_ptr<ui::NavigationController> presentModalViewController(
        const Controller& controller, const std::string& dismissCallBack, bool customDismiss, const Controller& parent,
        bool animated);
    static std::shared_ptr<ui::NavigationController> presentModalViewController1(
        const Controller& controller, const std::string& dismissCallBack, bool customDismiss, const Controller& parent,
        bool animated);
    static std::shared_ptr<ui::NavigationController> presentModalViewControllerNoAnimated(
        const Controller& controller, const std::string& dismissCallBack, bool customDismiss, const Controller& parent,
        bool animateAtDismiss);
    static void dismissModalViewController(ui::ViewController* controller);
    static void dismissModalViewControllerNoAnimated(ui::ViewController* controller);
    static void dismissAllModalViewControllerAnimated(bool animated);
    static ui::ViewController* getParentViewControllerOfCKModal(ui::ViewController* controller);

private:
    static Text kTitle() { return fnd::UString("提示"); }
    static Buttons kButtons() { return {fnd::UString("确定")}; }
};
