#include "iVistelLogic/History/CHistory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QN/QNFramework.h"
#include "history_harness.h"
#include "host/foundation/run_loop.h"
#include "manager/dxe_interface.h"

namespace {

using Ids = std::list<int64_t>;

_HISTORY_VOD_RECORD Vod(int movie, int episode, int second = 100, int state = HISTORY_PLAY_WATCHING) {
    _HISTORY_VOD_RECORD record;
    record.movie_id = movie;
    record.episode_index = episode;
    record.part_index = 1;
    record.play_second = second;
    record.play_state = state;
    record.display_lever = 3;
    record.skip_header = 1;
    record.movie_type = 5;
    record.title = "电影 " + std::to_string(movie);
    record.play_url = "http://127.0.0.1/list";
    return record;
}

_HISTORY_FAVORITE_ITEM Favorite(int movie, int second = 30) {
    _HISTORY_FAVORITE_ITEM item;
    item.movieId = movie;
    item.movieType = 2;
    item.episodeIndex = 4;
    item.episodeTotal = 40;
    item.episodeCount = 12;
    item.displayType = 1;
    item.partIndex = 0;
    item.playSecond = second;
    item.displayLevel = 2;
    item.title = "收藏";
    item.score = 8.5;
    return item;
}

_PlayerFileRecord File(const std::string& path, int second) {
    _PlayerFileRecord record;
    record.filePath = path;
    record.playSecond = second;
    record.subtitleOption = 2;
    return record;
}

Ids List(int (CHistory::*list)(Ids*), CHistory& history) {
    Ids ids;
    EXPECT_EQ((history.*list)(&ids), 0);
    return ids;
}

std::string ProgressText(int state, int second) {
    char text[HISTORY_PROGRESS_TEXT_SIZE];
    CHistory::FormatProgressText(text, state, second);
    return text;
}

// The column lists of the five tables exactly as a new database holds them.
const char* const kSchema =
    "CREATE TABLE vod_history_table(id integer primary key autoincrement, movie_id integer, episode_index integer, "
    "part_index integer, play_second integer, play_state integer, display_lever integer, skip_header integer, "
    "title text, play_url text, time integer,  remove_bookmark integer, short_intro text, poster_path text, "
    "movie_type integer);\n"
    "CREATE TABLE sqlite_sequence(name,seq);\n"
    "CREATE TABLE local_history_table(id integer primary key autoincrement, movie_id integer, episode_index "
    "integer, part_index integer, play_second integer, play_state integer, path_and_name text, time integer, "
    "remove_bookmark integer);\n"
    "CREATE TABLE wifi_history_table(id integer primary key autoincrement, relative_path text, play_second "
    "integer, play_state integer, time integer, remove_bookmark integer, subtitle_option integer, subtitle_path "
    "text);\n"
    "CREATE TABLE favorite_history_table(id integer primary key autoincrement, movie_id integer, episode_index "
    "integer, part_index integer, play_second integer, play_state integer, display_lever integer, skip_header "
    "integer, title text, play_url text, time integer,  remove_bookmark integer, short_intro text, poster_path "
    "text, episode_total integer, episode_count integer, display_type integer, score text, movie_type integer);\n"
    "CREATE TABLE search_history_table(id integer primary key autoincrement, film_name text, time integer);\n";

class HistoryDatabase : public HistoryHome {};

}  // namespace

TEST_F(HistoryDatabase, OneWritePerTableCreatesEachTableWithItsColumnsAndAStartAddsNone) {
    CHistory& history = Open();
    EXPECT_EQ(Sql(".schema"), "");  // nothing before the first write
    const _HISTORY_VOD_RECORD vod = Vod(1, 0);
    ASSERT_EQ(history.AddVodRecord(&vod), 0);
    _PlayerLocalRecord local{1, 0, 0, 10, false};
    ASSERT_EQ(history.AddLocalPlayRecord(&local), 0);
    _PlayerFileRecord file = File(Home() + "Documents/a.mp4", 5);
    ASSERT_EQ(history.AddFilePlayRecord(&file), 0);
    _HISTORY_FAVORITE_ITEM favorite = Favorite(1);
    ASSERT_EQ(history.AddPlayCollectionItem(&favorite), 0);
    _HISTORY_SEARCH_RECORD search;
    search.film_name = "name";
    ASSERT_EQ(history.AddSearchHistory(&search), 0);
    EXPECT_EQ(Sql(".schema"), kSchema);

    Open();  // the column upgrades of a start leave a current database as it is
    EXPECT_EQ(Sql(".schema"), kSchema);
    EXPECT_EQ(Sql("select relative_path, subtitle_path from wifi_history_table"), "Documents/a.mp4|\n");
}

