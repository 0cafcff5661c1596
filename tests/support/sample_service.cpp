/*
 * Runs a Python HTTP server as a child process for the module tests and works with it through
 * files in a temporary state directory. start() writes the rules, forks python3 and learns the
 * port from the first line the child prints; after that, set_reply() and clear_replies() replace
 * rules.json, and requests() parses requests.log. The rules are also held in memory and outlive
 * stop(), so the next start() writes them into its new directory, while the log goes with the old
 * one.
 */
#include "support/sample_service.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "support/test_servers.h"

namespace test_support {

namespace {

// Control bytes become four-digit escapes (a newline, 10, is written as 000a), and bytes from 0x80
// up pass unchanged, so UTF-8 text stays UTF-8.
std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            snprintf(buf, sizeof(buf), "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Two digits make a byte, so "4869" gives "Hi"; a single digit left at the end is dropped.
// std::stoi throws on a pair that starts with no hex digit.
std::string from_hex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string SampleRequest::header(const std::string& name) const {
    std::istringstream lines(headers);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        if (colon == std::string::npos || lower(line.substr(0, colon)) != lower(name)) continue;
        size_t start = line.find_first_not_of(' ', colon + 1);
        return start == std::string::npos ? "" : line.substr(start);
    }
    return "";
}

std::string SampleService::replies_dir() { return VOD_TEST_SUPPORT_DIR "/sample_replies"; }

std::string SampleService::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool SampleService::start() {
    stop();
    state_dir_ = make_temp_dir("sample_service");
    if (!write_rules()) {
        error_ = "cannot write the rules in " + state_dir_;
        return false;
    }
    int out[2];
    if (pipe(out) != 0) {
        error_ = "pipe failed";
        return false;
    }
    std::string script = VOD_TEST_SUPPORT_DIR "/sample_service.py";
    std::string replies = replies_dir();
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies takes its service along
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execlp("python3", "python3", script.c_str(), "--replies", replies.c_str(), "--state", state_dir_.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must give up its write end, or the read below would not see end of file when the
    // child exits without printing anything.
    close(out[1]);
    if (pid_ < 0) {
        close(out[0]);
        error_ = "fork failed";
        return false;
    }
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    if (sscanf(line.c_str(), "PORT %d", &port_) != 1 || port_ <= 0) {
        error_ = "the sample service did not start: \"" + line + "\"";
        stop();
        return false;
    }
    return true;
}

void SampleService::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // Resetting every field makes a second stop() do nothing, which start() and the destructor
    // rely on.
    pid_ = -1;
    port_ = 0;
    if (!state_dir_.empty()) remove_tree(state_dir_);
    state_dir_.clear();
}

void SampleService::set_reply(const std::string& path, const SampleReply& reply) {
    rules_[path] = reply;
    write_rules();
}

void SampleService::clear_replies() {
    rules_.clear();
    write_rules();
}

bool SampleService::write_rules() {
    std::string json = "{";
    for (const auto& [path, r] : rules_) {
        // Only the opening brace is there before the first rule, so a length above 1 means that a
        // comma is due.
        if (json.size() > 1) json += ",";
        // The delay is written for every rule and comes first, so each optional knob after it can
        // begin with a comma. Knobs left at their defaults are omitted.
        json += json_text(path) + ":{\"delay\":" + std::to_string(r.delay);
        if (r.status != 0) json += ",\"status\":" + std::to_string(r.status);
        if (!r.date.empty()) json += ",\"date\":" + json_text(r.date);
        if (r.no_date) json += ",\"no_date\":true";
        if (!r.etag.empty()) json += ",\"etag\":" + json_text(r.etag);
        if (!r.body_file.empty()) json += ",\"body_file\":" + json_text(r.body_file);
        if (!r.content_type.empty()) json += ",\"content_type\":" + json_text(r.content_type);
        if (r.hold) json += ",\"hold\":true";
        if (!r.location.empty()) json += ",\"location\":" + json_text(r.location);
        json += "}";
    }
    json += "}";
    std::string temp = state_dir_ + "/rules.json.tmp";
    if (!write_file(temp, json)) return false;
    // The rename swaps the finished file in as one step, so a reader finds either the old rules or
    // the new ones and not half of them.
    return rename(temp.c_str(), (state_dir_ + "/rules.json").c_str()) == 0;
}

std::vector<SampleRequest> SampleService::requests() const {
    std::vector<SampleRequest> out;
    std::istringstream lines(read_file(state_dir_ + "/requests.log"));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        size_t start = 0;
        // Splits the line at its tabs into method, target, body and headers, the last two in hex,
        // which keeps their own tabs and newlines out of the log's format.
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        // Lines without exactly three tabs are passed over, such as one read before it was
        // completely written.
        if (fields.size() != 4) continue;
        out.push_back({fields[0], fields[1], from_hex(fields[2]), from_hex(fields[3])});
    }
    return out;
}

size_t SampleService::request_count(const std::string& path) const {
    size_t count = 0;
    for (const SampleRequest& r : requests())
        if (r.target.substr(0, r.target.find('?')) == path) ++count;
    return count;
}

}  // namespace test_support
