/*
 * Runs a text script against a Driver, one operation a line: input, waits, checks, pictures, dumps
 * and measures. Each line is stripped of its comment, has its values filled in and is then
 * dispatched on its first word; the first line that fails ends the run, and the result keeps its
 * number, step and reason. Checks yield a CheckOutcome, and the expect form asks once while the
 * wait form asks again frame by frame through wait_until. That loop also advances the application
 * during an upload. Screen pictures are the driver's window with the windows over it composited on
 * top.
 */
#include "host/ui/screen_script.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "host/foundation/data_root.h"
#include "host/foundation/http_client.h"
#include "host/ui/alert_view.h"
#include "host/ui/device.h"
#include "host/ui/frame_check.h"
#include "host/ui/kinds.h"
#include "host/ui/renderer.h"
#include "host/ui/screen_timing.h"
#include "host/ui/table_view.h"
#include "host/ui/view_dump.h"
#include "host/ui/visibility.h"

namespace ui {
namespace {

// Premultiplied source over destination.
void composite_over(Bitmap& dst, const Bitmap& src) {
    // Only the overlap is drawn: when the sizes differ, destination pixels outside the source stay
    // as they were.
    int w = std::min(dst.width, src.width), h = std::min(dst.height, src.height);
    for (int y = 0; y < h; ++y) {
        // Rows are found by each bitmap's own stride, since a row may be longer in memory than its
        // pixels.
        auto* d = reinterpret_cast<uint32_t*>(dst.pixels.data() + size_t(y) * size_t(dst.stride));
        const auto* s = reinterpret_cast<const uint32_t*>(src.pixels.data() + size_t(y) * size_t(src.stride));
        for (int x = 0; x < w; ++x) {
            uint32_t sp = s[x], dp = d[x];
            // The source is already multiplied by its alpha (the top byte), so only the
            // destination is weighted. With source alpha 128 and channel 64 over a destination
            // channel of 200: inv is 127, (200 * 127 + 127) / 255 is 100, and the result is 164.
            // Alpha goes through the same sum as the colours.
            uint32_t inv = 255 - (sp >> 24);
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t c = ((sp >> shift) & 0xFF) + (((dp >> shift) & 0xFF) * inv + 127) / 255;
                // The clamp keeps a channel that exceeds its alpha from carrying into the bits of
                // the next one.
                out |= std::min<uint32_t>(c, 255) << shift;
            }
            d[x] = out;
        }
    }
}

bool parse_floats(std::istringstream& in, std::vector<float>& out, size_t count) {
    // Values are appended as they are read, so after a failure out may hold the first few; callers
    // give up on the line then.
    for (size_t i = 0; i < count; ++i) {
        float f;
        if (!(in >> f)) return false;
        out.push_back(f);
    }
    return true;
}

std::string rest_of(std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    // Only leading spaces go. Trailing ones stay part of the text, so a stray space at a line's
    // end makes an exact text comparison fail.
    size_t start = rest.find_first_not_of(' ');
    return start == std::string::npos ? "" : rest.substr(start);
}

TableView* first_table(View& root) {
    // Tables outside a window are passed over. The cast is unchecked and relies on the class
    // lookup yielding nothing but TableViews.
    for (View* v : findViewsByClass(root, "UITableView"))
        if (v->window()) return static_cast<TableView*>(v);
    return nullptr;
}

std::optional<DeviceOrientation> orientation_named(const std::string& name) {
    if (name == "portrait") return DeviceOrientation::portrait;
    if (name == "upside-down") return DeviceOrientation::portrait_upside_down;
    if (name == "landscape-left") return DeviceOrientation::landscape_left;
    if (name == "landscape-right") return DeviceOrientation::landscape_right;
    return std::nullopt;
}

// A checking line's lookup over the driver's window and the windows over
// it: it holds when a person sees a view the predicate takes (saw: what
// describe tells of it). While the seen check only reports, it holds as the
// line did before (on a match the old rule takes), and `unseen` names the
// matches nobody sees ("" when the line holds on a seen view or not at all).
CheckOutcome look(Driver& driver, const std::function<bool(const View&)>& take, const std::function<bool(const Match&)>& old_rule,
                  const std::function<std::string(View&)>& describe, std::string& unseen) {
    unseen.clear();
    const Seer seer(screenWindows(driver.window()));
    const std::vector<Match> matches = lookUp(seer, take);
    CheckOutcome o;
    // A seen match settles the line at once; the old rule is consulted only when nobody sees any
    // of the matches.
    if (View* seen = firstSeen(matches)) {
        o.held = true;
        o.saw = describe(*seen);
        return o;
    }
    auto old = std::find_if(matches.begin(), matches.end(), old_rule);
    // With no match at all saw stays empty, which tells the callers to fill in their own "none"
    // text.
    if (!matches.empty()) o.saw = "only views nobody sees: " + unseenMatches(matches);
    // When the seen check fails lines, an unseen match leaves held false and saw explains why.
    // Otherwise the explanation moves to unseen, for the caller to report, and saw describes the
    // match as usual.
    if (old != matches.end() && !seenCheckFails()) {
        o.held = true;
        unseen = o.saw;
        o.saw = describe(*old->view);
    }
    return o;
}

// The most pictures presented into an OpenGL ES layer (a video view's) of
// the view tree, asked by name: the drawable is linked by the video view only.
uint64_t pictures_presented(View& view) {
    // The result is the largest count, not the sum: layers with 30 and 12 pictures give 30. A
    // layer that does not implement the call counts as 0.
    uint64_t most = 0;
    if (fnd::Reply presented = view.layer().perform("presentedFrames"); presented.implemented())
        most = presented.value.uint64_value();
    for (const auto& sub : view.subviews()) most = std::max(most, pictures_presented(*sub));
    return most;
}

uint64_t pictures_presented(Driver& driver) {
    uint64_t most = pictures_presented(driver.window());
    for (Window* over : windowsOver(driver.window())) most = std::max(most, pictures_presented(*over));
    return most;
}

// Frame by frame on the clock, with a millisecond of real time between
// frames for answers from outside the loop (a server's reply, a decoder's
// pictures), for at least 60 s of the clock and 60 s of real time: what the
// engines' threads do (a load, the pictures of a movie) takes real time,
// however fast the clock runs. The pauses are added to timing's slept time.
// The seconds of the clock it took, or -1.
double wait_until(Driver& driver, ScriptTiming& timing, const std::function<bool()>& done) {
    // 3600 frames of 1/60 s are the 60 s of the clock.
    constexpr int kFrames = 60 * 60;
    const auto real_end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int i = 0;
    // The two limits are joined by "or", so the loop gives up only when both have passed. A fast
    // clock runs on beyond kFrames until the real minute is over, and a slow one gets all its
    // frames.
    for (; i < kFrames || std::chrono::steady_clock::now() < real_end; ++i) {
        // Asked before the frame advances, so a condition that already holds takes 0 s and moves
        // nothing; one that holds after 90 frames takes 1.5 s.
        if (done()) return i / 60.0;
        driver.advance(1.0 / 60);
        auto before = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The pause is measured instead of counted as 1 ms, because a sleep may last longer than
        // asked.
        timing.addSlept(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
    }
    // One more look, since the last frame advanced after the last check.
    return done() ? i / 60.0 : -1;
}

// The texts of the views a person sees, each once, in the tree's order (the
// windows over the driver's after its own), at most `most`.
std::string shown_texts(Driver& driver) {
    constexpr size_t kMost = 12;
    const Seer seer(screenWindows(driver.window()));
    std::vector<std::string> texts;
    for (const Match& m : lookUp(seer, [](const View& v) { return v.findableText() && !v.findableText()->empty(); })) {
        if (texts.size() >= kMost) break;
        std::string text = *m.view->findableText();
        // Texts are compared with those already kept, so a label repeated in many rows uses up one
        // of the places.
        if (m.sight.seen() && std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
    }
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "\"" : ", \"") + t + "\"";
    return out.empty() ? "no text" : out;
}

std::string seconds_text(double seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", seconds);
    return buf;
}

// A wait's outcome: what the check saw last, and when it held (or that it did not in time).
CheckOutcome waited(Driver& driver, ScriptTiming& timing, const std::function<CheckOutcome()>& check) {
    CheckOutcome last;
    // Every try overwrites last, so after a time-out it still tells what the final check saw. The
    // lambda's value is only whether that try held.
    const double took = wait_until(driver, timing, [&] { return (last = check()).held; });
    last.saw += took < 0 ? " within 60 s" : " after " + seconds_text(took);
    return last;
}

// "${NAME}" in line replaced by the host's value of NAME; false, with why, for a name without one.
bool expand_values(std::string& line, const ScriptValues& values, std::string& why) {
    // The search goes on behind the inserted value, so a "${" inside a value is left as text and
    // cannot loop. In "tap-text ${A}" at is 9 and end is 12: the name is the 1 character from 11,
    // and 4 characters are replaced.
    for (size_t at = line.find("${"); at != std::string::npos; at = line.find("${", at)) {
        const size_t end = line.find('}', at + 2);
        if (end == std::string::npos) {
            why = "\"${\" without its \"}\"";
            return false;
        }
        const std::string name = line.substr(at + 2, end - at - 2);
        // Without a lookup function each name counts as having no value, so a line that uses one
        // fails.
        const std::optional<std::string> value = values ? values(name) : std::nullopt;
        if (!value) {
            why = "no value of " + name;
            return false;
        }
        line.replace(at, end + 1 - at, *value);
        at += value->size();
    }
    return true;
}

// The file posted to url as a browser's upload form posts it, the app
// running on meanwhile; "" when the answer was 200, else what went wrong.
std::string upload_file(Driver& driver, ScriptTiming& timing, const std::string& url, const std::string& path) {
    std::string data;
    if (!fnd::read_file(path, data)) return "cannot read " + path;
    // The boundary must not occur in the file, or the body would be cut there. It grows by one
    // character until it is absent, which ends at the latest when it is longer than the data.
    std::string boundary = "----ScreenScriptUpload";
    while (data.find(boundary) != std::string::npos) boundary += 'x';
    fnd::HttpRequest request;
    request.url = url;
    request.method = "POST";
    request.use_cookies = false;
    request.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary}};
    request.body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                   std::filesystem::path(path).filename().string() +
                   "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n--" + boundary + "--\r\n";
    fnd::HttpClientOptions options;
    // The client gets the driver's loop, and wait_until below keeps the application going until
    // the callback has set answer.
    options.loop = &driver.loop();
    fnd::HttpClient client(options);
    std::optional<fnd::HttpResponse> answer;
    client.start(std::move(request), [&](const fnd::HttpResponse& response) { answer = response; });
    if (wait_until(driver, timing, [&] { return answer.has_value(); }) < 0) return "no answer from " + url + " within 60 s";
    // A transport error is told before the status is looked at. After that only 200 passes, so
    // another success code such as 201 is reported as a failure with its body.
    if (!answer->ok()) return url + ": " + fnd::http_error_name(answer->error) + " " + answer->error_text;
    if (answer->status != 200) return url + " answered " + std::to_string(answer->status) + " " + answer->body;
    return "";
}

}  // namespace

