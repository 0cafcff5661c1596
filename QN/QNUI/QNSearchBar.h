// The kit's search bar: the platform bar with the configured magnifier as
// its field's left view, the field's clear button while editing, and from
// the first edit on an invisible square clear button over the field's
// right end (it clears while editing, else starts editing). Main thread.
#pragma once

#include <memory>

#include "host/ui/control.h"
#include "host/ui/search_bar.h"
#include "host/ui/text_field.h"

class QNSearchBar : public fnd::Subclass<QNSearchBar, ui::SearchBar> {
public:
    static const fnd::Class& class_info();  // "QNSearchBar"
    using Subclass::Subclass;

    // Once, after the bar is made; false when it has no text field to customise.
    bool InitQNSearchBar();
    // The first direct subview that takes text input traits; null when none.
    std::shared_ptr<ui::TextField> fetchTextField();
    void textFieldEditingDidBegin();
    void onExtendedClearBtnPressed();

    ui::TextField* myTF() const { return myTF_.get(); }
    ui::Button* extendedClearBtn() const { return _extendedClearBtn.get(); }

private:
    std::shared_ptr<ui::TextField> myTF_;
    std::shared_ptr<ui::Button> _extendedClearBtn;
};
