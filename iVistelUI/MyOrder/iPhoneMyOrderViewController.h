// iPhoneMyOrderViewController: the subscriptions list, the movies whose new
// episodes the user follows, kept on the device as the history module's
// movie-update records. It is the favourites list with these differences:
// it asks the detail service nothing (a row shows its poster, clipped to
// round corners, and its title), a tap never meets the region test, the end
// of an online playback anywhere refreshes it, and clearing everything tells
// the browse lists to drop their seen marks ("QNZVCLEANPLAYERHISTORY").
// Main thread.
#pragma once

#include <memory>

#include "iVistelUI/MyFavorite/iPhoneMyFavoriteViewController.h"

class iPhoneMyOrderViewController : public fnd::Subclass<iPhoneMyOrderViewController, iPhoneMyFavoriteViewController> {
public:
    static const fnd::Class& class_info();  // "iPhoneMyOrderViewController"
    static constexpr const char* kLayoutName = "iPhoneMyOrderViewController";
    static constexpr const char* kCleanHistoryNotification = "QNZVCLEANPLAYERHISTORY";
    static constexpr float kPosterCornerRadius = 7;

    // Made, observing the end of online playbacks ("mvsn").
    static std::shared_ptr<iPhoneMyOrderViewController> create();
    iPhoneMyOrderViewController();

    // The movie id the notice carries is not needed: the list is read again.
    void onMovieSeenFromPlayer() { refresh(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

protected:
    RecordOps recordOps() const override;
    const char* emptyTipImage() const override { return "history_movie_is_empty"; }
    const char* analyticsPage() const override { return "PageHistory"; }
    void requestStatus() override {}
    bool testsRegion() const override { return false; }
    // The row template's status line stays as it is.
    void showStatus(ui::TableViewCell&, const CollectionData&) override {}
    void showPoster(ui::ImageView& poster, std::shared_ptr<ui::Image> image) override;
    bool checkShownAtSlideStart() const override { return true; }
    void didClearAll() override;
};
