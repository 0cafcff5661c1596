// RecordingUrlOpener: while it lives, the host opens addresses with a small
// script that writes each one on a line of a file in the given folder;
// opened() waits for every opener started and reads them back in the order
// they ran. Each opener is a process of its own, so two started together may
// run in either order: a test that checks the order of several calls
// finishOpenings() after each.
// The host's default opener comes back when it goes.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/foundation/app_life.h"

namespace test_support {

class RecordingUrlOpener {
public:
    explicit RecordingUrlOpener(const std::string& dir) : log_(dir + "/opened.txt") {
        const std::string script = dir + "/opener.sh";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log_ << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        fnd::Application::shared().set_url_opener(script);
    }
    ~RecordingUrlOpener() {
        fnd::Application::shared().wait_for_openers();
        fnd::Application::shared().set_url_opener("/usr/bin/xdg-open");
    }
    RecordingUrlOpener(const RecordingUrlOpener&) = delete;
    RecordingUrlOpener& operator=(const RecordingUrlOpener&) = delete;

    void finishOpenings() const { fnd::Application::shared().wait_for_openers(); }

    std::vector<std::string> opened() const {
        fnd::Application::shared().wait_for_openers();
        std::ifstream in(log_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    std::string log_;
};

}  // namespace test_support
