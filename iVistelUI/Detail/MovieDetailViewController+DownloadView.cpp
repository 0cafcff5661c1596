// A series' download view: a page-sized sheet with the definition bar, the
// episode bar over a grid of episodes to tick, the disk-space bar, select
// all and the start button. Ticked episodes carry their size and URLs at
// the chosen definition; the start asks the local library for each task in
// a later turn of the main loop and closes the sheet shortly after.
#include <algorithm>

#include "QN/QNFramework.h"
#include "QN/QNUI/QNSegmentedControl.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/run_loop.h"
#include "host/ui/controls.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/EpisodeData.h"
#include "iVistelUI/Common/MovieData.h"
#include "iVistelUI/Common/ZVPopPanalController.h"
#include "iVistelUI/Detail/DetailDownloadPanel.h"
#include "iVistelUI/Detail/MovieDetailViewController.h"

using fnd::Value;

namespace {

const ui::Color kEnabledTitle = ui::Color::rgba255(44, 161, 241);
const ui::Color kDisabledTitle = ui::Color::rgba255(140, 200, 241);
constexpr float kDefinitionWidth = 74;
constexpr int kSheetBottomTag = 100;
constexpr double kCloseDelay = 0.4;  // from a batch's end to the sheet's close

void Alert(const char* message) { ETRAlertView::showWithTitle(std::nullopt, fnd::UString(message), fnd::UString("确定")); }

// The bar's segment images for a count of definitions, left to right: normal, selected.
std::vector<std::pair<std::string, std::string>> DefinitionImages(size_t count) {
    // A single definition is shown as selected, so its normal image has an empty name, which
    // ImageOrNone turns into no image.
    if (count == 1) return {{"", "detail_definition_highlighted"}};
    auto tab = [](const char* where) {
        return std::pair<std::string, std::string>{std::string("detail_definition_tab_") + where + "_normal",
                                                   std::string("detail_definition_tab_") + where + "_highlighted"};
    };
    std::vector<std::pair<std::string, std::string>> out;
    // The ends have their own shapes: 2 definitions give left and right, 4 give left, middle,
    // middle, right.
    for (size_t i = 0; i < count; ++i) out.push_back(tab(i == 0 ? "left" : i + 1 == count ? "right" : "middle"));
    return out;
}

std::shared_ptr<ui::Image> ImageOrNone(const std::string& name) { return name.empty() ? nullptr : qn_imageNamed(name); }

void SetTitle(ui::Button& button, const std::string& title) {
    button.setTitle(fnd::UString(title), ui::ControlStateNormal);
}

}  // namespace

// Opening ---------------------------------------------------------------------------------

void MovieDetailViewController::loadDownloadView() {
    // The page is the layout's owner, so this call fills in downloadView and the other outlets
    // used below. If it leaves downloadView null, the caller stops as well.
    ui::loadLayout("DetailDownloadView", fnd::Ref(shared_from_this()));
    if (!downloadView) return;
    // Stretches a sheet shorter than the page, and the grid takes the whole difference: a page of
    // 748 and a sheet of 704 add 44 to both. A sheet that is tall enough keeps its layout.
    const float shortBy = height(&view()) - height(downloadView.get());
    if (shortBy > 0) {
        setHeight(downloadGridView.get(), height(downloadGridView.get()) + shortBy);
        setHeight(downloadView.get(), height(&view()));
        // The sheet's own bottom bar (the grid's cells use the tag too).
        for (const auto& sub : downloadView->subviews())
            if (sub->tag() == kSheetBottomTag) setBottom(sub.get(), height(downloadView.get()));
    }
    auto self = std::static_pointer_cast<MovieDetailViewController>(shared_from_this());
    downloadGridView->setGridDataSource(self);
    downloadGridView->setGridDelegate(self);
    downloadTitleLabel->setText(_movieData->name);
    view().addSubview(downloadView);
    initDefinitionSegment();
    initEpisodeSegment(*downloadEpisodeSegment);
    // Without pages the grid takes the bar's place.
    if (downloadEpisodeSegment->numberOfSegments() == 0) {
        // Both edges are read before the grid moves, so its bottom stays in place. With the bar's
        // top at 100 and the grid from 140 to 640, the grid becomes 540 high and starts at 100.
        const float grow = bottom(downloadGridView.get()) - top(downloadEpisodeSegment.get());
        setTop(downloadGridView.get(), top(downloadEpisodeSegment.get()));
        setHeight(downloadGridView.get(), grow);
    }
    setGridView(*downloadGridView);
}

