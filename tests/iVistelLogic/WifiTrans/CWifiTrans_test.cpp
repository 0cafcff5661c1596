// The Wi-Fi transfer module through the protocol centre and the main loop,
// with the real server on 127.0.0.1 driven by curl and Python: a form
// upload's states and the count, a failed raw upload kept as unfinished
// until resumed, what a stop deletes, the can-stop notice on the virtual
// clock, timed-out connections, the short codes and the percentage text,
// and the record file against an independent writer with the move of the
// old file.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "iVistelLogic/WifiTrans/wifi_harness.h"

namespace {

using fnd::Value;
using wifi_test::CommandResult;
using wifi_test::Fixture;
using wifi_test::ReadFile;
using wifi_test::RunCommand;

// Runs uploads against the live server and judges them by what the observer heard. Module notices
// arrive through the main loop, so the helpers keep that loop turning until the state they need
// shows up, and only then does a test look at files, records or counts.
class WifiTrans : public wifi_test::WifiHome {
protected:
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }
    static int Idle() { return Get("getIsTransfering:").int_value(); }  // 1 when nothing transfers
    // The names of the record file, in file order.
    std::vector<std::string> Records() {
        std::vector<std::string> names;
        CRecord<_WifiRecordType> record(config + WIFI_RECORD_FILE);
        // The lambda captures nothing; the vector travels through the user pointer instead, so
        // names must outlive the call, which it does as a local.
        record.forEachNodeAction([](const _WifiRecordType& r,
                                    void* user) { static_cast<std::vector<std::string>*>(user)->push_back(r.name); },
                                 &names);
        return names;
    }
    // A connection to the server that sent the start of a form upload of
    // name and stays open; -1 when it could not be made.
    int StalledForm(const std::string& name) {
        // The caller owns the returned descriptor and has to close it; until then the server sees
        // an upload in progress.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -1;
        // The part has its headers and 1000 bytes of data but no closing boundary, so the form
        // cannot be taken as finished.
        const std::string body = "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
                                 "\"\r\nContent-Type: video/mp4\r\n\r\n" + std::string(1000, 'v');
        // Content-Length promises 5000 bytes while the body holds roughly 1100, so the server goes
        // on waiting for the remainder for as long as the socket stays open.
        const std::string request =
            "POST /upload HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n"
            "Content-Length: 5000\r\n\r\n" +
            body;
        // A short send counts as a failure too: the stall must begin after the file part has
        // started, or no state would ever appear for name.
        if (send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) return -1;
        return fd;
    }
    void WaitState(const std::string& name, const std::string& state) {
        // Searches the whole history of name, not just its latest state. A state already seen
        // earlier in the test therefore satisfies the wait at once, so use a fresh name or check
        // back() when a repeat matters.
        LoopUntil([&] {
            for (const std::string& s : States(*observer, name))
                if (s == state) return true;
            return false;
        });
    }
    // A raw upload of the clip under name that stops after sent bytes, and its failure as the module shows it.
    void CutRawUpload(const std::string& name, const std::string& clip, size_t sent) {
        // The loop has to turn while the command runs, because the module handles the server's
        // events there. Status 0 means that the script made its cut as asked, not that the upload
        // succeeded.
        const CommandResult cut = WhileLooping(Fixture() + "raw-cut " + std::to_string(port) + " " + name + " " + clip +
                                               " " + std::to_string(sent));
        // An ASSERT in a helper leaves only the helper; the calling test runs on and fails at its
        // end.
        ASSERT_EQ(cut.status, 0) << cut.output;
        WaitState(name, WIFI_STATE_FAILED);
    }
};

