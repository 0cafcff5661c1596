// The share clients on their own: form fields and query parameters read
// from outside text (bad escapes kept as they stand), the chat app's
// opening addresses read into messages (only the app id's scheme), and a
// client without settings failing at once without presenting or sending.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "host/share/form.h"
#include "host/share/microblog_client.h"
#include "host/share/wechat_link.h"

namespace {

using share::WeChatMessage;

// Escaping works on UTF-8 bytes, so é becomes two escapes; the slash is escaped too, while ~
// stays.
TEST(ShareForm, EscapesRoundTripAndBadEscapesStay) {
    EXPECT_EQ(share::form_escape("a b&c=d/é~"), "a%20b%26c%3Dd%2F%C3%A9~");
    EXPECT_EQ(share::form_unescape(share::form_escape("我正在看#片# http://x/?a=1&b=2")), "我正在看#片# http://x/?a=1&b=2");
    // Rules the rows fix: the last of two equal names wins, a name without = has an empty value,
    // plus is a space, and empty pairs are skipped although "=v" keeps its empty name. An escape
    // without two hex digits stays as text.
    struct Case {
        const char* body;
        std::map<std::string, std::string> fields;
    } cases[] = {
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"a=1&a=2", {{"a", "2"}}},
        {"flag&x=", {{"flag", ""}, {"x", ""}}},
        {"t=a+b%21", {{"t", "a b!"}}},
        {"t=%", {{"t", "%"}}},
        {"t=%4", {{"t", "%4"}}},
        {"t=%zz1", {{"t", "%zz1"}}},
        {"&&=v&", {{"", "v"}}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(share::form_decode(c.body), c.fields) << c.body;
    // The query runs from the question mark to the #, so the fragment does not end up in the value
    // of state.
    EXPECT_EQ(share::url_query("x://h/p?code=1&state=s#frag"), (std::map<std::string, std::string>{{"code", "1"}, {"state", "s"}}));
}

// A scheme counts only when "://" follows it and it holds no space; otherwise the result is empty.
TEST(ShareForm, SchemeOfAnAddress) {
    struct Case {
        const char* url;
        const char* scheme;
    } cases[] = {
        {"wx3a71c09b52d4e68f://resp?errcode=0", "wx3a71c09b52d4e68f"},
        {"http://127.0.0.1/", "http"},
        {"://resp", ""},
        {"no scheme", ""},
        {"a b://x", ""},
        {"mailto:a@b", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(share::url_scheme(c.url), c.scheme) << c.url;
}

TEST(WeChatLink, ReadsOnlyItsOwnOpeningAddresses) {
    share::WeChatLink link({"wx3a71c09b52d4e68f", "", ""}, "诺维维视");
    EXPECT_FALSE(link.isWXAppInstalled());
    EXPECT_FALSE(link.sendLink({}, nullptr));  // no bridge: nothing sent

    // The scheme must equal the app id, the host picks the kind of message, and the query fills
    // its fields.
    std::optional<WeChatMessage> m = link.read("wx3a71c09b52d4e68f://resp?errcode=-2");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, WeChatMessage::Kind::response);
    EXPECT_EQ(m->err_code, -2);
    m = link.read("wx3a71c09b52d4e68f://showmsg?title=%E7%89%87&description=d&extinfo=&thumblen=12");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, WeChatMessage::Kind::show_content);
    EXPECT_EQ(m->title, "片");
    EXPECT_EQ(m->thumb_length, 12u);
    EXPECT_EQ(link.read("wx3a71c09b52d4e68f://getmsg")->kind, WeChatMessage::Kind::get_content);
    EXPECT_EQ(link.read("wx3a71c09b52d4e68f://launch")->kind, WeChatMessage::Kind::launched);
    // Each address fails for its own reason: an unknown host, another scheme, the app id as host
    // instead of scheme, a missing "//", and no text at all.
    for (const char* other : {"wx3a71c09b52d4e68f://other", "wxother://resp?errcode=0", "TC462937058://resp?errcode=0",
                              "http://wx3a71c09b52d4e68f/resp", "wx3a71c09b52d4e68f:resp", ""})
        EXPECT_FALSE(link.read(other)) << other;
    // Without an app id no address is the chat app's.
    share::WeChatLink unregistered({"", "http://127.0.0.1:1/", ""}, "诺维维视");
    // The empty scheme here would equal the empty app id, so a plain comparison would accept it.
    EXPECT_FALSE(unregistered.read("://resp?errcode=0"));
    EXPECT_FALSE(unregistered.sendLink({}, nullptr));
}

TEST(MicroblogClient, WithoutSettingsFailsAtOnce) {
    share::MicroblogClient client({});
    EXPECT_FALSE(client.settings().complete());
    // Both start empty, so finding the messages right after the calls proves that the callbacks
    // ran before logIn and publish returned.
    std::optional<std::string> signIn, post;
    client.logIn(nullptr, [&](bool ok, const std::string& error) { signIn = ok ? "" : error; });
    EXPECT_EQ(signIn, "not configured");
    // A failed sign-in leaves no page behind.
    EXPECT_EQ(client.signInPage(), nullptr);
    // A token with a far expiry is not enough: without settings, publish still reports "not signed
    // in".
    client.setRecord({"token", "1", "", 4e9});
    client.publish("text", [&](bool ok, const std::string& error) { post = ok ? "" : error; });
    EXPECT_EQ(post, "not signed in");
}

TEST(MicroblogClient, SignedInMeansAnUnexpiredToken) {
    EXPECT_TRUE((share::MicroblogRecord{"t", "", "", 200}.valid(100)));
    // The expiry must lie after the given time; at the same moment the token has already run out.
    EXPECT_FALSE((share::MicroblogRecord{"t", "", "", 100}.valid(100)));
    EXPECT_FALSE((share::MicroblogRecord{"", "", "", 200}.valid(100)));
}

}  // namespace
