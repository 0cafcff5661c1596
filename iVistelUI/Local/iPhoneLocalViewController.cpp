/*
 * Shows the local folders and movies in a table and lets the user play, pause, open or edit them.
 * A refresh asks the logic module for lists, turns the answers into light models in two vectors,
 * and reloads the table, whose first two sections index straight into those vectors. A folder
 * opens as another instance of the same controller, told apart by its folderId and folderType,
 * which must be set before its view loads. The _bViewWillAppear flag lets one appearance do its
 * work once and is cleared when the screen is about to be left. Buttons, notifications and delayed
 * calls arrive through the selector names registered in class_info.
 */
#include "iVistelUI/Local/iPhoneLocalViewController.h"

#include <cmath>
#include <filesystem>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIScrollView+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/foundation/app_life.h"
#include "host/foundation/data_root.h"
#include "host/foundation/notification_center.h"
#include "host/ui/application.h"
#include "host/ui/graphics.h"
#include "host/ui/image_view.h"
#include "host/ui/text.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/navigation.h"
#include "host/ui/screen.h"
#include "host/usage_analytics.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/Local/LocalCellParts.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/QNZVNavigationController.h"
#include "iVistelUI/Common/QNZVToast.h"

using fnd::Value;

namespace {

constexpr int kLocalModule = 6;
constexpr const char* kPosterName = "poster.jpg";
constexpr const char* kHPosterName = "h_poster.jpg";
constexpr const char* kDefaultPoster = "default_poster_196_120";
// Used in two ways by getPosterPath: to build paths under the present home, and to find where the
// part worth keeping begins in a path stored under another home.
constexpr const char* kCachesTmp = "Library/Caches/tmp";

fnd::RunLoop& Loop() { return *fnd::RunLoop::main(); }
fnd::NotificationCenter& Centre() { return fnd::NotificationCenter::default_center(); }

bool Exists(const std::string& path) {
    std::error_code ec;
    // The error_code form makes a failed lookup read as false instead of throwing. A directory
    // also reads as false.
    return std::filesystem::is_regular_file(path, ec);
}


// A state the module may answer; anything else (a refusal code) reads as failed.
int KnownStatus(int status) { return status >= kLocalWaiting && status <= kLocalFailed ? status : kLocalFailed; }



// Fits the title to the width, shows the two marks when it needs 63 points
// or more, and sets it back to the row's two lines, scrolled to its top.
void LayOutTitle(ui::View& cell, float width) {
    auto* title = LocalSubview<ui::TextView>(&cell, iPhoneLocalViewController::kTagTitle);
    if (!title) return;
    ui::Rect frame = title->frame();
    frame.size.width = width;
    title->setFrame(frame);
    // Measured after the new width is in place and after the caller has set the text, since both
    // decide the wrapped height.
    const bool marks = LocalFittedHeight(*title) >= iPhoneLocalViewController::kTitleMarksHeight;
    frame.size.height = iPhoneLocalViewController::kTitleHeight;
    title->setFrame(frame);
    title->setContentOffset(ui::Point{0, 0}, false);
    for (int tag : {iPhoneLocalViewController::kTagLeftMark, iPhoneLocalViewController::kTagRightMark})
        if (ui::View* mark = cell.viewWithTag(tag)) mark->setHidden(!marks);
}

// A missing path and an unreadable file both end in the default picture, and only the second is
// logged. Setting an image in either case keeps a reused cell from showing another row's poster.
void ShowPoster(ui::ImageView* poster, const std::optional<std::string>& path) {
    if (!poster) return;
    std::shared_ptr<ui::Image> image;
    if (path) {
        image = ui::Image::imageWithContentsOfFile(*path);
        if (!image) QNZV_LOG(PAGE_LOCAL, "image = nil, path:%@", Value(*path));
    }
    poster->setImage(image ? image : qn_imageNamed(kDefaultPoster));
}

// The cover over the part of the poster still to download.
void CoverPoster(ui::View* cover, ui::View* poster, uint64_t done, uint64_t total) {
    if (!cover || !poster) return;
    ui::Rect frame = cover->frame();
    // The total must not be 0, which movieCell ensures by calling this only when done < total.
    // With 30 of 120 done and a poster 80 high, the cover is 0.75 * 80 = 60 high.
    frame.size.height = float(1.0 - double(done) / double(total)) * poster->frame().size.height;
    cover->setFrame(frame);
}

// Gives both figures while something is left to download, and a single figure otherwise, which
// includes a total still at 0.
std::string SizeText(uint64_t done, uint64_t total) {
    if (done < total) return QNCommonKits::stringWithFileSize(done) + "/" + QNCommonKits::stringWithFileSize(total);
    return QNCommonKits::stringWithFileSize(done);
}

void SetText(ui::Label* label, const std::string& text) {
    if (label) label->setText(fnd::UString(text));
}

void SetStateImage(ui::Button* state, int status) {
    if (!state) return;
    const char* name = LocalStateImage(status);
    // A status without a picture clears the image, so a reused button does not keep the one from
    // its former row.
    state->setImage(name ? qn_imageNamed(name) : nullptr, ui::ControlStateNormal);
}

}  // namespace

