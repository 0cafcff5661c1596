/*
 * Plays the sharing services on a loopback socket, with a single thread that takes one connection
 * at a time and answers one request on each. serve() reads the request and merges the query and
 * form fields, answer() logs it and picks the reply from the path and the knobs, and serve() sends
 * that and closes. The mutex guards the log and the knobs, which the test's thread uses while the
 * server runs. A sign-in passes through authorize, token and post, each step checking what the one
 * before handed out or that it is present.
 */
#include "support/share_services.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace test_support {

namespace {

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes form encoding. A percent sign without two hex digits after it is kept as it stands.
std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            // For "%2F" this is 2 * 16 + 15 = 47, the slash; the index then skips both digits.
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string escape(const std::string& s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        // These characters may stand in a URL unescaped; every other byte turns into a percent
        // sign and two digits, so a space gives %20 and not a plus.
        if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// Adds to the map it is given, and a name seen again takes the later value. Splitting comes before
// unescaping, so an escaped & or = inside a value does not cut it.
void read_fields(const std::string& text, std::map<std::string, std::string>& out) {
    size_t start = 0;
    while (start < text.size()) {
        size_t amp = text.find('&', start);
        std::string pair = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = pair.find('=');
        // A name without "=" is stored with an empty value, and empty pairs, as in "a=1&&b=2", are
        // skipped.
        if (!pair.empty()) out[unescape(pair.substr(0, eq))] = eq == std::string::npos ? "" : unescape(pair.substr(eq + 1));
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
}

}  // namespace

bool ShareServices::start() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port was left at 0, so the system picks a free one and getsockname reports which. On
    // failure the socket stays in fd_ for stop() to close.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return false;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
        // Runs until accept fails, which is how stop() ends the thread.
        for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0;) {
            serve(c);
            close(c);
        }
    });
    return true;
}

void ShareServices::stop() {
    // The shutdown wakes a thread blocked in accept with an error; without it the join below could
    // wait for good.
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR), close(fd_);
    if (thread_.joinable()) thread_.join();
    fd_ = -1;
}

std::string ShareServices::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> ShareServices::settings(const std::string& service, const std::string& key,
                                                 const std::string& secret) const {
    const std::string p = "share." + service + ".";
    return {p + "authorize_url=" + url("/" + service + "/authorize"), p + "token_url=" + url("/" + service + "/token"),
            p + "post_url=" + url("/" + service + "/post"), p + "app_key=" + key, p + "app_secret=" + secret,
            p + "redirect_url=" + redirect(service)};
}

void ShareServices::setRefuseSignIn(bool refuse) {
    std::lock_guard<std::mutex> lock(mu_);
    refuse_sign_in_ = refuse;
}
void ShareServices::setRefusePost(bool refuse) {
    std::lock_guard<std::mutex> lock(mu_);
    refuse_post_ = refuse;
}
void ShareServices::setErrorCode(int code) {
    std::lock_guard<std::mutex> lock(mu_);
    error_code_ = code;
}
void ShareServices::setWechatAnswer(const std::string& url) {
    std::lock_guard<std::mutex> lock(mu_);
    wechat_answer_ = url;
}
std::vector<ShareRequest> ShareServices::requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return log_;
}

std::vector<ShareRequest> ShareServices::requestsTo(const std::string& path) const {
    std::vector<ShareRequest> out;
    // requests() returns a copy made under the lock, so this loop runs without holding the mutex.
    for (const ShareRequest& r : requests())
        if (r.path == path) out.push_back(r);
    return out;
}

