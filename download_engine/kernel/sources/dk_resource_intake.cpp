// How sources enter a connection manager: servers, the origin, content-
// delivery servers and peers, caller-added servers, and peers that connected
// to us. Duplicates are refused through the key maps; servers are compared by
// their full address behind the URL-text hash.
#include <cctype>
#include <cstring>
#include <initializer_list>

#include "kernel/sources/dk_connect_manager.h"
#include "kernel/data/dk_data_manager.h"
#include "kernel/pipes/dk_data_pipe.h"
#include "kernel/sources/dk_server_resource.h"
#include "kernel/task/dk_task.h"
#include "platform/zs_format.h"
#include "platform/zs_hash.h"
#include "platform/zs_memory.h"
#include "platform/zs_platform.h"
#include "platform/zs_random.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_url.h"

namespace {

// Larger than the 1024-byte text of a key, because the rebuilt address adds an explicit port that
// the URL may have left out.
constexpr uint32_t kAddressSize = 1200;

// A URL as the manager keys it: the text with its scheme lower-cased, the
// hash of that text and the address it names.
struct server_key {
    // make_key writes up to ZS_URL_MAX_LENGTH characters and a terminator, so that limit has to
    // stay below this size.
    char text[1024];
    uint32_t length;
    uint32_t hash;
    char address[kAddressSize];
};

// Only names the scheme inside an address string. A type that ends up as "other" still gets a key;
// whether a resource can be made for it is decided later, in create_server.
const char* scheme_name(int32_t type) {
    switch (type) {
        case ZS_URL_HTTP: return "http";
        case ZS_URL_HTTPS: return "https";
        case ZS_URL_FTP: return "ftp";
        default: return "other";
    }
}

// The URL need not be terminated within length: it is cut at length, at its first zero byte or at
// ZS_URL_MAX_LENGTH, whichever comes first. The hash covers the text and selects a chain in the
// key maps; the address is what key_in compares inside that chain.
void make_key(const char* url, uint32_t length, server_key* key) {
    uint32_t n = (uint32_t)strnlen(url, length);
    if (n > ZS_URL_MAX_LENGTH) n = ZS_URL_MAX_LENGTH;
    std::memcpy(key->text, url, n);
    key->text[n] = '\0';
    key->length = n;
    for (uint32_t i = 0; i < n && key->text[i] != ':'; ++i)
        key->text[i] = (char)std::tolower((unsigned char)key->text[i]);
    key->hash = 0;
    zs_elf_hash(key->text, n, &key->hash);
    zs_url_object parsed;
    if (zs_parse_url(key->text, (int)n, &parsed) == 0) {
        int written = zs_snprintf(key->address, kAddressSize, "%s://%s:%d%s", scheme_name(parsed.type),
                                    parsed.host, parsed.port, parsed.full_path);
        if (written > 0) return;
    }
    // Text that does not parse stands as its own address, so repeats of it are still recognised.
    zs_snprintf(key->address, kAddressSize, "%s", key->text);
}

// The URL's scheme lower-cased in a copy of the text the caller gave.
void lower_ref(const char* ref, uint32_t length, char* out) {
    out[0] = '\0';
    if (!ref) return;
    uint32_t n = (uint32_t)strnlen(ref, length);
    if (n > ZS_URL_MAX_LENGTH) n = ZS_URL_MAX_LENGTH;
    std::memcpy(out, ref, n);
    out[n] = '\0';
    for (uint32_t i = 0; i < n && out[i] != ':'; ++i) out[i] = (char)std::tolower((unsigned char)out[i]);
}

// The hash itself is stored in the pointer-sized key. It points to nothing and must not be
// dereferenced or freed.
void* map_key(uint32_t hash) { return reinterpret_cast<void*>((uintptr_t)hash); }

// Returns the first entry of the chain for this hash, or null when there is none, because value
// keeps its initial null.
DK_CM_SERVER_KEY* chain_of(zs_map* map, uint32_t hash) {
    void* value = nullptr;
    zs_map_find(map, map_key(hash), &value);
    return static_cast<DK_CM_SERVER_KEY*>(value);
}

// Different URLs can share a hash, so a match on the hash alone does not make a duplicate; the
// addresses must be equal as well.
bool key_in(zs_map* map, const server_key* key) {
    for (DK_CM_SERVER_KEY* e = chain_of(map, key->hash); e; e = e->next)
        if (std::strcmp(e->address, key->address) == 0) return true;
    return false;
}

// Adds an address entry under hash (entry owned by the map from then on).
int chain_add(zs_map* map, uint32_t hash, DK_CM_SERVER_KEY* entry) {
    DK_CM_SERVER_KEY* head = chain_of(map, hash);
    if (head) {
        // The new entry goes in second place, so the map's pair can keep pointing at the same
        // head: adding C to A, B gives A, C, B.
        entry->next = head->next;
        head->next = entry;
        return 0;
    }
    entry->next = nullptr;
    zs_pair pair{map_key(hash), entry};
    return zs_map_insert(map, &pair);
}

// Stores a private copy of the address together with the resource pointer, by which
// dk_cm_keys_forget_server later finds the entry. On failure everything allocated here is freed
// again, while the resource is left to the caller.
int remember_server(DK_CONNECT_MANAGER* cm, const server_key* key, DK_RESOURCE* r) {
    void* block = nullptr;
    int rc = zs_malloc(sizeof(DK_CM_SERVER_KEY), &block);
    if (rc != 0 || !block) return rc ? rc : ZS_ERR_NO_MEMORY;
    auto* entry = static_cast<DK_CM_SERVER_KEY*>(block);
    size_t n = std::strlen(key->address);
    rc = zs_malloc((uint32_t)n + 1, &block);
    if (rc != 0 || !block) {
        zs_free(entry);
        return rc ? rc : ZS_ERR_NO_MEMORY;
    }
    entry->address = static_cast<char*>(block);
    std::memcpy(entry->address, key->address, n + 1);
    entry->resource = r;
    rc = chain_add(&cm->known_servers, key->hash, entry);
    if (rc != 0) {
        zs_free(entry->address);
        zs_free(entry);
    }
    return rc;
}

// The general server switch comes first and overrides the two protocol switches. HTTP and HTTPS
// share one switch, and types other than HTTP, HTTPS and FTP are refused.
bool server_type_allowed(int type) {
    const DK_CM_SETTINGS* s = dk_cm_settings();
    if (!s->enable_server_download) return false;
    if (type == ZS_URL_HTTP || type == ZS_URL_HTTPS) return s->enable_http_download != 0;
    if (type == ZS_URL_FTP) return s->enable_ftp_download != 0;
    return false;
}

// An HTTP, HTTPS or FTP resource for the text; other types give ZS_URL_UNKNOWN back.
int create_server(const server_key* key, const char* ref, int32_t origin, int type, DK_RESOURCE** out) {
    *out = nullptr;
    if (type == ZS_URL_HTTP || type == ZS_URL_HTTPS) {
        DK_HTTP_RESOURCE* http = nullptr;
        int rc = dk_http_resource_create(key->text, key->length, ref, (uint32_t)std::strlen(ref), origin, &http);
        *out = http ? &http->head : nullptr;
        return rc;
    }
    // FTP resources are created without the referrer.
    if (type == ZS_URL_FTP) {
        DK_FTP_RESOURCE* ftp = nullptr;
        int rc = dk_ftp_resource_create(key->text, key->length, origin, &ftp);
        *out = ftp ? &ftp->head : nullptr;
        return rc;
    }
    // The out pointer is still null here. Callers test it as well as the code, so an unsupported
    // type is refused whatever the numeric value of this constant.
    return ZS_URL_UNKNOWN;
}

// Meant only for resources that create_server made: anything that is not DK_RESOURCE_HTTP is
// destroyed as FTP, so a peer must not be passed in.
void destroy_server(DK_RESOURCE* r) {
    if (r->type == DK_RESOURCE_HTTP)
        dk_http_resource_destroy(&r);
    else
        dk_ftp_resource_destroy(&r);
}

// Adds a resource to the ordinary lists: key, counts and the new servers.
int admit_server(DK_CONNECT_MANAGER* cm, const server_key* key, DK_RESOURCE* r) {
    int rc = remember_server(cm, key, r);
    if (rc == 0) rc = zs_list_push(&cm->lists[DK_CM_NEW_SERVERS], r);
    if (rc != 0) {
        // If remember_server was the step that failed there is no entry to find, and the
        // ZS_ERR_NOT_PRESENT result is ignored. If the push failed, this removes the key before
        // its resource goes away.
        dk_cm_keys_forget_server(&cm->known_servers, nullptr, r);
        destroy_server(r);
        return rc;
    }
    cm->resource_count++;
    dk_cm_coordinator()->resource_count++;
    return 0;
}

// Both conditions must hold, so a manager with few resources may still grow when the shared total
// is full. With max_res_num 200 and min_res_num 10, at a total of 200 a manager holding 10 may add
// one more, and one holding 11 may not.
bool over_resource_limit(const DK_CONNECT_MANAGER* cm) {
    const DK_CM_SETTINGS* s = dk_cm_settings();
    return (int64_t)dk_cm_coordinator()->resource_count >= s->max_res_num &&
           (int64_t)cm->resource_count > s->min_res_num;
}

// Looked up on each call, so a changed setting applies to the next source. The limit is 6 unless
// the lookup writes another value.
int cdn_limit() {
    int limit = 6;
    zs_settings_get_int("connect_manager.cdn_res_num", &limit);
    return limit;
}

// A high-water mark: call it after the push, so that the new entry is included. Later removals do
// not lower it.
void note_cdn_max(DK_CONNECT_MANAGER* cm) {
    uint32_t& top = cm->stats[DK_STAT_CDN_RES_MAX_NUM];
    if (cm->cdn_resources.size > top) top = cm->cdn_resources.size;
}

bool peers_enabled() {
    const DK_CM_SETTINGS* s = dk_cm_settings();
    return s->enable_peer_download && s->enable_p2p_download;
}

// Whether the connection method the peer needs is switched on.
bool method_allowed(const DK_PEER_LAYER* layer, uint8_t capability) {
    const DK_CM_SETTINGS* s = dk_cm_settings();
    int method = layer->connect_type ? layer->connect_type(capability) : 3;
    switch (method) {
        case 0: return false;
        case 1: return s->enable_p2p_same_nat != 0;
        case 3: return s->enable_p2p_tcp != 0;
        case 5: return s->enable_p2p_udt != 0;
        case 7: return s->enable_p2p_punch_hole != 0;
        case 9: return s->enable_p2p_udp_broker != 0;
        case 11: return s->enable_p2p_tcp_broker != 0;
        default: return true;
    }
}

// A missing key may show up as a null node or as the tree's sentinel, and both count as absent.
bool in_map(zs_map* map, uint32_t key) {
    zs_rbtree_node* node = nullptr;
    zs_map_find_node(map, map_key(key), &node);
    return node && node != &map->tree.sentinel;
}

}  // namespace

