#include "iVistelLogic/User/CUser.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "QN/QNFramework.h"
#include "QN/QNResultMessages.h"
#include "QN/qnzv_log.h"
#include "host/foundation/secret_store.h"
#include "iVistelLogic/App/CApp.h"
#include "manager/dxe_interface.h"
#include "manager/em_member.h"
#include "platform/zs_encoding.h"

namespace {

fnd::SecretStore* g_secrets = nullptr;

fnd::SecretStore& Secrets() { return g_secrets ? *g_secrets : fnd::SecretStore::standard(); }

std::string SecretItem(const char* account) { return std::string(USER_SECRET_PREFIX) + account; }

// Copies text into a field of size bytes, cut to size - 1 and terminated.
void CopyText(char* field, size_t size, const char* text) {
    std::memset(field, 0, size);
    if (text) std::strncpy(field, text, size - 1);
}

// A text setting with its preset; the store's result.
int ReadText(const char* key, const char* preset, std::string* out) {
    char value[256] = {};
    std::strncpy(value, preset, sizeof value - 1);
    int result = dxe_settings_get_str(key, value);
    if (result == 0) *out = value;
    return result;
}

int ReadBool(const char* key, bool preset, bool* out) {
    int value = preset ? 1 : 0;
    int result = dxe_settings_get_bool(key, &value);
    if (result == 0) *out = value != 0;
    return result;
}

int ReadInt(const char* key, uint32_t* out) {
    uint32_t value = 0;
    int result = dxe_settings_get_int(key, &value);
    if (result == 0) *out = value;
    return result;
}

// The base64 text decoded as a text; false when it is no base64 or too long.
bool DecodeBase64(const std::string& text, std::string* out) {
    uint8_t bytes[256] = {};
    uint32_t length = 0;
    if (zs_base64_decode(text.c_str(), bytes, sizeof bytes - 1, &length) != 0) return false;
    out->assign(reinterpret_cast<const char*>(bytes), length);
    return true;
}

// The engine's settings were last written by an app of version 1 or 2.
bool IsLegacyAccountLayout() {
    const CApp* app = QNWX::CQNModuleManager::GetInstance().GetModuleOf<CApp>(MODULE_APP);
    return app && app->IsLegacyUiVersion();
}

}  // namespace

void CUser::UseSecretStore(fnd::SecretStore* store) { g_secrets = store; }

CUser::CUser() { clearMember(); }

CUser::~CUser() { CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_USER); }

void CUser::clearMember() {
    m_signedIn = false;
    std::memset(m_accountName, 0, sizeof m_accountName);
    std::memset(m_passwordDigest, 0, sizeof m_passwordDigest);
    m_remember = false;
    m_userId = 0;
    std::memset(m_sessionId, 0, sizeof m_sessionId);
    std::memset(m_jumpKey, 0, sizeof m_jumpKey);
    m_vipLevel = 0;
    std::memset(&m_memberInfo, 0, sizeof m_memberInfo);
}

int CUser::initModule() {
    // Earlier versions kept the auto sign-in switch as a text.
    std::string saved;
    ReadText(USER_AUTO_LOGIN_KEY, "yes", &saved);
    int result = dxe_settings_set_bool(USER_AUTO_LOGIN_KEY, saved == "yes" || saved == "1");

    m_remember = true;
    loadAccount(m_accountName, m_passwordDigest);

    bool autoLogin = true;
    ReadBool(USER_AUTO_LOGIN_KEY, true, &autoLogin);
    uint32_t userId = 0, vipRank = 0;
    result += ReadInt(USER_USERID_KEY, &userId);
    result += ReadInt(USER_VIPRANK_KEY, &vipRank);
    m_userId = userId;
    m_vipLevel = static_cast<int>(vipRank);
    result += dxe_member_set_callback(&CUser::member_event_callback);

    if (result != 0) {
        QNZV_LOG(PAGE_USERCENTER, "CUser initModule failed: %d", result);
        return result;
    }
    if (autoLogin && m_accountName[0] && m_passwordDigest[0]) {
        char name[USER_TEXT_SIZE], digest[USER_TEXT_SIZE];
        std::memcpy(name, m_accountName, sizeof name);
        std::memcpy(digest, m_passwordDigest, sizeof digest);
        loginByMD5(name, digest, autoLogin);
    }
    return CDataProxy::GetInstance()->RegisterCallBackTarget(MODULE_USER, this);
}

