/*
 * Turns a read document into placed pieces of text and images, paints the text and answers taps on
 * links. A new document, an arrived image or a new width runs layoutForWidth, which rebuilds the
 * pieces, links, underlines, bullets, rules and image views from nothing and has place_band
 * repaint. A change of the region shown only moves the band, a subview that draws the stretch
 * around that region by calling back into draw_band. Touches search the link rectangles the last
 * layout left, so a pointer to a link holds only until the next layout.
 */
#include "host/ui/web_page.h"

#include <algorithm>

#include "host/ui/graphics.h"
#include "host/ui/responder.h"
#include "host/ui/web_url.h"

namespace ui {

namespace {

constexpr float kListIndent = 16;
constexpr float kParagraphSize = 14;
constexpr float kHeadingSizes[] = {24, 20, 17, 15, 13, 12};

Color link_color() { return Color::rgba255(0, 0, 238); }

// The code point at i and its length in bytes (a bad byte counts as one).
char32_t code_point(const std::string& s, size_t i, size_t* length) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The top bits of the first byte give the length: 110 means two bytes, 1110 three, 11110 four.
    // Anything else, a stray continuation byte included, counts as one.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
    // A sequence cut off by the end of the text falls back to one byte, so the loop below stays
    // inside the string.
    if (i + n > s.size()) n = 1;
    // The shift masks off the length bits. For E4 B8 AD, 0x7f >> 3 leaves 4 of the first byte, and
    // the two rounds append 0x38 and 0x2d, six bits each, giving 0x4e2d.
    char32_t cp = n == 1 ? c : c & (0x7f >> n);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    *length = n;
    return cp;
}

bool breaks_around(char32_t c) {
    return (c >= 0x2e80 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xff00 && c <= 0xffef) ||
           (c >= 0x20000 && c <= 0x2ffff);
}

// Where lines may break: a word with the spaces after it, or one CJK
// character with the spaces after it.
std::vector<std::string> fragments(const std::string& text) {
    // "ab 中文 c" gives "ab ", "中", "文 " and "c". The fragments joined are the text again; spaces at
    // its very start make a fragment of their own, which layout treats as white space.
    std::vector<std::string> out;
    std::string current;
    bool after_space = false;
    for (size_t i = 0; i < text.size();) {
        size_t n = 0;
        char32_t c = code_point(text, i, &n);
        std::string ch = text.substr(i, n);
        i += n;
        if (c == ' ') {
            current += ch;
            after_space = true;
            continue;
        }
        if (after_space || breaks_around(c)) {
            if (!current.empty()) out.push_back(std::move(current));
            current.clear();
        }
        after_space = false;
        current += ch;
        if (breaks_around(c)) after_space = true;  // the next character starts afresh
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

Font block_font(const HtmlBlock& block) {
    // The clamp keeps the table index in range: level 0 takes 24 points, level 9 takes 12.
    if (block.kind == HtmlBlock::Kind::heading) return Font::bold_system(kHeadingSizes[std::clamp(block.level, 1, 6) - 1]);
    if (block.kind == HtmlBlock::Kind::preformatted) return Font::named("Courier", 13);
    return Font::system(kParagraphSize);
}

}  // namespace

// The drawn band: it shows what the page draws within its frame.
class WebPageView::Band : public fnd::Subclass<WebPageView::Band, View> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Band, View>("UIWebTiledView");
        return cls;
    }
    // With interaction off, touches fall to the page behind the band, which knows the links.
    explicit Band(const WebPageView* page) : Subclass(Rect()), page_(page) { setUserInteractionEnabled(false); }
    void drawRect(GraphicsContext& context, const Rect&) override { page_->draw_band(context, frame()); }

private:
    // A plain pointer, because the page owns the band; a shared one would keep both alive for
    // good.
    const WebPageView* page_;  // the superview
};

const fnd::Class& WebPageView::class_info() {
    static const fnd::Class cls = fnd::Class::make<WebPageView, View>("UIWebDocumentView");
    return cls;
}