// Binds selector names to methods. The strings have to match those given to addTarget,
// add_observer, perform_after and the gesture recognizers, so renaming one means changing both
// ends. The static makes the table once, on the first call.
const fnd::Class& iPhoneLocalViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<iPhoneLocalViewController, ui::ViewController>("iPhoneLocalViewController", [](auto& ops) {
            ops.def("init", [](iPhoneLocalViewController& self) { self.init(); });
            ops.def("refresh:", [](iPhoneLocalViewController& self, const Value& v) { self.refresh(v); });
            ops.def("updateDownloadProgressRepeatly",
                    [](iPhoneLocalViewController& self) { self.updateDownloadProgressRepeatly(); });
            ops.def("showFullMovieTitle:", [](iPhoneLocalViewController& self, const Value& g) {
                // The argument may unwrap to null, which showFullMovieTitle checks for itself.
                self.showFullMovieTitle(g.object_as<ui::GestureRecognizer>().get());
            });
            ops.def("titleTipBgClicked:", [](iPhoneLocalViewController& self) { self.titleTipBgClicked(); });
            ops.def("removeTip:", [](iPhoneLocalViewController& self, const Value& i) { self.removeTip(i.int_value()); });
            ops.def("backBtnClicked:", [](iPhoneLocalViewController& self) { self.backBtnClicked(); });
            ops.def("topBgClicked:", [](iPhoneLocalViewController& self) { self.topBgClicked(); });
            ops.def("change3GNotification:", [](iPhoneLocalViewController& self) { self.change3GNotification(); });
            ops.def("viewWillAppearFromAppCtrl:", [](iPhoneLocalViewController& self, const Value& n) {
                self.viewWillAppearFromAppCtrl(n);
            });
            ops.def("viewWillDisappearFromAppCtrl:", [](iPhoneLocalViewController& self, const Value& n) {
                self.viewWillDisappearFromAppCtrl(n);
            });
            ops.def("becomeActiveRefresh", [](iPhoneLocalViewController& self) { self.becomeActiveRefresh(); });
            ops.def("idleTimerStateSet", [](iPhoneLocalViewController& self) { self.idleTimerStateSet(); });
            ops.def("stopIdleTimer2", [](iPhoneLocalViewController& self) { self.stopIdleTimer2(); });
            ops.def("addTableHeader", [](iPhoneLocalViewController& self) { self.addTableHeader(); });
            ops.def("onAppStateChanged:", [](iPhoneLocalViewController& self, const Value& s) { self.onAppStateChanged(s); });
            // The navigation bar's button and the screen's own edit button send different names
            // but end in the same method.
            ops.def("rightNaviBtnPressed:", [](iPhoneLocalViewController& self) { self.editBtnClicked(); });
            ops.def("editBtnClicked:", [](iPhoneLocalViewController& self) { self.editBtnClicked(); });
            ops.def("cancelBtnClicked:", [](iPhoneLocalViewController& self) { self.cancelBtnClicked(); });
            ops.def("allBtnClicked:", [](iPhoneLocalViewController& self) { self.allBtnClicked(); });
            ops.def("delBtnClicked:", [](iPhoneLocalViewController& self) { self.delBtnClicked(); });
            ops.def("handleTapBg:", [](iPhoneLocalViewController& self) { self.handleTapBg(); });
            // Registers the movie and folder forms of the row actions together. Each handler
            // captures its own copy of the flag, which later tells the shared method which list
            // the row belongs to.
            for (const bool folder : {false, true}) {
                ops.def(folder ? "handleFolderCellSwipe:" : "handleCellSwipe:",
                        [folder](iPhoneLocalViewController& self, const Value& g) {
                            if (auto swipe = g.object_as<ui::GestureRecognizer>()) self.handleCellSwipe(*swipe, folder);
                        });
                ops.def(folder ? "cellFolderDeleteBtnClicked:" : "cellDeleteBtnClicked:",
                        [folder](iPhoneLocalViewController& self, const Value& b) {
                            self.cellDeleteBtnClicked(b.object_as<ui::View>().get(), folder);
                        });
                ops.def(folder ? "folderCheckBtnClicked:" : "checkBtnClicked:",
                        [folder](iPhoneLocalViewController& self, const Value& b) {
                            self.checkBtnClicked(b.object_as<ui::View>().get(), folder);
                        });
            }
            ops.def("canDownloadEpisode:", [](iPhoneLocalViewController& self) { self.canDownloadEpisode(); });
            ops.def("willShowDownloadEpisodeViewController:",
                    [](iPhoneLocalViewController& self) { self.willShowDownloadEpisodeViewController(); });
            ops.def("finishDownloadEpisode:", [](iPhoneLocalViewController& self) { self.finishDownloadEpisode(); });
            // Takes the target type from the member pointer, so one helper serves outlets of
            // different view classes. The value is converted to that type before it is stored.
            auto outlet = [&ops](const char* name, auto member) {
                ops.def(name, [member](iPhoneLocalViewController& self, const Value& v) {
                    using Target = typename std::remove_reference_t<decltype(self.*member)>::element_type;
                    self.*member = v.object_as<Target>();
                });
            };
            outlet("setTableView:", &iPhoneLocalViewController::_tableView);
            outlet("setTitleBar:", &iPhoneLocalViewController::_titleBar);
            outlet("setTitleLabel:", &iPhoneLocalViewController::_titleLabel);
            outlet("setSpaceGrayView:", &iPhoneLocalViewController::_spaceGrayView);
            outlet("setSpaceBlueView:", &iPhoneLocalViewController::_spaceBlueView);
            outlet("setEditBtn:", &iPhoneLocalViewController::_editBtn);
            outlet("setCancelBtn:", &iPhoneLocalViewController::_cancelBtn);
            outlet("setBackBtn:", &iPhoneLocalViewController::_backBtn);
            outlet("setNameLabel:", &iPhoneLocalViewController::_nameLabel);
            outlet("setEditView:", &iPhoneLocalViewController::_editView);
            outlet("setDelBtn:", &iPhoneLocalViewController::_delBtn);
            outlet("setAllBtn:", &iPhoneLocalViewController::_allBtn);
        });
    return cls;
}

iPhoneLocalViewController::iPhoneLocalViewController() : Subclass("iPhoneLocalViewController") {
    registerLocalLayouts();
    // A default for the top list; openFolder replaces it with the folder's name.
    setTitle(fnd::UString("本地视频"));
}

// Takes back what could still call into this object: the state handler, the observers, the delayed
// calls and the timers. The run loop is tested here, so the timer is invalidated directly instead
// of through cancelDownloadProgressUpdate, which expects a loop. The tip sits in a window outside
// this screen's view, so it has to be removed separately.
iPhoneLocalViewController::~iPhoneLocalViewController() {
    qn_protoUnregHandlerOf(*this, "onAppStateChanged:");
    removeObservers();
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) {
        loop->cancel_calls(this);
        if (_uptTimer) loop->invalidate(_uptTimer);
    }
    invalidatePlayerTimer();
    if (_tipView) _tipView->removeFromSuperview();
}

