// Extra data of tasks: blocks against golden bytes of fixtures/task_keys.py,
// lookups, item changes, sources, the cookie across a restart and the
// visibility of hidden VOD tasks.
#include <gtest/gtest.h>

#include "manager/tasks/dt_task_extra.h"
#include "platform/zs_codec.h"
#include "platform/zs_result.h"
#include "platform/zs_thread.h"
#include "task_create_harness.h"

namespace {

// The golden files and the offsets worked out below assume these 17 characters. A block holding
// just this cookie is 29 bytes long: an 8-byte header, a 4-byte item header and the text.
const char kCookie[] = "SID=5f3a; lang=zh";

// Builds the 12-byte value of a DT_EXTRA_VISIBILITY item. The three words must go in this order,
// since zs_set_int32 writes at p and moves it on.
std::string visibility(uint32_t visible, uint32_t since, uint32_t expiry) {
    uint8_t value[12];
    uint8_t* p = value;
    int32_t n = sizeof(value);
    zs_set_int32(&p, &n, static_cast<int32_t>(visible));
    zs_set_int32(&p, &n, static_cast<int32_t>(since));
    zs_set_int32(&p, &n, static_cast<int32_t>(expiry));
    return std::string(reinterpret_cast<char*>(value), sizeof(value));
}

std::string u32s(std::initializer_list<uint32_t> words) {
    std::string out;
    for (uint32_t w : words) {
        uint8_t b[4];
        uint8_t* p = b;
        int32_t n = 4;
        zs_set_int32(&p, &n, static_cast<int32_t>(w));
        out.append(reinterpret_cast<char*>(b), 4);
    }
    return out;
}

}  // namespace

// Adds golden files and raw access to extra blocks to the creation harness. Tasks made here start
// with the same cookie block, so the tests can tell exactly where the next item begins.
class TaskExtraTest : public TaskCreateTest {
public:
    void SetUp() override {
        TaskCreateTest::SetUp();
        golden_ = fixtures("extra");
    }

    std::string golden(const char* name) { return read(golden_ + "/" + name + ".bin"); }

    // Returns the task's block as a string. A failed read gives the result code in angle brackets
    // instead, so a byte comparison fails and shows the code. The length goes in as the capacity
    // of the buffer and comes out as the size of the block.
    static std::string block_of(uint32_t id) {
        uint8_t buffer[DT_MAX_BODY_LENGTH];
        uint32_t length = sizeof(buffer);
        int result = dt_read_extra(dt_find_task(id), buffer, &length);
        return result == 0 ? std::string(reinterpret_cast<char*>(buffer), length) : "<" + std::to_string(result) + ">";
    }

    uint32_t create_with_cookie(uint32_t kind = DT_KIND_URL, int hidden = 0) {
        // Counts on over the whole test process, so no two calls use the same URL.
        static int n = 0;
        DXE_CREATE_TASK r = request(kind, "http://127.0.0.1/extra/" + std::to_string(n++) + ".mp4");
        // The 39 fixed digits and one from the counter make a cid of 40 hex digits. The counter
        // was already raised above, so URL 0 goes with final digit 1. After ten calls the digits
        // repeat, so a test that needs more tasks of this kind must vary the cid further.
        if (kind == DT_KIND_CID_URL) r.cid = keep("00112233445566778899aabbccddeeff0011223" + std::to_string(n % 10));
        r.extra = kCookie;
        r.extra_len = sizeof(kCookie) - 1;
        uint32_t id = 0;
        // An ASSERT would not compile here, because it needs a function that returns void.
        EXPECT_EQ(0, create(r, &id, hidden));
        return id;
    }

    // Stores the bytes as they are, valid or not, which lets a test plant a damaged block. A
    // failing ASSERT leaves this helper but not the test that called it.
    void write_block(uint32_t id, const std::string& block) {
        ASSERT_EQ(0, dt_write_extra(dt_find_task(id), reinterpret_cast<const uint8_t*>(block.data()),
                                    static_cast<uint32_t>(block.size())));
    }

    std::string golden_;
};

