#include "PlayerControl/VideoRenderTarget.h"

void HeadlessVideoView::render_video(const uint8_t* buffer, int buffer_len, int w, int h, int y, int u, int v) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++frames_;
    width_ = w;
    height_ = h;
    for (int i = 0; i < buffer_len; ++i) checksum_ = (checksum_ ^ buffer[i]) * 16777619u;
    // The centre sample of each plane, when the planes fit the buffer.
    const long yAt = static_cast<long>(h / 2) * y + w / 2;
    const long uBase = static_cast<long>(y) * h, vBase = uBase + static_cast<long>(u) * (h / 2);
    const long uAt = uBase + static_cast<long>(h / 4) * u + w / 4, vAt = vBase + static_cast<long>(h / 4) * v + w / 4;
    if (w > 0 && h > 0 && vAt < buffer_len && uAt < buffer_len && yAt < buffer_len)
        center_ = (static_cast<uint32_t>(buffer[yAt]) << 16) | (static_cast<uint32_t>(buffer[uAt]) << 8) | buffer[vAt];
}

uint32_t HeadlessVideoView::last_center_yuv() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return center_;
}

void HeadlessVideoView::refresh_video() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++refreshes_;
}

void HeadlessVideoView::clear_video_view() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++clears_;
}

void HeadlessVideoView::set_video_size_mode(int mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
}

int HeadlessVideoView::get_video_size_mode() {
    std::lock_guard<std::mutex> lock(mutex_);
    return mode_;
}

void HeadlessVideoView::set_video_rect(const VideoRect& rect, int) {
    std::lock_guard<std::mutex> lock(mutex_);
    rect_ = rect;
}

void HeadlessVideoView::setup_TVout(int on) {
    std::lock_guard<std::mutex> lock(mutex_);
    tv_out_ = on;
}

int HeadlessVideoView::detect_TVout() { return 0; }

void HeadlessVideoView::create_video_subtitle(int) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++subtitle_creates_;
}

void HeadlessVideoView::destory_video_subtitle() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++subtitle_destroys_;
    subtitle_text_.clear();
}

void HeadlessVideoView::set_video_subtitle_attribute(const int rect[4], int font_effect, int font_size,
                                                     int font_color) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < 4; ++i) attributes_.rect[i] = rect != nullptr ? rect[i] : 0;
    attributes_.font_effect = font_effect;
    attributes_.font_size = font_size;
    attributes_.font_color = font_color;
}

void HeadlessVideoView::render_video_subtitle_text(const char* text, const int*) {
    std::lock_guard<std::mutex> lock(mutex_);
    subtitle_text_ = text != nullptr ? text : "";
    if (text != nullptr) ++subtitle_texts_;
    else ++subtitle_clears_;
}

void HeadlessVideoView::render_video_subtitle_image(const uint8_t* data, int, int, const int*) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (data == nullptr) ++subtitle_clears_;
}

int HeadlessVideoView::frames() const { std::lock_guard<std::mutex> lock(mutex_); return frames_; }
int HeadlessVideoView::refreshes() const { std::lock_guard<std::mutex> lock(mutex_); return refreshes_; }
int HeadlessVideoView::clears() const { std::lock_guard<std::mutex> lock(mutex_); return clears_; }
int HeadlessVideoView::width() const { std::lock_guard<std::mutex> lock(mutex_); return width_; }
int HeadlessVideoView::height() const { std::lock_guard<std::mutex> lock(mutex_); return height_; }
uint32_t HeadlessVideoView::checksum() const { std::lock_guard<std::mutex> lock(mutex_); return checksum_; }
VideoRect HeadlessVideoView::rect() const { std::lock_guard<std::mutex> lock(mutex_); return rect_; }
int HeadlessVideoView::tv_out() const { std::lock_guard<std::mutex> lock(mutex_); return tv_out_; }
int HeadlessVideoView::subtitle_creates() const { std::lock_guard<std::mutex> lock(mutex_); return subtitle_creates_; }
int HeadlessVideoView::subtitle_destroys() const { std::lock_guard<std::mutex> lock(mutex_); return subtitle_destroys_; }
std::string HeadlessVideoView::last_subtitle_text() const { std::lock_guard<std::mutex> lock(mutex_); return subtitle_text_; }
int HeadlessVideoView::subtitle_texts() const { std::lock_guard<std::mutex> lock(mutex_); return subtitle_texts_; }
int HeadlessVideoView::subtitle_clears() const { std::lock_guard<std::mutex> lock(mutex_); return subtitle_clears_; }
HeadlessVideoView::SubtitleAttributes HeadlessVideoView::subtitle_attributes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return attributes_;
}
