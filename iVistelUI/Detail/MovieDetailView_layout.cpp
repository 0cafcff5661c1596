// The detail page's layouts. "MovieDetailView": under the status bar a
// 44-point top bar (back button, no-copyright picture), the tab bar, and
// below it the tabs' views laid over one another: the details scroll view
// (name, update line, score, six caption lines, introduction), the update
// row with its switch, the episode bar over the episode grid, the comments
// table and the similar grid; the loading overlay over them and the menu
// bar's container along the bottom.
//
// The cells: "MovieEpisodeCell" (296 x 29), "TVEpisodeCell" (48 x 33),
// "VarietyEpisodeCell" (139 x 44) with the playing mark 106 behind the
// texts 102 (and 103), the trailer mark 105, the check mark 101 and the
// downloaded mark 100; "MovieCommentCell" (name 100, time 101, avatar 102,
// text 103) and "SimilarMovie" (92 x 138: poster 100, name 101, score 102,
// seen mark 103); "MovieProfilesView", a single film's definition chooser;
// "DetailDownloadView", a series' download sheet.
#include "QN/QNUI/QNGridView.h"
#include "QN/QNUI/QNSegmentedControl.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/controls.h"
#include "host/ui/device.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "host/ui/table_view.h"
#include "host/ui/text_view.h"
#include "iVistelUI/Common/QNCoreTextButton.h"
#include "iVistelUI/Detail/MovieDetailViewController.h"
#include "iVistelUI/Detail/QNiPhoneCoreTextLabel.h"

