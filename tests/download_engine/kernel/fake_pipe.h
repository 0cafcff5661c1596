// Scripted test double of a data pipe and of the peer layer. FakePipes
// registers itself as the operations of pipe types 201, 202 and 203 and as
// the peer layer; each created pipe is a FakePipe the test can drive: deliver
// (downloading at a speed), stall, fail with an error, close, or refuse to be
// created or opened. Header-only.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/pipes/dk_data_pipe.h"
#include "kernel/pipes/dk_pipe_interface.h"
#include "kernel/sources/dk_server_resource.h"
#include "platform/zs_hash.h"

// Lets a test decide by hand how each transfer behaves. The kernel calls in through two static
// function tables whose functions get no pointer to the test's object, so they find it through
// instance(); this allows one FakePipes at a time, and it must outlive the kernel's use of its
// pipes and peers. Pipes and peers made through the tables are recorded in the object's vectors,
// where the test picks them up, changes their state between kernel steps and reads their counters.
struct FakePeer {
    // Must stay the first member: peer() casts a DK_RESOURCE pointer back to the FakePeer around
    // it. The head of FakePipe has to be first for the same reason.
    DK_RESOURCE head;
    char peer_id[17];
    uint8_t gcid[20];
    uint64_t file_size;
    uint8_t capability;
    uint8_t from;
    uint32_t ip, tcp_port, udp_port;
};

struct FakePipe {
    DK_DATA_PIPE head;
    bool closed = false;
    int opens = 0;
    int speed_updates = 0;
    // Held back until the kernel calls update_speed, which copies it into the pipe: after
    // deliver(5000) the pipe's own speed is unchanged until then. stall() and fail() leave this
    // value as it is.
    uint32_t next_speed = 0;

    void deliver(uint32_t speed) {
        head.state = DK_PIPE_STATE_DOWNLOADING;
        next_speed = speed;
    }
    void stall() { head.state = DK_PIPE_STATE_WAITING; }
    void fail(uint32_t error) {
        head.state = DK_PIPE_STATE_FAILED;
        // The error is stored on the resource, not on the pipe. A closed pipe has no resource any
        // more, so then only the state changes.
        if (head.resource) dk_resource_set_error_code(head.resource, error);
    }
    void reconnect() { head.state = DK_PIPE_STATE_CONNECTING; }
};

class FakePipes {
public:
    FakePipes() {
        instance() = this;
        for (uint32_t type : {DK_PIPE_P2P, DK_PIPE_HTTP, DK_PIPE_FTP}) dk_pipe_ops_register(type, &kOps);
        dk_peer_layer_register(&kPeers);
    }
    ~FakePipes() {
        // The tables are withdrawn before instance() is cleared, since their functions use that
        // pointer without checking it.
        for (uint32_t type : {DK_PIPE_P2P, DK_PIPE_HTTP, DK_PIPE_FTP}) dk_pipe_ops_register(type, nullptr);
        dk_peer_layer_register(nullptr);
        instance() = nullptr;
    }

    // Returned as it is on each creation until the test sets it back to 0; a refused creation adds
    // nothing to pipes.
    int create_error = 0;  // next creations fail with this
    int open_error = 0;    // next opens fail with this
    // Held by pointer, so addresses handed to the kernel stay valid when the vector grows. Closed
    // pipes remain here for inspection.
    std::vector<std::unique_ptr<FakePipe>> pipes;  // every pipe ever created, in order
    std::vector<std::unique_ptr<FakePeer>> peers;  // every peer ever created
    int peers_destroyed = 0;

    // Live (not closed) pipes of a resource.
    std::vector<FakePipe*> of(const DK_RESOURCE* r) {
        std::vector<FakePipe*> out;
        for (auto& p : pipes)
            if (!p->closed && p->head.resource == r) out.push_back(p.get());
        return out;
    }
    size_t live() const {
        size_t n = 0;
        for (auto& p : pipes) n += p->closed ? 0 : 1;
        return n;
    }
    // An accepted pipe for an incoming peer, as the peer layer would build it.
    FakePipe* accepted(DK_RESOURCE* peer) {
        auto p = std::make_unique<FakePipe>();
        // There is no owning data manager yet, and the waiting state is set directly without
        // open(), so opens stays 0.
        dk_data_pipe_init(&p->head, DK_PIPE_P2P, peer, nullptr);
        p->head.state = DK_PIPE_STATE_WAITING;
        pipes.push_back(std::move(p));
        return pipes.back().get();
    }
    DK_RESOURCE* make_peer(const char* id, uint32_t ip, uint32_t port, uint8_t cap = 0, uint8_t from = 4) {
        DK_RESOURCE* r = nullptr;
        // Every peer made here has the same gcid and a size of 100, so peer_equal tells them apart
        // by id alone. The id needs at least 16 readable bytes, as peer_create copies that many.
        peer_create(&r, id, nullptr, 100, cap, ip, port, 0, 1, from);
        return r;
    }