TEST_F(WifiTrans, AFormUploadGoesFromWaitingThroughPercentagesToFinishedAndLeavesTheList) {
    StartServer();
    EXPECT_EQ(observer->of("rspWifiDataChanged:").size(), 0u) << "posted, not yet delivered";
    // Drains everything queued, so that the count of one below also rules out a second notice.
    while (loop.run_once() > 0) {
    }
    ASSERT_EQ(observer->of("rspWifiDataChanged:").size(), 1u);
    EXPECT_EQ(observer->of("rspWifiDataChanged:")[0], Value::array({}));
    EXPECT_EQ(Get("getWifiServerInfo:", Value(2)), Value::array({Value(base)}));
    EXPECT_EQ(Idle(), 1);
    EXPECT_EQ(Get("getWifiIsPrompt:"), Value(0)) << "never set";
    Req("setWifiIsPrompt:", Value(1));
    EXPECT_EQ(Get("getWifiIsPrompt:"), Value(1));

    const CommandResult sent = FormUpload("电影.mp4", 6 << 20);
    ASSERT_EQ(sent.status, 0) << sent.output;
    const std::vector<std::string> states = States(*observer, "电影.mp4");
    // Waiting, at least one percentage, and finished: with fewer than three states the loop below
    // would check nothing and still pass.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), WIFI_STATE_WAITING);
    EXPECT_EQ(states.back(), WIFI_STATE_FINISHED);
    const std::regex percent(R"(\d{1,3}\.\d\d%)");
    // Skips the first and last entries, which are the waiting and finished states; everything
    // between must be a percentage with two decimals, such as 33.33%.
    for (size_t i = 1; i + 1 < states.size(); ++i) EXPECT_TRUE(std::regex_match(states[i], percent)) << states[i];
    const Value first = observer->of("rspFreshState:").front();
    EXPECT_EQ(first.at(4), Value(static_cast<int>(HTTP_UPLOAD_FORM)));
    // The size announced is that of the request body, so boundaries and part headers push it above
    // the 6291456 bytes of the file itself.
    EXPECT_GT(first.at(1).uint64_value(), uint64_t{6} << 20) << "the Content-Length of the form";
    EXPECT_EQ(Get("getWifiReport:"), Value::array({}));
    EXPECT_EQ(Idle(), 1);
    EXPECT_EQ(ReadFile(wifiDir + "电影.mp4").size(), size_t{6} << 20);
    EXPECT_TRUE(Records().empty()) << "a form upload is never resumable";
}

TEST_F(WifiTrans, AFailedRawUploadStaysUnfinishedUntilItIsResumed) {
    StartServer();
    const std::string clip = Clip("raw.mp4", 1 << 20);
    // Half of the clip: 524288 of 1048576 bytes arrive before the cut. The Content-Range of the
    // resume below must start at exactly this offset.
    CutRawUpload("raw.mp4", clip, 1 << 19);
    EXPECT_EQ(Records(), std::vector<std::string>{"raw.mp4"});
    EXPECT_EQ(Wifi()->is_wifi_file_complete("raw.mp4"), 0);
    // The static variant needs no module object and must give the same answer as the loaded module
    // does.
    EXPECT_EQ(CWifiTrans::is_wifi_file_complete_in_file("raw.mp4"), 0);
    // The row shows the full size of 1048576 bytes, not the half that arrived.
    EXPECT_EQ(Get("getWifiReport:"),
              Value::array({Value::array({Value("raw.mp4"), Value(1ull << 20), Value(WIFI_STATE_FAILED), Value(1u)})}));
    EXPECT_EQ(Idle(), 1) << "a failure ends the transfer";

    // The rest, resumed under the same name.
    const std::string rest = root + "/work/rest.bin";
    // The tail from offset 524288 on, another 524288 bytes, which makes 1048575 the last position
    // in the inclusive range.
    ASSERT_TRUE(wifi_test::WriteFile(rest, ReadFile(clip).substr(1 << 19)));
    // With -T curl would send a PUT, so the method is set to POST explicitly.
    const CommandResult resumed = Curl("-o /dev/null -b KEY=abc -H 'Content-Range: bytes 524288-1048575/1048576' -T " +
                                       rest + " -X POST " + base + "/raw.mp4");
    ASSERT_EQ(resumed.status, 0) << resumed.output;
    EXPECT_EQ(States(*observer, "raw.mp4").back(), WIFI_STATE_FINISHED);
    // Compares contents and not just sizes: a tail written at the wrong offset could still give
    // the right length.
    EXPECT_EQ(ReadFile(wifiDir + "raw.mp4"), ReadFile(clip));
    EXPECT_TRUE(Records().empty());
    // The name turns complete together with the disappearance of its record.
    EXPECT_EQ(Wifi()->is_wifi_file_complete("raw.mp4"), 1);
    EXPECT_EQ(Get("getWifiReport:"), Value::array({}));
    EXPECT_EQ(Idle(), 1);
}

