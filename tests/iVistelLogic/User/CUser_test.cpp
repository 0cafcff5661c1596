// The account module against the fake member server: a sign-in through the
// protocol centre, the remembered account signing in again at the next
// start, the member events, the shapes of reqLogin:, the older settings, and
// the digest found in the secret store only.
#include "iVistelLogic/User/CUser.h"

#include <gtest/gtest.h>

#include <cstring>

#include "manager/em_member.h"
#include "iVistelLogic/User/user_harness.h"

namespace {

using fnd::Value;
using user_test::kUserId;
using user_test::UserLaunch;

// Drives the account module through its protocol operations and checks what it answers, what it
// posts to the listener and what it leaves in the settings and the secret store. Except in the
// last test, Start() brings the module up first. A request is answered at once with true or nil,
// and the outcome of a sign-in comes separately through NextResult(). The config file and the
// secret store are filled before Start() wherever a test is about what the start itself reads,
// converts or signs in with.
const char kPassword[] = "correct horse";

// The buffer has room for 32 hex digits and the closing zero, which the conversion to std::string
// needs. The length passed leaves out the password's own terminator.
std::string Digest(const char* password) {
    char md5[33] = {};
    dxe_member_md5_hex(password, static_cast<uint32_t>(std::strlen(password)), md5);
    return md5;
}

// Every file below dir that holds the text.
std::vector<std::string> FilesHolding(const std::string& dir, const std::string& text) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        // Binary mode keeps the bytes as they are on disk, and reading the whole file lets a match
        // span line ends.
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(text) != std::string::npos) found.push_back(entry.path().string());
    }
    return found;
}

class User : public UserLaunch {
protected:
    // True from the request means only that it was taken. The returned value is the posted result:
    // user id, code (0 for success) and message.
    Value SignIn(bool autoLogin = true) {
        EXPECT_EQ(qn_protoCallReq("reqLogin:", Value::array({Value("alice"), Value(kPassword), Value(true),
                                                             Value(autoLogin)})),
                  Value(true));
        return NextResult();
    }
};

TEST_F(User, ASignInAnswersTheMemberStoresTheAccountAndKeepsTheDigestInTheSecretStoreOnly) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(qn_protoCallGet("isLogined:", Value()), Value::array({Value(0), Value("")}));
    EXPECT_EQ(qn_protoCallGet("userId:", Value()), Value("0"));

    EXPECT_EQ(SignIn(), Value::array({Value(static_cast<unsigned long long>(kUserId)), Value(0), Value("")}));
    EXPECT_EQ(qn_protoCallGet("isLogined:", Value()), Value::array({Value(1), Value("alice")}));
    EXPECT_EQ(qn_protoCallGet("userId:", Value()), Value(std::to_string(kUserId)));
    Value info = qn_protoCallGet("getMemberInfo:", Value());
    // An assertion that stops the test, because the items up to index 11 are read next.
    ASSERT_EQ(info.count(), 12u);
    EXPECT_EQ(info.at(1), Value("alice"));
    EXPECT_EQ(info.at(10), Value(user_test::kSession));
    EXPECT_EQ(info.at(11), Value(static_cast<long long>(kUserId)));

    EXPECT_EQ(Setting(USER_ACCOUNT_KEY), "alice");
    EXPECT_EQ(Setting(USER_REMEMBER_KEY), "1");
    EXPECT_EQ(Setting(USER_AUTO_LOGIN_KEY), "1");
    // The setting keeps the low 32 bits of the id as a signed number, while userId: answers the
    // full one. An id of 4294967295, for example, would be stored as -1.
    EXPECT_EQ(Setting(USER_USERID_KEY), std::to_string(static_cast<int32_t>(static_cast<uint32_t>(kUserId))));
    EXPECT_EQ(secrets->get(std::string(USER_SECRET_PREFIX) + "alice"), Digest(kPassword));
    // The store keeps it as data: no file of the home holds it as text, no setting, no log.
    EXPECT_EQ(FilesHolding(root, Digest(kPassword)), std::vector<std::string>{});

    // The login screen gets the account, never the digest.
    EXPECT_EQ(qn_protoCallGet("getPresetAccountInfo:", Value()),
              Value::array({Value("alice"), Value(""), Value(true), Value(true)}));
}

