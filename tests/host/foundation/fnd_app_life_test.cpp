/*
 * Checks how fnd::Application turns lifecycle events into states and notifications, how it tracks
 * background tasks, and which URLs it hands to an external opener program. The first test walks
 * one Application through a table of events while an observer on the shared notification center
 * records what is posted. The URL test uses a small shell script as the opener and judges the
 * result from the log that script writes, so it has to wait for the openers before it reads the
 * log.
 */
#include "host/foundation/app_life.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "host/foundation/data_root.h"
#include "host/foundation/env_test_support.h"
#include "host/foundation/notification_center.h"

namespace {

using fnd::AppEvent;
using fnd::AppState;
using fnd::Application;

TEST(AppLife, EventsMoveTheStateAndPostInOrder) {
    Application app;
    std::vector<std::string> posted;
    auto id = fnd::NotificationCenter::default_center().add_observer(
        "", nullptr, [&](const fnd::Notification& n) {
            // rfind with position 0 can match only at the start, so this is a prefix test that
            // drops other notifications on the shared center.
            if (n.name().rfind("Application", 0) == 0) posted.push_back(n.name());
        });
    EXPECT_EQ(app.state(), AppState::inactive);
    const struct {
        AppEvent event;
        bool accepted;
        AppState after;
    } steps[] = {
        {AppEvent::finish_launching, true, AppState::inactive},
        {AppEvent::enter_foreground, false, AppState::inactive},  // not from inactive
        {AppEvent::become_active, true, AppState::active},
        {AppEvent::enter_background, false, AppState::active},  // resign first
        {AppEvent::resign_active, true, AppState::inactive},
        {AppEvent::enter_background, true, AppState::background},
        {AppEvent::become_active, false, AppState::background},
        {AppEvent::enter_foreground, true, AppState::inactive},
        {AppEvent::become_active, true, AppState::active},
        {AppEvent::terminate, true, AppState::background},
        {AppEvent::become_active, false, AppState::background},  // nothing after the end
    };
    // The rows are cumulative: each event meets the state the previous row left, so moving a row
    // changes what the later ones test.
    for (const auto& s : steps) {
        EXPECT_EQ(app.handle(s.event), s.accepted) << int(s.event);
        EXPECT_EQ(app.state(), s.after) << int(s.event);
    }
    // The observer holds a reference to the local posted, and the center outlives this test, so it
    // must be removed before the function returns.
    fnd::NotificationCenter::default_center().remove(id);
    // Seven of the eleven steps are accepted and seven names are expected, so a refused event
    // posts nothing here. Terminating from active goes straight to background with only the
    // terminate notice, without resign or background notices.
    EXPECT_EQ(posted, (std::vector<std::string>{
                          fnd::application_did_finish_launching, fnd::application_did_become_active,
                          fnd::application_will_resign_active, fnd::application_did_enter_background,
                          fnd::application_will_enter_foreground, fnd::application_did_become_active,
                          fnd::application_will_terminate}));
    EXPECT_STREQ(fnd::app_state_name(AppState::background), "background");
}

TEST(AppLife, BackgroundTasksEndOnceAndExpire) {
    Application app;
    fnd::BackgroundTaskId kept = 0;
    // The handler captures kept by reference because the id exists only once begin_background_task
    // has returned; a copy would still be 0.
    kept = app.begin_background_task([&] { app.end_background_task(kept); });
    fnd::BackgroundTaskId other = app.begin_background_task(nullptr);
    EXPECT_NE(kept, fnd::invalid_background_task);
    EXPECT_NE(kept, other);
    EXPECT_EQ(app.background_tasks(), 2u);
    // Expiring runs the handlers, and the first one ends its own task. The second task has no
    // handler and stays, so the count goes from 2 to 1.
    app.expire_background_tasks();
    EXPECT_EQ(app.background_tasks(), 1u);
    EXPECT_TRUE(app.end_background_task(other));
    EXPECT_FALSE(app.end_background_task(other));
    EXPECT_FALSE(app.end_background_task(fnd::invalid_background_task));

    EXPECT_FALSE(app.idle_timer_disabled());
    app.set_idle_timer_disabled(true);
    EXPECT_TRUE(app.idle_timer_disabled());
}

TEST(AppLife, OnlyWebUrlsReachTheOpenerAsOneArgument) {
    envtest::TempDir dir;
    std::string opener = dir.file("opener.sh"), log = dir.file("opened.txt");
    {
        // The enclosing block closes the stream, so the whole script is on disk before it is run.
        std::ofstream script(opener);
        // The script logs its argument count and its first argument. A line starting with "1|"
        // shows that the URL arrived whole, not split or expanded by a shell at its & or ;
        // characters.
        script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log << "'\n";
    }
    ::chmod(opener.c_str(), 0700);
    Application app;
    app.set_url_opener(opener);
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"http://127.0.0.1/a?b=1&c=$(id)&&`id`;d", true},
        {"HTTPS://example.test/升级", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"http://", false},
        {"http:///path", false},
        {"https://a.test/with space", false},
        {"https://a.test/\nsecond", false},
        {"-http://a.test", false},
    };
    for (const auto& c : cases) EXPECT_EQ(app.open_url(c.url), c.opened) << c.url;
    // The openers append to the log on their own time; reading it earlier could find it missing or
    // short.
    app.wait_for_openers();
    std::string text;
    ASSERT_TRUE(fnd::read_file(log, text));
    std::vector<std::string> lines;  // the two openers run side by side: in either order
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    // Sorting is by byte value, so the line with the capital H comes before the lower-case one.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"1|HTTPS://example.test/升级", "1|http://127.0.0.1/a?b=1&c=$(id)&&`id`;d"}));

    // An opener that does not exist makes open_url itself return false, even for a URL that would
    // be accepted.
    app.set_url_opener(dir.file("missing"));
    EXPECT_FALSE(app.open_url("http://a.test/"));
}

}  // namespace
