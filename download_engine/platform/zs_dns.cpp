// The DNS thread's loop, the system lookup and the cache's three lists
// (recency, expiry, hash buckets) over 29 fixed slots.
#include "platform/zs_dns.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/zs_hash.h"
#include "platform/zs_memory.h"
#include "platform/zs_pipe.h"
#include "platform/zs_poller.h"
#include "platform/zs_result.h"
#include "platform/zs_thread.h"

namespace {

constexpr uint32_t kStack = 256 * 1024;
constexpr uint8_t kNone = ZS_DNS_NONE;

zs_op_channel g_channel;
zs_poller* g_poller = nullptr;
zs_dns_cache g_cache;
int32_t g_state = ZS_THREAD_STOPPED;
zs_thread_id g_thread;
zs_dns_resolver g_resolver = nullptr;
zs_dns_clock g_clock = nullptr;

int system_resolve(const char* host, uint32_t* out_addr) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr) return ZS_ERR_RESOLVE_FAILED;
    *out_addr = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(list);
    return 0;
}

uint32_t now_ms() {
    if (g_clock != nullptr) return g_clock();
    uint32_t now = 0;
    zs_time_ms(&now);
    return now;
}

uint32_t hash_of(const char* name, uint32_t length) {
    uint32_t hash = 0;
    zs_elf_hash(name, length, &hash);
    return hash % ZS_DNS_CACHE_SLOTS;
}

bool expired(const zs_dns_cache_entry& entry, uint32_t now) {
    return static_cast<int32_t>(now - (entry.made + entry.ttl[0])) > 0;
}

uint32_t expiry_of(const zs_dns_cache_entry& entry) { return entry.made + entry.ttl[0]; }

bool same_name(const zs_dns_cache_entry& entry, const char* name, uint32_t length) {
    return entry.name_len == length && std::memcmp(entry.host, name, length) == 0;
}

// Index lists threaded through per-slot prev/next arrays.
void list_unlink(uint8_t* prev, uint8_t* next, uint8_t& head, uint8_t& tail, uint8_t slot) {
    if (prev[slot] != kNone) next[prev[slot]] = next[slot]; else if (head == slot) head = next[slot];
    if (next[slot] != kNone) prev[next[slot]] = prev[slot]; else if (tail == slot) tail = prev[slot];
    prev[slot] = next[slot] = kNone;
}

void list_insert_after(uint8_t* prev, uint8_t* next, uint8_t& head, uint8_t& tail, uint8_t after, uint8_t slot) {
    if (after == kNone) {
        prev[slot] = kNone;
        next[slot] = head;
        if (head != kNone) prev[head] = slot; else tail = slot;
        head = slot;
        return;
    }
    prev[slot] = after;
    next[slot] = next[after];
    if (next[after] != kNone) prev[next[after]] = slot; else tail = slot;
    next[after] = slot;
}

void bucket_unlink(zs_dns_cache* cache, uint8_t slot) {
    const zs_dns_cache_entry& entry = cache->entries[slot];
    uint8_t* link = &cache->bucket[hash_of(entry.host, entry.name_len)];
    while (*link != kNone && *link != slot) link = &cache->bucket_next[*link];
    if (*link == slot) *link = cache->bucket_next[slot];
    cache->bucket_next[slot] = kNone;
}

void bucket_append(zs_dns_cache* cache, uint8_t slot) {
    const zs_dns_cache_entry& entry = cache->entries[slot];
    uint8_t* link = &cache->bucket[hash_of(entry.host, entry.name_len)];
    while (*link != kNone) link = &cache->bucket_next[*link];
    *link = slot;
    cache->bucket_next[slot] = kNone;
}

uint8_t find_slot(zs_dns_cache* cache, const char* name, uint32_t length) {
    uint8_t slot = cache->bucket[hash_of(name, length)];
    while (slot != kNone && !same_name(cache->entries[slot], name, length)) slot = cache->bucket_next[slot];
    return slot;
}

