// Swipe-to-delete and edit mode of list rows, shared by the lists that
// remove their rows one by one or ticked in a batch (local videos, play
// history, favourites, subscriptions).
//
// A left swipe uncovers a row's delete button: the rest of the row's
// content slides 60 points left in 0.2 s and a transparent catcher
// (QNZVBgTouch) covers the page until the next touch, letting only the
// button through. Edit mode slides the content 35 points right to make
// room for a check box; an edit bar offers select-all and a delete button
// that counts the ticked rows.
//
// The functions only move views and dress buttons: each screen keeps its
// own state (the row last swiped, the catcher, the ticks, the count) and
// calls these with a row's content view, its delete button and the page's
// view. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host/foundation/object.h"
#include "host/ui/color.h"
#include "host/ui/control.h"
#include "host/ui/gesture.h"
#include "host/ui/view.h"
#include "iVistelUI/Common/SmallViews.h"

namespace row_editing {

constexpr double kSlideDuration = 0.2;  // every slide of a row's content, seconds
constexpr float kSwipeSlide = 60;       // a swipe moves the content this far left
constexpr float kEditSlide = 35;        // edit mode moves the content this far right

inline const char* const kSelectAll = "全选";
inline const char* const kDeselectAll = "取消全选";

// Title colours of the delete button: usable, and with nothing ticked.
inline ui::Color deleteUsableColor() { return ui::Color::rgba255(255, 86, 98); }
inline ui::Color deleteDimmedColor() { return ui::Color::rgba255(253, 201, 200); }

// The subviews of a row's content view, in order, without those named.
std::vector<std::shared_ptr<ui::View>> contentViewsExcept(ui::View& content,
                                                          std::initializer_list<const ui::View*> kept);

// Moves the views dx points across in one 0.2 s slide; the completion runs when it ends.
void slideViews(const std::vector<std::shared_ptr<ui::View>>& views, float dx,
                std::function<void(bool finished)> completion = nullptr);

// A row's left-swipe recogniser sending action to target; it recognises
// alongside the list's own scrolling, so a swipe on a long list still
// reaches the row.
std::shared_ptr<ui::SwipeGestureRecognizer> rowSwipeRecognizer(const fnd::Ref& target, const std::string& action);

// Uncovers a row's delete button: the button shows, every other subview of
// content (but those in kept) slides 60 points left, and a catcher is laid
// over page that lets touches on the button through; its tap and its left-
// or-right swipe both send action to target. Null, and nothing changes,
// when the button shows already. The completion runs when the slide ends.
std::shared_ptr<QNZVBgTouch> revealDeleteButton(ui::View& content, ui::View& deleteButton, ui::View& page,
                                                const fnd::Ref& target, const std::string& action,
                                                std::initializer_list<const ui::View*> kept = {},
                                                std::function<void(bool finished)> completion = nullptr);

// Covers the button again: it hides and every other subview of content (but
// those in kept) slides 60 points back right. Nothing when it is hidden.
void coverDeleteButton(ui::View& content, ui::View& deleteButton, std::initializer_list<const ui::View*> kept = {},
                       std::function<void(bool finished)> completion = nullptr);

// Takes the catcher off the page and drops it.
void removeCatcher(std::shared_ptr<QNZVBgTouch>& catcher);

// The check box's pictures for the normal and highlighted states of a ticked or unticked row.
void setCheckImages(ui::Button& check, bool ticked);

// "删除(n)". A list that counts in unsigned 32 bits passes its count as such.
fnd::UString deleteTitle(int64_t n);

// The delete button titled (normal and highlighted), enabled iff usable,
// its normal title colour the usable or the dimmed one.
void showDeleteButton(ui::Button& button, const fnd::UString& title, bool usable);

// The select-all button titled "取消全选" after a select-all, else "全选" (normal and highlighted).
void setSelectAllTitle(ui::Button& button, bool allSelected);

// A list page's edit bar, 49 points high along the bottom of a page width ×
// height: "全选" on the left half ("onSelectAllBtnClick:" to owner), the
// delete button dimmed at 0 on the right ("onDelBtnClick:").
struct EditBar {
    std::shared_ptr<ui::View> bar;
    std::shared_ptr<ui::Button> selectAll, del;
};
constexpr float kEditBarHeight = 49;
EditBar makeEditBar(float width, float height, const fnd::Ref& owner);

// A row's check box, 24 points square at (x, y), tagged tag: hidden until
// edit mode, unticked, no visible title.
std::shared_ptr<ui::Button> makeCheckBox(float x, float y, int tag);

// A row's delete button, kSwipeSlide wide at the right edge of a row of
// rowWidth x rowHeight, tagged tag: red, titled "删除", hidden until a swipe.
std::shared_ptr<ui::Button> makeRowDeleteButton(float rowWidth, float rowHeight, int tag);

}  // namespace row_editing
