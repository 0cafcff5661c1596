/*
 * Tests finding files and images in a resource bundle, and building objects from registered nibs.
 * The fixture fills a temporary directory with generated images and small files, and the bundle
 * tests look names up in it at screen scales 2 and 1. The nib test needs no files: it registers a
 * builder and checks that loading runs it with the given owner.
 */
#include "host/foundation/resources.h"

#include <gtest/gtest.h>

#include "host/foundation/data_root.h"
#include "host/foundation/env_test_support.h"

namespace {

class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        png("back", 30, 20);
        png("back@2x", 60, 40);
        png("tab_icon", 25, 25);
        // This image has no plain version, so asking for only must still find the double-size
        // file.
        png("only@2x", 88, 44);
        // Four bytes with no image dimensions in them: the lookup succeeds and reports a size of 0
        // by 0.
        ASSERT_TRUE(fnd::write_file_atomically(dir.file("poster.jpg"), "\xff\xd8\xff\xd9"));
        ASSERT_TRUE(fnd::write_file_atomically(dir.file("Settings.plist"), "<plist/>"));
    }
    void png(const std::string& name, int w, int h) {
        ASSERT_EQ(envtest::run({"python3", envtest::fixture("make_png.py"), std::to_string(w), std::to_string(h),
                                dir.file(name + ".png")}),
                  0);
    }
    envtest::TempDir dir;
};

TEST_F(Resources, ImagesTakeTheirDoubleSizeVariantAtHalfTheSize) {
    fnd::ResourceBundle bundle(dir.path(), 2);
    // Width and height are pixels divided by the scale: back@2x is 60 by 40 pixels, so it counts
    // as 30 by 20. An image without a variant keeps scale 1 and its full size.
    const struct {
        const char* name;
        const char* file;
        int scale;
        double width, height;
    } cases[] = {
        {"back", "back@2x.png", 2, 30, 20},
        {"back.png", "back@2x.png", 2, 30, 20},
        {"tab_icon", "tab_icon.png", 1, 25, 25},
        {"only", "only@2x.png", 2, 44, 22},
        {"only@2x", "only@2x.png", 2, 44, 22},
        {"poster.jpg", "poster.jpg", 1, 0, 0},
    };
    for (const auto& c : cases) {
        auto image = bundle.image_named(c.name);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->path, dir.file(c.file)) << c.name;
        EXPECT_EQ(image->scale, c.scale) << c.name;
        EXPECT_EQ(image->width, c.width) << c.name;
        EXPECT_EQ(image->height, c.height) << c.name;
    }
    EXPECT_FALSE(bundle.image_named("missing"));

    fnd::ResourceBundle plain(dir.path(), 1);
    // At scale 1 the plain file is preferred even though the variant lies beside it.
    EXPECT_EQ(plain.image_named("back")->path, dir.file("back.png"));
    EXPECT_EQ(plain.image_named("back")->width, 30);
}

TEST_F(Resources, PathsStayInsideTheBundle) {
    // The trailing slash on the root must not upset the check that a path stays inside it.
    fnd::ResourceBundle bundle(dir.path() + "/", 2);
    EXPECT_NE(bundle.path_for("Settings", "plist"), "");
    EXPECT_EQ(bundle.path_for("Settings", "json"), "");
    // Parent steps and absolute paths get the same empty answer as a file that does not exist.
    EXPECT_EQ(bundle.path_for("../Settings", "plist"), "");
    EXPECT_EQ(bundle.path_for("/etc/hostname", ""), "");
    EXPECT_EQ(bundle.path_for("a/../../x", ""), "");
}

TEST(NibRegistry, LoadingANibRunsItsBuilderWithTheOwner) {
    fnd::NibRegistry nibs;
    auto owner = std::make_shared<fnd::Object>();
    const fnd::Object* seen = nullptr;
    nibs.add("PosterViewController", [&](const fnd::Ref& o) {
        seen = o.get();
        return std::make_shared<fnd::Object>();
    });
    EXPECT_TRUE(nibs.has("PosterViewController"));
    EXPECT_TRUE(nibs.load("PosterViewController", owner));
    EXPECT_EQ(seen, owner.get());
    // A name with no registered builder loads nothing.
    EXPECT_FALSE(nibs.load("QNTabBar"));
}

}  // namespace