// One resolve request: the cache first, else the resolver.
int resolve(zs_dns_para* para) {
    uint32_t length = para->host_len;
    uint32_t now = now_ms();
    zs_dns_cache_entry entry;
    bool cacheable = length < ZS_DNS_NAME_SIZE;
    if (cacheable && zs_dns_cache_lookup_at(&g_cache, para->host, now, &entry) == 0) {
        uint32_t count = para->addr_count < entry.count ? para->addr_count : entry.count;
        if (para->addrs != nullptr && count > 0) std::memcpy(para->addrs, entry.addrs, count * sizeof(uint32_t));
        para->addr_count = para->addrs != nullptr ? count : 0;
        // A remembered failure stays a failure.
        return entry.result;
    }
    std::memset(&entry, 0, sizeof(entry));
    if (cacheable) {
        std::memcpy(entry.host, para->host, length);
        entry.name_len = length;
    }
    entry.made = now;
    uint32_t address = 0;
    zs_dns_resolver resolver = g_resolver != nullptr ? g_resolver : system_resolve;
    if (resolver(para->host, &address) == 0) {
        entry.addrs[0] = address;
        entry.ttl[0] = ZS_DNS_TTL_OK_MS;
        entry.count = 1;
        entry.result = 0;
        uint32_t count = para->addrs != nullptr && para->addr_count > 0 ? 1 : 0;
        if (count > 0) para->addrs[0] = address;
        para->addr_count = count;
    } else {
        entry.ttl[0] = ZS_DNS_TTL_FAILED_MS;
        entry.result = ZS_ERR_RESOLVE_FAILED;
        para->addr_count = 0;
    }
    if (cacheable) zs_dns_cache_add_at(&g_cache, &entry, now);
    return entry.result;
}

int run_thread() {
    zs_ignore_sigpipe();
    for (;;) {
        if (zs_poll_wait(g_poller, -1) < 0) continue;
        zs_notice_pipe_drain(g_channel.requests.read_fd);  // then every request queued is taken
        zs_op_msg* msg = nullptr;
        for (;;) {
            int result = zs_op_channel_take_request(&g_channel, &msg);
            if (result != 0) return result;
            if (msg == nullptr || zs_thread_state_get(&g_state) != ZS_THREAD_RUNNING) break;
            int state = zs_msg_state(msg);
            int answer = -1;
            if (state == ZS_MSG_POSTED || state == ZS_MSG_RUNNING) answer = resolve(static_cast<zs_dns_para*>(msg->op.para));
            result = zs_op_channel_complete(&g_channel, answer, msg);
            if (result != 0) return result;
        }
        if (msg != nullptr) {
            // Stop requested while a request was taken: hand it back unrun.
            int result = zs_op_channel_complete(&g_channel, -1, msg);
            if (result != 0) return result;
        }
        if (zs_thread_state_get(&g_state) != ZS_THREAD_RUNNING) return 0;
    }
}

void* thread_main(void*) {
    zs_thread_state_set(&g_state, ZS_THREAD_RUNNING);
    int result = run_thread();
    if (result != 0) set_critical_error(result);
    else zs_thread_state_set(&g_state, ZS_THREAD_STOPPING);
    zs_set_thread_stopped(&g_state);
    return nullptr;
}

}  // namespace

int zs_dns_cache_init(zs_dns_cache* cache) {
    if (cache == nullptr) return ZS_ERR_BAD_ARGUMENT;
    std::memset(cache, 0, sizeof(*cache));
    std::memset(cache->lru_prev, kNone, sizeof(cache->lru_prev));
    std::memset(cache->lru_next, kNone, sizeof(cache->lru_next));
    std::memset(cache->exp_prev, kNone, sizeof(cache->exp_prev));
    std::memset(cache->exp_next, kNone, sizeof(cache->exp_next));
    std::memset(cache->bucket, kNone, sizeof(cache->bucket));
    std::memset(cache->bucket_next, kNone, sizeof(cache->bucket_next));
    cache->lru_head = cache->lru_tail = cache->exp_head = cache->exp_tail = kNone;
    return 0;
}

int zs_dns_cache_lookup(zs_dns_cache* cache, const char* name, zs_dns_cache_entry* out) {
    return zs_dns_cache_lookup_at(cache, name, now_ms(), out);
}

int zs_dns_cache_add(zs_dns_cache* cache, const zs_dns_cache_entry* entry) {
    return zs_dns_cache_add_at(cache, entry, now_ms());
}