TEST_F(TaskExtraTest, CookieBlockIsKeptAcrossARestart) {
    uint8_t* block = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(0, dt_extra_cookie_block(kCookie, sizeof(kCookie) - 1, &block, &length));
    EXPECT_TRUE(same_bytes(golden("cookie"), bytes(block, length)));
    // The block is allocated for the caller, who has to release it with zs_free.
    zs_free(block);

    uint32_t id = create_with_cookie();
    DT_TASK_RECORD* r = dt_find_task(id)->record;
    EXPECT_TRUE(r->flags & DT_FLAG_HAS_EXTRA);
    EXPECT_EQ(sizeof(kCookie) - 1 + 12, r->extra_length);
    EXPECT_TRUE(same_bytes(golden("cookie"), block_of(id)));
    restart();
    // Proves that the read below gets the block from the store and not from a record still held in
    // memory. The task is looked up anew because the restart makes the earlier pointers stale.
    ASSERT_FALSE(dt_record_is_resident(dt_find_task(id)->record));
    std::string stored = block_of(id);
    EXPECT_TRUE(same_bytes(golden("cookie"), stored));
    const char* text = nullptr;
    uint32_t text_length = 0;
    ASSERT_EQ(0, dt_extra_cookie(reinterpret_cast<const uint8_t*>(stored.data()), static_cast<uint32_t>(stored.size()),
                                 &text, &text_length));
    EXPECT_EQ(kCookie, std::string(text, text_length));
    uint8_t small[8];
    uint32_t small_length = sizeof(small);
    // With 8 bytes of room for a block of 29, the read fails but still sets the length to 29, so a
    // caller can learn the size it needs.
    EXPECT_EQ(DXE_ERR_BUFFER_TOO_SMALL, dt_read_extra(dt_find_task(id), small, &small_length));
    EXPECT_EQ(stored.size(), small_length);
}

TEST_F(TaskExtraTest, LookupsInGoldenBlocks) {
    // The pointer borrows from the string, so each block is kept in a named variable for as long
    // as it is used.
    auto as_block = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
    auto size = [](const std::string& s) { return static_cast<uint32_t>(s.size()); };
    // A cookie only counts as the first item.
    std::string first = golden("source_first");
    EXPECT_EQ(DT_ERR_EXTRA_TOO_LONG, dt_extra_cookie(as_block(first), size(first), nullptr, nullptr));
    DT_EXTRA_ITEM item;
    // The general search finds the same cookie behind another item, which dt_extra_cookie has just
    // refused.
    EXPECT_EQ(0, dt_extra_find(DT_EXTRA_COOKIE, as_block(first), size(first), &item));

    std::string sources = golden("sources");
    ASSERT_EQ(0, dt_extra_find(DT_EXTRA_ITEM_7, as_block(sources), size(sources), &item));
    EXPECT_EQ(u32s({5}), bytes(item.value, item.length));
    EXPECT_EQ(2u, dt_extra_resource_count(as_block(sources), size(sources)));
    DK_TASK_RESOURCE_INFO server, peer, none;
    ASSERT_EQ(0, dt_extra_resource(as_block(sources), size(sources), 0, &server));
    EXPECT_EQ(DK_TASK_RES_SERVER, server.kind);
    // A server source belongs to no particular file and reports -1, while the peer below names
    // file 2.
    EXPECT_EQ(-1, server.file_index);
    EXPECT_EQ("http://127.0.0.1:8080/movie.mp4", std::string(server.url, server.url_length));
    EXPECT_EQ("http://127.0.0.1/page", std::string(server.ref_url, server.ref_length));
    EXPECT_EQ("Cookie: a=1", std::string(server.cookie, server.cookie_length));
    ASSERT_EQ(0, dt_extra_resource(as_block(sources), size(sources), 1, &peer));
    EXPECT_EQ(1, peer.kind);
    EXPECT_EQ(2, peer.file_index);
    EXPECT_STREQ("PEERID0123456789", peer.peer_id);
    EXPECT_EQ(3, peer.capability);
    EXPECT_EQ(0x0100007Fu, peer.ip);  // 127.0.0.1 in network order on this host
    EXPECT_EQ(4661, peer.tcp_port);
    EXPECT_EQ(4672, peer.udp_port);
    EXPECT_EQ(9, peer.level);
    // Indexes start at 0, so with two sources index 2 is the first one past the end. It gives the
    // same code as an item that is not found.
    EXPECT_EQ(DT_ERR_EXTRA_TOO_LONG, dt_extra_resource(as_block(sources), size(sources), 2, &none));

    // Blocks that are not valid, and items that run past the end.
    std::string cookie = golden("cookie");
    std::string wrong_magic = cookie, no_count = cookie;
    wrong_magic[3] = 0;
    no_count[6] = 0;
    std::string torn = cookie.substr(0, cookie.size() - 1);
    // In order: 12 bytes, which end right after the item header and lack the 17 bytes it
    // announces; a damaged magic; an item count of zero; and a block of 28 bytes whose cookie
    // lacks its last character.
    const std::string bad[] = {cookie.substr(0, 12), wrong_magic, no_count, torn};
    for (const std::string& b : bad) {
        EXPECT_EQ(DT_ERR_EXTRA_TOO_LONG, dt_extra_find(DT_EXTRA_COOKIE, as_block(b), size(b), &item));
        EXPECT_EQ(DT_ERR_EXTRA_TOO_LONG, dt_extra_cookie(as_block(b), size(b), nullptr, nullptr));
    }
    std::string keyed = golden("keyed");
    // The key is the first word of the value and stays part of what is returned, so 78 comes back
    // in front of 3 and 4.
    ASSERT_EQ(0, dt_extra_find_keyed(DT_EXTRA_KEYED, 78, as_block(keyed), size(keyed), &item));
    EXPECT_EQ(u32s({78, 3, 4}), bytes(item.value, item.length));
    EXPECT_EQ(DT_ERR_EXTRA_TOO_LONG, dt_extra_find_keyed(DT_EXTRA_KEYED, 79, as_block(keyed), size(keyed), &item));
}

