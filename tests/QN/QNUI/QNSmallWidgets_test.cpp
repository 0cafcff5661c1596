// The kit's small widgets, driven on the toolkit's tree: the check box's
// images per state and press, the check button's toggle before its
// owner's action, the search bar's icon and extended clear button, the
// go-to-top button by offset, the label group and the label bar's tags
// (a table of vectors), and the snapshot of check boxes, a search bar and
// a label bar.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QN/QNUI/QNCheckBox.h"
#include "QN/QNUI/QNGoTopButton.h"
#include "QN/QNUI/QNLabelBar.h"
#include "QN/QNUI/QNSearchBar.h"
#include "host/ui/text.h"
#include "qnui_fixture.h"

namespace qnui_test {
namespace {

using ui::Rect;

// Drives the kit's small widgets with simulated touches and direct calls, and compares images,
// frames and states with worked values. The fixture writes image names, a text colour and label
// sizes into the kit's configuration before each test and resets them afterwards, so widgets have
// to be made inside a test to pick them up. Each test puts its widgets under a fresh root view
// that fills the window, so frames of the root's children and touch points use the same
// coordinates. The last test draws several widgets together.
fnd::UString U(const char* s) { return fnd::UString(s); }

// The tests compare image pointers, not pixels, so they rely on the same name giving back the same
// image object.
std::shared_ptr<ui::Image> image(const char* name) { return ui::Image::imageNamed(name); }

// An owner listening for the check button's taps: it writes the state it sees.
class Owner : public fnd::Subclass<Owner> {
public:
    // Registers onTap: by name, which is how addTarget refers to it when the button sends its
    // action.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Owner>("CheckOwner", [](auto& ops) {
            ops.def("onTap:", [](Owner& o, const fnd::Value& sender) {
                auto button = sender.object_as<QNCheckButton>();
                // Records the state at the moment the action arrives, which is what shows whether
                // the toggle came first. A sender that is not a check button counts as false.
                o.seen.push_back(button && button->checked());
            });
        });
        return cls;
    }
    std::vector<bool> seen;
};

class WidgetTest : public KitTest {
protected:
    // The base set-up runs first. The value block is saved before it is changed, so that TearDown
    // can put the same values back.
    void SetUp() override {
        KitTest::SetUp();
        auto config = QNFramework::getConfig();
        saved_block_ = config->QNVC();
        config->imgCheckButtonChecked = "check_down";
        config->imgCheckButtonUnchecked = "check_normal";
        config->imgSearchIcon = "search_icon";
        config->imgBtnGoTop = "page_category_go_top";
        config->imgLabelBtnBK = "label_btn_bk";
        config->clrLabelBarText = QNColor{0.3f, 0.45f, 0.6f, 1};
        // Works on a copy: the two label fields are changed, the rest keeps its values, and
        // nothing takes effect until setQNVC.
        _tagSQNValueConfig block = saved_block_;
        block.fLabelBtnHeight = 24;
        block.sLabelBtnInsets = QNEdgeInsets{10, 11, 10, 11};
        config->setQNVC(block);
        root = std::make_shared<ui::View>(Rect(0, 0, 320, 480));
        root->setBackgroundColor(ui::Color::rgba255(236, 240, 244));
        driver.window().setRootView(root);
    }
    // The configuration outlives the test, so it is reset here, before the base class tears down.
    // Names and colour are blanked, while the value block returns to its saved contents.
    void TearDown() override {
        auto config = QNFramework::getConfig();
        config->imgCheckButtonChecked = config->imgCheckButtonUnchecked = config->imgSearchIcon = "";
        config->imgBtnGoTop = config->imgLabelBtnBK = "";
        config->clrLabelBarText = std::nullopt;
        config->setQNVC(saved_block_);
        KitTest::TearDown();
    }
    std::shared_ptr<QNCheckBox> box(Rect frame) {
        auto b = std::make_shared<QNCheckBox>(frame);
        // The images come in two groups of three, unchecked and then checked, each in the order
        // normal, pressed, disabled.
        b->initImages(image("check_box_normal"), image("check_normal"), image("tab_home_nor"), image("check_box_down"),
                      image("check_down"), image("tab_home_selected"));
        root->addSubview(b);
        return b;
    }
    std::shared_ptr<ui::View> root;

private:
    _tagSQNValueConfig saved_block_;
};