void iPhoneLocalViewController::observeNotifications() {
    // shared_from_this() needs an owning shared_ptr, so this runs from init and not from the
    // constructor.
    const fnd::Ref self = shared_from_this();
    Centre().add_observer(self, "change3GNotification:", "GOT3GNOTIFICATION");
    Centre().add_observer(self, "viewWillAppearFromAppCtrl:", "izvvwaian");
    Centre().add_observer(self, "viewWillDisappearFromAppCtrl:", "IZVViewWillDisappearFromAppNotification");
    qn_protoRegHandlerOf(*this, "onAppStateChanged:");
}

void iPhoneLocalViewController::removeObservers() {
    Centre().remove_observer(this);
    // The removal also takes the became-active observer, so the flag is cleared to let a later
    // viewWillAppear add it again.
    _observingActive = false;
}

// ---- Life cycle

void iPhoneLocalViewController::init() {
    // Both openFolder and viewDidLoad call init on the same screen. Without this test the second
    // call would register the observers twice.
    if (_created) return;
    _created = true;
    observeNotifications();
    // The keep-alive loop, prepared: its player made, paused again, no listener.
    setAudioSession();
    initPlayer();
    if (_musicPlayer) _musicPlayer->play();
    validatePlayerTimer();
    if (_musicPlayer) _musicPlayer->pause();
    invalidatePlayerTimer();
}

void iPhoneLocalViewController::viewDidLoad() {
    // The module is loaded before the viewWillAppear at the end of this method, whose refresh
    // depends on its answers.
    qn_loadLogicModule(kLocalModule);
    init();
    navigationItem().setRightBarButtonItem(QNZVNavigationBar::createBarButtonForMe(
        fnd::UString("编辑"), "navi_btn_normal", "navi_btn_pressdown", "", shared_from_this(), "rightNaviBtnPressed:"));
    if (ui::NavigationController* nav = navigation()) nav->setNavigationBarHidden(true, false);
    if (std::shared_ptr<ui::Image> empty = qn_imageNamed("local_movie_is_empty")) {
        const ui::Size size{empty->size().width / 2, empty->size().height / 2};
        const ui::Rect table = _tableView->frame();
        // Centres the picture at half its size, then lifts it by 40. A 200 by 100 image in a 320
        // by 400 table becomes 100 by 50 at x = 110, y = 175 - 40 = 135.
        ivNoContentTip = std::make_shared<ui::ImageView>(
            ui::Rect((table.size.width - size.width) / 2, (table.size.height - size.height) / 2 - 40, size.width, size.height));
        ivNoContentTip->setImage(empty);
    }
    _tableView->setSeparatorColor(std::nullopt);
    _tableView->setBackgroundColor(ui::Color::clear());
    // The table's own swipe would compete with the left swipe that WireEditing puts on the cells.
    _tableView->removeGestureRecognizer(&_tableView->swipeToDeleteRecognizer());
    _tableView->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
    _tableView->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    // Any other id means this instance shows the inside of a folder, so it gets a back button and
    // the folder's name.
    const bool inFolder = folderId != kTopFolderId;
    if (_backBtn) _backBtn->setHidden(!inFolder);
    if (_cancelBtn) {
        _cancelBtn->setHidden(true);
        _cancelBtn->addTarget(shared_from_this(), "cancelBtnClicked:", ui::ControlEventTouchUpInside);
    }
    if (_allBtn) _allBtn->addTarget(shared_from_this(), "allBtnClicked:", ui::ControlEventTouchUpInside);
    if (_delBtn) _delBtn->addTarget(shared_from_this(), "delBtnClicked:", ui::ControlEventTouchUpInside);
    if (_nameLabel) {
        _nameLabel->setHidden(!inFolder);
        if (inFolder && title()) _nameLabel->setText(*title());
    }
    Centre().add_observer(shared_from_this(), "idleTimerStateSet", "returnFromLocalMusicPlayer");
    // Clearing the flag makes this direct call do the first load. The call sets it again, so an
    // appearance reported right afterwards does not load the lists twice.
    _bViewWillAppear = false;
    viewWillAppear(true);
}

void iPhoneLocalViewController::viewWillAppear(bool) {
    // Repeated appearances stop here until something clears the flag: starting a playback, opening
    // a folder or a notification from the app controller.
    if (_bViewWillAppear) return;
    _bViewWillAppear = true;
    // After a playback the lists are kept and only movies that may have changed are read again, so
    // the rows keep their order and place.
    if (_playingIndexPath) {
        const size_t row = size_t(_playingIndexPath->row);
        // In a series the playback may have run on into later episodes, so the rest of the list is
        // covered. Row 3 of 10 gives rows 3 to 9 there and row 3 alone elsewhere; a row past the
        // end gives none.
        const size_t end = folderType == kLocalListSeries ? _movieListData.size() : std::min(row + 1, _movieListData.size());
        for (size_t i = row; i < end; ++i) {
            iPhoneLocalMovieData& movie = *_movieListData[i];
            if (movie.seen) continue;
            // Cleared so that load() does not settle for the values read before the playback.
            movie.loaded = false;
            movie.load();
        }
        _tableView->reloadData();
        performLater("updateDownloadProgressRepeatly", kProgressDelay);
        _playingIndexPath.reset();
        addTableHeader();
    } else {
        refresh(Value(true));
    }
    // Guards against a second registration, which would refresh the list twice for one activation.
    if (!_observingActive) {
        Centre().add_observer(shared_from_this(), "becomeActiveRefresh", fnd::application_did_become_active);
        _observingActive = true;
    }
    if (ui::NavigationController* nav = navigation()) nav->navigationBar().setClipsToBounds(false);
    ReportManager::sharedInstance()->reportPV(kReportPageType,
                                               Value::array({Value(folderId == kTopFolderId ? "FOLDER" : "ROOT")}), Value());
    host::usage_analytics_begin_page(kAnalyticsPage);
}

void iPhoneLocalViewController::viewDidDisappear(bool) {
    // A hidden screen needs no ticks; the timer starts again from the refresh that follows the
    // next appearance.
    cancelDownloadProgressUpdate();
    host::usage_analytics_end_page(kAnalyticsPage);
}

