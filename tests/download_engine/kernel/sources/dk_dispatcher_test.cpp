// Dispatcher driven by scripted fake pipes, a fake data side and a test clock:
// shares of the normal pass, unknown size, damaged ranges first, per-pipe
// requests, the data-reset and video passes and requests, and a random run
// that must cover the file without handing a unit to two pipes at once before
// the end game.
#include "kernel/sources/dk_dispatcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "download_engine/kernel/fake_pipe.h"
#include "kernel/sources/dk_connect_manager.h"
#include "platform/zs_settings.h"

namespace {

uint32_t g_now = 1000000;
uint32_t fake_now() { return g_now; }
uint32_t fake_net() { return DK_NET_WIFI; }
int fake_private() { return 1; }

struct Given {
    DK_DATA_PIPE* pipe;
    zs_range range;
    int cancel;
};
std::vector<Given> g_given;

void add_units(zs_range_list* list, uint32_t index, uint32_t num) {
    zs_range r = {index, num};
    zs_range_list_add_range(list, &r, nullptr, nullptr);
}

// Pipe side of change_ranges: a range right after the current one is queued,
// any other replaces what the pipe does.
int record_change(DK_DATA_PIPE* p, const zs_range* r, int cancel) {
    g_given.push_back({p, *r, cancel});
    if (p->current.num > 0 && (uint64_t)p->current.index + p->current.num == r->index) {
        dk_data_pipe_clear_download_ranges(p);
        zs_range_list_add_range(&p->download, r, nullptr, nullptr);
        return 0;
    }
    dk_data_pipe_clear_download_ranges(p);
    zs_range_list_add_range(&p->download, r, nullptr, nullptr);
    p->current = *r;
    return 0;
}

// The data side: a size, what was received, error ranges still missing, the
// data-reset and video range-mode flags, the origin resource.
struct FakeData {
    uint64_t size = 0;
    zs_range_list received{};
    zs_range_list priority{};
    int answer = 0;
    DK_CORRECT_MANAGER* correct = nullptr;
    uint32_t data_reset = 0;
    uint32_t vod = 0;
    DK_RESOURCE* origin = nullptr;
};
FakeData* data(DK_DATA_MANAGER* dm) { return reinterpret_cast<FakeData*>(dm); }

}  // namespace

// The data manager's calls the dispatcher makes, over FakeData (the test links
// the kernel without its data manager).
uint64_t dk_data_manager_get_file_size(DK_DATA_MANAGER* dm) { return data(dm)->size; }
int dk_data_manager_is_data_reset(DK_DATA_MANAGER* dm) { return data(dm)->data_reset ? 1 : 0; }
uint32_t dk_data_manager_get_vod_range_mode(DK_DATA_MANAGER* dm) { return data(dm)->vod; }
int dk_data_manager_is_origin(DK_DATA_MANAGER* dm, DK_RESOURCE* r) { return r && r == data(dm)->origin ? 1 : 0; }
int dk_data_manager_missing_error_ranges(DK_DATA_MANAGER* dm, zs_range_list* out) {
    zs_range_list_copy(&data(dm)->priority, out);
    zs_range_list_delete_range_list(out, &data(dm)->received);
    return 0;
}
int dk_data_manager_ranges_to_download(DK_DATA_MANAGER* dm, zs_range_list* out) {
    zs_range_list_clear(out);
    zs_range all = {0, (uint32_t)zs_bytes_to_units(data(dm)->size)};
    zs_range_list_add_range(out, &all, nullptr, nullptr);
    zs_range_list_delete_range_list(out, &data(dm)->received);
    int a = data(dm)->answer;
    data(dm)->answer = 0;
    return a;
}
DK_CORRECT_MANAGER* dk_data_manager_get_correct_manager(DK_DATA_MANAGER* dm) { return data(dm)->correct; }
// Named by dk_connect_manager_create, which the test does not use.
int dk_data_manager_resource_removed(DK_DATA_MANAGER*, DK_RESOURCE*) { return 1; }
// No play runs.
uint32_t dk_vod_active_count() { return 0; }

