/*
 * Feeds small documents to the XML reader and compares the exact sequence of its callbacks. Each
 * callback adds one line to rec_, so order, depth and the values passed along are checked as plain
 * strings. The numbers given out at an element's start come back in its attribute, text and end
 * lines and as the parent values of its children. A test keeps one reader for all its parses, so
 * state left over from one document would show in the next. Some file tests place content around
 * the reader's block borders, and the last test parses seeded random mutations.
 */
#include "platform/qn_xml_reader.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Records every callback as one line; each element start hands out the next
// number as value A and ten times it as value B.
struct Recorder {
    std::vector<std::string> events;
    // Starts at 1 so that no element's value looks like the null parent values of the root, which
    // print as 0.
    intptr_t next_id = 1;
    int open = 0;
};

std::string num(void* value) { return std::to_string(reinterpret_cast<intptr_t>(value)); }

// pa and pb are the parent's values. For b inside the root a, the line is "S1 b 1 10", while b
// itself receives 2 and 20.
int on_start(void* user, void* pa, void* pb, int depth, const char* name, void** out_a, void** out_b) {
    auto* rec = static_cast<Recorder*>(user);
    intptr_t id = rec->next_id++;
    *out_a = reinterpret_cast<void*>(id);
    *out_b = reinterpret_cast<void*>(id * 10);
    rec->open += 1;
    rec->events.push_back("S" + std::to_string(depth) + " " + name + " " + num(pa) + " " + num(pb));
    return 0;
}

int on_attr(void* user, void* a, void* b, int depth, const char* name, const char* value) {
    static_cast<Recorder*>(user)->events.push_back("A" + std::to_string(depth) + " " + name + "=" + value + " " +
                                                   num(a) + " " + num(b));
    return 0;
}

int on_text(void* user, void* a, void* b, int depth, const char* text) {
    static_cast<Recorder*>(user)->events.push_back("T" + std::to_string(depth) + " " + num(a) + " " + num(b) +
                                                   " [" + text + "]");
    return 0;
}

int on_end(void* user, void* a, void* b, int depth, const char* name) {
    auto* rec = static_cast<Recorder*>(user);
    rec->open -= 1;
    rec->events.push_back("E" + std::to_string(depth) + " " + name + " " + num(a) + " " + num(b));
    return 0;
}

class XmlReader : public ::testing::Test {
protected:
    void SetUp() override { reader_ = qn_xml_reader_create(); ASSERT_NE(nullptr, reader_); }
    void TearDown() override { EXPECT_EQ(0, qn_xml_reader_destroy(reader_)); }

    int parse(const std::string& text) {
        // A fresh recorder restarts the numbering at 1 and drops the events of the previous parse;
        // the reader itself is kept.
        rec_ = Recorder();
        return qn_xml_reader_parse_buffer(reader_, text.data(), static_cast<int>(text.size()), &rec_, on_start,
                                          on_end, on_attr, on_text);
    }
    int parse_file(const std::string& path) {
        rec_ = Recorder();
        return qn_xml_reader_parse_file(reader_, path.c_str(), static_cast<int>(path.size()), &rec_, on_start,
                                        on_end, on_attr, on_text);
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        // The text is cut out from between the outer brackets: "T2 3 30 [t]" has 11 characters and
        // its first [ at 8, so 11 - 8 - 2 = 1 character is taken from position 9.
        for (const auto& e : rec_.events)
            if (e[0] == 'T') out.push_back(e.substr(e.find('[') + 1, e.size() - e.find('[') - 2));
        return out;
    }

    qn_xml_reader_ctx* reader_ = nullptr;
    Recorder rec_;
};

std::string write_temp(const std::string& content) {
    char path[] = "/tmp/qn_xml_reader_test_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(static_cast<ssize_t>(content.size()), write(fd, content.data(), content.size()));
    close(fd);
    return path;
}

TEST_F(XmlReader, EmptyRootHasDepthZeroAndNoText) {
    ASSERT_EQ(0, parse("<r/>"));
    EXPECT_EQ((std::vector<std::string>{"S0 r 0 0", "E0 r 1 10"}), rec_.events);
    EXPECT_EQ(-1, reader_->depth);
}