TEST_F(WifiTrans, AResumeWhosePartialFileIsGoneStoresNothingAndTheNameStaysUnfinished) {
    StartServer();
    const std::string clip = Clip("gone.mp4", 1 << 20);
    CutRawUpload("gone.mp4", clip, 1 << 19);
    // Only the file goes; the record stays, so the module still knows the name as unfinished when
    // the resume arrives.
    ASSERT_TRUE(std::filesystem::remove(wifiDir + "gone.mp4"));  // deleted on the phone
    const std::string rest = root + "/work/rest.bin";
    ASSERT_TRUE(wifi_test::WriteFile(rest, ReadFile(clip).substr(1 << 19)));
    const CommandResult resumed = Curl("-b KEY=abc -H 'Content-Range: bytes 524288-1048575/1048576' -T " + rest +
                                       " -X POST " + base + "/gone.mp4");
    EXPECT_EQ(resumed.output, "25607, received bytes=0") << "the client is to send from the start";
    EXPECT_FALSE(Exists(wifiDir + "gone.mp4")) << "the tail alone is never the file";
    EXPECT_EQ(States(*observer, "gone.mp4").back(), WIFI_STATE_FAILED);
    EXPECT_EQ(Records(), std::vector<std::string>{"gone.mp4"});
    EXPECT_EQ(Wifi()->is_wifi_file_complete("gone.mp4"), 0);
}

TEST_F(WifiTrans, TheConnectionsOfOneComputerAreCappedByTheSetting) {
    ASSERT_EQ(dxe_settings_set_int(WIFI_PEER_CONNECTIONS_SETTING, 2), 0);
    StartServer();
    const int first = StalledForm("first.mp4"), second = StalledForm("second.mp4");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    // A successful connect only means that the system queued the connection. The waiting states
    // prove that the server has taken up both uploads, so the cap of two is reached before the
    // third request.
    WaitState("second.mp4", WIFI_STATE_WAITING);
    WaitState("first.mp4", WIFI_STATE_WAITING);
    const CommandResult third = Curl("-o /dev/null -w '%{http_code}' " + base + "/");
    EXPECT_EQ(third.output, "503") << "a third connection of 127.0.0.1";
    close(first);
    close(second);
    // The server frees a place only once it notices the close; both failed states show that it
    // has, so the next request cannot race with it.
    LoopUntil([&] { return States(*observer, "first.mp4").back() == WIFI_STATE_FAILED &&
                           States(*observer, "second.mp4").back() == WIFI_STATE_FAILED; });
    // This home has no page: the answer is the server's own, no longer the refusal.
    EXPECT_EQ(Curl("-o /dev/null -w '%{http_code}' " + base + "/").output, "404") << "once they closed";
}

