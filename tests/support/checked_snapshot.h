// Screen tests' snapshots with the frame check (host/ui/frame_check.h): the
// picture is written into the snapshot folder for people to look at, and
// what the check finds on it is told; it fails the test when the frame check fails.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/ui/frame_check.h"
#include "host/ui/renderer.h"

namespace vod_test {

// The findings of the frame check over the window as picture (drawn at
// scale) shows it: told, and failing the test when the frame check fails.
// windows_over: the picture shows the windows over it too (ui::renderScreen's).
inline void CheckFrame(ui::Window& window, const ui::Bitmap& picture, float scale, const std::string& name,
                       bool windows_over = false) {
    const std::vector<ui::FrameFinding> findings = ui::checkFrame(window, &picture, scale, windows_over);
    for (const ui::FrameFinding& f : findings) ui::reportSeen("snapshot " + name + ": " + ui::describe(f));
    if (ui::frameCheckFails())
        EXPECT_TRUE(findings.empty()) << "the frame check found in snapshot " << name << ":\n" << ui::describe(findings);
}

// Writes the picture as <name>.png in the snapshot folder after the frame
// check over it; the path, "" on failure.
inline std::string CheckedSnapshot(ui::Window& window, const ui::Bitmap& picture, float scale, const std::string& name,
                                   bool windows_over = false) {
    CheckFrame(window, picture, scale, name, windows_over);
    return ui::writeSnapshot(picture, name);
}

}  // namespace vod_test