TEST_F(HistoryDatabase, AStartAddsTheColumnsOfOlderTablesAndOldRowsReadMovieTypeMinusOne) {
    Sql("create table vod_history_table(id integer primary key autoincrement, movie_id integer, episode_index "
        "integer, part_index integer, play_second integer, play_state integer, display_lever integer, skip_header "
        "integer, title text, play_url text, time integer);"
        "insert into vod_history_table values(null, 42, 3, 1, 600, 1, 2, 0, 'old', 'u', 1000);"
        "create table wifi_history_table(id integer primary key autoincrement, relative_path text, play_second "
        "integer, play_state integer, time integer);"
        "insert into wifi_history_table values(null, 'Documents/old.mp4', 70, 1, 1000);",
        false);
    CHistory& history = Open();
    EXPECT_EQ(Sql("select sql from sqlite_master where name = 'vod_history_table'"),
              "CREATE TABLE vod_history_table(id integer primary key autoincrement, movie_id integer, episode_index "
              "integer, part_index integer, play_second integer, play_state integer, display_lever integer, "
              "skip_header integer, title text, play_url text, time integer, remove_bookmark, short_intro, "
              "poster_path, movie_type interger default -1)\n");

    const HistoryRecordKey key{42, -1};
    _HISTORY_VOD_RECORD row;
    ASSERT_EQ(history.GetVodRecordByMovieId(&key, &row), 0);
    EXPECT_EQ(row.movie_type, -1);
    EXPECT_EQ(row.episode_index, 3);
    EXPECT_EQ(row.remove_bookmark, 0);
    EXPECT_EQ(row.poster_path, "");
    EXPECT_EQ(row.title, "old");

    _PlayerFileRecord file = File(Home() + "Documents/old.mp4", 0);
    ASSERT_EQ(history.GetFilePlayRecord(&file), 0);
    EXPECT_EQ(file.playSecond, 70);
    EXPECT_EQ(file.subtitleOption, 0);
    EXPECT_EQ(file.subtitlePath, "");
}

// A file that is no database is kept aside whole; the module starts afresh.
TEST_F(HistoryDatabase, AFileThatIsNoDatabaseIsMovedAsideAndANewOneServes) {
    const std::string junk(5000, 'j');
    std::ofstream(Database(), std::ios::binary) << junk;
    CHistory& history = Open();
    const _HISTORY_VOD_RECORD vod = Vod(9, 1);
    ASSERT_EQ(history.AddVodRecord(&vod), 0);
    EXPECT_EQ(Sql("select movie_id from vod_history_table"), "9\n");
    std::ifstream aside(Database() + HISTORY_DB_ASIDE_SUFFIX, std::ios::binary);
    std::stringstream kept;
    kept << aside.rdbuf();
    EXPECT_EQ(kept.str(), junk);
}

TEST_F(HistoryDatabase, ADatabaseThatCannotBeOpenedRefusesTheModule) {
    std::filesystem::create_directories(Database());  // a directory where the file belongs
    CHistory history;
    EXPECT_EQ(history.initModule(), -1);
    const _HISTORY_VOD_RECORD vod = Vod(1, 1);
    EXPECT_EQ(history.AddVodRecord(&vod), -1);
}

