// The web view against a loopback HTTP server (web_server.py) serving the
// pages under fixtures/web and the images of make_images.py: links, a
// redirect, an error page, a refused custom-scheme link, history, stop,
// local files, typed data and the page as drawn; the HTML reader and the
// address resolution on their own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include "host/ui/driver.h"
#include "host/ui/html_reader.h"
#include "host/ui/renderer.h"
#include "host/ui/web_url.h"
#include "host/ui/web_view.h"
#include "support/checked_snapshot.h"

namespace ui {
namespace {

// The server on a free port, serving a fresh copy of the fixture pages.
class WebServer {
public:
    // Order matters here: the pages and images must be in root_ before the server starts, and the
    // constructor returns with ok() true and a port once the server's first output line has been
    // read, so url() works from then on.
    WebServer() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/ui_web_view_test.XXXXXX";
        root_ = mkdtemp(tmpl);
        for (const auto& e : std::filesystem::directory_iterator(std::string(VOD_TEST_DATA_DIR) + "/web"))
            std::filesystem::copy_file(e.path(), root_ + "/" + e.path().filename().string());
        // The command goes through the shell, so the single quotes keep a path with spaces in one
        // argument.
        std::string images = "/usr/bin/python3 '" + std::string(VOD_TEST_DATA_DIR) + "/make_images.py' '" + root_ + "'";
        ok_ = std::system(images.c_str()) == 0;
        int out[2];
        if (!ok_ || pipe(out) != 0) return;
        std::string script = std::string(VOD_TEST_DATA_DIR) + "/web_server.py";
        pid_ = fork();
        if (pid_ == 0) {
            // The kernel sends the child SIGTERM when its parent dies, and the setting outlives
            // the exec, so a test run that crashes before the destructor leaves no server behind.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The server's standard output becomes the pipe; that is how its port line reaches the
            // parent.
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execlp("python3", "python3", script.c_str(), "--root", root_.c_str(), static_cast<char*>(nullptr));
            // Reached when execlp fails. _exit skips the exit handlers and buffered output the
            // child inherited from the test process. The pipe then closes without a line, so the
            // parent parses an empty string and ok_ turns false.
            _exit(127);
        }
        // The parent has to drop its own write end: while it stays open, the read below would
        // never see the end of the pipe if the child died, and would block for good.
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        // "PORT 43121" converts one field and sets port_ to 43121. An empty or different line
        // converts none, so ok_ becomes false and SetUp fails each test.
        ok_ = sscanf(line.c_str(), "PORT %d", &port_) == 1 && port_ > 0;
    }
    // The child is stopped and reaped first, so the server is gone before the directory it serves
    // is removed.
    ~WebServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove_all(root_);
    }
    bool ok() const { return ok_; }
    // url("") gives the bare origin with no slash at the end, which the tests put in
    // Recorder::strip.
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::string file(const std::string& name) const { return file_url(root_ + "/" + name); }
    // The paths (with queries) asked for so far.
    std::vector<std::string> requests() const {
        // The log is read afresh on each call and covers the server's whole life, earlier tests
        // included. A test that wants its own requests notes the size first and looks at what
        // follows. A log that does not exist yet gives an empty list.
        std::ifstream in(root_ + "/requests.log");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

private:
    std::string root_;
    // -1 means no child was started. The destructor signals only a positive value, which matters
    // because kill with -1 would address every process the user may signal.
    pid_t pid_ = -1;
    int port_ = 0;
    bool ok_ = false;
};

// Writes down the delegate's calls; refuses the schemes it is told to.
class Recorder : public WebViewDelegate {
public:
    // All the delegate methods append to this one list, so a test can compare the order of
    // questions, starts and ends and not just their number.
    std::vector<std::string> calls;
    std::vector<std::string> refused{"vodvistel:"};  // addresses starting so are refused
    std::string strip;  // taken off the front of addresses written down
    std::string load_on_fail;  // loaded (once) from the next failure report
    // Counts finishes and failures together and is never reset, so waitForEnds takes a running
    // total. A load refused before it starts adds nothing.
    int ends = 0;