// --- keys and counters -----------------------------------------------------

int dk_cm_keys_forget_server(zs_map* known, zs_map* removed, DK_RESOURCE* r) {
    zs_rbtree* tree = &known->tree;
    for (zs_rbtree_node* n = tree->sentinel.left; n != &tree->sentinel; n = zs_iterator_next(tree, n)) {
        auto* pair = static_cast<zs_pair*>(zs_iterator_data(n));
        DK_CM_SERVER_KEY* prev = nullptr;
        for (auto* e = static_cast<DK_CM_SERVER_KEY*>(pair->value); e; prev = e, e = e->next) {
            if (e->resource != r) continue;
            // Read before the unlinking below, because erasing the node takes the pair and its key
            // with it.
            uint32_t hash = (uint32_t)reinterpret_cast<uintptr_t>(pair->key);
            if (prev) {
                prev->next = e->next;
            } else if (e->next) {
                // The head leaves but others share the hash, so the pair is pointed at the next
                // entry: A, B becomes B. Only a chain with a single entry loses its map node.
                pair->value = e->next;
            } else {
                zs_map_erase_node(known, n);
            }
            // A removed entry keeps its address, so the server can still be recognised, but no
            // pointer to a resource that may soon be destroyed. It is already unlinked at this
            // point, as chain_add overwrites its next pointer.
            e->resource = nullptr;
            if (!removed || chain_add(removed, hash, e) != 0) {
                zs_free(e->address);
                zs_free(e);
            }
            // Returning at once matters: the map node may just have been erased, so neither loop
            // may advance from here.
            return 0;
        }
    }
    return ZS_ERR_NOT_PRESENT;
}

