// The decoder table: version comparison, the back-end chosen by the system
// version (shown by two stand-in back-ends), and its calls without a back-end.
#include "decoder/ezv_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "host/player_env.h"

namespace {

TEST(EzvVersionCompare, ComponentsAreNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    for (Case c : {Case{"8.0", "8", 0}, Case{"7.10", "7.9", 1}, Case{"10.0", "8.0", 1}, Case{"4.0", "4.1", -1},
                   Case{"5.1.1", "5.1", 1}, Case{"8.0.0", "8", 0}, Case{nullptr, "1", -1}, Case{"1", nullptr, 1}}) {
        EXPECT_EQ(ezv_version_compare(c.a, c.b), c.expected) << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
    }
    const char* same = "3.2";
    EXPECT_EQ(ezv_version_compare(same, same), 0);
}

// Two stand-in back-ends; each call tells which one answered.
int g_inits = 0;         // 1 FFmpeg, 2 hardware
void* g_freed_by = nullptr;  // the table whose packet release ran
extern const ezv_decoder_ops kFfmpeg, kHardware;

ezv_decoder_ops make(int kind, int init_mark) {
    ezv_decoder_ops ops = {};
    ops.init = init_mark == 1 ? [](const ezv_source_ops*) { return g_inits = 1; }
                              : [](const ezv_source_ops*) { return g_inits = 2; };
    ops.create = [](int, const char*, void*) -> void* { return nullptr; };
    ops.get_kind = kind == EZV_DECODER_KIND_FFMPEG ? [](void*) { return int{EZV_DECODER_KIND_FFMPEG}; }
                                                    : [](void*) { return int{EZV_DECODER_KIND_HW}; };
    ops.free_packet = init_mark == 1 ? [](void*) { g_freed_by = const_cast<ezv_decoder_ops*>(&kFfmpeg); }
                                     : [](void*) { g_freed_by = const_cast<ezv_decoder_ops*>(&kHardware); };
    return ops;
}
const ezv_decoder_ops kFfmpeg = make(EZV_DECODER_KIND_FFMPEG, 1);
const ezv_decoder_ops kHardware = make(EZV_DECODER_KIND_HW, 2);

// In a fresh process (the system version is read once): init on that version;
// exits with the chosen back-end's kind, or 100 + the check that failed.
[[noreturn]] void choose_on(const char* version) {
    host::PlayerEnv env = host::player_env();
    snprintf(env.os_version, sizeof(env.os_version), "%s", version);
    host::set_player_env(&env);
    ezv_decoder_register(&kFfmpeg, &kHardware);
    ezv_source_ops sources = {};
    if (ezv_decoder_init(&sources) == 0) std::_Exit(101);
    int kind = ezv_decoder_get_kind(nullptr);
    int hardware = kind == EZV_DECODER_KIND_HW;
    if (ezv_decoder_use_hardware() != hardware || g_inits != (hardware ? 2 : 1)) std::_Exit(102);
    ezv_decoder_free_packet(nullptr);
    if (g_freed_by != &kFfmpeg) std::_Exit(103);  // every queued packet is an FFmpeg packet
    // The FFmpeg context: the handle itself, or the hardware record's first member.
    void* inner = &g_inits;
    void* record[2] = {inner, nullptr};
    void* context = ezv_decoder_get_ffmpeg_context(record);
    if (context != (hardware ? inner : static_cast<void*>(record))) std::_Exit(104);
    std::_Exit(kind);
}

TEST(EzvDecoderChoice, TheSystemVersionPicksTheBackEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* version;
        int kind;
    };
    for (Case c : {Case{"3.2", EZV_DECODER_KIND_FFMPEG}, Case{"4.0", EZV_DECODER_KIND_FFMPEG},
                   Case{"4.1", EZV_DECODER_KIND_HW}, Case{"5.1.1", EZV_DECODER_KIND_HW},
                   Case{"7.1.2", EZV_DECODER_KIND_HW}, Case{"8.0", EZV_DECODER_KIND_FFMPEG},
                   Case{"8.1", EZV_DECODER_KIND_FFMPEG}, Case{"9.0", EZV_DECODER_KIND_FFMPEG}}) {
        EXPECT_EXIT(choose_on(c.version), ::testing::ExitedWithCode(c.kind), "") << c.version;
    }
}

// Without a back-end every entry point fails plainly instead of crashing.
TEST(EzvDecoder, WithoutABackEndCallsFail) {
    ezv_decoder_register(nullptr, nullptr);
    ezv_source_ops sources = {};
    EXPECT_EQ(ezv_decoder_init(&sources), 0);
    EXPECT_EQ(ezv_decoder_use_hardware(), 0);  // version 8.0: the FFmpeg back-end
    EXPECT_EQ(ezv_decoder_create(1, "/a.mp4", nullptr), nullptr);
    int error = 0;
    EXPECT_EQ(ezv_decoder_open(nullptr, 0, 0, &error), 0);
    EXPECT_EQ(error, EZV_ERR_OPEN_INPUT);
    EXPECT_EQ(ezv_decoder_read_packet(nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(ezv_decoder_control(nullptr, EZV_CTL_INTERRUPT, 0), -2);
    int status = 42;
    EXPECT_EQ(ezv_decoder_query(nullptr, EZV_QUERY_STATUS, &status), -2);
    EXPECT_EQ(status, 42);
    EXPECT_EQ(ezv_decoder_input_size(nullptr), 0);
    EXPECT_GT(ezv_time_us(), 0);
}

}  // namespace