// A row stored by a build that took the clock since boot keeps its time as
// stored (the screens read it as unknown) and the database is not rewritten
// by a start and reads; the next play of the episode stores the date.
TEST_F(HistoryDatabase, ABootTimeRowStaysAsStoredUntilTheEpisodeIsPlayedAgain) {
    {
        CHistory& history = Open();
        const _HISTORY_VOD_RECORD vod = Vod(12, 3);
        ASSERT_EQ(history.AddVodRecord(&vod), 0);
        Close();
    }
    Sql("update vod_history_table set time = 5000", false);
    auto bytes = [this] {
        std::ifstream in(Database(), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    const std::string before = bytes();
    CHistory& history = Open();
    Ids ids = List(&CHistory::GetPlayHistoryList, history);
    ASSERT_EQ(ids.size(), 1u);
    _HISTORY_PLAY_INFO info;
    ASSERT_EQ(history.GetPlayHistoryInfo(ids.front(), &info), 0);
    EXPECT_EQ(info.time, 5000);
    Close();
    EXPECT_TRUE(bytes() == before) << "a start and a read rewrote the database";

    CHistory& again = Open();
    const _HISTORY_VOD_RECORD played = Vod(12, 3, 200);
    ASSERT_EQ(again.AddVodRecord(&played), 0);
    const long long stored = std::atoll(Sql("select time from vod_history_table").c_str());
    EXPECT_LE(std::llabs(stored - static_cast<long long>(time(nullptr))), 5);
}

// A failed insert takes its delete back with it: the key keeps its old row.
TEST_F(HistoryDatabase, AFailedInsertLeavesTheOldRowAndReportsMinusOne) {
    CHistory& history = Open();
    const _HISTORY_VOD_RECORD first = Vod(7, 1, 300);
    ASSERT_EQ(history.AddVodRecord(&first), 0);
    Sql("create trigger refuse before insert on vod_history_table begin select raise(abort, 'full'); end;", false);
    const _HISTORY_VOD_RECORD second = Vod(7, 2, 900);
    EXPECT_EQ(history.AddVodRecord(&second), -1);
    EXPECT_EQ(Sql("select episode_index, play_second from vod_history_table"), "1|300\n");

    Sql("create table search_history_table(id integer primary key autoincrement, film_name text, time integer);"
        "create trigger refuse_search before insert on search_history_table begin select raise(abort, 'x'); end;",
        false);
    _HISTORY_SEARCH_RECORD search;
    search.film_name = "n";
    EXPECT_EQ(history.AddSearchHistory(&search), -1);
    _PlayerFileRecord file = File("/elsewhere/f.mp4", 1);
    EXPECT_EQ(history.AddFilePlayRecord(&file), 0);
}

// File names with a NUL come back whole; a path outside the home directory
// (also one holding the home's text further in, or a sibling that merely
// begins with its name) is stored and read back as it stands, one below it
// as the part below the home.
TEST_F(HistoryDatabase, NamesWithANulAndPathsOutsideTheHomeReadBackAsWritten) {
    CHistory& history = Open();
    const std::string nul("Documents/a\0b.mp4", 17);
    const std::string sibling = Home().substr(0, Home().size() - 1) + "2/x.mp4";
    const struct {
        std::string path;
        std::string subtitle;
        std::string stored;  // what the table holds of the path; "" not printable
    } cases[] = {
        {Home() + nul, Home() + nul + ".srt", ""},
        {Home() + "Documents/in.mp4", Home() + "Documents/in.srt", "Documents/in.mp4|Documents/in.srt"},
        {"/var/cache/p.mp4", "/var/cache/p.srt", "/var/cache/p.mp4|/var/cache/p.srt"},
        {"/mnt" + Home() + "x.mp4", "/mnt" + Home() + "x.srt", "/mnt" + Home() + "x.mp4|/mnt" + Home() + "x.srt"},
        {sibling, sibling + ".srt", sibling + "|" + sibling + ".srt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        _PlayerFileRecord file = File(c.path, 42);
        file.subtitlePath = c.subtitle;
        ASSERT_EQ(history.AddFilePlayRecord(&file), 0);
        _PlayerFileRecord out = File(c.path, 0);
        ASSERT_EQ(history.GetFilePlayRecord(&out), 0);
        EXPECT_EQ(out.playSecond, 42);
        EXPECT_EQ(out.subtitlePath, c.subtitle);
        if (!c.stored.empty()) {
            EXPECT_EQ(Sql("select relative_path, subtitle_path from wifi_history_table order by id desc limit 1"),
                      c.stored + "\n");
        }
    }
    _PlayerFileRecord cut = File(Home() + "Documents/a", 0);
    EXPECT_NE(history.GetFilePlayRecord(&cut), 0);  // the name before the NUL is another file

    for (const std::string& poster : {std::string("/var/cache/p.png"), Home() + "Library/p.png"}) {
        _HISTORY_FAVORITE_ITEM favorite = Favorite(9);
        favorite.posterPath = poster;
        ASSERT_EQ(history.AddPlayCollectionItem(&favorite), 0);
        HistoryRecordKey key{9, 0};
        _HISTORY_FAVORITE_RECORD row;
        ASSERT_EQ(history.GetFavoriteByMovieId(&key, &row), 0);
        EXPECT_EQ(row.poster_path, poster);
    }
    EXPECT_EQ(Sql("select poster_path from favorite_history_table"), "Library/p.png\n");
}

namespace {

struct RecordCase {
    const char* name;
    std::function<void(CHistory&, HistoryHome&)> run;
};

class HistoryRecords : public HistoryHome, public ::testing::WithParamInterface<RecordCase> {
public:
    std::vector<std::pair<int, int>>& Announced() { return announced_; }
    std::string HomeDir() const { return Home(); }
    std::string Query(const std::string& sql) const { return Sql(sql); }
    std::string Change(const std::string& sql) const { return Sql(sql, false); }
};

HistoryRecords& Env(HistoryHome& home) { return static_cast<HistoryRecords&>(home); }

const RecordCase kRecordCases[] = {
    {"AnyEpisodeFindsTheLastOnePlayed",
     [](CHistory& h, HistoryHome&) {
         _HISTORY_VOD_RECORD row = Vod(5, 3);
         ASSERT_EQ(h.AddVodRecord(&row), 0);
         row = Vod(5, 7, 1234, HISTORY_PLAY_FINISHED);
         ASSERT_EQ(h.AddVodRecord(&row), 0);
         _PlayerVodRecord player;
         player.movieId = 5;
         player.episodeIndex = -1;
         ASSERT_EQ(h.GetVodPlayRecord(&player), 0);
         EXPECT_EQ(player.episodeIndex, 7);
         EXPECT_EQ(player.playSecond, 1234);
         EXPECT_TRUE(player.finished);
         EXPECT_EQ(player.displayLevel, 3);
         EXPECT_EQ(player.skipHeader, 1);
         EXPECT_EQ(player.movieType, 5);
         player.episodeIndex = 3;  // the movie keeps one row: episode 3 is gone
         EXPECT_EQ(h.GetVodPlayRecord(&player), -1);
     }},
    {"TheCloudListAnswersFirstByTheIdOfItsViewType",
     [](CHistory& h, HistoryHome&) {
         _HISTORY_VOD_RECORD row = Vod(8, 2, 10);
         ASSERT_EQ(h.AddVodRecord(&row), 0);
         _HISTORY_SERVER_RECORD shortClip;
         shortClip.view_type = "short";
         shortClip.movie_id = 99;
         shortClip.video_id = 8;
         shortClip.movie_timing = 300;
         shortClip.movie_length = 300;
         _HISTORY_SERVER_RECORD movie;
         movie.view_type = "long";
         movie.movie_id = 99;
         movie.movie_timing = 50;
         movie.movie_length = 60;
         h.SetCombineResult({shortClip, movie}, {});
         _PlayerVodRecord player;
         player.movieId = 8;
         player.episodeIndex = 2;
         ASSERT_EQ(h.GetVodPlayRecord(&player), 0);
         EXPECT_EQ(player.playSecond, 300);
         EXPECT_TRUE(player.finished);
         EXPECT_EQ(player.displayLevel, 0);  // nothing else from the cloud record
         player.movieId = 99;
         ASSERT_EQ(h.GetVodPlayRecord(&player), 0);
         EXPECT_EQ(player.playSecond, 50);
         EXPECT_FALSE(player.finished);
     }},
    {"ClearedBookmarksHideLocalAndFileRecordsButNotTheVodRow",
     [](CHistory& h, HistoryHome& home) {
         _HISTORY_VOD_RECORD vod = Vod(3, 1);
         ASSERT_EQ(h.AddVodRecord(&vod), 0);
         _PlayerLocalRecord local{3, 1, 2, 44, false};
         ASSERT_EQ(h.AddLocalPlayRecord(&local), 0);
         _PlayerFileRecord file = File(Env(home).HomeDir() + "Documents/m.mkv", 55);
         ASSERT_EQ(h.AddFilePlayRecord(&file), 0);
         EXPECT_EQ(h.ClearMovieBookmark(), -1);  // no favourites table yet
         _PlayerLocalRecord localOut{3, 1, 0, 0, true};
         EXPECT_EQ(h.GetLocalPlayRecord(&localOut), -1);
         _PlayerFileRecord fileOut = File(file.filePath, 0);
         EXPECT_EQ(h.GetFilePlayRecord(&fileOut), -1);
         _PlayerVodRecord player;
         player.movieId = 3;
         player.episodeIndex = 1;
         EXPECT_EQ(h.GetVodPlayRecord(&player), 0);
         local.playSecond = 45;  // a new write resumes again
         ASSERT_EQ(h.AddLocalPlayRecord(&local), 0);
         EXPECT_EQ(h.GetLocalPlayRecord(&localOut), 0);
         EXPECT_EQ(localOut.playSecond, 45);
         EXPECT_EQ(localOut.partIndex, 2);
         EXPECT_FALSE(localOut.finished);
     }},
    {"MissingOrOutOfRangeArgumentsAreRefusedAndWriteNothing",
     [](CHistory& h, HistoryHome& home) {
         struct Refused {
             const char* what;
             std::function<int()> call;
         };
         _HISTORY_VOD_RECORD out;
         const Refused refused[] = {
             {"vod movie 0", [&] { auto r = Vod(0, 1); return h.AddVodRecord(&r); }},
             {"vod episode 4097", [&] { auto r = Vod(1, 4097); return h.AddVodRecord(&r); }},
             {"vod episode -1", [&] { auto r = Vod(1, -1); return h.AddVodRecord(&r); }},
             {"vod state 0", [&] { auto r = Vod(1, 1, 5, 0); return h.AddVodRecord(&r); }},
             {"vod null", [&] { return h.AddVodRecord(nullptr); }},
             {"lookup episode -2", [&] { HistoryRecordKey k{1, -2}; return h.GetVodRecord(&k, &out); }},
             {"lookup movie 0", [&] { HistoryRecordKey k{0, 1}; return h.GetVodRecordByMovieId(&k, &out); }},
             {"local episode 4097", [&] { _PlayerLocalRecord r{1, 4097, 0, 0, false}; return h.AddLocalPlayRecord(&r); }},
             {"local movie 0", [&] { _PlayerLocalRecord r{0, 1, 0, 0, false}; return h.AddLocalPlayRecord(&r); }},
             {"favourite movie 0", [&] { auto r = Favorite(0); return h.AddPlayCollectionItem(&r); }},
             {"favourite episode 5000", [&] { auto r = Favorite(1); r.episodeIndex = 5000; return h.AddPlayCollectionItem(&r); }},
             {"file without output", [&] { return h.GetWifiRecord("/a", nullptr); }},
             {"file of the home itself", [&] { auto r = File(Env(home).HomeDir(), 1); return h.AddFilePlayRecord(&r); }},
             {"web task without address", [&] { _PlayerWebLocalRecord r; r.taskId = 77; return h.AddWebLocalPlayRecord(&r); }},
             {"play info without output", [&] { return h.GetPlayHistoryInfo(1, nullptr); }},
             {"search without output", [&] { std::string a, b; return h.GetSearchHistory(1, &a, &b, nullptr); }},
         };
         for (const Refused& r : refused) EXPECT_EQ(r.call(), DXE_ERR_INVALID_ARG) << r.what;
         EXPECT_EQ(Env(home).Query("select name from sqlite_master"), "");
     }},
    {"ListsHoldTheNewestThirtyOrHundredNewestFirst",
     [](CHistory& h, HistoryHome&) {
         for (int movie = 1; movie <= 35; ++movie) {
             _HISTORY_VOD_RECORD row = Vod(movie, 0);
             ASSERT_EQ(h.AddVodRecord(&row), 0);
             _HISTORY_SEARCH_RECORD search;
             search.film_name = "film " + std::to_string(movie);
             ASSERT_EQ(h.AddSearchHistory(&search), 0);
         }
         for (int movie = 1; movie <= 105; ++movie) {
             _HISTORY_FAVORITE_ITEM item = Favorite(movie);
             ASSERT_EQ(h.AddPlayCollectionItem(&item), 0);
         }
         const Ids plays = List(&CHistory::GetPlayHistoryList, h);
         ASSERT_EQ(plays.size(), 30u);
         _HISTORY_PLAY_INFO info;
         ASSERT_EQ(h.GetPlayHistoryInfo(plays.front(), &info), 0);
         EXPECT_EQ(info.movie_id, 35);
         ASSERT_EQ(h.GetPlayHistoryInfo(plays.back(), &info), 0);
         EXPECT_EQ(info.movie_id, 6);
         EXPECT_EQ(List(&CHistory::GetSearchHistoryList, h).size(), 30u);
         const Ids favorites = List(&CHistory::GetFavoriteList, h);
         ASSERT_EQ(favorites.size(), 100u);
         _HISTORY_FAVORITE_INFO favorite;
         ASSERT_EQ(h.GetFavoriteInfo(favorites.front(), &favorite), 0);
         EXPECT_EQ(favorite.movie_id, 105);
         EXPECT_EQ(h.GetPlayHistoryInfo(999999, &info), -1);
     }},
    {"ProgressTextsAtTheMinuteAndHourEdges",
     [](CHistory&, HistoryHome&) {
         const struct {
             int state, second;
             const char* text;
         } cases[] = {
             {1, 0, "观看少于1分钟"},     {1, 59, "观看少于1分钟"},     {1, 60, "观看至1分钟"},
             {1, 3599, "观看至59分钟"},   {1, 3600, "观看至1小时0分钟"}, {1, 7384, "观看至2小时3分钟"},
             {2, 30, "已播完"},           {2, 9000, "已播完"},
         };
         for (const auto& c : cases) EXPECT_EQ(ProgressText(c.state, c.second), c.text) << c.second;
     }},
    {"AKeyWrittenTwiceKeepsOneRowAndMovesToTheTop",
     [](CHistory& h, HistoryHome& home) {
         // The last announced movie is the process's: start from a known one.
         _HISTORY_VOD_RECORD start = Vod(999, 0);
         ASSERT_EQ(h.AddVodRecord(&start), 0);
         ASSERT_EQ(h.DeleteVodRecord(999), 0);
         Env(home).Announced().clear();
         for (int movie : {1, 2, 1}) {
             _HISTORY_VOD_RECORD row = Vod(movie, 0, movie * 10);
             ASSERT_EQ(h.AddVodRecord(&row), 0);
         }
         EXPECT_EQ(Env(home).Query("select id, movie_id from vod_history_table order by id"), "3|2\n4|1\n");
         _HISTORY_PLAY_INFO info;
         ASSERT_EQ(h.GetPlayHistoryInfo(List(&CHistory::GetPlayHistoryList, h).front(), &info), 0);
         EXPECT_EQ(info.movie_id, 1);
         EXPECT_EQ(info.title, "电影 1");
         EXPECT_EQ(info.progress, "观看少于1分钟");
         // Two writes of one movie announce it once; another and back, twice more.
         EXPECT_EQ(Env(home).Announced(), (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {1, 0}}));
         _HISTORY_VOD_RECORD again = Vod(1, 4);
         ASSERT_EQ(h.AddVodRecord(&again), 0);
         EXPECT_EQ(Env(home).Announced().size(), 3u);

         _HISTORY_SEARCH_RECORD search;
         search.film_name = "同名";
         ASSERT_EQ(h.AddSearchHistory(&search), 0);
         ASSERT_EQ(h.AddSearchHistory(&search), 0);
         const Ids names = List(&CHistory::GetSearchHistoryList, h);
         ASSERT_EQ(names.size(), 1u);
         EXPECT_EQ(names.front(), 2);
         std::string first = "x", name, third = "y";
         ASSERT_EQ(h.GetSearchHistory(names.front(), &first, &name, &third), 0);
         EXPECT_EQ(first, "");
         EXPECT_EQ(name, "同名");
         EXPECT_EQ(third, "");
         EXPECT_EQ(h.DeleteSearchHistory("同名"), 0);
         EXPECT_TRUE(List(&CHistory::GetSearchHistoryList, h).empty());
     }},
    {"FilePathsMatchWholeNamesAndFoldersWithoutWildcards",
     [](CHistory& h, HistoryHome& home) {
         const std::string docs = Env(home).HomeDir() + "Documents/";
         for (const char* name : {"xa.mp4", "x_y.mp4", "Movies/a.mp4", "Movies/sub/c.mp4", "Movies2/b.mp4", "A.MP4"}) {
             _PlayerFileRecord file = File(docs + name, 60);
             ASSERT_EQ(h.AddFilePlayRecord(&file), 0) << name;
         }
         const struct {
             std::string path;
             int result;
             std::string found;
         } lookups[] = {
             {"a.mp4", 0, docs + "Movies/a.mp4"},  // a tail after "/", never "xa.mp4"
             {"xay.mp4", -1, ""},                  // "_" is no wildcard
             {"x%.mp4", -1, ""},
             {"a.MP4", -1, ""},                    // case counts
             {docs + "x_y.mp4", 0, docs + "x_y.mp4"},
             {"Documents/xa.mp4", 0, docs + "xa.mp4"},
         };
         for (const auto& l : lookups) {
             _HISTORY_WIFI_RECORD row;
             EXPECT_EQ(h.GetWifiRecord(l.path.c_str(), &row), l.result) << l.path;
             if (l.result == 0) {
                 EXPECT_EQ(row.relative_path, l.found) << l.path;
             }
         }
         ASSERT_EQ(h.DeleteWifiRecord((docs + "Movies").c_str(), 1), 0);
         EXPECT_EQ(Env(home).Query("select relative_path from wifi_history_table order by id"),
                   "Documents/xa.mp4\nDocuments/x_y.mp4\nDocuments/Movies2/b.mp4\nDocuments/A.MP4\n");
         ASSERT_EQ(h.DeleteWifiRecord((docs + "xa").c_str(), 0), 0);  // exact only
         ASSERT_EQ(h.DeleteWifiRecord((docs + "xa.mp4").c_str(), 0), 0);
         _HISTORY_WIFI_RECORD row;
         EXPECT_EQ(h.GetWifiRecord((docs + "xa.mp4").c_str(), &row), -1);
         EXPECT_EQ(h.GetWifiRecord("x_y.mp4", &row), 0);
     }},
    {"FileRecordsKeepSubtitlesRelativeAndWebTasksByTheirAddress",
     [](CHistory& h, HistoryHome& home) {
         _PlayerFileRecord file = File(Env(home).HomeDir() + "Documents/f.mkv", 61);
         file.subtitlePath = Env(home).HomeDir() + "Documents/f.srt";
         file.finished = true;
         ASSERT_EQ(h.AddTaskPlayRecord(&file), 0);
         EXPECT_EQ(Env(home).Query("select relative_path, play_state, subtitle_option, subtitle_path from "
                                   "wifi_history_table"),
                   "Documents/f.mkv|2|2|Documents/f.srt\n");
         _PlayerFileRecord out = File(file.filePath, 0);
         ASSERT_EQ(h.GetTaskPlayRecord(&out), 0);
         EXPECT_EQ(out.playSecond, 61);
         EXPECT_EQ(out.subtitlePath, file.subtitlePath);
         EXPECT_TRUE(out.finished);
         _PlayerWebLocalRecord web;
         web.taskId = 12345;  // no such task: no address, so no key
         EXPECT_EQ(h.GetWebLocalPlayRecord(&web), DXE_ERR_INVALID_ARG);
     }},
    {"FavouritesReplaceOnAddAndRewriteInPlace",
     [](CHistory& h, HistoryHome& home) {
         _HISTORY_FAVORITE_ITEM a = Favorite(10), b = Favorite(20);
         ASSERT_EQ(h.AddPlayCollectionItem(&a), 0);
         ASSERT_EQ(h.AddPlayCollectionItem(&b), 0);
         _HISTORY_FAVORITE_ITEM stranger = Favorite(30);
         EXPECT_EQ(h.AddFavorite(&stranger), 0);  // no favourite yet: nothing added
         a.playSecond = 3700;
         ASSERT_EQ(h.AddFavorite(&a), 0);  // rewrites 10 where it is
         Ids ids = List(&CHistory::GetFavoriteList, h);
         EXPECT_EQ(ids, (Ids{2, 1}));
         _HISTORY_FAVORITE_INFO info;
         ASSERT_EQ(h.GetFavoriteInfo(1, &info), 0);
         EXPECT_EQ(info.movie_id, 10);
         EXPECT_EQ(info.progress, "观看至1小时1分钟");
         EXPECT_EQ(info.score, 8.5);
         EXPECT_EQ(info.episode_total, 40);
         EXPECT_EQ(info.episode_count, 12);
         EXPECT_EQ(Env(home).Query("select score from favorite_history_table where movie_id = 10"), "8.5\n");
         ASSERT_EQ(h.AddPlayCollectionItem(&a), 0);  // added again: to the top
         EXPECT_EQ(List(&CHistory::GetFavoriteList, h), (Ids{3, 2}));

         _HISTORY_FAVORITE_ITEM asked;
         asked.movieId = 10;
         asked.episodeIndex = -1;
         ASSERT_EQ(h.GetFavorite(&asked), 0);
         EXPECT_EQ(asked.episodeIndex, 4);
         EXPECT_EQ(asked.playSecond, 3700);
         EXPECT_EQ(asked.displayLevel, 2);
         EXPECT_FALSE(asked.finished);
         int movie = 10;
         EXPECT_EQ(h.RemoveFavorite(&movie), 0);
         EXPECT_EQ(h.GetFavorite(&asked), -1);
         EXPECT_EQ(h.DeleteAllFavorites(), 0);
         EXPECT_TRUE(List(&CHistory::GetFavoriteList, h).empty());
     }},
    {"TheSearchHistoryKeepsItsNewestEntriesByIdAtAnyWrite",
     [](CHistory& h, HistoryHome& home) {
         for (int i = 1; i <= 101; ++i) {
             _HISTORY_SEARCH_RECORD search;
             search.film_name = "n" + std::to_string(i);
             ASSERT_EQ(h.AddSearchHistory(&search), 0);
         }
         // All in the same second or two: a trim by time would take them all.
         EXPECT_EQ(Env(home).Query("select count(*), min(id) from search_history_table"), "101|1\n");
         const _HISTORY_VOD_RECORD vod = Vod(1, 1);
         ASSERT_EQ(h.AddVodRecord(&vod), 0);  // any table's write trims
         EXPECT_EQ(Env(home).Query("select count(*), min(id) from search_history_table"), "100|2\n");
     }},
    {"TheMovieUpdateListIsReadOnlyAndEmptyWithoutItsTable",
     [](CHistory& h, HistoryHome& home) {
         EXPECT_TRUE(List(&CHistory::GetMovieUpdateList, h).empty());
         const HistoryRecordKey key{50, -1};
         _HISTORY_FAVORITE_RECORD row;
         EXPECT_EQ(h.GetMovieUpdateByMovieId(&key, &row), -1);
         EXPECT_EQ(h.DeleteAllMovieUpdates(), -1);
         Env(home).Change(std::string("create table movie_update_history_table") + kFavoriteHistoryTable.columns +
                          ";insert into movie_update_history_table values(null, 50, 6, 0, 59, 2, 1, 0, '更新', "
                          "'u', 1, 0, 's', 'Library/p.jpg', 30, 20, 1, '7.25', 3);");
         ASSERT_EQ(h.GetMovieUpdateByMovieId(&key, &row), 0);
         EXPECT_EQ(row.poster_path, Env(home).HomeDir() + "Library/p.jpg");
         EXPECT_EQ(row.score, 7.25);
         EXPECT_EQ(row.movie_type, 3);
         _HISTORY_FAVORITE_INFO info;
         ASSERT_EQ(h.GetMovieUpdateInfo(List(&CHistory::GetMovieUpdateList, h).front(), &info), 0);
         EXPECT_EQ(info.title, "更新");
         EXPECT_TRUE(info.finished);
         EXPECT_EQ(info.progress, "已播完");
         EXPECT_EQ(h.DeleteMovieUpdate(50), 0);
         EXPECT_TRUE(List(&CHistory::GetMovieUpdateList, h).empty());
     }},
};

}  // namespace

TEST_P(HistoryRecords, Case) {
    CHistory& history = Open();
    GetParam().run(history, *this);
}

INSTANTIATE_TEST_SUITE_P(Cases, HistoryRecords, ::testing::ValuesIn(kRecordCases),
                         [](const ::testing::TestParamInfo<RecordCase>& info) { return info.param.name; });

TEST(HistoryUrlKey, TheUserInfoOfAnAddressIsLeftOut) {
    const struct {
        const char* url;
        const char* key;
    } cases[] = {
        {"http://user:secret@127.0.0.1:8080/a/b.mp4", "http://127.0.0.1:8080/a/b.mp4"},
        {"ftp://anon@127.0.0.1/f", "ftp://127.0.0.1/f"},
        {"http://127.0.0.1/a@b.mp4", "http://127.0.0.1/a@b.mp4"},
        {"http://127.0.0.1/p?mail=a@b", "http://127.0.0.1/p?mail=a@b"},
        {"http://u@127.0.0.1", "http://127.0.0.1"},
        {"no scheme@host", "no scheme@host"},
    };
    for (const auto& c : cases) EXPECT_EQ(CHistory::StripUrlUserInfo(c.url), c.key) << c.url;
}

namespace {

// The protocol centre as far as the announcement goes: it takes the record.
class AnnouncedCentre : public fnd::Subclass<AnnouncedCentre, QNProtoCenter> {
public:
    static const fnd::Class& class_info();
    std::vector<std::pair<int, int>> heard;
    void rspAddHistoryRecord(const fnd::Value& argument) {
        std::unique_ptr<HistoryRecordKey> record = qn_takeRspRecord<HistoryRecordKey>(argument);
        if (record) heard.push_back({record->movie_id, record->episode_index});
    }
};

const fnd::Class& AnnouncedCentre::class_info() {
    static const fnd::Class cls = fnd::Class::make<AnnouncedCentre, QNProtoCenter>(
        "AnnouncedCentre", [](auto& ops) { ops.def("rspAddHistoryRecord:", &AnnouncedCentre::rspAddHistoryRecord); });
    return cls;
}

}  // namespace

TEST_F(HistoryDatabase, AVodWriteOfAnotherMovieIsAnnouncedToTheProtocolCentre) {
    fnd::RunLoop loop{std::make_shared<fnd::VirtualClock>()};
    fnd::RunLoop::set_main(&loop);
    auto centre = std::make_shared<AnnouncedCentre>();
    QNFramework::getObj().setProtoCenter(centre);
    {
        CHistory history;  // the module's own announcer
        ASSERT_EQ(history.initModule(), 0);
        for (int movie : {61, 61, 62}) {
            const _HISTORY_VOD_RECORD vod = Vod(movie, movie - 60);
            ASSERT_EQ(history.AddVodRecord(&vod), 0);
        }
        while (loop.run_once() > 0) {
        }
        EXPECT_EQ(history.uninitModule(), 0);
    }
    QNFramework::getObj().setProtoCenter(nullptr);
    fnd::RunLoop::set_main(nullptr);
    EXPECT_EQ(centre->heard, (std::vector<std::pair<int, int>>{{61, 1}, {62, 2}}));
}

// The local library deletes the records of removed files from a background
// queue while the player writes: every write of both stays whole.
TEST_F(HistoryDatabase, WritesAndDeletesFromTwoThreadsEachStayWhole) {
    CHistory& history = Open();
    const std::string docs = Home() + "Documents/";
    std::thread background([&] {
        for (int i = 0; i < 150; ++i) {
            _PlayerFileRecord file = File(docs + "gone/" + std::to_string(i) + ".mp4", i);
            EXPECT_EQ(history.AddFilePlayRecord(&file), 0);
            if (i % 10 == 9) {
                EXPECT_EQ(history.DeleteWifiRecord((docs + "gone").c_str(), 1), 0);
            }
        }
    });
    for (int i = 0; i < 150; ++i) {
        _PlayerFileRecord file = File(docs + "kept/" + std::to_string(i) + ".mp4", i);
        EXPECT_EQ(history.AddFilePlayRecord(&file), 0);
        _PlayerFileRecord again = File(file.filePath, 0);
        EXPECT_EQ(history.GetFilePlayRecord(&again), 0);
    }
    background.join();
    EXPECT_EQ(Sql("select count(*) from wifi_history_table where relative_path like 'Documents/kept/%'"), "150\n");
    EXPECT_EQ(Sql("select count(*) from wifi_history_table where relative_path like 'Documents/gone/%'"), "0\n");
}
