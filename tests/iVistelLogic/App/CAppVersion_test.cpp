// The version check of the application module against the sample service:
// the answer and the kept reply, the one retry, a reply that is not JSON, and
// the launch-times file read back by an independent reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "iVistelLogic/report_harness.h"

namespace {

using fnd::Value;
using report_test::ReportLaunch;

// The version, system and device are all part of the path. The tests use this one text to set the
// reply and to count requests, so it must match what the module asks to the last slash.
const char* const kVersionPath = "/iphone_check_version/ver,3.6.1/os,iOS_iPhone5_2/";

// Each case is a full launch of its own, and the answer is compared with the file that the module
// kept from the same reply.
TEST_F(ReportLaunch, VersionRepliesAreAnsweredAndKeptAsReceived) {
    struct Case {
        const char* reply;
        Value answer;  // [latest version, value, message, latest URL]; "$BASE" the service's base
    };
    const Case cases[] = {
        {"version/value2.json", Value::array({Value(""), Value(2), Value(""), Value("")})},
        {"version/full.json", Value::array({Value("3.7.0"), Value(1), Value("新版本"), Value("$BASE/app/update")})},
    };
    UseReportService();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Serve(kVersionPath, c.reply);
        // Cleared for each launch, so heard[0] below is this case's answer and not the one before.
        listener->heard.clear();
        ASSERT_TRUE(LaunchModules());
        CApp* live = App();
        WaitListened("rspGotUpdateVersion:");
        Value::Array expected = c.answer.items();
        // The service's port is known only at run time, so the table holds a mark of five
        // characters; substr(5) drops it and leaves /app/update to follow the real base.
        std::string url = expected[3].text();
        if (url.rfind("$BASE", 0) == 0) expected[3] = Value(base() + url.substr(5));
        EXPECT_EQ(listener->heard[0].second, Value::array(expected));
        EXPECT_EQ(live->GetUpdateVersionInfo().thisVersion, "");
        EXPECT_EQ(live->GetUpdateVersionInfo().data, "");
        std::string sent = test_support::read_file(test_support::SampleService::replies_dir() + "/" + c.reply);
        std::string kept = test_support::read_file(cacheDir + APP_VERSION_FILE_NAME);
        // The full reply contains the service's address, so only that part is looked for in the
        // kept file; the other reply has none and must be kept byte for byte.
        if (std::string(c.reply) == "version/full.json")
            EXPECT_NE(kept.find("\"" + base() + "/app/update\""), std::string::npos) << kept;
        else
            EXPECT_EQ(kept, sent);
        // Takes the modules down so that the next case starts from a fresh launch; live must not
        // be used after this.
        CModuleCenter::DestroyInstance();
    }
    EXPECT_EQ(RequestsOf(kVersionPath).size(), 2u);
    EXPECT_EQ(RequestsOf(kVersionPath)[0].target, kVersionPath);  // no query added
}

TEST_F(ReportLaunch, AFailedVersionRequestIsAskedOnceMoreAndNotAnswered) {
    UseReportService();
    Serve(kVersionPath, "version/value2.json", 500);
    ASSERT_TRUE(LaunchModules());
    ASSERT_TRUE(WaitRequests(kVersionPath, 2));  // the retry starts from the first one's completion
    // Both requests must be finished before anything is counted. The reply stays 500, so a count
    // of 2 shows that the retry's own failure does not start a third.
    WaitDone(kVersionPath, 2);
    EXPECT_EQ(service.request_count(kVersionPath), 2u);
    EXPECT_EQ(listener->count("rspGotUpdateVersion:"), 0u);
    EXPECT_FALSE(std::filesystem::exists(cacheDir + APP_VERSION_FILE_NAME));
}

// The request itself succeeds here and only its text is bad, so no retry follows: the retry
// belongs to failed requests.
TEST_F(ReportLaunch, AVersionReplyThatIsNotJsonChangesNothingAndIsNotRetried) {
    UseReportService();
    Serve(kVersionPath, "version/broken.txt");
    ASSERT_TRUE(LaunchModules());
    WaitDone(kVersionPath, 1);
    EXPECT_EQ(service.request_count(kVersionPath), 1u);
    EXPECT_EQ(listener->count("rspGotUpdateVersion:"), 0u);
    EXPECT_EQ(App()->GetUpdateVersionInfo().value, 0);
    EXPECT_FALSE(std::filesystem::exists(cacheDir + APP_VERSION_FILE_NAME));
}

TEST_F(ReportLaunch, LaunchTimesAreReadAtStartAndWrittenWhenTheAppGoesToTheBackground) {
    UseNoService();
    std::filesystem::create_directories(cacheDir);
    std::string path = cacheDir + APP_LAUNCH_TIMES_FILE_NAME;
    // Python writes and later reads the file, so the layout is checked by code other than the
    // module's: two little-endian 32-bit numbers, the launch time first and the save time second.
    report_test::Run("python3 -c \"import struct,sys; open(sys.argv[1],'wb').write(struct.pack('<II', 111, 222))\" " +
                     path);
    ASSERT_EQ(test_support::read_file(path).size(), 8u);
    ASSERT_TRUE(LaunchModules());
    EXPECT_EQ(App()->GetUpdateVersionInfo().saveTime, 222u);
    EXPECT_EQ(App()->GetUpdateVersionInfo().launchTime, 1700000000u);  // now, not the file's
    EXPECT_EQ(App()->GetUpdateVersionInfo().value, 0);

    At(30);
    // State 3 makes the module write its times. The clock stands 30 seconds after the start, so
    // the save time is 1700000030 while the launch time stays 1700000000. The length is printed
    // first, so padding or wider fields would show as something other than 8.
    qn_protoCallRspDirectly("onAppStateChanged:", Value(3));
    std::string read = report_test::Run(
        "python3 -c \"import struct,sys; d=open(sys.argv[1],'rb').read(); print(len(d), *struct.unpack('<II', d))\" " +
        path);
    EXPECT_EQ(read, "8 1700000000 1700000030\n");
}

}  // namespace
