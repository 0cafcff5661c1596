// The protocol centre's local-library operations through the centre's call
// path, over a loaded local library with files in Documents and "RWWifi/":
// the module not loaded, lists by type, item and folder information,
// removals of a transfer list and what removals answer, short or mistyped parameters, the handle and
// the posted count; and the received files of a curl upload, hidden while
// the upload is unfinished, by module 5 or by its record file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "iVistelLogic/PlayerHost/IMovieInfoHost.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"
#include "iVistelLogic/WifiTrans/wifi_harness.h"

namespace {

using fnd::Value;
using wifi_test::WriteFile;

// The helpers read the library through the centre's selectors, as a client would. An item of a
// list is an array: field 0 is its id, field 1 tells whether it is a folder. The id means
// something only together with the list kind, so the two are passed on as a pair.
class CentreLocal : public wifi_test::WifiHome {
protected:
    // Asked anew at each use, because the module can be loaded or unloaded in between; null stands
    // for "not loaded".
    static CLocal* Local() { return QNWX::CQNModuleManager::GetInstance().GetModuleOf<CLocal>(MODULE_LOCAL); }
    // The list of the type after a re-scan of its folders; waits for the
    // folder monitor until the list has count items (30 s at most).
    static Value ListOf(int type, size_t count) {
        // Fixed once before the loop, so the 30 s cover the whole wait and not each round; a
        // steady clock keeps a change of the system time from stretching or cutting it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        Value list;
        for (;;) {
            // The re-scan is asked for in every round: the list read right after it may still be
            // the old one, and the next round picks up the change.
            Req("synchronize_file:", Value(type));
            list = Get("getLocalMovieList:", Value::array({Value(type)}));
            // Only an exact count ends the wait early; more items than asked for also go on
            // waiting. On a timeout the last list comes back whatever it holds, so callers check
            // the count again before they use an item.
            if (list.count() == count || std::chrono::steady_clock::now() > deadline) return list;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // The name of the item of list kind with the id.
    static std::string NameOf(int kind, const Value& item) {
        // The information takes [kind, id, 0] and has the name in field 1.
        return Get("getLocalMovieInfo:", Value::array({Value(kind), item.at(0), Value(0)})).at(1).text();
    }
    // A download request with all its parameters filled in, so that a NO cannot be put down to a
    // short array.
    static Value ReqEpisode() {
        return Get("reqDownloadMovieEpisode:",
                   Value::array({Value(5), Value(1), Value("片"), Value(""), Value(""),
                                 Value::array({Value("http://127.0.0.1:9/a.mp4")}), Value(false), Value(1)}));
    }
};

// Nothing here may ask for the handle first, since that would load the module. Questions for a yes
// or no answer false, the others nil.
TEST_F(CentreLocal, WithoutTheModuleEveryOperationAnswersNilOrNo) {
    EXPECT_TRUE(Get("getLocalMovieInfo:", Value::array({Value(1), Value(0), Value(0)})).is_nil());
    EXPECT_EQ(Get("getIsTheRightFile:", Value("a.mp4")), Value(false));
    EXPECT_EQ(ReqEpisode(), Value(false));
    EXPECT_TRUE(Get("getLocalMovieList:", Value::array({Value(0)})).is_nil());
    EXPECT_TRUE(Get("getLocalTaskNumber").is_nil());
    EXPECT_TRUE(Get("getLocalQNFolderInfo:", Value(3)).is_nil());
    EXPECT_EQ(Get("isVodDownloadTaskExist:", Value::array({Value(5), Value(1)})), Value(false));
    // Comes last on purpose: none of the calls above may have loaded the module as a side effect.
    EXPECT_EQ(Local(), nullptr) << "only the handle loads the module";
}

// One scenario whose order matters: the files exist before the module loads, the table of cases
// counts on both received files, and the removals come after it.
TEST_F(CentreLocal, OperationsOverALoadedLibrary) {
    ASSERT_TRUE(WriteFile(documents + "a.mp4", std::string(300, 'a')));
    // Left out of the list: Documents gets three entries, a.mp4, a.srt and dir, but the list below
    // has 2.
    ASSERT_TRUE(WriteFile(documents + "a.srt", "1\n"));
    std::filesystem::create_directories(documents + "dir");
    ASSERT_TRUE(WriteFile(wifiDir + "w1.mp4", std::string(1234, 'w')));
    ASSERT_TRUE(WriteFile(wifiDir + "w2.mkv", std::string(10, 'w')));

    // The handle loads module 6 and holds its player interface.
    const Value handle = Get("getLocalHandle:");
    ASSERT_NE(Local(), nullptr);
    // The handle is compared with the interface part of the module object, whose address need not
    // be that of the whole CLocal.
    EXPECT_EQ(ZVHandleOf<IMovieInfoHost>(handle), static_cast<IMovieInfoHost*>(Local()));

    const Value documentsList = ListOf(0, 2);
    ASSERT_EQ(documentsList.count(), 2u);
    // The order of the items is not assumed; each is judged by its own name, and only "dir" may
    // carry the folder flag.
    for (const Value& item : documentsList.items())
        EXPECT_EQ(item.at(1), Value(NameOf(0, item) == "dir")) << NameOf(0, item);
    const Value wifiList = ListOf(1, 2);
    ASSERT_EQ(wifiList.count(), 2u);
    // Picks w1.mp4 by name, whichever place it has in the list.
    const Value w1 = NameOf(1, wifiList.at(0)) == "w1.mp4" ? wifiList.at(0) : wifiList.at(1);
    const Value info = Get("getLocalMovieInfo:", Value::array({Value(1), w1.at(0), Value(0)}));
    // Must stop the test on a mismatch, as the fields are read by index below.
    ASSERT_EQ(info.count(), 11u);
    EXPECT_EQ(info.at(1), Value("w1.mp4"));
    EXPECT_EQ(info.at(2), Value(1234ull));
    EXPECT_EQ(info.at(5), Value(false)) << "no history module: no bookmark";
    EXPECT_EQ(info.at(7), Value(wifiDir));
    EXPECT_EQ(ListOf(2, 1).count(), 1u);

    // A nil param stands for a selector without one. In expected, nil and an empty array differ: a
    // malformed request answers nil, a well-formed one that finds nothing answers an empty list.
    struct Case {
        const char* selector;
        Value param;
        Value expected;
    };
    // The numbers follow from the files above: list 1 totals 1234 + 10 = 1244 bytes, and the task
    // number 5 equals the counts of the lists 0, 1 and 2, which are 2 + 2 + 1.
    const std::vector<Case> cases = {
        {"getLocalMovieList:", Value::array({Value(8)}), Value::array({})},
        {"getLocalMovieList:", Value::array({Value(3)}), Value::array({})},
        {"getLocalMovieList:", Value::array({Value(4)}), Value()},  // without its movie id
        {"getLocalMovieList:", Value::array({Value("1")}), Value()},
        {"getLocalQNFolderInfo:", Value(77), Value::array({Value(""), Value(""), Value(0), Value(0)})},
        {"getLocalQNFolderInfo:", Value("77"), Value()},
        {"getIsTheRightFile:", Value("x.MP4"), Value(true)},
        {"getIsTheRightFile:", Value("x.txt"), Value(false)},
        {"getIsTheRightFile:", Value(5), Value(false)},
        {"getLocalMovieInfo:", Value::array({Value(1), w1.at(0)}), Value()},  // short
        {"getLocalMovieInfo:", Value::array({Value(5), Value(1), Value(1)}), Value()},
        {"getVODMovieDownloadInfo:", Value::array({Value(5), Value(1)}),
         Value::array({Value(false), Value(0u), Value(0ull), Value(0ull)})},
        {"getUIEpisodeIndexByRealEpisodeIndex:", Value::array({Value(1), Value(2), Value(3)}),
         Value::array({Value(1), Value(2), Value(3)})},
        {"getLocalTaskNumber", Value(), Value(5)},
        {"getLocalTaskFilesTotalSize:", Value(1), Value(1244ull)},
        {"changeLocalMovieStatus:", Value::array({Value(9), Value(1), Value(0)}), Value()},
        {"reqIsBgDownloadEnabled", Value(), Value()},  // module 0 is not loaded
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(c.selector, c.param), c.expected) << c.selector << " " << c.param.description();

    // [3, -1] is the folder of movie -1: nothing; [1, -1] the whole list 1.
    Req("removeLocalTransferFolder:", Value::array({Value(3), Value(-1)}));
    // Read directly and not through ListOf, so no new scan hides what the removal itself did to
    // the list.
    EXPECT_EQ(Get("getLocalMovieList:", Value::array({Value(1)})).count(), 2u);
    Req("removeLocalTransferFolder:", Value::array({Value(1)}));  // short: nothing
    EXPECT_EQ(Get("getLocalMovieList:", Value::array({Value(1)})).count(), 2u);
    Req("removeLocalTransferFolder:", Value::array({Value(1), Value(-1)}));
    EXPECT_EQ(Get("getLocalMovieList:", Value::array({Value(1)})), Value::array({}));
    // The removal takes the files from the disk as well as from the list, and leaves those of the
    // other lists alone.
    EXPECT_FALSE(std::filesystem::exists(wifiDir + "w1.mp4"));
    EXPECT_FALSE(std::filesystem::exists(wifiDir + "w2.mkv"));
    EXPECT_TRUE(std::filesystem::exists(documents + "a.mp4"));
    // The count is posted, so the loop has to run before the observer has it. Five tasks less the
    // two removed files leave 3.
    LoopUntil([&] { return !observer->of("rspUpdateLocalTaskNumber:").empty(); });
    EXPECT_EQ(observer->of("rspUpdateLocalTaskNumber:").back(), Value(3u));
}

// Calls qn_protoCallReq directly, because its return value is what is tested.
TEST_F(CentreLocal, RemovalsAnswerTheModulesResult) {
    ASSERT_TRUE(WriteFile(documents + "b.mp4", std::string(300, 'b')));
    std::filesystem::create_directories(documents + "folder");
    ASSERT_TRUE(WriteFile(documents + "folder/c.mp4", std::string(30, 'c')));
    // Called only to load the module; the handle itself is not needed.
    Get("getLocalHandle:");
    ASSERT_NE(Local(), nullptr);
    // Two items, b.mp4 and folder: c.mp4 lies inside the folder and does not count at this level.
    const Value list = ListOf(0, 2);
    ASSERT_EQ(list.count(), 2u);
    // The folder flag tells the two apart, as their order in the list is not assumed.
    const Value file = list.at(0).at(1).bool_value() ? list.at(1) : list.at(0);
    const Value folder = list.at(0).at(1).bool_value() ? list.at(0) : list.at(1);
    // Removed, and removed again (gone already): both 0; a malformed request: -1.
    EXPECT_EQ(qn_protoCallReq("removeLocalMovie:", Value::array({Value(0), file.at(0), Value(0)})), Value(0));
    EXPECT_FALSE(std::filesystem::exists(documents + "b.mp4"));
    EXPECT_EQ(qn_protoCallReq("removeLocalMovie:", Value::array({Value(0), file.at(0), Value(0)})), Value(0));
    EXPECT_EQ(qn_protoCallReq("removeLocalTransferFolder:", Value::array({Value(0), folder.at(0)})), Value(0));
    // The folder still held c.mp4, so its removal has to take the contents too.
    EXPECT_FALSE(std::filesystem::exists(documents + "folder"));
    EXPECT_EQ(qn_protoCallReq("removeLocalQNFolder:", Value(12345)), Value(0)) << "no such series folder";
    // Too few parameters, then a text in place of a number: -1 keeps these apart from a valid
    // request with nothing left to remove, which answers 0.
    EXPECT_EQ(qn_protoCallReq("removeLocalMovie:", Value::array({Value(0)})), Value(-1));
    EXPECT_EQ(qn_protoCallReq("removeLocalQNFolder:", Value("12")), Value(-1));
}

// The same item is asked for at each stage and only the history module changes in between, so
// field 5 can follow nothing else.
TEST_F(CentreLocal, TheBookmarkOfAReceivedFileIsTheHistoryModulesAnswer) {
    ASSERT_TRUE(WriteFile(wifiDir + "seen.mp4", std::string(100, 's')));
    ASSERT_TRUE(qn_loadLogicModule(MODULE_LOCAL));
    const Value list = ListOf(1, 1);
    ASSERT_EQ(list.count(), 1u);
    const Value item = Value::array({Value(1), list.at(0).at(0), Value(0)});
    EXPECT_EQ(Get("getLocalMovieInfo:", item).at(5), Value(false)) << "module 7 not loaded";
    ASSERT_TRUE(qn_loadLogicModule(MODULE_HISTORY));
    CHistory* history = QNWX::CQNModuleManager::GetInstance().GetModuleOf<CHistory>(MODULE_HISTORY);
    EXPECT_EQ(Get("getLocalMovieInfo:", item).at(5), Value(false)) << "no play record";
    _HISTORY_WIFI_RECORD record;
    // The key is the full path of the file, folder included, despite the name of the field.
    record.relative_path = wifiDir + "seen.mp4";
    record.play_second = 30;
    ASSERT_EQ(history->AddWifiRecord(&record), 0);
    EXPECT_EQ(Get("getLocalMovieInfo:", item).at(5), Value(true));
    history->ClearMovieBookmark();
    EXPECT_EQ(Get("getLocalMovieInfo:", item).at(5), Value(false)) << "the user cleared the bookmarks";
}

// One upload runs to its end and one breaks off; only the first may show up in the list.
TEST_F(CentreLocal, ReceivedFilesAreListedOnceTheirUploadHasEnded) {
    ASSERT_TRUE(qn_loadLogicModule(MODULE_LOCAL));
    StartServer();
    ASSERT_EQ(FormUpload("clip.mp4", 4321).status, 0);
    const std::string clip = Clip("raw.mp4", 1 << 20);
    ASSERT_EQ(
        WhileLooping(wifi_test::Fixture() + "raw-cut " + std::to_string(port) + " raw.mp4 " + clip + " 5000").status,
        0);
    // Waits until the failure has been reported, so the list is not read in the middle of the
    // upload. The check for empty comes first because back() needs an element.
    LoopUntil([&] {
        return !States(*observer, "raw.mp4").empty() && States(*observer, "raw.mp4").back() == WIFI_STATE_FAILED;
    });
    // The partial file stays on the disk, so its absence from the list below is due to the filter
    // and not to a missing file.
    ASSERT_TRUE(std::filesystem::exists(wifiDir + "raw.mp4"));

    // Both files are in the folder; the cut raw upload is left out.
    const Value list = ListOf(1, 1);
    ASSERT_EQ(list.count(), 1u);
    const Value info = Get("getLocalMovieInfo:", Value::array({Value(1), list.at(0).at(0), Value(0)}));
    EXPECT_EQ(info.at(1), Value("clip.mp4"));
    EXPECT_EQ(info.at(2), Value(4321ull));
    EXPECT_EQ(list.at(0).at(1), Value(false));
    EXPECT_EQ(Get("getLocalTaskFilesTotalSize:", Value(1)), Value(4321ull)) << "the unfinished one counts 0";

    // Without module 5 its record file answers.
    qn_unloadLogicModule(MODULE_WIFITRANS);
    EXPECT_EQ(Get("getLocalMovieList:", Value::array({Value(1)})).count(), 1u);
    ASSERT_TRUE(qn_loadLogicModule(MODULE_WIFITRANS));
    EXPECT_EQ(Get("deleteWifiFile:", Value("raw.mp4")), Value(0));
    EXPECT_FALSE(std::filesystem::exists(wifiDir + "raw.mp4"));
    // Still 1, the finished clip: the deleted file was not in the list before either.
    EXPECT_EQ(ListOf(1, 1).count(), 1u);
}

}  // namespace