namespace {

using ui::Rect;

const ui::Color kPage = ui::Color::rgba255(27, 30, 35);
const ui::Color kBar = ui::Color::rgba255(38, 42, 49);
// Not the same grey as QNiPhoneCoreTextLabel::grey(), which is 143: the captions and the update
// line above them are coloured apart, so changing one leaves the other as it is.
const ui::Color kCaption = ui::Color::rgba255(160, 160, 160);
const ui::Color kCellBackground = ui::Color::rgba255(44, 48, 56);
constexpr float kTopBar = 44;
// 20 for the status bar, 44 for the top bar and a gap of 6 give 70. The download sheet puts its
// definition bar at this height too, so a change here moves both.
constexpr float kTabBarTop = 20 + kTopBar + 6;
// 70 + 32 for the tab bar + 6 gives 108, where the tabs' views start. The 32 repeats the height
// written in the bars' frames and has to change with them.
constexpr float kContentTop = kTabBarTop + 32 + 6;
constexpr float kMenuHeight = 49;
constexpr float kProfileWidth = 72, kProfilesHeight = 64;

// The clear background lets what lies under a label show through, such as the playing mark in an
// episode cell or the poster under a score.
std::shared_ptr<ui::Label> MakeLabel(const Rect& frame, float size, const ui::Color& colour, bool bold = false) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(bold ? ui::Font::bold_system(size) : ui::Font::system(size));
    label->setTextColor(colour);
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

// Returns the view with its own type, so a part can be tagged inside an addSubview call and still
// take label setters afterwards. The cells connect no outlets, so the tag is how their parts are
// found.
template <class T>
std::shared_ptr<T> Tagged(std::shared_ptr<T> view, int tag) {
    view->setTag(tag);
    return view;
}

// A mark starts hidden: a new cell shows none until the code that fills it finds the mark by its
// tag and unhides it.
std::shared_ptr<ui::ImageView> Mark(const char* image, const Rect& frame, int tag) {
    auto mark = std::make_shared<ui::ImageView>(frame);
    mark->setImage(qn_imageNamed(image));
    mark->setTag(tag);
    mark->setHidden(true);
    return mark;
}

// An episode cell: a dark card, the playing mark over it, then the texts and marks.
std::shared_ptr<ui::View> EpisodeCell(ui::Size size) {
    auto cell = std::make_shared<ui::View>(Rect(0, 0, size.width, size.height));
    cell->setBackgroundColor(kCellBackground);
    // Added first and so lowest. The callers add their texts after this function returns, which
    // keeps them readable over a mark that fills the whole cell.
    cell->addSubview(Mark("detail_episode_playing", cell->bounds(), MovieDetailViewController::kPlayingMark));
    // The two small marks share the right edge, one at the top and one at the bottom. In the
    // 29-point cell they take 0 to 14 and 15 to 29, so both can show at once; a cell lower than 28
    // would make them overlap.
    cell->addSubview(Mark("detail_episode_checked", Rect(size.width - 14, 0, 14, 14), MovieDetailViewController::kCheckMark));
    cell->addSubview(Mark("detail_episode_downloaded", Rect(size.width - 14, size.height - 14, 14, 14),
                          MovieDetailViewController::kDownloadedMark));
    return cell;
}

// The 44-point bar under the status bar with the back button (its outlet
// named back), which sends "onBackButtonClick:" to the owner.
std::shared_ptr<ui::View> TopBar(ui::LayoutLoader& loader, float width, const char* back) {
    auto bar = std::make_shared<ui::View>(Rect(0, 20, width, kTopBar));
    bar->setBackgroundColor(kBar);
    auto button = std::make_shared<ui::Button>(Rect(6, 7, 50, 30));
    button->setBackgroundImage(qn_imageNamed("navi_back_normal"), ui::ControlStateNormal);
    button->setBackgroundImage(qn_imageNamed("navi_back_pressdown"), ui::ControlStateHighlighted);
    button->setTitle(fnd::UString("返回"), ui::ControlStateNormal);
    button->titleLabel().setFont(ui::Font::system(13));
    // The detail page and the download sheet both use this action, so one method of the owner
    // answers two buttons; their outlets tell them apart.
    button->addTarget(loader.owner(), "onBackButtonClick:", ui::ControlEventTouchUpInside);
    bar->addSubview(button);
    loader.connect(back, button);
    return bar;
}

void BuildMovieDetailView(ui::LayoutLoader& loader) {
    // The size is read once, when the layout is built. Only the root and the menu container are
    // given a resizing mask below; the other frames are plain numbers worked out from this size.
    const ui::Size screen = ui::Screen::main().bounds().size;
    // On a screen 480 points high this is 480 - 108 = 372. It reaches the bottom edge, so the menu
    // bar, when shown, covers the last 49 points of a tab's view.
    const float contentHeight = screen.height - kContentTop;
    auto root = std::make_shared<ui::View>(Rect(0, 0, screen.width, screen.height));
    root->setBackgroundColor(kPage);
    root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    loader.connect("view", root);
    // Adds a view and connects it under its name in one step; a null parent stands for the root.
    // The order of the calls is the stacking order, later views on top, so moving a call can cover
    // a view that has to be seen or touched.
    auto outlet = [&](const char* name, const std::shared_ptr<ui::View>& v, ui::View* parent) {
        (parent ? parent : root.get())->addSubview(v);
        loader.connect(name, v);
    };

    auto topBar = TopBar(loader, screen.width, "detailViewBackButton");
    root->addSubview(topBar);
    auto noCopyright = std::make_shared<ui::ImageView>(Rect(screen.width - 126, 6, 120, 32));
    noCopyright->setImage(qn_imageNamed("detail_no_copyright"));
    noCopyright->setHidden(true);
    outlet("noCopyrightImageView", noCopyright, topBar.get());

    auto tabs = loader.make<QNSegmentedControl>();
    // The width is fixed: on a 320-point screen it leaves 12 points on either side, on a wider one
    // the bar stays at the left.
    tabs->setFrame(Rect(12, kTabBarTop, 296, 32));
    outlet("detailSegment", tabs, nullptr);

    // The details tab.
    auto details = std::make_shared<ui::ScrollView>(Rect(0, kContentTop, screen.width, contentHeight));
    // The details, the comments and the similar grid start hidden while the episode views do not,
    // so the page as built shows the episodes.
    details->setHidden(true);
    outlet("introScrollView", details, nullptr);
    outlet("introTitleLabel", MakeLabel(Rect(10, 6, 220, 24), 17, ui::Color::white(), true), details.get());
    // The text-message recommendation of the movie to a friend.
    auto sms = std::make_shared<ui::Button>(Rect(screen.width - 84, 4, 74, 28));
    sms->setTitle(fnd::UString("短信推荐"), ui::ControlStateNormal);
    sms->titleLabel().setFont(ui::Font::system(13));
    sms->setTitleColor(ui::Color::rgba255(44, 161, 241), ui::ControlStateNormal);
    sms->layer().setBorderWidth(1);
    sms->layer().setBorderColor(ui::Color::rgba255(44, 161, 241));
    sms->layer().setCornerRadius(4);
    sms->addTarget(loader.owner(), "displaySMSComposerSheet", ui::ControlEventTouchUpInside);
    details->addSubview(sms);
    // This label draws its ssdrawText, not the text of setText, and picks its colours by its tag.
    // Neither is set here, so it stays blank until the page fills it; the score label below works
    // the same way.
    auto update = loader.make<QNiPhoneCoreTextLabel>();
    update->setFrame(Rect(10, 36, 300, 22));
    update->setFont(ui::Font::system(13));
    update->setBackgroundColor(ui::Color::clear());
    outlet("updateInfoLabel", update, details.get());
    const char* captions[] = {"label_1", "label_2", "label_3", "label_4", "label_5", "label_6"};
    // Two columns of three rows: the parity of i picks the column, and i / 2, a whole-number
    // division, the row, 23 points apart. For i = 3 the label stands at x 200, y 65 + 23 = 88 and
    // is 110 wide.
    for (int i = 0; i < 6; ++i) {
        const bool right = i % 2 == 1;
        // The second caption holds a fixed word and is kept to 44 points, so that it ends at 200 +
        // 44 = 244, where the score label begins.
        const float w = i == 1 ? 44 : right ? 110 : 185;
        auto label = MakeLabel(Rect(right ? 200 : 10, 65 + (i / 2) * 23, w, 16), 13, kCaption);
        if (i == 1) label->setText(fnd::UString("评分："));
        outlet(captions[i], label, details.get());
    }
    auto score = loader.make<QNiPhoneCoreTextLabel>();
    score->setFrame(Rect(244, 70, 60, 22));
    score->setFont(ui::Font::bold_system(17));
    score->setBackgroundColor(ui::Color::clear());
    outlet("scoreLabel", score, details.get());
    // Starts below the captions, whose last row ends at 65 + 46 + 16 = 127.
    auto intro = std::make_shared<ui::TextView>(Rect(6, 140, screen.width - 12, 120));
    intro->setEditable(false);
    intro->setFont(ui::Font::system(14));
    intro->setTextColor(kCaption);
    intro->setBackgroundColor(ui::Color::clear());
    outlet("introTextView", intro, details.get());

    // The episodes tab: the update row, the bar, the grid.
    auto updateRow = std::make_shared<ui::View>(Rect(0, kContentTop, screen.width, 36));
    // Without clipping, the notice and the switch would still be drawn outside the row when its
    // frame is made lower, over the views below it.
    updateRow->setClipsToBounds(true);
    auto notice = MakeLabel(Rect(12, 8, 200, 20), 14, kCaption);
    notice->setText(fnd::UString("更新提醒"));
    updateRow->addSubview(notice);
    auto updateSwitch = std::make_shared<ui::Switch>(Rect(screen.width - 90, 4, 79, 27));
    updateSwitch->addTarget(loader.owner(), "updateSwitchClicked:", ui::ControlEventValueChanged);
    updateRow->addSubview(updateSwitch);
    loader.connect("updateInfoSwitch", updateSwitch);
    outlet("updateInfoView", updateRow, nullptr);
    auto episodeBar = loader.make<QNSegmentedControl>();
    // The bar starts at the same height as the update row, so as built the two overlap, with the
    // bar on top because it is added later. To show both, one of them has to be moved.
    episodeBar->setFrame(Rect(10, kContentTop, screen.width - 20, 30));
    outlet("episodeSegment", episodeBar, nullptr);
    auto playGrid = loader.make<QNGridView2>();
    // 36 is the bar's 30 plus a gap of 6. Taking it off the height as well keeps the grid's lower
    // edge on the screen's.
    playGrid->setFrame(Rect(0, kContentTop + 36, screen.width, contentHeight - 36));
    playGrid->setBackgroundColor(ui::Color::clear());
    outlet("playGridView", playGrid, nullptr);

    // Neither this table nor the two grids get a data source or delegate here; the outlets are how
    // the owner reaches them to set these up.
    auto comments = std::make_shared<ui::TableView>(Rect(0, kContentTop, screen.width, contentHeight));
    comments->setBackgroundColor(ui::Color::clear());
    comments->setHidden(true);
    outlet("commentView", comments, nullptr);
    auto similar = loader.make<QNGridView2>();
    similar->setFrame(Rect(0, kContentTop, screen.width, contentHeight));
    similar->setBackgroundColor(ui::Color::clear());
    similar->setHidden(true);
    outlet("similarGridView", similar, nullptr);

    // The loading overlay.
    auto loading = std::make_shared<ui::View>(Rect(0, kContentTop, screen.width, contentHeight));
    loading->setBackgroundColor(ui::Color::clear());
    loading->setHidden(true);
    // Added after the tabs' views and so over them, but it starts below the tab bar, which it
    // leaves uncovered while loading.
    outlet("loadingView", loading, nullptr);
    // The panel goes in before its contents, or it would cover them: it spans 60 to 150 down, the
    // large indicator 76 to 113 and the text 122 to 142.
    auto loadingBackground = std::make_shared<ui::ImageView>(Rect(screen.width / 2 - 60, 60, 120, 90));
    loadingBackground->setBackgroundColor(ui::Color::rgba255(0, 0, 0, 0.6f));
    outlet("loadingBackgroundImageView", loadingBackground, loading.get());
    auto big = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::white_large);
    big->setFrame(Rect(screen.width / 2 - 18, 76, 37, 37));
    outlet("activityIndicator0", big, loading.get());
    auto small = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::white);
    // The small indicator sits apart from the panel, 10 points from the right edge. Neither
    // indicator is started here.
    small->setFrame(Rect(screen.width - 30, 8, 20, 20));
    outlet("activityIndicator1", small, loading.get());
    auto loadingText = MakeLabel(Rect(screen.width / 2 - 60, 122, 120, 20), 13, ui::Color::white());
    loadingText->setTextAlignment(ui::TextAlignment::center);
    loadingText->setText(fnd::UString("正在加载..."));
    outlet("loadingLabel", loadingText, loading.get());

    auto menu = std::make_shared<ui::View>(Rect(0, screen.height - kMenuHeight, screen.width, kMenuHeight));
    menu->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);  // on the page's foot
    menu->setBackgroundColor(kBar);
    menu->setHidden(true);
    // The last view added, so it lies over the loading overlay too.
    outlet("menuViewContainer", menu, nullptr);
    loader.addTopLevel(root);
}

