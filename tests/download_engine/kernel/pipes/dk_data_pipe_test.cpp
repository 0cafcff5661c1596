// Pipe head and the pipe-side interface calls: ranges, a pipe without
// record, and entry 1 reaching the pipe by its type.
#include "kernel/pipes/dk_data_pipe.h"

#include <gtest/gtest.h>

#include "download_engine/kernel/fake_pipe.h"
#include "kernel/pipes/dk_pipe_interface.h"
#include "platform/zs_settings.h"

namespace {

std::vector<std::pair<uint32_t, uint32_t>> nodes(const zs_range_list& list) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (zs_range_node* n = list.first; n; n = n->next) out.emplace_back(n->index, n->num);
    return out;
}

TEST(DataPipe, InitAndClipping) {
    zs_settings_init();
    ASSERT_EQ(0, zs_range_init());
    DK_DATA_PIPE pipe;
    dk_data_pipe_init(&pipe, DK_PIPE_HTTP, nullptr, nullptr);
    EXPECT_EQ(1u, pipe.range_capable);
    EXPECT_EQ(1u, pipe.range_closing);
    EXPECT_EQ(DK_PIPE_NO_DATA_TIME, pipe.last_data_time);
    zs_range all{0, 10}, a{2, 2}, b{8, 4};
    dk_data_pipe_add_download_range(&pipe, &all);
    dk_data_pipe_add_available_range(&pipe, &a);
    dk_data_pipe_add_available_range(&pipe, &b);
    ASSERT_EQ(0, dk_data_pipe_clip_download_ranges(&pipe));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{2, 2}, {8, 2}}), nodes(pipe.download));
    zs_range first;
    dk_data_pipe_get_first_download_range(&pipe, &first);
    EXPECT_EQ(2u, first.index);
    zs_range cut{8, 1};
    dk_data_pipe_delete_download_range(&pipe, &cut);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{2, 2}, {9, 1}}), nodes(pipe.download));
    dk_data_pipe_uninit(&pipe);
    EXPECT_EQ(0u, dk_data_pipe_download_range_count(&pipe));
    EXPECT_EQ(0u, dk_data_pipe_available_range_count(&pipe));
    zs_range_uninit();
    zs_settings_uninit();
}

TEST(DataPipe, WithoutRecord) {
    DK_DATA_PIPE pipe;
    dk_data_pipe_init(&pipe, DK_PIPE_P2P, nullptr, nullptr);
    zs_range out{7, 7};
    dk_data_pipe_get_downloading_range(&pipe, &out);
    EXPECT_EQ(0u, out.num);
    dk_data_pipe_get_first_download_range(&pipe, &out);
    EXPECT_EQ(0u, out.num);
    EXPECT_EQ(-1, dk_data_pipe_get_file_index(&pipe));
    EXPECT_EQ(6, dk_data_pipe_get_if_kind(&pipe));
    EXPECT_EQ(0u, dk_data_pipe_get_file_size(&pipe));
    // A pipe without an owner that asks for work or hands data fails by name.
    EXPECT_EQ(DK_ERR_PIPE_NO_OWNER, dk_data_pipe_request_ranges(&pipe));
    EXPECT_EQ(DK_ERR_PIPE_NO_OWNER, dk_data_pipe_set_file_size(&pipe, 10));
    zs_range piece{0, 1};
    uint8_t* buffer = nullptr;
    EXPECT_EQ(DK_ERR_PIPE_NO_OWNER, dk_data_pipe_put_data(&pipe, &piece, &buffer, 0, 0, nullptr));
    EXPECT_EQ(nullptr, dk_data_pipe_get_task(&pipe));
    zs_range cur{3, 4};
    dk_data_pipe_set_downloading_range(&pipe, &cur);
    dk_data_pipe_get_downloading_range(&pipe, &out);
    EXPECT_EQ(3u, out.index);
    EXPECT_EQ(4u, out.num);
    dk_data_pipe_clear_downloading_range(&pipe);
    EXPECT_EQ(0u, pipe.current.num);
    dk_data_pipe_uninit(&pipe);
}

int g_changes = 0;
int g_cancel = -1;
int record_change(DK_DATA_PIPE*, const zs_range*, int cancel) {
    g_changes++;
    g_cancel = cancel;
    return 0;
}

TEST(DataPipe, TaskRecordRoutesChangeRangesByTypeAndCancelOnlyToPeers) {
    static const DK_DATA_MANAGER_IF_TABLE owner = {dk_pipe_change_ranges};
    static const DK_PIPE_OPS ops = {nullptr, nullptr, nullptr, record_change, nullptr};
    dk_pipe_ops_register(DK_PIPE_P2P, &ops);
    dk_pipe_ops_register(DK_PIPE_HTTP, &ops);
    DK_DATA_MANAGER_IF record;
    dk_data_manager_if_record_init(&record, 0, -1, 0, &owner);
    DK_DATA_PIPE peer, http, ftp;
    dk_data_pipe_init(&peer, DK_PIPE_P2P, nullptr, nullptr);
    dk_data_pipe_init(&http, DK_PIPE_HTTP, nullptr, nullptr);
    dk_data_pipe_init(&ftp, DK_PIPE_FTP, nullptr, nullptr);
    for (DK_DATA_PIPE* p : {&peer, &http, &ftp}) dk_data_pipe_attach_data_manager(p, &record);
    zs_range r{1, 1};
    dk_data_pipe_change_ranges(&peer, &r, 1);
    EXPECT_EQ(1, g_cancel);
    dk_data_pipe_change_ranges(&http, &r, 1);
    EXPECT_EQ(0, g_cancel);
    EXPECT_EQ(0, dk_data_pipe_change_ranges(&ftp, &r, 1));  // no FTP operations registered
    EXPECT_EQ(2, g_changes);
    EXPECT_EQ(0, dk_data_pipe_get_if_kind(&peer));
    dk_pipe_ops_register(DK_PIPE_P2P, nullptr);
    dk_pipe_ops_register(DK_PIPE_HTTP, nullptr);
}

}  // namespace