    // The port differs from run to run. With the server's origin as strip, its index page is
    // written as /index.html and the expected lists can be constants; other addresses, and all of
    // them when strip is empty, are written whole.
    std::string shorter(const std::string& url) const {
        return !strip.empty() && url.rfind(strip, 0) == 0 ? url.substr(strip.size()) : url;
    }
    // The question is written down whether or not it is refused, so refused addresses appear in
    // the list too. The match is on the front of the full address, not of the shortened one.
    bool webViewShouldStartLoadWithRequest(WebView&, const URLRequest& r, WebViewNavigationType type) override {
        bool refuse = std::any_of(refused.begin(), refused.end(), [&](const std::string& r0) { return r.url.rfind(r0, 0) == 0; });
        calls.push_back(std::string("should ") + shorter(r.url) + " " + navigation_type_name(type) + (refuse ? " refused" : ""));
        return !refuse;
    }
    void webViewDidStartLoad(WebView&) override { calls.push_back("start"); }
    void webViewDidFinishLoad(WebView& w) override {
        // This is the address the view holds at the finish, so after a redirect it is the final
        // one and not the one first asked for.
        calls.push_back("finish " + shorter(w.request().url));
        ++ends;
    }
    void webViewDidFailLoadWithError(WebView& w, const WebError& e) override {
        calls.push_back("fail " + std::to_string(int(e.code)));
        ++ends;
        // exchange empties load_on_fail before loadRequest runs, so a failure reported from inside
        // that call finds it empty and does not start the same load again.
        if (!load_on_fail.empty()) w.loadRequest(URLRequest::requestWithURL(std::exchange(load_on_fail, "")));
    }
};

// A web view in a window of its own, with a recorder as delegate, made anew for each test. Members
// are destroyed in reverse order, so the driver outlives the references held here to the view and
// the recorder.
struct Page {
    Driver driver;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    // The view is 320 by 460 points with its top at 20; the pixel rows and the drawn band checked
    // further down rest on these numbers.
    std::shared_ptr<WebView> web = std::make_shared<WebView>(Rect(0, 20, 320, 460));

    Page() {
        web->setDelegate(recorder);
        driver.window().addSubview(web);
    }

    // Runs the loop until the delegate has heard of that many ends in all (10 s at most).
    bool waitForEnds(int count) {
        std::mutex mu;
        std::condition_variable cv;
        bool done = false;
        // If the expected end never comes, the loop would not return by itself, so a second thread
        // stops it after the time limit.
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(mu);
            // wait_for returns the predicate's value, so stop() is called only when the time ran
            // out with done still false. The predicate also covers a notify sent before this
            // thread began to wait, and spurious wakeups.
            if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) driver.loop().stop();
        });
        // The comparison is "at least", because ends reported before the wait began are already in
        // the count.
        driver.loop().run_until([&] { return recorder->ends >= count; });
        {
            // Setting done under the mutex keeps the change from falling between the watchdog's
            // check and its sleep, where the notify would be lost and the join would last the full
            // ten seconds.
            std::lock_guard<std::mutex> lock(mu);
            done = true;
        }
        cv.notify_one();
        // The thread uses mu, cv and done by reference, so it must have ended before they go out
        // of scope.
        watchdog.join();
        // Work still posted is run before the caller looks at the page.
        driver.runPosted();
        return recorder->ends >= count;
    }
};

class WebViewTest : public ::testing::Test {
protected:
    // One server is shared by all the tests of the suite, so its request log grows from test to
    // test.
    static void SetUpTestSuite() { server_ = new WebServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs against a
    // server without a port.
    void SetUp() override { ASSERT_TRUE(server_->ok()) << "the web server did not start"; }
    static WebServer* server_;
};
WebServer* WebViewTest::server_ = nullptr;

// Finds the first link whose text matches exactly, or null. A link that wraps still has a plain
// space in its text: "Second page" is found though the page text breaks it over two lines. The
// pointer refers into the view's links, so look it up again after another load.
const WebLink* find_link(const WebView& web, const std::string& text) {
    for (const WebLink& l : web.links())
        if (l.text == text) return &l;
    return nullptr;
}

// Walks one history through each kind of navigation, waiting for one more end at each step so that
// no two loads overlap. The expected list at the end checks the whole sequence of delegate calls
// at once.
TEST_F(WebViewTest, LinksRedirectErrorPageRefusalAndHistoryAskTheDelegateWithTheirTypes) {
    Page p;
    p.recorder->strip = server_->url("");
    p.web->loadRequest(URLRequest::requestWithURL(server_->url("/index.html")));
    ASSERT_TRUE(p.waitForEnds(1));
    EXPECT_EQ(p.web->pageTitle(), "Sample page");
    EXPECT_EQ(p.web->stringByEvaluatingJavaScriptFromString("document.title"), "");
    const WebLink* second = find_link(*p.web, "Second page");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->url, server_->url("/page2.html"));

