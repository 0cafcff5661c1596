// How pipes and their owners reach each other.
//
// 1. DK_DATA_MANAGER_IF: the record through which every pipe reaches its
//    owner, with the pipe's calls over it (dk_data_pipe.h).
// 2. DK_PIPE_OPS: the operations of one pipe type (create, open, close,
//    change ranges, update speed). Each pipe module registers its table at its
//    module start-up, so the connection manager drives HTTP, FTP and peer
//    pipes alike without knowing their code (the peer layer sits above the
//    kernel and may not be named from here).
// 3. DK_PEER_LAYER: the peer-resource operations that the peer layer
//    registers for the connection manager (create, destroy, compare, key).
// Everything runs on the kernel thread; nothing here is locked.
#pragma once

#include <cstdint>

#include "kernel/pipes/dk_data_pipe.h"
#include "platform/zs_range.h"

struct DK_DATA_MANAGER;
struct DK_RESOURCE;

enum dk_pipe_if_result {
    DK_ERR_PIPE_NO_OPS = 7168,    // no operations registered for the pipe or resource type
};

// Operations of one pipe type.
struct DK_PIPE_OPS {
    int (*create)(DK_DATA_MANAGER* owner, DK_RESOURCE* resource, DK_DATA_PIPE** out_pipe);
    int (*open)(DK_DATA_PIPE* pipe);
    int (*close)(DK_DATA_PIPE* pipe);  // frees the pipe once its connections are gone
    int (*change_ranges)(DK_DATA_PIPE* pipe, const zs_range* range, int cancel);  // HTTP, FTP ignore cancel
    int (*update_speed)(DK_DATA_PIPE* pipe);  // refreshes the head's speed word
};

// type: 201, 202 or 203; ops null removes the entry. The table is kept by pointer.
int dk_pipe_ops_register(uint32_t type, const DK_PIPE_OPS* ops);
const DK_PIPE_OPS* dk_pipe_ops_get(uint32_t type);  // null when none
// The pipe type that downloads from a resource type (101 -> 201, 102 -> 202, 103 -> 203), 0 for others.
uint32_t dk_pipe_type_for_resource(uint32_t resource_type);

// By type; DK_ERR_PIPE_NO_OPS when the type has no operations.
int dk_pipe_create(uint32_t type, DK_DATA_MANAGER* owner, DK_RESOURCE* resource, DK_DATA_PIPE** out_pipe);
int dk_pipe_open(DK_DATA_PIPE* pipe);
int dk_pipe_close(DK_DATA_PIPE* pipe);
int dk_pipe_update_speed(DK_DATA_PIPE* pipe);
// A new range through the pipe's type (an owner's change_ranges entry): the
// cancel flag reaches peer pipes only; 0 when the type has no such operation.
int dk_pipe_change_ranges(DK_DATA_PIPE* pipe, const zs_range* range, int cancel);

// Peer resources, as the peer layer provides them. The key is the 31-bit
// peer hash over peer id, IPv4 address and TCP port.
struct DK_PEER_LAYER {
    int (*resource_create)(DK_RESOURCE** out, const char* peer_id, const uint8_t* gcid, uint64_t file_size,
                           uint8_t capability, uint32_t ip, uint32_t tcp_port, uint32_t udp_port, uint8_t level,
                           uint8_t from);
    int (*resource_destroy)(DK_RESOURCE** slot);                       // clears the slot
    int (*resource_equal)(const DK_RESOURCE* a, const DK_RESOURCE* b);  // 1 equal, 0, -1 not peers
    int (*resource_update)(DK_RESOURCE* to, const DK_RESOURCE* from);   // capability, level, address, ports
    int (*resource_key)(const DK_RESOURCE* peer, uint32_t* out_key);
    int (*key_of)(const char* peer_id, uint32_t id_length, uint32_t ip, uint32_t tcp_port, uint32_t* out_key);
    uint8_t (*get_capability)(const DK_RESOURCE* peer);
    uint8_t (*get_from)(const DK_RESOURCE* peer);                       // 5 for a non-peer
    int (*get_address)(const DK_RESOURCE* peer, uint32_t* out_ip, uint32_t* out_tcp_port);
    int (*connect_type)(uint8_t capability);                            // outgoing connection method
    int (*pipe_is_unchoked)(const DK_DATA_PIPE* pipe);
};

int dk_peer_layer_register(const DK_PEER_LAYER* layer);  // null removes it; kept by pointer
const DK_PEER_LAYER* dk_peer_layer_get();                // null while no peer layer is present