    static FakePipes*& instance() {
        static FakePipes* current = nullptr;
        return current;
    }

private:
    static int create(DK_DATA_MANAGER* owner, DK_RESOURCE* resource, DK_DATA_PIPE** out) {
        FakePipes* self = instance();
        if (self->create_error) return self->create_error;
        auto p = std::make_unique<FakePipe>();
        dk_data_pipe_init(&p->head, dk_pipe_type_for_resource(resource->type), resource, owner);
        *out = &p->head;
        self->pipes.push_back(std::move(p));
        return 0;
    }
    static int open(DK_DATA_PIPE* pipe) {
        auto* p = reinterpret_cast<FakePipe*>(pipe);
        // Counted before the error check, so refused opens are included; a refused open leaves the
        // state unchanged.
        p->opens++;
        if (instance()->open_error) return instance()->open_error;
        pipe->state = DK_PIPE_STATE_CONNECTING;
        return 0;
    }
    static int close(DK_DATA_PIPE* pipe) {
        auto* p = reinterpret_cast<FakePipe*>(pipe);
        p->closed = true;
        pipe->resource = nullptr;  // as the real pipes do once closed
        pipe->interface = nullptr;
        dk_data_pipe_uninit(pipe);
        return 0;
    }
    static int change_ranges(DK_DATA_PIPE*, const zs_range*, int) { return 0; }
    static int update_speed(DK_DATA_PIPE* pipe) {
        auto* p = reinterpret_cast<FakePipe*>(pipe);
        p->speed_updates++;
        pipe->speed = p->next_speed;
        return 0;
    }

    // Gives null for a null resource, for one of another type, and for a destroyed peer, whose
    // type is 0. The functions below rely on this to reject all three.
    static FakePeer* peer(const DK_RESOURCE* r) {
        return r && r->type == DK_RESOURCE_PEER ? reinterpret_cast<FakePeer*>(const_cast<DK_RESOURCE*>(r)) : nullptr;
    }
    // Hashes 22 bytes: 16 of id, 4 of address as they lie in memory, and 2 of port, low byte
    // first, so port 8080 (0x1F90) adds 0x90 then 0x1F. resource_key goes through here too, so a
    // key built from loose fields matches that of the peer holding them.
    static int key_of(const char* id, uint32_t length, uint32_t ip, uint32_t port, uint32_t* out) {
        if (!id || length != 16) return -1;
        uint8_t bytes[22];
        std::memcpy(bytes, id, 16);
        std::memcpy(bytes + 16, &ip, 4);
        bytes[20] = (uint8_t)(port & 0xFF);
        bytes[21] = (uint8_t)(port >> 8);
        return zs_elf_hash(bytes, sizeof(bytes), out);
    }
    static int peer_create(DK_RESOURCE** out, const char* id, const uint8_t* gcid, uint64_t size, uint8_t cap,
                           uint32_t ip, uint32_t tcp, uint32_t udp, uint8_t level, uint8_t from) {
        auto p = std::make_unique<FakePeer>();
        // Has to come before dk_resource_init, whose work it would wipe. It also supplies the
        // terminator after the 16 id characters and the gcid when none is passed.
        std::memset(p.get(), 0, sizeof(FakePeer));
        dk_resource_init(&p->head, DK_RESOURCE_PEER);
        std::memcpy(p->peer_id, id, 16);
        if (gcid) std::memcpy(p->gcid, gcid, 20);
        p->file_size = size;
        p->capability = cap;
        p->from = from;
        p->ip = ip;
        p->tcp_port = tcp;
        p->udp_port = udp;
        dk_resource_set_level(&p->head, level);
        *out = &p->head;
        instance()->peers.push_back(std::move(p));
        return 0;
    }
    static int peer_destroy(DK_RESOURCE** slot) {
        if (!peer(*slot)) return -1;
        (*slot)->type = 0;  // kept alive for the test's inspection; marked gone
        instance()->peers_destroyed++;
        *slot = nullptr;
        return 0;
    }
    // Answers 1 for equal, 0 for different and -1 when either side is not a live peer. The address
    // is not compared, so two equal peers can still have different keys.
    static int peer_equal(const DK_RESOURCE* a, const DK_RESOURCE* b) {
        FakePeer *x = peer(a), *y = peer(b);
        if (!x || !y) return -1;
        return std::memcmp(x->gcid, y->gcid, 20) == 0 && x->file_size == y->file_size &&
               strncasecmp(x->peer_id, y->peer_id, 16) == 0;
    }
    // Refreshes capability, level and address but leaves id, gcid, size and from alone. Address
    // and port feed resource_key, so the key of the updated peer can change.
    static int peer_update(DK_RESOURCE* to, const DK_RESOURCE* from) {
        FakePeer *x = peer(to), *y = peer(from);
        if (!x || !y) return 0;
        x->capability = y->capability;
        x->head.level = y->head.level;
        x->ip = y->ip;
        x->tcp_port = y->tcp_port;
        x->udp_port = y->udp_port;
        return 1;
    }
    static int resource_key(const DK_RESOURCE* r, uint32_t* out) {
        FakePeer* p = peer(r);
        return p ? key_of(p->peer_id, 16, p->ip, p->tcp_port, out) : -1;
    }
    static uint8_t get_cap(const DK_RESOURCE* r) { return peer(r) ? peer(r)->capability : 0; }
    static uint8_t get_from(const DK_RESOURCE* r) { return peer(r) ? peer(r)->from : 5; }
    static int get_address(const DK_RESOURCE* r, uint32_t* ip, uint32_t* port) {
        FakePeer* p = peer(r);
        if (!p) return -1;
        *ip = p->ip;
        *port = p->tcp_port;
        return 0;
    }
    static int connect_type(uint8_t) { return 3; }
    static int unchoked(const DK_DATA_PIPE*) { return 0; }

    // Entries are matched by position, so their order must follow the fields of DK_PIPE_OPS; the
    // same holds for the peer table below.
    static constexpr DK_PIPE_OPS kOps = {create, open, close, change_ranges, update_speed};
    static constexpr DK_PEER_LAYER kPeers = {peer_create, peer_destroy, peer_equal, peer_update, resource_key,
                                             key_of,      get_cap,      get_from,   get_address, connect_type,
                                             unchoked};
};