namespace {

class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override {
        zs_settings_init();
        zs_range_create_pools();
        g_now = 1000000;
        g_given.clear();
        static const DK_CM_ENV env = {fake_now, fake_net, fake_private};
        dk_connect_manager_set_env(&env);
        dk_connect_manager_module_init();
        dk_dispatcher_module_init();
        ops = *dk_pipe_ops_get(DK_PIPE_HTTP);
        ops.change_ranges = record_change;
        for (uint32_t t : {DK_PIPE_P2P, DK_PIPE_HTTP, DK_PIPE_FTP}) dk_pipe_ops_register(t, &ops);
        dk_connect_manager_init(&cm, nullptr, nullptr);
        zs_range_list_init(&fd.received);
        zs_range_list_init(&fd.priority);
        dk_dispatcher_init(&d, reinterpret_cast<DK_DATA_MANAGER*>(&fd), &cm);
    }
    void TearDown() override {
        dk_dispatcher_uninit(&d);
        dk_connect_manager_uninit(&cm);
        for (auto& r : resources) delete r;
        zs_range_list_clear(&fd.received);
        zs_range_list_clear(&fd.priority);
        dk_dispatcher_module_uninit();
        dk_connect_manager_module_uninit();
        dk_connect_manager_set_env(nullptr);
        zs_settings_uninit();
    }

    // A downloading server pipe that serves the whole file (or everything while the size is unknown).
    DK_DATA_PIPE* server_pipe(DK_RESOURCE* r = nullptr) {
        if (!r) {
            r = new DK_RESOURCE;
            dk_resource_init(r, DK_RESOURCE_HTTP);
            resources.push_back(r);
        }
        return add_pipe(DK_PIPE_HTTP, r, &cm.lists[DK_CM_SERVER_PIPES]);
    }
    // A downloading peer pipe (or, with list, a content-delivery peer pipe) that serves the whole file.
    DK_DATA_PIPE* peer_pipe(zs_list* list = nullptr) {
        char id[17];
        snprintf(id, sizeof id, "%016zu", fakes.peers.size());
        DK_RESOURCE* r = fakes.make_peer(id, 0x0100007F, 1000 + (uint32_t)fakes.peers.size());
        return add_pipe(DK_PIPE_P2P, r, list ? list : &cm.lists[DK_CM_PEER_PIPES]);
    }
    DK_DATA_PIPE* add_pipe(uint32_t type, DK_RESOURCE* r, zs_list* list) {
        DK_DATA_PIPE* p = nullptr;
        EXPECT_EQ(0, dk_pipe_create(type, nullptr, r, &p));
        dk_data_pipe_attach_data_manager(p, &cm.interface);
        p->state = DK_PIPE_STATE_DOWNLOADING;
        p->state_time = g_now;
        zs_range all = {0, fd.size ? (uint32_t)zs_bytes_to_units(fd.size) : 0xFFFFFFFFu};
        zs_range_list_add_range(&p->available, &all, nullptr, nullptr);
        zs_list_push(list, p);
        return p;
    }
    // The speed the connection manager's tick will measure for the pipe.
    static void set_speed(DK_DATA_PIPE* p, uint32_t bytes_per_second) {
        reinterpret_cast<FakePipe*>(p)->next_speed = bytes_per_second;
        p->speed = bytes_per_second;
    }
    std::vector<Given> given_to(const DK_DATA_PIPE* p) const {
        std::vector<Given> out;
        for (const Given& g : g_given)
            if (g.pipe == p) out.push_back(g);
        return out;
    }
    void set_units(uint32_t n) { fd.size = (uint64_t)n * zs_get_data_unit_size(); }

    DK_PIPE_OPS ops{};
    FakePipes fakes;
    DK_CONNECT_MANAGER cm;
    FakeData fd;
    DK_DISPATCHER d;
    std::vector<DK_RESOURCE*> resources;
};

TEST_F(Dispatcher, FourIdleServersShareHundredUnitsInListOrder) {
    set_units(100);
    std::vector<DK_DATA_PIPE*> pipes;
    for (int i = 0; i < 4; ++i) pipes.push_back(server_pipe());
    ASSERT_EQ(0, dk_dispatcher_dispatch(&d));
    ASSERT_EQ(4u, g_given.size());
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pipes[i], g_given[i].pipe);
        EXPECT_EQ(25 * i, g_given[i].range.index);
        EXPECT_EQ(25u, g_given[i].range.num);
    }
    EXPECT_EQ(0u, d.play_pos);
}

TEST_F(Dispatcher, UnknownSizeGivesOneOpenEndedRangeToOnePipe) {
    std::vector<DK_DATA_PIPE*> pipes = {server_pipe(), server_pipe(), server_pipe()};
    ASSERT_EQ(0, dk_dispatcher_dispatch(&d));
    ASSERT_EQ(1u, g_given.size());
    EXPECT_EQ(pipes[0], g_given[0].pipe);
    EXPECT_EQ(0u, g_given[0].range.index);
    EXPECT_EQ(0xFFFFFFFFu, g_given[0].range.num);
    ASSERT_EQ(0, dk_dispatcher_dispatch(&d));
    EXPECT_EQ(1u, g_given.size());
    EXPECT_EQ(0, dk_dispatcher_request_for_pipe(&d, pipes[1]));
    EXPECT_EQ(1u, g_given.size());
}