void BuildMovieEpisodeCell(ui::LayoutLoader& loader) {
    auto cell = EpisodeCell({296, 29});
    // Tag 102 is a text in all three episode cells, so code that fills a cell can set it without
    // knowing which of them it holds.
    cell->addSubview(Tagged(MakeLabel(Rect(10, 0, 276, 29), 14, ui::Color::white()), 102));
    loader.addTopLevel(cell);
}

void BuildTVEpisodeCell(ui::LayoutLoader& loader) {
    auto cell = EpisodeCell({48, 33});
    auto number = Tagged(MakeLabel(Rect(0, 0, 48, 33), 15, ui::Color::white()), 102);
    number->setTextAlignment(ui::TextAlignment::center);
    cell->addSubview(number);
    // Takes 16 to 32 of the cell's 33 points, over the lower part of the number, whose label fills
    // the cell. Hidden like the marks, it has to be shown by its tag.
    auto trailer = Tagged(MakeLabel(Rect(0, 16, 48, 16), 10, ui::Color::white()), 105);
    trailer->setTextAlignment(ui::TextAlignment::center);
    trailer->setText(fnd::UString("预告"));
    trailer->setHidden(true);
    cell->addSubview(trailer);
    loader.addTopLevel(cell);
}

void BuildVarietyEpisodeCell(ui::LayoutLoader& loader) {
    auto cell = EpisodeCell({139, 44});
    // The tags do not follow the reading order: 103 is the upper line, at 4 to 22, and 102 the
    // lower one, at 22 to 40.
    cell->addSubview(Tagged(MakeLabel(Rect(8, 4, 123, 18), 13, ui::Color::white()), 103));
    cell->addSubview(Tagged(MakeLabel(Rect(8, 22, 123, 18), 12, ui::Color::white()), 102));
    loader.addTopLevel(cell);
}

