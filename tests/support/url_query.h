// The query of a request target read back: its keys and %XX-decoded values.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace test_support {

// "a%3Ab" -> "a:b"; "+" stays.
inline std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The query's keys and decoded values in order.
inline std::vector<std::pair<std::string, std::string>> Query(const std::string& target) {
    std::vector<std::pair<std::string, std::string>> keys;
    size_t q = target.find('?');
    if (q == std::string::npos) return keys;
    std::string query = target.substr(q + 1);
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string piece = query.substr(start, end - start);
        size_t eq = piece.find('=');
        keys.emplace_back(Unescape(piece.substr(0, eq)), eq == std::string::npos ? "" : Unescape(piece.substr(eq + 1)));
        start = end + 1;
    }
    return keys;
}

}  // namespace test_support