TEST_F(TaskExtraTest, SettingItemsGivesTheGoldenBlocks) {
    uint32_t id = create_with_cookie();
    DT_TASK* task = dt_find_task(id);
    std::string value = visibility(1, 1700000000, 3600);
    // The new item goes behind the cookie and adds 16 bytes, 4 of item header and 12 of value, so
    // the block grows from 29 to 45.
    ASSERT_EQ(0, dt_extra_set_item(task, DT_EXTRA_VISIBILITY, value.data(), 12));
    EXPECT_TRUE(same_bytes(golden("cookie_visible"), block_of(id)));
    // The second time the same item is rewritten.
    value = visibility(0, 1700000100, 0);
    ASSERT_EQ(0, dt_extra_set_item(task, DT_EXTRA_VISIBILITY, value.data(), 12));
    EXPECT_TRUE(same_bytes(golden("cookie_hidden"), block_of(id)));
    uint8_t got[12];
    uint32_t got_length = sizeof(got);
    ASSERT_EQ(0, dt_extra_get_item(task, DT_EXTRA_VISIBILITY, got, &got_length));
    EXPECT_EQ(value, bytes(got, got_length));

    // Sources: a kind-0 task keeps an equal source as it is, a kind-6 task takes the new one.
    std::string with_source = golden("cookie_source");
    // Skips the header (8), the cookie item (4 + 17) and the header of the source item (4), so the
    // bare source value starts at offset 33.
    std::string source = with_source.substr(8 + 4 + sizeof(kCookie) - 1 + 4);
    std::string new_ref = golden("cookie_source_new_ref");
    std::string other = new_ref.substr(8 + 4 + sizeof(kCookie) - 1 + 4);
    for (uint32_t kind : {uint32_t(DT_KIND_URL), uint32_t(DT_KIND_CID_URL)}) {
        SCOPED_TRACE(kind);
        // A fresh task for each kind, so that the second set below meets exactly one earlier
        // source.
        uint32_t t = create_with_cookie(kind);
        ASSERT_EQ(0, dt_extra_set_item(dt_find_task(t), DT_EXTRA_SOURCE, source.data(), uint32_t(source.size())));
        EXPECT_TRUE(same_bytes(with_source, block_of(t)));
        ASSERT_EQ(0, dt_extra_set_item(dt_find_task(t), DT_EXTRA_SOURCE, other.data(), uint32_t(other.size())));
        EXPECT_TRUE(same_bytes(kind == DT_KIND_CID_URL ? new_ref : with_source, block_of(t)));
    }

    // Keyed items are found by their first word.
    uint32_t k = create_with_cookie();
    write_block(k, golden("keyed"));
    // Key 78 is already in the block with 3 and 4, so this value replaces that item instead of
    // adding one.
    std::string keyed = u32s({78, 5, 6});
    ASSERT_EQ(0, dt_extra_set_item(dt_find_task(k), DT_EXTRA_KEYED, keyed.data(), 12));
    EXPECT_TRUE(same_bytes(golden("keyed_set"), block_of(k)));

    // A block that is not valid is replaced.
    std::string junk = golden("cookie");
    junk[2] = 0;
    write_block(k, junk);
    std::string seven = u32s({5});
    ASSERT_EQ(0, dt_extra_set_item(dt_find_task(k), DT_EXTRA_ITEM_7, seven.data(), 4));
    // Nothing of the damaged block is carried over: the cookie is gone and item 7 stands alone.
    EXPECT_TRUE(same_bytes(golden("item7_only"), block_of(k)));

    // Kept in the store, and read back at load.
    restart();
    EXPECT_TRUE(same_bytes(golden("cookie_hidden"), block_of(id)));
    // The load copies item 7 into the task's own field. A task whose block has no such item gets
    // 0.
    EXPECT_EQ(5u, dt_find_task(k)->item7);
    EXPECT_EQ(0u, dt_find_task(id)->item7);
    // Item 7 is one 32-bit word, so a value of 3 bytes is refused.
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT, dt_extra_set_item(dt_find_task(k), DT_EXTRA_ITEM_7, seven.data(), 3));
}