TEST_F(XmlReader, ValuesFollowNestingAndAttributesComeInOrder) {
    // Numbers follow start order, a=1 to d=4. That d still gets 1 and 10 as parent values shows
    // that the stack returned to a after b closed.
    ASSERT_EQ(0, parse("<a><b x=\"1\" y=\"two\"><c>t</c></b><d k='v'/></a>"));
    EXPECT_EQ((std::vector<std::string>{
                  "S0 a 0 0",
                  "S1 b 1 10", "A1 x=1 2 20", "A1 y=two 2 20",
                  "S2 c 2 20", "T2 3 30 [t]", "E2 c 3 30",
                  "E1 b 2 20",
                  "S1 d 1 10", "A1 k=v 4 40", "E1 d 4 40",
                  "E0 a 1 10"}),
              rec_.events);
}

TEST_F(XmlReader, LeafTextIsNormalised) {
    struct Case { const char* doc; std::vector<std::string> texts; };
    const Case cases[] = {
        {"<r>a &amp; b</r>", {"a & b"}},                       // split around an entity, joined once
        {"<r>  \t padded \r\n </r>", {"padded"}},               // white space at the ends goes
        {"<r>one\n   two\nthree  </r>", {"one two three"}},     // line breaks become one space
        {"<r>x&lt;y</r>", {"x<y"}},                            // no space where there was none
        {"<r> <![CDATA[ keep  <this> ]]>tail</r>", {" keep  <this> "}},  // CDATA unchanged, tail ignored
        {"<r>pre<c>in</c>post</r>", {"in"}},                    // only leaves have text
        {"<r>   </r>", {}},                                     // white space only: no callback
        {"<r><![CDATA[]]></r>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        ASSERT_EQ(0, parse(c.doc));
        EXPECT_EQ(c.texts, texts());
    }
}

TEST_F(XmlReader, LongTextMovesToTheHeapAndIsReused) {
    std::string longer(300, 'x');
    ASSERT_EQ(0, parse("<r>" + longer + "</r>"));
    EXPECT_EQ(std::vector<std::string>{longer}, texts());
    // Many small chunks (each entity is its own chunk) grow one text.
    std::string doc = "<r>";
    std::string expected;
    for (int i = 0; i < 5000; ++i) { doc += "ab&amp;"; expected += "ab&"; }
    // 15,000 characters are expected first, then "short", which must carry nothing over from the
    // long text. A document has only one root, hence the top element around both.
    doc += "</r><s>short</s>";
    ASSERT_EQ(0, parse("<top>" + doc + "</top>"));
    EXPECT_EQ((std::vector<std::string>{expected, "short"}), texts());
}

TEST_F(XmlReader, MalformedBufferReportsExpatError) {
    EXPECT_EQ(static_cast<int>(XML_ERROR_TAG_MISMATCH), parse("<a><b></a>"));
    // The callbacks made before the error stand.
    EXPECT_EQ((std::vector<std::string>{"S0 a 0 0", "S1 b 1 10"}), rec_.events);
    EXPECT_NE(0, parse(""));
    // The root is never closed here, so the end of the buffer must count as the end of the
    // document.
    EXPECT_NE(0, parse("<a>"));
    // A later parse starts from clean stacks.
    ASSERT_EQ(0, parse("<z/>"));
    // The parse before this one left an element open; depth 0 and null parents show that none of
    // it remains.
    EXPECT_EQ((std::vector<std::string>{"S0 z 0 0", "E0 z 1 10"}), rec_.events);
}

TEST_F(XmlReader, ExternalEntitiesAreNeverLoaded) {
    // The file really exists and holds a known word, so a reader that loaded it would show it in
    // the events.
    std::string secret = write_temp("SECRET");
    int result = parse("<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secret + "\">]><r>&e;</r>");
    EXPECT_EQ(static_cast<int>(XML_ERROR_EXTERNAL_ENTITY_HANDLING), result);
    for (const auto& e : rec_.events) EXPECT_EQ(std::string::npos, e.find("SECRET")) << e;
    // Here the external file is only named as the DTD, not referenced in the content. Either
    // result is accepted; only the file's text must not appear.
    result = parse("<!DOCTYPE r SYSTEM \"file://" + secret + "\"><r>x</r>");
    for (const auto& e : rec_.events) EXPECT_EQ(std::string::npos, e.find("SECRET")) << e;
    unlink(secret.c_str());
}

TEST_F(XmlReader, EntityExpansionBombIsStopped) {
    std::string doc = "<!DOCTYPE r [<!ENTITY l0 \"0123456789\">";
    // Each level repeats the one below ten times, so l9 stands for 10 * 10^9 = 10^10 characters
    // out of a document of less than 1 KB. Any error code will do.
    for (int i = 1; i <= 9; ++i) {
        doc += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) doc += "&l" + std::to_string(i - 1) + ";";
        doc += "\">";
    }
    doc += "]><r>&l9;</r>";
    EXPECT_NE(0, parse(doc));
}