WebPageView::WebPageView(const Rect& frame) : Subclass(frame), band_(std::make_shared<Band>(this)) {
    setBackgroundColor(Color::white());
}

void WebPageView::showRegion(const Rect& visible) {
    visible_ = visible;
    place_band(false);
}

Rect WebPageView::drawnBand() const { return band_->frame(); }

void WebPageView::place_band(bool redraw) {
    // The band goes in on the first call after a shared pointer owns the page; until then
    // weak_from_this is expired. Index 0 puts it under image views that are already there.
    if (!band_->superview() && !weak_from_this().expired()) insertSubviewAtIndex(band_, 0);
    // Until showRegion has given a region, the top 1000 points stand in for it.
    Rect shown = visible_.is_empty() ? Rect(0, 0, width_, 1000) : visible_;
    float lo = std::max(0.f, shown.min_y()), hi = std::min(height_, shown.max_y());
    Rect band = band_->frame();
    // Only the part of the region that lies on the page must be covered, so scrolling past either
    // end doesn't force a redraw.
    bool covers = band.size.width == width_ && band.min_y() <= lo && band.max_y() >= hi;
    if (covers && !redraw) return;
    float h = shown.size.height;
    // One region height is added on both sides. A region from 600 to 1080 on a 3000 point page
    // gives a band from 120 to 1560, which then serves until the region passes either edge.
    float top = std::max(0.f, lo - h), bottom = std::min(height_, std::max(lo, hi) + h);
    band_->setFrame(Rect(0, top, width_, std::max(0.f, bottom - top)));
    band_->setNeedsDisplay();
}

void WebPageView::setDocument(HtmlDocument document, const std::string& base_url) {
    document_ = std::move(document);
    // The page's own base may be relative, so it is itself resolved against the address the page
    // came from.
    base_ = document_.base_href.empty() ? base_url : resolve_url(base_url, document_.base_href);
    images_.clear();
    layoutForWidth(width_);
}

std::vector<std::string> WebPageView::imageURLs() const {
    std::vector<std::string> out;
    for (const HtmlBlock& b : document_.blocks)
        for (const HtmlInline& i : b.inlines) {
            if (i.kind != HtmlInline::Kind::image || i.src.empty()) continue;
            // Resolved the same way as in layoutForWidth, so the addresses handed out here are the
            // keys under which setImage must file the images.
            std::string url = resolve_url(base_, i.src);
            if (std::find(out.begin(), out.end(), url) == out.end()) out.push_back(url);
        }
    return out;
}

void WebPageView::setImage(const std::string& url, std::shared_ptr<const Image> image) {
    // A null image is stored too, so hasImage answers true for a failed one. The whole page is
    // laid out again because the image's size can move everything after it.
    images_[url] = std::move(image);
    layoutForWidth(width_);
}

