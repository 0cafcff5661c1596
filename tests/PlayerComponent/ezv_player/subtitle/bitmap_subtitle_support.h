// Test helpers for the bitmap subtitle tests: the sets of the independent
// writer in a temporary directory, their files, their shapes, and a draw
// callback that keeps what it was handed.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "subtitle/ezv_spu.h"

namespace bitmap_subtitle {

inline std::string make_temp_dir() {
    char name[] = "/tmp/bitmap_subtitle_XXXXXX";
    char* dir = mkdtemp(name);
    EXPECT_NE(dir, nullptr);
    return dir ? dir : "";
}

inline int run(const std::string& command) { return system(command.c_str()); }

// A directory holding every set the writer makes; removed at the end.
class WrittenSets : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = make_temp_dir();
        ASSERT_EQ(run("python3 " VOD_SOURCE_DIR "/tests/support/vobsub_writer.py " + dir_), 0);
    }
    void TearDown() override { run("rm -rf " + dir_); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::vector<uint8_t> bytes(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string text(const std::string& name) const {
        std::vector<uint8_t> b = bytes(name);
        return std::string(b.begin(), b.end());
    }
    void write(const std::string& name, const std::vector<uint8_t>& data) const {
        std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
        out.write((const char*)data.data(), (std::streamsize)data.size());
    }
    // Rows of pixel values 0-3 as the writer encoded them.
    std::vector<std::vector<int>> shape(const std::string& name) const {
        std::istringstream in(text(name));
        int w = 0, h = 0;
        in >> w >> h;
        std::vector<std::vector<int>> rows;
        std::string line;
        for (int y = 0; y < h && in >> line; ++y) {
            std::vector<int> row;
            for (char c : line) row.push_back(c - '0');
            EXPECT_EQ((int)row.size(), w);
            rows.push_back(row);
        }
        return rows;
    }
    std::string dir_;
};

// What a draw handed over, the planes copied row by row.
struct Drawn {
    int calls = 0;
    int x = 0, y = 0, w = 0, h = 0, stride = 0;
    std::vector<uint8_t> grey, alpha;  // w x h
    uint8_t grey_at(int col, int row) const { return grey[(size_t)row * w + col]; }
    uint8_t alpha_at(int col, int row) const { return alpha[(size_t)row * w + col]; }
};

inline void keep_drawn(void* ctx, int x, int y, int w, int h, uint8_t* grey, uint8_t* alpha, int stride) {
    Drawn* d = (Drawn*)ctx;
    ++d->calls;
    d->x = x;
    d->y = y;
    d->w = w;
    d->h = h;
    d->stride = stride;
    d->grey.clear();
    d->alpha.clear();
    for (int row = 0; row < h; ++row) {
        d->grey.insert(d->grey.end(), grey + (size_t)row * stride, grey + (size_t)row * stride + w);
        d->alpha.insert(d->alpha.end(), alpha + (size_t)row * stride, alpha + (size_t)row * stride + w);
    }
}

// The writer's palette: indices 0-3 per pixel value 0-3 with alphas 0, 15,
// 15 and 8 (bytes 0, 255, 255, 136 of opacity).
inline const unsigned kOpacity[4] = {0, 255, 255, 136};

// The alpha byte for an opacity: 0 transparent, else 256 - opacity.
inline uint8_t alpha_byte(unsigned opacity) { return (uint8_t)((256 - opacity) & 0xFF); }

}  // namespace bitmap_subtitle
