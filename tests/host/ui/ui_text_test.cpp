#include <gtest/gtest.h>

#include <cstdio>

#include "host/ui/text.h"

namespace ui {
namespace {

TEST(UiText, Probe) {
    auto p = [](const char* label, Size s) { std::printf("%s %.4f x %.4f\n", label, double(s.width), double(s.height)); };
    p("zh13b", measure_text("下拉可以刷新...", Font::bold_system(13)));
    p("zh13", measure_text("下拉可以刷新", Font::system(13)));
    p("zh13b-noellipsis", measure_text("下拉可以刷新", Font::bold_system(13)));
    p("latin12", measure_text("Hello, world", Font::system(12)));
    p("latin12b", measure_text("Hello, world", Font::bold_system(12)));
    p("latin12i", measure_text("Hello, world", Font::italic_system(12)));
    p("wrap", measure_text("The quick brown fox jumps over the lazy dog", Font::system(14), Size{100, 1000}, LineBreak::word_wrap));
    p("tail", measure_text("The quick brown fox jumps over the lazy dog", Font::system(14), Size{100, 20}, LineBreak::truncate_tail));
    p("mid", measure_text("The quick brown fox jumps over the lazy dog", Font::system(14), Size{100, 20}, LineBreak::truncate_middle));
    std::printf("lh13 %.4f lh12 %.4f\n", double(line_height(Font::system(13))), double(line_height(Font::system(12))));
}

}  // namespace
}  // namespace ui