// The tags mean other things here than in the episode cells: 102 is the avatar, not a text. Code
// that looks a part up by tag must know which layout the cell came from.
void BuildMovieCommentCell(ui::LayoutLoader& loader) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, "comment_cell");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
    cell->setBackgroundColor(ui::Color::clear());
    ui::View& content = cell->contentView();
    auto avatar = Tagged(std::make_shared<ui::ImageView>(Rect(12, 12, 40, 40)), 102);
    content.addSubview(avatar);
    content.addSubview(Tagged(MakeLabel(Rect(62, 8, 150, 18), 13, ui::Color::rgba255(44, 161, 241)), 100));
    auto time = Tagged(MakeLabel(Rect(212, 8, 98, 18), 11, kCaption), 101);
    time->setTextAlignment(ui::TextAlignment::right);
    content.addSubview(time);
    // Zero lines means no limit, but the frame is only 18 points high, so a longer comment needs a
    // higher frame, and a higher row, to be seen whole. Its height has to be measured for the
    // width of 220 and with the same font.
    auto text = Tagged(MakeLabel(Rect(62, 30, 220, 18), 14, ui::Color::white()), 103);
    text->setNumberOfLines(0);
    text->setLineBreakMode(ui::LineBreak::char_wrap);
    content.addSubview(text);
    loader.addTopLevel(cell);
}