std::shared_ptr<Bitmap> renderScreen(Window& window, float scale) {
    auto screen = Renderer::renderWindow(window, scale);
    // A window renders on black: the windows over it draw on their own.
    for (Window* over : windowsOver(window)) {
        // renderWindow lays out its own window, but renderLayer is called directly here, so these
        // windows need their layout pass first. They are composited in the order windowsOver
        // gives, each covering those before it.
        over->layoutPass();
        composite_over(*screen, *Renderer::renderLayer(over->layer(), over->bounds().size, scale));
    }
    return screen;
}

double differingShare(const Bitmap& a, const Bitmap& b, int tolerance) {
    // Pictures of different or empty size count as wholly different, which also keeps the division
    // below from a zero divisor.
    if (a.width != b.width || a.height != b.height || a.width == 0 || a.height == 0) return 1;
    size_t differing = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            uint32_t p = a.pixel(x, y), q = b.pixel(x, y);
            // A pixel counts once, however many of its channels are off, hence the break. The
            // tolerance itself still passes: with 24, channels 100 and 124 agree and 100 and 125
            // differ. 25 such pixels in a 100 x 50 picture give 0.005.
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > tolerance) {
                    ++differing;
                    break;
                }
        }
    return double(differing) / double(size_t(a.width) * size_t(a.height));
}

