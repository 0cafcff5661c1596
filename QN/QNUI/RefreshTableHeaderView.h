// Pull-to-refresh views: RefreshTableHeaderView shows above a list's first
// row (pull down to refresh), RefreshTableFooterView below its last row
// (pull up to load more). Each follows the list's offset through three
// states, turns its arrow, shows a tip and the last-update line, plays the
// grey loading animation while a load runs and holds the list's content
// inset open meanwhile. They never observe the list: the owner forwards
// the scroll view's did-scroll and end-of-drag to them and tells them when
// its load has ended; they ask their delegate whether a load runs and tell
// it when one was triggered.
//
// The two are one family (RefreshTableEndView): the footer mirrors the
// header to the bottom of the content. The header's look is built by
// refreshInit, which make runs after construction, so a subclass that
// replaces it builds its own subviews into the four view fields and every
// operation then works on them. The last-update line is also kept in the
// standard user defaults under "RefreshTableView_LastRefresh". Main thread.
#pragma once

#include <memory>
#include <optional>

#include "host/foundation/ustring.h"
#include "host/foundation/value.h"
#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layer.h"
#include "host/ui/scroll_view.h"
#include "host/ui/view.h"

namespace ui {
class TableViewController;
}
class RefreshTableHeaderView;
class RefreshTableFooterView;

// The states of both views.
enum RefreshState : int {
    RefreshPulling = 0,  // pulled beyond the trigger height: letting go starts a load
    RefreshNormal = 1,
    RefreshLoading = 2,
};

class RefreshTableHeaderDelegate {
public:
    virtual ~RefreshTableHeaderDelegate() = default;
    // The user or the owner has started a load.
    virtual void refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView& header) { (void)header; }
    // Whether a load runs; no answer counts as not loading.
    virtual std::optional<bool> refreshTableHeaderDataSourceIsLoading(RefreshTableHeaderView& header) {
        (void)header;
        return std::nullopt;
    }
    // The date of the last load; no answer leaves the last-update line empty.
    virtual std::optional<fnd::Date> refreshTableHeaderDataSourceLastUpdated(RefreshTableHeaderView& header) {
        (void)header;
        return std::nullopt;
    }
};

class RefreshTableFooterDelegate {
public:
    virtual ~RefreshTableFooterDelegate() = default;
    virtual void refreshTableFooterDidTriggerRefresh(RefreshTableFooterView& footer) { (void)footer; }
    virtual std::optional<bool> refreshTableFooterDataSourceIsLoading(RefreshTableFooterView& footer) {
        (void)footer;
        return std::nullopt;
    }
    virtual std::optional<fnd::Date> refreshTableFooterDataSourceLastUpdated(RefreshTableFooterView& footer) {
        (void)footer;
        return std::nullopt;
    }
};

class RefreshTableEndView : public fnd::Subclass<RefreshTableEndView, ui::View> {
public:
    static const fnd::Class& class_info();  // "RefreshTableEndView"
    static constexpr float kDefaultTriggerHeight = 65;
    static constexpr double kArrowTurnDuration = 0.18;
    static constexpr double kTriggerInsetDuration = 0.2;   // the inset opening after a drag
    static constexpr double kInsetDuration = 0.3;          // a load started in code, a load ended
    static constexpr const char* kLastRefreshKey = "RefreshTableView_LastRefresh";
    static constexpr const char* kDateFormat = "yyyy-MM-dd a hh:mm";

    int state() const { return _state; }
    const std::shared_ptr<ui::Label>& lastUpdatedLabel() const { return _lastUpdatedLabel; }
    const std::shared_ptr<ui::Label>& statusLabel() const { return _statusLabel; }
    const std::shared_ptr<ui::Layer>& arrowImage() const { return _arrowImage; }
    const std::shared_ptr<ui::ImageView>& loadingAni() const { return _loadingAni; }

    const std::shared_ptr<const ui::Image>& imgArrow() const { return imgArrow_; }
    // Also shows the image in the arrow layer.
    void setImgArrow(std::shared_ptr<const ui::Image> image);
    const fnd::UString& strTipBeforeRefresh() const { return strTipBeforeRefresh_; }
    // Shows at once while normal.
    void setStrTipBeforeRefresh(fnd::UString tip);
    const fnd::UString& strTipCanRefresh() const { return strTipCanRefresh_; }
    void setStrTipCanRefresh(fnd::UString tip) { strTipCanRefresh_ = std::move(tip); }
    const fnd::UString& strTipRefreshing() const { return strTipRefreshing_; }
    void setStrTipRefreshing(fnd::UString tip) { strTipRefreshing_ = std::move(tip); }
    const fnd::UString& strTipUpdateHead() const { return strTipUpdateHead_; }
    void setStrTipUpdateHead(fnd::UString head) { strTipUpdateHead_ = std::move(head); }
    const ui::Color& textColor() const { return textColor_; }
    // Both labels take it.
    void setTextColor(ui::Color color);
    float fTriggerHeight() const { return fTriggerHeight_; }
    void setFTriggerHeight(float h) { fTriggerHeight_ = h; }
    bool dateEnabled() const { return dateEnabled_; }
    // Moves the status line and shows or hides the last-update line.
    void setDateEnabled(bool enabled);