    ASSERT_TRUE(p.driver.tapLink(*p.web, "Second page"));
    ASSERT_TRUE(p.waitForEnds(2));
    EXPECT_EQ(p.web->request().url, server_->url("/page2.html"));
    EXPECT_TRUE(p.web->canGoBack());
    EXPECT_FALSE(p.web->canGoForward());

    p.web->goBack();
    ASSERT_TRUE(p.waitForEnds(3));
    EXPECT_EQ(p.web->request().url, server_->url("/index.html"));
    EXPECT_TRUE(p.web->canGoForward());
    p.web->goForward();
    ASSERT_TRUE(p.waitForEnds(4));
    // Going back here leaves page2 on the forward list, which the check after the redirect needs:
    // without it canGoForward() would be false anyway.
    p.web->goBack();
    ASSERT_TRUE(p.waitForEnds(5));

    // By address: the redirect, whose final address the page keeps.
    ASSERT_TRUE(p.driver.tapLink(*p.web, server_->url("/redirect?to=/page2.html%3Ffrom%3Dredirect")));
    ASSERT_TRUE(p.waitForEnds(6));
    EXPECT_EQ(p.web->request().url, server_->url("/page2.html?from=redirect"));
    EXPECT_FALSE(p.web->canGoForward());  // a new page drops the forward list
    p.web->goBack();
    ASSERT_TRUE(p.waitForEnds(7));

    ASSERT_TRUE(p.driver.tapLink(*p.web, "Missing page"));
    ASSERT_TRUE(p.waitForEnds(8));
    // The server's error page is loaded and shown like any other, so it is recorded as a finish
    // and not as a failure.
    EXPECT_EQ(p.web->pageTitle(), "Not Found");

    p.web->goBack();
    ASSERT_TRUE(p.waitForEnds(9));
    // Taken before the tap, so that a request made for the refused link would show up in the slice
    // compared below.
    size_t asked = server_->requests().size();
    ASSERT_TRUE(p.driver.tapLink(*p.web, "App link"));
    // A refused link brings no start and no end, so there is nothing to wait for; the tenth end
    // belongs to the reload.
    EXPECT_FALSE(p.web->isLoading());
    EXPECT_EQ(p.web->request().url, server_->url("/index.html"));
    p.web->reload();
    ASSERT_TRUE(p.waitForEnds(10));
    // The refused link asked nothing of the server; the reload asked the page and its two images again.
    std::vector<std::string> all = server_->requests();
    std::vector<std::string> after(all.begin() + long(asked), all.end());
    // The page itself must come first, as its images are known only once it has been read, so the
    // sort leaves the first element in place.
    if (after.size() > 1) std::sort(after.begin() + 1, after.end());  // the images come in any order
    EXPECT_EQ(after, (std::vector<std::string>{"/index.html", "/anim.gif", "/plain.png"}));

    // The redirect asks the delegate a second time, with type "other", but brings no second
    // "start". Its one finish carries the final address.
    std::vector<std::string> expected = {
        "should /index.html other", "start", "finish /index.html",
        "should /page2.html link clicked", "start", "finish /page2.html",
        "should /index.html back/forward", "start", "finish /index.html",
        "should /page2.html back/forward", "start", "finish /page2.html",
        "should /index.html back/forward", "start", "finish /index.html",
        "should /redirect?to=/page2.html%3Ffrom%3Dredirect link clicked", "start",
        "should /page2.html?from=redirect other", "finish /page2.html?from=redirect",
        "should /index.html back/forward", "start", "finish /index.html",
        "should /missing.html link clicked", "start", "finish /missing.html",
        "should /index.html back/forward", "start", "finish /index.html",
        "should vodvistel://http//127.0.0.1/x link clicked refused",
        "should /index.html reload", "start", "finish /index.html",
    };
    EXPECT_EQ(p.recorder->calls, expected);
}