ui::NavigationController* iPhoneLocalViewController::navigation() const { return navigationController(); }

// Compares identity with the controller the app holds, so a folder screen pushed on top answers
// false. A missing layer or app controller also answers false.
bool iPhoneLocalViewController::isRootLocalScreen() const {
    UILayer* layer = appUILayer();
    return layer && layer->ctrlApp() && layer->ctrlApp()->localCtrl().get() == this;
}

// The selector must be registered in class_info. Calls made this way are pending on this object,
// so cancel_calls(this) drops them together.
void iPhoneLocalViewController::performLater(const char* selector, double delay) {
    Loop().perform_after(shared_from_this(), selector, Value(), delay);
}

// ---- Lists

void iPhoneLocalViewController::refresh(const Value& delayed) {
    // The flag is true when no deletion is under way. Until then the lists stay as they are,
    // because a refill would move the rows the deletion is working on.
    if (!_bDeletingFinished) {
        QNZV_LOG(PAGE_LOCAL, "this:%@ not fresh when deleting", Value(shared_from_this()));
        return;
    }
    // Both transfer lists are synchronised before any list is read, so the reading below comes
    // after the request to pick up their files.
    qn_protoCallReq("synchronize_file:", Value(kLocalListUSB));
    qn_protoCallReq("synchronize_file:", Value(kLocalListWifi));
    // New models replace the old ones, so what a row's model carried, such as its tick, is gone
    // after a refresh.
    _folderListData.clear();
    _movieListData.clear();
    if (folderId == kTopFolderId) {
        // obtainLocalListData appends, so the order of the types here is the order of the rows
        // within each section.
        for (int type : {kLocalListSeries, kLocalListSingle, kLocalListWifi, kLocalListUSB, kLocalListShare, kLocalListCloud})
            obtainLocalListData(type);
    } else if (folderType == kLocalListSeries) {
        obtainLocalListData(kLocalListEpisode);
        addTableHeader();
    } else {
        obtainLocalListData(folderType);
    }
    reloadTableView();
    // Only a boolean true delays the first progress pass. The notification handlers pass an empty
    // Value and get it at once.
    if (delayed.type() == Value::Type::boolean && delayed.bool_value())
        performLater("updateDownloadProgressRepeatly", kProgressDelay);
    else
        updateDownloadProgressRepeatly();
}

// Fills one of the two lists from the module's answer. The answer's items are positional, and what
// a position holds depends on the type, so each case reads them its own way.
void iPhoneLocalViewController::obtainLocalListData(int type) {
    // Only the episode list is asked for by folder; the other types pass 0.
    const int folder = type == kLocalListEpisode ? folderId : 0;
    const Value list = qn_protoCallGet("getLocalMovieList:", Value::array({Value(type), Value(folder)}));
    // The use of USB transfer is reported only when it has brought at least one entry.
    if (type == kLocalListUSB && list.count() > 0)
        ReportManager::sharedInstance()->reportAction(Value("use_usb"), Value("usb_transfer_used"));
    for (const Value& item : list.items()) {
        switch (type) {
            case kLocalListSeries: {
                auto model = getLocalFolderDataById(item.at(0).int_value(), kLocalListSeries);
                // Kept on the model because openFolder hands it to the screen of the opened
                // folder.
                model->movieType = item.at(2).int_value();
                _folderListData.push_back(model);
                break;
            }
            case kLocalListEpisode:
                // Here the first item is the episode, and the movie id comes from the folder being
                // shown.
                _movieListData.push_back(getLocalMovieDataByMovieIdAndEpisodeIndex(folderId, item.at(0).int_value(), type));
                break;
            case kLocalListSingle:
                _movieListData.push_back(
                    getLocalMovieDataByMovieIdAndEpisodeIndex(item.at(0).int_value(), item.at(1).int_value(), type));
                break;
            case kLocalListShare:
            case kLocalListCloud:
            case 8:
                _movieListData.push_back(getLocalMovieDataByMovieIdAndEpisodeIndex(item.at(0).int_value(), 0, type));
                break;
            case kLocalListUSB:
                // The USB list mixes folders and files, and the second item says which one an
                // entry is. Files have no episode, so they get 0.
                if (item.at(1).bool_value())
                    _folderListData.push_back(getLocalFolderDataById(item.at(0).int_value(), kLocalListUSB));
                else
                    _movieListData.push_back(getLocalMovieDataByMovieIdAndEpisodeIndex(item.at(0).int_value(), 0, type));
                break;
            default:
                _movieListData.push_back(
                    getLocalMovieDataByMovieIdAndEpisodeIndex(item.at(0).int_value(), item.at(1).int_value(), type));
                break;
        }
    }
}

// Sets only the fields that identify the folder. The rest waits for load(), so long lists are
// built without reading details for rows not yet shown.
std::shared_ptr<iPhoneLocalFolderData> iPhoneLocalViewController::getLocalFolderDataById(int id, int type) {
    auto folder = std::make_shared<iPhoneLocalFolderData>();
    folder->folderId = id;
    folder->type = type;
    return folder;
}

std::shared_ptr<iPhoneLocalMovieData> iPhoneLocalViewController::getLocalMovieDataByMovieIdAndEpisodeIndex(int movieId,
                                                                                                          int episode,
                                                                                                          int type) {
    // As with folders, the model starts with its identity alone. The progress refresh also uses
    // this to get a second model to compare with the one in the list.
    auto movie = std::make_shared<iPhoneLocalMovieData>();
    movie->movieId = movieId;
    movie->episodeId = episode;
    movie->type = type;
    return movie;
}

