/*
 * Writes log lines to stdout, stderr and a file, chosen by flags. A message passes the prints
 * test, is formatted, and goes to print_line, which adds the module header, redacts it and hands
 * it to qnzv_log_write for the time stamp and output. The switch, flags and module mask are
 * atomics read without a lock, while the path and descriptor are guarded by g_file_mutex.
 * qnzv_log_init sets the path before the flags, because qnzv_log_set_flags is what opens the file.
 */
#include "QN/qnzv_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <shared_mutex>

#include "host/foundation/data_root.h"
#include "host/foundation/format.h"

namespace {

std::atomic<bool> g_enabled{false};
std::atomic<uint32_t> g_flags{0};
std::atomic<uint32_t> g_module_mask{0};
// Writers hold it shared while they use the descriptor; closing and
// reopening hold it exclusively.
std::shared_mutex g_file_mutex;
std::string g_path;
// -1 while no file is open. Like g_path, it is used only under g_file_mutex.
int g_fd = -1;

struct ModuleName {
    uint32_t mask;
    const char* name;
};

const ModuleName kModuleNames[] = {
    {PAGE_HOME, "PAGE_HOME"},           {PAGE_CHANNEL, "PAGE_CHANNEL"},
    {PAGE_SHARE, "PAGE_SHARE"},         {PAGE_FARCEL, "PAGE_FARCEL"},
    {PAGE_LOCAL, "PAGE_LOCAL"},         {PAGE_SEARCH, "PAGE_SEARCH"},
    {PAGE_SEARCHRESULT, "PAGE_SEARCHRESULT"}, {PAGE_DETAIL, "PAGE_DETAIL"},
    {PAGE_PLAYER, "PAGE_PLAYER"},       {PAGE_USERCENTER, "PAGE_USERCENTER"},
    {PAGE_WEIBO, "PAGE_WEIBO"},         {PAGE_HISTORY, "PAGE_HISTORY"},
    {PAGE_WIFITRANS, "PAGE_WIFITRANS"}, {PAGE_COLLECTION, "PAGE_COLLECTION"},
    {PAGE_APP, "PAGE_APP"},             {PAGE_VMRTRANS, "PAGE_VMRTRANS"},
};

// The whole value must equal one table entry, so a mask that still has the bits of two modules
// gives an empty name.
const char* module_name(uint32_t masked) {
    for (const ModuleName& m : kModuleNames)
        if (m.mask == masked) return m.name;
    return "";
}

// Cuts text to at most limit bytes without splitting a UTF-8 sequence.
void cut_utf8(std::string& text, size_t limit) {
    if (text.size() <= limit) return;
    // text[end] is the first byte to be dropped. While it is a continuation byte the cut moves
    // back to the start of its character: with a limit of 5 and a three-byte character at 3 to 5,
    // the text ends at 3.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

// Opens the log file for appending: never through a link, only a regular
// file, mode 0600. -1 when it cannot be had.
int open_log_file(const std::string& path, int extra_flags) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | extra_flags, 0600);
    if (fd < 0) return -1;
    struct stat st;
    // The check is made on the open descriptor and not on the path, so it is about the very file
    // that will be written.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // The mode given to open applies only to a file it creates, so one that existed before is
    // brought to 0600 here.
    if ((st.st_mode & 0777) != 0600) fchmod(fd, 0600);
    return fd;
}

// Three conditions must hold together: logging is on, the message shares a bit with the module
// mask, and the flag for this kind of line is set.
bool prints(uint32_t mask, uint32_t line_flag) {
    return g_enabled.load() && (mask & g_module_mask.load()) != 0 && (g_flags.load() & line_flag) != 0;
}