// Ends are counted across all the steps: one for the stop, two for the interrupted load and its
// successor, two for the load started by the delegate, and one for each redirect.
TEST_F(WebViewTest, StopAndANewLoadEndTheLoadUnderWayAsCancelledAndNothingOfItComesLater) {
    Page p;
    p.recorder->strip = server_->url("");
    p.web->loadRequest(URLRequest::requestWithURL(server_->url("/hold")));
    EXPECT_TRUE(p.web->isLoading());
    p.web->stopLoading();
    EXPECT_FALSE(p.web->isLoading());
    p.web->stopLoading();  // nothing under way: nothing to tell

    p.web->loadRequest(URLRequest::requestWithURL(server_->url("/hold")));
    // Called without running the loop in between, so the first load is surely still under way. The
    // delegate is asked about the new load before the old one is reported cancelled, and the new
    // "start" comes after that report.
    p.web->loadRequest(URLRequest::requestWithURL(server_->url("/page2.html")));
    ASSERT_TRUE(p.waitForEnds(3));
    EXPECT_EQ(p.web->pageTitle(), "Page two");
    EXPECT_FALSE(p.web->canGoBack());  // stopped loads leave no entry

    // A load the delegate starts on hearing of the cancel wins over the one that interrupted.
    p.web->loadRequest(URLRequest::requestWithURL(server_->url("/hold")));
    // Armed just before the interrupting load. The cancel report then loads page2 from inside the
    // delegate, so index.html is asked about but gets neither a start nor an end of its own.
    p.recorder->load_on_fail = server_->url("/page2.html?again");
    p.web->loadRequest(URLRequest::requestWithURL(server_->url("/index.html")));
    ASSERT_TRUE(p.waitForEnds(5));
    EXPECT_EQ(p.web->request().url, server_->url("/page2.html?again"));
    EXPECT_FALSE(p.web->isLoading());

    // A redirect the delegate refuses ends the load as interrupted; one to
    // a local file fails without asking.
    p.recorder->refused = {server_->url("/page2")};
    p.web->loadRequest(URLRequest::requestWithURL(server_->url("/redirect?to=/page2.html")));
    ASSERT_TRUE(p.waitForEnds(6));
    p.web->loadRequest(URLRequest::requestWithURL(server_->url("/redirect?to=file:///etc/passwd")));
    ASSERT_TRUE(p.waitForEnds(7));
    // Both failed loads leave the page shown before them in place, with its address and title.
    EXPECT_EQ(p.web->request().url, server_->url("/page2.html?again"));
    EXPECT_EQ(p.web->pageTitle(), "Page two");

    // The refused redirect has a second "should" line before its failure; the one to a local file
    // has none, because the view turns it down itself.
    std::vector<std::string> expected = {
        "should /hold other", "start", "fail -999",
        "should /hold other", "start", "should /page2.html other", "fail -999", "start", "finish /page2.html",
        "should /hold other", "start", "should /index.html other", "fail -999",
        "should /page2.html?again other", "start", "finish /page2.html?again",
        "should /redirect?to=/page2.html other", "start", "should /page2.html other refused", "fail 102",
        "should /redirect?to=file:///etc/passwd other", "start", "fail -1002",
    };
    EXPECT_EQ(p.recorder->calls, expected);
}

