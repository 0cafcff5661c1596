// Renderer: draws a layer tree into a bitmap of points x scale with Cairo,
// in layer order, clipped, opacity as a group; writes PNG. A window is laid
// out first and gets its status-bar band unless hidden.
//
// Snapshots: PNG files in the build's snapshot folder (UI_SNAPSHOT_DIR
// overrides it) for people to look at; renderer tests compare with committed
// references loosely (channel tolerance, share of differing pixels), and with
// UI_SNAPSHOT_UPDATE=1 they rewrite the references instead.
#pragma once

#include <memory>
#include <string>

#include "host/ui/image.h"
#include "host/ui/layer.h"
#include "host/ui/view.h"

namespace ui {

class Renderer {
public:
    // The layer's bounds space from its origin, size points wide and high.
    static std::shared_ptr<Bitmap> renderLayer(Layer& layer, Size size, float scale);
    // The layer's own look (body and sublayers, not its place or opacity) over its bounds at scale.
    static std::shared_ptr<Bitmap> renderLayerContent(Layer& layer, float scale);
    // The window's whole screen at scale (0: the main screen's).
    static std::shared_ptr<Bitmap> renderWindow(Window& window, float scale = 0);
};

// Straight-alpha PNG of the pixels; false when the file cannot be written.
bool writePng(const Bitmap& bitmap, const std::string& path);

// The snapshot folder (made when missing).
std::string snapshotDirectory();
// Writes the bitmap as <snapshot folder>/<name>.png and answers the path ("" on failure).
std::string writeSnapshot(const Bitmap& bitmap, const std::string& name);

struct SnapshotComparison {
    bool matches = false;
    bool updated = false;       // the reference was rewritten (UI_SNAPSHOT_UPDATE=1)
    double differing_share = 0; // of the pixels, those off by more than the tolerance in a channel
    int largest_difference = 0; // in a channel, 0..255
    std::string message;        // why it does not match
};
// Compares with a reference PNG: sizes equal, at most max_share of the pixels
// differing by more than tolerance in some channel.
SnapshotComparison compareWithReference(const Bitmap& bitmap, const std::string& reference_path,
                                        int tolerance = 24, double max_share = 0.01);

}  // namespace ui