TEST_F(WifiTrans, StopDeletesPartialFormFilesAndKeepsRawOnes) {
    StartServer();
    const std::string clip = Clip("kept.mp4", 1 << 20);
    // Only 1000 bytes arrive, the size that the kept file must still have after the stop.
    CutRawUpload("kept.mp4", clip, 1000);
    const int form = StalledForm("partial.mp4");
    ASSERT_GE(form, 0);
    WaitState("partial.mp4", WIFI_STATE_WAITING);
    EXPECT_FALSE(Exists(wifiDir + "partial.mp4")) << "a form's data has a temporary name until its end";
    // Reads the folder anew at each call. The order of directory entries is unspecified, so with
    // two files only the count is compared.
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(wifiDir)) found.push_back(entry.path().filename());
        return found;
    };
    EXPECT_EQ(names().size(), 2u) << "kept.mp4 and the form's temporary file";
    EXPECT_EQ(Idle(), 0);
    // Only the stalled form counts; the raw upload that failed is no longer a transfer although
    // its file remains.
    EXPECT_EQ(Wifi()->get_transfer_count(), 1);

    Req("stopWifiServer:");
    EXPECT_EQ(names(), std::vector<std::string>{"kept.mp4"}) << "the form's temporary file goes with the stop";
    EXPECT_EQ(ReadFile(wifiDir + "kept.mp4").size(), 1000u);
    EXPECT_EQ(Get("getWifiReport:"), Value::array({}));
    EXPECT_EQ(Idle(), 1);
    EXPECT_EQ(Records(), std::vector<std::string>{"kept.mp4"});
    // Closed only after the stop, so the server's late handling of this connection, if any, must
    // not bring the row back.
    close(form);
    while (loop.run_once() > 0) {
    }
    EXPECT_EQ(Get("getWifiReport:"), Value::array({})) << "events queued before the stop change nothing";

    // Listed again from the record file as unfinished.
    Req("startWifiServer:");
    Get("getWifiServerInfo:", Value(1));
    // Built from the record file, the row has 0 as its size, unlike a row left by a failure in the
    // running session.
    EXPECT_EQ(Get("getWifiReport:"),
              Value::array({Value::array({Value("kept.mp4"), Value(0ull), Value(WIFI_STATE_UNFINISHED), Value(0u)})}));
    Get("getWifiServerInfo:", Value(1));
    EXPECT_EQ(Get("getWifiReport:").count(), 1u) << "a listed name is not listed twice";
    ASSERT_TRUE(wifi_test::WriteFile(config + "outside.mp4", "x"));
    // The first name climbs out of the folder; the empty name and the dot would stand for the
    // folder itself, and the two dots for its parent.
    for (const char* name : {"../outside.mp4", "", "..", "."})
        EXPECT_EQ(Get("deleteWifiFile:", Value(name)), Value(-1)) << name;
    EXPECT_TRUE(Exists(config + "outside.mp4")) << "nothing outside the folder is deleted";
    EXPECT_TRUE(Exists(wifiDir));
    // One successful delete must clear three places: the file, its record and its row in the
    // report.
    EXPECT_EQ(Get("deleteWifiFile:", Value("kept.mp4")), Value(0));
    EXPECT_FALSE(Exists(wifiDir + "kept.mp4"));
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(Get("getWifiReport:"), Value::array({}));
}

TEST_F(WifiTrans, TwoUploadsEndingWithinTenSecondsGiveOneCanStopNotice) {
    StartServer();
    ASSERT_EQ(FormUpload("one.mp4", 1000).status, 0);
    ASSERT_EQ(States(*observer, "one.mp4").back(), WIFI_STATE_FINISHED);
    fnd::advance(loop, *clock, 5);
    ASSERT_EQ(FormUpload("two.mp4", 1000).status, 0);
    ASSERT_EQ(States(*observer, "two.mp4").back(), WIFI_STATE_FINISHED);
    // On the virtual clock this is 14.5 seconds after the first end but 9.5 after the second. A
    // timer not restarted by the second end would have fired at 10.
    fnd::advance(loop, *clock, 9.5);
    EXPECT_EQ(observer->of("rspCanStopWifiServer:").size(), 0u) << "ten seconds after the last end, not the first";
    fnd::advance(loop, *clock, 1);
    EXPECT_EQ(observer->of("rspCanStopWifiServer:").size(), 1u);
    // A further minute shows that the notice is given once and does not repeat.
    fnd::advance(loop, *clock, 60);
    EXPECT_EQ(observer->of("rspCanStopWifiServer:").size(), 1u);

    // A transfer running when the timer fires keeps the notice back.
    ASSERT_EQ(FormUpload("three.mp4", 1000).status, 0);
    const int form = StalledForm("four.mp4");
    ASSERT_GE(form, 0);
    WaitState("four.mp4", WIFI_STATE_WAITING);
    // Passes the ten seconds after three.mp4 ended while four.mp4 is still open, so the count
    // stays at the one notice from before.
    fnd::advance(loop, *clock, 11);
    EXPECT_EQ(observer->of("rspCanStopWifiServer:").size(), 1u);
    close(form);
}

