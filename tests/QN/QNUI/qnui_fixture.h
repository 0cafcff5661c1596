// What the view kit's tests share: the build's artwork as the main bundle,
// the kit's services made, the alert look configured as the app sets it, a
// protocol centre echoing the alert notices to a recorder, and a driver
// whose clock the boxes' timers run on.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNFrameworkConfig.h"
#include "QN/QNProtoCenter.h"
#include "QN/QNUI/QNAlertView.h"
#include "QN/QNUI/QNUI.h"
#include "host/foundation/resources.h"
#include "host/ui/alert_view.h"
#include "host/ui/control.h"
#include "host/ui/driver.h"
#include "host/ui/graphics.h"
#include "host/ui/image.h"
#include "host/ui/renderer.h"
#include "support/checked_snapshot.h"

namespace qnui_test {

using Log = std::vector<std::string>;

// The app's centre answers both alert notices with their parameter.
class EchoCentre : public fnd::Subclass<EchoCentre, QNProtoCenter> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<EchoCentre, QNProtoCenter>("EchoCentre", [](auto& ops) {
            ops.def("qn_willShowAlertView:", [](EchoCentre&, const fnd::Value& v) { return v; });
            ops.def("qn_willDismissClickedAlertView:", [](EchoCentre&, const fnd::Value& v) { return v; });
        });
        return cls;
    }
};

// An observer of both notices, writing what it hears into a log.
class NoticeRecorder : public fnd::Subclass<NoticeRecorder> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<NoticeRecorder>("NoticeRecorder", [](auto& ops) {
            ops.def("qn_willShowAlertView:", [](NoticeRecorder& r, const fnd::Value& v) {
                auto alert = v.object_as<QNAlertView>();
                r.log->push_back(alert ? "show visible=" + std::to_string(alert->bIsVisible()) +
                                             " timing=" + std::to_string(alert->bIsTimingDismiss())
                                       : "show ?");
            });
            ops.def("qn_willDismissClickedAlertView:", [](NoticeRecorder& r, const fnd::Value& v) {
                bool alert = v.at(0).object_as<QNAlertView>() != nullptr;
                r.log->push_back(std::string(alert ? "dismiss " : "dismiss ? ") + std::to_string(v.at(1).int_value()));
            });
        });
        return cls;
    }
    Log* log = nullptr;
};

// A delegate of the kit's kind writing its callbacks into a log; with veto
// it keeps every alert up.
class RecordingDelegate : public QNAlertViewDelegate {
public:
    explicit RecordingDelegate(Log* log, bool veto = false) : log_(log), veto_(veto) {}
    void alertViewClickedButtonAtIndex(ui::AlertView&, int i) override { add("clicked", i); }
    void willPresentAlertView(ui::AlertView&) override { log_->push_back("willPresent"); }
    void didPresentAlertView(ui::AlertView&) override { log_->push_back("didPresent"); }
    void alertViewWillDismissWithButtonIndex(ui::AlertView&, int i) override { add("willDismiss", i); }
    void alertViewDidDismissWithButtonIndex(ui::AlertView&, int i) override { add("didDismiss", i); }
    std::optional<bool> alertViewShouldDismissWithButtonIndex(QNAlertView&, int i) override {
        add("asked", i);
        return veto_ ? std::optional<bool>(false) : std::nullopt;
    }

private:
    void add(const char* what, int i) { log_->push_back(std::string(what) + " " + std::to_string(i)); }
    Log* log_;
    bool veto_;
};

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::ResourceBundle::set_main(QN_RESOURCES_DIR);
        ui::Image::clear_named_cache();
        qn_ui_install();
        QNFramework& framework = QNFramework::getObj();
        ASSERT_TRUE(framework.initPropertyOfType(QNPropertyProcMsgBox));
        ASSERT_TRUE(framework.initPropertyOfType(QNPropertyMessageBox));
        std::shared_ptr<QNFrameworkConfig> config = QNFramework::getConfig();
        saved_config_ = *config;
        config->imgAlertBK = "msg_wnd_white_bg";
        config->imgLoadingAnimateGray = "loading_ani_gray";
        config->imgLoadingAnimateWhite = "loading_ani_white";
        config->imgLoadingAnimateLogo = "loading_ani_logo";
        _tagSQNValueConfig block = config->QNVC();
        block.sAlertInsets = QNEdgeInsets{73, 30, 30, 30};
        config->setQNVC(block);
        framework.setProtoCenter(centre_);
        recorder_->log = &log;
        qn_protoRegHandlerOf(*recorder_, "qn_willShowAlertView:");
        qn_protoRegHandlerOf(*recorder_, "qn_willDismissClickedAlertView:");
    }
    void TearDown() override {
        QNCommonKits::killCurrentMessageBox();
        QNCommonKits::hideProcMsgBox();
        ui::resetAlertWindow();
        qn_protoUnregHandlerOf(*recorder_, "qn_willShowAlertView:");
        qn_protoUnregHandlerOf(*recorder_, "qn_willDismissClickedAlertView:");
        QNFramework::getObj().setProtoCenter(nullptr);
        std::shared_ptr<QNFrameworkConfig> config = QNFramework::getConfig();
        config->imgAlertBK = saved_config_.imgAlertBK;
        config->imgLoadingAnimateGray = saved_config_.imgLoadingAnimateGray;
        config->imgLoadingAnimateWhite = saved_config_.imgLoadingAnimateWhite;
        config->imgLoadingAnimateLogo = saved_config_.imgLoadingAnimateLogo;
        config->setQNVC(saved_config_.QNVC());
        fnd::ResourceBundle::set_main("resources");
    }

    // The alerts showing now, oldest first.
    static std::vector<std::shared_ptr<ui::AlertView>> shown() { return ui::shownAlerts(); }

    // The driver's window drawn at scale 2 into the snapshot folder; the path, "" on failure.
    std::string snapshot(const std::string& name) {
        std::shared_ptr<ui::Bitmap> picture = ui::Renderer::renderWindow(driver.window(), 2);
        return picture ? vod_test::CheckedSnapshot(driver.window(), *picture, 2, name) : "";
    }