    // Pulling turns the arrow over, normal turns it back and shows the
    // last update, loading hides it for the animation; stored either way.
    void setState(int state);
    // The delegate's date as the last-update line (empty when it has none),
    // kept in the user defaults too. A header of another look may word it
    // its own way.
    virtual void refreshLastUpdatedDate();
    // The owner's scroll view moved; the user lifted the finger; the load ended.
    virtual void refreshScrollViewDidScroll(ui::ScrollView& scroll_view);
    virtual void refreshScrollViewDidEndDragging(ui::ScrollView& scroll_view);
    void refreshScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scroll_view);
    // Starts a load by code unless one runs: the delegate hears first.
    void customTriggerLoading(ui::ScrollView& scroll_view);

    // An image of that size with a vertical gradient: white to white
    // (header), white to grey 192 (footer).
    std::shared_ptr<ui::Image> createBackgroundImage(ui::Size size) const;

protected:
    enum class End { top, bottom };
    RefreshTableEndView(const ui::Rect& frame, End end);

    // The default look, built into the fields.
    void buildDefaultLook(const ui::Rect& frame);
    // The delegate's part: the loading query (no delegate or no answer: not
    // loading), the trigger, the last-update date.
    virtual bool delegateIsLoading() = 0;
    virtual void delegateDidTrigger() = 0;
    virtual std::optional<fnd::Date> delegateLastUpdated() = 0;
    // Where the bottom end is fully pulled into view (see the footer's pullingOffset).
    float pullingOffsetOf(const ui::ScrollView& v) const;

    int _state = RefreshNormal;
    std::shared_ptr<ui::Label> _lastUpdatedLabel;
    std::shared_ptr<ui::Label> _statusLabel;
    std::shared_ptr<ui::Layer> _arrowImage;
    std::shared_ptr<ui::ImageView> _loadingAni;

private:
    bool pulledBeyond(ui::ScrollView& v) const;
    bool backInside(ui::ScrollView& v) const;
    bool releasedBeyond(ui::ScrollView& v) const;
    // The inset a load holds open at this end.
    ui::EdgeInsets loadingInset(float extent) const;
    float statusLabelY(bool date_shown) const;
    void turnArrow(const ui::AffineTransform& transform, bool animated);
    void setStatusText(const fnd::UString& text);

    End end_;
    std::shared_ptr<const ui::Image> imgArrow_;
    fnd::UString strTipBeforeRefresh_{"下拉可以刷新..."};
    fnd::UString strTipCanRefresh_{"松开即可刷新..."};
    fnd::UString strTipRefreshing_{"正在刷新..."};
    fnd::UString strTipUpdateHead_{"上次刷新: "};
    ui::Color textColor_ = ui::Color::dark_gray();
    float fTriggerHeight_ = kDefaultTriggerHeight;
    bool dateEnabled_ = true;
};

class RefreshTableHeaderView : public fnd::Subclass<RefreshTableHeaderView, RefreshTableEndView> {
public:
    static const fnd::Class& class_info();  // "RefreshTableHeaderView"

    // Use make (or a subclass's make<T>), which builds the look through refreshInit.
    explicit RefreshTableHeaderView(const ui::Rect& frame) : Subclass(frame, End::top) {}
    template <class T = RefreshTableHeaderView>
    static std::shared_ptr<T> make(const ui::Rect& frame) {
        auto header = std::make_shared<T>(frame);
        header->refreshInit(frame);
        return header;
    }
    // A header filling the space above the table of the controller (its
    // delegate when the controller is one), added to the table, its
    // last-update line shown.
    static std::shared_ptr<RefreshTableHeaderView> createForTableViewCtrl(ui::TableViewController& controller);

    // Builds the look; geometry hangs from the bottom edge, right above the content.
    virtual void refreshInit(const ui::Rect& frame) { buildDefaultLook(frame); }

    std::shared_ptr<RefreshTableHeaderDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<RefreshTableHeaderDelegate> d) { delegate_ = std::move(d); }

protected:
    bool delegateIsLoading() override;
    void delegateDidTrigger() override;
    std::optional<fnd::Date> delegateLastUpdated() override;

private:
    std::weak_ptr<RefreshTableHeaderDelegate> delegate_;
};

class RefreshTableFooterView : public fnd::Subclass<RefreshTableFooterView, RefreshTableEndView> {
public:
    static const fnd::Class& class_info();  // "RefreshTableFooterView"

    // Use make, which builds the look (a view adds its parts once a shared pointer owns it);
    // geometry hangs from the top edge, right below the content.
    explicit RefreshTableFooterView(const ui::Rect& frame) : Subclass(frame, End::bottom) {}
    static std::shared_ptr<RefreshTableFooterView> make(const ui::Rect& frame);

    // The offset at which the footer is fully pulled into view: content
    // height - bounds height + trigger height.
    float pullingOffset(const ui::ScrollView& scroll_view) const;
    // Plays the loading animation from its start.
    void startAnimating();

    std::shared_ptr<RefreshTableFooterDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<RefreshTableFooterDelegate> d) { delegate_ = std::move(d); }

protected:
    bool delegateIsLoading() override;
    void delegateDidTrigger() override;
    std::optional<fnd::Date> delegateLastUpdated() override;

private:
    std::weak_ptr<RefreshTableFooterDelegate> delegate_;
};