void MovieDetailViewController::openDownloadView() {
    // A sheet that is still loaded is put back; otherwise it is built. Either way the lines below
    // reset the ticks, the page flags and the chosen segments, so each opening starts with nothing
    // selected.
    if (downloadView)
        view().addSubview(downloadView);
    else
        loadDownloadView();
    if (!downloadView) return;
    if (downloadEpisodeSegment->numberOfSegments() > 0) downloadEpisodeSegment->setSelectedSegmentIndex(0);
    // A non-empty bar implies that initDefinitionSegment has run and set _definitionArray, which
    // is read here without a check.
    if (definitionSegment->numberOfSegments() > 0)
        definitionSegment->setSelectedSegmentIndex(detailDefaultDefinitionSegment(_definitionArray->size()));
    // The ticks must be gone before the grid reloads, because the reload is what clears old check
    // marks, and before updateDownloadInfo, which passes on their number.
    selectAllFlagDic.clear();
    _selectedEpisodeArray.clear();
    downloadGridView->reloadData();
    _uNeedSpace = 0;
    updateDownloadInfo(0);
    SetTitle(*selectAllButton, "全选");
    // Comes after updateDownloadInfo, which sets a title on the same button, so this one is what
    // stays.
    SetTitle(*startDownloadButton, "开始下载");
    ReportManager::sharedInstance()->reportPV(kReportPageDetail, Value::array({Value("detail_download_page")}),
                                              Value(_movieData->movieId));
}

void MovieDetailViewController::initDefinitionSegment() {
    QNSegmentedControl& bar = *definitionSegment;
    bar.setSegmentWidth(kDefinitionWidth);
    bar.setSegmentSizeIsEqual(true);
    bar.setSelectedTitleColor(ui::Color::white());
    bar.setTitleColor(kEnabledTitle);
    bar.setMaxVisibleSegmnetNumber(4);
    bar.setFontSize(18);
    bar.setTitlePadding(15);
    bar.addTarget(shared_from_this(), "onDefinitionSegmentChanged:", ui::ControlEventValueChanged);
    // Fills _definitionArray when no one has done so yet; the reference below depends on it.
    setMovieDefinition();
    const std::vector<int>& definitions = *_definitionArray;
    const size_t count = definitions.size();
    const auto images = DefinitionImages(count);
    bar.setNumberOfSegments(int(count));
    // The bar runs opposite to the array: with 3 definitions segment 0 shows definitions[2] and
    // segment 2 shows definitions[0]. Code that turns a segment into a definition must reverse the
    // index in the same way.
    for (size_t i = 0; i < count; ++i)
        bar.setImage(ImageOrNone(images[i].first), ImageOrNone(images[i].second),
                     fnd::UString(definitionName(definitions[count - 1 - i])), unsigned(i));
    bar.requestLayout();
    // Up to three segments shrink the bar to fit and centre it: 3 make it 222 wide, which in a
    // sheet of 540 puts its left edge at 159. With more, the bar keeps the layout's frame.
    if (count <= 3) {
        setWidth(&bar, kDefinitionWidth * float(count));
        setLeft(&bar, (width(downloadView.get()) - width(&bar)) / 2);
    }
}

void MovieDetailViewController::initDownloadEpisodeSegment() {
    QNSegmentedControl& bar = *downloadEpisodeSegment;
    bar.setAnimatedSlided(true);
    bar.setSegmentSizeIsEqual(false);
    bar.setSelectedTitleColor(ui::Color::white());
    bar.setTitleColor(kEnabledTitle);
    bar.setFontSize(16);
    bar.setArrowGap(10);
    bar.setMaxVisibleSegmnetNumber(5);
    bar.setSegmentWidth(90);
    bar.addTarget(shared_from_this(), "onDownloadEpisodeSegmentChanged:", ui::ControlEventValueChanged);
}

