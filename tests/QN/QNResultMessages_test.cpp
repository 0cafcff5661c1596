// The user messages of logic error codes and of login and network results.
#include "QN/QNResultMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(QNResultMessages, LogicErrorCodes) {
    const std::pair<int, const char*> cases[] = {
        {0, ""},
        {1, "聚集图片URL为空"},
        {2, "获取分集图片失败"},
        {3, "获取分集数据失败"},
        {4, "提交分失败"},
        {5, "获取评论数据失败"},
        {6, "获取电影数据失败"},
        {7, "搜索失败"},
        {8, "密码错误"},
        {9, "刷新主机共享文件列表失败"},
        {10, "创建共享任务失败"},
        {11, "用户没有登陆"},
        {12, "获取电影收费信息失败"},
        {13, "未知错误"},
        {-1, "未知错误"},
    };
    for (const auto& [code, message] : cases) {
        std::string out = "stale";
        GetLogicErrorMessage(out, code);
        EXPECT_EQ(out, message) << code;
    }
}

TEST(QNResultMessages, LoginAndNetworkResults) {
    const std::pair<int, const char*> cases[] = {
        {-101, "会员模块尚未初始化"},
        {-102, "您还没有登录到会员"},
        {-103, "无法连接上服务器"},
        {-104, "服务器返回了错误的数据包"},
        {-105, "发包失败"},
        {-106, "暂时无法登录，请重试"},
        {-107, "您的账号已在别处登陆"},
        {-108, "超时了，请重试。"},
        {-1, "网络连接超时，请稍后再试。"},
        {2, "账号不存在"},
        {3, "密码不正确"},
        {6, "系统维护中"},
        {7, "您的账户已被锁定"},
        {8, "服务器内部错误"},
        {65, "网络连接失败"},
        {200, "账号注册成功"},
        {300, "该账号已存在"},
        {401, "协议解析失败"},
        {411, "密码格式化失败"},
        {1011, "账号格式化失败"},
        {1012, "连接网络失败"},
        {20000, "服务器交互失败"},
        {20010, "账号长度不正确"},
        {20011, "不可用的名称"},
        {20012, "含有不可用的字符"},
        {0, "遇到一个未知错误。\n错误码为:0"},
        {-2147483647 - 1, "遇到一个未知错误。\n错误码为:-2147483648"},
        {5, "遇到一个未知错误。\n错误码为:5"},
    };
    for (const auto& [code, message] : cases) EXPECT_STREQ(GetLoginResultMessage(code), message) << code;
}

TEST(QNResultMessages, UnknownLoginTextOfOneThreadIsNotOverwrittenByAnother) {
    const char* mine = GetLoginResultMessage(4);
    std::thread([] { GetLoginResultMessage(9); }).join();
    EXPECT_STREQ(mine, "遇到一个未知错误。\n错误码为:4");
}

}  // namespace
