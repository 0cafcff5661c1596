// The player's VOD position through the history module: a signed-in
// member's goes to the sample service as a play report with the fixed keys
// in order (kind by movie type) and writes no row; a guest's, or one without
// the account module, writes one VOD row.
#include <gtest/gtest.h>

#include <string>

#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "iVistelLogic/User/user_harness.h"

namespace {

using fnd::Value;

// The modules this launch can load. StartWith leaves MODULE_USER unloaded for the case without
// accounts, though its factory stays in the table.
const ModuleCenterEntry kModules[] = {
    {MODULE_APP, MakeModuleFactory<CApp>, nullptr},
    {MODULE_USER, MakeModuleFactory<CUser>, nullptr},
    {MODULE_HISTORY, MakeModuleFactory<CHistory>, nullptr},
};
const ModuleCenterTable kTable = {kModules, sizeof kModules / sizeof kModules[0], ReadMainFrame<CApp>};

class VodReport : public user_test::UserLaunch {
protected:
    // The service must be running before its port is known, and the address is stored before a
    // test loads the modules through StartWith.
    void SetUp() override {
        UserLaunch::SetUp();
        ASSERT_TRUE(service.start()) << service.error();
        Store(std::string(HISTORY_REPORT_BASE_KEY) + "=http://127.0.0.1:" + std::to_string(service.port()) + "\n");
    }
    // Loads the app, then the account module if wanted, then history, and stops at the first that
    // fails. The instance is created from kTable before the manager is used.
    bool StartWith(bool withUser) {
        CModuleCenter::CreateInstance(kTable);
        QNWX::CQNModuleManager& manager = QNWX::CQNModuleManager::GetInstance();
        return manager.LoadModule(MODULE_APP) == 0 && (!withUser || manager.LoadModule(MODULE_USER) == 0) &&
               manager.LoadModule(MODULE_HISTORY) == 0;
    }
    CHistory* History() { return QNWX::CQNModuleManager::GetInstance().GetModuleOf<CHistory>(MODULE_HISTORY); }
    // The request must be accepted and its later result must carry 0 in the second element. A
    // failed assertion leaves this helper only.
    void SignIn() {
        ASSERT_EQ(qn_protoCallReq("reqLogin:", Value::array({Value("alice"), Value("pw"), Value(true), Value(true)})),
                  Value(true));
        ASSERT_EQ(NextResult().at(1), Value(0));
    }
    // A play stopped at 5390 of 5400 seconds but marked finished, so that a report of the position
    // can be told from one of the length. Episode 3 is the one HasRow looks up.
    static _PlayerVodRecord Finished(int movieType) {
        _PlayerVodRecord r;
        r.movieId = 9001;
        r.episodeIndex = 3;
        r.subId = 12;
        r.playSecond = 5390;
        r.lengthSeconds = 5400;
        r.finished = true;
        r.movieType = movieType;
        r.title = "片名";
        return r;
    }
    // True only for a row of episode 3 whose play_state is 2, the stored form of finished; a row
    // in another state counts as missing.
    bool HasRow(int movieId) {
        HistoryRecordKey key{movieId, 3};
        _HISTORY_VOD_RECORD row;
        return History()->GetVodRecord(&key, &row) == 0 && row.play_state == 2;
    }
};

TEST_F(VodReport, AMembersPositionIsReportedWithItsKindAndWritesNoRow) {
    ASSERT_TRUE(StartWith(true));
    SignIn();
    // The user id is sent as the low 32 bits read as a signed number: a low half of 0xFFFFFFFF
    // would appear as -1. The text ends at "type=", so what follows it depends on the movie type
    // alone.
    const std::string keys = "/report?userid=" + std::to_string(static_cast<int32_t>(user_test::kUserId & 0xFFFFFFFF)) +
                             "&sessionid=" + user_test::kSession +
                             "&bussinessid=9&logintype=Client&devicetype=iPhone&deviceversion=" + qn_get_os_version() +
                             "&product=iphonevistel&productversion=3.6.1&format=json&protocolver=2&action=report"
                             "&charge=0&videoattr=0&type=";
    struct Case {
        int movieType;
        const char* kind;
        const char* idKey;  // what the report adds after the kind; null: nothing (type 104 and above)
    };
    const Case cases[] = {{5, "long", "&movieid="}, {102, "short", "&videoid="}, {103, "music", "&albumid="},
                          {120, "", nullptr}};
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movieType);
        _PlayerVodRecord record = Finished(c.movieType);
        EXPECT_EQ(History()->AddVodPlayRecord(&record), 0);
        // The request reaches the service while the loop runs. Waiting for exactly n + 1 makes the
        // last request the report of this case and not of the one before.
        loop.run_until([&] { return service.request_count("/report") == n + 1; });
        const std::string target = service.requests().back().target;
        EXPECT_EQ(target.substr(0, keys.size()), keys);
        ++n;
        if (!c.idKey) {
            // For type 120 the kind is empty and the report stops there, so the whole target
            // equals the fixed keys.
            EXPECT_EQ(target, keys);
            continue;
        }
        // A search limited to position 0 tests the beginning: for type 5 the rest must start with
        // "long&movieid=".
        EXPECT_EQ(target.substr(keys.size()).rfind(std::string(c.kind) + c.idKey, 0), 0u) << target;
        EXPECT_NE(target.find("&movietiming=5400&"), std::string::npos) << target;  // finished: the length
    }
    EXPECT_FALSE(HasRow(9001));
}

// The account module is loaded but nobody has signed in, so the position goes to the database and
// no report is sent. A record with movie 0 is refused with an error code.
TEST_F(VodReport, AGuestsPositionWritesOneRow) {
    ASSERT_TRUE(StartWith(true));
    _PlayerVodRecord record = Finished(5);
    EXPECT_EQ(History()->AddVodPlayRecord(&record), 0);
    EXPECT_TRUE(HasRow(9001));
    EXPECT_EQ(service.request_count("/report"), 0u);
    _PlayerVodRecord refused = Finished(5);
    refused.movieId = 0;
    EXPECT_EQ(History()->AddVodPlayRecord(&refused), DXE_ERR_INVALID_ARG);
}

// The play must not depend on a module that is absent: the add still answers 0 and its row can be
// read back.
TEST_F(VodReport, WithoutTheAccountModuleThePositionIsKeptAsAGuests) {
    ASSERT_TRUE(StartWith(false));
    _PlayerVodRecord record = Finished(5);
    EXPECT_EQ(History()->AddVodPlayRecord(&record), 0);
    EXPECT_TRUE(HasRow(9001));
}

}  // namespace