TEST_F(WebViewTest, LocalHelpFileBlankPageTypedDataAndUnsupportedAddresses) {
    Page p;
    p.web->loadRequest(URLRequest::requestWithURL(server_->file("help.htm")));
    ASSERT_TRUE(p.waitForEnds(1));
    // No strip is set in this test, so addresses are written down in full.
    EXPECT_EQ(p.recorder->calls.back(), "finish " + server_->file("help.htm"));
    EXPECT_EQ(p.web->pageTitle(), "\u5e38\u89c1\u95ee\u9898\u8bf4\u660e");
    EXPECT_NE(p.web->pageText().find("\u5728\u8be6\u60c5\u9875"), std::string::npos) << p.web->pageText();
    ASSERT_NE(find_link(*p.web, "Next"), nullptr);
    EXPECT_EQ(find_link(*p.web, "Next")->url, server_->file("page2.html"));
    // The GIF of the page plays on the clock.
    ASSERT_EQ(p.web->pageView().imageViews().size(), 1u);
    auto* gif = p.web->pageView().imageViews()[0].get();
    ASSERT_NE(gif, nullptr);
    // The vertical position depends on how the text above is laid out, so it is compared with
    // itself; the left edge and the size are what is checked.
    EXPECT_EQ(gif->frame(), Rect(8, gif->frame().origin.y, 40, 20));
    // Both start with the same number, so the comparison below also fails if displayedImage writes
    // to neither.
    size_t first = 9, later = 9;
    gif->displayedImage(&first);
    p.driver.advance(0.15);
    gif->displayedImage(&later);
    EXPECT_NE(first, later);

    p.web->loadRequest(URLRequest::requestWithURL(server_->file("no_such.htm")));
    ASSERT_TRUE(p.waitForEnds(2));
    EXPECT_EQ(p.recorder->calls.back(), "fail " + std::to_string(int(WebErrorCode::file_does_not_exist)));

    p.web->loadRequest(URLRequest::requestWithURL("about:blank"));
    ASSERT_TRUE(p.waitForEnds(3));
    EXPECT_EQ(p.web->request().url, "about:blank");
    EXPECT_EQ(p.web->pageText(), "");
    EXPECT_TRUE(p.web->canGoBack());

    std::string gif_bytes;
    {
        std::string path = server_->file("anim.gif").substr(7);
        std::ifstream f(path, std::ios::binary);
        gif_bytes.assign(std::istreambuf_iterator<char>(f), {});
    }
    // Raw image bytes with an image type make a page of their own, holding that one image.
    p.web->loadData(gif_bytes, "image/gif", "", "");
    ASSERT_TRUE(p.waitForEnds(4));
    ASSERT_EQ(p.web->pageView().imageViews().size(), 1u);
    auto* shown = p.web->pageView().imageViews()[0].get();
    ASSERT_TRUE(shown && shown->image());
    EXPECT_EQ(shown->image()->frame_count(), 3u);

    // The base address ends in a slash, so page2.html resolves inside /dir/. Nothing is fetched
    // from the base, as the text is given here.
    p.web->loadHTMLString("<p>Go <a href='page2.html'>on</a> or <a href='file:///etc/hostname'>local</a></p>",
                          server_->url("/dir/"));
    ASSERT_TRUE(p.waitForEnds(5));
    ASSERT_NE(find_link(*p.web, "on"), nullptr);
    EXPECT_EQ(find_link(*p.web, "on")->url, server_->url("/dir/page2.html"));
    // A page from a server reaches no local file.
    size_t calls = p.recorder->calls.size();
    ASSERT_TRUE(p.driver.tapLink(*p.web, "local"));
    // The delegate is not even asked: the tap adds no "should" line.
    EXPECT_EQ(p.recorder->calls.size(), calls);
    EXPECT_FALSE(p.web->isLoading());
    p.web->goBack();  // typed data comes back from the history
    ASSERT_TRUE(p.waitForEnds(6));
    EXPECT_EQ(p.web->pageView().imageViews().size(), 1u);

    // With the default list the recorder would refuse this scheme and no end would ever come.
    // Clearing it lets the load reach the view's own check of the scheme.
    p.recorder->refused.clear();
    p.web->loadRequest(URLRequest::requestWithURL("vodvistel://http//127.0.0.1/x"));
    ASSERT_TRUE(p.waitForEnds(7));
    EXPECT_EQ(p.recorder->calls.back(), "fail " + std::to_string(int(WebErrorCode::unsupported_url)));
    // No server is expected on port 1, so the connection is turned down at once and needs no
    // timeout.
    p.web->loadRequest(URLRequest::requestWithURL("http://127.0.0.1:1/refused"));
    ASSERT_TRUE(p.waitForEnds(8));
    EXPECT_EQ(p.recorder->calls.back(), "fail " + std::to_string(int(WebErrorCode::cannot_connect)));
}