ScriptResult runScreenScript(Driver& driver, std::string_view script, const std::string& out_dir, float scale) {
    // Everything but the scale keeps its default.
    ScriptOptions options;
    options.scale = scale;
    return runScreenScript(driver, script, out_dir, options);
}

ScriptResult runScreenScript(Driver& driver, std::string_view script, const std::string& out_dir,
                             const ScriptOptions& options) {
    const float scale = options.scale;
    const ScriptValues& values = options.values;
    ScriptResult result;
    ScriptTiming timing(driver);
    std::error_code ec;
    // A folder that cannot be made is not an error here; it shows when the first file cannot be
    // written.
    std::filesystem::create_directories(out_dir, ec);
    std::istringstream lines{std::string(script)};
    std::string line;
    // The line number and step stay as they are, so they name the place of the failure, and files
    // and measures collected so far are returned too.
    auto fail = [&](std::string why) {
        result.ok = false;
        result.error = std::move(why);
        return result;
    };
    auto tell = [&](const std::string& text) {
        if (options.report) options.report(text);
    };
    // A checking line's outcome, told; the script stops when it did not hold.
    auto what = [](const CheckOutcome& o) { return "expected " + o.expected + "; saw " + o.saw; };
    std::string unseen_held;  // the last lookup's matches nobody sees that held it
    // Tells the outcome and also reports a line that held only on views nobody sees. unseen_held
    // is filled by look and emptied here, so a later check that does not go through look cannot
    // report it again.
    auto checked = [&](const CheckOutcome& o) {
        tell("  line " + std::to_string(result.line) + (o.held ? ": " : " FAILED: ") + what(o));
        if (o.held && !unseen_held.empty()) {
            const std::string line = (result.step.empty() ? "" : "step \"" + result.step + "\" ") + "line " +
                                     std::to_string(result.line) + ": " + o.expected + " held on " + unseen_held;
            tell("  seen check: " + line);
            reportSeen(line);
        }
        unseen_held.clear();
        return o.held;
    };
    const auto any_match = [](const Match&) { return true; };
    const auto quoted = [](View& v) { return "\"" + v.findableText().value_or("") + "\""; };
    auto text_shown = [&](const std::string& text) {
        // findableText is optional, so a view without any text does not match even an empty
        // string.
        CheckOutcome o = look(driver, [&](const View& v) { return v.findableText() == text; }, any_match, quoted, unseen_held);
        o.expected = "a view showing \"" + text + "\"";
        if (o.saw.empty()) o.saw = "none (shown: " + shown_texts(driver) + ")";
        return o;
    };
    // Gone means that nobody sees it: a matching view that is still in the tree but hidden or
    // covered does not count against the line.
    auto text_gone = [&](const std::string& text) {
        const Seer seer(screenWindows(driver.window()));
        View* seen = firstSeen(lookUp(seer, [&](const View& v) { return v.findableText() == text; }));
        return CheckOutcome{!seen, "no view a person sees showing \"" + text + "\"", seen ? viewPath(*seen) : "none"};
    };
    auto match_shown = [&](const std::regex& pattern, const std::string& source) {
        CheckOutcome o = look(
            driver, [&](const View& v) { auto t = v.findableText(); return t && std::regex_match(*t, pattern); },
            any_match, quoted, unseen_held);
        o.expected = "a view whose text matches /" + source + "/";
        if (o.saw.empty()) o.saw = "none (shown: " + shown_texts(driver) + ")";
        return o;
    };
    auto view_shown = [&](const std::string& class_name) {
        // The old rule: neither it nor a view it lies in hidden.
        const auto not_hidden = [](const Match& m) { return m.sight.unseen != Unseen::hidden; };
        CheckOutcome o = look(driver, [&](const View& v) { return isKindOfClassNamed(v, class_name); }, not_hidden,
                              [](View& v) { return v.object_class().name(); }, unseen_held);
        o.expected = "a view of class " + class_name + " shown";
        if (o.saw.empty()) o.saw = "none";
        return o;
    };
    auto pictures_taken = [&](long long count) {
        // Counts are at least 1 by the time they get here, so the unsigned cast is exact.
        const uint64_t taken = pictures_presented(driver);
        return CheckOutcome{taken >= uint64_t(count), "a video view given " + std::to_string(count) + " pictures",
                            std::to_string(taken)};
    };
    while (std::getline(lines, line)) {
        // Blank and comment lines are counted too, so the number agrees with the script as
        // written.
        ++result.line;
        // Everything from the first "#" goes, even inside a text. Values are put in afterwards, so
        // a "#" that comes from a "${NAME}" is kept.
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        // Done before the line is split into words, so a value may supply several words or the
        // operation itself.
        if (std::string why; !expand_values(line, values, why)) return fail(why);
        std::istringstream in(line);
        std::string op;
        if (!(in >> op)) continue;
        std::vector<float> n;
        if (op == "tap" || op == "double-tap" || op == "long-press") {
            if (!parse_floats(in, n, 2)) return fail(op + " wants X Y");
            Point p{n[0], n[1]};
            if (op == "tap") driver.tap(p);
            else if (op == "double-tap") driver.doubleTap(p);
            else driver.longPress(p);
        } else if (op == "tap-text") {
            std::string text = rest_of(in);
            if (!driver.tapText(text)) return fail("no view shows \"" + text + "\"");
        } else if (op == "tap-tag") {
            int tag = 0;
            if (!(in >> tag) || !driver.tapTag(tag)) return fail("no view has that tag");
        } else if (op == "tap-row") {
            // The section is optional: "tap-row 3" means row 3 of section 0, and "tap-row 3 1" row
            // 3 of section 1.
            int row = 0, section = 0;
            if (!(in >> row)) return fail("tap-row wants ROW");
            in >> section;
            TableView* table = first_table(driver.window());
            if (!table || !driver.tapRow(*table, IndexPath{section, row})) return fail("no such row");
        } else if (op == "drag" || op == "swipe") {
            if (!parse_floats(in, n, 4)) return fail(op + " wants X1 Y1 X2 Y2");
            // Without a fifth number the read fails at the end of the line and leaves this default
            // in place.
            float seconds = op == "drag" ? 0.3f : 0.1f;
            in >> seconds;
            if (op == "drag") driver.drag({{n[0], n[1]}, {n[2], n[3]}}, seconds);
            else driver.swipe({n[0], n[1]}, {n[2], n[3]}, seconds);
        } else if (op == "type") {
            if (!driver.type(rest_of(in))) return fail("no text input is first");
        } else if (op == "compose") {
            if (!driver.compose(rest_of(in))) return fail("no text input composes");
        } else if (op == "return") {
            if (!driver.pressReturn()) return fail("no text input is first");
        } else if (op == "backspace") {
            if (!driver.deleteBackward()) return fail("no text input is first");
        } else if (op == "advance") {
            if (!parse_floats(in, n, 1) || n[0] < 0) return fail("advance wants SECONDS");
            driver.advance(n[0]);
        } else if (op == "settle") {
            if (!driver.settle()) return fail("still moving after 10 s");
        } else if (op == "frame" || op == "dump") {
            std::string name;
            // A name with a slash is refused because it is joined to out_dir as it stands and
            // could lead to another folder.
            if (!(in >> name) || name.find('/') != std::string::npos) return fail(op + " wants a plain NAME");
            std::string path = out_dir + "/" + name + (op == "frame" ? ".png" : ".txt");
            bool written = false;
            if (op == "frame") {
                // Work already posted to the loop runs first, so the picture shows its effects.
                driver.runPosted();
                std::shared_ptr<Bitmap> picture = renderScreen(driver.window(), scale);
                // Written before the findings are judged, so a frame that fails the check can
                // still be looked at.
                written = writePng(*picture, path);
                const std::vector<FrameFinding> findings = checkFrame(driver.window(), picture.get(), scale);
                const std::string where = (result.step.empty() ? "" : "step \"" + result.step + "\" ") + "frame " + name;
                for (const FrameFinding& f : findings) {
                    tell("  frame check: " + describe(f));
                    reportSeen(where + ": " + describe(f));
                }
                // Findings are told and reported either way; they stop the script only when the
                // frame check is set to fail.
                if (!findings.empty() && frameCheckFails())
                    return fail("the frame check found in " + name + ": " + describe(findings));
            } else {
                std::ofstream out(path, std::ios::binary);
                out << driver.dump();
                written = bool(out);
            }
            if (!written) return fail("cannot write " + path);
            result.written.push_back(path);
        } else if (op == "time-begin" || op == "time-frame" || op == "time-scroll" || op == "memory") {
            std::string name;
            if (!(in >> name) || name.find('/') != std::string::npos) return fail(op + " wants a plain NAME");
            if (op == "time-begin") {
                timing.begin(driver, name);
            } else if (op == "time-frame") {
                // The measure is complete before the picture is rendered again for the file, so
                // writing the PNG is not part of it.
                result.measures.push_back(timing.frame(driver, name, scale));
                std::string path = out_dir + "/" + name + ".png";
                if (!writePng(*renderScreen(driver.window(), scale), path)) return fail("cannot write " + path);
                result.written.push_back(path);
            } else if (op == "time-scroll") {
                int rows = 0;
                if (!(in >> rows) || rows <= 0) return fail("time-scroll wants NAME ROWS");
                std::string figures = timing.scroll(driver, name, rows, scale);
                // An empty answer is how timing.scroll says that there was no table to scroll.
                if (figures.empty()) return fail("no table view shown scrolls vertically");
                result.measures.push_back(figures);
            } else {
                result.measures.push_back(peakMemory(name));
            }
        } else if (op == "memory-warning") {
            driver.memoryWarning();
        } else if (op == "rotate") {
            std::string name;
            in >> name;
            // A missing word leaves the name empty, which is no orientation either, so both
            // mistakes get the same message.
            auto o = orientation_named(name);
            if (!o) return fail("rotate wants portrait, landscape-left, landscape-right or upside-down");
            driver.rotate(*o);
        } else if (op == "step") {
            // The name holds until the next step line and is put before seen-check and frame-check
            // reports.
            result.step = rest_of(in);
            if (result.step.empty()) return fail("step wants a NAME");
            tell("step " + result.step);
        } else if (op == "expect-text" || op == "wait-text") {
            std::string text = rest_of(in);
            // Both forms share one check. The expect form judges the screen as it is now, without
            // advancing a frame, and the wait form repeats the check until it holds or the time is
            // up.
            CheckOutcome o = op == "expect-text" ? text_shown(text) : waited(driver, timing, [&] { return text_shown(text); });
            if (!checked(o)) return fail(what(o));
        } else if (op == "expect-gone" || op == "wait-gone") {
            std::string text = rest_of(in);
            CheckOutcome o = op == "expect-gone" ? text_gone(text) : waited(driver, timing, [&] { return text_gone(text); });
            if (!checked(o)) return fail(what(o));
        } else if (op == "expect-match" || op == "wait-match") {
            const std::string source = rest_of(in);
            std::regex pattern;
            try {
                // std::regex throws on a malformed pattern; caught here, it becomes a failed line.
                // The pattern is compiled once, not on every frame of a wait.
                pattern = std::regex(source);
            } catch (const std::regex_error&) {
                return fail(op + " wants a PATTERN");
            }
            CheckOutcome o = op == "expect-match" ? match_shown(pattern, source)
                                                  : waited(driver, timing, [&] { return match_shown(pattern, source); });
            if (!checked(o)) return fail(what(o));
        } else if (op == "expect-view" || op == "wait-view") {
            const std::string class_name = rest_of(in);
            if (class_name.empty()) return fail(op + " wants a CLASS");
            CheckOutcome o = op == "expect-view" ? view_shown(class_name)
                                                 : waited(driver, timing, [&] { return view_shown(class_name); });
            if (!checked(o)) return fail(what(o));
        } else if (op == "wait-pictures") {
            // "+N": N more than the video views were given before this line.
            std::string word, extra;
            in >> word;
            const bool more = !word.empty() && word[0] == '+';
            long long count = 0;
            std::istringstream number(more ? word.substr(1) : word);
            // Stopping short of the word's end means trailing characters, so "12abc" is refused,
            // as are a bare "+", a count below 1 and a second word.
            if (!(number >> count) || !number.eof() || count < 1 || (in >> extra))
                return fail("wait-pictures wants a count N or +N");
            // The relative count is made absolute once, before the wait: "+30" after 12 pictures
            // waits for 42. Taken inside the check, the goal would move along with the pictures.
            if (more) count += static_cast<long long>(pictures_presented(driver));
            CheckOutcome o = waited(driver, timing, [&] { return pictures_taken(count); });
            if (!checked(o)) return fail(what(o));
        } else if (op == "expect" || op == "wait-for") {
            std::string name;
            in >> name;
            auto check = options.checks.find(name);
            // An unknown name fails at once, even for wait-for, instead of using up the wait.
            if (check == options.checks.end()) return fail("no check named \"" + name + "\"");
            const std::string argument = rest_of(in);
            // Under wait-for the check runs once a frame, so it is called many times with the same
            // argument.
            CheckOutcome o = op == "expect" ? check->second(argument)
                                            : waited(driver, timing, [&] { return check->second(argument); });
            if (!checked(o)) return fail(what(o));
        } else if (op == "wait-value") {
            std::string name;
            if (!(in >> name)) return fail("wait-value wants NAME TEXT");
            const std::string text = rest_of(in);
            CheckOutcome o = waited(driver, timing, [&] {
                CheckOutcome now;
                now.expected = name + " \"" + text + "\"";
                // Unlike "${NAME}", a name without a value is no error here: it may get one while
                // the application runs. Until then it equals no text, not even an empty one.
                const std::optional<std::string> value = values ? values(name) : std::nullopt;
                now.saw = value ? "\"" + *value + "\"" : "no value";
                now.held = value == text;
                return now;
            });
            if (!checked(o)) return fail(what(o));
        } else if (op == "upload") {
            std::string url, path, extra;
            // Both are single words, so a file path with a space in it leaves an extra word and is
            // refused.
            if (!(in >> url >> path) || (in >> extra)) return fail("upload wants URL FILE");
            if (std::string why = upload_file(driver, timing, url, path); !why.empty()) return fail("upload: " + why);
        } else {
            return fail("unknown operation \"" + op + "\"");
        }
    }
    // Reached when no line failed, which includes a script with no operations.
    return result;
}

}  // namespace ui