TEST_F(Dispatcher, DamagedRangeGoesFirstToAPipeThatDidNotDeliverIt) {
    set_units(100);
    DK_DATA_PIPE* bad = server_pipe();
    DK_DATA_PIPE* good = server_pipe();
    DK_DATA_PIPE* third = server_pipe();
    DK_CORRECT_MANAGER correct;
    dk_correct_manager_init(&correct);
    DK_ERROR_BLOCK block{};
    block.range = {40, 8};
    block.tries = 1;
    block.state = DK_ERROR_STATE_OTHER;
    zs_list_init(&block.resources);
    zs_list_push(&block.resources, bad->resource);
    zs_list_push(&correct.entries, &block);
    fd.correct = &correct;
    ASSERT_EQ(0, dk_dispatcher_dispatch(&d));
    ASSERT_GE(g_given.size(), 1u);
    EXPECT_EQ(good, g_given[0].pipe);
    EXPECT_EQ(40u, g_given[0].range.index);
    EXPECT_EQ(8u, g_given[0].range.num);
    EXPECT_EQ(40u, good->correction.index);
    // The others share what is left around it.
    for (size_t i = 1; i < g_given.size(); ++i) {
        EXPECT_NE(good, g_given[i].pipe);
        zs_range both;
        zs_range_intersect(&both, &g_given[i].range, &block.range);
        EXPECT_EQ(0u, both.num);
    }
    EXPECT_EQ(3u, g_given.size());
    (void)third;
    zs_list_clear(&correct.entries);
    zs_list_clear(&block.resources);
}

TEST_F(Dispatcher, ErrorRangesAloneAreTheNeededRanges) {
    set_units(100);
    DK_DATA_PIPE* a = server_pipe();
    server_pipe();
    zs_range err = {60, 4};
    zs_range_list_add_range(&fd.priority, &err, nullptr, nullptr);
    ASSERT_EQ(0, dk_dispatcher_dispatch(&d));
    ASSERT_GE(g_given.size(), 1u);
    EXPECT_EQ(a, g_given[0].pipe);
    EXPECT_EQ(60u, g_given[0].range.index);
    for (const Given& g : g_given) EXPECT_TRUE(g.range.index >= 60 && g.range.index + g.range.num <= 64);
}

TEST_F(Dispatcher, AssignRefusesRangesOutsideTheSourceAndCarriesTheCancel) {
    set_units(100);
    DK_DATA_PIPE* p = server_pipe();
    zs_range outside = {90, 20};
    EXPECT_EQ(0, dk_dispatcher_assign(p, &outside));
    EXPECT_TRUE(g_given.empty());
    zs_range none = {5, 0};
    EXPECT_EQ(1, dk_dispatcher_assign(p, &none));
    EXPECT_EQ(1, dk_dispatcher_assign(nullptr, &outside));
    p->type = DK_PIPE_P2P;  // only peer pipes take the cancel request
    p->cancel = 1;
    zs_range inside = {10, 5};
    EXPECT_EQ(1, dk_dispatcher_assign(p, &inside));
    ASSERT_EQ(1u, g_given.size());
    EXPECT_EQ(1, g_given[0].cancel);
    EXPECT_EQ(0u, p->cancel);
}

TEST_F(Dispatcher, RequestTakesTheFirstNeededRangeThenHalvesTheLargestUntaken) {
    set_units(100);
    DK_DATA_PIPE* a = server_pipe();
    DK_DATA_PIPE* b = server_pipe();
    ASSERT_EQ(0, dk_dispatcher_request_for_pipe(&d, a));
    ASSERT_EQ(1u, g_given.size());
    EXPECT_EQ(0u, g_given[0].range.index);
    EXPECT_EQ(100u, g_given[0].range.num);
    EXPECT_EQ(0u, d.play_pos);
    ASSERT_EQ(0, dk_dispatcher_request_for_pipe(&d, b));
    ASSERT_EQ(2u, g_given.size());
    EXPECT_EQ(50u, g_given[1].range.index);  // upper half of [0, 100)
    EXPECT_EQ(50u, g_given[1].range.num);
}

