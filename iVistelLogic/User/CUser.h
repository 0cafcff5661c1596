// CUser: logic module 9, the member's account. It signs the member in and
// out through the download engine's member client, keeps the signed-in
// member's information, remembers the account for the next start and signs
// in again by itself at start, and hands the member to the engine's cloud
// client after every sign-in.
//
// The member client's events arrive on the manager thread; the callback only
// posts them ("rspMemberLoginEvent:" with a heap _MEMBER_EVENT) so that every
// module operation runs on the main thread. Outcomes go to the screens as
// "rspLoginResult:" with a heap _LOGIN_RESULT: result 0 signed in, 1 failed
// (also when the session ends: events 3 and 4), 2 picture updated.
//
// The remembered password digest lives in the host's secret store, one item
// per account (USER_SECRET_PREFIX + account name); it never reaches the
// settings store or a log. Digests and base64 passwords that older versions
// kept in the settings store are moved into it once and their keys emptied.
#pragma once

#include <cstdint>
#include <string>

#include "QN/QNModuleManager.h"
#include "iVistelLogic/DataProxy/CDataProxy.h"
#include "manager/dxe_types.h"

namespace fnd {
class SecretStore;
}

#define USER_AUTO_LOGIN_KEY "cloud_20111219_save"
#define USER_ACCOUNT_KEY "cloud_20111219_account"
#define USER_LEGACY_DIGEST_KEY "cloud_20111219_md5"
#define USER_REMEMBER_KEY "ui.user.is_remember"
#define USER_USERID_KEY "ui.member.userid"
#define USER_VIPRANK_KEY "ui.member.viprank"
#define USER_LEGACY_NAME_KEY "ui.user.username"      // base64 of the account name
#define USER_LEGACY_PASSWORD_KEY "ui.user.password"  // base64 of the plain password
#define USER_SECRET_PREFIX "member.password_md5."
#define USER_TEXT_SIZE 64

enum UserMemberEvent {
    USER_EVENT_LOGGED_IN = 0,
    USER_EVENT_LOGIN_FAILED = 1,
    USER_EVENT_PICTURE_UPDATED = 2,
    USER_EVENT_SESSION_KICKED = 3,
    USER_EVENT_SESSION_TIMEOUT = 4,
};

enum UserLoginResultKind {
    USER_RESULT_SIGNED_IN = 0,
    USER_RESULT_FAILED = 1,
    USER_RESULT_PICTURE = 2,
};

struct _MEMBER_EVENT {
    int event = 0;
    int code = 0;
};

struct _LOGIN_RESULT {
    uint64_t userId = 0;
    int result = 0;
    char message[512] = {};
};

struct UserInfo {
    std::string accountName;
    std::string nickname;
    int vipLevel = 0;
};

class CUser : public IDataProxyCallBackTarget, public QNWX::IQNModule {
public:
    CUser();
    ~CUser() override;

    // Converts the older auto sign-in text, loads the remembered account,
    // registers the member callback and signs in when the account allows.
    int initModule() override;
    int uninitModule() override;  // signs out

    int login(const char* name, const char* password, bool autoLogin);   // 0; answered later
    int loginByMD5(const char* name, const char* digest, bool autoLogin);  // 0; answered later
    int logout();                                                          // 0
    int getLoginState(int* state, std::string* name) const;
    int getMemberInfo(DXE_MEMBER_INFO* out) const;  // 0, -1 for null
    int getUserInfo(UserInfo* out) const;           // 0, -1 for null
    // name: 64 bytes, digest: 128 bytes; the result of reading the auto sign-in flag.
    int getPresetAccount(char* name, char* digest, bool* remember, bool* autoLogin);
    int loadAccount(char* name, char* digest);  // 64 bytes each
    int member_login_result(const _MEMBER_EVENT& event);
    int login_result(int kind, int code);
    int update_member_info();
    bool isSignedIn() const { return m_signedIn; }
    // No request is made under module 9: nothing to do.
    void ReqDownloadDoneProc(unsigned, int, ReqActionParamsType*, int) override {}

    static int member_event_callback(int event, int code);

    // The secret store of the digests; null: the host's standard store.
    static void UseSecretStore(fnd::SecretStore* store);

private:
    void clearMember();

    bool m_signedIn;
    char m_accountName[USER_TEXT_SIZE];
    char m_passwordDigest[USER_TEXT_SIZE];
    bool m_remember;
    uint64_t m_userId;
    char m_sessionId[USER_TEXT_SIZE];
    char m_jumpKey[512];
    int m_vipLevel;
    DXE_MEMBER_INFO m_memberInfo;
};