// Frees the chains while the tree is still intact and empties the map last. The resources named by
// the entries are not destroyed.
void dk_cm_keys_clear(zs_map* map) {
    zs_rbtree* tree = &map->tree;
    for (zs_rbtree_node* n = tree->sentinel.left; n != &tree->sentinel; n = zs_iterator_next(tree, n)) {
        auto* e = static_cast<DK_CM_SERVER_KEY*>(static_cast<zs_pair*>(zs_iterator_data(n))->value);
        while (e) {
            DK_CM_SERVER_KEY* next = e->next;
            zs_free(e->address);
            zs_free(e);
            e = next;
        }
    }
    zs_map_clear(map);
}

void dk_cm_count_peer(uint32_t* stats, uint8_t from, uint8_t capability, int valid) {
    // Each total is followed directly by its valid counterpart in the statistics, so adding 1
    // selects the second. For a hub peer, valid 0 raises DK_STAT_HUB_RES_TOTAL and valid 1 the
    // counter after it. The order of those constants must be kept.
    int bump = valid ? 1 : 0;
    switch (from) {
        case DK_PEER_FROM_TRACKER: stats[DK_STAT_ACTIVE_TRACKER_RES_TOTAL + bump]++; break;
        case DK_PEER_FROM_HUB: stats[DK_STAT_HUB_RES_TOTAL + bump]++; break;
        case DK_PEER_FROM_HUB_CDN: stats[DK_STAT_RES_CDN_TOTAL + bump]++; break;
        case DK_PEER_FROM_PARTNER_CDN: stats[DK_STAT_RES_PARTNER_CDN_TOTAL + bump]++; break;
        default: break;
    }
    // The counts by source above and by network side below are independent, so one peer may raise
    // a counter in each group. A source not listed above is counted only here.
    bool nat_peer = zs_peer_cap_bit0(capability) != 0;
    if (!dk_cm_local_ip_is_private()) {
        stats[(nat_peer ? DK_STAT_RES_I2N_TOTAL : DK_STAT_RES_I2I_TOTAL) + bump]++;
    } else if (!nat_peer) {
        stats[DK_STAT_RES_N2I_TOTAL + bump]++;
    } else {
        stats[DK_STAT_RES_N2N_TOTAL + bump]++;
        // Counted in addition to the N2N counter, not instead of it.
        if (zs_peer_cap_bit2(capability)) stats[DK_STAT_RES_N2S_TOTAL + bump]++;
    }
}

