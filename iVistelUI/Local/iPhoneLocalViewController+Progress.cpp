// The local library's once-a-second refresh of the visible downloads, the
// space bar in the title and the full-title tip.
#include <algorithm>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/application.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/screen.h"
#include "host/ui/graphics.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/Local/LocalCellParts.h"
#include "iVistelUI/Local/iPhoneLocalViewController.h"

using fnd::Value;

namespace {

using VC = iPhoneLocalViewController;

// This is only the starting size of the box and its picture; showFullMovieTitle reads the box's
// frame again after qn_fitNameTip has worked on them.
constexpr float kTipWidth = 300;
constexpr float kTipHeight = 34;




// The row's look once its download has finished: nothing of the poster is
// left to download, so its cover goes at once (a later tick may not come
// before a playback holds the ticks).
void ShowFinished(ui::View& cell) {
    if (ui::View* cover = cell.viewWithTag(VC::kTagCover)) cover->setHidden(true);
    if (ui::View* state = cell.viewWithTag(VC::kTagState)) state->setHidden(true);
    if (ui::View* progress = cell.viewWithTag(VC::kTagProgress)) progress->setHidden(true);
    if (auto* speed = LocalSubview<ui::Label>(&cell, VC::kTagSpeed)) speed->setText(fnd::UString(""));
    // Changes x alone, so a mark keeps the height and vertical place its layout gave it.
    auto move = [&cell](int tag, float x) {
        if (ui::View* mark = cell.viewWithTag(tag)) {
            ui::Rect frame = mark->frame();
            frame.origin.x = x;
            mark->setFrame(frame);
        }
    };
    move(VC::kTagLeftMark, 0);
    move(VC::kTagRightMark, 280);
    auto* title = LocalSubview<ui::TextView>(&cell, VC::kTagTitle);
    if (!title) return;
    ui::Rect frame = title->frame();
    frame.size = ui::Size{VC::kFinishedTitleWidth, VC::kTitleHeight};
    title->setFrame(frame);
    title->setContentOffset(ui::Point{0, 0}, false);
    // The finished width is set before measuring, because the width decides how many lines the
    // text wraps into.
    const bool marks = LocalFittedHeight(*title) >= VC::kTitleMarksHeight;
    // Set a second time so that the row ends at kTitleHeight whatever the measuring did to the
    // view's frame.
    title->setFrame(frame);
    for (int tag : {VC::kTagLeftMark, VC::kTagRightMark})
        if (ui::View* mark = cell.viewWithTag(tag)) mark->setHidden(!marks);
}

}  // namespace

// Falls back on the scroll offset when the table reports no visible rows, treating folders and
// movies as one run of equal heights. With 3 folders and an offset of one row, it gives folders 1
// and 2, then movies 0, 1 and 2. At an offset of four rows, the movies start at 4 - 3 = 1.
std::vector<ui::IndexPath> iPhoneLocalViewController::tableIndexPathsForVisibleRows() {
    std::vector<ui::IndexPath> rows = _tableView->indexPathsForVisibleRows();
    if (!rows.empty()) return rows;
    constexpr size_t kMostRows = 5;
    const int first = int(_tableView->contentOffset().y / kRowHeight);
    const int folders = int(_folderListData.size());
    const int movies = int(_movieListData.size());
    for (int row = first; row < folders && rows.size() < kMostRows; ++row) rows.push_back(ui::IndexPath{0, row});
    for (int row = std::max(first - folders, 0); row < movies && rows.size() < kMostRows; ++row)
        rows.push_back(ui::IndexPath{1, row});
    return rows;
}

