/*
 * Turns the bytes of a page, or plain text, into a flat list of blocks for drawing. read_html
 * settles the charset, lets libxml2 build a tree and has a Walker go down it once in document
 * order. The Walker collects inline pieces in one open block, and flush moves that block into the
 * document whenever a block element starts or ends. Style goes down the tree by value, while the
 * open block and the stack of list counters are shared by the whole walk. A last flush is needed
 * after the walk, or pieces outside a block element would be lost.
 */
#include "host/ui/html_reader.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string_view>

namespace ui {

namespace {

// Checks the shape of each sequence: the lead byte gives the number n of bytes that must follow,
// and 9 marks a byte that cannot lead. The bytes C3 A9 give n = 1 and pass. A Latin-1 text ending
// in a lone E9 gives n = 2, runs past the end and fails, so read_html takes it for ISO-8859-1.
bool valid_utf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xe ? 2 : (c >> 3) == 0x1e ? 3 : 9;
        if (n == 9 || i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += n + 1;
    }
    return true;
}

// Whether the page names its own charset near its start.
bool declares_charset(const std::string& bytes) {
    // A lower-cased copy of the first 2048 bytes is searched, so that CHARSET is found too and a
    // long page costs no more than a short one.
    std::string head = bytes.substr(0, 2048);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return head.find("charset") != std::string::npos;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Turns each run of white space into one space, also at both ends: "  a \n b " gives " a b ". The
// outer spaces stay because the text may be only part of a line; add_text and flush drop those
// that prove needless.
std::string collapse(std::string_view text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (is_space(c)) {
            space = true;
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    if (space) out += ' ';
    return out;
}

// The string libxml2 returns belongs to the caller, so it is copied and then freed. An absent
// attribute and an empty one both give "".
std::string attribute(xmlNode* node, const char* name) {
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!v) return "";
    std::string out(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return out;
}

std::string text_content(xmlNode* node) {
    xmlChar* v = xmlNodeGetContent(node);
    if (!v) return "";
    std::string out(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return out;
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Holds the state of one walk. Pieces go into block_ and reach doc only through flush, so whoever
// starts a walk must flush once more at its end.
class Walker {
public:
    HtmlDocument doc;

    struct Style {
        bool bold = false, italic = false, pre = false;
        std::string href;
    };

    void walk_children(xmlNode* node, const Style& style) {
        for (xmlNode* child = node->children; child; child = child->next) walk(child, style);
    }

    // style is a copy, so what an element changes below holds for its own subtree and its
    // following siblings do not see it.
    void walk(xmlNode* node, Style style) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            add_text(reinterpret_cast<const char*>(node->content ? node->content : BAD_CAST ""), style);
            return;
        }
        if (node->type != XML_ELEMENT_NODE) return;
        std::string name(reinterpret_cast<const char*>(node->name));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (name == "title") {
            // The first title that is not blank wins. The text is collapsed before trim, which
            // takes off a single leading space and relies on there being no more.
            if (doc.title.empty()) doc.title = trim(collapse(text_content(node)));
            return;
        }
        if (name == "base") {
            if (doc.base_href.empty()) doc.base_href = attribute(node, "href");
            return;
        }
        if (name == "head") {
            // Only elements are visited here, so the white space between the head's tags does not
            // become text of the page.
            for (xmlNode* child = node->children; child; child = child->next)
                if (child->type == XML_ELEMENT_NODE) walk(child, style);
            return;
        }
        if (one_of(name, {"script", "style", "template", "iframe", "object", "embed", "select", "textarea", "input",
                          "meta", "link"}))
            return;
        if (name == "br") {
            block_.inlines.push_back(HtmlInline(HtmlInline::Kind::line_break));
            return;
        }
        if (name == "hr") {
            // The open block goes out first, so that the text before the rule also stands before
            // it in the list.
            flush();
            doc.blocks.push_back(HtmlBlock(HtmlBlock::Kind::rule));
            return;
        }
        if (name == "img") {
            HtmlInline image(HtmlInline::Kind::image);
            image.text = attribute(node, "alt");
            image.src = attribute(node, "src");
            // atof reads the leading number and gives 0 when there is none: "120px" becomes 120,
            // and an absent attribute becomes 0.
            image.width = float(std::atof(attribute(node, "width").c_str()));
            image.height = float(std::atof(attribute(node, "height").c_str()));
            image.href = style.href;
            block_.inlines.push_back(std::move(image));
            return;
        }
        // The first of a name wins, as a browser finds it; the block is the one being filled.
        for (const char* attr : {"id", "name"}) {
            if (std::string(attr) == "name" && name != "a") continue;
            std::string target = attribute(node, attr);
            if (!target.empty()) doc.anchors.emplace(target, doc.blocks.size());
        }
        // An a without href, which is only a target, leaves the link around it in force.
        if (name == "a" && xmlHasProp(node, BAD_CAST "href")) style.href = attribute(node, "href");
        if (one_of(name, {"b", "strong", "th"})) style.bold = true;
        if (one_of(name, {"i", "em", "cite", "var", "address"})) style.italic = true;
        // Cells are not blocks, so the cells of a row run together in one block. This space keeps
        // their texts apart; add_text drops it at the start of the row.
        if (one_of(name, {"td", "th"})) add_text(" ", style);

        HtmlBlock::Kind kind = HtmlBlock::Kind::paragraph;
        int level = 0;
        bool block = true;
        if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
            kind = HtmlBlock::Kind::heading;
            level = name[1] - '0';
            style.bold = true;
        } else if (name == "li") {
            kind = HtmlBlock::Kind::list_item;
        } else if (name == "pre") {
            kind = HtmlBlock::Kind::preformatted;
            style.pre = true;
        } else {
            block = one_of(name, {"p", "div", "ul", "ol", "dl", "dt", "dd", "blockquote", "center", "table", "tr",
                                  "thead", "tbody", "tfoot", "caption", "section", "article", "header", "footer",
                                  "nav", "aside", "main", "form", "fieldset", "figure", "figcaption", "body", "html",
                                  "noscript", "address"});
        }
        if (!block) {
            walk_children(node, style);
            return;
        }
        // Ends the text that came before this element, so that kind and level are set on a fresh
        // block. The flush after the children does the same for the text that follows, which
        // starts as a paragraph.
        flush();
        block_.kind = kind;
        block_.level = level;
        // In an ordered list the first item takes 1 and leaves 2 for the next. A bulleted list's
        // counter is 0 and is not raised, so its items keep number 0, as does an item outside a
        // list.
        if (kind == HtmlBlock::Kind::list_item && !lists_.empty() && lists_.back() > 0) block_.number = lists_.back()++;
        bool list = name == "ol" || name == "ul";
        if (list) lists_.push_back(name == "ol" ? 1 : 0);
        walk_children(node, style);
        // Removing the inner list's counter lets the outer list go on counting where it stopped.
        if (list) lists_.pop_back();
        flush();
    }

    void flush() {
        // No space at the end of a block, and no empty pieces.
        for (auto it = block_.inlines.rbegin(); it != block_.inlines.rend(); ++it) {
            if (it->kind != HtmlInline::Kind::text) break;
            while (!it->text.empty() && it->text.back() == ' ') it->text.pop_back();
            if (!it->text.empty()) break;
        }
        // Pieces emptied by the loop above go now, so that the next loop sees the line breaks at
        // the very end. Preformatted blocks keep those breaks as blank lines.
        std::erase_if(block_.inlines, [](const HtmlInline& i) { return i.kind == HtmlInline::Kind::text && i.text.empty(); });
        while (!block_.inlines.empty() && block_.inlines.back().kind == HtmlInline::Kind::line_break &&
               block_.kind != HtmlBlock::Kind::preformatted)
            block_.inlines.pop_back();
        if (!block_.inlines.empty()) doc.blocks.push_back(std::move(block_));
        // Sets kind, level and number back as well, and gives the moved-from block a known state.
        block_ = HtmlBlock{};
    }

private:
    static std::string trim(std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        if (!s.empty() && s.front() == ' ') s.erase(0, 1);
        return s;
    }

    // Adds one text node to the open block. In pre each newline becomes a line_break piece and a
    // tab becomes one space; elsewhere white space is collapsed.
    void add_text(std::string_view raw, const Style& style) {
        if (style.pre) {
            size_t start = 0;
            for (;;) {
                size_t nl = raw.find('\n', start);
                std::string line(raw.substr(start, nl == std::string_view::npos ? nl : nl - start));
                std::replace(line.begin(), line.end(), '\t', ' ');
                std::erase(line, '\r');
                if (!line.empty()) append(line, style);
                if (nl == std::string_view::npos) break;
                // The line break right after the opening tag does not count.
                if (!(nl == 0 && block_.inlines.empty())) block_.inlines.push_back(HtmlInline(HtmlInline::Kind::line_break));
                start = nl + 1;
            }
            return;
        }
        std::string text = collapse(raw);
        // A leading space is dropped at the start of a block, after a line break and after text
        // already ending in a space, so "a " followed by " b" gives "a b". After an image it
        // stays.
        bool at_start = block_.inlines.empty() || block_.inlines.back().kind == HtmlInline::Kind::line_break ||
                        (block_.inlines.back().kind == HtmlInline::Kind::text && !block_.inlines.back().text.empty() &&
                         block_.inlines.back().text.back() == ' ');
        if (at_start && !text.empty() && text.front() == ' ') text.erase(0, 1);
        if (!text.empty()) append(text, style);
    }

    // Joins text to the last piece when bold, italic and link are all the same, so a run split
    // over several nodes stays one piece. An image or a line break in between starts a new piece.
    void append(const std::string& text, const Style& style) {
        if (!block_.inlines.empty()) {
            HtmlInline& last = block_.inlines.back();
            if (last.kind == HtmlInline::Kind::text && last.bold == style.bold && last.italic == style.italic &&
                last.href == style.href) {
                last.text += text;
                return;
            }
        }
        HtmlInline piece;
        piece.text = text;
        piece.bold = style.bold;
        piece.italic = style.italic;
        piece.href = style.href;
        block_.inlines.push_back(std::move(piece));
    }

    HtmlBlock block_;
    std::vector<int> lists_;  // the lists we are in: the next number of an ordered one, 0 for a bulleted one
};

}  // namespace

HtmlDocument read_html(const std::string& bytes, const std::string& encoding) {
    static std::once_flag init;
    // Sets up libxml2's global state once, even if several threads read their first page together.
    std::call_once(init, [] { xmlInitParser(); });
    if (bytes.empty()) return {};
    std::string chosen = encoding;
    // When the page declares a charset, chosen stays empty and the parser gets a null encoding,
    // which leaves it to follow the page's own declaration.
    if (chosen.empty() && !declares_charset(bytes)) chosen = valid_utf8(bytes) ? "UTF-8" : "ISO-8859-1";
    // The length is capped because the parser takes an int.
    htmlDocPtr parsed = htmlReadMemory(bytes.data(), int(std::min<size_t>(bytes.size(), 0x7fffffff)), nullptr,
                                       chosen.empty() ? nullptr : chosen.c_str(),
                                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!parsed) return {};
    Walker walker;
    if (xmlNode* root = xmlDocGetRootElement(parsed)) walker.walk(root, Walker::Style{});
    // Sends out pieces still open after the last block element. The tree can be freed next, since
    // the document holds copies of its strings.
    walker.flush();
    xmlFreeDoc(parsed);
    return std::move(walker.doc);
}

// Splits at newlines and drops carriage returns, so both kinds of line ending read alike. "a\n\nb"
// gives a, two line breaks and b; an empty text gives no block at all. Unlike pre in a page, a
// newline at the very start counts.
HtmlDocument plain_text_document(const std::string& text) {
    HtmlDocument doc;
    HtmlBlock block(HtmlBlock::Kind::preformatted);
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? nl : nl - start);
        std::erase(line, '\r');
        if (!line.empty()) block.inlines.push_back(HtmlInline(HtmlInline::Kind::text, line));
        if (nl == std::string::npos) break;
        block.inlines.push_back(HtmlInline(HtmlInline::Kind::line_break));
        start = nl + 1;
    }
    if (!block.inlines.empty()) doc.blocks.push_back(std::move(block));
    return doc;
}

}  // namespace ui