TEST_F(WifiTrans, WithoutTheModuleOrWithAMistypedParameterTheFacadeAnswersNil) {
    for (const char* selector : {"getWifiServerInfo:", "getWifiReport:", "getIsTransfering:", "getWifiIsPrompt:"})
        EXPECT_TRUE(Get(selector, Value(2)).is_nil()) << selector;
    Req("startWifiServer:");
    // The start request before the module was loaded must have had no effect; -1 confirms that
    // there is nothing to stop.
    EXPECT_EQ(http_service_stop(), -1) << "no server was started";
    ASSERT_TRUE(qn_loadLogicModule(MODULE_WIFITRANS));
    EXPECT_TRUE(Get("getWifiServerInfo:", Value("2")).is_nil());
    EXPECT_TRUE(Get("deleteWifiFile:", Value(5)).is_nil());
    // rfind with position 0 can match only at the very beginning, so this is a test for the
    // prefix; the port after it may vary.
    EXPECT_EQ(Get("getWifiServerInfo:", Value(2)).at(0).text().rfind("http://127.0.0.1:", 0), 0u)
        << "the address of the interface, before any start in this test";
}

// The server's clock: from the switch on, every reading is 61 seconds on.
std::atomic<bool> g_jumping{false};
std::atomic<time_t> g_jumps{0};
// The offset grows with each reading: 61 seconds at the first, 122 at the second. Two successive
// readings thus lie at least 61 seconds apart without any real waiting.
time_t JumpingClock() { return time(nullptr) + (g_jumping ? 61 * ++g_jumps : 0); }

TEST_F(WifiTrans, TimedOutConnectionsLeaveTheCountAtZero) {
    g_jumping = false;
    // Installed before the server starts and with the switch off, so the upload begins under
    // ordinary time.
    http_service_set_clock(JumpingClock);
    StartServer();
    int idle = StalledForm("idle.mp4");  // stands in for a connection that never sends its file part
    ASSERT_GE(idle, 0);
    WaitState("idle.mp4", WIFI_STATE_WAITING);
    EXPECT_EQ(Wifi()->get_transfer_count(), 1);
    // Switched on only after the waiting state; jumping earlier could time the connection out
    // before its upload was counted.
    g_jumping = true;
    WaitState("idle.mp4", WIFI_STATE_FAILED);
    // Exactly zero: the timeout must take the transfer off the count once, neither leaving it nor
    // going below.
    EXPECT_EQ(Wifi()->get_transfer_count(), 0);
    EXPECT_FALSE(std::filesystem::exists(wifiDir + "idle.mp4")) << "the server drops a cut form upload";
    close(idle);
    g_jumping = false;
}

TEST(WifiCodes, ShortCodesByAddressAndPort) {
    struct Case {
        const char* address;
        int port;
        const char* code;
    };
    const Case cases[] = {
        {"192.168.1.100", 15642, "ZDH"}, {"192.168.1.100", 15643, "3ZDH"}, {"10.0.0.5", 15642, "24WTTEW"},
        {"192.168.0.0", 15642, "Z2"},    {"192.168.1.100", 15672, "YZDH"}, {"192.168.1.100", 15673, ""},
        {"192.168.1.100", 15676, ""},    {"10.0.0.5", 15673, ""},          {"10.0.0.5", 15641, ""},
    };
    for (const Case& c : cases) {
        in_addr parsed;
        ASSERT_EQ(inet_pton(AF_INET, c.address, &parsed), 1);
        // inet_pton stores network byte order, while the code is made from the host-order number,
        // 0xC0A80164 for 192.168.1.100.
        EXPECT_EQ(WifiMakeIpCode(ntohl(parsed.s_addr), c.port), c.code) << c.address << " " << c.port;
    }
}

TEST(WifiCodes, PercentagesOfTheReceivedBytes) {
    // A total of zero must give a text as well, without a division by it.
    EXPECT_EQ(WifiPercentText(0, 0), "0.00%");
    EXPECT_EQ(WifiPercentText(1, 3), "33.33%");
    EXPECT_EQ(WifiPercentText(1, 2), "50.00%");
    EXPECT_EQ(WifiPercentText(3 << 20, 3 << 20), "100.00%");
}