public:
    ui::Driver driver;
    Log log;

private:
    std::shared_ptr<EchoCentre> centre_ = std::make_shared<EchoCentre>();
    std::shared_ptr<NoticeRecorder> recorder_ = std::make_shared<NoticeRecorder>();
    struct SavedConfig {
        std::string imgAlertBK, imgLoadingAnimateGray, imgLoadingAnimateWhite, imgLoadingAnimateLogo;
        _tagSQNValueConfig block;
        _tagSQNValueConfig QNVC() const { return block; }
        SavedConfig& operator=(const QNFrameworkConfig& c) {
            imgAlertBK = c.imgAlertBK, imgLoadingAnimateGray = c.imgLoadingAnimateGray;
            imgLoadingAnimateWhite = c.imgLoadingAnimateWhite, imgLoadingAnimateLogo = c.imgLoadingAnimateLogo;
            block = c.QNVC();
            return *this;
        }
    } saved_config_;
};

// What a control's targets hear: "changed" (value changed) and "again"
// (touch up inside), each with what the reader makes of the sender (its
// selection, say) at that moment.
class Events : public fnd::Subclass<Events> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Events>("KitEvents", [](auto& ops) {
            ops.def("changed:", [](Events& e, const fnd::Value& v) { e.note("changed", v); });
            ops.def("again:", [](Events& e, const fnd::Value& v) { e.note("again", v); });
        });
        return cls;
    }
    using Reader = std::function<std::string(const fnd::Value& sender)>;
    explicit Events(Reader reader = nullptr) : read(std::move(reader)) {}
    void listenTo(ui::Control& control) {
        control.addTarget(shared_from_this(), "changed:", ui::ControlEventValueChanged);
        control.addTarget(shared_from_this(), "again:", ui::ControlEventTouchUpInside);
    }
    void note(const char* what, const fnd::Value& sender) {
        log.push_back(std::string(what) + (read ? " " + read(sender) : ""));
    }
    Reader read;
    Log log;
};

// A plain image of that size in points, drawn at the scale, its corners rounded by radius.
inline std::shared_ptr<ui::Image> solid(ui::Size size, const ui::Color& colour, float scale = 2, float radius = 0) {
    ui::ImageContext image(size, false, scale);
    image.context().set_fill_color(colour);
    image.context().begin_path();
    image.context().add_rounded_rect(ui::Rect(ui::Point{}, size), radius);
    image.context().fill_path();
    return image.image();
}

// The kit's fixture with a white host view under the status bar.
class HostedKitTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        host = std::make_shared<ui::View>(ui::Rect(0, 20, 320, 460));
        host->setBackgroundColor(ui::Color::white());
        driver.window().addSubview(host);
    }
    std::shared_ptr<ui::View> host;
};

}  // namespace qnui_test