// Brings the edit button, the editing state and the empty picture in line with whether anything is
// listed. Apart from the picture, the work is tied to the right-hand button's visibility, so it
// happens when the list turns empty or stops being empty.
void iPhoneLocalViewController::showEmptyViewIfNeed() {
    ui::BarButtonItem* right = navigationItem().rightBarButtonItem().get();
    ui::View* rightView = right ? right->customView().get() : nullptr;
    if (isEmpty()) {
        if (_editBtn) _editBtn->setHidden(true);
        if (rightView && !rightView->isHidden()) {
            _bEditing = false;
            rightView->setHidden(true);
        }
        if (!ivNoContentTip) return;
        // The empty picture belongs to the root screen; an empty folder shows none.
        if (isRootLocalScreen())
            QNCommonKits::appendImageTip(ivNoContentTip, _tableView.get());
        else
            QNCommonKits::removeImageTip(ivNoContentTip.get());
        return;
    }
    // Editing is switched off only if the button was hidden, that is, after an empty list. A
    // reload in the middle of editing therefore leaves the mode alone.
    if (rightView && rightView->isHidden()) {
        _bEditing = false;
        rightView->setHidden(false);
    }
    if (ivNoContentTip) QNCommonKits::removeImageTip(ivNoContentTip.get());
}

void iPhoneLocalViewController::reloadTableView() {
    _tableView->reloadData();
    // Must run before showEmptyViewIfNeed, which hides the button again when there is nothing to
    // edit.
    if (_editBtn) _editBtn->setHidden(_bEditing);
    showEmptyViewIfNeed();
    updateLocalTitle();
    QNCommonKits::checkToAppendFooterView(this, *_tableView, _tableFooter);
}

// Makes a plain square of one colour, for places such as button backgrounds that take an image and
// not a colour.
std::shared_ptr<ui::Image> iPhoneLocalViewController::createImg(const ui::Color& color) {
    ui::ImageContext context(ui::Size{100, 100}, false, ui::Screen::main().scale());
    context.context().set_fill_color(color);
    context.context().fill_rect(ui::Rect(0, 0, 100, 100));
    return context.image();
}

// ---- Posters

const std::string& iPhoneLocalViewController::getHomePath() {
    // Looked up once and kept, so later calls return the same string by reference.
    static const std::string home = fnd::DataRoot::current().root();
    return home;
}

// Swaps the file name only if it is exactly the poster's: a/b/poster.jpg becomes a/b/h_poster.jpg,
// and a/b/poster.png comes back unchanged. Whether the new file exists is not tested; ShowPoster
// falls back on the default picture if it cannot be read.
std::string iPhoneLocalViewController::hPosterPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (path.compare(start, std::string::npos, kPosterName) != 0) return path;
    return path.substr(0, start) + kHPosterName;
}

std::optional<std::string> iPhoneLocalViewController::getPosterPath(const std::string& stored, int movieId) {
    // The single-movie type makes an empty path lead to the cached poster instead of to nothing,
    // which is what folder rows rely on.
    return getPosterPath(stored, movieId, kLocalListSingle);
}

// An empty path is the movie's cached poster; an existing file is itself; a
// path kept under an earlier home directory is looked for under this one:
// the same file, then its directory's poster and detail poster, then the
// movie's cached detail poster and poster.
std::optional<std::string> iPhoneLocalViewController::getPosterPath(const std::string& stored, int movieId, int type) {
    const std::string& home = getHomePath();
    const std::string picDir = home + "/" + kCachesTmp + "/movie/" + std::to_string(movieId) + "/pic";
    if (stored.empty()) {
        // The listed types have no cached poster under a movie id. For the others the path is
        // returned without testing that the file is there.
        switch (type) {
            case kLocalListUSB: case kLocalListWifi: case kLocalListSubtitle: case kLocalListShare: case kLocalListCloud:
                return std::nullopt;
            default: return picDir + "/" + kPosterName;
        }
    }
    const std::string ext = std::filesystem::path(stored).extension().string();
    // No extension, or a lone dot, gives up at once, since the alternative names below are built
    // with the extension.
    if (ext.size() <= 1) return std::nullopt;
    if (Exists(stored)) return stored;
    const size_t at = stored.find(kCachesTmp);
    if (at == std::string::npos) return std::nullopt;
    // For a stored /old/Library/Caches/tmp/movie/7/pic/a.png, sub starts at Library and dir is the
    // same without /a.png. The first candidate is then the home directory followed by sub.
    const std::string sub = stored.substr(at);
    const std::string dir = sub.substr(0, sub.rfind('/'));
    // The first file that exists wins, so the order runs from the exact file to more general
    // substitutes.
    for (const std::string& candidate : {home + "/" + sub, home + "/" + dir + "/poster" + ext,
                                         home + "/" + dir + "/poster_detail" + ext, picDir + "/poster_detail" + ext,
                                         picDir + "/poster" + ext})
        if (Exists(candidate)) return candidate;
    return std::nullopt;
}

// ---- Table

int iPhoneLocalViewController::numberOfSectionsInTableView(ui::TableView&) { return 3; }

int iPhoneLocalViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    switch (section) {
        case 0: return int(_folderListData.size());
        case 1: return int(_movieListData.size());
        // The third section is a single spacer row below the movies.
        default: return 1;
    }
}

std::optional<float> iPhoneLocalViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    if (path.section < 2) return kRowHeight;
    return _bEditing ? kSpacerEditingHeight : kSpacerHeight;
}

// The table's built-in editing stays off, since the rows bring their own delete button and check
// box.
bool iPhoneLocalViewController::tableViewCanEditRowAtIndexPath(ui::TableView&, ui::IndexPath) { return false; }

std::shared_ptr<ui::TableViewCell> iPhoneLocalViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                            ui::IndexPath path) {
    std::shared_ptr<ui::TableViewCell> cell;
    // The bounds are tested because the lists can be shorter than the table last knew. A row past
    // the end, or a layout that fails to load, falls through to the spacer cell, so the table
    // still gets a cell.
    if (path.section == 0 && size_t(path.row) < _folderListData.size()) cell = folderCell(table, path.row);
    else if (path.section == 1 && size_t(path.row) < _movieListData.size()) cell = movieCell(table, path.row);
    if (cell) {
        cell->setSelected(false);
        return cell;
    }
    cell = table.dequeueReusableCellWithIdentifier(kSpacerCellId);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, kSpacerCellId);
        cell->setBackgroundColor(ui::Color::clear());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
    }
    return cell;
}