TEST_F(TaskExtraTest, SourcesOfKindSixTasks) {
    uint32_t plain = create_with_cookie(DT_KIND_URL);
    uint32_t cdn = create_with_cookie(DT_KIND_CID_URL);
    std::string sources = golden("sources");
    auto* block = reinterpret_cast<const uint8_t*>(sources.data());
    uint32_t length = static_cast<uint32_t>(sources.size());
    DK_TASK_RESOURCE_INFO server, peer;
    ASSERT_EQ(0, dt_extra_resource(block, length, 0, &server));
    ASSERT_EQ(0, dt_extra_resource(block, length, 1, &peer));
    // A kind-6 task takes server sources but no peers, while the kind-0 task below accepts the
    // same peer.
    EXPECT_EQ(DXE_ERR_BAD_TASK_TYPE, dt_add_resource(dt_find_task(cdn), &peer));
    EXPECT_EQ(0, dt_add_resource(dt_find_task(cdn), &server));
    EXPECT_EQ(0, dt_add_resource(dt_find_task(plain), &peer));
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT, dt_add_resource(dt_find_task(cdn), nullptr));
    // The block contains the peer that was refused on its own above, yet adding the whole block
    // succeeds. A result of 0 therefore does not mean that every source was taken.
    EXPECT_EQ(0, dt_add_resources(dt_find_task(cdn), block, length));

    // A server source without URL cannot be used.
    std::string no_url = sources;
    // The source value starts at offset 33 and its URL length 16 bytes later, at 49. The URL has
    // 31 characters, so its length fits in the low byte and clearing that byte makes the whole
    // word zero.
    no_url[8 + 4 + sizeof(kCookie) - 1 + 4 + 16] = 0;  // URL length word of the first source
    DK_TASK_RESOURCE_INFO unusable;
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT,
              dt_extra_resource(reinterpret_cast<const uint8_t*>(no_url.data()), length, 0, &unusable));
}

