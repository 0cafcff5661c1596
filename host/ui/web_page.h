// WebPageView: the drawn page inside a web view's scroll view. It lays the
// blocks of a read page out at its width: a block below the last with a gap
// of half its font size, inline pieces filling lines from the left, a line
// breaking between words or between CJK characters, pieces of a line
// standing on its bottom. Headings are bold (24, 20, 17, 15, 13, 12 points
// for levels 1 to 6), paragraphs 14 points, list items indented behind a
// bullet, links blue and underlined. Images stand inline at their width and
// height attributes (either one scales the image's own size, neither takes
// it), never wider than the line; one still loading and without attributes
// takes no room. Images show in image views, so a GIF plays.
//
// A tap on a link calls the link handler with the link's resolved address;
// while a finger rests on a link its rectangles show a grey highlight.
//
// The text is drawn into a band around the region shown (a screen above and
// below it), moved when the region leaves it, so a long page never takes
// its whole length in pixels; the web view tells the page what it shows.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/ui/html_reader.h"
#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/text.h"
#include "host/ui/view.h"

namespace ui {

struct WebLink {
    std::string text;         // its text (images in it give their alt text)
    std::string url;          // the address it leads to, resolved against the page
    std::vector<Rect> rects;  // in the page's space, one per line it covers
};

class WebPageView : public fnd::Subclass<WebPageView, View> {
public:
    static const fnd::Class& class_info();  // "UIWebDocumentView"
    static constexpr float kMargin = 8;

    explicit WebPageView(const Rect& frame = Rect());

    // A page read from base_url (links and images resolve against it, or
    // against the page's own base element); an empty document shows nothing.
    void setDocument(HtmlDocument document, const std::string& base_url);
    const HtmlDocument& document() const { return document_; }
    // The resolved addresses of the page's images, in page order, once each.
    std::vector<std::string> imageURLs() const;
    // An image has come (null: it failed); the page lays out again.
    void setImage(const std::string& url, std::shared_ptr<const Image> image);
    bool hasImage(const std::string& url) const { return images_.count(url) != 0; }

    // Lays out at the width; answers the height the page takes.
    float layoutForWidth(float width);
    float pageHeight() const { return height_; }
    // The views showing the page's loaded images, in page order.
    const std::vector<std::shared_ptr<ImageView>>& imageViews() const { return image_views_; }
    const std::vector<WebLink>& links() const { return links_; }
    // The link under a point of the page; null when none.
    const WebLink* linkAtPoint(Point p) const;
    // The text of the blocks, one line each.
    std::string text() const;
    // Where an anchor's block starts on the page; none for a name the page lacks.
    std::optional<float> anchorPosition(const std::string& name) const;

    void setLinkHandler(std::function<void(const std::string& url)> handler) { on_link_ = std::move(handler); }
    // The part of the page shown now, in its space.
    void showRegion(const Rect& visible);
    // The part of the page drawn now.
    Rect drawnBand() const;
    // The highlight layers over the link pressed now; empty when none is.
    const std::vector<std::shared_ptr<Layer>>& linkHighlights() const { return highlights_; }

    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;
    std::string dumpDetails() const override;

private:
    class Band;
    void place_band(bool redraw);
    void highlight(const WebLink* link);
    void draw_band(GraphicsContext& context, const Rect& band) const;

    struct Piece {
        Rect rect;
        fnd::UString text;
        Font font;
        Color color;
        bool underline = false;
        int link = -1;
        int line = 0;                        // lines are counted through the page
        bool is_image = false;
        bool space_after = false;            // white space followed it in the text
        std::shared_ptr<const Image> image;  // an image piece's image; null while it loads
    };

    HtmlDocument document_;
    std::string base_;
    std::map<std::string, std::shared_ptr<const Image>> images_;  // by address; null: failed
    std::vector<Piece> pieces_;
    std::vector<Rect> rules_;
    std::vector<std::pair<Rect, int>> bullets_;  // where a list item's mark goes, its number (0: a bullet)
    std::vector<float> block_tops_;  // where each block starts
    std::vector<std::pair<Rect, Color>> underlines_;  // under the text of links, one per line
    std::vector<WebLink> links_;
    std::vector<std::shared_ptr<ImageView>> image_views_;
    std::shared_ptr<View> band_;  // below the image views
    std::vector<std::shared_ptr<Layer>> highlights_;
    Rect visible_;
    float width_ = 0, height_ = 0;
    std::function<void(const std::string&)> on_link_;
};

}  // namespace ui