float WebPageView::layoutForWidth(float width) {
    width_ = width;
    pieces_.clear();
    rules_.clear();
    bullets_.clear();
    links_.clear();
    underlines_.clear();
    block_tops_.clear();
    std::map<std::string, float> widths;  // by font and text
    auto measure = [&](const std::string& text, const Font& font) {
        // The key holds size and style but not the family. That suffices while Courier 13 is the
        // only font here that is neither bold nor of another size; a further family at a size in
        // use needs its name in the key.
        std::string key = std::to_string(font.size) + (font.bold ? "b" : "") + (font.italic ? "i" : "") + "|" + text;
        auto it = widths.find(key);
        if (it == widths.end()) it = widths.emplace(key, sizeWithFont(fnd::UString(text), font).width).first;
        return it->second;
    };
    const float right = width - kMargin;
    float y = kMargin;
    int line = 0;
    for (size_t bi = 0; bi < document_.blocks.size(); ++bi) {
        const HtmlBlock& block = document_.blocks[bi];
        Font base = block_font(block);
        // The gap comes from the font of the block below it: 12 points above a level 1 heading, 7
        // above a paragraph.
        if (bi > 0) y += base.size / 2;
        // Pushed for rules as well, before their early exit, so that the index here stays the
        // block's index, which anchorPosition relies on.
        block_tops_.push_back(y);
        if (block.kind == HtmlBlock::Kind::rule) {
            rules_.push_back(Rect(kMargin, y + 4, std::max(0.f, width - 2 * kMargin), 1));
            y += 9;
            continue;
        }
        float left = kMargin + (block.kind == HtmlBlock::Kind::list_item ? kListIndent : 0);
        // The mark's box ends at 21 and the text starts at 24. Numbers are drawn right-aligned in
        // it, so longer ones grow to the left.
        if (block.kind == HtmlBlock::Kind::list_item)
            bullets_.emplace_back(Rect(0, y, kMargin + kListIndent - 3, line_height(base)), block.number);
        float x = left, line_h = 0;
        size_t line_start = pieces_.size();
        // Closes the current line. With empty_counts, as for a line break, a line without pieces
        // still takes the base font's height; otherwise it is dropped, so a break at a block's end
        // adds no blank line.
        auto end_line = [&](bool empty_counts) {
            if (pieces_.size() == line_start && !empty_counts) return;
            if (line_h == 0) line_h = line_height(base);
            // Pieces get their y only now, when the tallest is known: beside an image 40 high,
            // text 17 high starts 23 below the line's top.
            for (size_t i = line_start; i < pieces_.size(); ++i)
                pieces_[i].rect.origin.y = y + line_h - pieces_[i].rect.size.height;
            y += line_h;
            x = left;
            line_h = 0;
            // The count runs on across blocks, so pieces of different blocks never share a line
            // number; text() and the link rectangles depend on it.
            ++line;
            line_start = pieces_.size();
        };
        auto place = [&](Piece piece, float advance) {
            // The width tested leaves out trailing spaces, while the advance has them. With right
            // at 312 and x at 280, a word of 30 with a space of 4 still fits, and x goes to 314. A
            // piece too wide for the line stays alone on it, since nothing wraps at the left edge.
            if (x > left && x + piece.rect.size.width > right) end_line(false);
            piece.rect.origin.x = x;
            piece.line = line;
            line_h = std::max(line_h, piece.rect.size.height);
            x += advance;
            pieces_.push_back(std::move(piece));
        };
        int link = -1;
        std::string href;
        for (const HtmlInline& in : block.inlines) {
            if (in.kind == HtmlInline::Kind::line_break) {
                end_line(true);
                continue;
            }
            // Neighbouring inlines with the same address form one link, so bold words inside a
            // link don't split it. An inline without an address ends it, a line break does not,
            // and a new block starts afresh.
            if (in.href != href || in.href.empty()) {
                href = in.href;
                link = -1;
                if (!href.empty()) {
                    links_.push_back(WebLink{"", resolve_url(base_, href), {}});
                    // Kept as an index, because links_ may move its elements as it grows.
                    link = int(links_.size()) - 1;
                }
            }
            if (in.kind == HtmlInline::Kind::image) {
                if (link >= 0) links_[size_t(link)].text += in.text;
                std::string url = in.src.empty() ? "" : resolve_url(base_, in.src);
                auto found = images_.find(url);
                std::shared_ptr<const Image> image = found == images_.end() ? nullptr : found->second;
                Size own = image ? image->size() : Size{0, 0};
                Size size{in.width, in.height};
                // An image of 200 by 100 with only a width of 50 becomes 50 by 25. While it loads
                // its own size is zero, so a single attribute yields no size and the image is
                // skipped below; both attributes together reserve the room.
                if (size.width <= 0 && size.height <= 0) size = own;
                else if (size.width <= 0) size.width = own.height > 0 ? own.width * size.height / own.height : 0;
                else if (size.height <= 0) size.height = own.width > 0 ? own.height * size.width / own.width : 0;
                if (size.width <= 0 || size.height <= 0) continue;
                // At least 1, so that a page not yet given a width can't produce a zero or
                // negative size. In a room of 304, an image of 600 by 300 shrinks to 304 by 152.
                float room = std::max(1.f, right - left);
                if (size.width > room) size = Size{room, size.height * room / size.width};
                Piece piece;
                piece.rect = Rect(0, 0, size.width, size.height);
                piece.link = link;
                piece.is_image = true;
                piece.image = image;
                place(std::move(piece), size.width);
                continue;
            }
            Font font = base;
            if (in.bold && !font.bold) font = Font::bold_system(font.size);
            if (in.italic) font.italic = true;
            if (link >= 0) links_[size_t(link)].text += in.text;
            float h = line_height(font);
            for (std::string& frag : fragments(in.text)) {
                std::string trimmed = frag;
                while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
                float full = measure(frag, font);
                if (trimmed.empty()) {  // white space between pieces; none at the start of a line
                    // x beyond left means this line already has a piece, so back() is valid and
                    // belongs to this line.
                    if (x > left) {
                        x += full;
                        pieces_.back().space_after = true;
                    }
                    continue;
                }
                float w = trimmed.size() == frag.size() ? full : measure(trimmed, font);
                Piece piece;
                piece.rect = Rect(0, 0, w, h);
                piece.text = fnd::UString(trimmed);
                piece.font = font;
                piece.color = link >= 0 ? link_color() : Color::black();
                piece.underline = link >= 0;
                piece.link = link;
                piece.space_after = trimmed.size() != frag.size();
                place(std::move(piece), full);
            }
        }
        end_line(false);
    }
    height_ = document_.blocks.empty() ? 0 : y + kMargin;

    // Link rectangles and underlines: one per line a link covers.
    for (size_t i = 0; i < pieces_.size(); ++i) {
        const Piece& p = pieces_[i];
        if (p.link < 0) continue;
        WebLink& l = links_[size_t(p.link)];
        // Pieces of one link follow each other directly, so looking at the previous piece is
        // enough. If it matches, it has already added the rectangle that is widened here.
        bool same_line = i > 0 && pieces_[i - 1].link == p.link && pieces_[i - 1].line == p.line;
        if (same_line) l.rects.back() = union_rect(l.rects.back(), p.rect);
        else l.rects.push_back(p.rect);
        if (p.is_image) continue;
        Rect under(p.rect.min_x(), p.rect.max_y() - 2, p.rect.size.width, 1);
        // The union also underlines the spaces between words. An image in the link interrupts the
        // underline but not the link's rectangle.
        bool joins = same_line && !pieces_[i - 1].is_image && !underlines_.empty();
        if (joins) underlines_.back().first = union_rect(underlines_.back().first, under);
        else underlines_.emplace_back(under, p.color);
    }
    for (WebLink& l : links_) {
        while (!l.text.empty() && l.text.back() == ' ') l.text.pop_back();
        if (!l.text.empty() && l.text.front() == ' ') l.text.erase(0, 1);
    }
    // Drops links that got no piece, such as one around an image still without a size. This shifts
    // the indices, so a piece's link number must not be used after this point.
    std::erase_if(links_, [](const WebLink& l) { return l.rects.empty(); });

    // The image views are made anew in each layout; one kept from an earlier layout is no longer
    // on the page.
    for (auto& v : image_views_) v->removeFromSuperview();
    image_views_.clear();
    for (const Piece& p : pieces_) {
        if (!p.image) continue;
        auto view = std::make_shared<ImageView>(p.rect);
        view->setImage(p.image);
        addSubview(view);
        image_views_.push_back(std::move(view));
    }
    // Forced, because the pieces have changed even where the band's frame has not.
    place_band(true);
    return height_;
}