void BuildSimilarMovie(ui::LayoutLoader& loader) {
    auto cell = std::make_shared<ui::View>(Rect(0, 0, 92, 138));
    cell->addSubview(Tagged(std::make_shared<ui::ImageView>(Rect(0, 0, 92, 118)), 100));
    cell->addSubview(Tagged(MakeLabel(Rect(0, 120, 92, 18), 12, ui::Color::white()), 101));
    // Spans 56 to 90 across and 100 to 116 down, in the lower right corner of the 92 x 118 poster.
    // It must be added after the poster, which would cover it otherwise.
    auto score = Tagged(MakeLabel(Rect(56, 100, 34, 16), 12, ui::Color::rgba255(236, 150, 0), true), 102);
    score->setTextAlignment(ui::TextAlignment::right);
    // The score lies on the poster, the light default one too: a dark shadow keeps it readable.
    score->setShadowColor(ui::Color::white(0, 0.75f));
    score->setShadowOffset(ui::Size{0, 1});
    cell->addSubview(score);
    // The picture is that of the episodes' check mark, but it sits in the left corner and under
    // tag 103, so a search for kCheckMark does not find it.
    cell->addSubview(Mark("detail_episode_checked", Rect(0, 0, 14, 14), 103));
    loader.addTopLevel(cell);
}