TEST_F(WidgetTest, ACheckBoxFlipsOnEveryTapAndShowsThePressedImageOfItsStateWhileHeld) {
    auto b = box(Rect(20, 40, 44, 44));
    EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(image("check_box_normal"), b->currentImage());
    struct Step {
        bool checked_before;
        const char* held;
        const char* after;
    };
    for (const Step& s : {Step{false, "check_normal", "check_box_down"}, Step{true, "check_down", "check_box_normal"},
                          Step{false, "check_normal", "check_box_down"}}) {
        // The steps form a chain: each one starts from the state the previous tap left, so a wrong
        // state stops the test here instead of confusing later steps.
        ASSERT_EQ(s.checked_before, b->isChecked());
        // The middle of the box: 20 + 22 and 40 + 22. Pressing changes just the image; the state
        // flips when the finger lifts.
        ui::TouchSet finger = driver.touchDown({ui::Point{42, 62}});
        EXPECT_EQ(image(s.held), b->currentImage()) << s.held;
        driver.touchUp(finger);
        EXPECT_EQ(!s.checked_before, b->isChecked());
        EXPECT_EQ(image(s.after), b->currentImage()) << s.after;
    }
    // Disabled: the disabled image of whichever state it is set to.
    b->setEnabled(false);
    b->setIsChecked(false);
    EXPECT_EQ(image("tab_home_nor"), b->currentImage());
    b->setIsChecked(true);
    EXPECT_EQ(image("tab_home_selected"), b->currentImage());
}

TEST_F(WidgetTest, ACheckButtonTogglesBeforeItsOwnersActionWithTheConfiguredImages) {
    auto b = QNCheckButton::initWithFrame(Rect(20, 100, 200, 22));
    root->addSubview(b);
    auto owner = std::make_shared<Owner>();
    b->addTarget(owner, "onTap:", ui::ControlEventTouchUpInside);
    EXPECT_EQ(Rect(2, 0, 22, 22), b->checkboxImageView()->frame());
    // The image takes a square of the button's height, 22, starting at 2. The title follows 2
    // points later at 26 and gets the remaining 200 - 26 = 174.
    EXPECT_EQ(Rect(26, 0, 174, 22), b->titleLabel().frame());
    EXPECT_EQ(14, b->titleLabel().font().size);
    EXPECT_EQ(image("check_normal"), b->checkboxImageView()->image());
    // The first tap lands on the title and the second on the image, which covers x from 22 to 44,
    // so both parts react.
    driver.tap(ui::Point{100, 111});
    driver.tap(ui::Point{40, 111});
    // The owner sees true after the first tap, so the button had toggled before the action went
    // out. A handler can read checked() directly.
    EXPECT_EQ((std::vector<bool>{true, false}), owner->seen);
    b->setChecked(true);
    EXPECT_EQ(image("check_down"), b->checkboxImageView()->image());
    // Own images take effect at the next setChecked.
    b->setImgChecked(image("check_box_down"));
    EXPECT_EQ(image("check_down"), b->checkboxImageView()->image());
    // The state is already true, yet the image is still refreshed, so setChecked must not return
    // early when nothing changes.
    b->setChecked(true);
    EXPECT_EQ(image("check_box_down"), b->checkboxImageView()->image());
}