void ShareServices::serve(int c) {
    std::string in;
    char buf[4096];
    size_t head_end;
    while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        // A client that leaves before its request is complete gets no reply and no log entry.
        if (n <= 0) return;
        in.append(buf, static_cast<size_t>(n));
    }
    // Without a length header in one of these two spellings the body counts as empty.
    size_t length = 0;
    for (const char* name : {"Content-Length: ", "content-length: "}) {
        size_t at = in.find(name);
        if (at != std::string::npos && at < head_end) length = std::stoul(in.substr(at + strlen(name)));
    }
    // The 4 is the blank line's "\r\n\r\n"; the loop reads on until the head, that line and the
    // whole body are in.
    while (in.size() < head_end + 4 + length) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) return;
        in.append(buf, static_cast<size_t>(n));
    }
    ShareRequest request;
    size_t sp = in.find(' ');
    request.method = in.substr(0, sp);
    // The target lies between the first two spaces: in "GET /sina/post HTTP/1.1" they are at 3 and
    // 15, which leaves the 11 characters from 4.
    std::string target = in.substr(sp + 1, in.find(' ', sp + 1) - sp - 1);
    size_t q = target.find('?');
    request.path = target.substr(0, q);
    if (q != std::string::npos) read_fields(target.substr(q + 1), request.fields);
    // Read after the query, so a form field replaces a query field of the same name.
    read_fields(in.substr(head_end + 4, length), request.fields);
    sockaddr_in peer = {};
    socklen_t peer_len = sizeof peer;
    char address[INET_ADDRSTRLEN] = {};
    if (getpeername(c, reinterpret_cast<sockaddr*>(&peer), &peer_len) == 0)
        inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
    request.peer = address;
    int status = 200;
    std::string type = "application/json";
    std::string body = answer(request, &status, &type);
    std::string out = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
                      "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body;
    // MSG_NOSIGNAL turns a client that has already gone into a failed send rather than a SIGPIPE
    // that would end the test process.
    send(c, out.data(), out.size(), MSG_NOSIGNAL);
}

std::string ShareServices::answer(const ShareRequest& r, int* status, std::string* type) {
    std::lock_guard<std::mutex> lock(mu_);
    // Logged before anything is decided, so refused and unknown requests appear in the log as
    // well.
    log_.push_back(r);
    // For "/sina/token" the second slash is at 5, so service is "sina" and what is "token".
    const std::string service = r.path.substr(1, r.path.find('/', 1) - 1);
    const std::string what = r.path.substr(r.path.find('/', 1) + 1);
    auto field = [&](const char* name) {
        auto it = r.fields.find(name);
        return it == r.fields.end() ? std::string() : it->second;
    };
    if (what == "authorize" && r.method == "GET") {
        *type = "text/html; charset=utf-8";
        const std::string answer = refuse_sign_in_ ? "error=access_denied" : "code=code-" + service;
        // The state arrived unescaped by read_fields, so it is escaped again to come back to the
        // client unchanged.
        const std::string link = field("redirect_uri") + "?" + answer + "&state=" + escape(field("state"));
        return "<html><head><title>登录</title></head><body><h2>登录" + service + "</h2><p>应用 " + field("client_id") +
               " 请求使用你的账号。</p><p><a href=\"" + link + "\">授权</a></p></body></html>";
    }
    if (what == "token" && r.method == "POST") {
        // Accepts only the code that the authorize page gives for the same service, and requires
        // some secret without comparing its value.
        if (field("code") != "code-" + service || field("client_secret").empty()) {
            *status = 400;
            return "{\"error\":\"invalid_grant\"}";
        }
        // The counter goes into the token, so each exchange yields a different one: token-sina-1,
        // then token-sina-2.
        ++tokens_;
        return "{\"access_token\":\"token-" + service + "-" + std::to_string(tokens_) +
               "\",\"expires_in\":3600,\"uid\":\"1001\",\"openkey\":\"open-1001\"}";
    }
    if (what == "post" && r.method == "POST") {
        if (refuse_post_ || field("access_token").empty()) {
            *status = 400;
            return "{\"error_code\":20019,\"error\":\"repeated\"}";
        }
        // The log already holds this request and only grows, so ids start at 1 or higher and do
        // not repeat.
        return "{\"id\":" + std::to_string(log_.size()) + "}";
    }
    if (service == "wechat" && what == "send" && r.method == "POST") {
        *type = "text/plain";
        if (!wechat_answer_.empty()) return wechat_answer_;
        return field("appid") + "://resp?errcode=" + std::to_string(error_code_);
    }
    *status = 404;
    return "{\"error\":\"not_found\"}";
}

}  // namespace test_support
