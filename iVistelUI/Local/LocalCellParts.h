// What the local library's cell builder and its progress refresh share: a
// cell's subview by tag, a title view's fitted height and the state picture
// of a download.
#pragma once

#include "host/ui/text_view.h"
#include "host/ui/view.h"
#include "iVistelUI/Common/NameTipText.h"
#include "iVistelUI/Local/iPhoneLocalFolderData.h"

template <class T>
T* LocalSubview(ui::View* cell, int tag) {
    return cell ? dynamic_cast<T*>(cell->viewWithTag(tag)) : nullptr;
}

// The text view's height once fitted to its text (its content height before system 7).
inline float LocalFittedHeight(ui::TextView& text) { return qn_fittedTextHeight(text); }

// The state picture of a download; none when finished, failed for any unknown state.
inline const char* LocalStateImage(int status) {
    switch (status) {
        case kLocalWaiting: return "local_task_wait_normal";
        case kLocalRunning: return "local_task_running_normal";
        case kLocalPaused: return "local_stop_task_btn_normal";
        case kLocalFinished: return nullptr;
        default: return "local_task_failed_normal";
    }
}
