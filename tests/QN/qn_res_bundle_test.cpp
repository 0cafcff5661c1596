/*
 * Checks that the QNResources.bundle lookup accepts a directory in the main bundle and keeps the
 * first success, but not a failure.
 */
#include "QN/NSBundle+QN.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "host/foundation/env_test_support.h"

namespace {

// The first bundle found is kept for the process: one test sees it all.
TEST(QNResBundle, FoundInTheMainBundleOnceAndKept) {
    envtest::TempDir dir;
    fnd::ResourceBundle::set_main(dir.path());
    EXPECT_EQ(NSBundleQN::qn_getResBundle(), nullptr);
    std::ofstream(dir.file("QNResources.bundle")) << "a file, not a bundle";
    // A regular file of the right name is refused, and the two misses are not remembered, as the
    // lookup below succeeds.
    EXPECT_EQ(NSBundleQN::qn_getResBundle(), nullptr);

    std::filesystem::remove(dir.file("QNResources.bundle"));
    std::filesystem::create_directory(dir.file("QNResources.bundle"));
    std::ofstream(dir.file("QNResources.bundle/check_down.png")) << "png";
    const fnd::ResourceBundle* bundle = NSBundleQN::qn_getResBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->directory(), dir.file("QNResources.bundle"));
    EXPECT_EQ(bundle->path_for("check_down", "png"), dir.file("QNResources.bundle/check_down.png"));

    envtest::TempDir other;
    fnd::ResourceBundle::set_main(other.path());
    // The main bundle now has no such directory, so only the kept result can answer.
    EXPECT_EQ(NSBundleQN::qn_getResBundle(), bundle);
    fnd::ResourceBundle::set_main("resources");
}

}  // namespace