TEST_F(User, TheRememberedAccountSignsInAgainAtTheNextStart) {
    ASSERT_TRUE(Start());
    ASSERT_EQ(SignIn().at(1), Value(0));
    // The app is killed: its store stays as the sign-in left it.
    std::ifstream in(configDir + "dxe.cfg");
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The config is copied before this call and written back after it, so nothing done to the file
    // during the teardown reaches the next start.
    CModuleCenter::DestroyInstance();
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // Start() reads it.
    std::ofstream(configDir + "dxe.cfg", std::ios::trunc) << kept;

    ASSERT_TRUE(Start());
    // No reqLogin: was sent since the restart, so this result comes from the start itself.
    EXPECT_EQ(NextResult().at(1), Value(0));
    EXPECT_EQ(qn_protoCallGet("isLogined:", Value()), Value::array({Value(1), Value("alice")}));
    EXPECT_EQ(member.logins(), (std::vector<std::string>{"alice", "alice"}));
}

TEST_F(User, TheAutoSignInSettingOfOlderVersionsIsConverted) {
    struct Case {
        const char* stored;  // nullptr: no key
        const char* after;
        // How many sign-ins the start makes by itself.
        size_t logins;
    };
    for (const Case& c : {Case{"no", "0", 0}, Case{nullptr, "1", 1}, Case{"yes", "1", 1}}) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        // The fake server's list grows over the rounds, so each round counts from here.
        const size_t before = member.logins().size();
        ASSERT_TRUE(secrets->set(std::string(USER_SECRET_PREFIX) + "alice", Digest(kPassword)));
        std::string lines = std::string(USER_ACCOUNT_KEY) + "=alice\n" + USER_REMEMBER_KEY + "=1\n";
        if (c.stored) lines += std::string(USER_AUTO_LOGIN_KEY) + "=" + c.stored + "\n";
        std::ifstream in(configDir + "dxe.cfg");
        std::string cfg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        // Truncating drops what the previous round stored; otherwise its converted value would
        // hide the missing-key case.
        std::ofstream(configDir + "dxe.cfg", std::ios::trunc) << member.settings() << lines;
        ASSERT_TRUE(Start());
        EXPECT_EQ(Setting(USER_AUTO_LOGIN_KEY), c.after);
        // Waits only where a sign-in is due; with "no" stored, the start posts no result to take.
        if (c.logins) EXPECT_EQ(NextResult().at(1), Value(0));
        EXPECT_EQ(member.logins().size() - before, c.logins);
        CModuleCenter::DestroyInstance();
    }
}

TEST_F(User, ADigestOfAnOlderVersionMovesIntoTheSecretStore) {
    Store(std::string(USER_ACCOUNT_KEY) + "=alice\n" + USER_LEGACY_DIGEST_KEY + "=" + Digest(kPassword) + "\n");
    ASSERT_TRUE(Start());
    // The text stored above sets neither the remember nor the auto sign-in key, and the start
    // still signs in.
    EXPECT_EQ(NextResult().at(1), Value(0));  // signed in with the moved digest
    EXPECT_EQ(secrets->get(std::string(USER_SECRET_PREFIX) + "alice"), Digest(kPassword));
    EXPECT_EQ(Setting(USER_LEGACY_DIGEST_KEY), "");
}

TEST_F(User, TheBase64AccountOfVersionsOneAndTwoIsConvertedAndSignsIn) {
    // base64 of "alice" and of the password, as those versions stored them.
    Store("system.ui_version=2.1.0\nui.user.is_remember=1\nui.user.username=YWxpY2U=\n"
          "ui.user.password=Y21cfqLehZWuw3IhVJ==\n");
    ASSERT_TRUE(Start());
    EXPECT_EQ(NextResult().at(1), Value(0));
    // The server must see the decoded name: YWxpY2U= arrives as alice.
    EXPECT_EQ(member.logins(), std::vector<std::string>{"alice"});
    // The digest is taken from the decoded password, not from its base64 text, so it equals that
    // of a typed sign-in.
    EXPECT_EQ(secrets->get(std::string(USER_SECRET_PREFIX) + "alice"), Digest(kPassword));
    EXPECT_EQ(Setting(USER_LEGACY_PASSWORD_KEY), "");
    EXPECT_EQ(FilesHolding(root, kPassword), std::vector<std::string>{});
}

