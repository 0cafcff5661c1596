// A temporary app home for the history module's tests: the data root, the
// logic layer's directories and the download engine (settings store and
// tree files) in a fresh directory, with the module opened on it, and the
// sqlite3 command-line tool for reading and preparing databases apart from
// the module.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "iVistelLogic/History/CHistory.h"
#include "manager/dxe_interface.h"
#include "support/logic_home.h"

class HistoryHome : public ::testing::Test, protected logic_test::LogicHome {
protected:
    void SetUp() override {
        ASSERT_TRUE(MakeRoot("history"));
        root_ = root;
        ASSERT_TRUE(InitKits());
        std::filesystem::create_directories(Cache());
        ASSERT_TRUE(StartEngine({}));
        AtStop([this] { Close(); });
    }
    void TearDown() override { StopHome(); }

    // A new module on the home's database; the old one is closed first.
    CHistory& Open() {
        Close();
        history_ = std::make_unique<CHistory>();
        history_->SetAnnouncer([this](int movie, int episode) { announced_.push_back({movie, episode}); });
        EXPECT_EQ(history_->initModule(), 0);
        return *history_;
    }
    void Close() {
        if (history_) {
            EXPECT_EQ(history_->uninitModule(), 0);
        }
        history_.reset();
    }

    std::string Home() const { return root_ + "/"; }
    std::string Cache() const { return root_ + "/Library/Caches/tmp/"; }
    std::string Database() const { return Cache() + HISTORY_DB_FILE; }

    // What the command prints (stderr joined), through the shell.
    static std::string Shell(const std::string& command) {
        std::string out;
        FILE* pipe = popen((command + " 2>&1").c_str(), "r");
        if (!pipe) return "popen failed";
        std::array<char, 4096> chunk;
        size_t n;
        while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
        pclose(pipe);
        return out;
    }
    // The sqlite3 tool on the database: read-only unless a statement must change it.
    std::string Sql(const std::string& statements, bool readOnly = true) const {
        return Shell(std::string("sqlite3 ") + (readOnly ? "-readonly " : "") + "'" + Database() + "' \"" +
                     statements + "\"");
    }

    static int UpgradedSetting() {
        int value = 0;
        dxe_settings_get_bool(HISTORY_UPGRADED_KEY, &value);
        return value;
    }

    std::string root_;
    std::unique_ptr<CHistory> history_;
    std::vector<std::pair<int, int>> announced_;
};
