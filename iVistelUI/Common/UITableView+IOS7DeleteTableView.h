// UITableView(IOS7DeleteTableView): swipes on the visible rows and
// key-value observing of a table, as free functions taking the table first.
// Main thread.
#pragma once

#include <string>

#include "host/foundation/object.h"
#include "host/foundation/value.h"
#include "host/ui/table_view.h"

// Every visible row's cell gets a swipe recogniser (left and right) whose
// target is the table and whose action is "handleFolderCellSwipe:", which a
// subclass of the table answers. The selector argument is not used.
void addIOS7DeleteMode(ui::TableView* table, const std::string& selector);

// The observer hears "observeValueForKeyPath:ofObject:change:context:" with
// [key path, the table, {"new": the new value}] after each change of the
// key path's value ("contentOffset" and the geometry keys); no context.
void qn_addObserver(ui::TableView* table, const fnd::Ref& observer, const std::string& keyPath);
void qn_removeObserver(ui::TableView* table, const fnd::Object* observer, const std::string& keyPath);

// A value of a view's observed key as a platform value: a number, or a
// dictionary of "x"/"y", "width"/"height", both, or "a" ... "ty".
fnd::Value qn_observedValue(const ui::Observed& value);
