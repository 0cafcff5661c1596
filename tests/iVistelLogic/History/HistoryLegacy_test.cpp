/*
 * Checks what happens to the history files of the older format when the module starts: their
 * records move into the database tables, the files go, and a setting records that the move is
 * done. Each test prepares the cache directory with a Python script or the database with the
 * sqlite3 tool, opens the module through the harness, and reads the tables back with the same
 * tool. A file that cannot be moved stays and leaves the setting at 0, so that a later start tries
 * again. The last test covers a path correction that is made apart from this move.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "history_harness.h"

namespace {

class HistoryLegacy : public HistoryHome {
protected:
    // The script writes the scenario's files into the cache directory, so call this before Open.
    // Output of any kind, errors included, counts as a failure; the assertion then leaves only
    // this helper, not the calling test.
    void WriteLegacy(const char* scenario) {
        const std::string command = std::string("python3 ") + VOD_TEST_DATA_DIR + "/write_legacy_history.py " +
                                    scenario + " '" + Cache() + "'";
        ASSERT_EQ(Shell(command), "");
    }
    bool Exists(const char* file) const { return std::filesystem::exists(Cache() + file); }
};

}  // namespace

TEST_F(HistoryLegacy, NoLegacyFilesOnlySetTheSetting) {
    EXPECT_EQ(UpgradedSetting(), 0);
    Open();
    EXPECT_EQ(UpgradedSetting(), 1);
    // With nothing to move, the start creates no table either.
    EXPECT_EQ(Sql("select name from sqlite_master"), "");
}

TEST_F(HistoryLegacy, EveryFileMovesInAndGoes) {
    WriteLegacy("full");
    CHistory& history = Open();
    EXPECT_EQ(UpgradedSetting(), 1);
    EXPECT_FALSE(Exists(HISTORY_LEGACY_VOD_FILE));
    EXPECT_FALSE(Exists(HISTORY_LEGACY_LOCAL_FILE));
    EXPECT_FALSE(Exists(HISTORY_LEGACY_WIFI_FILE));

    // The refused record (movie 0) is passed over; a title may fill its field.
    EXPECT_EQ(Sql("select movie_id, episode_index, part_index, play_second, play_state, display_lever, skip_header, "
                  "title, play_url, remove_bookmark, short_intro, poster_path, movie_type from vod_history_table "
                  "order by id"),
              "11|2|1|600|1|3|1|第一集||0|||-1\n12|0|0|59|2|1|0|" + std::string(64, 'T') + "||0|||-1\n");
    // Each VOD row that moved in is announced once as movie and episode, in row order. The local
    // and Wi-Fi rows are not announced.
    EXPECT_EQ(announced_, (std::vector<std::pair<int, int>>{{11, 2}, {12, 0}}));
    EXPECT_EQ(Sql("select movie_id, episode_index, part_index, play_second, play_state, path_and_name, "
                  "remove_bookmark from local_history_table order by id"),
              "21|3|0|100|1| |0\n21|4|1|200|2| |0\n");
    // Version 2: from "Documents/" on, the old container's files left out,
    // a path without Documents kept whole.
    EXPECT_EQ(Sql("select relative_path, play_second, play_state, subtitle_option, subtitle_path from "
                  "wifi_history_table order by id"),
              "Documents/Movies/a.mp4|300|1|2|/var/mobile/Applications/OLD/Documents/Movies/a.srt\n"
              "/media/usb/c.mp4|20|2|0|\n");

    // The caller gives an absolute path under the home, and the row stored as
    // "Documents/Movies/a.mp4" must still be found.
    _PlayerFileRecord file;
    file.filePath = Home() + "Documents/Movies/a.mp4";
    ASSERT_EQ(history.GetFilePlayRecord(&file), 0);
    EXPECT_EQ(file.playSecond, 300);
    // Movie 21, episode 4 is the second local row above: its state 2 reads back as finished and
    // its part index as 1.
    _PlayerLocalRecord local{21, 4, 0, 0, false};
    ASSERT_EQ(history.GetLocalPlayRecord(&local), 0);
    EXPECT_TRUE(local.finished);
    EXPECT_EQ(local.partIndex, 1);
}

TEST_F(HistoryLegacy, AVersionOneFileMovesWithoutSubtitlesOrTheContainerTest) {
    WriteLegacy("wifi_v1");
    Open();
    EXPECT_EQ(Sql("select relative_path, play_second, play_state, subtitle_option, subtitle_path from "
                  "wifi_history_table order by id"),
              "Documents/v1.mp4|30|2|0|\nDocuments/kept.mp4|40|1|0|\n");
    EXPECT_FALSE(Exists(HISTORY_LEGACY_WIFI_FILE));
    EXPECT_EQ(UpgradedSetting(), 1);
}

// A record of the wrong size keeps its whole file for a later start; the
// other files still move.
TEST_F(HistoryLegacy, AFileWithARecordOfAnotherSizeStaysAndTheUpgradeStaysOpen) {
    WriteLegacy("bad_size");
    Open();
    EXPECT_TRUE(Exists(HISTORY_LEGACY_VOD_FILE));
    EXPECT_FALSE(Exists(HISTORY_LEGACY_LOCAL_FILE));
    // The file is refused before anything is written: not even its table exists, so a later move
    // cannot meet half of the records.
    EXPECT_EQ(Sql("select count(*) from sqlite_master where name = 'vod_history_table'"), "0\n");
    EXPECT_EQ(Sql("select movie_id from local_history_table"), "41\n");
    EXPECT_EQ(UpgradedSetting(), 0);
}

// A database of an earlier version refuses the first move (its VOD table
// lacks the newer columns until the start's upgrade adds them); the file
// stays and moves at the next start, once.
TEST_F(HistoryLegacy, AFailedWriteKeepsTheFileAndTheNextStartMovesIt) {
    WriteLegacy("vod_only");
    // This table ends at the time column, without remove_bookmark, short_intro, poster_path and
    // movie_type. The last argument, false, drops the tool's read-only option.
    Sql("create table vod_history_table(id integer primary key autoincrement, movie_id integer, episode_index "
        "integer, part_index integer, play_second integer, play_state integer, display_lever integer, skip_header "
        "integer, title text, play_url text, time integer);"
        "insert into vod_history_table values(null, 7, 1, 0, 10, 1, 0, 0, 'kept', '', 5);",
        false);
    Open();
    EXPECT_TRUE(Exists(HISTORY_LEGACY_VOD_FILE));
    EXPECT_EQ(UpgradedSetting(), 0);
    // The first start has added the columns by now: the old row answers -1 for movie_type. Only
    // the move, which came before that, failed.
    EXPECT_EQ(Sql("select movie_id, movie_type from vod_history_table order by id"), "7|-1\n");

    Open();
    EXPECT_FALSE(Exists(HISTORY_LEGACY_VOD_FILE));
    EXPECT_EQ(UpgradedSetting(), 1);
    EXPECT_EQ(Sql("select movie_id, episode_index, title, movie_type from vod_history_table order by id"),
              "7|1|kept|-1\n51|5|again|-1\n");
    // A third start must not bring the record in again; the count stays at the kept row and the
    // moved one.
    Open();
    EXPECT_EQ(Sql("select count(*) from vod_history_table"), "2\n");
}

TEST_F(HistoryLegacy, AbsolutePathsInsideDocumentsBecomeRelativeAtEveryStart) {
    // This first start creates the database and settles the upgrade setting, so the change seen
    // after the second Open cannot come from moving legacy files.
    Open();
    const std::string docs = Home() + "Documents";
    // The second path lies in "Documents2", which shares the beginning of the name. It must stay
    // absolute, so the comparison has to include the slash after "Documents".
    Sql("create table wifi_history_table(id integer primary key autoincrement, relative_path text, play_second "
        "integer, play_state integer, time integer, remove_bookmark integer, subtitle_option integer, subtitle_path "
        "text);"
        "insert into wifi_history_table values(null, '" + docs + "/in/x.mp4', 5, 1, 1, 0, 0, '');"
        "insert into wifi_history_table values(null, '" + docs + "2/y.mp4', 6, 1, 1, 0, 0, '');",
        false);
    CHistory& history = Open();
    EXPECT_EQ(Sql("select relative_path from wifi_history_table order by id"),
              "Documents/in/x.mp4\n" + docs + "2/y.mp4\n");
    // A lookup by the absolute path still reaches the row after its stored path was shortened.
    _PlayerFileRecord file;
    file.filePath = docs + "/in/x.mp4";
    ASSERT_EQ(history.GetFilePlayRecord(&file), 0);
    EXPECT_EQ(file.playSecond, 5);
}
