/*
 * Converts between Values and XML property lists. Reading feeds expat, whose callbacks drive a
 * stack of open elements: a closing tag turns its frame into a Value and hands it to the parent
 * frame, until the child of <plist> becomes the result. The first problem is the one reported, and
 * element and text callbacks after it do nothing. Writing recurses over the Value and appends to
 * one string, which is dropped at the first value that has no XML form. The date and base64
 * helpers serve both directions.
 */
#include "host/foundation/plist.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <expat.h>
#include <vector>

#include "host/foundation/data_root.h"
#include "host/foundation/ustring.h"

namespace fnd::plist {

namespace {

// ---- dates: days from 1970-01-01 of a civil date and back (proleptic Gregorian)

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from 1 March, so the leap day comes last in the year and the month lengths
    // follow one formula; January and February belong to the year before.
    y -= m <= 2;
    // Plain division rounds toward zero, so negative years are shifted to round down: year -1
    // gives (-1 - 399) / 400 = -1, which leaves yoe at 399 and not negative.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: April
    // is 1 and gives 31, May is 2 and gives 61.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the days in 400 years, 719468 those from 0000-03-01 to 1970-01-01. For 1970-01-01,
    // y is 1969, era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + int64_t(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on day 146096 alone,
    // the final day of the 400 years: without it the result would be 146000 / 365 = 400, one year
    // too far.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Months 10 and 11 counted from March are January and February of the next calendar year,
    // which the line below adds.
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// ---- base64

const char b64_chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64_encode(const Value::Bytes& in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        for (int s = 18; s >= 0; s -= 6) out += b64_chars[(v >> s) & 63];
    }
    if (i < in.size()) {
        // One or two bytes remain. They sit at the top of the 24 bits with zeros below, so one
        // byte gives two characters and "==", and two bytes give three characters and "=".
        uint32_t v = uint32_t(in[i]) << 16 | (i + 1 < in.size() ? uint32_t(in[i + 1]) << 8 : 0);
        out += b64_chars[(v >> 18) & 63];
        out += b64_chars[(v >> 12) & 63];
        out += i + 1 < in.size() ? b64_chars[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Gathers six bits a character and emits a byte whenever eight are ready: "TWE=" brings 18 bits,
// which make two bytes and leave two bits over. Bytes are appended as they come, so out may hold a
// partial result when this returns false.
bool base64_decode(std::string_view in, Value::Bytes& out) {
    uint32_t acc = 0;
    int bits = 0;
    size_t pad = 0;
    for (char c : in) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '=') {
            ++pad;
            continue;
        }
        if (pad) return false;  // data after padding
        const char* p = std::strchr(b64_chars, c);
        // strchr also finds the terminating null of b64_chars, so a zero byte needs its own test.
        if (!p || !c) return false;
        // Bits already emitted drop off the top of acc; the shift is unsigned, so this is well
        // defined, and just the low bits still waiting matter.
        acc = acc << 6 | uint32_t(p - b64_chars);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(acc >> bits));
        }
    }
    // Whole groups only: leftover bits are the padding's, and must be zero.
    if (pad > 2 || (bits == 0 && pad) || (bits == 2 && pad != 1) || (bits == 4 && pad != 2) ||
        bits == 6)
        return false;
    // "TQ==" passes, as Q is 16 and its low four bits are zero; "TR==" is refused, as R is 17 and
    // leaves a one bit there.
    return bits == 0 || (acc & ((1u << bits) - 1)) == 0;
}

// ---- reading

enum class Element { plist, dict, array, key, string, integer, real, date, data, yes, no };

struct ElementName {
    const char* name;
    Element element;
};
constexpr ElementName element_names[] = {
    {"plist", Element::plist}, {"dict", Element::dict},       {"array", Element::array},
    {"key", Element::key},     {"string", Element::string},   {"integer", Element::integer},
    {"real", Element::real},   {"date", Element::date},       {"data", Element::data},
    {"true", Element::yes},    {"false", Element::no},
};