int CUser::uninitModule() {
    logout();
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_USER);
    return 0;
}

int CUser::loadAccount(char* name, char* digest) {
    std::string account;
    std::string stored;
    int result = ReadBool(USER_REMEMBER_KEY, m_remember, &m_remember);
    if (!IsLegacyAccountLayout()) {
        int nameResult = ReadText(USER_ACCOUNT_KEY, "", &account);
        if (result != 0) return result;
        if (nameResult != 0) return nameResult;
        CopyText(name, USER_TEXT_SIZE, account.c_str());
        if (!m_remember || account.empty()) return 0;
        std::optional<std::string> secret = Secrets().get(SecretItem(account.c_str()));
        if (!secret) {
            // Where earlier versions kept the digest: moved over once.
            std::string legacy;
            if (ReadText(USER_LEGACY_DIGEST_KEY, "", &legacy) == 0 && !legacy.empty()) {
                if (Secrets().set(SecretItem(account.c_str()), legacy)) dxe_settings_set_str(USER_LEGACY_DIGEST_KEY, "");
                secret = legacy;
            }
        }
        if (secret) CopyText(digest, USER_TEXT_SIZE, secret->c_str());
        return 0;
    }
    // The layout of versions 1 and 2: both texts in base64.
    int nameResult = ReadText(USER_LEGACY_NAME_KEY, "", &stored);
    if (result != 0) return result;
    if (nameResult != 0) return nameResult;
    if (!DecodeBase64(stored, &account)) return -1;
    CopyText(name, USER_TEXT_SIZE, account.c_str());
    if (!m_remember) return 0;
    std::string password;
    result = ReadText(USER_LEGACY_PASSWORD_KEY, "", &stored);
    if (result != 0) return result;
    std::optional<std::string> secret = Secrets().get(SecretItem(account.c_str()));
    if (!stored.empty() && DecodeBase64(stored, &password)) {
        char md5[33] = {};
        dxe_member_md5_hex(password.data(), static_cast<uint32_t>(password.size()), md5);
        if (Secrets().set(SecretItem(account.c_str()), md5)) dxe_settings_set_str(USER_LEGACY_PASSWORD_KEY, "");
        secret = std::string(md5);
    }
    if (secret) CopyText(digest, USER_TEXT_SIZE, secret->c_str());
    return 0;
}

int CUser::login(const char* name, const char* password, bool autoLogin) {
    if (!name || !password) return DXE_ERR_INVALID_ARG;
    if (m_memberInfo.user_id != 0) logout();
    char digest[33] = {};
    dxe_member_md5_hex(password, static_cast<uint32_t>(std::strlen(password)), digest);
    return loginByMD5(name, digest, autoLogin);
}

int CUser::loginByMD5(const char* name, const char* digest, bool autoLogin) {
    if (!name || !digest) return DXE_ERR_INVALID_ARG;
    dxe_settings_set_bool(USER_AUTO_LOGIN_KEY, autoLogin ? 1 : 0);
    if (m_signedIn) logout();
    char account[USER_TEXT_SIZE], md5[USER_TEXT_SIZE];
    CopyText(account, sizeof account, name);  // name and digest may be our own fields
    CopyText(md5, sizeof md5, digest);
    std::memcpy(m_accountName, account, sizeof account);
    std::memcpy(m_passwordDigest, md5, sizeof md5);
    dxe_member_login(m_accountName, m_passwordDigest);  // the outcome arrives as an event
    return 0;
}

int CUser::logout() {
    if (!m_signedIn) return 0;
    dxe_member_logout();
    dxe_farcel_logout();
    clearMember();
    dxe_settings_set_bool(USER_REMEMBER_KEY, 0);
    dxe_settings_set_int(USER_VIPRANK_KEY, 0);
    dxe_settings_set_int(USER_USERID_KEY, 0);
    return 0;
}

int CUser::getLoginState(int* state, std::string* name) const {
    if (!state) return DXE_ERR_INVALID_ARG;
    *state = m_signedIn ? 1 : 0;
    if (m_signedIn && name) *name = m_accountName;
    return 0;
}

int CUser::getMemberInfo(DXE_MEMBER_INFO* out) const {
    if (!out) return -1;
    *out = m_memberInfo;
    return 0;
}

int CUser::getUserInfo(UserInfo* out) const {
    if (!out) return -1;
    out->accountName = m_accountName;
    out->nickname = std::string(m_memberInfo.nickname, strnlen(m_memberInfo.nickname, sizeof m_memberInfo.nickname));
    out->vipLevel = m_vipLevel;
    return 0;
}