// With share_align_units (the bulk download sets a multiple of the hash
// block) shares and halves start on multiples of it, so that no block is
// split between two pipes; a range shorter than that is still halved.
TEST_F(Dispatcher, AlignedSharesAndHalvesStartOnMultiplesOfTheAlignment) {
    ASSERT_EQ(0, zs_settings_set_int("dispatcher.share_align_units", 8));
    ASSERT_EQ(0, dk_dispatcher_read_settings());
    set_units(100);
    std::vector<DK_DATA_PIPE*> pipes;
    for (int i = 0; i < 4; ++i) pipes.push_back(server_pipe());
    ASSERT_EQ(0, dk_dispatcher_dispatch(&d));
    const zs_range shares[] = {{0, 32}, {32, 32}, {64, 32}, {96, 4}};  // 25 units each, rounded up to 32
    ASSERT_EQ(4u, g_given.size());
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pipes[i], g_given[i].pipe);
        EXPECT_EQ(shares[i].index, g_given[i].range.index) << i;
        EXPECT_EQ(shares[i].num, g_given[i].range.num) << i;
    }
    dk_dispatcher_uninit(&d);
    dk_dispatcher_init(&d, reinterpret_cast<DK_DATA_MANAGER*>(&fd), &cm);
    g_given.clear();
    struct Case {
        uint32_t units, index, num;
    } const halves[] = {
        {100, 56, 44},  // upper half of [0, 100) from 50, moved to 56
        {6, 3, 3},      // no multiple of 8 inside the upper half: the plain half
    };
    for (const Case& c : halves) {
        set_units(c.units);
        DK_DATA_PIPE* a = server_pipe();
        DK_DATA_PIPE* b = server_pipe();
        ASSERT_EQ(0, dk_dispatcher_request_for_pipe(&d, a));
        ASSERT_EQ(0, dk_dispatcher_request_for_pipe(&d, b));
        const std::vector<Given> got = given_to(b);
        ASSERT_EQ(1u, got.size()) << c.units;
        EXPECT_EQ(c.index, got[0].range.index) << c.units;
        EXPECT_EQ(c.num, got[0].range.num) << c.units;
        dk_dispatcher_uninit(&d);
        dk_dispatcher_init(&d, reinterpret_cast<DK_DATA_MANAGER*>(&fd), &cm);
    }
}

TEST_F(Dispatcher, RangeClosingPipeWithWorkGetsNothingOnRequest) {
    set_units(100);
    DK_DATA_PIPE* a = server_pipe();
    a->current = {0, 10};
    zs_range done = {0, 10};  // its range just arrived
    zs_range_list_add_range(&fd.received, &done, nullptr, nullptr);
    ASSERT_EQ(0, dk_dispatcher_request_for_pipe(&d, a));
    EXPECT_TRUE(g_given.empty());
    a->range_closing = 0;  // extends its range with the needed units after it
    ASSERT_EQ(0, dk_dispatcher_request_for_pipe(&d, a));
    ASSERT_EQ(1u, g_given.size());
    EXPECT_EQ(10u, g_given[0].range.index);
    EXPECT_EQ(90u, g_given[0].range.num);
}

TEST_F(Dispatcher, PeersGetOnlyWhatTheyAnnounced) {
    set_units(100);
    DK_DATA_PIPE* server = server_pipe();
    DK_DATA_PIPE* some = peer_pipe();
    DK_DATA_PIPE* none = peer_pipe();
    zs_range_list_clear(&some->available);
    zs_range_list_clear(&none->available);
    add_units(&some->available, 10, 20);
    ASSERT_EQ(0, dk_dispatcher_dispatch(&d));
    std::vector<Given> got = given_to(some);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(20u, got[0].range.index);  // upper half of [10, 30)
    EXPECT_EQ(10u, got[0].range.num);
    EXPECT_TRUE(given_to(none).empty());
    EXPECT_FALSE(given_to(server).empty());
    g_given.clear();
    none->current = {0, 0};
    ASSERT_EQ(0, dk_dispatcher_request_for_pipe(&d, none));
    EXPECT_TRUE(g_given.empty());
}

TEST_F(Dispatcher, AContinuationIsNotGivenToAnIdlePipeAsWell) {
    set_units(100);
    DK_DATA_PIPE* a = server_pipe();
    DK_DATA_PIPE* b = server_pipe();
    DK_DATA_PIPE* c = server_pipe();
    a->current = {0, 50};  // longer than the share of 100 / 3
    ASSERT_EQ(0, dk_dispatcher_dispatch(&d));
    ASSERT_GE(g_given.size(), 2u);
    EXPECT_EQ(a, g_given[0].pipe);
    EXPECT_EQ(50u, g_given[0].range.index);
    EXPECT_EQ(33u, g_given[0].range.num);
    EXPECT_EQ(b, g_given[1].pipe);
    EXPECT_EQ(83u, g_given[1].range.index);
    EXPECT_EQ(17u, g_given[1].range.num);
    for (const Given& g : given_to(c)) {  // a share of the end game, never the head of a's new range
        EXPECT_NE(50u, g.range.index);
    }
}