TEST_F(WifiTrans, TheRecordFileMatchesAnIndependentWriterAndTakesOverTheOldFile) {
    ASSERT_TRUE(qn_loadLogicModule(MODULE_WIFITRANS));
    // The old file: two names, one damaged node and a node of another name.
    const std::string work = root + "/work/";
    ASSERT_EQ(RunCommand(Fixture() + "legacy 旧.mp4 " + work + "a.bin").status, 0);
    ASSERT_EQ(RunCommand(Fixture() + "legacy b.rmvb " + work + "b.bin").status, 0);
    ASSERT_EQ(RunCommand(Fixture() + "legacy-short " + work + "c.bin").status, 0);
    const std::string legacy = config + WIFI_LEGACY_FILE;
    int tree = 0;
    ASSERT_EQ(dxe_tree_open(legacy.c_str(), 1, &tree), 0);
    // Sound data sits under the node named other as well, so only its name can exclude it; taking
    // it over would list b.rmvb too early. The damaged node between the good ones must not end the
    // move.
    for (const auto& [name, file] : std::vector<std::pair<std::string, std::string>>{{WIFI_LEGACY_NODE, "a.bin"},
                                                                                     {WIFI_LEGACY_NODE, "c.bin"},
                                                                                     {"other", "b.bin"},
                                                                                     {WIFI_LEGACY_NODE, "b.bin"}}) {
        const std::string data = ReadFile(work + file);
        uint32_t id = 0;
        ASSERT_EQ(
            dxe_tree_create_node(tree, static_cast<uint32_t>(tree), name.c_str(), static_cast<uint32_t>(name.size()),
                                 data.data(), static_cast<uint32_t>(data.size()), &id),
            0);
    }
    ASSERT_EQ(dxe_tree_close(tree), 0);

    // Data the store cannot read back (here the file went short under a tree
    // that is open already and has nothing left to write): nothing counts as
    // moved and the file stays.
    const std::string written = ReadFile(legacy);
    ASSERT_EQ(dxe_tree_open(legacy.c_str(), 1, &tree), 0);
    uint32_t extra = 0;
    ASSERT_EQ(dxe_tree_create_node(tree, static_cast<uint32_t>(tree), "other", 5, "x", 1, &extra), 0);
    ASSERT_EQ(dxe_tree_set_node_data(tree, extra, "y", 1), 0);  // writes the tree out
    std::filesystem::resize_file(legacy, 0);
    // Asking for the server info is what sets off the move of the old file, here and again below.
    Get("getWifiServerInfo:", Value(2));
    EXPECT_EQ(dxe_tree_exist(legacy.c_str()), 1);
    EXPECT_TRUE(Records().empty());
    // Closed before the bytes are put back, so that the next attempt reads the restored file and
    // not this open tree.
    ASSERT_EQ(dxe_tree_close(tree), 0);
    {
        std::ofstream out(legacy, std::ios::binary | std::ios::trunc);
        out << written;
    }

    // At the next start it reads whole: moved, then deleted.
    Get("getWifiServerInfo:", Value(2));
    EXPECT_EQ(dxe_tree_exist(legacy.c_str()), 0);
    // Both names keep the order they had in the old file.
    EXPECT_EQ(Records(), (std::vector<std::string>{"旧.mp4", "b.rmvb"}));
    EXPECT_EQ(Get("getWifiReport:"), Value::array({})) << "only mode 1 lists them";

    // The stored bytes of the first record against the independent writer.
    ASSERT_EQ(RunCommand(Fixture() + "record 旧.mp4 " + work + "record.bin").status, 0);
    const std::string expected = ReadFile(work + "record.bin");
    ASSERT_EQ(expected.size(), WIFI_RECORD_SIZE);
    ASSERT_EQ(dxe_tree_open((config + WIFI_RECORD_FILE).c_str(), 1, &tree), 0);
    const uint32_t first = dxe_tree_get_first_child(tree, static_cast<uint32_t>(tree));
    std::string stored(WIFI_RECORD_SIZE, '\0');
    // Goes in as the capacity of the buffer and comes back as the stored length, which is checked
    // below.
    uint32_t length = WIFI_RECORD_SIZE;
    ASSERT_EQ(dxe_tree_get_node_data(tree, first, stored.data(), &length), 0);
    dxe_tree_close(tree);
    EXPECT_EQ(length, WIFI_RECORD_SIZE);
    // A comparison byte for byte, so any change to the layout of the record, unused bytes
    // included, shows up here.
    EXPECT_EQ(stored, expected);
}

}  // namespace