int zs_dns_cache_lookup_at(zs_dns_cache* cache, const char* name, uint32_t now, zs_dns_cache_entry* out) {
    if (cache == nullptr || name == nullptr || out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    uint32_t length = static_cast<uint32_t>(std::strlen(name));
    if (length >= ZS_DNS_NAME_SIZE) return -1;
    uint8_t slot = find_slot(cache, name, length);
    if (slot == kNone || expired(cache->entries[slot], now)) return -1;
    *out = cache->entries[slot];
    list_unlink(cache->lru_prev, cache->lru_next, cache->lru_head, cache->lru_tail, slot);
    list_insert_after(cache->lru_prev, cache->lru_next, cache->lru_head, cache->lru_tail, cache->lru_tail, slot);
    return 0;
}

int zs_dns_cache_add_at(zs_dns_cache* cache, const zs_dns_cache_entry* entry, uint32_t now) {
    if (cache == nullptr || entry == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (entry->name_len >= ZS_DNS_NAME_SIZE) return ZS_ERR_BAD_ARGUMENT;
    uint8_t slot = find_slot(cache, entry->host, entry->name_len);
    bool in_use = true;
    if (slot != kNone) {
        if (!expired(cache->entries[slot], now)) return 0;
    } else if (cache->used < ZS_DNS_CACHE_SLOTS) {
        slot = static_cast<uint8_t>(cache->used++);
        in_use = false;
    } else if (cache->exp_head != kNone && expired(cache->entries[cache->exp_head], now)) {
        slot = cache->exp_head;
    } else {
        slot = cache->lru_head;
    }
    if (in_use) {
        list_unlink(cache->lru_prev, cache->lru_next, cache->lru_head, cache->lru_tail, slot);
        list_unlink(cache->exp_prev, cache->exp_next, cache->exp_head, cache->exp_tail, slot);
        bucket_unlink(cache, slot);
    }
    zs_dns_cache_entry& stored = cache->entries[slot];
    stored = *entry;
    stored.host[stored.name_len] = '\0';
    list_insert_after(cache->lru_prev, cache->lru_next, cache->lru_head, cache->lru_tail, cache->lru_tail, slot);
    uint8_t after = cache->exp_tail;
    while (after != kNone) {
        const zs_dns_cache_entry& other = cache->entries[after];
        if (!zs_time_after(expiry_of(other), expiry_of(stored)) || expired(other, now)) break;
        after = cache->exp_prev[after];
    }
    list_insert_after(cache->exp_prev, cache->exp_next, cache->exp_head, cache->exp_tail, after, slot);
    bucket_append(cache, slot);
    return 0;
}

void zs_dns_set_hooks(zs_dns_resolver resolver, zs_dns_clock clock) {
    g_resolver = resolver;
    g_clock = clock;
}

int zs_dns_start(int* out_completion_fd) {
    int result = zs_op_channel_init(&g_channel);
    if (result != 0) return result;
    result = zs_poll_create(ZS_POLLER_DEFAULT_CAPACITY, &g_poller);
    if (result == 0) result = zs_poll_add(g_poller, g_channel.requests.read_fd, ZS_POLL_WANT_READ, nullptr);
    if (result == 0) {
        zs_dns_cache_init(&g_cache);
        zs_thread_state_set(&g_state, ZS_THREAD_CREATED);
        result = zs_create_thread(thread_main, kStack, nullptr, &g_thread);
        if (result == 0) zs_name_thread(g_thread, "dns");
    }
    if (result != 0) {
        if (g_poller != nullptr) zs_poll_destroy(g_poller);
        g_poller = nullptr;
        zs_op_channel_uninit(&g_channel);
        zs_thread_state_set(&g_state, ZS_THREAD_STOPPED);
        return result;
    }
    while (zs_thread_state_get(&g_state) == ZS_THREAD_CREATED) zs_sleep(1);
    if (out_completion_fd != nullptr) *out_completion_fd = g_channel.completions.read_fd;
    return 0;
}

int zs_dns_stop() {
    if (g_poller == nullptr) return 0;
    zs_op_channel_stop_worker(&g_channel, &g_state, g_thread);
    zs_poll_destroy(g_poller);
    g_poller = nullptr;
    zs_op_channel_uninit(&g_channel);
    zs_dns_cache_init(&g_cache);
    return 0;
}

int zs_dns_post(zs_op_msg* msg) {
    return zs_op_channel_post(&g_channel, msg, reinterpret_cast<zs_queue_node**>(&msg->link));
}

int zs_dns_cancel(zs_op_msg* msg, int new_state) {
    return zs_op_channel_cancel(&g_channel, msg, new_state, static_cast<zs_queue_node*>(msg->link));
}

int zs_dns_get_result(zs_op_msg** out_msg) { return zs_op_channel_get_completion(&g_channel, out_msg); }