TEST_F(XmlReader, FileOfWholeBlocksIsParsedCompletely) {
    // 2,048 bytes exactly: the last read returns nothing and ends the parse.
    std::string head = "<r><a>";
    std::string tail = "</a><b>end</b></r>";
    std::string doc = head + std::string(2048 - head.size() - tail.size(), 'z') + tail;
    ASSERT_EQ(2048u, doc.size());
    std::string path = write_temp(doc);
    ASSERT_EQ(0, parse_file(path));
    ASSERT_EQ(2u, texts().size());
    EXPECT_EQ("end", texts()[1]);
    EXPECT_EQ(-1, reader_->depth);
    unlink(path.c_str());
}

TEST_F(XmlReader, WordAcrossBlockBorderStaysWhole) {
    // "x", a line break, then a word that the 1,024-byte block border cuts.
    std::string head = "<r>" + std::string(1010, ' ') + "<t>x\n";
    // head has 3 + 1010 + 5 = 1018 bytes, so the word has 9 letters: 6 before the border and 3
    // after it. A reader that put a space between pieces would split it.
    std::string doc = head + std::string(1024 - head.size() + 3, 'w') + "</t></r>";
    std::string path = write_temp(doc);
    ASSERT_EQ(0, parse_file(path));
    EXPECT_EQ(std::vector<std::string>{"x " + std::string(1024 - head.size() + 3, 'w')}, texts());
    unlink(path.c_str());
}

TEST_F(XmlReader, FileErrors) {
    EXPECT_EQ(ENOENT, parse_file("/nonexistent/qn_xml_reader.xml"));
    std::string path = write_temp("<r><unclosed></r>");
    EXPECT_EQ(static_cast<int>(XML_ERROR_TAG_MISMATCH), parse_file(path));
    unlink(path.c_str());
}

TEST_F(XmlReader, NullCallbacksAreSkipped) {
    const char doc[] = "<a x='1'><b>t</b></a>";
    // sizeof counts the closing zero byte, which is not part of the document, hence the - 1.
    EXPECT_EQ(0, qn_xml_reader_parse_buffer(reader_, doc, sizeof doc - 1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr));
}

// Mutated documents must end in 0 or an error code with balanced callbacks,
// never a crash or a sanitizer report.
TEST_F(XmlReader, MutatedInputsNeverCrash) {
    const std::string seed =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"ent\">]>"
        "<r a=\"1\" b='&amp;'><x>text &e; more</x><y><![CDATA[cd<a>ta]]> tail</y>"
        "<z q=\"&#x41;\">&#65;&lt;" + std::string(300, 'L') + "</z><!-- c --><?pi x?></r>";
    // sizeof counts the written zero and the implicit one, so zero bytes occur in the edits, as do
    // bytes that are not valid UTF-8 on their own.
    const char alphabet[] = "<>/&;=\"'![]-?x# \n\t\r\xff\xc3\xa9\x00";
    std::mt19937 rng(20240611);
    for (int round = 0; round < 4000; ++round) {
        std::string doc = seed;
        int edits = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < edits; ++i) {
            // An empty document gets position 0, which avoids a modulo by zero; replacing and
            // erasing then do nothing, and the inserts still work.
            size_t at = doc.empty() ? 0 : rng() % doc.size();
            switch (rng() % 4) {
            case 0: if (!doc.empty()) doc[at] = alphabet[rng() % (sizeof alphabet)]; break;
            case 1: doc.insert(at, 1, alphabet[rng() % (sizeof alphabet)]); break;
            case 2: if (!doc.empty()) doc.erase(at, 1 + rng() % 16); break;
            default: doc.insert(at, doc.substr(rng() % (doc.size() + 1), rng() % 64)); break;
            }
        }
        int result = parse(doc);
        ASSERT_GE(result, 0) << round;
        // After an error elements may remain open, as with the two starts and no end in
        // MalformedBufferReportsExpatError, so balance is checked only on success.
        if (result == 0) {
            EXPECT_EQ(0, rec_.open) << round;
            EXPECT_EQ(-1, reader_->depth) << round;
        }
    }
}

}  // namespace