TEST_F(WebViewTest, ALinkToAPlaceOnThePageScrollsThereWithoutALoad) {
    Page p;
    std::string html = "<p><a href='#q30'>Question 30</a> <a href='#nowhere'>Nowhere</a> <a href='#end'>End</a></p>";
    // Forty headings with the ids q1 to q40 make the page several screens long, so that question
    // 30 lies well below the first one.
    for (int i = 1; i <= 40; ++i) html += "<h3 id='q" + std::to_string(i) + "'>Question " + std::to_string(i) + "</h3><p>Answer.</p>";
    html += "<a name='end'></a>";
    // The file need not exist: the address is only the base the "#..." links resolve against,
    // which makes them places on this same page.
    std::string base = server_->file("faq.html");
    p.web->loadHTMLString(html, base);
    ASSERT_TRUE(p.waitForEnds(1));
    size_t calls = p.recorder->calls.size();

    ASSERT_TRUE(p.driver.tapLink(*p.web, "Question 30"));
    EXPECT_FALSE(p.web->isLoading());
    // One call more, the "should"; a jump within the page has neither start nor finish.
    EXPECT_EQ(p.recorder->calls.size(), calls + 1);
    EXPECT_EQ(p.recorder->calls.back(), "should " + base + "#q30 link clicked");
    EXPECT_EQ(p.web->request().url, base + "#q30");
    float y = p.web->scrollView().contentOffset().y;
    EXPECT_EQ(y, *p.web->pageView().anchorPosition("q30"));
    EXPECT_GT(y, 1000);
    // The text is drawn in a band around what shows, and shows where it belongs.
    Rect band = p.web->pageView().drawnBand();
    // The band must cover the 460 points in view and may reach at most three screens, 1380 points.
    // Being under half the page height shows that the page is not drawn whole.
    EXPECT_LE(band.min_y(), y);
    EXPECT_GE(band.max_y(), y + 460);
    EXPECT_LE(band.size.height, 3 * 460);
    EXPECT_LT(band.size.height, p.web->pageView().pageHeight() / 2);
    auto bitmap = Renderer::renderWindow(p.driver.window(), 1);
    int dark = 0;  // "Question 30" at the top of the page view
    // At scale 1 a pixel is a point, so rows 20 to 43 are the first 24 points of the view. Of
    // these 2688 pixels more than 50 must be dark, which fails if the band were drawn at the wrong
    // offset and left the place blank.
    for (int py = 20; py < 44; ++py)
        for (int px = 8; px < 120; ++px) dark += (bitmap->pixel(px, py) & 0xff) < 0x80;
    EXPECT_GT(dark, 50);

    // A finger resting on a link highlights it; a drag then cancels the touch and follows nothing.
    p.web->scrollView().setContentOffset(Point{0, 0}, false);
    p.driver.runPosted();
    const WebLink* end = find_link(*p.web, "End");
    ASSERT_NE(end, nullptr);
    // Link rectangles are in the page view's coordinates; converting to a null view gives window
    // coordinates, which touchDown takes.
    Point at = p.web->pageView().convertPointToView(Point{end->rects[0].mid_x(), end->rects[0].mid_y()}, nullptr);
    TouchSet t = p.driver.touchDown({at});
    EXPECT_TRUE(p.web->pageView().linkHighlights().empty());  // the content-touch delay
    // Long enough to pass the delay, after which the touch reaches the page and the link lights
    // up.
    p.driver.advance(0.2);
    ASSERT_EQ(p.web->pageView().linkHighlights().size(), 1u);
    // Forty points of movement turn the touch into a scroll, which takes it away from the link.
    p.driver.touchMove(t, {Point{at.x, at.y + 40}});
    EXPECT_TRUE(p.web->pageView().linkHighlights().empty());
    p.driver.touchUp(t);
    ASSERT_TRUE(p.driver.settle());
    // Still the address of the earlier jump, so lifting the finger did not follow "End".
    EXPECT_EQ(p.web->request().url, base + "#q30");

    // A name the page lacks moves nothing; the end stops at the last offset.
    p.web->scrollView().setContentOffset(Point{0, 0}, false);
    ASSERT_TRUE(p.driver.tapLink(*p.web, "Nowhere"));
    EXPECT_EQ(p.web->scrollView().contentOffset().y, 0);
    ASSERT_TRUE(p.driver.tapLink(*p.web, "End"));
    // The anchor comes after the last answer, and scrolling it to the top of the view would run
    // past the end of the page, so the offset is held at the maximum.
    EXPECT_EQ(p.web->scrollView().contentOffset().y, p.web->scrollView().maximumContentOffset().y);
    // The one end is that of the first load: none of the jumps loaded anything.
    EXPECT_EQ(p.recorder->ends, 1);
}

