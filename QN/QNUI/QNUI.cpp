/*
 * Hands the framework three service classes and registers the kit's layouts; no service object is
 * made here.
 */
#include "QN/QNUI/QNUI.h"

#include "QN/QNFramework.h"
#include "QN/QNUI/QNMessageBox.h"
#include "QN/QNUI/QNModalViewControl.h"
#include "QN/QNUI/QNNavigationController.h"
#include "QN/QNUI/QNOverlayViewController.h"
#include "QN/QNUI/QNTabBarController.h"
#include "host/ui/tab_bar.h"

void qn_ui_install() {
    QNFramework::setServiceClass(QNPropertyProcMsgBox, QNProcMsgBox::class_info());
    QNFramework::setServiceClass(QNPropertyMessageBox, QNMessageBox::class_info());
    QNFramework::setServiceClass(QNPropertyModalViewControl, QNModalViewControl::class_info());
    qn_registerNavigationBarLayout();
    // Tab bar controllers, tab bar, overlay.
    qn_registerTabBarLayout();
    qn_registerOverlayLayout();
    // The setting is static and so not tied to one bar. QNTabBarController shows its own images
    // and labels over the buttons.
    ui::TabBarItem::setTitleAndImageSettersEnabled(false);
}