TEST_F(WidgetTest, TheSearchBarGetsItsIconAndAnExtendedClearButtonOnTheFirstEdit) {
    auto bar = std::make_shared<QNSearchBar>(Rect(0, 20, 320, 44));
    ASSERT_TRUE(bar->InitQNSearchBar());
    root->addSubview(bar);
    // Lets the layout finish, so the field has its frame before it is measured.
    driver.settle();
    ui::TextField* field = bar->myTF();
    ASSERT_EQ(&bar->searchField(), field);
    ASSERT_NE(nullptr, field->leftView());
    EXPECT_EQ((ui::Size{14, 14}), field->leftView()->frame().size);
    EXPECT_EQ(ui::TextFieldViewMode::while_editing, field->clearButtonMode());
    EXPECT_EQ(nullptr, bar->extendedClearBtn());

    ASSERT_TRUE(field->becomeFirstResponder());
    ui::Button* extended = bar->extendedClearBtn();
    ASSERT_NE(nullptr, extended);
    const Rect f = field->frame();
    // A square of the field's height against its right end, which gives a larger target than the
    // built-in clear button.
    EXPECT_EQ(Rect(f.size.width - f.size.height, 0, f.size.height, f.size.height), extended->frame());
    EXPECT_EQ(field, extended->superview().get());
    driver.type("电影");
    // The action is sent straight to the button, so the result depends on the editing state and
    // not on where a touch lands.
    extended->sendActionsForControlEvents(ui::ControlEventTouchUpInside);  // editing: cleared
    EXPECT_EQ(U(""), bar->text());
    field->resignFirstResponder();
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(extended, bar->extendedClearBtn());  // made once
    field->resignFirstResponder();
    extended->sendActionsForControlEvents(ui::ControlEventTouchUpInside);  // not editing: editing starts
    EXPECT_TRUE(field->isFirstResponder());
    field->resignFirstResponder();

    // A field that is not a direct subview: no customisation.
    auto nested = std::make_shared<QNSearchBar>(Rect(0, 0, 320, 44));
    auto holder = std::make_shared<ui::View>(Rect(0, 0, 320, 44));
    nested->addSubview(holder);
    // A shared pointer is taken before the field changes parent, so it stays alive during the
    // move. Afterwards it is a grandchild of the bar, out of reach of a search through direct
    // subviews.
    std::shared_ptr<ui::View> own = std::static_pointer_cast<ui::View>(nested->searchField().shared_from_this());
    holder->addSubview(own);
    EXPECT_FALSE(nested->InitQNSearchBar());
    EXPECT_EQ(nullptr, nested->myTF());
    EXPECT_EQ(nullptr, nested->searchField().leftView());
}

TEST_F(WidgetTest, TheGoTopButtonShowsOnlyWhileItsScrollViewIsScrolledDown) {
    auto scroll = std::make_shared<ui::ScrollView>(Rect(0, 0, 320, 400));
    scroll->setContentSize(ui::Size{320, 2000});
    root->addSubview(scroll);
    auto other = std::make_shared<ui::ScrollView>(Rect(0, 0, 320, 400));
    auto button = QNGoTopButton::initWithFrame(Rect(270, 350, 40, 40));
    root->addSubview(button);
    EXPECT_TRUE(button->isHidden());
    EXPECT_FLOAT_EQ(0.5f, button->alpha());
    ASSERT_NE(nullptr, button->currentImage());  // read from its file, not the cache
    EXPECT_EQ((ui::Size{44, 44}), button->currentImage()->size());
    scroll->setContentOffset(ui::Point{0, 300}, false);
    // The offset is already 300 at this point, so the button must appear without waiting for a
    // scroll callback.
    button->setScroller(scroll);  // follows the offset at once
    EXPECT_FALSE(button->isHidden());
    struct Case {
        float offset;
        bool hidden;
    };
    // The button shows for offsets strictly above 0: half a point is enough, while 0 and the -30
    // of a pull past the top hide it.
    for (const Case& c : {Case{0, true}, Case{-30, true}, Case{0.5f, false}, Case{0, true}, Case{120, false}}) {
        scroll->setContentOffset(ui::Point{0, c.offset}, false);
        // The test passes the callback on itself, as the button does not set itself up as the
        // scroll view's listener in this test.
        button->scrollViewDidScroll(*scroll);
        EXPECT_EQ(c.hidden, button->isHidden()) << c.offset;
    }
    // The last case left the button visible at 120. An offset of 0 would hide it if the other view
    // were taken for its scroller.
    other->setContentOffset(ui::Point{0, 0}, false);
    button->scrollViewDidScroll(*other);  // not its scroller
    EXPECT_FALSE(button->isHidden());
    driver.settle();
    driver.tap(ui::Point{290, 370});
    EXPECT_EQ((ui::Point{0, 0}), scroll->contentOffset());
}