// --- servers ---------------------------------------------------------------

int dk_connect_manager_add_server_resource(DK_CONNECT_MANAGER* cm, int32_t file_index, const char* url,
                                           uint32_t url_length, const char* ref_url, uint32_t ref_length,
                                           uint32_t from) {
    if (from == DK_RES_FROM_CDN_SERVER)
        return dk_connect_manager_add_cdn_server_resource(cm, file_index, url, url_length, ref_url, ref_length);
    if (!cm || file_index != DK_FILE_INDEX_SELF || !url) return 0;
    server_key key;
    char ref[1024];
    make_key(url, url_length, &key);
    lower_ref(ref_url, ref_length, ref);
    // Servers that were removed earlier are refused too, so a repeated query result does not bring
    // them back.
    if (key_in(&cm->known_servers, &key) || key_in(&cm->removed_servers, &key)) return DK_ERR_CM_SERVER_KNOWN;
    if (over_resource_limit(cm)) return 0;
    int type = zs_get_url_type(key.text, (int)key.length);
    if (!server_type_allowed(type)) return 0;
    // Counted before the resource is created, so the total includes servers whose creation then
    // fails.
    cm->stats[DK_STAT_RES_SERVER_TOTAL]++;
    DK_RESOURCE* r = nullptr;
    if (create_server(&key, ref, 0, type, &r) != 0 || !r) return 0;
    return admit_server(cm, &key, r);
}

// Differs from an ordinary server in that neither the resource limit nor the list of removed
// servers can keep the origin out. A URL that is already known is refused with
// DK_ERR_CM_SERVER_KNOWN and is not turned into the origin.
int dk_connect_manager_set_origin_resource(DK_CONNECT_MANAGER* cm, int32_t file_index, const char* url,
                                           uint32_t url_length, const char* ref_url, uint32_t ref_length,
                                           DK_RESOURCE** out_resource) {
    if (out_resource) *out_resource = nullptr;
    if (!cm || file_index != DK_FILE_INDEX_SELF || !url) return 0;
    server_key key;
    char ref[1024];
    make_key(url, url_length, &key);
    lower_ref(ref_url, ref_length, ref);
    if (key_in(&cm->known_servers, &key)) return DK_ERR_CM_SERVER_KNOWN;
    int type = zs_get_url_type(key.text, (int)key.length);
    bool creatable = type == ZS_URL_HTTP || type == ZS_URL_HTTPS || type == ZS_URL_FTP;
    // A supported protocol that is switched off returns 0 with a null out_resource, while an
    // unsupported URL is an error. Callers therefore have to look at the pointer as well as the
    // code.
    if (creatable && !server_type_allowed(type)) return 0;
    if (!creatable) return DK_ERR_BAD_URL;
    cm->stats[DK_STAT_RES_SERVER_TOTAL]++;
    DK_RESOURCE* r = nullptr;
    int rc = create_server(&key, ref, 1, type, &r);
    if (rc != 0 || !r) return rc ? rc : DK_ERR_BAD_URL;
    rc = admit_server(cm, &key, r);
    if (rc != 0) return rc;
    // Set only after admit_server succeeded, because on failure that method has destroyed the
    // resource.
    cm->origin = r;
    if (out_resource) *out_resource = r;
    return 0;
}

