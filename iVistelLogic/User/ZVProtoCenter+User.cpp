// ZVProtoCenter(User): the login and user-centre screens' reach of the
// account module (module 9), the cloud space figures of the engine's cloud
// client, and the user centre's background picture of the application module.
#include <cstring>

#include "iVistelLogic/App/CApp.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"
#include "iVistelLogic/User/CUser.h"
#include "manager/dxe_interface.h"

namespace {

CUser* User() { return ZVModule<CUser>(MODULE_USER); }

// A fixed text field of the engine's records, cut at its terminator.
template <size_t N>
fnd::Value FieldText(const char (&field)[N]) {
    return ZVText(std::string(field, strnlen(field, N)));
}

}  // namespace

void ZVProtoCenter::addUserOps(Ops& ops) {
    ops.def("reqLogin:", &ZVProtoCenter::reqLogin);
    ops.def("logout:", &ZVProtoCenter::logout);
    ops.def("isLogined:", &ZVProtoCenter::isLogined);
    ops.def("isVip:", &ZVProtoCenter::isVip);
    ops.def("userId:", &ZVProtoCenter::userId);
    ops.def("getUserInfoById:", &ZVProtoCenter::getUserInfoById);
    ops.def("getMemberInfo:", &ZVProtoCenter::getMemberInfo);
    ops.def("getFarCelSpaceInfo:", &ZVProtoCenter::getFarCelSpaceInfo);
    ops.def("getPresetAccountInfo:", &ZVProtoCenter::getPresetAccountInfo);
    ops.def("getUserBackgroundPoster:", &ZVProtoCenter::getUserBackgroundPoster);
    ops.def("rspMemberLoginEvent:", &ZVProtoCenter::rspMemberLoginEvent);
    ops.def("rspLoginResult:", &ZVProtoCenter::rspLoginResult);
    ops.def("rspUserBackgroundPoster:", &ZVProtoCenter::rspUserBackgroundPoster);
}

// [name, password, (unused), auto sign-in]: YES when sent; fewer than two
// items or more than four: nil, nothing sent.
fnd::Value ZVProtoCenter::reqLogin(const fnd::Value& param) {
    CUser* user = User();
    const size_t count = param.count();
    if (!user || count < 2 || count > 4) return fnd::Value();
    const bool autoLogin = count == 4 && param.at(3).bool_value();
    user->login(param.at(0).text().c_str(), param.at(1).text().c_str(), autoLogin);
    return fnd::Value(true);
}

void ZVProtoCenter::logout(const fnd::Value&) {
    if (CUser* user = User()) user->logout();
}

fnd::Value ZVProtoCenter::isLogined(const fnd::Value&) {
    CUser* user = User();
    if (!user) return fnd::Value();
    int state = 0;
    std::string name;
    user->getLoginState(&state, &name);
    if (state != 1) return fnd::Value::array({fnd::Value(0), fnd::Value(std::string())});
    return fnd::Value::array({fnd::Value(1), ZVText(name)});
}

fnd::Value ZVProtoCenter::isVip(const fnd::Value&) {
    CUser* user = User();
    if (!user) return fnd::Value();
    DXE_MEMBER_INFO info;
    user->getMemberInfo(&info);
    return fnd::Value(static_cast<int>(info.isvip));
}

fnd::Value ZVProtoCenter::userId(const fnd::Value&) {
    CUser* user = User();
    if (!user) return fnd::Value();
    DXE_MEMBER_INFO info;
    user->getMemberInfo(&info);
    return fnd::Value(std::to_string(static_cast<long long>(info.user_id)));
}

fnd::Value ZVProtoCenter::getUserInfoById(const fnd::Value&) {
    CUser* user = User();
    if (!user) return fnd::Value();
    UserInfo info;
    user->getUserInfo(&info);
    return fnd::Value::array({ZVText(info.accountName), ZVText(info.nickname), fnd::Value(info.vipLevel)});
}

fnd::Value ZVProtoCenter::getMemberInfo(const fnd::Value&) {
    CUser* user = User();
    if (!user) return fnd::Value();
    DXE_MEMBER_INFO info;
    user->getMemberInfo(&info);
    uint64_t total = 0, available = 0;
    if (dxe_farcel_get_space_info(&total, &available) != 0) total = available = 0;
    std::string session(info.session_id, std::min<size_t>(info.session_id_len, sizeof info.session_id));
    session = session.substr(0, strnlen(session.c_str(), session.size()));
    return fnd::Value::array({FieldText(info.picture_path), FieldText(info.username), FieldText(info.nickname),
                              fnd::Value(static_cast<int>(info.viprank)), FieldText(info.expire),
                              fnd::Value(static_cast<unsigned long long>(total - available)),
                              fnd::Value(static_cast<unsigned long long>(total)),
                              fnd::Value(static_cast<int>(info.isvip)), FieldText(info.level_title),
                              fnd::Value(static_cast<int>(info.vas_flag)), ZVText(session),
                              fnd::Value(static_cast<long long>(info.user_id))});
}

// Needs no account module: the cloud client's figures, nil before it has any.
fnd::Value ZVProtoCenter::getFarCelSpaceInfo(const fnd::Value&) {
    uint64_t total = 0, available = 0;
    if (dxe_farcel_get_space_info(&total, &available) != 0 || total == 0) return fnd::Value();
    return fnd::Value::array({fnd::Value(static_cast<unsigned long long>(total)),
                              fnd::Value(static_cast<unsigned long long>(total - available))});
}

// [account, "", remember, auto sign-in]: the digest stays in the module (the
// login screen reads only the account).
fnd::Value ZVProtoCenter::getPresetAccountInfo(const fnd::Value&) {
    CUser* user = User();
    if (!user) return fnd::Value();
    char name[USER_TEXT_SIZE] = {};
    char digest[128] = {};
    bool remember = false, autoLogin = false;
    int result = user->getPresetAccount(name, digest, &remember, &autoLogin);
    std::memset(digest, 0, sizeof digest);
    if (result != 0) return fnd::Value();
    return fnd::Value::array(
        {FieldText(name), fnd::Value(std::string()), fnd::Value(remember), fnd::Value(autoLogin)});
}

fnd::Value ZVProtoCenter::getUserBackgroundPoster(const fnd::Value&) {
    CApp* app = ZVModule<CApp>(MODULE_APP);
    if (!app) return fnd::Value();
    return ZVText(app->GetUserPosterPath());
}

fnd::Value ZVProtoCenter::rspMemberLoginEvent(const fnd::Value& payload) {
    std::unique_ptr<_MEMBER_EVENT> record = ZVTakePayload<_MEMBER_EVENT>(payload);
    if (!record) return fnd::Value();
    if (CUser* user = User()) user->member_login_result(*record);
    return fnd::Value();
}

fnd::Value ZVProtoCenter::rspLoginResult(const fnd::Value& payload) {
    std::unique_ptr<_LOGIN_RESULT> record = ZVTakePayload<_LOGIN_RESULT>(payload);
    if (!record) return fnd::Value();
    return fnd::Value::array({fnd::Value(static_cast<unsigned long long>(record->userId)), fnd::Value(record->result),
                              FieldText(record->message)});
}

// The local path on success, else nil.
fnd::Value ZVProtoCenter::rspUserBackgroundPoster(const fnd::Value& payload) {
    std::unique_ptr<ChannelTitlePosterReq> record = ZVTakePayload<ChannelTitlePosterReq>(payload);
    if (!record || record->result != 0) return fnd::Value();
    return ZVText(record->localPath);
}