const WebLink* WebPageView::linkAtPoint(Point p) const {
    for (const WebLink& l : links_)
        for (const Rect& r : l.rects)
            if (r.contains(p)) return &l;
    return nullptr;
}

std::optional<float> WebPageView::anchorPosition(const std::string& name) const {
    auto it = document_.anchors.find(name);
    if (it == document_.anchors.end()) return std::nullopt;
    // An anchor whose index lies past the last block leads to the end of the page.
    return it->second < block_tops_.size() ? block_tops_[it->second] : height_;
}

std::string WebPageView::text() const {
    std::string out;
    const Piece* last = nullptr;
    for (const Piece& p : pieces_) {
        if (p.is_image) continue;
        // A wrapped line gives a newline just like a new block, so the result depends on the
        // width. CJK pieces of one line join without a space.
        if (last) out += p.line != last->line ? "\n" : last->space_after ? " " : "";
        out += p.text.utf8();
        last = &p;
    }
    return out;
}

void WebPageView::draw_band(GraphicsContext& context, const Rect& band) const {
    // Pieces, underlines, bullets and rules keep page coordinates; this shift puts the band's top
    // left at the context's origin.
    context.translate(-band.min_x(), -band.min_y());
    auto meets = [&](const Rect& r) { return r.max_y() >= band.min_y() && r.min_y() <= band.max_y(); };
    for (const Piece& p : pieces_) {
        if (p.is_image || !meets(p.rect)) continue;
        Rect r = p.rect;
        r.size.width += 2;  // unrounded widths: room for the last glyph's edge
        ui::draw_text(context.cairo(), p.text, r, p.font, p.color, LineBreak::clip, TextAlignment::left);
    }
    for (const auto& [r, color] : underlines_) {
        context.set_fill_color(color);
        context.fill_rect(r);
    }
    context.set_fill_color(Color::black());
    for (const auto& [b, number] : bullets_) {
        // A positive number is drawn as "3."; otherwise a disc 5 points wide is centred at x 12,
        // in a box that ends at 21.
        if (number > 0) {
            ui::draw_text(context.cairo(), fnd::UString(std::to_string(number) + "."), b, Font::system(kParagraphSize),
                          Color::black(), LineBreak::clip, TextAlignment::right);
            continue;
        }
        float d = 5;
        context.begin_path();
        context.add_arc(Point{b.max_x() - d - 4, b.mid_y()}, d / 2, 0, 6.2831853f, false);
        context.fill_path();
    }
    context.set_fill_color(Color::gray());
    for (const Rect& r : rules_) context.fill_rect(r);
}