int dk_connect_manager_add_cdn_server_resource(DK_CONNECT_MANAGER* cm, int32_t file_index, const char* url,
                                               uint32_t url_length, const char* ref_url, uint32_t ref_length) {
    if (!cm || file_index != DK_FILE_INDEX_SELF) return DK_ERR_CM_NO_FILE_INDEX;
    if (!url) return 0;
    server_key key;
    char ref[1024];
    make_key(url, url_length, &key);
    lower_ref(ref_url, ref_length, ref);
    if (key_in(&cm->known_servers, &key)) return DK_ERR_CM_SERVER_KNOWN;
    // The limit covers servers and peers together, as they share cdn_resources. With a limit of 6
    // the seventh source is dropped with result 0.
    if ((int64_t)cm->cdn_resources.size >= cdn_limit()) return 0;
    int type = zs_get_url_type(key.text, (int)key.length);
    DK_RESOURCE* r = nullptr;
    if (create_server(&key, ref, 0, type, &r) != 0 || !r) return 0;
    dk_resource_set_level(r, DK_RESOURCE_TOP_LEVEL);
    // Stored without admit_server: these servers share the key map with the ordinary ones but
    // enter neither the new-server list nor the resource counts, so they use up none of the
    // ordinary limit.
    int rc = remember_server(cm, &key, r);
    if (rc == 0) rc = zs_list_push(&cm->cdn_resources, r);
    if (rc != 0) {
        dk_cm_keys_forget_server(&cm->known_servers, nullptr, r);
        destroy_server(r);
        return rc;
    }
    note_cdn_max(cm);
    // A pipe is opened at once except when cdn_mode is 0 on Wi-Fi; there the server just stays in
    // cdn_resources.
    if (!(cm->cdn_mode == 0 && dk_cm_network_type() == DK_NET_WIFI)) dk_cm_create_cdn_pipe(cm, r);
    return 0;
}

// Caller-added servers are not held back by the limit on cdn_resources, yet they take up places in
// it for later sources. Their pipe is requested at once, whatever the network or cdn_mode.
int dk_connect_manager_add_caller_server_resource(DK_CONNECT_MANAGER* cm, int32_t file_index, const char* url,
                                                  uint32_t url_length, const char* ref_url, uint32_t ref_length,
                                                  const char* cookie, uint32_t cookie_length) {
    if (!cm || file_index != DK_FILE_INDEX_SELF || !url) return 0;
    server_key key;
    char ref[1024];
    make_key(url, url_length, &key);
    lower_ref(ref_url, ref_length, ref);
    if (key_in(&cm->known_servers, &key)) return DK_ERR_CM_SERVER_KNOWN;
    int type = zs_get_url_type(key.text, (int)key.length);
    DK_RESOURCE* r = nullptr;
    if (create_server(&key, ref, 0, type, &r) != 0 || !r) return 0;
    if (r->type == DK_RESOURCE_HTTP) {
        // The cast back is valid because create_server handed out the head embedded in the HTTP
        // resource, which must stay its first member. Cookie and CDN flag are set before the pipe
        // is requested below.
        auto* http = reinterpret_cast<DK_HTTP_RESOURCE*>(r);
        dk_http_resource_set_cookie(http, cookie, cookie_length);
        dk_http_resource_set_cdn(http, 1);
    }
    int rc = remember_server(cm, &key, r);
    if (rc == 0) rc = zs_list_push(&cm->cdn_resources, r);
    if (rc != 0) {
        dk_cm_keys_forget_server(&cm->known_servers, nullptr, r);
        destroy_server(r);
        return rc;
    }
    dk_cm_create_cdn_pipe(cm, r);
    return 0;
}

// --- peers -----------------------------------------------------------------

int dk_connect_manager_add_peer_resource(DK_CONNECT_MANAGER* cm, int32_t file_index, const char* peer_id,
                                         const uint8_t* gcid, uint64_t file_size, uint8_t capability, uint32_t ip,
                                         uint32_t tcp_port, uint32_t udp_port, uint8_t level, uint8_t from) {
    if (from == DK_PEER_FROM_OTHER_QUERY) return 0;
    // Such peers are kept in cdn_resources, with their own duplicate check and limit, and skip the
    // key maps used below.
    if (from == DK_PEER_FROM_PARTNER_CDN || zs_peer_cap_bit4(capability))
        return dk_connect_manager_add_cdn_peer_resource(cm, file_index, peer_id, gcid, file_size, capability, ip,
                                                        tcp_port, udp_port, level, from);
    const DK_PEER_LAYER* layer = dk_peer_layer_get();
    if (!cm || file_index != DK_FILE_INDEX_SELF || !layer || !peer_id) return 0;
    uint32_t key = 0;
    // The key is built from the peer id, the IP address and the TCP port. The UDP port is not part
    // of it, so a peer that differs only there is a duplicate.
    if (!layer->key_of || layer->key_of(peer_id, 16, ip, tcp_port, &key) != 0) return 0;
    if (in_map(&cm->known_peers, key) || in_map(&cm->removed_peers, key)) return DK_ERR_CM_PEER_KNOWN;
    if (!peers_enabled() || !method_allowed(layer, capability)) return 0;
    if (over_resource_limit(cm)) return 0;
    dk_cm_count_peer(cm->stats, from, capability, 0);
    DK_RESOURCE* r = nullptr;
    if (!layer->resource_create ||
        layer->resource_create(&r, peer_id, gcid, file_size, capability, ip, tcp_port, udp_port, level, from) != 0 ||
        !r)
        return 0;
    // Unlike the server map, this one holds the resource itself and no chain, so each key stands
    // for one peer.
    zs_pair pair{map_key(key), r};
    int rc = zs_map_insert(&cm->known_peers, &pair);
    zs_list* fresh = &cm->lists[DK_CM_NEW_PEERS];
    if (rc == 0) {
        // Starting at the list head means "append" when no lower level is found. With levels 5, 5,
        // 3 in the list, a new 5 goes in front of the 3 and so behind its equals.
        zs_list_node* before = &fresh->head;  // descending level, arrival order within a level
        for (zs_list_node* n = fresh->head.next; n != &fresh->head; n = n->next) {
            if (static_cast<DK_RESOURCE*>(n->data)->level < r->level) {
                before = n;
                break;
            }
        }
        rc = zs_list_insert(fresh, r, before);
        // Without this the map would keep a pointer to the resource that is destroyed just below.
        if (rc != 0) zs_map_erase(&cm->known_peers, map_key(key));
    }
    if (rc != 0) {
        if (layer->resource_destroy) layer->resource_destroy(&r);
        return rc;
    }
    cm->resource_count++;
    dk_cm_coordinator()->resource_count++;
    return 0;
}