constexpr size_t deepest_nesting = 512;

bool holds_text(Element e) {
    return e == Element::key || e == Element::string || e == Element::integer ||
           e == Element::real || e == Element::date || e == Element::data;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Reads an optional sign, then decimal or 0x digits that must fill the whole text. from_chars
// takes no sign for an unsigned type, so "--5" is refused, as are "12a" and an empty text.
std::optional<Value> parse_integer(std::string_view text) {
    text = trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative) {
        // A negative magnitude may reach 2^63, one more than a positive int64 can hold. The
        // subtraction is done unsigned because negating that value as an int64 would overflow.
        if (magnitude > uint64_t(INT64_MAX) + 1) return std::nullopt;
        return Value(int64_t(0 - magnitude));
    }
    if (magnitude > uint64_t(INT64_MAX)) return Value(static_cast<unsigned long long>(magnitude));
    return Value(static_cast<long long>(magnitude));
}

std::optional<Value> parse_real(std::string_view text) {
    // strtod needs a terminated string, hence the copy. It stops quietly at the first character it
    // cannot use, so the test on end is what refuses "1.5x".
    std::string s(trim(text));
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return std::nullopt;
    return Value(v);
}

// An element that has been opened but not closed. Its kind decides which fields fill up: text for
// the elements that hold text, items for an array, entries and key for a dict.
struct Frame {
    Element element;
    std::string text;
    Value::Array items;
    Value::Dictionary entries;
    std::optional<std::string> key;  // a dict's key awaiting its value
};

// Good for one document: the stack, result and problem are not reset by run, so parse makes a new
// Reader for each call.
class Reader {
public:
    std::optional<Value> run(std::string_view xml, std::string* error) {
        // Naming the encoding here overrides the one the document declares, so the input is read
        // as UTF-8 whatever its header says.
        XML_Parser p = XML_ParserCreate("UTF-8");
        if (!p) return fail(error, "out of memory");
        parser_ = p;
        XML_SetUserData(p, this);
        XML_SetElementHandler(p, &Reader::on_start, &Reader::on_end);
        XML_SetCharacterDataHandler(p, &Reader::on_text);
        // A declaration ends the parse before a reference to it can be expanded, so a short
        // document cannot swell into a huge text. The predefined entities such as &amp; need no
        // declaration and still work.
        XML_SetEntityDeclHandler(p, &Reader::on_entity);
        XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
        bool ok = XML_Parse(p, xml.data(), int(xml.size()), XML_TRUE) == XML_STATUS_OK;
        // A handler that calls stop also makes XML_Parse fail, but then problem_ already holds the
        // more exact reason and expat's abort message is not used.
        if (!ok && problem_.empty()) {
            problem_ = std::string(XML_ErrorString(XML_GetErrorCode(p))) + " at line " +
                       std::to_string(XML_GetCurrentLineNumber(p));
        }
        XML_ParserFree(p);
        // An empty <plist/> is well-formed XML, so it gets this far without a result.
        if (ok && problem_.empty() && !result_) problem_ = "no value in the document";
        if (!problem_.empty()) return fail(error, problem_);
        return result_;
    }

private:
    std::optional<Value> fail(std::string* error, const std::string& why) {
        if (error) *error = "not a property list: " + why;
        return std::nullopt;
    }

    // Expat may still deliver a few callbacks after it is told to stop, such as the end of an
    // empty element. That is why start, text and end look at problem_ first, and why a later
    // reason does not replace the first.
    void stop(std::string why) {
        if (problem_.empty()) problem_ = std::move(why);
        XML_StopParser(parser_, XML_FALSE);
    }

    static void on_entity(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                          const XML_Char*, const XML_Char*, const XML_Char*) {
        static_cast<Reader*>(self)->stop("entity declarations are not allowed");
    }

