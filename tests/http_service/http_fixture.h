// A transfer web server on 127.0.0.1 in a temporary folder of its own, the
// upload events it reports, and the helpers that run the test's clients
// (Python sockets, curl, a browser) as child processes.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "http_service.h"
#include "support/progress_wait.h"

// Gives a test an upload server in a throwaway folder and a record of what that server reports.
// SetUp builds the folders, and start launches the server and installs the two callbacks that feed
// and query the process's single EventLog. Tests then drive clients through run_command and look
// up events by file name. The server's thread appends to the log while the test's thread reads it,
// so both sides take its mutex. The log outlives a test, which is why SetUp clears it, and
// TearDown stops the server before deleting its folder.
struct RecordedEvent {
    int event;
    int conn_id;
    std::string name;
    uint64_t file_size;
    uint64_t recv_size;
    int kind;
};

// Events as the server thread reports them; raw uploads between their
// first event and their finish count as unfinished for the resume hook.
class EventLog {
  public:
    static EventLog& get() {
        static EventLog log;
        return log;
    }
    // Static so that it can be passed as a plain callback; user_data must be the EventLog
    // registered in start(). The name is copied into a string, so the record does not depend on
    // how long the event lives.
    static void on_event(http_upload_event* event) {
        EventLog& log = *static_cast<EventLog*>(event->user_data);
        std::lock_guard<std::mutex> lock(log.mutex_);
        log.events_.push_back({event->event, event->conn_id, event->file_name, event->file_size, event->recv_size,
                               event->upload_kind});
        // HTTP_UPLOAD_FAILED does not erase the name, which is what lets a cut upload be resumed:
        // new inserts it, failed leaves it, resumed inserts it again without effect, finished
        // removes it. Form uploads never enter the set.
        if (event->upload_kind == HTTP_UPLOAD_RAW &&
            (event->event == HTTP_UPLOAD_NEW || event->event == HTTP_UPLOAD_RESUMED)) {
            log.unfinished_.insert(event->file_name);
        }
        if (event->event == HTTP_UPLOAD_FINISHED) log.unfinished_.erase(event->file_name);
        log.changed_.notify_all();
    }
    // Answers 1 for a raw upload that began and has not finished, else 0. The hook is registered
    // without a pointer of its own, yet user_data has to be the log here too.
    static int is_unfinished(const char* name, void* user_data) {
        EventLog& log = *static_cast<EventLog*>(user_data);
        std::lock_guard<std::mutex> lock(log.mutex_);
        return log.unfinished_.count(name) != 0 ? 1 : 0;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
        unfinished_.clear();
    }
    // Waits until done(events) holds; false once no event (progress events
    // come while bytes are stored) was raised for the idle limit.
    bool wait_for(const std::function<bool(const std::vector<RecordedEvent>&)>& done) {
        // The condition gets the events as an argument because the mutex is taken here: calling
        // of() or clear() from it would lock the same non-recursive mutex twice.
        std::unique_lock<std::mutex> lock(mutex_);
        return test_support::cond_wait_on_progress(
            changed_, lock, [&] { return done(events_); }, [&] { return events_.size(); });
    }
    bool wait_for_event(int code, const std::string& name) {
        // The whole log is searched, so an event that came before the call counts as well. To wait
        // for a second one of the same code and name, clear the log first.
        return wait_for([&](const std::vector<RecordedEvent>& events) {
            for (const RecordedEvent& e : events) {
                if (e.event == code && e.name == name) return true;
            }
            return false;
        });
    }
    std::vector<RecordedEvent> of(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<RecordedEvent> picked;
        for (const RecordedEvent& e : events_) {
            if (e.name == name) picked.push_back(e);
        }
        return picked;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RecordedEvent> events_;
    std::set<std::string> unfinished_;
};

// The codes of a name's events, in order, with runs of progress events as one.
inline std::vector<int> event_codes(const std::vector<RecordedEvent>& events) {
    std::vector<int> codes;
    for (const RecordedEvent& e : events) {
        // New, progress, progress, finished becomes new, progress, finished, so a test need not
        // know in how many steps the bytes arrived.
        if (e.event == HTTP_UPLOAD_PROGRESS && !codes.empty() && codes.back() == HTTP_UPLOAD_PROGRESS) continue;
        codes.push_back(e.event);
    }
    return codes;
}

struct CommandResult {
    int status;
    std::string output;
};

// Runs a shell command, its standard output collected.
inline CommandResult run_command(const std::string& command) {
    // The shell interprets the command, so paths in it need shell_quoted. Standard error is not
    // collected unless the command itself adds 2>&1.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string output;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0) output.append(chunk, got);
    // Closed after reading to the end, since a child with more output than the pipe holds would
    // otherwise not get to finish writing. A status of -1 stands for no normal exit.
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

inline std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            // A single quote cannot be escaped inside single quotes, so the string is closed, an
            // escaped quote added and the string reopened: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline bool file_exists(const std::string& path) {
    struct stat info;
    // lstat does not follow links, so a dangling symbolic link counts as existing, and so does a
    // folder.
    return lstat(path.c_str(), &info) == 0;
}

// The names in a folder, "." and ".." left out.
inline std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (struct dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    // readdir promises no order. A folder that cannot be opened gives an empty list, the same as
    // an empty one.
    std::sort(names.begin(), names.end());
    return names;
}

// The Debian interpreter: the browser test needs its selenium package.
inline const char* python() { return "/usr/bin/python3"; }

class HttpServiceFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/http_service_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        resources_ = dir_ + "/res/";
        uploads_ = dir_ + "/up/RWWifi/";
        ASSERT_EQ(mkdir(resources_.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir_ + "/up").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(uploads_.c_str(), 0755), 0);
        CommandResult made = run_command(std::string(python()) + " " + fixture("answers.py") + " make-root " +
                                         shell_quoted(resources_));
        ASSERT_EQ(made.status, 0) << made.output;
        EventLog::get().clear();
        ASSERT_EQ(http_service_set_address("127.0.0.1"), 0);
    }
    void TearDown() override {
        // The server stops before its clock and volume query are taken away. These settings belong
        // to the process, not to the fixture, so they are reset lest they reach the next test.
        if (running_) http_service_stop();
        http_service_set_clock(nullptr);
        http_service_set_volume_query(nullptr);
        http_service_set_request_timeout(0);
        http_service_set_wake_period(0);
        run_command("rm -rf " + shell_quoted(dir_));
    }
    void start() {
        // A failed assertion leaves start() with running_ still false, so TearDown does not stop a
        // server that never ran.
        ASSERT_EQ(http_service_start((dir_ + "/").c_str(), resources_.c_str(), (dir_ + "/up/").c_str()), 0);
        http_service_set_callback(EventLog::on_event, &EventLog::get());
        http_service_set_resume_hook(EventLog::is_unfinished);
        running_ = true;
        // Asked after the start because the server may have moved on to a later port of its range.
        port_ = http_service_get_port();
        base_ = "http://127.0.0.1:" + std::to_string(port_);
    }
    void stop() {
        if (running_) http_service_stop();
        running_ = false;
    }
    static std::string fixture(const char* name) { return std::string(VOD_TEST_DATA_DIR) + "/" + name; }

    std::string dir_;
    std::string resources_;
    std::string uploads_;  // ends in "/"
    std::string base_;
    int port_ = 0;
    bool running_ = false;
};
