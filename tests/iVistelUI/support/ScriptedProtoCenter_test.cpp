// The screens' test support: the scripted centre answers its table through
// the framework's call path, records the calls, and posts responses that a
// registered screen hears unchanged on a later turn; the test delegate's
// layers are the ones the app's lookups find, the player layer playing
// through the recording facade.
#include <gtest/gtest.h>

#include "iVistelUI/support/screen_harness.h"

namespace {

using fnd::Value;

// A screen-like object hearing one response.
class Listener : public fnd::Subclass<Listener> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Listener>("Listener", [](auto& ops) {
            ops.def("rspChannelMovieList:", [](Listener& self, const Value& v) { self.heard.push_back(v); });
        });
        return cls;
    }
    std::vector<Value> heard;
};

class ScriptedCentre : public screen_test::ScreenTest {
protected:
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        return {{"getGeneratedSessionId:", Value(7)}, {"reqChannelMovieList:", Value()}};
    }
    std::vector<std::string> CentreResponses() const override { return {"rspChannelMovieList:"}; }
};

TEST_F(ScriptedCentre, AnswersRecordsAndPostsThroughTheFrameworksCalls) {
    EXPECT_EQ(qn_protoCallGet("getGeneratedSessionId:", Value()), Value(7));
    centre->setAnswer("getGeneratedSessionId:", [](const Value& p) { return Value(p.int_value() + 1); });
    EXPECT_EQ(qn_protoCallGet("getGeneratedSessionId:", Value(41)), Value(42));
    EXPECT_TRUE(qn_protoCallReq("reqChannelMovieList:", Value::array({0, 1})).is_nil());
    EXPECT_TRUE(qn_protoCallGet("getDetailHandle:", Value()).is_nil());  // not in the table: not called
    ASSERT_EQ(centre->calls().size(), 3u);
    EXPECT_EQ(centre->calls()[2].selector, "reqChannelMovieList:");
    EXPECT_EQ(centre->callsOf("getGeneratedSessionId:"), (std::vector<Value>{Value(), Value(41)}));

    auto screen = std::make_shared<Listener>();
    ASSERT_TRUE(qn_protoRegHandlerOf(*screen, "rspChannelMovieList:"));
    const Value list = Value::array({0, Value::array({"片"})});
    ASSERT_TRUE(centre->respond("rspChannelMovieList:", list));
    EXPECT_FALSE(centre->respond("rspDetailInfos:", Value(1)));  // not listed
    EXPECT_TRUE(screen->heard.empty());                          // a later turn
    driver->runPosted();
    EXPECT_EQ(screen->heard, std::vector<Value>{list});
    qn_protoUnregHandlerOf(*screen, "rspChannelMovieList:");

    EXPECT_EQ(appPlayerLayer(), player.get());
    EXPECT_EQ(appUILayer(), uiLayer.get());
    EXPECT_EQ(QNFramework::getObj().protoCenter(), centre);
}

TEST_F(ScriptedCentre, ThePlayerLayerPlaysThroughTheRecordingFacade) {
    EXPECT_FALSE(appPlayerLayer()->isPlaying());
    SetPlayerPlaying(true);
    ASSERT_TRUE(facade());
    EXPECT_EQ(facade()->params, Value::array({PLAY_TYPE_LOCAL_FILE, "/tmp/a.mp4"}));
    EXPECT_EQ(facade()->count("loadPlugin:"), 1u);
    EXPECT_TRUE(appPlayerLayer()->isPlaying());
    EXPECT_TRUE(appPlayerLayer()->pausePlayer());
    EXPECT_EQ(facade()->count("pause"), 1u);
    SetPlayerPlaying(false);
    EXPECT_FALSE(appPlayerLayer()->isPlaying());
}

}  // namespace
