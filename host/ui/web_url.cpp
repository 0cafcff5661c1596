/*
 * Splits addresses into their parts, combines a reference with a base part by part, and joins the
 * result again. resolve_url drives this: split takes both apart, remove_dot_segments tidies a path
 * that comes from the reference, and join writes the text. Flags beside the parts tell an empty
 * part from an absent one, so a bare "?" or "#" survives the trip.
 */
#include "host/ui/web_url.h"

#include "host/foundation/file_url.h"

#include <cctype>
#include <string_view>
#include <vector>

namespace ui {

namespace {

struct Parts {
    std::string scheme, authority, path, query, fragment;
    bool has_authority = false, has_query = false, has_fragment = false;
};

Parts split(const std::string& url) {
    Parts p;
    std::string rest = url;
    std::string scheme = url_scheme(url);
    if (!scheme.empty()) {
        p.scheme = scheme;
        // The scheme comes back in lower case but at its original length, so its size also finds
        // the rest.
        rest = url.substr(scheme.size() + 1);
    }
    // The fragment is cut off first, then the query: a "?" after the "#" belongs to the fragment,
    // and a "/" in either can't be taken for the end of the authority.
    if (size_t hash = rest.find('#'); hash != std::string::npos) {
        p.fragment = rest.substr(hash + 1);
        p.has_fragment = true;
        rest.resize(hash);
    }
    if (size_t q = rest.find('?'); q != std::string::npos) {
        p.query = rest.substr(q + 1);
        p.has_query = true;
        rest.resize(q);
    }
    if (rest.rfind("//", 0) == 0) {
        size_t slash = rest.find('/', 2);
        p.authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        p.has_authority = true;
        rest = slash == std::string::npos ? "" : rest.substr(slash);
    }
    p.path = rest;
    return p;
}

std::string join(const Parts& p) {
    std::string out;
    if (!p.scheme.empty()) out += p.scheme + ":";
    if (p.has_authority) out += "//" + p.authority;
    out += p.path;
    if (p.has_query) out += "?" + p.query;
    if (p.has_fragment) out += "#" + p.fragment;
    return out;
}

std::string remove_dot_segments(const std::string& path) {
    // "/a/b/../c" becomes "/a/c", and "/../a" becomes "/a", as there is nothing left to remove.
    // Empty segments are kept, so "/a/" keeps its last slash.
    std::vector<std::string> out;
    size_t start = path.empty() || path[0] != '/' ? 0 : 1;
    bool trailing = false;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        trailing = false;
        if (seg == "..") {
            if (!out.empty()) out.pop_back();
            trailing = true;
        } else if (seg == ".") {
            trailing = true;
        } else {
            out.push_back(seg);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string result = path.rfind('/', 0) == 0 ? "/" : "";
    for (size_t i = 0; i < out.size(); ++i) result += (i ? "/" : "") + out[i];
    // A path ending in a dot segment names a directory: "/a/b/.." gives "/a/".
    if (trailing && (result.empty() || result.back() != '/')) result += "/";
    return result;
}

}  // namespace

std::string url_scheme(const std::string& url) {
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return "";
    for (size_t i = 1; i < url.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c == ':') {
            std::string s = url.substr(0, i);
            for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            return s;
        }
        // A character no scheme can hold, such as the slash in "a/b:c", means that a later colon
        // is not a scheme's.
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "";
    }
    return "";
}

std::string resolve_url(const std::string& base, const std::string& reference) {
    if (!url_scheme(reference).empty()) return reference;
    Parts b = split(base);
    if (b.scheme.empty() || (!b.has_authority && (b.path.empty() || b.path[0] != '/'))) return reference;
    Parts r = split(reference);
    Parts t;
    t.scheme = b.scheme;
    if (r.has_authority) {
        t = r;
        t.scheme = b.scheme;
        t.path = remove_dot_segments(r.path);
    } else {
        t.authority = b.authority;
        t.has_authority = b.has_authority;
        // "?p=2" against "/a?p=1" gives "/a?p=2", while "#x" gives "/a?p=1#x": the base's query
        // stays only when the reference has neither path nor query.
        if (r.path.empty()) {
            t.path = b.path;
            t.query = r.has_query ? r.query : b.query;
            t.has_query = r.has_query || b.has_query;
        } else {
            if (r.path[0] == '/') {
                t.path = remove_dot_segments(r.path);
            } else {
                size_t slash = b.path.rfind('/');
                // The base's last segment is replaced: "../img" against "/docs/a/index" merges to
                // "/docs/a/../img" and ends as "/docs/img". A base with an authority but no path
                // counts as "/".
                std::string merged = slash == std::string::npos ? (b.has_authority ? "/" : "") : b.path.substr(0, slash + 1);
                t.path = remove_dot_segments(merged + r.path);
            }
            t.query = r.query;
            t.has_query = r.has_query;
        }
    }
    // The base's fragment is never carried over, so an empty reference gives the base without it.
    t.fragment = r.fragment;
    t.has_fragment = r.has_fragment;
    return join(t);
}

std::string file_url_path(const std::string& url) {
    std::string path;
    return fnd::file_url_to_path(url, &path) ? path : std::string();
}

std::string file_url(const std::string& path) { return fnd::file_url(path); }

std::string url_without_fragment(const std::string& url) {
    size_t hash = url.find('#');
    return hash == std::string::npos ? url : url.substr(0, hash);
}

}  // namespace ui
