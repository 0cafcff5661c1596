// HtmlReader: reads a page with libxml2's HTML parser (lenient, as pages
// come) into what the web view draws: the title and a list of blocks, each a
// run of inline pieces. Block elements (paragraphs, headings, list items,
// divisions, table rows, ...) start blocks; inline elements set bold, italic
// and the link a piece belongs to; white space collapses as in a browser,
// except inside pre. Script, style and the head's other parts are skipped;
// noscript shows, since no script runs. Texts come out in UTF-8.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ui {

struct HtmlInline {
    enum class Kind { text, image, line_break };
    HtmlInline() = default;
    explicit HtmlInline(Kind k, std::string t = "") : kind(k), text(std::move(t)) {}
    Kind kind = Kind::text;
    std::string text;      // text: collapsed white space; image: the alt text
    bool bold = false;
    bool italic = false;
    std::string href;      // the link around it as written; "" when none
    std::string src;       // image: the address as written
    float width = 0;       // image: the width and height attributes, 0 when absent
    float height = 0;
};

struct HtmlBlock {
    enum class Kind { paragraph, heading, list_item, preformatted, rule };
    explicit HtmlBlock(Kind k = Kind::paragraph) : kind(k) {}
    Kind kind = Kind::paragraph;
    int level = 0;         // heading: 1..6
    int number = 0;        // list item: its number in an ordered list, 0 for a bullet
    std::vector<HtmlInline> inlines;
};

struct HtmlDocument {
    std::string title;
    std::string base_href; // the base element's address, "" when none
    std::vector<HtmlBlock> blocks;
    // Targets of "#name" links (an id, or a's name): the block they start in
    // (blocks.size() when no block follows).
    std::map<std::string, size_t> anchors;
};

// Reads the bytes; encoding is the transport's charset ("" when none: the
// page's own meta declaration, else UTF-8 when the bytes are valid UTF-8,
// else Latin-1). Bytes that do not parse give an empty document.
HtmlDocument read_html(const std::string& bytes, const std::string& encoding = "");

// A document of one block holding the text as preformatted lines.
HtmlDocument plain_text_document(const std::string& text);

}  // namespace ui
