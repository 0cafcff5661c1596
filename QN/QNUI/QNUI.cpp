#include "QN/QNUI/QNUI.h"

#include "QN/QNFramework.h"
#include "QN/QNUI/QNMessageBox.h"

void qn_ui_install() {
    QNFramework::setServiceClass(QNPropertyProcMsgBox, QNProcMsgBox::class_info());
    QNFramework::setServiceClass(QNPropertyMessageBox, QNMessageBox::class_info());
}
