// The found list's titles of embedded subtitle streams, for an MKV made by
// the ffmpeg command-line tool.
#include "subtitle/ezv_sub_embedded.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "decoder/ff_dec.h"
#include "sub_test_dir.h"

namespace {

TEST(EmbeddedTitles, TitledAndUntitledStreamsOfAnMkv) {
    SubTestDir dir;
    std::string srt = dir.write("in.srt", "1\n00:00:00,100 --> 00:00:00,900\nHello\n");
    std::string mkv = dir.path() + "/two.mkv";
    std::string cmd = "ffmpeg -v error -y -f lavfi -i color=size=64x64:duration=1 -i '" + srt + "' -i '" + srt +
                      "' -map 0 -map 1 -map 2 -c:v mpeg4 -c:s srt -metadata:s:s:0 title=English '" + mkv + "'";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;

    ff_dec_context ctx{};
    ASSERT_EQ(avformat_open_input(&ctx.format, mkv.c_str(), nullptr, nullptr), 0);
    FoundSubtitleList* list = static_cast<FoundSubtitleList*>(calloc(1, sizeof(FoundSubtitleList)));
    std::string name = dir.path() + "/two.mkv";
    ASSERT_EQ(ezv_sub_discover_in(list, name.c_str(), 0, "/nonexistent/", "/nonexistent/", ezv_sub_list_embedded, &ctx),
              list);
    EXPECT_EQ(list->embedded_count, 2);
    ASSERT_EQ(list->count, 3);  // the two titles, then the SubRip file beside the movie
    EXPECT_STREQ(list->entries[0], "内嵌字幕 - English");
    EXPECT_STREQ(list->entries[1], "内嵌字幕 - 1");
    EXPECT_EQ(std::string(list->entries[2]), dir.path() + "/in.srt");
    EXPECT_EQ(list->flags, EZV_SUB_FOUND_OTHERS | EZV_SUB_FOUND_ANY);

    // A URL other than the pseudo-host: nothing, embedded subtitles or not.
    EXPECT_EQ(ezv_sub_discover_in(list, "http://127.0.0.1/two.mkv", 0, "/x/", "/x/", ezv_sub_list_embedded, &ctx),
              nullptr);
    EXPECT_EQ(list->count, 0);
    avformat_close_input(&ctx.format);
    ff_dec_context none{};
    ezv_sub_list_embedded(&none, list);
    EXPECT_EQ(list->count, 0);
    free(list);
}

}  // namespace
