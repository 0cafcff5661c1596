// The theme table: an unknown theme leaves everything empty, theme 0 fills
// every name but the two cloud icons, its metrics and colours, and every
// load makes colour objects of its own.
#include "iVistelUI-HD/ThemeLib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/foundation/resources.h"
#include "host/ui/image.h"

namespace {

// Pairs a getter's printable name with a pointer to that member function, so that one loop can
// read every string through (theme.*f.get)() and still name the entry that failed.
struct NameField {
    const char* name;
    const std::string& (ThemeLib::*get)() const;
};
struct ColourField {
    const char* name;
    const ThemeColor& (ThemeLib::*get)() const;
};

// The THEMELIB lists call this once per entry with two spellings of its name. Only the first is
// used here: as text through #name and as the address of the getter. The trailing comma lets the
// two lists join into one initialiser.
#define NAME_FIELD(name, Name) NameField{#name, &ThemeLib::name},
const std::vector<NameField> kNames = {THEMELIB_NIBS(NAME_FIELD) THEMELIB_IMAGES(NAME_FIELD)};
#undef NAME_FIELD
#define COLOUR_FIELD(name, Name) ColourField{#name, &ThemeLib::name},
const std::vector<ColourField> kColours = {THEMELIB_COLOURS(COLOUR_FIELD)};
#undef COLOUR_FIELD

bool IsCloudIcon(const std::string& name) { return name == "imgIconResFarcel" || name == "imgIconResFarcelOn"; }

class ThemeLibTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The resource directory has to be set before a test calls LoadThemeLib. Emptying the
        // named cache stops an image loaded by an earlier test from serving this one.
        fnd::ResourceBundle::set_main(QN_RESOURCES_DIR);
        ui::Image::clear_named_cache();
    }
    ThemeLib theme;
};

TEST_F(ThemeLibTest, DeclaresTheWholeTable) {
    // Nibs come first, then images. An entry added to a THEMELIB list has to be counted here too.
    EXPECT_EQ(27 + 86, kNames.size());
    EXPECT_EQ(12, kColours.size());
}

TEST_F(ThemeLibTest, AThemeOtherThanZeroLeavesEverythingEmpty) {
    theme.LoadThemeLib(1);
    for (const NameField& f : kNames) EXPECT_EQ("", (theme.*f.get)()) << f.name;
    for (const ColourField& f : kColours) EXPECT_EQ(nullptr, (theme.*f.get)()) << f.name;
    tagSUIConfig empty = theme.UIC();
    // Walks the whole struct as a row of floats, so fNaviDefHeight must stay its first member and
    // every member must be made of floats, as the edge insets are.
    const float* metric = &empty.fNaviDefHeight;
    for (size_t i = 0; i < sizeof(tagSUIConfig) / sizeof(float); ++i) EXPECT_EQ(0, metric[i]) << "metric " << i;
}

TEST_F(ThemeLibTest, ThemeZeroSetsAllButTheCloudIcons) {
    theme.LoadThemeLib(0);
    // Equality checks both directions: a cloud icon that is filled fails, and so does any other
    // name left empty.
    for (const NameField& f : kNames) EXPECT_EQ(IsCloudIcon(f.name), (theme.*f.get)().empty()) << f.name;
    for (const ColourField& f : kColours) EXPECT_NE(nullptr, (theme.*f.get)()) << f.name;
    EXPECT_EQ("iPhoneLoginViewController", theme.xibLoginView());
    EXPECT_EQ("ShareFileCell", theme.xibQNZVHostFileCell());
    EXPECT_EQ("tab_resourseselected", theme.imgTabResourceOn());
    EXPECT_EQ("default_poster_230_140.png", theme.imgHostFileItem());
    EXPECT_EQ("commit_btn_down", theme.imgBtnCommitDown());

    tagSUIConfig c = theme.UIC();
    EXPECT_EQ(44, c.fNaviDefHeight);
    EXPECT_EQ(31, c.fNaviBtnDefHeight);
    EXPECT_EQ(32, c.fNaviBackBtnLeftCap);
    EXPECT_EQ(50, c.fTabBarDefHeight);
    EXPECT_EQ(74, c.fImageCellDefHeight);
    EXPECT_EQ((ui::EdgeInsets{10, 11, 10, 11}), c.sLabelBtnInsets);
    EXPECT_EQ((ui::EdgeInsets{73, 30, 30, 30}), c.sAlertInsets);
    EXPECT_EQ(32, c.fBaseTableHeaderDefHeight);
    EXPECT_EQ(4, c.fBarShadowHeight);
}

TEST_F(ThemeLibTest, ThemeZeroColours) {
    theme.LoadThemeLib(0);
    EXPECT_EQ(ui::Color::rgba(192 / 255.f, 192 / 255.f, 192 / 255.f, 1), *theme.clrBaseTableSep());
    EXPECT_EQ(ui::Color::white(), *theme.clrBaseTableSecText());
    EXPECT_EQ(ui::Color::rgba(225 / 255.f, 225 / 255.f, 225 / 255.f, 0.95f), *theme.clrNaviBtnText());
    EXPECT_EQ(ui::Color::rgba(0, 186 / 255.f, 1, 1), *theme.clrMoreLinkModules());
    EXPECT_EQ(ui::Color::rgba(29 / 255.f, 149 / 255.f, 205 / 255.f, 1), *theme.clrHistoryContinuePlayDecs());
    // The two backgrounds tile the drawn 8 x 8 point tile, each its own colour object.
    for (const ThemeColor& pattern : {theme.clrBaseTableBK(), theme.clrPlainTableBK()}) {
        // Stops the test here on null, because the next lines read through the pattern.
        ASSERT_NE(nullptr, pattern->pattern);
        EXPECT_EQ(8, pattern->pattern->size().width);
        EXPECT_EQ(8, pattern->pattern->size().height);
    }
    EXPECT_NE(theme.clrBaseTableBK(), theme.clrPlainTableBK());
    EXPECT_EQ(theme.clrBaseTableBK()->pattern, theme.clrPlainTableBK()->pattern);  // the cached image
}

TEST_F(ThemeLibTest, AReloadSetsTheSameValuesWithNewColours) {
    theme.LoadThemeLib(0);
    // These handles are kept across the second load, because the last loop compares both the
    // handles and the colours they point to.
    std::vector<ThemeColor> first;
    for (const ColourField& f : kColours) first.push_back((theme.*f.get)());
    // The changed name shows that a second load really writes again: without that write, "changed"
    // would still be there.
    theme.setXibLoginView("changed");
    theme.LoadThemeLib(0);
    EXPECT_EQ("iPhoneLoginViewController", theme.xibLoginView());
    for (size_t i = 0; i < kColours.size(); ++i) {
        const ThemeColor& again = (theme.*kColours[i].get)();
        // Compares the handles, so it wants a different object; the next line compares the colours
        // themselves, which must be equal.
        EXPECT_NE(first[i], again) << kColours[i].name;
        EXPECT_EQ(*first[i], *again) << kColours[i].name;
    }
}

}  // namespace