TEST_F(WebViewTest, LoadedPageDrawsHeadingsChineseTextUnderlinedLinksAndImages) {
    Page p;
    p.web->loadRequest(URLRequest::requestWithURL(server_->url("/index.html")));
    ASSERT_TRUE(p.waitForEnds(1));
    std::string text = p.web->pageText();
    EXPECT_EQ(text.find("no script runs"), std::string::npos);
    EXPECT_NE(text.find("Shown without script"), std::string::npos);
    // The line break inside "Second page" is where the text wraps, which is why the link has two
    // rectangles below.
    EXPECT_NE(text.find("A first paragraph with bold words and a Second\npage link."), std::string::npos) << text;

    // The Chinese paragraph wraps at the width: 14-point ideographs, 21 to a 304-point line.
    const std::string para = "\u8fd9\u662f\u4e00\u4e2a";
    size_t at = text.find(para);
    ASSERT_NE(at, std::string::npos);
    size_t nl = text.find('\n', at);
    // 21 characters of 14 points take 294 points and a 22nd would make 308, more than the 304 left
    // between the margins of 320. Each takes three bytes in UTF-8, so the line is 63 bytes long.
    EXPECT_EQ(text.substr(at, nl - at).size(), 21u * 3) << text.substr(at, nl - at);

    // A link has a rectangle on each line it covers; the scroll view's content holds the page.
    const WebLink* second = find_link(*p.web, "Second page");
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->rects.size(), 2u);
    EXPECT_EQ(second->rects[1].origin.x, WebPageView::kMargin);
    EXPECT_GT(second->rects[1].origin.y, second->rects[0].origin.y);
    EXPECT_EQ(p.web->scrollView().contentSize().height, p.web->pageView().pageHeight());
    EXPECT_EQ(p.web->subviews().front().get(), &p.web->scrollView());
    std::string dump = p.driver.dump();
    EXPECT_NE(dump.find("UIWebView"), std::string::npos);
    EXPECT_NE(dump.find("url \"" + server_->url("/index.html") + "\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("page \"Sample page\" 4 links"), std::string::npos) << dump;

    // Drawn at scale 2, so window points are doubled to find a pixel.
    auto bitmap = Renderer::renderWindow(p.driver.window(), 2);
    // The link's underline is blue; the image is its green.
    Rect r = p.web->pageView().convertRectToView(second->rects[0], nullptr);
    // Samples halfway along the link's first line, 1.5 points above its lower edge, where the
    // underline runs.
    uint32_t under = bitmap->pixel(int(2 * r.mid_x()), int(2 * (r.max_y() - 1.5f)));
    // The low byte of a pixel is blue and bits 16 to 23 are red, so this wants strong blue with
    // little red, which neither black text nor a white ground would give.
    EXPECT_GT(under & 0xff, 0xc0u) << std::hex << under;
    EXPECT_LT((under >> 16) & 0xff, 0x40u) << std::hex << under;
    View* image = nullptr;
    for (const auto& v : p.web->pageView().imageViews())
        if (v->frame().size.width == 64) image = v.get();
    ASSERT_NE(image, nullptr);
    Rect ir = image->convertRectToView(image->bounds(), nullptr);
    EXPECT_EQ(bitmap->pixel(int(2 * ir.mid_x()), int(2 * ir.mid_y())), 0xff00ff00u);
    EXPECT_NE(vod_test::CheckedSnapshot(p.driver.window(), *bitmap, 2, "web_page"), "");
}

// Writes a document as short text, one line for each block, so a case can be compared as a string.
// A bold link reads *<x.html>{page}: marks, then address, then text in braces, which make spaces
// at the edges visible. A break is "|".
std::string blocks(const HtmlDocument& doc) {
    // Indexed by the kind's integer value, so the order must follow that of the enumeration.
    static const char* kinds[] = {"p", "h", "li", "pre", "hr"};
    std::string out;
    for (const HtmlBlock& b : doc.blocks) {
        // A level or number of zero means none and is left out: "h2:" is a heading of level 2,
        // "li#1:" the first item of a numbered list and "li:" a plain one.
        out += std::string(kinds[int(b.kind)]) + (b.level ? std::to_string(b.level) : "") +
               (b.number ? "#" + std::to_string(b.number) : "") + ":";
        for (const HtmlInline& i : b.inlines) {
            if (i.kind == HtmlInline::Kind::line_break) out += "|";
            else if (i.kind == HtmlInline::Kind::image) out += "[img " + i.src + "]";
            else out += std::string(i.bold ? "*" : "") + (i.italic ? "/" : "") + (i.href.empty() ? "" : "<" + i.href + ">") + "{" + i.text + "}";
        }
        out += "\n";
    }
    return out;
}