std::optional<int> MovieDetailViewController::currentDownloadDefinition() const {
    // There is no answer before the definitions are known or once forgetDownloadView has dropped
    // the bar. The tap handlers then do nothing.
    if (!_definitionArray || !definitionSegment) return std::nullopt;
    return currentDefinition(*_definitionArray, definitionSegment->selectedSegmentIndex());
}

// Ticks -------------------------------------------------------------------------------------

bool MovieDetailViewController::isSelectedForDownload(const EpisodeData& episode) const {
    // Compares the episode's index and not the pointer, so a tick is found even through another
    // object for the same episode.
    return std::any_of(_selectedEpisodeArray.begin(), _selectedEpisodeArray.end(),
                       [&](const auto& e) { return e->episodeIndex == episode.episodeIndex; });
}

// The episode must not be ticked already: its size would be added twice and it would stand in the
// list twice. Size and addresses are stored in the episode, so the start later uses exactly what
// was chosen here.
void MovieDetailViewController::selectForDownload(const std::shared_ptr<EpisodeData>& episode, int definition) {
    episode->fileSize = getFileSizeFromProfile(*episode, definition);
    episode->urls.clear();
    for (const std::string& url : getPreferredMovieUrls(*episode, definition).value_or(std::vector<std::string>()))
        episode->urls.push_back(fnd::UString(url));
    _uNeedSpace += episode->fileSize;
    _selectedEpisodeArray.push_back(episode);
}

void MovieDetailViewController::unselectForDownload(const EpisodeData& episode) {
    auto it = std::find_if(_selectedEpisodeArray.begin(), _selectedEpisodeArray.end(),
                           [&](const auto& e) { return e->episodeIndex == episode.episodeIndex; });
    if (it == _selectedEpisodeArray.end()) return;
    // The size taken off is the one stored at ticking, which is what was added. The minimum keeps
    // the unsigned sum from wrapping below zero.
    _uNeedSpace -= std::min(_uNeedSpace, (*it)->fileSize);
    _selectedEpisodeArray.erase(it);
}

void MovieDetailViewController::downloadEpisodeCellTapped(int row, int column) {
    std::shared_ptr<EpisodeData> episode = episodeAtCell(downloadEpisodeSegment.get(), row, column);
    if (!episode) return;
    // Asks the library afresh, since a task may have been made after the grid was drawn. An
    // episode with a task cannot be ticked.
    episode->downloaded = isEpisodeDownloadTaskExist(episode->episodeIndex);
    const std::optional<int> definition = currentDownloadDefinition();
    if (episode->downloaded || !definition) return;
    const bool ticked = isSelectedForDownload(*episode);
    if (ticked)
        unselectForDownload(*episode);
    else
        selectForDownload(episode, *definition);
    updateDownloadInfo(_uNeedSpace);
    // Updates the one mark in place instead of reloading the grid. Here ticked is the state before
    // the tap, so a mark that was on is now hidden.
    if (ui::View* cell = downloadGridView->cellForRow(row, column))
        if (ui::View* mark = cell->viewWithTag(kCheckMark)) mark->setHidden(ticked);
}

void MovieDetailViewController::onSelectAllButtonClick() {
    const std::optional<int> definition = currentDownloadDefinition();
    if (!definition) return;
    const int page = downloadEpisodeSegment->selectedSegmentIndex();
    // A page without an entry yet reads as false, so the first press selects and the next one
    // clears. The flag belongs to the page of episodes and is not changed by single taps.
    const bool all = !selectAllFlagDic[page];
    selectAllFlagDic[page] = all;
    QNGridView2& grid = *downloadGridView;
    const int cells = numberCellsInGridView(grid);
    // At least one column, as the count is used as a divisor below.
    const int columns = std::max(1, numberColumnsOfRowInGridView(grid));
    // The bound runs one row further to reach a last row that is partly filled: 10 cells in 4
    // columns need rows 0 to 2, and the inner condition stops after cell 9.
    for (int row = 0; row <= cells / columns; ++row)
        for (int column = 0; column < columns && row * columns + column < cells; ++column) {
            std::shared_ptr<EpisodeData> episode = episodeAtCell(downloadEpisodeSegment.get(), row, column);
            if (!episode) continue;
            const bool ticked = isSelectedForDownload(*episode);
            // Episodes ticked by hand earlier are passed over so their size is not counted twice,
            // and those marked as downloaded are left out. Ticks on other pages stay as they are.
            if (all && !ticked && !episode->downloaded)
                selectForDownload(episode, *definition);
            else if (!all && ticked)
                unselectForDownload(*episode);
        }
    SetTitle(*selectAllButton, all ? "取消全选" : "全选");
    updateDownloadInfo(_uNeedSpace);
    grid.reloadData();
}