int dk_connect_manager_add_cdn_peer_resource(DK_CONNECT_MANAGER* cm, int32_t file_index, const char* peer_id,
                                             const uint8_t* gcid, uint64_t file_size, uint8_t capability,
                                             uint32_t ip, uint32_t tcp_port, uint32_t udp_port, uint8_t level,
                                             uint8_t from) {
    (void)level;
    const DK_PEER_LAYER* layer = dk_peer_layer_get();
    if (!peers_enabled() || !layer) return 0;
    if (!cm || file_index != DK_FILE_INDEX_SELF) return 0;
    if ((int64_t)cm->cdn_resources.size >= cdn_limit()) return 0;
    // Duplicates are found by IP address and TCP port among the peers in this list; server entries
    // are skipped.
    for (zs_list_node* n = cm->cdn_resources.head.next; n != &cm->cdn_resources.head; n = n->next) {
        auto* other = static_cast<DK_RESOURCE*>(n->data);
        uint32_t other_ip = 0, other_port = 0;
        if (other->type == DK_RESOURCE_PEER && layer->get_address &&
            layer->get_address(other, &other_ip, &other_port) == 0 && other_ip == ip && other_port == tcp_port)
            return DK_ERR_CM_PEER_KNOWN;
    }
    const char* id = peer_id;
    // For these two sources the id and capability passed in are replaced by fixed ones, so a null
    // peer_id is acceptable from them. For other sources the null check below ends the call. The
    // statistics then count the replaced capability.
    if (from == DK_PEER_FROM_HUB_CDN || from == DK_PEER_FROM_CALLER) {
        zs_peer_cap_make(&capability, 0, 1, 0, 1, 1, 0, 0);
        id = "0000000000000000";
    }
    if (!id) return 0;
    dk_cm_count_peer(cm->stats, from, capability, 0);
    DK_RESOURCE* r = nullptr;
    if (!layer->resource_create ||
        layer->resource_create(&r, id, gcid, file_size, capability, ip, tcp_port, udp_port, DK_RESOURCE_TOP_LEVEL,
                               from) != 0 ||
        !r)
        return 0;
    dk_resource_set_level(r, DK_RESOURCE_TOP_LEVEL);
    int rc = zs_list_push(&cm->cdn_resources, r);
    if (rc != 0) {
        if (layer->resource_destroy) layer->resource_destroy(&r);
        return rc;
    }
    note_cdn_max(cm);
    // Peers from the caller or a partner get a pipe at once, hub peers only when cdn_mode is set.
    // Others stay in cdn_resources without one.
    if ((from == DK_PEER_FROM_HUB_CDN && cm->cdn_mode) || from == DK_PEER_FROM_CALLER ||
        from == DK_PEER_FROM_PARTNER_CDN)
        dk_cm_create_cdn_pipe(cm, r);
    return 0;
}

