// The cloud space's models: one row of a list (a task, or a file of a BT
// task) and the play addresses of one file as the cloud module answers
// them; the size text of a row and the space bar.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/foundation/value.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/view.h"

struct FarcelCelldata {
    static constexpr int kBtTask = 5;  // a task holding several files

    uint64_t taskId = 0;  // the task's id, or the file's in a BT task's list
    int cellType = 0;
    std::string cellName;
    std::optional<std::string> thumbnailPath;  // none until the picture arrives
    uint64_t sizeNumber = 0;
    bool downloadStatus = false;  // a download of the file was added
    bool reqThumbnail = false;    // the picture was asked for
    std::optional<std::string> GCID;
};

// A successful play-address answer: [2] id … [9] cookie header.
struct FarcelMovieData {
    uint64_t movieTaskId = 0;
    std::string s_cidString;
    std::string s_titleString;
    std::string s_normal_vod_urlString;
    std::string s_high_vod_urlString;  // "" when the file has no high definition
    uint64_t normalFileSize = 0;
    uint64_t highFileSize = 0;
    std::string s_cookieString;

    static FarcelMovieData fromReply(const fnd::Value& reply);
};

// "%.2fMB" of the bytes in MiB, "%.2fGB" of that over 1000 once above 1000
// (the MiB figure held as a 32-bit float).
std::string FarcelSizeText(uint64_t bytes);

// The space bar: a background and a filled part, a title; whoever places it
// sets the images and the text. A full bar is 320 points wide.
class ZVFarcelSpaceProgressView : public fnd::Subclass<ZVFarcelSpaceProgressView, ui::View> {
public:
    static const fnd::Class& class_info();  // "ZVFarcelSpaceProgressView"
    static constexpr float kFullWidth = 320;

    // The bar with its three parts in place.
    static std::shared_ptr<ZVFarcelSpaceProgressView> create(const ui::Rect& frame);
    explicit ZVFarcelSpaceProgressView(const ui::Rect& frame);

    float progress() const { return progress_; }
    // The filled part's width becomes progress × 320, cut to a whole number.
    void setProgress(float progress);

    std::shared_ptr<ui::ImageView> bgImageView;
    std::shared_ptr<ui::ImageView> leftImageView;
    std::shared_ptr<ui::Label> titleLabel;

private:
    float progress_ = 0;
};