void WebPageView::highlight(const WebLink* link) {
    // Old layers go first, so passing null just clears the highlight.
    for (auto& l : highlights_) l->removeFromSuperlayer();
    highlights_.clear();
    if (!link) return;
    for (const Rect& r : link->rects) {
        auto l = std::make_shared<Layer>();
        l->setFrame(Rect(r.min_x() - 2, r.min_y() - 1, r.size.width + 4, r.size.height + 2));
        l->setBackgroundColor(Color::white(0, 0.3f));
        l->setCornerRadius(3);
        layer().addSublayer(l);
        highlights_.push_back(std::move(l));
    }
}

void WebPageView::touchesBegan(const TouchSet& touches, const Event*) {
    if (!touches.empty()) highlight(linkAtPoint(touches.front()->locationInView(this)));
}
// Sliding changes nothing: the highlight stays, and touchesEnded looks up the link where the
// finger lifts.
void WebPageView::touchesMoved(const TouchSet&, const Event*) {}
void WebPageView::touchesCancelled(const TouchSet&, const Event*) { highlight(nullptr); }

void WebPageView::touchesEnded(const TouchSet& touches, const Event*) {
    highlight(nullptr);
    if (touches.empty() || !on_link_) return;
    const WebLink* link = linkAtPoint(touches.front()->locationInView(this));
    if (!link) return;
    // The address is copied and the page kept alive because the handler may load another document,
    // which rebuilds links_, or drop the page altogether.
    std::string url = link->url;
    auto keep = shared_from_this();
    on_link_(url);
}

std::string WebPageView::dumpDetails() const {
    return "page \"" + document_.title + "\" " + std::to_string(links_.size()) + " links";
}

}  // namespace ui