void MovieDetailViewController::onDownloadEpisodeSegmentChanged(QNSegmentedControl& bar) {
    const int index = bar.selectedSegmentIndex();
    if (index == -1) return;
    bar.scrollToSegmentIndex(index, true);
    // Uses find instead of the index operator, so looking at a page does not add an entry for it.
    auto flag = selectAllFlagDic.find(index);
    SetTitle(*selectAllButton, flag != selectAllFlagDic.end() && flag->second ? "取消全选" : "全选");
    // Ticks are held in _selectedEpisodeArray and not in the cells, so they last while the user
    // moves between pages.
    downloadGridView->reloadData();
}

void MovieDetailViewController::onDefinitionSegmentChanged(QNSegmentedControl& bar) {
    const std::optional<int> definition = currentDownloadDefinition();
    if (bar.selectedSegmentIndex() == -1 || !definition) return;
    std::vector<std::shared_ptr<EpisodeData>> ticked;
    // The swap empties the member list, since selectForDownload appends to it; the sum is set to
    // zero for the same reason. Each ticked episode is then added again, with its size and
    // addresses at the new definition.
    ticked.swap(_selectedEpisodeArray);
    _uNeedSpace = 0;
    for (const std::shared_ptr<EpisodeData>& episode : ticked) selectForDownload(episode, *definition);
    updateDownloadInfo(_uNeedSpace);
}

// The space bar and the start button ----------------------------------------------------------

void MovieDetailViewController::updateDownloadInfo(uint64_t needed) {
    // The disk's total is asked for once and kept, while the free space changes as downloads run
    // and is read each time.
    if (!_uTotalSpace) _uTotalSpace = qn_protoCallGet("getTotalSpaceSize:", Value()).uint64_value();
    _uRemainSpace = qn_protoCallGet("getRemainSpaceSize:", Value()).uint64_value();
    const DownloadSpaceInfo info =
        downloadSpaceInfo(*_uTotalSpace, _uRemainSpace, needed, int(_selectedEpisodeArray.size()));
    // The space figures are refreshed even without a sheet; only the drawing below needs one.
    if (!downloadView) return;
    setWidth(usedImageView.get(), info.usedWidth);
    // The needed part starts where the used part ends, so the used bar must have its new width
    // before this line reads its right edge.
    setLeft(needImageView.get(), right(usedImageView.get()));
    setWidth(needImageView.get(), info.needWidth);
    spaceLabel->setText(fnd::UString(info.label));
    setLeft(spaceLabel.get(), info.labelX);
    spaceLabel->setTextColor(info.labelRed ? ui::Color::rgba(1, 0, 0) : ui::Color::white());
    SetTitle(*startDownloadButton, info.startTitle);
    // Title, colour and enabled state come from one result, so the button's look agrees with what
    // a tap does.
    startDownloadButton->setTitleColor(info.startEnabled ? kEnabledTitle : kDisabledTitle, ui::ControlStateNormal);
    startDownloadButton->setEnabled(info.startEnabled);
}

// Starting ----------------------------------------------------------------------------------

void MovieDetailViewController::onStartDownloadButtonClick() {
    if (networkStatus() == 0) {
        Alert("网络未连接，请检查网络后重试！");
        return;
    }
    // With nothing ticked no batch begins, and the sheet stays open.
    if (!_selectedEpisodeArray.empty()) doStartDownloadMovies();
}