// The definition chooser of a single film: over the whole page a clear
// button that closes it, a background for two, three or four choices and
// the four choice buttons, left to right (the page lines them up on the
// background it shows).
void BuildMovieProfilesView(ui::LayoutLoader& loader) {
    const ui::Size screen = ui::Screen::main().bounds().size;
    auto root = std::make_shared<ui::View>(Rect(0, 0, screen.width, screen.height));
    root->setBackgroundColor(ui::Color::rgba255(0, 0, 0, 120));
    // The detail page connects its root as "view"; this one has an outlet of its own, so the same
    // owner can hold both.
    loader.connect("movieProfilesView", root);
    // Fills the page and is added first, so it lies under the choices and gets the taps they do
    // not take. Added last, it would take theirs as well.
    auto outside = std::make_shared<ui::Button>(root->bounds());
    outside->addTarget(loader.owner(), "onMovieProfilesOutsideTap:", ui::ControlEventTouchUpInside);
    root->addSubview(outside);
    const float top = (screen.height - kProfilesHeight) / 2;
    // All three backgrounds are built, centred on the same point, and none is hidden here. The
    // width is 72 for each choice and 6 at either end: 156, 228 and 300 points.
    for (int n = 2; n <= 4; ++n) {
        const float width = kProfileWidth * float(n) + 12;
        auto background = std::make_shared<ui::ImageView>(Rect((screen.width - width) / 2, top, width, kProfilesHeight));
        background->setImage(qn_imageNamed("detail_profiles_background_" + std::to_string(n)));
        root->addSubview(background);
        loader.connect("profileImageView" + std::to_string(n), background);
    }
    // The x values 6, 78, 150 and 222 count from a background's left edge, not from its place on
    // the screen. On a 320-point screen the background for two starts at (320 - 156) / 2 = 82,
    // which puts its buttons at 88 and 160.
    for (int i = 0; i < 4; ++i) {
        auto button = std::make_shared<QNCoreTextButton>(
            Rect(6 + kProfileWidth * float(i), top + 6, kProfileWidth, kProfilesHeight - 12));
        button->setTextColor(ui::Color::white());
        button->setSubtextColor(kCaption);
        // The four buttons send the same action, so the handler has to tell the choice from the
        // sender.
        button->addTarget(loader.owner(), "didSelectMovieProfile:", ui::ControlEventTouchUpInside);
        root->addSubview(button);
        loader.connect("profileButton" + std::to_string(i), button);
    }
    loader.addTopLevel(root);
}

