// Loading external subtitles into the process-wide subtitle state.
#include "subtitle/ezv_subtitle.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "host/player_env.h"
#include "sub_test_dir.h"
#include "subtitle/ezv_sub_reader.h"

namespace {

std::string fixture(const std::string& name) { return std::string(VOD_TEST_DATA_DIR) + "/" + name; }

class Load : public ::testing::Test {
protected:
    // Runs once for all the tests. The home directory has to be in the player environment before
    // ezv_sub_global_init, and it must outlive every test, so it is static while dir_ is made
    // afresh for each test.
    static void SetUpTestSuite() {
        home_dir_ = new SubTestDir;  // the engine caches the home directory once
        // The trailing slash lets "tmp/" be appended directly in the check of the converted file's
        // name.
        home_ = home_dir_->path() + "/";
        host::PlayerEnv env = host::player_env();
        snprintf(env.home_dir, sizeof env.home_dir, "%s", home_.c_str());
        host::set_player_env(&env);
        ezv_sub_global_init();
    }
    static void TearDownTestSuite() { delete home_dir_; }
    // The loaded subtitle belongs to the process, not to the fixture, so it is released here to
    // keep one test's file or set out of the next.
    void TearDown() override { ezv_sub_release(); }
    static SubTestDir* home_dir_;
    static std::string home_;
    SubTestDir dir_;
};
SubTestDir* Load::home_dir_ = nullptr;
std::string Load::home_;

TEST_F(Load, AGbkFileIsReadAsUtf8) {
    std::string gbk = dir_.path() + "/movie.srt";
    std::string cmd = "python3 '" + fixture("encode.py") + "' '" + fixture("charset_zh_hans.srt") + "' gbk '" + gbk + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    int kind = 0;
    ASSERT_EQ(ezv_sub_load_file(0, gbk.c_str(), &kind), 0);
    EXPECT_EQ(kind, EZV_SUB_KIND_TEXT_FILE);
    ezv_sub_loaded* loaded = ezv_sub_loaded_get();
    EXPECT_STREQ(loaded->source, "srt");
    ASSERT_NE(loaded->file, nullptr);
    // The name is compared as a prefix: the items were read from a file under the home directory's
    // tmp/, not from the GBK path passed in.
    EXPECT_EQ(std::string(loaded->file->name).rfind(home_ + "tmp/", 0), 0u) << loaded->file->name;
    // The UTF-8 source of the GBK file, read directly, is the reference. This result is the test's
    // own and is freed apart from the loaded state.
    ezv_sub_file* original = ezv_sub_read_file(fixture("charset_zh_hans.srt").c_str(), 0);
    ASSERT_NE(original, nullptr);
    ASSERT_EQ(loaded->file->count, original->count);
    EXPECT_STREQ(loaded->file->items[0].text[0], original->items[0].text[0]);
    ezv_sub_free_file(original);

    ezv_sub_release();
    // The state object outlives the release, so the pointer taken earlier can still be read; only
    // its members are reset.
    EXPECT_EQ(loaded->file, nullptr);
}

TEST_F(Load, BadPathsLoadNothing) {
    std::string srt = dir_.write("ok.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
    int kind = 0;
    // In turn: a bare name without its directory, an unknown extension, an absent file, and a
    // known extension over 100 bytes of 0x01.
    for (const std::string& path : {std::string("ok.srt"), dir_.path() + "/ok.srtx", dir_.path() + "/missing.srt",
                                    dir_.write("junk.srt", std::string(100, '\x01'))}) {
        EXPECT_EQ(ezv_sub_load_file(0, path.c_str(), &kind), -1) << path;
        EXPECT_EQ(kind, 0);
    }
    // An index whose set cannot be opened falls back to the text readers.
    EXPECT_EQ(ezv_sub_load_file(0, dir_.write("lonely.idx", "not an index").c_str(), &kind), -1);
    // A good file still loads after the failures.
    EXPECT_EQ(ezv_sub_load_file(0, srt.c_str(), &kind), 0);
    EXPECT_EQ(kind, EZV_SUB_KIND_TEXT_FILE);
}

TEST_F(Load, AnIndexOpensItsVobSubSet) {
    ASSERT_EQ(system(("python3 " VOD_SOURCE_DIR "/tests/support/vobsub_writer.py " + dir_.path()).c_str()), 0);
    int kind = 0;
    ASSERT_EQ(ezv_sub_load_file(0, (dir_.path() + "/basic.idx").c_str(), &kind), 0);
    EXPECT_EQ(kind, EZV_SUB_KIND_VOBSUB);
    ezv_sub_loaded* loaded = ezv_sub_loaded_get();
    EXPECT_NE(loaded->vobsub, nullptr);
    EXPECT_NE(loaded->spu, nullptr);
    EXPECT_STREQ(loaded->codec_name, "idx");
    ezv_sub_release();
    EXPECT_EQ(loaded->vobsub, nullptr);
    EXPECT_EQ(loaded->spu, nullptr);
}

TEST_F(Load, ResetState) {
    ezv_sub_loaded* loaded = ezv_sub_loaded_get();
    // Both fields first get values other than the expected ones, so the checks prove that the
    // reset wrote them.
    loaded->output_on = 0;
    loaded->lookup.last_time = 12;
    ezv_sub_reset_state();
    EXPECT_EQ(loaded->output_on, 1);
    EXPECT_EQ(loaded->lookup.last_time, -303.0);
    EXPECT_EQ(loaded->fps, 0.0f);
}

}  // namespace
