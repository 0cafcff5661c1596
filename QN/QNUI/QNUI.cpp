#include "QN/QNUI/QNUI.h"

#include "QN/QNFramework.h"
#include "QN/QNUI/QNMessageBox.h"
#include "QN/QNUI/QNModalViewControl.h"
#include "QN/QNUI/QNNavigationController.h"

void qn_ui_install() {
    QNFramework::setServiceClass(QNPropertyProcMsgBox, QNProcMsgBox::class_info());
    QNFramework::setServiceClass(QNPropertyMessageBox, QNMessageBox::class_info());
    QNFramework::setServiceClass(QNPropertyModalViewControl, QNModalViewControl::class_info());
    qn_registerNavigationBarLayout();
}