// Makes one pass over the visible rows, then keeps or drops the timer that repeats it. While the
// player is playing it returns before touching either, so a running timer survives the playback
// and later ticks resume the work.
void iPhoneLocalViewController::updateDownloadProgressRepeatly() {
    if (PlayerLayer* player = appPlayerLayer(); player && player->isPlaying()) return;
    bool keepRefreshing = false;
    int downloadingRows = 0;
    for (const ui::IndexPath& path : tableIndexPathsForVisibleRows()) {
        // This may be null. The models below are still brought up to date in that case, and the
        // view work is guarded or looked up separately.
        ui::TableViewCell* cell = _tableView->cellForRowAtIndexPath(path);
        if (path.section == 0) {
            if (size_t(path.row) >= _folderListData.size()) continue;
            iPhoneLocalFolderData& folder = *_folderListData[size_t(path.row)];
            folder.load();
            if (folder.status == kLocalFinished) continue;
            // A second model is loaded beside the row's own, so the difference in status tells
            // whether the row needs redrawing.
            auto fresh = getLocalFolderDataById(folder.folderId, folder.type);
            fresh->load();
            if (fresh->status == kLocalWaiting || fresh->status == kLocalRunning) keepRefreshing = true;
            if (fresh->status != folder.status) {
                folder.status = fresh->status;
                if (ui::View* running = cell ? cell->viewWithTag(kTagState) : nullptr)
                    running->setHidden(folder.status != kLocalRunning);
            }
            continue;
        }
        if (path.section != 1 || size_t(path.row) >= _movieListData.size()) continue;
        iPhoneLocalMovieData& movie = *_movieListData[size_t(path.row)];
        // Read before load(), so that the speed shown below can mix the rate the model held on
        // entry with the fresh one.
        const uint32_t firstRate = movie.downloadingRate;
        movie.load();
        ui::View* cover = cell ? cell->viewWithTag(kTagCover) : nullptr;
        ui::View* poster = cell ? cell->viewWithTag(kTagPoster) : nullptr;
        if (cover) {
            cover->setHidden(movie.status == kLocalFinished);
            // A download that is neither running nor finished has its whole poster covered again,
            // which undoes the shortened cover of an earlier running state.
            if (movie.status != kLocalFinished && movie.status != kLocalRunning && poster) cover->setFrame(poster->frame());
        }
        // The row's own status decides here, so once a finished or failed status has been copied
        // into the model, later passes leave the row alone at this point.
        if (movie.status != kLocalWaiting && movie.status != kLocalRunning) continue;
        auto fresh = getLocalMovieDataByMovieIdAndEpisodeIndex(movie.movieId, movie.episodeId, movie.type);
        // An item the module no longer knows is gone: it keeps no refresh alive.
        if (!fresh->load()) continue;
        // Set even if the fresh status is already finished: that row costs one more tick, and the
        // next pass finds its model finished. The count below takes only downloads still waiting
        // or running.
        keepRefreshing = true;
        if (fresh->status == kLocalWaiting || fresh->status == kLocalRunning) ++downloadingRows;
        if (fresh->downloadSize != movie.downloadSize || fresh->totalSize != movie.totalSize) {
            movie.downloadSize = fresh->downloadSize;
            movie.totalSize = fresh->totalSize;
            movie.downloadedTimeInterval = fresh->downloadedTimeInterval;
            // An unknown total of 0 gives a share of 0 instead of a division by zero, and the size
            // label then shows the downloaded figure alone.
            const double share = movie.totalSize ? double(movie.downloadSize) / double(movie.totalSize) : 0;
            if (auto* progress = LocalSubview<ui::ProgressView>(cell, kTagProgress)) progress->setProgress(float(share));
            auto* size = LocalSubview<ui::Label>(cell, kTagSize);
            if (movie.downloadSize < movie.totalSize) {
                if (size)
                    size->setText(fnd::UString(QNCommonKits::stringWithFileSize(movie.downloadSize) + "/" +
                                               QNCommonKits::stringWithFileSize(movie.totalSize)));
                // The cover keeps its origin and loses height as data arrives: 30 of 120
                // downloaded leaves it at 0.75 of the poster's height.
                if (movie.status == kLocalRunning && cover && poster) {
                    ui::Rect frame = cover->frame();
                    frame.size.height = float(1 - share) * poster->frame().size.height;
                    cover->setFrame(frame);
                }
            } else if (size) {
                size->setText(fnd::UString(QNCommonKits::stringWithFileSize(movie.downloadSize)));
            }
        }
        // This comes after the size update, so that ShowFinished has the last word on the bar, the
        // cover and the state button.
        if (fresh->status != movie.status) {
            movie.status = fresh->status;
            if (cell && movie.status == kLocalFinished) {
                ShowFinished(*cell);
            } else if (auto* state = LocalSubview<ui::Button>(cell, kTagState)) {
                state->setImage(qn_imageNamed(LocalStateImage(movie.status)), ui::ControlStateNormal);
            }
        }
        if (movie.status == kLocalRunning)
            if (auto* speed = LocalSubview<ui::Label>(cell, kTagSpeed)) {
                // The fresh rate weighs three times the earlier one, which damps jumps: 400 before
                // and 800 now show as 100 + 600 = 700.
                const uint64_t rate = uint64_t(0.25 * firstRate + 0.75 * fresh->downloadingRate);
                speed->setText(fnd::UString(QNCommonKits::stringWithFileSize1(rate) + "/s"));
            }
    }
    // The tab's download badge follows at once when the downloads the rows
    // show start or end, not only when the refresh stops.
    const bool downloadsChanged = downloadingRows != _lastDownloadingRows;
    _lastDownloadingRows = downloadingRows;
    if (keepRefreshing) {
        if (UILayer* layer = appUILayer(); layer && downloadsChanged) layer->updateMovieBadgeNumberRepeatly();
        // The test keeps repeated calls from stacking timers. The callback holds a weak reference,
        // so the timer does not keep a closed screen alive.
        if (!_uptTimer) {
            std::weak_ptr<fnd::Object> weak = weak_from_this();
            _uptTimer = fnd::RunLoop::main()->schedule_timer(kProgressInterval, true, [weak](fnd::TimerId) {
                if (auto self = std::dynamic_pointer_cast<iPhoneLocalViewController>(weak.lock()))
                    self->updateDownloadProgressRepeatly();
            });
        }
        return;
    }
    // No visible row needs another tick, so the badge is brought up to date once more before the
    // timer goes.
    if (UILayer* layer = appUILayer()) layer->updateMovieBadgeNumberRepeatly();
    cancelDownloadProgressUpdate();
}