// The tasks are asked for in a later turn; a refusal's alert is queued behind
// that turn and the end of the batch behind the alert, so the success toast
// knows of every refusal.
void MovieDetailViewController::doStartDownloadMovies() {
    // Keeps taps away while the batch waits for its turn, so the ticks cannot change under it.
    // finishDownloadBatch turns them on again.
    view().setUserInteractionEnabled(false);
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return;
    // The queued work must not keep a closed page alive. It locks the pointer when it runs and
    // does nothing if the page is gone.
    std::weak_ptr<MovieDetailViewController> weak = std::static_pointer_cast<MovieDetailViewController>(shared_from_this());
    loop->post([weak, loop] {
        auto self = weak.lock();
        if (!self) return;
        // A copy, so the list searched below stays the same while the library calls run.
        const std::vector<std::shared_ptr<EpisodeData>> ticked = self->_selectedEpisodeArray;
        std::vector<int> indexes;
        for (const auto& episode : ticked) indexes.push_back(episode->episodeIndex);
        auto start = [&](int index) {
            // The result is used without a check against the end: an index handed to start has to
            // be one of those gathered from ticked just above.
            auto it = std::find_if(ticked.begin(), ticked.end(), [&](const auto& e) { return e->episodeIndex == index; });
            std::vector<std::string> urls;
            // These are the addresses stored by selectForDownload; the library is not asked for
            // them again.
            for (const fnd::UString& url : (*it)->urls) urls.push_back(url.utf8());
            const bool created = self->startDownloadMovie(**it, urls, true);
            // Marks the episode at once, so the grid's reload at the end of the batch can show it
            // as downloaded.
            if (created) (*it)->downloaded = true;
            return created;
        };
        const DownloadBatchResult result =
            startDownloadBatch(self->currentDownloadDefinition().value_or(0), indexes, start);
        if (result.failureAlert) loop->post([] { Alert("下载失败！"); });
        // The result is captured by value, because it belongs to this turn and is gone when the
        // next one runs.
        loop->post([weak, result] {
            if (auto page = weak.lock()) page->finishDownloadBatch(result);
        });
    });
}

void MovieDetailViewController::finishDownloadBatch(const DownloadBatchResult& result) {
    // The toast is drawn on the sheet, so it is left out when the sheet has been closed in the
    // meantime.
    if (result.successToast && downloadView)
        ZVPopPanalController::defautPopPanalWithMessage(fnd::UString("添加任务成功！"), downloadView.get());
    // A list with a single entry, or none, is not reported.
    if (result.reportIds.size() > 1) reportDownloadClick(result.reportIds);
    _uNeedSpace = 0;
    // Cleared before the reload and the space bar's update, which both go by the remaining ticks.
    _selectedEpisodeArray.clear();
    if (downloadGridView) downloadGridView->reloadData();
    updateDownloadInfo(0);
    view().setUserInteractionEnabled(true);
    // The wait leaves the toast on view before the sheet goes.
    if (fnd::RunLoop* loop = fnd::RunLoop::main())
        loop->perform_after(shared_from_this(), "closeDownloadViewAfterBatch", Value(), kCloseDelay);
}

// Closing -----------------------------------------------------------------------------------

void MovieDetailViewController::forgetDownloadView() {
    // Makes a second call harmless, so closing needs no check of its own. It matters because the
    // grid is used right below.
    if (!downloadView) return;
    // The grid stops asking this page for cells before the outlets are dropped, as building a cell
    // relies on the episode bar.
    downloadGridView->setGridDataSource({});
    downloadGridView->setGridDelegate({});
    downloadView->removeFromSuperview();
    // Each outlet of the layout is let go along with the sheet; one kept here would hold on to a
    // view that is no longer shown. Other methods tell by these nulls that no sheet is open.
    downloadView = nullptr;
    downloadTitleLabel = spaceLabel = nullptr;
    definitionSegment = downloadEpisodeSegment = nullptr;
    downloadGridView = nullptr;
    usedImageView = needImageView = nullptr;
    selectAllButton = startDownloadButton = downloadViewBackButton = nullptr;
    // The page flags are not reset here; openDownloadView clears them before the next use.
    _selectedEpisodeArray.clear();
    _uNeedSpace = 0;
}

// The sheet goes and is forgotten (the next opening loads it anew); the
// player's download button is back and the play grid shows the new marks.
void MovieDetailViewController::closeDownloadView() {
    // Runs first so that the updates below find the page without a sheet. It is also reached from
    // the single film's direct start, where there is no sheet and it returns at once.
    forgetDownloadView();
    updatePlayerDownloadState(true);
    updateMenuBar();
    if (playGridView) playGridView->reloadData();
}