// Units a pipe still holds: its current range and its queue, as far as still needed.
void held_by(const DK_DATA_PIPE* p, const zs_range_list* received, zs_range_list* out) {
    zs_range_list_clear(out);
    zs_range_list_add_range(out, &p->current, nullptr, nullptr);
    zs_range_list_add_range_list(out, &p->download);
    zs_range_list_delete_range_list(out, received);
}

// Random run: pipes (range-closing or not) deliver at random rates from the
// start of their current range, sometimes stalling or dropping their range;
// a pass runs every step.
// The sharing rounds hand parts of ranges being fetched to pipes left idle, so
// two pipes may then hold the same units on purpose; they only run once every
// needed unit is held. So: until the first pass that leaves a unit held twice,
// every pass gives only needed units; that first doubling happens with every
// needed unit held (the end game); at the end the file is whole.
TEST_F(Dispatcher, RandomRunCoversTheFileAndNeverDoublesOutsideTheEndGame) {
    int end_games = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        g_given.clear();
        zs_range_list_clear(&fd.received);
        for (zs_list_node* n = cm.lists[DK_CM_SERVER_PIPES].head.next; n != &cm.lists[DK_CM_SERVER_PIPES].head;
             n = n->next)
            static_cast<DK_DATA_PIPE*>(n->data)->state = DK_PIPE_STATE_FAILED;
        dk_connect_manager_uninit(&cm);
        dk_connect_manager_init(&cm, nullptr, nullptr);
        const uint32_t total = 50 + rng() % 2000;
        set_units(total);
        std::vector<DK_DATA_PIPE*> pipes;
        const int count = 2 + (int)(rng() % 6);
        for (int i = 0; i < count; ++i) {
            pipes.push_back(server_pipe());
            pipes.back()->range_closing = rng() % 3 != 0;
        }
        std::vector<uint32_t> rate(count);
        for (auto& r : rate) r = 1 + rng() % 40;
        bool done = false;
        bool end_game = false;
        zs_range_list needed, held, mine;
        zs_range_list_init(&needed);
        zs_range_list_init(&held);
        zs_range_list_init(&mine);
        for (int step = 0; step < 5000 && !done; ++step) {
            g_now += 2000;
            g_given.clear();
            zs_range_list_clear(&needed);
            zs_range all = {0, total};
            zs_range_list_add_range(&needed, &all, nullptr, nullptr);
            zs_range_list_delete_range_list(&needed, &fd.received);
            ASSERT_EQ(0, dk_dispatcher_dispatch(&d));
            zs_range_list_clear(&held);
            uint64_t sum = 0;
            for (DK_DATA_PIPE* p : pipes) {
                held_by(p, &fd.received, &mine);
                sum += zs_range_list_get_total_num(&mine);
                zs_range_list_add_range_list(&held, &mine);
            }
            const bool doubled = sum != zs_range_list_get_total_num(&held);
            if (!end_game) {
                for (const Given& g : g_given)
                    ASSERT_TRUE(zs_range_list_is_include_range(&needed, &g.range))
                        << "seed " << seed << " step " << step << " gave [" << g.range.index << ", +"
                        << g.range.num << ") outside the needed ranges";
                if (doubled) {
                    ASSERT_EQ(zs_range_list_get_total_num(&needed), zs_range_list_get_total_num(&held))
                        << "seed " << seed << " step " << step << ": a unit is held twice while others wait";
                    end_game = true;
                    end_games++;
                }
            }
            // Delivery: from the start of the current range; a pipe may stall, or
            // lose its connection and come back without a range.
            for (int i = 0; i < count; ++i) {
                DK_DATA_PIPE* p = pipes[i];
                if (rng() % 30 == 0) {
                    p->current = {0, 0};
                    dk_data_pipe_clear_download_ranges(p);
                }
                if (rng() % 5 == 0 || p->current.num == 0) continue;
                uint32_t n = std::min<uint32_t>(p->current.num, 1 + (uint32_t)(rng() % rate[i]));
                zs_range got = {p->current.index, n};
                zs_range_list_add_range(&fd.received, &got, nullptr, nullptr);
                p->current.index += n;
                p->current.num -= n;
                zs_range_list_delete_range(&p->download, &got, nullptr, nullptr);
                if (p->current.num == 0 && p->download.first) {
                    p->current = {p->download.first->index, p->download.first->num};
                    zs_range_list_clear(&p->download);
                }
            }
            done = zs_range_list_get_total_num(&fd.received) == total;
        }
        zs_range_list_clear(&needed);
        zs_range_list_clear(&held);
        zs_range_list_clear(&mine);
        EXPECT_TRUE(done) << "seed " << seed;
        EXPECT_EQ(1u, zs_range_list_size(&fd.received));
    }
    EXPECT_GT(end_games, 20);  // most runs reach the sharing rounds, so the check above bites
}