TEST_F(WidgetTest, LabelGroupsWidenByTheirLabelsAndTagsLineUpFourPointsApart) {
    auto group = std::make_shared<QNLabelGroup>(Rect(10, 10, 20, 16));
    auto first = std::make_shared<ui::Label>(Rect(0, 0, 0, 0));
    first->setFont(ui::Font::system(10));
    first->setText(U("三个字"));  // 30 wide
    group->addLabel(first);
    group->addText(U("五个字标签"), ui::Font::system(10), ui::Color::black());  // 50 wide
    // The group starts 20 wide and places labels from its right end: the first at 20, widening it
    // to 50, the second at 50, widening it to 100.
    EXPECT_EQ(Rect(10, 10, 100, 16), group->frame());
    ASSERT_EQ(2u, group->subviews().size());
    EXPECT_EQ(Rect(20, 0, 30, 16), group->subviews()[0]->frame());
    EXPECT_EQ(Rect(50, 0, 50, 16), group->subviews()[1]->frame());
    auto capped = std::make_shared<ui::Label>(Rect(0, 0, 0, 0));
    capped->setFont(ui::Font::system(10));
    capped->setText(U("很长很长的标签"));
    group->addLabel(capped, 40);
    // Seven characters at size 10 need 70 points, but the limit of 40 holds, so the group grows
    // from 100 to 140.
    EXPECT_EQ(140, group->frame().size.width);

    // Tags: title width in 12 points plus the left inset 11; x is the sum of (width + 4) before.
    auto bar = std::make_shared<QNLabelBar>(Rect(0, 200, 320, 24));
    EXPECT_TRUE(bar->alwaysBounceHorizontal());
    EXPECT_FALSE(bar->showsHorizontalScrollIndicator());
    struct Tag {
        const char* title;
        Rect frame;
        float content;
    };
    const Tag tags[] = {{"剧情", Rect(0, 0, 35, 24), 35}, {"喜剧片", Rect(39, 0, 47, 24), 86},
                        {"动作", Rect(90, 0, 35, 24), 125}};
    for (const Tag& t : tags) {
        bar->addLabel(U(t.title));
        const auto& made = bar->labelArray().back();
        // Two characters give 2 * 12 + 11 = 35 and three give 47. The second tag starts at 35 + 4
        // = 39 and ends at 86, and the third starts at 90 and ends at 125. The content ends with
        // the last tag, without a trailing gap.
        EXPECT_EQ(t.frame, made->frame()) << t.title;
        EXPECT_EQ((ui::Size{t.content, 24}), bar->contentSize()) << t.title;
        EXPECT_FALSE(made->isEnabled());
        ASSERT_NE(nullptr, made->backgroundImageForState(ui::ControlStateNormal));
        // The background is made to the size of the tag, so it changes with the title's length.
        EXPECT_EQ(t.frame.size, made->backgroundImageForState(ui::ControlStateNormal)->size());
    }
    // A copy of the list keeps the buttons alive, so their superview can still be checked after
    // clearLabels empties the bar's own list.
    std::vector<std::shared_ptr<ui::Button>> made = bar->labelArray();
    bar->clearLabels();
    EXPECT_TRUE(bar->labelArray().empty());
    for (const auto& tag : made) EXPECT_EQ(nullptr, tag->superview());
    // Clearing leaves the content size as it was, so the bar keeps its scrolling range of 125
    // until a tag is added.
    EXPECT_EQ((ui::Size{125, 24}), bar->contentSize());
}

TEST_F(WidgetTest, CheckBoxesSearchBarAndLabelBarSnapshot) {
    auto bar = std::make_shared<QNSearchBar>(Rect(0, 20, 320, 44));
    ASSERT_TRUE(bar->InitQNSearchBar());
    bar->setPlaceholder(U("搜索影片、演员"));
    root->addSubview(bar);
    auto unchecked = box(Rect(10, 71, 44, 44));
    auto checked = box(Rect(56, 71, 44, 44));
    checked->setIsChecked(true);
    auto option = QNCheckButton::initWithFrame(Rect(110, 80, 190, 22));
    option->titleLabel().setText(U("仅在无线网络下载"));
    option->setChecked(true);
    root->addSubview(option);
    auto tags = std::make_shared<QNLabelBar>(Rect(10, 120, 300, 24));
    // Five tags of 35 and one of 47 with gaps of 4 come to 242 points, so the whole row fits in
    // the 300-point bar.
    for (const char* t : {"剧情", "喜剧", "动作", "科幻", "爱情", "纪录片"}) tags->addLabel(U(t));
    root->addSubview(tags);
    driver.settle();
    EXPECT_FALSE(snapshot("qnui_small_widgets").empty());
}

}  // namespace
}  // namespace qnui_test