namespace {

// The cell has to be the layout's first object. A missing layout, an empty one or another kind of
// object gives null, which the callers pass on.
std::shared_ptr<ui::TableViewCell> LoadCell(const char* layout, const fnd::Ref& owner) {
    std::optional<std::vector<fnd::Ref>> objects = ui::loadLayout(layout, owner);
    if (!objects || objects->empty()) return nullptr;
    return std::dynamic_pointer_cast<ui::TableViewCell>(objects->front());
}

// Meant for newly loaded cells: recognizers stay on a reused cell, so adding one on each pass
// would stack them.
void AddTitleTap(ui::View& cell, const fnd::Ref& owner) {
    if (ui::View* mark = cell.viewWithTag(iPhoneLocalViewController::kTagRightMark)) {
        mark->setUserInteractionEnabled(true);
        mark->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(owner, "showFullMovieTitle:"));
    }
}

void SetDeleteColours(ui::View& cell) {
    if (auto* del = LocalSubview<ui::Button>(&cell, iPhoneLocalViewController::kTagDelete)) {
        del->setBackgroundImage(iPhoneLocalViewController::createImg(ui::Color::rgba255(255, 86, 102)), ui::ControlStateNormal);
        del->setBackgroundImage(iPhoneLocalViewController::createImg(ui::Color::rgba255(231, 59, 75)),
                                ui::ControlStateHighlighted);
    }
}

// A new cell's editing parts: the left swipe, the delete button and the check box.
void WireEditing(ui::TableViewCell& cell, const fnd::Ref& owner, bool folder) {
    // The folder flag picks the selector, because the same row number means different things in
    // the two lists.
    auto swipe = std::make_shared<ui::SwipeGestureRecognizer>(owner, folder ? "handleFolderCellSwipe:" : "handleCellSwipe:");
    swipe->setDirection(ui::SwipeDirectionLeft);
    swipe->setDelegate(std::dynamic_pointer_cast<ui::GestureRecognizerDelegate>(owner));
    cell.addGestureRecognizer(swipe);
    if (auto* del = LocalSubview<ui::Button>(&cell, iPhoneLocalViewController::kTagDelete))
        del->addTarget(owner, folder ? "cellFolderDeleteBtnClicked:" : "cellDeleteBtnClicked:",
                       ui::ControlEventTouchUpInside);
    if (auto* check = LocalSubview<ui::Button>(&cell, iPhoneLocalViewController::kTagCheck))
        check->addTarget(owner, folder ? "folderCheckBtnClicked:" : "checkBtnClicked:", ui::ControlEventTouchUpInside);
}

// Runs for reused cells too, since a cell may have been set up in the other mode. While editing, a
// tap ticks the row, so the grey highlight is left out.
void SetSelectionStyle(ui::TableViewCell& cell, bool editing) {
    if (editing) {
        cell.setSelectionStyle(ui::TableViewCellSelectionStyle::none);
        return;
    }
    cell.setSelectionStyle(ui::TableViewCellSelectionStyle::gray);
    auto selected = std::make_shared<ui::View>(cell.bounds());
    selected->setBackgroundColor(ui::Color::rgba255(216, 216, 216));
    cell.setSelectedBackgroundView(selected);
}

}  // namespace

// Wiring is done once, when the cell is loaded. What follows the block is set on each pass,
// because a dequeued cell still carries another folder's content. The row must lie within the
// list, which the caller has checked.
std::shared_ptr<ui::TableViewCell> iPhoneLocalViewController::folderCell(ui::TableView& table, int row) {
    std::shared_ptr<ui::TableViewCell> cell = table.dequeueReusableCellWithIdentifier(kFolderCellId);
    if (!cell) {
        cell = LoadCell("iPhoneLocalFolderCell", shared_from_this());
        if (!cell) return nullptr;
        AddTitleTap(*cell, shared_from_this());
        SetDeleteColours(*cell);
        WireEditing(*cell, shared_from_this(), true);
    }
    iPhoneLocalFolderData& folder = *_folderListData[size_t(row)];
    folder.load();
    std::optional<std::string> poster = getPosterPath(folder.path, folder.folderId);
    if (poster) poster = hPosterPath(*poster);
    ShowPoster(LocalSubview<ui::ImageView>(cell.get(), kTagPoster), poster);
    auto* title = LocalSubview<ui::TextView>(cell.get(), kTagTitle);
    if (title) title->setText(fnd::UString(folder.name));
    SetText(LocalSubview<ui::Label>(cell.get(), kTagSize), std::to_string(folder.movieNumber) + "个文件");
    if (auto* badge = LocalSubview<ui::Button>(cell.get(), kTagCountBadge))
        badge->setTitle(fnd::UString(folder.movieNumber >= 100 ? "99+" : std::to_string(folder.movieNumber)),
                        ui::ControlStateNormal);
    if (ui::View* running = cell->viewWithTag(kTagState)) running->setHidden(folder.status != kLocalRunning);
    if (title) {
        const float oneLine = ui::sizeWithFont(fnd::UString(folder.name), ui::Font::system(15)).width;
        // Folders judge by the width of the name on one line, not by a fitted height. With a title
        // 240 wide, a name of 480 points or more gets the marks and one of 470 does not.
        const bool marks = oneLine >= 2 * title->frame().size.width;
        for (int tag : {kTagLeftMark, kTagRightMark})
            if (ui::View* mark = cell->viewWithTag(tag)) mark->setHidden(!marks);
    }
    presentEditing(*cell, folder.bChecked, true);
    if (ui::View* mark = cell->viewWithTag(kTagFolderMark)) mark->setHidden(_bEditing);
    SetSelectionStyle(*cell, _bEditing);
    return cell;
}

// Inside a series folder an episode keeps just the part after its last space, so "Show 12" reads
// "12". In the top list, where the folder gives no context, the full name stays, as does a name
// without spaces.
std::string iPhoneLocalViewController::displayName(const iPhoneLocalMovieData& movie) const {
    if (folderId == kTopFolderId || movie.type != kLocalListEpisode) return movie.name;
    const size_t space = movie.name.rfind(' ');
    return space == std::string::npos ? movie.name : movie.name.substr(space + 1);
}