// A line of the DEBUG or INFO printer whose message is final text.
void print_line(uint32_t mask, const char* kind, std::string_view message) {
    std::string header = "-[MODULE: ";
    header += module_name(mask & g_module_mask.load());
    header += "]-";
    cut_utf8(header, QNZV_LOG_HEADER_MAX);
    // Redaction is done here, on the finished message; qnzv_log_write puts out its body as given.
    std::string body = header + "\n" + kind + qnzv_log_redact(message);
    qnzv_log_write(body, false);
}

std::string vformat(const char* format, va_list args) {
    // vsnprintf uses up the list it reads, so it works on a copy and the caller's list stays valid
    // for its va_end.
    va_list copy;
    va_copy(copy, args);
    char small[QNZV_LOG_LINE_MAX + 1];
    int n = std::vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // vsnprintf returns the length the full text would have had, not what it stored, so the length
    // is capped to stay within the buffer.
    return std::string(small, std::min<size_t>(static_cast<size_t>(n), QNZV_LOG_LINE_MAX));
}

// The secret-bearing names; a match anywhere in a key counts.
const char* const kSecretKeys[] = {"sessionid", "session_id", "sessid", "password", "passwd", "pwd", "cookie"};

// A line break ends every value. The other separators end it too, unless the value runs to the end
// of its line, as a cookie header does with its inner semicolons and spaces.
bool is_value_end(char c, bool to_line_end) {
    if (c == '\n' || c == '\r') return true;
    if (to_line_end) return false;
    return c == '&' || c == ';' || c == ',' || c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '}' ||
           c == ']' || c == ')' || c == '>';
}

}  // namespace

// Reduces a URL to what may be logged: the query and fragment go first, then any user part before
// the host. After the scheme, name:word@host/a?b=1 leaves host/a. Text without "://" loses only
// its query and fragment.
std::string qnzv_log_url(std::string_view url) {
    std::string text(url.substr(0, url.find_first_of("?#")));
    const size_t scheme = text.find("://");
    if (scheme == std::string::npos) return text;
    const size_t host = scheme + 3;
    const size_t path = text.find('/', host);
    // The search starts at the first slash after the host and runs backwards, so an @ within the
    // path is not taken for the end of the user part.
    const size_t at = text.rfind('@', path == std::string::npos ? text.size() : path);
    if (at != std::string::npos && at >= host) text.erase(host, at + 1 - host);
    return text;
}

// Searches a lower-case copy of the same length, so positions found there also hold in the
// original, whose letters are kept in the output. copied marks how far the message has been dealt
// with and pos where the next search starts. "pwd=abc&x=1" becomes "pwd=***&x=1".
std::string qnzv_log_redact(std::string_view message) {
    std::string lower(message);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string out;
    out.reserve(message.size());
    size_t copied = 0;
    size_t pos = 0;
    while (pos < message.size()) {
        size_t best = std::string::npos;
        size_t best_len = 0;
        bool cookie = false;
        for (const char* key : kSecretKeys) {
            size_t at = lower.find(key, pos);
            // A key that is not found gives npos, the largest value, so it can never beat the
            // earliest match so far.
            if (at < best) {
                best = at;
                best_len = std::strlen(key);
                cookie = std::strcmp(key, "cookie") == 0;
            }
        }
        if (best == std::string::npos) break;
        size_t i = best + best_len;
        // Rest of the key name ("password2", "cookies"), a closing quote, blanks.
        while (i < message.size() && (std::isalnum(static_cast<unsigned char>(message[i])) || message[i] == '_')) ++i;
        while (i < message.size() && (message[i] == '"' || message[i] == '\'' || message[i] == ' ')) ++i;
        // Without = or : after it the name is just a word, as in "password changed". Nothing is
        // copied yet; the text goes out later with the next piece or the tail.
        if (i >= message.size() || (message[i] != '=' && message[i] != ':')) {
            pos = best + best_len;
            continue;
        }
        ++i;
        while (i < message.size() && (message[i] == ' ' || message[i] == '"' || message[i] == '\'')) ++i;
        size_t end = i;
        // A cookie header's value runs to the end of its line.
        bool to_line_end = cookie && i > 0 && message[i - 1] == ' ';
        while (end < message.size() && !is_value_end(message[end], to_line_end)) ++end;
        // Takes over everything up to the start of the value, including the key, its separator and
        // an opening quote, so only the value itself is replaced.
        out.append(message.substr(copied, i - copied));
        // An empty value gets no stars, so the log still shows that it was empty.
        if (end > i) out += "***";
        copied = end;
        // The search resumes behind the value, so a key name inside it is not treated as a key of
        // its own.
        pos = end > best + best_len ? end : best + best_len;
    }
    out.append(message.substr(copied));
    return out;
}