TEST_F(Dispatcher, AnswerOfOneResetsThePlayPosition) {
    set_units(100);
    DK_DATA_PIPE* a = server_pipe();
    d.play_pos = 7;
    d.play_time = g_now;
    fd.answer = 1;
    ASSERT_EQ(0, dk_dispatcher_request_for_pipe(&d, a));
    ASSERT_EQ(1u, g_given.size());  // goes on with the ranges to download
    EXPECT_EQ(0u, g_given[0].range.index);
}

// --- data reset: only the origin's server pipes take part --------------------

TEST_F(Dispatcher, DataResetSharesAmongTheOriginsPipesOnly) {
    set_units(100);
    fd.data_reset = 1;
    auto* origin = new DK_RESOURCE;
    dk_resource_init(origin, DK_RESOURCE_HTTP);
    resources.push_back(origin);
    fd.origin = origin;
    DK_DATA_PIPE* other = server_pipe();
    DK_DATA_PIPE* a = server_pipe(origin);
    DK_DATA_PIPE* b = server_pipe(origin);
    DK_DATA_PIPE* c = server_pipe(origin);
    DK_DATA_PIPE* peer = peer_pipe();
    a->current = {0, 30};
    add_units(&d.started, 70, 1);  // left from an earlier pass
    d.play_pos = 5;
    ASSERT_EQ(0, dk_dispatcher_dispatch(&d));
    // Share 100 / 3 = 33: the working pipe continues at its end, the idle ones take the rest.
    ASSERT_EQ(3u, g_given.size());
    EXPECT_EQ(a, g_given[0].pipe);
    EXPECT_EQ(30u, g_given[0].range.index);
    EXPECT_EQ(33u, g_given[0].range.num);
    EXPECT_EQ(b, g_given[1].pipe);
    EXPECT_EQ(63u, g_given[1].range.index);
    EXPECT_EQ(33u, g_given[1].range.num);
    EXPECT_EQ(c, g_given[2].pipe);
    EXPECT_EQ(96u, g_given[2].range.index);
    EXPECT_EQ(4u, g_given[2].range.num);
    EXPECT_TRUE(given_to(other).empty());
    EXPECT_TRUE(given_to(peer).empty());
    EXPECT_EQ(0u, zs_range_list_size(&d.started));
    EXPECT_EQ((uint32_t)DK_DISPATCH_NONE, d.play_pos);
}

TEST_F(Dispatcher, DataResetLeftOverOriginPipeTakesARangeBeingFetched) {
    set_units(100);
    fd.data_reset = 1;
    auto* origin = new DK_RESOURCE;
    dk_resource_init(origin, DK_RESOURCE_HTTP);
    resources.push_back(origin);
    fd.origin = origin;
    DK_DATA_PIPE* a = server_pipe(origin);
    DK_DATA_PIPE* b = server_pipe(origin);
    a->current = {0, 100};  // already fetches all that is needed
    ASSERT_EQ(0, dk_dispatcher_dispatch(&d));
    ASSERT_EQ(1u, g_given.size());
    EXPECT_EQ(b, g_given[0].pipe);
    EXPECT_EQ(0u, g_given[0].range.index);
    EXPECT_EQ(100u, g_given[0].range.num);
}

TEST_F(Dispatcher, DataResetGivesTheWholeFileToAnOriginPipeThatCannotSeek) {
    set_units(100);
    fd.data_reset = 1;
    auto* origin = new DK_RESOURCE;
    dk_resource_init(origin, DK_RESOURCE_HTTP);
    resources.push_back(origin);
    fd.origin = origin;
    DK_DATA_PIPE* seeks = server_pipe(origin);
    DK_DATA_PIPE* streams = server_pipe(origin);
    streams->range_capable = 0;
    zs_range done = {0, 10};
    zs_range_list_add_range(&fd.received, &done, nullptr, nullptr);
    ASSERT_EQ(0, dk_dispatcher_dispatch(&d));
    ASSERT_EQ(1u, g_given.size());
    EXPECT_EQ(streams, g_given[0].pipe);
    EXPECT_EQ(0u, g_given[0].range.index);  // from the file's start, whatever was received
    EXPECT_EQ(100u, g_given[0].range.num);
    EXPECT_TRUE(given_to(seeks).empty());
}

// --- video on demand -----------------------------------------------------------