// On success the manager's lists hold both peer and pipe. On an error neither has been destroyed
// here, so they remain the caller's to dispose of.
int dk_connect_manager_add_incoming_pipe(DK_CONNECT_MANAGER* cm, int32_t file_index, DK_RESOURCE* peer,
                                         DK_DATA_PIPE* pipe) {
    const DK_CM_SETTINGS* s = dk_cm_settings();
    if (!s->enable_peer_download || !s->enable_p2p_download) return DK_ERR_CM_REFUSED;
    if (!cm) return DK_ERR_CM_NO_FILE_INDEX;
    if (file_index != DK_FILE_INDEX_SELF || !peer || !pipe) return DK_ERR_CM_REFUSED;
    if (over_resource_limit(cm)) return DK_ERR_CM_REFUSED;
    const DK_PEER_LAYER* layer = dk_peer_layer_get();
    if (!layer || !layer->resource_equal) return DK_ERR_CM_REFUSED;

    for (int list : {DK_CM_CONNECTING_PEER_PIPES, DK_CM_PEER_PIPES}) {
        zs_list* pipes = &cm->lists[list];
        for (zs_list_node* n = pipes->head.next; n != &pipes->head; n = n->next) {
            auto* other = static_cast<DK_DATA_PIPE*>(n->data);
            if (!other->resource || layer->resource_equal(other->resource, peer) != 1) continue;
            // A waiting pipe to the same peer gets a new random retry interval below 9, and the
            // incoming pipe is still refused by the next line. Pipes in a state below
            // DK_PIPE_STATE_WAITING do not block the new one.
            if (other->state == DK_PIPE_STATE_WAITING) other->resource->retry_interval = (uint32_t)(zs_rand() % 9);
            if (other->state >= DK_PIPE_STATE_WAITING) return DK_ERR_CM_PEER_CONNECTED;
        }
    }
    // The peer may already be known without a pipe. The incoming resource then replaces the known
    // one, taking over its retry limit, so the same peer is not listed twice.
    for (int list : {DK_CM_NEW_PEERS, DK_CM_IDLE_PEERS, DK_CM_RETRY_PEERS, DK_CM_DISCARD_PEERS}) {
        zs_list* peers = &cm->lists[list];
        for (zs_list_node* n = peers->head.next; n != &peers->head; n = n->next) {
            auto* known = static_cast<DK_RESOURCE*>(n->data);
            if (layer->resource_equal(known, peer) != 1) continue;
            if (layer->resource_update) layer->resource_update(peer, known);
            peer->retry_limit = known->retry_limit;
            // Taken off the list before it is destroyed, so that the list does not point at a
            // freed resource.
            int rc = zs_list_erase(peers, n);
            if (rc != 0) return rc;
            dk_cm_destroy_resource(cm, known);
            // The node is gone, so this list cannot be walked further; the remaining lists are
            // still searched.
            break;
        }
    }
    int rc = zs_list_push(&cm->lists[DK_CM_USED_PEERS], peer);
    if (rc == 0) {
        rc = zs_list_push(&cm->lists[DK_CM_PEER_PIPES], pipe);
        // Undoes the push above. It relies on zs_list_push appending, which makes the peer the
        // last node of the list.
        if (rc != 0) zs_list_erase(&cm->lists[DK_CM_USED_PEERS], cm->lists[DK_CM_USED_PEERS].head.prev);
    }
    if (rc != 0) return rc;
    dk_data_pipe_attach_data_manager(pipe, &cm->interface);
    // Counts and links change only after both pushes have succeeded, so the error paths above have
    // none of them to undo.
    cm->resource_count++;
    cm->pipe_count++;
    peer->pipe_count++;
    pipe->owner = cm->data_manager;
    pipe->resource = peer;
    dk_cm_coordinator()->resource_count++;
    return 0;
}

// --- sources for a kernel task -------------------------------------------

namespace {

DK_TASK* task_of(void* user) { return user ? static_cast<DK_QUERY_CONTEXT*>(user)->task : nullptr; }

// The task's gcid as its data manager holds it, when the task knows it.
bool task_gcid(DK_TASK* task, uint8_t out[20]) {
    // The output holds a gcid only when this returns true; callers must not read it otherwise.
    return task->gcid_known && task->data_manager && dk_data_manager_get_gcid(task->data_manager, out) == 1;
}

}  // namespace

