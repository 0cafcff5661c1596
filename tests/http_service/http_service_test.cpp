// The transfer web server from outside: byte-exact answers over Python
// sockets, uploads sent by curl, and the limits (ports, descriptors, the
// request time-out, free space).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "http_fixture.h"

namespace {

// Runs the server inside the test process and examines it through clients: answers.py for exact
// replies and odd requests, curl for uploads, and plain sockets where a connection must stay half
// finished. A test installs its clock or volume query, calls start, and then judges the client's
// output, the files under uploads_ and the events in EventLog. Because the server shares the
// process, lowered descriptor and file-size limits act on it and on the test's own code alike.
// Tests that change such limits or the port range put them back themselves, as TearDown does not.
class HttpService : public HttpServiceFixture {
  protected:
    // The arguments go into a shell command unchanged, so callers quote the paths among them.
    std::string answers(const std::string& arguments) {
        return std::string(python()) + " " + fixture("answers.py") + " " + arguments;
    }
    // Checks the case's whole answer; the failure message is the difference.
    void expect_answer(const std::string& name) {
        // The script receives the port, the case's name and the www folder under resources_. It
        // reports a mismatch by a non-zero status with the explanation on its output.
        CommandResult result =
            run_command(answers("check " + std::to_string(port_) + " " + name + " " + shell_quoted(resources_ + "www")));
        EXPECT_EQ(result.status, 0) << name << ": " << result.output;
    }
    // curl with its answer's body as output.
    CommandResult curl(const std::string& arguments) { return run_command(curl_command() + arguments); }
    // curl gives up once no byte moved for 30 s (or after 10 minutes), not
    // after a fixed time: a loaded machine only makes it slower.
    static std::string curl_command() { return "curl -sS --speed-limit 1 --speed-time 30 --max-time 600 "; }
    std::string make_clip(const std::string& name, size_t size) {
        std::string bytes(size, '\0');
        // The i / 977 term shifts the pattern every 977 bytes, so a lost, repeated or misplaced
        // piece shows up in a comparison. Byte 1 is 131, byte 2 is 262 & 255 = 6, and byte 977 is
        // 244 where the product alone would give 243.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
        std::string path = dir_ + "/" + name;
        write_file(path, bytes);
        return path;
    }
};

TEST_F(HttpService, AnswersAreByteExact) {
    start();
    const char* const kCases[] = {
        "put",          "http2",       "head_simple",   "head",       "simple_get",     "index",
        "css",          "sub",         "sub_blank",     "sub_escaped", "percent_end",   "percent_short",
        "percent_hex",  "exact",       "over",          "keep_alive", "up_and_out",     "final_dotdot",
        "dotdot",       "final_dot",   "missing",       "gz_sibling", "symlink",        "no_slash",
        "post_no_length", "post_bad_length", "uri_too_long", "no_colon",     "many_headers",   "few_headers",
        "cookie",
    };
    // One server answers the cases in turn, so a request that upsets it also shows in the cases
    // after it. A mismatch does not end the loop.
    for (const char* name : kCases) expect_answer(name);
}

TEST_F(HttpService, AnswersServiceUnavailableAboveTheDescriptorLimit) {
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free descriptor, which shows where the process's next ones will be
    // numbered.
    int probe = dup(0);
    ASSERT_GE(probe, 0);
    close(probe);
    struct rlimit lowered = saved;
    // With a probe of 5 the limit becomes 45, so descriptors 0 to 44 remain usable while the
    // server starts.
    lowered.rlim_cur = static_cast<rlim_t>(probe + 40);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    start();
    // Raised again at once, because the test has to open descriptors beyond the lowered limit,
    // while the server goes on with the value it read at its start.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    // Fill every descriptor up to the limit read at start, so that the next
    // accepted one lies above it.
    std::vector<int> fillers;
    for (;;) {
        int fd = open("/dev/null", O_RDONLY);
        ASSERT_GE(fd, 0);
        fillers.push_back(fd);
        // open also takes the lowest free number, so once one exceeds probe + 40, everything below
        // is in use. With a probe of 5 the loop ends at 46, which is then closed. The pipe of
        // run_command may take 46 itself, and the accepted connection then simply gets a higher
        // number.
        if (fd > probe + 40) break;
    }
    close(fillers.back());
    fillers.pop_back();
    expect_answer("unavailable");
    for (int fd : fillers) close(fd);
    // With the fillers closed, new connections get low numbers again and are served: the refusal
    // does not outlast the shortage.
    expect_answer("index");
}

TEST_F(HttpService, TakesTheNextPortWhenTheFirstIsBusyAndResumesThere) {
    int busy = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(busy, 0);
    int on = 1;  // as the server's own socket, so that a closed earlier server's port can be taken
    setsockopt(busy, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(15642);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The bind may fail because another server already holds 15642. That serves the test equally
    // well, so the result only picks the failure message.
    bool held = bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(busy, 1) == 0;
    start();
    EXPECT_GT(port_, 15642) << (held ? "15642 was held by the test" : "15642 was held by another server");
    EXPECT_LE(port_, 15676);
    expect_answer("index");
    ASSERT_EQ(http_service_stop(), 0);
    // The server was stopped directly to see the return value, so the flag is cleared by hand;
    // otherwise TearDown would stop it again. A second stop answers -1.
    running_ = false;
    EXPECT_EQ(http_service_stop(), -1);
    int first = port_;
    start();
    EXPECT_GE(port_, first) << "a later start begins at the port last used";
    // Held until here so that the second start cannot find 15642 free. The check above allows a
    // higher port than the first, since another process may have taken that one in between.
    close(busy);
}

TEST_F(HttpService, RefusesBadArgumentsAndARangeWithoutFreePort) {
    EXPECT_EQ(http_service_start(nullptr, resources_.c_str(), resources_.c_str()), -1);
    EXPECT_EQ(http_service_set_address("not an address"), -1);
    int held = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the kernel picks a free one. getsockname then reads it back, and a
    // range of just that port leaves the server nothing to bind.
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(held, 1), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
    int port = ntohs(address.sin_port);
    ASSERT_EQ(http_service_set_port_range(port, port), 0);
    EXPECT_EQ(http_service_start((dir_ + "/").c_str(), resources_.c_str(), (dir_ + "/up/").c_str()), -1);
    // Puts the range back to 15642 to 15676 for the tests that follow. The starts here bypass
    // start(), so running_ stays false and TearDown has nothing to stop.
    ASSERT_EQ(http_service_set_port_range(15642, 15676), 0);
    close(held);
}

// Once jumping, every reading is 61 seconds past the one before, so that
// whatever a connection did last, the first look after its next wait finds
// it idle for too long.
std::atomic<bool> g_clock_jumping{false};
// Counts the readings made while jumping: the first three add 61, 122 and 183 seconds to the real
// time. Atomic, as is the flag, because the server reads the clock while the test switches the
// jumping on.
std::atomic<time_t> g_clock_jumps{0};
time_t test_clock() { return time(nullptr) + (g_clock_jumping ? 61 * ++g_clock_jumps : 0); }

TEST_F(HttpService, ClosesIdleConnectionsAfterSixtySecondsAndDropsTheirBrowserUploads) {
    g_clock_jumping = false;
    http_service_set_clock(test_clock);
    start();
    // An idle request that never ends its header block, accepted before the upload.
    int idle = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The 16 bytes are the request line with its line end. The blank line that would close the
    // header block is not sent, so the server keeps waiting.
    ASSERT_EQ(send(idle, "GET / HTTP/1.0\r\n", 16, 0), 16);
    // A browser upload that stops in the middle of its file.
    int upload = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(upload, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    std::string body = "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"late.mp4\"\r\n"
                       "Content-Type: video/mp4\r\n\r\n" + std::string(1000, 'v');
    // The form promises 5000 bytes but carries 1100, 100 of part header and 1000 of data, so the
    // upload stays open without an end boundary.
    std::string request = "POST /upload HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n"
                          "Content-Length: 5000\r\n\r\n" + body;
    ASSERT_EQ(send(upload, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    ASSERT_TRUE(EventLog::get().wait_for_event(HTTP_UPLOAD_NEW, "late.mp4"));
    EXPECT_FALSE(file_exists(uploads_ + "late.mp4")) << "a form's data has a temporary name until its end";
    EXPECT_EQ(folder_names(uploads_).size(), 1u);
    // Jumping starts only after the upload's first event has come; earlier, the server could have
    // closed the connection before there was an upload to drop.
    g_clock_jumping = true;
    ASSERT_TRUE(EventLog::get().wait_for_event(HTTP_UPLOAD_FAILED, "late.mp4"));
    // Both sent their request line: each learns why it ends, then is closed.
    for (int fd : {idle, upload}) {
        std::string answer;
        char chunk[4096];
        // The answer may arrive in pieces. recv returns 0 once the server has closed the
        // connection, so leaving the loop also shows that the close followed the answer.
        for (ssize_t got; (got = recv(fd, chunk, sizeof(chunk), 0)) > 0;) answer.append(chunk, static_cast<size_t>(got));
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.0 408 Request Timeout");
        EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
    }
    EXPECT_FALSE(file_exists(uploads_ + "late.mp4"));
    EXPECT_TRUE(folder_names(uploads_).empty()) << "the temporary file goes with the upload";
    std::vector<int> codes = event_codes(EventLog::get().of("late.mp4"));
    EXPECT_EQ(codes.front(), HTTP_UPLOAD_NEW);
    EXPECT_EQ(codes.back(), HTTP_UPLOAD_FAILED);
    close(idle);
    close(upload);
}

TEST_F(HttpService, StoresAFormUploadAndRefusesTheSameNameAgain) {
    start();
    std::string clip = make_clip("clip.mp4", 300000);
    // An empty Expect header keeps curl from asking for 100 Continue, so the body follows at once.
    // The repeats below ask for it, which lets the server refuse before the body is sent.
    CommandResult sent = curl("-H 'Expect:' -F file=@" + shell_quoted(clip) + " " + base_ + "/upload");
    ASSERT_EQ(sent.status, 0) << sent.output;
    EXPECT_EQ(sent.output, "");
    EXPECT_EQ(run_command("cmp " + shell_quoted(clip) + " " + shell_quoted(uploads_ + "clip.mp4")).status, 0);
    std::vector<RecordedEvent> events = EventLog::get().of("clip.mp4");
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(event_codes(events).front(), HTTP_UPLOAD_NEW);
    EXPECT_EQ(event_codes(events).back(), HTTP_UPLOAD_FINISHED);
    EXPECT_EQ(events.front().recv_size, 0u);
    EXPECT_EQ(events.back().recv_size, events.back().file_size);
    EXPECT_GT(events.back().file_size, 300000u) << "the total is the form's Content-Length";
    EXPECT_EQ(events.back().kind, HTTP_UPLOAD_FORM);

    // The refusals come before the body: curl waits for them.
    CommandResult again = curl("-H 'Expect: 100-continue' -F file=@" + shell_quoted(clip) + " " + base_ + "/upload");
    EXPECT_EQ(again.output, "25604");
    // Shortens the stored file behind the server's back. With the whole clip stored the answer was
    // 25604; with 1234 bytes stored it becomes 25607 and names that size.
    write_file(uploads_ + "clip.mp4", read_file(clip).substr(0, 1234));
    CommandResult shorter = curl("-H 'Expect: 100-continue' -F file=@" + shell_quoted(clip) + " " + base_ + "/upload");
    EXPECT_EQ(shorter.output, "25607, received bytes=1234");
    EXPECT_EQ(read_file(uploads_ + "clip.mp4").size(), 1234u) << "a refusal leaves the stored file alone";
}

TEST_F(HttpService, KeepsExactlyTheFilePartOfAForm) {
    start();
    // The script prints the payload it will place in the form. run_command appends by length, so
    // zero bytes in it survive.
    std::string data = run_command(answers("form-data")).output;
    ASSERT_FALSE(data.empty());
    struct Case {
        const char* kind;
        const char* answer;  // the status line, or "closed"
        bool stored;
        int last_event;  // -1: none
    };
    // A complete form is stored. One without its closing boundary fails after the upload was
    // opened, so a failed event follows and no file remains. One without a file name ends with the
    // connection closed and no event at all.
    const Case kCases[] = {
        {"closed", "HTTP/1.0 200 OK", true, HTTP_UPLOAD_FINISHED},
        {"unclosed", "HTTP/1.0 400 Bad Request", false, HTTP_UPLOAD_FAILED},
        {"no_filename", "closed", false, -1},
    };
    for (const Case& c : kCases) {
        EventLog::get().clear();
        // The file and events of the previous case are removed so that each case is judged alone:
        // a form.mp4 left from the first would get the second refused for its name.
        unlink((uploads_ + "form.mp4").c_str());
        CommandResult sent = run_command(answers("form " + std::to_string(port_) + " " + c.kind));
        EXPECT_EQ(sent.output, std::string(c.answer) + "\n") << c.kind;
        EXPECT_EQ(file_exists(uploads_ + "form.mp4"), c.stored) << c.kind;
        if (c.stored) {
            // Compared with == inside EXPECT_TRUE so that a mismatch does not print the whole
            // binary content.
            EXPECT_TRUE(read_file(uploads_ + "form.mp4") == data) << c.kind << ": the part's data only";
        }
        std::vector<RecordedEvent> events = EventLog::get().of("form.mp4");
        if (c.last_event < 0) {
            EXPECT_TRUE(events.empty()) << c.kind;
        } else {
            ASSERT_FALSE(events.empty()) << c.kind;
            EXPECT_EQ(events.back().event, c.last_event) << c.kind;
        }
    }
}

TEST_F(HttpService, AFailedWriteRefusesTheUploadAndDropsABrowserUpload) {
    // Files of this process may not grow past 64 KiB: the upload's write fails.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Written before the limit is lowered, since the test's own 200000-byte file would otherwise
    // be cut at 65536 too.
    std::string clip = make_clip("grow.mp4", 200000);
    start();
    struct rlimit small = saved;
    // With SIGXFSZ ignored, a write beyond the limit fails with an error instead of killing the
    // process. Only the soft limit is lowered, so it can be raised again.
    small.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    CommandResult raw = curl("-w ' %{http_code}' -H 'Expect:' -b KEY=w -T " + shell_quoted(clip) + " -X POST " +
                             base_ + "/grow.mp4");
    CommandResult form = curl("-w ' %{http_code}' -H 'Expect:' -F " +
                              shell_quoted("file=@" + clip + ";filename=grown.mp4") + " " + base_ + "/upload");
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    // curl prints the body, 25605, and -w adds the blank and the HTTP status, 400.
    EXPECT_EQ(raw.output, "25605 400");
    EXPECT_EQ(form.output, "25605 400");
    EXPECT_EQ(event_codes(EventLog::get().of("grow.mp4")).back(), HTTP_UPLOAD_WRITE_FAILED);
    EXPECT_EQ(event_codes(EventLog::get().of("grown.mp4")).back(), HTTP_UPLOAD_WRITE_FAILED);
    // The raw upload keeps the 65536 bytes that fitted, whereas the form upload under the other
    // name leaves nothing.
    EXPECT_EQ(read_file(uploads_ + "grow.mp4"), read_file(clip).substr(0, 65536)) << "kept for a resume";
    EXPECT_FALSE(file_exists(uploads_ + "grown.mp4"));
}

TEST_F(HttpService, ResumesACutRawUploadWithContentRange) {
    start();
    std::string clip = make_clip("raw.mp4", 1 << 20);
    // The script is told to cut the upload at 1 << 19, or 524288, of the clip's 1048576 bytes.
    CommandResult cut = run_command(answers("raw-cut " + std::to_string(port_) + " raw.mp4 " + shell_quoted(clip) + " " +
                                            std::to_string(1 << 19)));
    ASSERT_EQ(cut.status, 0) << cut.output;
    // The server notices the cut on its own thread, so the file's size is read only after the
    // failed event.
    ASSERT_TRUE(EventLog::get().wait_for_event(HTTP_UPLOAD_FAILED, "raw.mp4")) << "the answer: " << cut.output;
    EXPECT_EQ(read_file(uploads_ + "raw.mp4").size(), size_t{1} << 19) << "a raw upload keeps its partial file";

    std::string rest = dir_ + "/rest.bin";
    write_file(rest, read_file(clip).substr(1 << 19));
    // Sent again whole without Content-Range: the stored size comes back.
    CommandResult plain = curl("-H 'Expect: 100-continue' -b KEY=abc -T " + shell_quoted(clip) + " -X POST " + base_ +
                               "/raw.mp4");
    EXPECT_EQ(plain.output, "25607, received bytes=524288");
    // The range starts at the stored size, 524288, and its last position is inclusive, so the body
    // holds the remaining 524288 bytes. The name still counts as unfinished in EventLog, because
    // the failed event did not remove it.
    CommandResult resumed = curl("-i -H 'Expect:' -b KEY=abc -H 'Content-Range: bytes 524288-1048575/1048576' -T " +
                                 shell_quoted(rest) + " -X POST " + base_ + "/raw.mp4");
    ASSERT_EQ(resumed.status, 0) << resumed.output;
    EXPECT_NE(resumed.output.find("HTTP/1.0 200 OK\r\n"), std::string::npos) << resumed.output;
    EXPECT_NE(resumed.output.find("\r\nCookie: KEY=abc\r\n"), std::string::npos) << resumed.output;
    EXPECT_EQ(run_command("cmp " + shell_quoted(clip) + " " + shell_quoted(uploads_ + "raw.mp4")).status, 0);
    std::vector<RecordedEvent> events = EventLog::get().of("raw.mp4");
    std::vector<int> codes = event_codes(events);
    // Keeps the codes from the first resumed event on. Without one the vector is empty, and the
    // check below compares -1 instead of calling back() on it.
    std::vector<int> resumed_codes(std::find(codes.begin(), codes.end(), HTTP_UPLOAD_RESUMED), codes.end());
    EXPECT_EQ(codes.front(), HTTP_UPLOAD_NEW);
    EXPECT_EQ(resumed_codes.size() >= 2 ? resumed_codes.back() : -1, HTTP_UPLOAD_FINISHED);
    for (const RecordedEvent& e : events) {
        if (e.event != HTTP_UPLOAD_RESUMED) continue;
        EXPECT_EQ(e.file_size, 1u << 20) << "the stored size plus the Content-Length";
        EXPECT_EQ(e.recv_size, 1u << 19);
        EXPECT_EQ(e.kind, HTTP_UPLOAD_RAW);
    }
}

TEST_F(HttpService, CutsLongNamesAndRefusesUnusableOnes) {
    start();
    std::string clip = make_clip("small.mp4", 5000);
    std::string chinese = "\xe8\xa7\x86\xe9\xa2\x91";  // two 3-byte characters
    std::string long_name;
    while (long_name.size() < 296) long_name += chinese;
    // The loop stops at 300 bytes, 50 copies of 6. Cutting at 296 leaves 98 whole characters and 2
    // bytes of the next, and the extension brings the name back to 300.
    long_name = long_name.substr(0, 296) + ".mp4";  // 300 bytes, cut inside a character
    CommandResult stored = curl("-H 'Expect:' -F " + shell_quoted("file=@" + clip + ";filename=" + long_name) + " " +
                                base_ + "/upload");
    EXPECT_EQ(stored.output, "");
    // 249 bytes of characters and 4 of extension make 253; one more 3-byte character would make
    // 256. The cut keeps the extension and splits no character.
    std::string expected = long_name.substr(0, 249) + ".mp4";  // 83 whole characters + ".mp4"
    EXPECT_TRUE(file_exists(uploads_ + expected)) << run_command("ls " + shell_quoted(uploads_)).output;

    struct Case {
        const char* label;
        std::string curl_arguments;
    };
    const Case kRefused[] = {
        {"300 bytes without a dot", "-F " + shell_quoted("file=@" + clip + ";filename=" + std::string(300, 'n'))},
        {"a parent path", "--path-as-is -b KEY=k -T " + shell_quoted(clip) + " -X POST"},
        {"a leading dot", "-F " + shell_quoted("file=@" + clip + ";filename=.hidden.mp4")},
    };
    for (const Case& c : kRefused) {
        // The parent path is a raw upload and needs its own URL; the others are forms.
        // --path-as-is stops curl from folding the /../ away before sending.
        std::string url = base_ + (std::string(c.label) == "a parent path" ? "/../x" : "/upload");
        CommandResult refused = curl("-H 'Expect: 100-continue' " + c.curl_arguments + " " + url);
        EXPECT_EQ(refused.output, "25605") << c.label;
    }
    // Seen from uploads_, ../x is up/x, so a file there would mean that the name had led out of
    // the upload folder.
    EXPECT_FALSE(file_exists(dir_ + "/up/x"));
    EXPECT_FALSE(file_exists(uploads_ + ".hidden.mp4"));
}

std::atomic<uint64_t> g_blocks_available{0};
// The path is ignored. Blocks of 1024 bytes make g_blocks_available a count of KiB, and the
// variable is atomic because the server reads it while the test sets it.
int test_volume(const char*, uint64_t* block_size, uint64_t* blocks_available) {
    *block_size = 1024;
    *blocks_available = g_blocks_available.load();
    return 0;
}

TEST_F(HttpService, NeedsTheUploadPlusOneHundredMegabytesOfFreeSpace) {
    http_service_set_volume_query(test_volume);
    start();
    std::string clip = make_clip("space.mp4", 40960);  // 40 KiB
    // In KiB: 40 for the clip and 102400 for 100 MiB, together 102440. The cases try 102439, which
    // is refused, and 102440, which is accepted, so the bound itself is enough.
    const uint64_t needed_kib = 40 + 102400;
    struct Case {
        uint64_t free_kib;
        const char* answer;
    };
    const Case kCases[] = {{needed_kib - 1, "25603"}, {needed_kib, ""}};
    int round = 0;
    for (const Case& c : kCases) {
        g_blocks_available = c.free_kib;
        std::string name = "space" + std::to_string(round++) + ".mp4";
        // Sent raw because the Content-Length is then exactly 40960; a form's framing would add to
        // it and move the limit.
        CommandResult answer = curl("-H 'Expect: 100-continue' -b KEY=s -T " + shell_quoted(clip) + " -X POST " + base_ +
                                    "/" + name);
        EXPECT_EQ(answer.output, c.answer) << c.free_kib << " KiB free";
        EXPECT_EQ(file_exists(uploads_ + name), c.answer[0] == '\0') << c.free_kib << " KiB free";
    }
}

TEST_F(HttpService, ResumesAOneGibibyteRawUploadWithTheSameDigest) {
    start();
    const uint64_t size = uint64_t{1} << 30;
    // The source and the upload, and the room the server keeps free.
    struct statvfs volume;
    ASSERT_EQ(statvfs(dir_.c_str(), &volume), 0);
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
    const uint64_t room = uint64_t{volume.f_frsize} * volume.f_bavail;
    ASSERT_GE(room, 2 * size + (uint64_t{200} << 20)) << "too little free space in " << dir_ << " for two 1 GiB files";
    std::string big = dir_ + "/big.bin";
    // Writes 1024 blocks of 1 MiB that share random content but start with their own 8-byte index,
    // so a block that is swapped or repeated changes the digest.
    CommandResult made = run_command(std::string(python()) + " -c " +
                                     shell_quoted("import os,sys\nblock=os.urandom(1<<20)\nwith open(sys.argv[1],'wb') as f:\n"
                                            " for i in range(1024): f.write(i.to_bytes(8,'little')+block[8:])") +
                                     " " + shell_quoted(big));
    ASSERT_EQ(made.status, 0) << made.output;
    // The cut is at 536883257, off any 1 MiB boundary. tail counts from 1, so half + 1 skips
    // exactly the bytes already sent, and 536858567 remain for the resumed request.
    const uint64_t half = size / 2 + 12345;
    CommandResult cut = run_command(answers("raw-cut " + std::to_string(port_) + " big.bin " + shell_quoted(big) + " " +
                                            std::to_string(half)));
    ASSERT_EQ(cut.status, 0) << cut.output;
    // A refusal (25603: the volume has too little room) raises no event.
    ASSERT_TRUE(EventLog::get().wait_for_event(HTTP_UPLOAD_FAILED, "big.bin")) << "the answer: " << cut.output;
    // The rest streams from a pipe: curl sends it as is under the given Content-Length.
    CommandResult resumed = run_command("tail -c +" + std::to_string(half + 1) + " " + shell_quoted(big) +
                                        " | " + curl_command() + "-H 'Expect:' -H 'Transfer-Encoding:' -b KEY=big -H 'Content-Range: bytes " +
                                        std::to_string(half) + "-' -H 'Content-Length: " + std::to_string(size - half) +
                                        "' -T - -X POST " + base_ + "/big.bin");
    // The status of a pipeline is that of its last command, here curl. The empty Transfer-Encoding
    // header in it turns off the chunked sending curl would use for standard input.
    ASSERT_EQ(resumed.status, 0) << resumed.output;
    std::string digests = run_command("sha1sum " + shell_quoted(big) + " " + shell_quoted(uploads_ + "big.bin") +
                                      " | cut -d' ' -f1").output;
    // Two SHA-1 digests of 40 hex digits, each with a line end, make 82 characters; the second
    // starts at 41. A missing file would give a shorter output and stop the test here.
    ASSERT_EQ(digests.size(), 82u) << digests;
    EXPECT_EQ(digests.substr(0, 40), digests.substr(41, 40));
    std::vector<RecordedEvent> events = EventLog::get().of("big.bin");
    EXPECT_EQ(event_codes(events).back(), HTTP_UPLOAD_FINISHED);
    // After a resume the received size covers the whole file, including the part stored before the
    // cut.
    EXPECT_EQ(events.back().recv_size, size);
}

}  // namespace