TEST_F(Dispatcher, VideoPassLimitsEachShareToThePipesSpeed) {
    set_units(100);
    fd.vod = 1;
    DK_DATA_PIPE* a = server_pipe();
    DK_DATA_PIPE* b = server_pipe();
    set_speed(a, 8192);   // 10 s at one unit a second
    set_speed(b, 16384);  // two units a second
    ASSERT_EQ(0, dk_dispatcher_dispatch(&d));
    // The tick ranks the faster pipe first.
    ASSERT_EQ(2u, g_given.size());
    EXPECT_EQ(b, g_given[0].pipe);
    EXPECT_EQ(0u, g_given[0].range.index);
    EXPECT_EQ(20u, g_given[0].range.num);
    EXPECT_EQ(a, g_given[1].pipe);
    EXPECT_EQ(20u, g_given[1].range.index);
    EXPECT_EQ(10u, g_given[1].range.num);
    EXPECT_EQ(0u, d.play_pos);
    EXPECT_EQ(g_now, d.play_time);
    EXPECT_EQ(2u, d.pipe_total);
    EXPECT_EQ(2u, zs_range_list_get_total_num(&d.play_start));  // units 0 and 20
    EXPECT_EQ(30u, zs_range_list_get_total_num(&d.started));
}

TEST_F(Dispatcher, VideoPassPassesOverAPipeSilentTooLong) {
    struct Case {
        uint32_t silent_ms;
        uint32_t idle_gets_from;
        uint32_t idle_gets_units;
    };
    // max_wait_time is 15 s: a pipe silent longer no longer holds its range.
    for (const Case& c : {Case{15000, 50, 50}, Case{15001, 0, 100}}) {
        SCOPED_TRACE(c.silent_ms);
        g_given.clear();
        zs_list_clear(&cm.lists[DK_CM_SERVER_PIPES]);
        set_units(100);
        fd.vod = 1;
        DK_DATA_PIPE* slow = server_pipe();
        DK_DATA_PIPE* idle = server_pipe();
        slow->current = {0, 50};
        slow->last_data_time = g_now - c.silent_ms;
        set_speed(idle, 81920);  // a share of 100 units
        ASSERT_EQ(0, dk_dispatcher_dispatch(&d));
        std::vector<Given> got = given_to(idle);
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(c.idle_gets_from, got[0].range.index);
        EXPECT_EQ(c.idle_gets_units, got[0].range.num);
        EXPECT_TRUE(given_to(slow).empty());
        EXPECT_EQ(0u, slow->cancel);
    }
}