// Fills a movie row from its model. The status is settled first, then the cover, bar, size and
// state button follow from it, and the title is laid out last, when its text and the finished
// state are known.
std::shared_ptr<ui::TableViewCell> iPhoneLocalViewController::movieCell(ui::TableView& table, int row) {
    std::shared_ptr<ui::TableViewCell> cell = table.dequeueReusableCellWithIdentifier(kMovieCellId);
    if (!cell) {
        cell = LoadCell("iPhoneLocalMovieCell", shared_from_this());
        if (!cell) return nullptr;
        if (auto* progress = LocalSubview<ui::ProgressView>(cell.get(), kTagProgress)) {
            progress->layer().setCornerRadius(5);
            // The left cap of 12 keeps that end of the image unstretched when the bar is drawn
            // wider.
            progress->setTrackImage(qn_imageNamed("local_progress_center")->stretchableImageWithLeftCapWidth(12, 0));
            progress->setProgressImage(qn_imageNamed("local_progress_center_on")->stretchableImageWithLeftCapWidth(12, 0));
        }
        AddTitleTap(*cell, shared_from_this());
        SetDeleteColours(*cell);
        WireEditing(*cell, shared_from_this(), false);
    }
    // A reused cell would otherwise show another download's speed until a progress pass reaches
    // this row.
    SetText(LocalSubview<ui::Label>(cell.get(), kTagSpeed), "");
    iPhoneLocalMovieData& movie = *_movieListData[size_t(row)];
    movie.load();
    if (ui::View* seen = cell->viewWithTag(kTagSeen)) seen->setHidden(!movie.seen);
    std::optional<std::string> poster = getPosterPath(movie.path, movie.movieId, movie.type);
    if (poster) poster = hPosterPath(*poster);
    auto* posterView = LocalSubview<ui::ImageView>(cell.get(), kTagPoster);
    ShowPoster(posterView, poster);
    if (auto* title = LocalSubview<ui::TextView>(cell.get(), kTagTitle)) title->setText(fnd::UString(displayName(movie)));
    ui::View* cover = cell->viewWithTag(kTagCover);
    // Starts from the full poster, because the cell's former row may have left the cover
    // shortened.
    if (cover && posterView) cover->setFrame(posterView->frame());
    auto* progress = LocalSubview<ui::ProgressView>(cell.get(), kTagProgress);
    auto* state = LocalSubview<ui::Button>(cell.get(), kTagState);
    auto* size = LocalSubview<ui::Label>(cell.get(), kTagSize);
    // Received items have no download to follow here, so they count as finished whatever was
    // loaded. This has to come before the cover, the bar and the title width are decided.
    if (iPhoneLocalMovieData::isReceivedType(movie.type)) movie.status = kLocalFinished;
    if (cover) cover->setHidden(movie.status == kLocalFinished);
    if (movie.status == kLocalFinished) {
        SetText(size, QNCommonKits::stringWithFileSize(movie.totalSize));
    } else {
        if (progress) progress->setProgress(movie.totalSize ? float(double(movie.downloadSize) / double(movie.totalSize)) : 0);
        SetText(size, SizeText(movie.downloadSize, movie.totalSize));
        // Only a running download shows part of its poster. The size test also keeps a total of 0
        // away from the division in CoverPoster.
        if (movie.downloadSize < movie.totalSize && movie.status == kLocalRunning)
            CoverPoster(cover, posterView, movie.downloadSize, movie.totalSize);
    }
    const bool finished = movie.status == kLocalFinished;
    if (progress) progress->setHidden(finished);
    if (state) {
        state->setHidden(finished);
        // The button only displays the state. With its touches off, a tap goes to the row, whose
        // selection handler changes the download.
        state->setUserInteractionEnabled(false);
        SetStateImage(state, movie.status);
    }
    // The title must already hold its text, as the marks depend on the measured height.
    LayOutTitle(*cell, finished ? kFinishedTitleWidth : kTitleWidth);
    presentEditing(*cell, movie.bChecked, false);
    SetSelectionStyle(*cell, _bEditing);
    return cell;
}

void iPhoneLocalViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    // While editing, a tap ticks or unticks the row and neither plays nor opens anything. The
    // spacer row has nothing to tick.
    if (_bEditing) {
        if (path.section == 0 || path.section == 1) toggleTick(path, path.section == 0);
        return;
    }
    table.deselectRowAtIndexPath(path, false);
    // A tap on a row whose delete button is showing stops here, so it does not start a playback or
    // change a download by accident.
    if (ui::TableViewCell* cell = table.cellForRowAtIndexPath(path))
        if (ui::View* del = cell->viewWithTag(kTagDelete); del && !del->isHidden()) return;
    if (path.section == 1 && size_t(path.row) < _movieListData.size()) {
        if (_movieListData[size_t(path.row)]->status != kLocalFinished) {
            changeStatus(path);
        } else if (playLocalMovie(*_movieListData[size_t(path.row)])) {
            // With the flag cleared and the row remembered, the next viewWillAppear takes its
            // short path and rereads the played movies instead of the lists.
            _bViewWillAppear = false;
            _playingIndexPath = path;
        } else {
            _playingIndexPath.reset();
        }
    } else if (path.section == 0 && size_t(path.row) < _folderListData.size()) {
        openFolder(*_folderListData[size_t(path.row)]);
    }
}

void iPhoneLocalViewController::changeStatus(const ui::IndexPath& path) {
    iPhoneLocalMovieData& movie = *_movieListData[size_t(path.row)];
    // The present status goes along with the ids, and the fourth item of the answer is the new
    // one.
    const Value answer = qn_protoCallGet(
        "changeLocalMovieStatus:",
        Value::array({Value(movie.type), Value(movie.movieId), Value(movie.episodeId), Value(movie.status)}));
    // A refusal (no room to resume, no such item) comes as a code, and no
    // answer at all (the module missing) is none: the row shows failed, so
    // the next tap asks to resume again.
    const Value& status = answer.at(3);
    movie.status = status.is_number() ? KnownStatus(status.int_value()) : kLocalFailed;
    _tableView->reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::none);
    // The row may now be waiting or running, so a pass is scheduled that can start the timer
    // again.
    performLater("updateDownloadProgressRepeatly", kProgressDelay);
}