void qnzv_log(const char* source_path, int line, const char* function, uint32_t mask, std::string_view format,
              std::initializer_list<fnd::Value> args) {
    if (!prints(mask, QNZV_LOG_DEBUG_LINES)) return;
    std::string_view path = source_path != nullptr ? source_path : "";
    size_t slash = path.rfind('/');
    // Only the part after the last slash is printed; a path without one is used whole.
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string message = fnd::format("%@:%d fun:%s ", {fnd::Value(file), line, function != nullptr ? function : ""});
    // Formatted apart from the prefix, so the arguments are matched against the caller's format
    // alone.
    message += fnd::format(format, args);
    print_line(mask, "DEBUG: ", message);
}

void qnzv_log_debug(uint32_t mask, const char* format, ...) {
    if (format == nullptr || !prints(mask, QNZV_LOG_DEBUG_LINES)) return;
    va_list args;
    va_start(args, format);
    std::string message = vformat(format, args);
    va_end(args);
    print_line(mask, "DEBUG: ", message);
}

void qnzv_log_info(uint32_t mask, const char* format, ...) {
    if (format == nullptr || !prints(mask, QNZV_LOG_INFO_LINES)) return;
    va_list args;
    va_start(args, format);
    std::string message = vformat(format, args);
    va_end(args);
    print_line(mask, "INFO: ", message);
}

void qnzv_printObjInfo(const fnd::Value& object, uint32_t mask) {
    // The description is passed as an argument and not as the format, so a percent sign in it is
    // printed as it stands.
    qnzv_log_info(mask, "object info = %s", object.description().c_str());
}