// May be called with no timer running. The zero left behind is what the refresh tests before it
// schedules a new one.
void iPhoneLocalViewController::cancelDownloadProgressUpdate() {
    if (_uptTimer) fnd::RunLoop::main()->invalidate(_uptTimer);
    _uptTimer = 0;
}

void iPhoneLocalViewController::updateLocalTitle() {
    const uint64_t remaining = qn_protoCallGet("getRemainSpaceSize:", Value()).uint64_value();
    const uint64_t total = qn_protoCallGet("getTotalSpaceSize:", Value()).uint64_value();
    if (_spaceBlueView && _spaceGrayView) {
        ui::Rect frame = _spaceBlueView->frame();
        // The blue bar is the used part of the grey one: 64 in total with 16 remaining on a grey
        // width of 200 gives 48 / 64 * 200 = 150. A total of 0 gives an empty bar.
        frame.size.width = total ? float(total - remaining) / float(total) * _spaceGrayView->frame().size.width : 0;
        _spaceBlueView->setFrame(frame);
    }
    if (_titleLabel) {
        _titleLabel->setTextColor(ui::Color::white());
        _titleLabel->setText(fnd::UString("剩余空间:" + QNCommonKits::stringWithFileSize(remaining) +
                                          "/总空间:" + QNCommonKits::stringWithFileSize(total)));
    }
}