void iPhoneLocalViewController::openFolder(const iPhoneLocalFolderData& folder) {
    auto next = std::make_shared<iPhoneLocalViewController>();
    next->init();
    // Transfer folders other than the two roots are opened in the module as well.
    // clearupViewController sends the matching leave request under the same conditions.
    if (folder.type == kLocalListUSB && folder.folderId != kTopFolderId && folder.folderId != kLocalRootFolderId)
        qn_protoCallReq("openTransferFolder:", Value::array({Value(folder.type), Value(folder.folderId)}));
    // These are set before the push, because viewDidLoad reads the id, title and folder type when
    // it builds the screen.
    next->folderId = folder.folderId;
    next->setTitle(fnd::UString(folder.name));
    next->folderType = folder.type;
    next->movieType = folder.movieType;
    if (ui::NavigationController* nav = navigation()) nav->pushViewController(next, true);
    // Makes this list refresh when the user comes back to it.
    _bViewWillAppear = false;
}

// ---- Navigation and notifications

void iPhoneLocalViewController::backBtnClicked() {
    // Observers and delayed calls go first, so that nothing starts a refresh while the screen is
    // being popped.
    removeObservers();
    Loop().cancel_calls(this);
    ui::NavigationController* nav = navigation();
    if (!nav) return;
    // The clean-up has to come before the pop, since afterwards the top controller is another one.
    if (auto* top = dynamic_cast<iPhoneLocalViewController*>(nav->topViewController())) top->clearupViewController();
    nav->popViewControllerAnimated(true);
    if (UILayer* layer = appUILayer(); layer && layer->ctrlApp()) layer->ctrlApp()->setTabBarHidden(false, true);
}

// Gives back what opening the folder took. A USB folder below the roots sends leaveTransferFolder,
// another kind of folder sends returnFromLocalFolder with its id, and the top list sends neither.
// Delayed calls are dropped first, so none arrives for a folder already left.
void iPhoneLocalViewController::clearupViewController() {
    Loop().cancel_calls(this);
    dropEpisodePicker();
    if (folderType == kLocalListUSB && folderId != kTopFolderId && folderId != kLocalRootFolderId)
        qn_protoCallReq("leaveTransferFolder:", Value::array({Value(folderType)}));
    else if (folderType != kLocalListUSB && folderId != kTopFolderId)
        qn_protoCallReq("returnFromLocalFolder:", Value(folderId));
}

namespace {
// The notification carries the navigation controller it concerns as its object. A Value that is no
// notification, or an object of another kind, gives null.
ui::ViewController* NotifiedNavigation(const Value& notification) {
    auto note = notification.object_as<fnd::Notification>();
    return note ? dynamic_cast<ui::ViewController*>(note->object().get()) : nullptr;
}
}  // namespace

void iPhoneLocalViewController::viewWillAppearFromAppCtrl(const Value& notification) {
    ui::NavigationController* nav = navigation();
    // Only the top screen of the navigation concerned, loaded and in a window, reacts at once. The
    // others clear their flag, so their next appearance does the work.
    if (nav && NotifiedNavigation(notification) == nav && nav->topViewController() == this && isViewLoaded() &&
        view().window()) {
        viewWillAppear(true);
        return;
    }
    _bViewWillAppear = false;
}

void iPhoneLocalViewController::viewWillDisappearFromAppCtrl(const Value& notification) {
    // The top list has no folder to give back, and a notification about another navigation
    // controller is none of this screen's business.
    if (folderId != kTopFolderId && NotifiedNavigation(notification) == navigation()) clearupViewController();
}

void iPhoneLocalViewController::change3GNotification() {
    // Before the view is loaded, the table that refresh fills may not exist yet.
    if (isViewLoaded()) refresh(Value());
}

void iPhoneLocalViewController::becomeActiveRefresh() {
    // A loaded screen outside a window is skipped as well, as nobody would see the refreshed rows.
    if (isViewLoaded() && view().window()) refresh(Value());
}

// The check is put off for two seconds, so it judges what is playing then and not at the moment
// the music screen closes.
void iPhoneLocalViewController::idleTimerStateSet() { performLater("stopIdleTimer2", 2.0); }

void iPhoneLocalViewController::stopIdleTimer2() {
    PlayerLayer* player = appPlayerLayer();
    UILayer* layer = appUILayer();
    // The device may sleep again only if neither the player nor the local music is playing. A
    // missing layer counts as not playing.
    if ((player && player->isPlaying()) || (layer && layer->bIsLocalMusicPlaying())) return;
    fnd::Application::shared().set_idle_timer_disabled(false);
}

void iPhoneLocalViewController::topBgClicked() { qn_scrollToTopAnimated(_tableView.get(), true); }

// ---- Scrolling

bool iPhoneLocalViewController::scrollViewShouldScrollToTop(ui::ScrollView&) { return false; }

void iPhoneLocalViewController::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
    // The table and the tip's text both report here and are told apart by the tag.
    if (scrollView.tag() == kTipTextTag) {
        // Only the tip's removal waits while its text is read; the progress
        // refresh and the screen's other delayed calls go on.
        Loop().cancel_perform(this, "removeTip:", Value(_tipIndex));
        return;
    }
    // The tip was placed for the row's old position, so it goes as soon as the list moves. The
    // refresh stops too, and the end of the scroll starts it again for the rows then visible.
    removeTipNow();
    cancelDownloadProgressUpdate();
}

void iPhoneLocalViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) {
    // The scroll still has to run out; scrollViewDidEndDecelerating then calls this with false, so
    // the work is done once, at the real end. For the tip that means a full kTipDuration counted
    // from the moment its text comes to rest.
    if (willDecelerate) return;
    if (scrollView.tag() == kTipTextTag)
        Loop().perform_after(shared_from_this(), "removeTip:", Value(_tipIndex), kTipDuration);
    else
        updateDownloadProgressRepeatly();
}

void iPhoneLocalViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    scrollViewDidEndDragging(scrollView, false);
}