TEST_F(TaskExtraTest, VisibilityOfHiddenVodTasks) {
    uint32_t hidden = create_with_cookie(DT_KIND_URL, 1);
    uint32_t visible_task = create_with_cookie();
    ASSERT_GT(hidden, DT_HIDDEN_ID_BASE);
    EXPECT_EQ(1u, dt_list()->hidden_count);
    // Starting from 9 shows that the zeros expected below were really written by the call.
    uint32_t visible = 9, left = 9;
    ASSERT_EQ(0, dt_get_vod_visible(hidden, &visible, &left));
    EXPECT_EQ(0u, visible);
    EXPECT_EQ(0u, left);
    ASSERT_EQ(0, dt_get_vod_visible(visible_task, &visible, &left));
    EXPECT_EQ(1u, visible);
    EXPECT_EQ(DT_EXTRA_NEVER, left);
    // Visibility can be set on hidden tasks alone. An ordinary task can be asked about it, but
    // setting it gives the same code as an unknown id.
    EXPECT_EQ(DXE_ERR_NO_SUCH_TASK, dt_set_vod_visible(visible_task, 1, 0));
    EXPECT_EQ(DXE_ERR_NO_SUCH_TASK, dt_get_vod_visible(hidden + 100, &visible, &left));

    // Made visible: it moves to the end of the run queue and never expires.
    ASSERT_EQ(0, dt_set_vod_visible(hidden, 1, 0));
    EXPECT_EQ(0u, dt_list()->hidden_count);
    EXPECT_EQ(dt_find_task(hidden), dt_list()->run_queue.head.prev->data);
    ASSERT_EQ(0, dt_get_vod_visible(hidden, &visible, &left));
    EXPECT_EQ(1u, visible);
    // An expiry of 0 reports 0 left, unlike an ordinary task, which reports DT_EXTRA_NEVER.
    EXPECT_EQ(0u, left);
    // Again with an expiry: the same item 4, one item more than the cookie block.
    ASSERT_EQ(0, dt_set_vod_visible(hidden, 1, 3600));
    std::string block = block_of(hidden);
    EXPECT_EQ(2, block[6]);
    EXPECT_EQ(golden("cookie").size() + 16, block.size());
    ASSERT_EQ(0, dt_get_vod_visible(hidden, &visible, &left));
    uint32_t since = dt_find_task(hidden)->visible_since;
    uint32_t now = 0;
    zs_time(&now);
    // The time left is the expiry less the seconds since the task became visible: 10 seconds on,
    // it would be 3590.
    EXPECT_EQ(3600u - (now - since), left);
    // The task was already visible before the second call, so the count must not be lowered again.
    EXPECT_EQ(0u, dt_list()->hidden_count);

    // A restart reads it back: still visible, not counted as hidden.
    restart();
    DT_TASK* task = dt_find_task(hidden);
    EXPECT_EQ(1u, task->visible);
    EXPECT_EQ(since, task->visible_since);
    EXPECT_EQ(3600u, task->expiry);
    EXPECT_EQ(0u, dt_list()->hidden_count);
    dt_after_load();  // a second pass changes nothing
    EXPECT_EQ(0u, dt_list()->hidden_count);
    // Hidden again.
    ASSERT_EQ(0, dt_set_vod_visible(hidden, 0, 0));
    EXPECT_EQ(1u, dt_list()->hidden_count);
    restart();
    // The stored item now says 0, so the load counts the task as hidden once more.
    EXPECT_EQ(0u, dt_find_task(hidden)->visible);
    EXPECT_EQ(1u, dt_list()->hidden_count);

    // Play-only tasks have no visibility.
    DXE_CREATE_TASK play = request(DT_KIND_URL, "http://127.0.0.1/extra/play.mp4");
    play.play_only = 1;
    uint32_t play_id = 0;
    ASSERT_EQ(0, create(play, &play_id, 1));
    // The task exists and was created hidden, but being play-only it gets a different code from
    // the one for an unknown id.
    EXPECT_EQ(DXE_ERR_TASK_NOT_FOUND, dt_set_vod_visible(play_id, 1, 0));
    EXPECT_EQ(DXE_ERR_TASK_NOT_FOUND, dt_get_vod_visible(play_id, &visible, &left));
}