int CUser::getPresetAccount(char* name, char* digest, bool* remember, bool* autoLogin) {
    if (!name || !digest || !remember || !autoLogin) return DXE_ERR_INVALID_ARG;
    loadAccount(name, digest);
    *remember = m_remember;
    return ReadBool(USER_AUTO_LOGIN_KEY, true, autoLogin);
}

int CUser::member_event_callback(int event, int code) {
    auto record = std::make_unique<_MEMBER_EVENT>();
    record->event = event;
    record->code = code;
    qn_protoCallRsp_C("rspMemberLoginEvent:", record);
    return 0;
}

int CUser::member_login_result(const _MEMBER_EVENT& event) {
    switch (event.event) {
        case USER_EVENT_LOGGED_IN: {
            m_signedIn = true;
            int error = update_member_info();
            if (error != 0) {
                login_result(USER_RESULT_FAILED, error);
                return error;
            }
            return login_result(USER_RESULT_SIGNED_IN, 0);
        }
        case USER_EVENT_LOGIN_FAILED:
            m_signedIn = false;
            return login_result(USER_RESULT_FAILED, event.code);
        case USER_EVENT_PICTURE_UPDATED: {
            if (!m_signedIn) return 0;
            int error = update_member_info();
            if (error != 0) return login_result(USER_RESULT_FAILED, error), error;
            return login_result(USER_RESULT_PICTURE, event.code);
        }
        case USER_EVENT_SESSION_KICKED:
        case USER_EVENT_SESSION_TIMEOUT:
            // The session is over: the screens learn it like a failed sign-in.
            if (!m_signedIn) return 0;
            return login_result(USER_RESULT_FAILED, event.code);
        default:
            return 0;
    }
}

int CUser::update_member_info() {
    auto info = std::make_unique<DXE_MEMBER_INFO>();
    std::memset(info.get(), 0, sizeof *info);
    int result = dxe_member_get_info(info.get());
    if (result != 0) return result;
    m_vipLevel = info->viprank;
    dxe_settings_set_int(USER_VIPRANK_KEY, m_vipLevel);
    dxe_settings_set_int(USER_USERID_KEY, static_cast<int>(static_cast<uint32_t>(info->user_id)));
    m_userId = info->user_id;
    std::memset(m_sessionId, 0, sizeof m_sessionId);
    std::memcpy(m_sessionId, info->session_id, std::min<size_t>(info->session_id_len, sizeof m_sessionId - 1));
    std::memset(m_jumpKey, 0, sizeof m_jumpKey);
    std::memcpy(m_jumpKey, info->jumpkey, std::min<size_t>(info->jumpkey_len, sizeof m_jumpKey - 1));
    m_memberInfo = *info;
    return 0;
}

int CUser::login_result(int kind, int code) {
    auto record = std::make_unique<_LOGIN_RESULT>();
    record->userId = m_userId;
    record->result = kind;
    if (kind == USER_RESULT_FAILED) {
        logout();
        CopyText(record->message, sizeof record->message, GetLoginResultMessage(code));
        qn_protoCallRsp_C("rspLoginResult:", record);
        return 0;
    }
    if (!m_signedIn) return 0;
    if (kind == USER_RESULT_PICTURE) {
        CopyText(record->message, sizeof record->message, m_memberInfo.picture_path);
        qn_protoCallRsp_C("rspLoginResult:", record);
        return 0;
    }
    m_remember = true;
    qn_protoCallRsp_C("rspLoginResult:", record);

    int failed = 0;
    failed += dxe_settings_set_str(USER_ACCOUNT_KEY, m_accountName) != 0;
    failed += dxe_settings_set_bool(USER_REMEMBER_KEY, 1) != 0;
    failed += !Secrets().set(SecretItem(m_accountName), m_passwordDigest);
    failed += dxe_settings_set_str(USER_LEGACY_DIGEST_KEY, "") != 0;
    if (failed != 0) QNZV_LOG(PAGE_USERCENTER, "CUser: %d account writes failed", failed);

    // By position: the account text is the account number when it is one.
    const char* account = m_memberInfo.username;
    const bool isNumber = m_memberInfo.username_is_number != 0;
    dxe_farcel_set_user(m_memberInfo.user_id, isNumber ? account : nullptr, isNumber ? nullptr : account, m_vipLevel,
                        m_sessionId);
    return failed;
}