// Stamps and sends one finished entry. Neither the switch nor the module mask is consulted here;
// the flags alone decide where it goes.
void qnzv_log_write(std::string_view body, bool error_line) {
    time_t now = time(nullptr);
    struct tm local;
    char when[80] = "";
    if (localtime_r(&now, &local) != nullptr) strftime(when, sizeof(when), "%c", &local);
    std::string line = "[";
    line += when;
    line += "] ";
    line += body;
    line += "\n\n";
    // The limit covers the stamp, the body and the closing line breaks together.
    cut_utf8(line, QNZV_LOG_LINE_MAX);

    uint32_t flags = g_flags.load();
    // With the stderr flag set an error line goes to stderr instead of stdout, not to both;
    // without that flag it is treated like any other line.
    bool to_stdout = (flags & QNZV_LOG_TO_STDOUT) != 0 && !((flags & QNZV_LOG_ERRORS_TO_STDERR) && error_line);
    if (to_stdout) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    if ((flags & QNZV_LOG_ERRORS_TO_STDERR) && error_line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    if (flags & QNZV_LOG_TO_FILE) {
        // The shared lock lets several threads write at once but keeps the descriptor from being
        // closed meanwhile. The file is opened with O_APPEND, so each write goes to its end.
        std::shared_lock<std::shared_mutex> lock(g_file_mutex);
        if (g_fd >= 0) {
            ssize_t written;
            // Tries again when a signal interrupted the call before anything was written.
            do {
                written = ::write(g_fd, line.data(), line.size());
            } while (written < 0 && errno == EINTR);
        }
    }
}

int qnzv_log_close() {
    std::unique_lock<std::shared_mutex> lock(g_file_mutex);
    // Nothing open counts as success, so closing twice does no harm.
    if (g_fd < 0) return 1;
    if (::close(g_fd) != 0 && errno != EINTR) {
        std::fputs("QNZV_LOG ---- Could not close log file.\n", stdout);
        std::fflush(stdout);
        return 0;
    }
    g_fd = -1;
    return 1;
}

void qnzv_log_set_flags(uint32_t flags) {
    // Closes the file before taking the lock, since qnzv_log_close takes the same mutex and a
    // shared_mutex cannot be locked twice by one thread.
    qnzv_log_close();
    std::unique_lock<std::shared_mutex> lock(g_file_mutex);
    g_flags.store(flags);
    // Without a path or the file flag the file stays closed, so dropping the flag is also how file
    // output is ended.
    if (g_path.empty() || !(flags & QNZV_LOG_TO_FILE)) return;
    g_fd = open_log_file(g_path, 0);
    if (g_fd < 0) {
        std::fputs("QNZV_LOG ---- Could not open file for logging.\n", stdout);
        std::fflush(stdout);
    }
}

void qnzv_log_set_module_mask(uint32_t mask) { g_module_mask.store(mask); }

void qnzv_log_enable(bool on) { g_enabled.store(on); }

bool qnzv_log_enabled() { return g_enabled.load(); }

int qnzv_log_init(const char* path) {
    if (path == nullptr) return 0;
    {
        // The block releases the lock before qnzv_log_set_flags, which needs it for itself.
        std::unique_lock<std::shared_mutex> lock(g_file_mutex);
        g_path = path;
    }
    qnzv_log_set_flags(QNZV_LOG_APP_FLAGS);
    qnzv_log_set_module_mask(QNZV_LOG_APP_MODULE_MASK);
    // While logging is off the path, flags and mask are still stored, but the file is not emptied
    // and the answer is 0.
    if (!g_enabled.load()) return 0;
    std::unique_lock<std::shared_mutex> lock(g_file_mutex);
    // The open descriptor appends, so emptying the file through it is enough;
    // without one the file is emptied through a descriptor of its own.
    int fd = g_fd >= 0 ? g_fd : open_log_file(g_path, 0);
    bool emptied = fd >= 0 && ftruncate(fd, 0) == 0;
    if (fd >= 0 && fd != g_fd) ::close(fd);
    if (!emptied) {
        std::fputs("QNZV_LOG ---- create log file failed!\n", stderr);
        std::fflush(stderr);
        return 0;
    }
    return 1;
}

int qnzv_log_file_size(const char* path) {
    if (path == nullptr) return -1;
    struct stat st;
    if (stat(path, &st) != 0) return -1;
    // The size is capped to fit an int: a file of 3 GB is reported as 0x7FFFFFFF, which still
    // compares as large.
    return st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(st.st_size);
}

void qnzv_log_start(const char* path) {
    qnzv_log_init(path);
    qnzv_log_set_flags(QNZV_LOG_APP_FLAGS);
    qnzv_log_set_module_mask(QNZV_LOG_APP_MODULE_MASK);
}

int qnzv_log_rotate(const char* path) {
    // A missing file measures -1 and so is left alone, as is one exactly at the limit.
    if (qnzv_log_file_size(path) <= QNZV_LOG_MAX_FILE_SIZE) return 0;
    qnzv_log_close();
    // Starts over in the same file, keeping no copy of the old lines; qnzv_log_init empties it
    // when logging is on.
    qnzv_log_start(path);
    return 1;
}

std::string qnzv_log_default_path() {
    std::string dir = fnd::DataRoot::current().tmp();
    // The directory is made here, open to its owner only, because open_log_file creates the file
    // but not the directories above it.
    fnd::make_directories(dir, 0700);
    return dir + "/" QNZV_LOG_FILE_NAME;
}