int dk_task_on_server_res(void* user, const char* url, int32_t url_length, const char* ref_url, int32_t ref_length,
                          int32_t is_origin, int32_t from) {
    DK_TASK* task = task_of(user);
    if (!task || !task->connect_manager || task->lan_origin) return 0;
    // Rejects negative lengths before they are cast to unsigned, where they would turn into huge
    // ones.
    if (!url || url_length <= 0) return 0;
    uint32_t ref_len = ref_url && ref_length > 0 ? static_cast<uint32_t>(ref_length) : 0;
    if (!is_origin) {
        // The result is dropped on purpose of the flow: a duplicate or refused server is no error
        // for the query that reported it.
        dk_connect_manager_add_server_resource(task->connect_manager, DK_FILE_INDEX_SELF, url,
                                               static_cast<uint32_t>(url_length), ref_url, ref_len,
                                               static_cast<uint32_t>(from));
        return 0;
    }
    if (task->task_type != 0) return DK_ERR_BAD_TASK_KIND;
    char url_text[DK_URL_MAX] = {};
    char ref_text[DK_URL_MAX] = {};
    // The lengths must be strictly smaller than the buffers. As these are zero-filled, the byte
    // after the copied text is then its terminator.
    if (static_cast<uint32_t>(url_length) >= sizeof url_text || ref_len >= sizeof ref_text) return DK_ERR_BAD_URL;
    std::memcpy(url_text, url, static_cast<uint32_t>(url_length));
    if (ref_len) std::memcpy(ref_text, ref_url, ref_len);
    int rc = dk_data_manager_set_urls(task->data_manager, url_text, ref_text);
    DK_RESOURCE* origin = nullptr;
    if (rc == 0)
        rc = dk_connect_manager_set_origin_resource(task->connect_manager, DK_FILE_INDEX_SELF, url_text,
                                                    static_cast<uint32_t>(url_length), ref_text, ref_len, &origin);
    if (rc != 0) return rc;
    // The origin may be null although rc is 0, when its protocol is switched off; the task then
    // keeps the origin it had.
    if (origin) task->origin = origin;
    return dk_data_manager_set_origin_resource(task->data_manager, origin);
}

int dk_task_on_peer_res(void* user, const char* peer_id, const uint8_t* gcid, uint32_t size_low, uint32_t size_high,
                        uint8_t capability, uint32_t ip, uint16_t tcp_port, uint16_t udp_port, uint8_t level,
                        uint8_t from) {
    DK_TASK* task = task_of(user);
    if (!task || !task->connect_manager) return -1;
    uint8_t own[20];
    // The two halves form one 64-bit size: high 1 and low 0 give 4294967296. The cast has to come
    // before the shift, as shifting a 32-bit value by 32 is undefined.
    uint64_t size = (static_cast<uint64_t>(size_high) << 32) | size_low;
    // Without a gcid the peer is taken to hold this task's file, so gcid and size both come from
    // the data manager and the size passed in is discarded. If the task does not know its gcid
    // yet, the peer is refused.
    if (!gcid) {
        if (!task_gcid(task, own)) return -1;
        gcid = own;
        size = dk_data_manager_get_file_size(task->data_manager);
    }
    return dk_connect_manager_add_peer_resource(task->connect_manager, DK_FILE_INDEX_SELF, peer_id, gcid, size,
                                                capability, ip, tcp_port, udp_port, level, from);
}

int dk_task_add_resource(DK_TASK* task, const DK_TASK_RESOURCE_INFO* info) {
    if (!task || !info || !task->connect_manager) return DK_ERR_BAD_PARAM;
    int rc = 0;
    if (info->kind == DK_TASK_RES_SERVER) {
        if (!info->url || info->url_length == 0) return DK_ERR_BAD_URL;
        rc = dk_connect_manager_add_caller_server_resource(task->connect_manager, info->file_index, info->url,
                                                           info->url_length, info->ref_url,
                                                           info->ref_url ? info->ref_length : 0, info->cookie,
                                                           info->cookie ? info->cookie_length : 0);
    } else {
        uint8_t gcid[20];
        // A peer cannot be added before the gcid is known. It is dropped with result 0 and not
        // kept for later.
        if (!task_gcid(task, gcid)) return 0;
        rc = dk_connect_manager_add_cdn_peer_resource(
            task->connect_manager, info->file_index, info->peer_id, gcid,
            dk_data_manager_get_file_size(task->data_manager), info->capability, info->ip, info->tcp_port,
            info->udp_port, info->level, DK_PEER_FROM_CALLER);
    }
    // Adding the same server twice counts as success. DK_ERR_CM_PEER_KNOWN is not translated and
    // reaches the caller.
    return rc == DK_ERR_CM_SERVER_KNOWN ? 0 : rc;
}

// Only records the state and the error; pipes, timers and the data manager are not stopped here.
void dk_task_set_failed(DK_TASK* task, uint32_t error) {
    task->state = DK_TASK_FAILED;
    task->error_code = error;
}

// Tasks of another type, or without a data manager, answer 0.
int dk_task_is_no_disk(DK_TASK* task) {
    return task->task_type == 0 && task->data_manager ? static_cast<int>(dk_data_manager_is_play_only(task->data_manager))
                                                       : 0;
}

int dk_task_is_vod_block_align(DK_TASK* task) {
    return task->task_type == 0 && task->data_manager
               ? static_cast<int>(dk_data_manager_get_block_align(task->data_manager))
               : 0;
}

// Points into the task itself, so it must not be freed or used after the task is gone.
DK_HUB_STATS* dk_task_get_hub_stat(DK_TASK* task) { return &task->hub_stats; }