TEST_F(Dispatcher, VideoPassSteersTheOnlyContentDeliveryPipeToTheFirstDamagedUnit) {
    struct Case {
        const char* what;
        zs_range current;
        uint32_t speed;
        int cdn_pipes;
        bool steered;
    };
    const Case cases[] = {
        {"elsewhere", {50, 10}, 0, 1, true},
        {"already there", {20, 4}, 0, 1, false},
        {"fast, one unit before", {19, 5}, 4096, 1, false},
        {"slow, one unit before", {19, 5}, 1024, 1, true},
        {"two delivery pipes", {50, 10}, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_given.clear();
        zs_list_clear(&cm.cdn_pipes);
        set_units(100);
        fd.vod = 1;
        zs_range_list_clear(&fd.priority);
        zs_range damaged = {20, 4};
        zs_range_list_add_range(&fd.priority, &damaged, nullptr, nullptr);
        DK_DATA_PIPE* p = peer_pipe(&cm.cdn_pipes);
        for (int i = 1; i < c.cdn_pipes; ++i) peer_pipe(&cm.cdn_pipes);
        p->current = c.current;
        set_speed(p, c.speed);
        ASSERT_EQ(0, dk_dispatcher_dispatch(&d));
        bool steered = !g_given.empty() && g_given[0].pipe == p && g_given[0].range.index == 20 &&
                       g_given[0].range.num == 1 && g_given[0].cancel == 1;
        EXPECT_EQ(c.steered, steered);
    }
    zs_range_list_clear(&fd.priority);
}

TEST_F(Dispatcher, VideoRequestTakesSpeedSharesFromTheUntakenNodes) {
    struct Case {
        const char* what;
        bool server;             // a server source (level 255) instead of a peer
        uint32_t speed;          // bytes per second
        uint32_t play_age_ms;    // age of the play position
        zs_range taken;          // already handed out
        zs_range want;
        uint32_t speed_after;
    };
    // Needed: [0, 40) and [60, 100); a play position 0 set now unless aged.
    const Case cases[] = {
        {"fast peer: first untaken node", false, 8192, 0, {0, 0}, {0, 10}, 8192},
        {"slow peer: end of the last node", false, 1024, 0, {0, 0}, {99, 1}, 1024},
        {"2048 is still slow", false, 2048, 0, {0, 0}, {98, 2}, 2048},
        {"slow server counts as 4096", true, 1000, 0, {0, 0}, {0, 5}, 4096},
        {"fresh play position: after what was taken", false, 8192, 6000, {0, 10}, {10, 10}, 8192},
        {"stale play position: the first needed range again", false, 8192, 6001, {0, 10}, {0, 10}, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_given.clear();
        zs_range_list_clear(&d.started);
        zs_range_list_clear(&d.play_start);
        set_units(100);
        fd.vod = 1;
        zs_range_list_clear(&fd.received);
        zs_range hole = {40, 20};
        zs_range_list_add_range(&fd.received, &hole, nullptr, nullptr);
        if (c.taken.num) zs_range_list_add_range(&d.started, &c.taken, nullptr, nullptr);
        d.play_pos = 0;
        d.play_time = g_now - c.play_age_ms;
        DK_DATA_PIPE* p = c.server ? server_pipe() : peer_pipe();
        if (c.server) p->resource->level = DK_RESOURCE_TOP_LEVEL;
        p->speed = c.speed;
        ASSERT_EQ(0, dk_dispatcher_request_for_pipe(&d, p));
        ASSERT_EQ(1u, g_given.size());
        EXPECT_EQ(c.want.index, g_given[0].range.index);
        EXPECT_EQ(c.want.num, g_given[0].range.num);
        EXPECT_EQ(c.speed_after, p->speed);
        EXPECT_TRUE(zs_range_list_is_include_range(&d.started, &c.want));
        if (c.play_age_ms > 6000) {
            EXPECT_EQ(g_now, d.play_time);
        }
    }
}

TEST_F(Dispatcher, VideoRequestGivesAServerHalfTheFirstDamagedRange) {
    set_units(100);
    fd.vod = 1;
    zs_range damaged = {30, 8};
    zs_range_list_add_range(&fd.priority, &damaged, nullptr, nullptr);
    DK_DATA_PIPE* p = server_pipe();
    p->resource->level = DK_RESOURCE_TOP_LEVEL;
    p->speed = 100000;
    ASSERT_EQ(0, dk_dispatcher_request_for_pipe(&d, p));
    ASSERT_EQ(1u, g_given.size());
    EXPECT_EQ(30u, g_given[0].range.index);
    EXPECT_EQ(4u, g_given[0].range.num);
    // Fetching from there already: nothing more.
    ASSERT_EQ(0, dk_dispatcher_request_for_pipe(&d, p));
    EXPECT_EQ(1u, g_given.size());
}

}  // namespace

TEST_F(Dispatcher, VideoPassGivesTheFirstNeededUnitToAPipeConnectingForAPieceNoLongerNeeded) {
    struct Case {
        const char* what;
        zs_range piece;  // what the connecting pipe was given before the ranges moved
        bool turned;
    };
    const Case cases[] = {
        {"piece behind the new ranges", {10, 5}, true},
        {"piece past the new ranges", {90, 5}, true},
        {"piece inside the new ranges", {65, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_given.clear();
        zs_list_clear(&cm.lists[DK_CM_CONNECTING_SERVER_PIPES]);
        set_units(100);
        fd.vod = 1;
        zs_range_list_clear(&fd.priority);
        zs_range wanted = {60, 20};
        zs_range_list_add_range(&fd.priority, &wanted, nullptr, nullptr);
        auto* r = new DK_RESOURCE;
        dk_resource_init(r, DK_RESOURCE_HTTP);
        resources.push_back(r);
        DK_DATA_PIPE* p = add_pipe(DK_PIPE_HTTP, r, &cm.lists[DK_CM_CONNECTING_SERVER_PIPES]);
        p->state = DK_PIPE_STATE_CONNECTING;
        zs_range_list_add_range(&p->download, &c.piece, nullptr, nullptr);
        ASSERT_EQ(0, dk_dispatcher_dispatch(&d));
        std::vector<Given> got = given_to(p);
        if (c.turned) {
            ASSERT_EQ(1u, got.size());
            EXPECT_EQ(60u, got[0].range.index);
            EXPECT_GE(got[0].range.num, 1u);
            EXPECT_LE(got[0].range.num, 20u);
            EXPECT_EQ(0u, p->cancel);
            EXPECT_EQ(60u, d.play_pos);
        } else {
            EXPECT_TRUE(got.empty());
        }
    }
    zs_range_list_clear(&fd.priority);
}
