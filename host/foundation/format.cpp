/*
 * Expands a printf-like pattern with a list of dynamically typed values. Each directive is parsed
 * into flags, width, precision and conversion; numbers then go through snprintf with a rebuilt
 * pattern, while texts are cut and padded here. A running index picks the next argument unless the
 * directive names a position. Missing arguments read as nil, and unfinished or unknown directives
 * are copied to the output as written.
 */
#include "host/foundation/format.h"

#include <cstdio>
#include <cstring>

#include "host/foundation/object.h"
#include "host/foundation/ustring.h"

namespace fnd {

namespace {

// One conversion of a pattern.
struct Directive {
    std::string flags;
    // Here and for the precision, -1 means not given; 0 is a real precision, as in "%.0f".
    int width = -1;
    int precision = -1;
    bool wide = false;  // ll, q, j: the 64-bit integer forms
    char conversion = 0;
};

// printf of one number with the directive's flags, width and precision.
template <class T>
void append_number(std::string& out, const Directive& s, const char* length, T number) {
    // The type of number must fit length and conversion, since snprintf cannot check it; the
    // callers cast for this. With flags "0", width 5 and precision 2, an 'f' becomes "%05.2f" and
    // 3.14159 prints as "03.14".
    std::string pattern = "%" + s.flags;
    if (s.width >= 0) pattern += std::to_string(s.width);
    if (s.precision >= 0) pattern += "." + std::to_string(s.precision);
    pattern += length;
    pattern += s.conversion;
    // The first call only measures and the second writes, with one byte more for the terminating
    // NUL. A length of 0 is possible, as for "%.0d" with 0, and adds nothing.
    int n = std::snprintf(nullptr, 0, pattern.c_str(), number);
    if (n <= 0) return;
    std::string buf(size_t(n) + 1, '\0');
    std::snprintf(buf.data(), buf.size(), pattern.c_str(), number);
    out.append(buf.data(), size_t(n));
}

// A text with the directive's precision and width, in UTF-16 units.
void append_text(std::string& out, const Directive& s, const std::string& text) {
    UString u(text);
    // Cut first, then padded: "%-5.2s" with "abc" gives "ab" and three spaces. Of the flags only
    // '-' matters for texts, so a '0' still pads with spaces.
    if (s.precision >= 0) u = u.prefix_composed(size_t(s.precision));
    size_t pad = s.width > 0 && size_t(s.width) > u.length() ? size_t(s.width) - u.length() : 0;
    bool left = s.flags.find('-') != std::string::npos;
    if (!left) out.append(pad, ' ');
    out += u.utf8();
    if (left) out.append(pad, ' ');
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int read_number(std::string_view p, size_t& i) {
    int n = 0;
    while (i < p.size() && is_digit(p[i])) {
        // Further digits are skipped over but no longer counted, so the result stays at 999999 or
        // below and cannot overflow.
        if (n < 100000) n = n * 10 + (p[i] - '0');
        ++i;
    }
    return n;
}

}  // namespace

std::string format(std::string_view p, const std::vector<Value>& args) {
    std::string out;
    size_t next = 0;
    auto argument = [&](size_t index) -> const Value& {
        return index < args.size() ? args[index] : Value::nil();
    };
    for (size_t i = 0; i < p.size();) {
        if (p[i] != '%') {
            out += p[i++];
            continue;
        }
        size_t start = i++;
        if (i < p.size() && p[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Directive s;
        size_t index = next;
        bool positional = false;
        size_t mark = i;
        // Leading digits may be a position or a width, and only a following '$' tells which. For
        // "%05d" the 5 is read, no '$' follows, and the scan goes back to mark so that the 0 is
        // seen as a flag.
        int position = read_number(p, i);
        if (position > 0 && i < p.size() && p[i] == '$') {
            index = size_t(position - 1);
            positional = true;
            ++i;
        } else {
            i = mark;
        }
        while (i < p.size() && std::strchr("-+ #0", p[i])) s.flags += p[i++];
        if (i < p.size() && p[i] == '*') {
            ++i;
            // The width takes an argument of its own, ahead of the value: "%*d" with 5 and 42
            // reads the width from index 0 and the number from index 1. A positional directive
            // keeps its index, but the '*' still advances next.
            int w = argument(next++).int_value();
            if (!positional) index = next;
            // As in printf, a negative width means left alignment: -5 acts as the flag '-' with
            // width 5.
            if (w < 0) {
                s.flags += '-';
                w = -w;
            }
            s.width = w;
        } else if (i < p.size() && is_digit(p[i])) {
            s.width = read_number(p, i);
        }
        if (i < p.size() && p[i] == '.') {
            ++i;
            if (i < p.size() && p[i] == '*') {
                ++i;
                s.precision = std::max(argument(next++).int_value(), 0);
                if (!positional) index = next;
            } else {
                s.precision = read_number(p, i);
            }
        }
        // Length modifiers: only the 64-bit ones change what is read.
        while (i < p.size() && std::strchr("hlqLjzt", p[i])) {
            // A single 'l' does not widen, so "%ld" reads an int just as "%d" does.
            if (p[i] == 'q' || p[i] == 'j' || (p[i] == 'l' && i + 1 < p.size() && p[i + 1] == 'l')) s.wide = true;
            if (p[i] == 'l' && i + 1 < p.size() && p[i + 1] == 'l') ++i;
            ++i;
        }
        if (i >= p.size()) {  // a pattern cut inside a conversion stays as it is
            // So a lone '%' at the end survives: "50%" gives "50%".
            out.append(p.substr(start));
            break;
        }
        s.conversion = p[i++];
        const Value& v = argument(index);
        switch (s.conversion) {
            case 'd':
            case 'i':
                if (s.wide) append_number(out, s, "ll", static_cast<long long>(v.int64_value()));
                else append_number(out, s, "", static_cast<int>(v.int_value()));
                break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                if (s.wide) append_number(out, s, "ll", static_cast<unsigned long long>(v.uint64_value()));
                else append_number(out, s, "", static_cast<unsigned>(v.uint_value()));
                break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                append_number(out, s, "", v.double_value());
                break;
            case 'c':
            case 'C': {
                // 'c' keeps the low 8 bits and 'C' the low 16: 321 gives "A" (65) with the first
                // and U+0141 with the second.
                char16_t unit = char16_t(s.conversion == 'c' ? uint8_t(v.int_value()) : uint16_t(v.int_value()));
                append_text(out, s, UString::from_utf16(std::u16string_view(&unit, 1)).utf8());
                break;
            }
            case 's': append_text(out, s, v.text()); break;
            case '@': append_text(out, s, v.description()); break;
            case 'p': {
                Directive hex = s;
                hex.conversion = 'p';
                append_number(out, hex, "", static_cast<const void*>(v.object().get()));
                break;
            }
            default:  // not a conversion: left as written
                out.append(p.substr(start, i - start));
                // Skips the step below, so an unknown conversion uses up no value: "%y %d" with 7
                // gives "%y 7".
                continue;
        }
        // Positional directives leave the running index alone: "%2$d %d" with 1 and 2 gives "2 1".
        if (!positional) next = index + 1;
    }
    return out;
}

}  // namespace fnd