void iPhoneLocalViewController::showFullMovieTitle(ui::GestureRecognizer* recognizer) {
    // The former tip goes before the checks, so no two tips stand together and a gesture that has
    // not ended still clears the old one.
    removeTipNow();
    if (!recognizer || recognizer->state() != ui::GestureState::ended) return;
    ui::View* mark = recognizer->view();
    std::shared_ptr<ui::View> parent = mark ? mark->superview() : nullptr;
    // The tapped mark and the title share a parent view, which is how the row's text is found
    // without an index path.
    auto* title = parent ? LocalSubview<ui::TextView>(parent.get(), kTagTitle) : nullptr;
    if (!title) return;

    auto box = std::make_shared<ui::View>(ui::Rect(0, 0, kTipWidth, kTipHeight));
    box->setClipsToBounds(true);
    auto picture = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kTipWidth, kTipHeight));
    picture->setImage(qn_imageNamed("local_more_name"));
    box->addSubview(picture);

    const ui::Rect screen = ui::Screen::main().bounds();
    auto background = std::make_shared<ui::Control>(screen);
    background->setAlpha(0);
    background->setClipsToBounds(true);
    background->addTarget(shared_from_this(), "titleTipBgClicked:", ui::ControlEventTouchUpInside);
    background->addSubview(box);
    // Tries the key window, then the first window, then the one holding the mark. With none of
    // them it returns before _tipView is set.
    ui::Window* window = ui::Application::shared().keyWindow();
    if (!window && !ui::Application::shared().windows().empty()) window = ui::Application::shared().windows().front().get();
    if (!window) window = mark->window();
    if (!window) return;
    window->addSubview(background);
    // The number goes on the view as its tag and into the delayed call below. When tip 3's removal
    // comes due while tip 4 is up, removeTip sees the tags differ and leaves it.
    background->setTag(++_tipIndex);
    _tipView = background;

    std::shared_ptr<ui::TextView> text = qn_nameTipText(ui::Rect(2, 12, 280, 30), title->text(), kTipTextTag,
                                                        std::dynamic_pointer_cast<ui::TextViewDelegate>(shared_from_this()));
    box->addSubview(text);

    // Must come before the frame is read, since the placement below depends on the fitted height.
    qn_fitNameTip(*box, *picture, *text);
    ui::Rect boxFrame = box->frame();

    const float y = mark->convertRectToView(mark->bounds(), nullptr).origin.y + mark->frame().origin.y;
    const float H = ui::Screen::main().applicationFrame().size.height;
    boxFrame.origin.x = 10;
    // Puts the box above the mark when it would run too low. With H 548 and a box 60 high the
    // limit is 412: y = 450 gives 430, so the box moves up to 390, while y = 420 gives 400 and
    // stays.
    boxFrame.origin.y = y - 20 > H - 54 - 22 - boxFrame.size.height ? y - boxFrame.size.height : y;
    box->setFrame(boxFrame);

    std::weak_ptr<ui::Control> weak = background;
    ui::View::animateWithDuration(kTipFade, [weak] {
        if (auto tip = weak.lock()) tip->setAlpha(1);
    });
    fnd::RunLoop::main()->perform_after(shared_from_this(), "removeTip:", Value(_tipIndex), kTipDuration);
}

void iPhoneLocalViewController::titleTipBgClicked() {
    // The timed removal is dropped first, because the tap removes the tip itself.
    fnd::RunLoop::main()->cancel_calls(this);
    removeTip(_tipIndex);
}

// Each tip's removal names the tip it was scheduled for, so that it leaves a
// later tip its own time.
void iPhoneLocalViewController::removeTip(int index) {
    if (!_tipView || _tipView->tag() != index) return;
    // The member is emptied before the fade, so a second call finds nothing to remove and a new
    // tip can take its place. The two callbacks keep the fading view alive until it is taken down.
    std::shared_ptr<ui::Control> tip = std::move(_tipView);
    ui::View::animateWithDuration(
        kTipFade, [tip] { tip->setAlpha(0); }, [tip](bool) { tip->removeFromSuperview(); });
}

// Removes without a fade. A timed removal still pending does no harm, as removeTip then finds no
// tip or one with another number.
void iPhoneLocalViewController::removeTipNow() {
    if (_tipView) _tipView->removeFromSuperview();
    _tipView.reset();
}