    static void on_start(void* self, const XML_Char* name, const XML_Char**) {
        static_cast<Reader*>(self)->start(name);
    }
    static void on_end(void* self, const XML_Char*) { static_cast<Reader*>(self)->end(); }
    static void on_text(void* self, const XML_Char* s, int len) {
        static_cast<Reader*>(self)->text(std::string_view(s, size_t(len)));
    }

    void start(std::string_view name) {
        if (!problem_.empty()) return;
        const ElementName* found = nullptr;
        for (const auto& e : element_names)
            if (name == e.name) found = &e;
        if (!found) return stop("unknown element <" + std::string(name) + ">");
        if (stack_.empty()) {
            if (found->element != Element::plist) return stop("the root element is not <plist>");
        } else {
            Frame& parent = stack_.back();
            if (holds_text(parent.element) || parent.element == Element::yes || parent.element == Element::no)
                return stop("<" + std::string(name) + "> inside a value");
            if (found->element == Element::plist) return stop("nested <plist>");
            // result_ is set when the first value closes, so a second child of <plist> is caught
            // at its opening tag.
            if (parent.element == Element::plist && (result_ || found->element == Element::key))
                return stop("<plist> holds one value");
            if (found->element == Element::key && parent.element != Element::dict)
                return stop("<key> outside a dict");
            // A closed <key> sets parent.key and the value that uses it clears it, so this test
            // and the next make keys and values alternate strictly.
            if (parent.element == Element::dict && found->element != Element::key && !parent.key)
                return stop("a dict value without its key");
            if (parent.element == Element::dict && found->element == Element::key && parent.key)
                return stop("a dict key without its value");
        }
        // The <plist> frame is on the stack too, so an element n levels below it arrives with n
        // frames open, and level 512 is the last accepted.
        if (stack_.size() > deepest_nesting) return stop("nested too deeply");
        stack_.push_back(Frame{found->element, {}, {}, {}, {}});
    }

    void text(std::string_view s) {
        if (!problem_.empty() || stack_.empty()) return;
        Frame& f = stack_.back();
        // Expat can deliver one text in several pieces, so they are joined here and interpreted
        // only at the closing tag. Between elements nothing but white space may stand.
        if (holds_text(f.element)) f.text.append(s);
        else if (!trim(s).empty()) stop("text outside a value");
    }

    void end() {
        if (!problem_.empty() || stack_.empty()) return;
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        std::optional<Value> v;
        switch (f.element) {
        case Element::plist:
            return;
        case Element::key:
            // start lets a key in only under a dict, so after the pop that dict is on top of the
            // stack.
            stack_.back().key = std::move(f.text);
            return;
        case Element::dict:
            if (f.key) return stop("a dict key without its value");
            v = Value::dictionary(std::move(f.entries));
            break;
        case Element::array: v = Value::array(std::move(f.items)); break;
        // A string keeps its white space exactly, while integers, reals and dates are trimmed
        // before they are read.
        case Element::string: v = Value(std::move(f.text)); break;
        case Element::integer:
            v = parse_integer(f.text);
            if (!v) return stop("bad integer \"" + f.text + "\"");
            break;
        case Element::real:
            v = parse_real(f.text);
            if (!v) return stop("bad real \"" + f.text + "\"");
            break;
        case Element::date: {
            auto d = parse_date_text(trim(f.text));
            if (!d) return stop("bad date \"" + f.text + "\"");
            v = Value(*d);
            break;
        }
        case Element::data: {
            Value::Bytes bytes;
            if (!base64_decode(f.text, bytes)) return stop("bad base64 data");
            v = Value::bytes(std::move(bytes));
            break;
        }
        case Element::yes: v = Value(true); break;
        case Element::no: v = Value(false); break;
        }
        // The bottom frame is the <plist>, which has returned above, so any value that gets here
        // has a parent.
        Frame& parent = stack_.back();
        if (parent.element == Element::plist) {
            result_ = std::move(v);
        } else if (parent.element == Element::array) {
            parent.items.push_back(std::move(*v));
        } else {
            // start has refused dict values without a key, so parent.key is set. A repeated key
            // replaces the earlier value.
            parent.entries.insert_or_assign(std::move(*parent.key), std::move(*v));
            // Moving the text out leaves the optional engaged, so without the reset the next <key>
            // would be refused as following a key with no value.
            parent.key.reset();
        }
    }