TEST_F(User, ReqLoginByItsNumberOfItems) {
    ASSERT_TRUE(Start());
    EXPECT_TRUE(qn_protoCallReq("reqLogin:", Value::array({Value("alice")})).is_nil());
    EXPECT_TRUE(qn_protoCallReq("reqLogin:", Value::array({Value("alice"), Value(kPassword), Value(true),
                                                           Value(true), Value(true)}))
                    .is_nil());
    // One item is too few and five are too many; both are refused before the server is reached.
    EXPECT_TRUE(member.logins().empty());

    struct Case {
        Value param;
        const char* autoLogin;
    };
    // Two to four items are taken. A missing fourth item counts as false, so the first two rows
    // store 0. The third row stores 1 although its third item is false.
    const Case cases[] = {
        {Value::array({Value("alice"), Value(kPassword)}), "0"},
        {Value::array({Value("alice"), Value(kPassword), Value(true)}), "0"},
        {Value::array({Value("alice"), Value(kPassword), Value(false), Value(true)}), "1"},
        {Value::array({Value("alice"), Value(kPassword), Value(true), Value(false)}), "0"},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        EXPECT_EQ(qn_protoCallReq("reqLogin:", c.param), Value(true));
        EXPECT_EQ(NextResult().at(1), Value(0));  // a second sign-in signs out first
        EXPECT_EQ(Setting(USER_AUTO_LOGIN_KEY), c.autoLogin);
        // Row k must leave k + 1 sign-ins, so each request reaches the server exactly once. The
        // increment also moves the index shown in the trace.
        EXPECT_EQ(member.logins().size(), ++n);
    }
}

TEST_F(User, MemberEventsAndTheirAnswers) {
    ASSERT_TRUE(Start());
    CUser* user = Module();
    // Not signed in: a picture update posts nothing, a failure its message.
    user->member_login_result({USER_EVENT_PICTURE_UPDATED, 0});
    // The 3 stays inside the module: the listener gets user id 0, code 1 and the message.
    member.failNextLogin(3);
    EXPECT_EQ(qn_protoCallReq("reqLogin:", Value::array({Value("alice"), Value("wrong")})), Value(true));
    EXPECT_EQ(NextResult(), Value::array({Value(0ull), Value(1), Value("密码不正确")}));
    // Counts every result so far. A second one would mean that the picture update before the
    // sign-in had been posted too.
    EXPECT_EQ(listener->results.size(), 1u);
    EXPECT_EQ(Setting(USER_ACCOUNT_KEY), "");  // as the start left it

    ASSERT_EQ(SignIn().at(1), Value(0));
    // The same event as before, now with a member signed in, is posted with code 2 and some text.
    user->member_login_result({USER_EVENT_PICTURE_UPDATED, 0});
    Value picture = NextResult();
    EXPECT_EQ(picture.at(1), Value(2));
    EXPECT_NE(picture.at(2).text(), "");

    struct Case {
        int event;
        int code;
        const char* message;
    };
    for (const Case& c : {Case{USER_EVENT_SESSION_KICKED, -107, "您的账号已在别处登陆"},
                          Case{USER_EVENT_SESSION_TIMEOUT, -108, "超时了，请重试。"}}) {
        SCOPED_TRACE(c.event);
        // Each event ends the sign-in, so the first row uses the one made above and the second
        // needs a new one.
        if (!user->isSignedIn()) ASSERT_EQ(SignIn().at(1), Value(0));
        user->member_login_result({c.event, c.code});
        EXPECT_EQ(NextResult().at(2), Value(c.message));
        EXPECT_FALSE(user->isSignedIn());
        EXPECT_EQ(qn_protoCallGet("isLogined:", Value()).at(0), Value(0));
        // The sign-in had set this to 1, so the event must also undo the stored state and not only
        // the one in memory.
        EXPECT_EQ(Setting(USER_REMEMBER_KEY), "0");
        EXPECT_EQ(Setting(USER_USERID_KEY), "0");
        EXPECT_EQ(Setting(USER_VIPRANK_KEY), "0");
    }
}

TEST_F(User, WithoutTheModuleTheOperationsAnswerNil) {
    // Builds the module centre directly instead of calling Start(), and loads only MODULE_APP, so
    // nothing answers the account operations.
    CModuleCenter::CreateInstance(user_test::kTable);
    ASSERT_EQ(QNWX::CQNModuleManager::GetInstance().LoadModule(MODULE_APP), 0);
    for (const char* op : {"isLogined:", "userId:", "isVip:", "getMemberInfo:", "getPresetAccountInfo:"})
        EXPECT_TRUE(qn_protoCallGet(op, Value()).is_nil()) << op;
    // Two items are a valid shape that gets true when the module is there, so nil here comes from
    // its absence and not from the item count.
    EXPECT_TRUE(qn_protoCallReq("reqLogin:", Value::array({Value("a"), Value("b")})).is_nil());
    EXPECT_TRUE(qn_protoCallGet("getFarCelSpaceInfo:", Value()).is_nil());  // no task list yet
}

}  // namespace