// Among the rules held here: white space folds to one space except in pre, a break at the end of a
// paragraph is dropped, as is the newline right after <pre>, headings come out bold, and a
// numbered list goes on counting after a plain list nested in it.
TEST(HtmlReaderTest, BlocksAndInlinePiecesAsTheParserGivesThem) {
    struct Case {
        const char* html;
        const char* blocks;
    } cases[] = {
        {"<p>  one\n  two </p><p>three</p>", "p:{one two}\np:{three}\n"},
        {"<h2>Head <i>it</i></h2>text after", "h2:*{Head }*/{it}\np:{text after}\n"},
        {"<div>a<div>b</div>c</div>", "p:{a}\np:{b}\np:{c}\n"},
        {"<p>x<br>y<br></p>", "p:{x}|{y}\n"},
        {"<pre>\n a  b\n c</pre>", "pre:{ a  b}|{ c}\n"},
        {"<ul><li>1</li><li>2</ul><hr>", "li:{1}\nli:{2}\nhr:\n"},
        {"<ol><li>a<ul><li>b</ul><li>c</ol>", "li#1:{a}\nli:{b}\nli#2:{c}\n"},
        {"<p>see <a href='x.html'>the <b>page</b></a>.</p>", "p:{see }<x.html>{the }*<x.html>{page}{.}\n"},
        {"<p><a name=top>anchor</a> <img src=a.gif alt=A></p>", "p:{anchor }[img a.gif]\n"},
        {"<script>x()</script><style>p{}</style><noscript>shown</noscript>", "p:{shown}\n"},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "p:{a b}\np:{c}\n"},
        {"unclosed <b>bold <p>para", "p:{unclosed }*{bold}\np:{para}\n"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(blocks(read_html(c.html)), c.blocks) << c.html;

    // The charset: the transport's, the page's own, else UTF-8 when it is, else Latin-1.
    EXPECT_EQ(read_html("<title>\xc4\xe3\xba\xc3</title>", "GBK").title, "\u4f60\u597d");
    // These four bytes are two characters in GBK; here the page's own meta tag names the charset,
    // with none passed in.
    EXPECT_EQ(read_html("<meta charset=gbk><title>\xc4\xe3\xba\xc3</title>").title, "\u4f60\u597d");
    EXPECT_EQ(read_html("<title>\xe4\xbd\xa0\xe5\xa5\xbd</title>").title, "\u4f60\u597d");
    // The byte e9 would open a three-byte sequence in UTF-8, but "<" follows, so the text is not
    // valid UTF-8 and is read as Latin-1, where e9 is the accented e.
    EXPECT_EQ(read_html("<title>caf\xe9</title>").title, "caf\u00e9");
    EXPECT_EQ(read_html("<base href='http://h/d/'><title> a  b </title>").base_href, "http://h/d/");

    // Anchors name the block they start in; the first of a name wins.
    HtmlDocument doc = read_html("<p>zero</p><h2 id=one>one</h2><p>x <a name=inline>y</a></p><div id=one>again</div><a name=end></a>");
    // The blocks are numbered 0 to 3. The second "one" sits in block 3 and does not replace the 1.
    // "end" comes after the last block and gets 4, one past the end, so an anchor's value cannot
    // be used as a block index unchecked.
    EXPECT_EQ(doc.anchors, (std::map<std::string, size_t>{{"one", 1}, {"inline", 2}, {"end", 4}}));
}

TEST(WebUrlTest, ReferencesResolveAgainstThePageAddress) {
    // The base has parameters and a query, so the cases show what each reference keeps: "?y" keeps
    // "d;p" and replaces the query, "#s" keeps both, and "g" replaces the whole last segment.
    // Extra ".." steps stop at the root, as in "../../../g".
    const std::string base = "http://a/b/c/d;p?q";
    struct Case {
        const char* reference;
        const char* resolved;
    } cases[] = {
        {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"}, {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"}, {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"}, {"..", "http://a/b/"},
        {"../g", "http://a/b/g"}, {"../../g", "http://a/g"}, {"../../../g", "http://a/g"}, {"g;x=1/../y", "http://a/b/c/y"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_url(base, c.reference), c.resolved) << c.reference;
    EXPECT_EQ(resolve_url("file:///app/Resource/app_help/help.htm", "img/a.gif"), "file:///app/Resource/app_help/img/a.gif");
    // about:blank has no path to resolve against, so the reference comes back as it was.
    EXPECT_EQ(resolve_url("about:blank", "page.html"), "page.html");
    // Checks the round trip with a space and bytes outside ASCII, whatever form they take in the
    // address between.
    EXPECT_EQ(file_url_path(file_url("/tmp/a b/\xe5\xb8\xae.htm")), "/tmp/a b/\xe5\xb8\xae.htm");
    EXPECT_EQ(url_scheme("HTTP://x"), "http");
    // A slash before the colon means the colon belongs to a path, so there is no scheme.
    EXPECT_EQ(url_scheme("no/scheme:here"), "");
}

}  // namespace
}  // namespace ui