    XML_Parser parser_ = nullptr;
    std::vector<Frame> stack_;
    std::optional<Value> result_;
    std::string problem_;
};

// ---- writing

class Writer {
public:
    // Writes one value with its own indent and line end, calling itself one level deeper for the
    // contents of containers. On false, out_ is left half written and must not be used.
    bool value(const Value& v, int level) {
        indent(level);
        switch (v.type()) {
        case Value::Type::boolean: out_ += v.bool_value() ? "<true/>\n" : "<false/>\n"; return true;
        case Value::Type::int32:
        case Value::Type::int64: out_ += "<integer>" + std::to_string(v.int64_value()) + "</integer>\n"; return true;
        case Value::Type::uint32:
        case Value::Type::uint64: out_ += "<integer>" + std::to_string(v.uint64_value()) + "</integer>\n"; return true;
        case Value::Type::float32: real(v.float_value()); return true;
        case Value::Type::float64: real(v.double_value()); return true;
        case Value::Type::string:
            out_ += "<string>";
            if (!escaped(v.text())) return false;
            out_ += "</string>\n";
            return true;
        case Value::Type::date: out_ += "<date>" + date_text(v.date()) + "</date>\n"; return true;
        case Value::Type::bytes: {
            out_ += "<data>\n";
            std::string b64 = base64_encode(v.data());
            // Lines hold at most 76 characters and are indented like the tag; base64_decode skips
            // the added white space. For empty data the loop does not run and the two tags stand
            // alone.
            for (size_t i = 0; i < b64.size(); i += 76) {
                indent(level);
                out_.append(b64, i, 76);
                out_ += '\n';
            }
            indent(level);
            out_ += "</data>\n";
            return true;
        }
        case Value::Type::array:
            if (v.items().empty()) {
                out_ += "<array/>\n";
                return true;
            }
            out_ += "<array>\n";
            for (const Value& item : v.items())
                if (!value(item, level + 1)) return false;
            indent(level);
            out_ += "</array>\n";
            return true;
        case Value::Type::dictionary:
            if (v.entries().empty()) {
                out_ += "<dict/>\n";
                return true;
            }
            out_ += "<dict>\n";
            for (const auto& [key, item] : v.entries()) {
                indent(level + 1);
                out_ += "<key>";
                if (!escaped(key)) return false;
                out_ += "</key>\n";
                if (!value(item, level + 1)) return false;
            }
            indent(level);
            out_ += "</dict>\n";
            return true;
        case Value::Type::nil: problem_ = "nil has no property-list form"; return false;
        case Value::Type::object: problem_ = "an object has no property-list form"; return false;
        }
        return false;
    }

    std::string out_;
    std::string problem_;

private:
    void indent(int level) { out_.append(size_t(level), '\t'); }

    // to_chars writes the shortest text that reads back to the same T, so T should stay the
    // value's own type: a float 0.1 is written as 0.1, but widened to double first it would be
    // 0.10000000149011612.
    template <class T>
    void real(T v) {
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
        out_ += "<real>";
        out_.append(buf, end);
        out_ += "</real>\n";
    }

