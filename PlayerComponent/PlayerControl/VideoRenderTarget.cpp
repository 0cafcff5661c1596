/*
 * Stands in for a real video view by recording calls instead of drawing. Every picture updates a
 * frame count, the last size, a running checksum and a centre sample; subtitle and mode calls
 * update counters or last values. One mutex guards all of this, because pictures arrive on the
 * engine's video-output thread while other threads may read the results. No picture data is kept
 * after a call returns.
 */
#include "PlayerControl/VideoRenderTarget.h"

int HeadlessVideoView::render_video(const uint8_t* buffer, int buffer_len, int w, int h, int y, int u, int v) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++frames_;
    width_ = w;
    height_ = h;
    // The hash carries on from the previous picture, so the number and order of frames affect it.
    // Unsigned wraparound is part of the calculation.
    for (int i = 0; i < buffer_len; ++i) checksum_ = (checksum_ ^ buffer[i]) * 16777619u;
    // The centre sample of each plane, when the planes fit the buffer.
    const long yAt = static_cast<long>(h / 2) * y + w / 2;
    // The planes lie one after another: h rows of Y, then h/2 rows each of U and V. For 640x480
    // with pitches 640, 320 and 320, U starts at 307200 and V at 384000.
    const long uBase = static_cast<long>(y) * h, vBase = uBase + static_cast<long>(u) * (h / 2);
    // Chroma has half the size each way, so its centre is at a quarter of w and h. In the 640x480
    // case uAt is 345760 and vAt 422560, within a buffer of 460800.
    const long uAt = uBase + static_cast<long>(h / 4) * u + w / 4, vAt = vBase + static_cast<long>(h / 4) * v + w / 4;
    // A picture that fails this check still counts as a frame, but the centre sample of the
    // earlier one stays.
    if (w > 0 && h > 0 && vAt < buffer_len && uAt < buffer_len && yAt < buffer_len)
        center_ = (static_cast<uint32_t>(buffer[yAt]) << 16) | (static_cast<uint32_t>(buffer[uAt]) << 8) | buffer[vAt];
    return 0;
}

uint32_t HeadlessVideoView::last_center_yuv() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return center_;
}

int HeadlessVideoView::refresh_video() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++refreshes_;
    return 0;
}

int HeadlessVideoView::clear_video_view() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++clears_;
    return 0;
}

int HeadlessVideoView::set_video_size_mode(int mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
    return 0;
}

int HeadlessVideoView::get_video_size_mode() {
    std::lock_guard<std::mutex> lock(mutex_);
    return mode_;
}

// Only the rectangle is kept; the second argument has no effect here.
int HeadlessVideoView::set_video_rect(ZS_RECT source, int) {
    std::lock_guard<std::mutex> lock(mutex_);
    rect_ = source;
    return 0;
}

int HeadlessVideoView::setup_TVout(int on) {
    std::lock_guard<std::mutex> lock(mutex_);
    tv_out_ = on;
    return 0;
}

// A fixed answer that does not depend on setup_TVout, so no lock is needed.
int HeadlessVideoView::detect_TVout() { return 0; }

int HeadlessVideoView::create_video_subtitle(int) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++subtitle_creates_;
    return 0;
}

int HeadlessVideoView::destory_video_subtitle() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++subtitle_destroys_;
    // The text goes with the overlay, but this does not count as a subtitle clear, and the last
    // attributes stay readable.
    subtitle_text_.clear();
    return 0;
}

int HeadlessVideoView::set_video_subtitle_attribute(const ZS_RECT* box, int font_effect, unsigned font_size,
                                                    unsigned font_color) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A null box is recorded as four zeros, so the record cannot tell it from a box of zeros.
    const int sides[4] = {box != nullptr ? box->left : 0, box != nullptr ? box->top : 0,
                          box != nullptr ? box->right : 0, box != nullptr ? box->bottom : 0};
    for (int i = 0; i < 4; ++i) attributes_.rect[i] = sides[i];
    attributes_.font_effect = font_effect;
    attributes_.font_size = static_cast<int>(font_size);
    // Stored as a signed int: white, 0xFFFFFFFF, reads back as -1. Cast to unsigned before
    // comparing colours.
    attributes_.font_color = static_cast<int>(font_color);
    return 0;
}

int HeadlessVideoView::render_video_subtitle_text(const char* text, const ZS_RECT*) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Null is a clear, while an empty string counts as a text; both leave last_subtitle_text
    // empty.
    subtitle_text_ = text != nullptr ? text : "";
    if (text != nullptr) ++subtitle_texts_;
    else ++subtitle_clears_;
    return 0;
}

int HeadlessVideoView::render_video_subtitle_image(const uint8_t* data, int, int, const ZS_RECT*) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A picture with data leaves no trace in the counters.
    if (data == nullptr) ++subtitle_clears_;
    return 0;
}

// Each getter locks on its own, so two calls in a row, such as width and height, may describe
// different pictures.
int HeadlessVideoView::frames() const { std::lock_guard<std::mutex> lock(mutex_); return frames_; }
int HeadlessVideoView::refreshes() const { std::lock_guard<std::mutex> lock(mutex_); return refreshes_; }
int HeadlessVideoView::clears() const { std::lock_guard<std::mutex> lock(mutex_); return clears_; }
int HeadlessVideoView::width() const { std::lock_guard<std::mutex> lock(mutex_); return width_; }
int HeadlessVideoView::height() const { std::lock_guard<std::mutex> lock(mutex_); return height_; }
uint32_t HeadlessVideoView::checksum() const { std::lock_guard<std::mutex> lock(mutex_); return checksum_; }
ZS_RECT HeadlessVideoView::rect() const { std::lock_guard<std::mutex> lock(mutex_); return rect_; }
int HeadlessVideoView::tv_out() const { std::lock_guard<std::mutex> lock(mutex_); return tv_out_; }
int HeadlessVideoView::subtitle_creates() const { std::lock_guard<std::mutex> lock(mutex_); return subtitle_creates_; }
int HeadlessVideoView::subtitle_destroys() const { std::lock_guard<std::mutex> lock(mutex_); return subtitle_destroys_; }
std::string HeadlessVideoView::last_subtitle_text() const { std::lock_guard<std::mutex> lock(mutex_); return subtitle_text_; }
int HeadlessVideoView::subtitle_texts() const { std::lock_guard<std::mutex> lock(mutex_); return subtitle_texts_; }
int HeadlessVideoView::subtitle_clears() const { std::lock_guard<std::mutex> lock(mutex_); return subtitle_clears_; }
// Returns a copy made under the lock, so all its fields come from the same call.
HeadlessVideoView::SubtitleAttributes HeadlessVideoView::subtitle_attributes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return attributes_;
}