// A series' download sheet, shorter than any screen (the page stretches its
// grid to the page's height): the top bar with the back button and the
// movie's name, the definition bar, the episode bar, the grid, and at the
// bottom (tag 100) the space bar with its label over it, select all and start.
void BuildDetailDownloadView(ui::LayoutLoader& loader) {
    // The grid starts at 144 and the bottom bar at 460 - 76 = 384, which leaves the grid 240
    // points. When the sheet is made higher, the bottom bar has to move down by as much as the
    // grid grows.
    constexpr float kSheetHeight = 460, kBottomHeight = 76, kGridTop = 20 + kTopBar + 6 + 32 + 6 + 30 + 6;
    const float w = ui::Screen::main().bounds().size.width;
    auto sheet = std::make_shared<ui::View>(Rect(0, 0, w, kSheetHeight));
    sheet->setBackgroundColor(kPage);
    loader.connect("downloadView", sheet);
    // Takes a parent in each call; null does not stand for the root as it does in the detail
    // page's helper.
    auto outlet = [&](const char* name, const std::shared_ptr<ui::View>& v, ui::View* parent) {
        parent->addSubview(v);
        loader.connect(name, v);
    };
    auto topBar = TopBar(loader, w, "downloadViewBackButton");
    sheet->addSubview(topBar);
    // Equal margins of 62 points centre the name in the bar and keep it clear of the back button,
    // which ends at 56.
    auto title = MakeLabel(Rect(62, 0, w - 124, kTopBar), 17, ui::Color::white(), true);
    title->setTextAlignment(ui::TextAlignment::center);
    outlet("downloadTitleLabel", title, topBar.get());

    auto definitions = loader.make<QNSegmentedControl>();
    definitions->setFrame(Rect(12, kTabBarTop, 296, 32));
    outlet("definitionSegment", definitions, sheet.get());
    auto pages = loader.make<QNSegmentedControl>();
    pages->setFrame(Rect(10, kContentTop, w - 20, 30));
    outlet("downloadEpisodeSegment", pages, sheet.get());
    auto grid = loader.make<QNGridView2>();
    grid->setFrame(Rect(0, kGridTop, w, kSheetHeight - kGridTop - kBottomHeight));
    grid->setBackgroundColor(ui::Color::clear());
    outlet("downloadGridView", grid, sheet.get());

    auto bottomBar = std::make_shared<ui::View>(Rect(0, kSheetHeight - kBottomHeight, w, kBottomHeight));
    bottomBar->setBackgroundColor(kBar);
    // The bar is connected to no outlet, so the tag is how it is found when the sheet is
    // stretched.
    bottomBar->setTag(100);
    sheet->addSubview(bottomBar);
    auto track = std::make_shared<ui::ImageView>(Rect(0, 0, w, 18));
    track->setImage(qn_imageNamed("detail_space_bar_free"));
    bottomBar->addSubview(track);
    // The two fills start with no width and lie over the full-width track, the needed space above
    // the used and the label above both. Nothing but the track shows until their widths are set.
    auto used = std::make_shared<ui::ImageView>(Rect(0, 0, 0, 18));
    used->setImage(qn_imageNamed("detail_space_bar_used"));
    outlet("usedImageView", used, bottomBar.get());
    auto need = std::make_shared<ui::ImageView>(Rect(0, 0, 0, 18));
    need->setImage(qn_imageNamed("detail_space_bar_need"));
    outlet("needImageView", need, bottomBar.get());
    outlet("spaceLabel", MakeLabel(Rect(100, 0, w - 100, 18), 12, ui::Color::white()), bottomBar.get());
    // At 26 and 40 points high, a button leaves 8 points under the space bar and 10 above the
    // bottom edge.
    auto button = [&](const char* name, float x, const char* action) {
        auto b = std::make_shared<ui::Button>(Rect(x, 26, 140, 40));
        b->setBackgroundImage(qn_imageNamed("detail_download_button"), ui::ControlStateNormal);
        b->setTitleColor(ui::Color::rgba255(44, 161, 241), ui::ControlStateNormal);
        b->titleLabel().setFont(ui::Font::system(16));
        b->addTarget(loader.owner(), action, ui::ControlEventTouchUpInside);
        outlet(name, b, bottomBar.get());
    };
    button("selectAllButton", 14, "onSelectAllButtonClick:");
    // Mirrors the left button: 140 wide and 14 from the edge. On a 320-point screen the two span
    // 14 to 154 and 166 to 306.
    button("startDownloadButton", w - 154, "onStartDownloadButtonClick:");
    loader.addTopLevel(sheet);
}

}  // namespace

// Has to run before any of these layouts is loaded by name. The strings are the keys they are
// looked up by, so a name changed here must change where it is loaded too. The builders are
// passed, not called, so the screen is measured only when one runs.
void registerMovieDetailPage() {
    ui::registerLayout("MovieDetailView", BuildMovieDetailView);
    ui::registerLayout("MovieEpisodeCell", BuildMovieEpisodeCell);
    ui::registerLayout("TVEpisodeCell", BuildTVEpisodeCell);
    ui::registerLayout("VarietyEpisodeCell", BuildVarietyEpisodeCell);
    ui::registerLayout("MovieCommentCell", BuildMovieCommentCell);
    ui::registerLayout("SimilarMovie", BuildSimilarMovie);
    ui::registerLayout("MovieProfilesView", BuildMovieProfilesView);
    ui::registerLayout("DetailDownloadView", BuildDetailDownloadView);
    ui::registerClassByName(MovieDetailViewController::class_info());
}