    bool escaped(const std::string& s) {
        // The reader takes its input as UTF-8, so ill-formed bytes would make a document that
        // cannot be read back.
        if (!UString::from_utf8(s)) {
            problem_ = "a text that is not UTF-8";
            return false;
        }
        for (char c : s) {
            switch (c) {
            case '&': out_ += "&amp;"; break;
            case '<': out_ += "&lt;"; break;
            case '>': out_ += "&gt;"; break;
            case '\r': out_ += "&#13;"; break;  // a bare CR would come back as LF
            default:
                // Where char is signed, bytes from 0x80 up are negative; without the cast each
                // byte of a non-ASCII character would count as a control character.
                if (uint8_t(c) < 0x20 && c != '\t' && c != '\n') {
                    problem_ = "a text with a control character";
                    return false;
                }
                out_ += c;
            }
        }
        return true;
    }
};

}  // namespace

std::optional<Value> parse(std::string_view xml, std::string* error) {
    // XML_Parse takes its length as an int, and run casts the size on the strength of this test.
    if (xml.size() > size_t(INT32_MAX)) {
        if (error) *error = "not a property list: too large";
        return std::nullopt;
    }
    return Reader().run(xml, error);
}

std::optional<std::string> write(const Value& value, std::string* error) {
    Writer w;
    w.out_ =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    if (!w.value(value, 0)) {
        if (error) *error = "cannot write a property list: " + w.problem_;
        return std::nullopt;
    }
    w.out_ += "</plist>\n";
    return std::move(w.out_);
}

std::optional<Value> read_file(const std::string& path, std::string* error) {
    std::string xml;
    // Without the qualifier, lookup would stop at this namespace's own read_file. A failure here
    // keeps the error text of that call, while a parse error gets the path put in front.
    if (!fnd::read_file(path, xml, error)) return std::nullopt;
    std::string why;
    auto v = parse(xml, &why);
    if (!v && error) *error = path + ": " + why;
    return v;
}

bool write_file(const std::string& path, const Value& value, std::string* error, unsigned mode) {
    // The whole document is built before the file is touched, so a value that cannot be written
    // leaves the file alone.
    auto xml = write(value, error);
    return xml && write_file_atomically(path, *xml, mode_t(mode), error);
}

std::string date_text(Date date) {
    double s = std::floor(date.seconds);
    // NaN and the infinities become 1970-01-01T00:00:00Z, and the clamp below bounds huge finite
    // values; converting any of these straight to int64_t could be undefined.
    if (!std::isfinite(s)) s = 0;
    int64_t secs = int64_t(std::clamp(s, -1e15, 1e15));
    // Rounds down for times before 1970, so that rest stays between 0 and 86399: -1 second gives
    // day -1 and rest 86399, which is 23:59:59 on 1969-12-31.
    int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    int64_t rest = secs - days * 86400;
    int64_t y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y), m, d,
                  int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
    return buf;
}

std::optional<Date> parse_date_text(std::string_view t) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
        t[16] != ':' || t[19] != 'Z')
        return std::nullopt;
    // Wants len digits exactly. from_chars reads a leading minus for an int, hence the test on the
    // first character, and may stop early, hence the test on end, which refuses "7x".
    auto num = [&](size_t at, size_t len, int& out) {
        auto [end, ec] = std::from_chars(t.data() + at, t.data() + at + len, out);
        return ec == std::errc() && end == t.data() + at + len && t[at] != '-' && t[at] != '+';
    };
    int y, mo, d, h, mi, s;
    if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) ||
        !num(17, 2, s))
        return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return std::nullopt;
    // A day past the end of its month runs on into the next and comes back with another number:
    // 2023-02-30 returns as 2 March. The round trip thus checks month lengths and leap years
    // without a table.
    int64_t days = days_from_civil(y, unsigned(mo), unsigned(d));
    int64_t check_y;
    unsigned check_m, check_d;
    civil_from_days(days, check_y, check_m, check_d);
    if (check_d != unsigned(d)) return std::nullopt;  // 31 April and the like
    return Date{double(days * 86400 + h * 3600 + mi * 60 + s)};
}

}  // namespace fnd::plist
