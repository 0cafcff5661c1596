#include "manager/em_member.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "manager/em_engine.h"
#include "manager/em_fetch.h"
#include "manager/em_settings.h"
#include "manager/em_thread.h"
#include "manager/links/bignum.h"
#include "platform/zs_codec.h"
#include "platform/zs_digest.h"
#include "platform/zs_file.h"
#include "platform/zs_identity.h"
#include "platform/zs_inet.h"
#include "platform/zs_memory.h"
#include "platform/zs_platform.h"
#include "platform/zs_result.h"
#include "platform/zs_thread.h"

namespace {

// A text field of a reply: bytes and count.
template <uint32_t N>
struct text {
    char bytes[N];
    uint32_t length;
};

struct server_list {
    uint32_t count;  // 1 + the entries of the last query
    uint32_t index;  // 0: the configured host
    DXE_MEMBER_SERVER entry[EM_MEMBER_MAX_SERVERS + 1];
};

struct session {
    uint64_t user_id;
    text<64> user_name;
    uint64_t account;
    uint8_t name_kind;
    text<256> session_id;
    text<512> jump_key;
    text<128> picture_url;
    text<64> nickname;
    uint32_t growth;
    uint8_t member_level;
    uint32_t level_extra;
    uint8_t isvip, isyear;
    uint32_t vas_flag, uservas, level, grow, payid;
    char payname[64];
    char expire[32];
    uint8_t autodeduct, remind;
    uint32_t daily;
    uint32_t rights_type;
    char rights_expiry[32];
    char picture_name[64];
};

enum exchange_kind { X_LOGIN, X_USER_INFO, X_QUERY_LOGIN, X_QUERY_VIP, X_VIP, X_RIGHTS, X_PICTURE, X_PING, X_LOGOUT };

// One POST or GET in flight: its URL, body and reply buffer live here until
// its completion ran. generation ties it to the login it belongs to.
struct exchange {
    exchange_kind kind;
    uint32_t generation;
    char url[1200];
    uint8_t body[EM_MEMBER_BUFFER];
    uint8_t reply[EM_MEMBER_BUFFER];
};

struct config {
    char main_host[256];
    uint32_t main_port;
    char portal_host[256];
    uint32_t portal_port;
    char vip_main_host[256];
    uint32_t vip_main_port;
    char vip_portal_host[256];
    uint32_t vip_portal_port;
    char vip_info_host[256];
    uint32_t vip_info_port;
    char rights_host[256];
    char modulus[64];
};

struct context {
    int initialised;
    uint32_t state;
    uint32_t phase;
    uint32_t generation;  // raised by every login, logout and uninit
    DXE_MEMBER_CALLBACK callback;
    char version[64];
    config cfg;
    server_list login_servers;
    server_list vip_servers;
    char user_name[64];
    uint32_t user_name_len;
    char digest[65];
    uint32_t digest_len;
    char peer_id[17];
    session s;
    uint32_t ping_timer;
    uint64_t ping_user_id;
    text<256> ping_session_id;
    DXE_MEMBER_INFO info;
    char picture_dir[512];
    uint32_t pending_steps;  // completion waits for the VIP/rights chain only
};

context g;
uint32_t g_sequence = 0;  // process-wide command counter

const char* const kStateNames[] = {"idle", "logging in", "logged in", "logged out", "ended"};

void set_state(uint32_t state) {
    if (state < sizeof(kStateNames) / sizeof(kStateNames[0])) g.state = state;
}

void wipe(void* p, size_t n) {
    volatile uint8_t* b = static_cast<volatile uint8_t*>(p);
    while (n-- > 0) *b++ = 0;
}

void report(int event, int code) {
    if (g.callback != nullptr) g.callback(event, code);
}

// Copies at most cap - 1 bytes, cut back to a UTF-8 boundary, with a NUL.
uint32_t copy_cut(char* out, uint32_t cap, const uint8_t* bytes, uint32_t length) {
    uint32_t n = length < cap ? length : cap - 1;
    if (n < length) {
        while (n > 0 && (bytes[n] & 0xC0) == 0x80) --n;
    }
    std::memcpy(out, bytes, n);
    out[n] = '\0';
    return n;
}

// Reply reading ----------------------------------------------------------------------------

struct reader {
    uint8_t* p;
    int32_t n;
    int bad;
    uint8_t u8() {
        int8_t v = 0;
        if (bad == 0 && zs_get_int8(&p, &n, &v) != 0) bad = 1;
        return static_cast<uint8_t>(v);
    }
    uint16_t u16() {
        int16_t v = 0;
        if (bad == 0 && zs_get_int16(&p, &n, &v) != 0) bad = 1;
        return static_cast<uint16_t>(v);
    }
    uint32_t u32() {
        int32_t v = 0;
        if (bad == 0 && zs_get_int32(&p, &n, &v) != 0) bad = 1;
        return static_cast<uint32_t>(v);
    }
    uint64_t u64() {
        int64_t v = 0;
        if (bad == 0 && zs_get_int64(&p, &n, &v) != 0) bad = 1;
        return static_cast<uint64_t>(v);
    }
    // A text field into out (cap bytes with the NUL); its kept length.
    uint32_t txt(char* out, uint32_t cap) {
        out[0] = '\0';
        uint32_t length = u32();
        if (bad != 0) return 0;
        if (length > static_cast<uint32_t>(n)) {
            bad = 1;
            return 0;
        }
        uint32_t kept = copy_cut(out, cap, p, length);
        p += length;
        n -= static_cast<int32_t>(length);
        return kept;
    }
    template <uint32_t N>
    void txt(text<N>* t) {
        t->length = txt(t->bytes, N);
    }
};

reader open_reply(const uint8_t* reply, uint32_t length) {
    reader r = {const_cast<uint8_t*>(reply), static_cast<int32_t>(length > EM_MEMBER_BUFFER ? EM_MEMBER_BUFFER : length), 0};
    if (r.n < EM_MEMBER_HEADER) {
        r.bad = 1;
    } else {
        r.p += EM_MEMBER_HEADER;
        r.n -= EM_MEMBER_HEADER;
    }
    return r;
}

int parse_login(const uint8_t* reply, uint32_t length, session* s) {
    reader r = open_reply(reply, length);
    r.u16();
    uint8_t result = r.u8();
    if (r.bad != 0) return DXE_ERR_SHORT_REPLY;
    if (result != 0) return result;
    s->user_id = r.u64();
    r.txt(&s->user_name);
    s->account = r.u64();
    s->name_kind = r.u8();
    r.txt(&s->session_id);
    r.txt(&s->jump_key);
    r.txt(&s->picture_url);
    return r.bad != 0 ? DXE_ERR_SHORT_REPLY : 0;
}

int parse_user_info(const uint8_t* reply, uint32_t length, session* s) {
    reader r = open_reply(reply, length);
    r.u16();
    uint8_t result = r.u8();
    if (r.bad != 0) return DXE_ERR_SHORT_REPLY;
    if (result != 0) return result;
    r.txt(&s->nickname);
    s->growth = r.u32();
    s->member_level = r.u8();
    s->level_extra = r.u32();
    char skip[64];
    r.u8();
    r.txt(skip, 32);
    r.txt(skip, 32);
    r.txt(skip, 32);
    r.u8();
    r.u8();
    r.u32();
    r.u32();
    r.txt(skip, 64);
    return r.bad != 0 ? DXE_ERR_SHORT_REPLY : 0;
}

// The kick value, or a negative code / server result in *result.
int parse_ping(const uint8_t* reply, uint32_t length, int* result) {
    reader r = open_reply(reply, length);
    r.u16();
    uint8_t code = r.u8();
    if (r.bad != 0) {
        *result = DXE_ERR_SHORT_REPLY;
        return 0;
    }
    *result = code;
    if (code != 0) return 0;
    r.u64();
    r.u8();
    char kept[33];
    r.txt(kept, sizeof kept);
    uint8_t kick = r.u8();
    if (r.bad != 0) {
        *result = DXE_ERR_SHORT_REPLY;
        return 0;
    }
    return kick;
}

bool is_unicast(uint32_t ip_network_order) {
    uint32_t host = zs_ntohl(ip_network_order);
    if (host == 0 || host == 0xFFFFFFFFu) return false;
    return (host >> 28) != 0xE;  // 224.0.0.0/4
}

// Commands ---------------------------------------------------------------------------------

struct writer {
    uint8_t* p;
    int32_t n;
    int bad;
    void u8(uint8_t v) {
        if (bad == 0 && zs_set_int8(&p, &n, static_cast<int8_t>(v)) != 0) bad = ZS_ERR_CODEC_SHORT;
    }
    void u16(uint16_t v) {
        if (bad == 0 && zs_set_int16(&p, &n, static_cast<int16_t>(v)) != 0) bad = ZS_ERR_CODEC_SHORT;
    }
    void u32(uint32_t v) {
        if (bad == 0 && zs_set_int32(&p, &n, static_cast<int32_t>(v)) != 0) bad = ZS_ERR_CODEC_SHORT;
    }
    void u64(uint64_t v) {
        if (bad == 0 && zs_set_int64(&p, &n, static_cast<int64_t>(v)) != 0) bad = ZS_ERR_CODEC_SHORT;
    }
    void txt(const char* t, uint32_t length) {
        if (bad != 0) return;
        if (length == 0) {
            bad = DXE_ERR_INVALID_ARG;
            return;
        }
        u32(length);
        if (bad == 0 && zs_set_bytes(&p, &n, t, static_cast<int32_t>(length)) != 0) bad = ZS_ERR_CODEC_SHORT;
    }
    void txt(const char* t) { txt(t, static_cast<uint32_t>(std::strlen(t))); }
};

writer open_command(uint8_t* body) {
    writer w = {body, EM_MEMBER_BUFFER, 0};
    w.u32(100);
    w.u32(0);  // sequence, set when the command is done
    w.u32(0);  // length
    w.u32(0);
    w.u16(0);
    return w;
}

// Closes the header; the command's length, or the codec's code.
int close_command(writer* w, uint8_t* body, uint32_t* out_length) {
    if (w->bad != 0) return w->bad;
    uint32_t total = EM_MEMBER_BUFFER - static_cast<uint32_t>(w->n);
    uint8_t* p = body + 4;
    int32_t n = 8;
    zs_set_int32(&p, &n, static_cast<int32_t>(++g_sequence));
    zs_set_int32(&p, &n, static_cast<int32_t>(total - 12));
    *out_length = total;
    return 0;
}

int build_session_command(uint8_t* body, uint16_t command, uint8_t kind, uint64_t user_id, const text<256>& sid,
                          uint32_t* out_length) {
    writer w = open_command(body);
    w.u16(command);
    w.u64(user_id);
    w.txt(sid.bytes, sid.length);
    w.u8(kind);
    w.txt(g.version);
    return close_command(&w, body, out_length);
}

int build_login(uint8_t* body, uint32_t* out_length) {
    char inner[33];
    dxe_member_md5_hex(g.digest, g.digest_len, inner);
    char protected_password[65];
    uint32_t seed = 0;
    zs_time(&seed);
    int result = dxe_member_rsa_hex(g.digest, g.digest_len, g.cfg.modulus, seed, protected_password);
    if (result == 0) {
        writer w = open_command(body);
        w.u16(DXE_MEMBER_CMD_LOGIN);
        w.txt(g.user_name, g.user_name_len);
        w.u8(0);
        w.u32(0);
        w.u8(EM_MEMBER_BUSINESS_TYPE);
        w.txt(g.version);
        w.txt(protected_password, 64);
        w.txt(g.peer_id, 16);
        w.txt(inner, 32);
        result = close_command(&w, body, out_length);
    }
    wipe(inner, sizeof inner);
    wipe(protected_password, sizeof protected_password);
    return result;
}

int build_query(uint8_t* body, const char* host, uint32_t kind, uint32_t* out_length) {
    writer w = open_command(body);
    w.u16(DXE_MEMBER_CMD_QUERY_SERVERS);
    w.u8(4);
    w.txt(g.version);
    w.txt(host);
    w.txt("0.0.0.0");
    w.u16(0);
    w.u32(kind);
    return close_command(&w, body, out_length);
}

// Exchanges --------------------------------------------------------------------------------

int on_reply(void* user_data, int result, void* reply, uint32_t bytes, const DK_HTTP_RESPONSE_INFO*, void*);

exchange* new_exchange(exchange_kind kind) {
    void* block = nullptr;
    if (zs_malloc(sizeof(exchange), &block) != 0 || block == nullptr) return nullptr;
    exchange* x = static_cast<exchange*>(block);
    x->kind = kind;
    x->generation = g.generation;
    x->url[0] = '\0';
    return x;
}

void free_exchange(exchange* x) {
    wipe(x, sizeof(exchange));  // the body and the URL carry the session id
    zs_free(x);
}

// Starts x; on failure x is freed and -105 returned.
int start_exchange(exchange* x, int post, uint32_t body_length, const char* dir, const char* name) {
    DXE_FETCH_REQUEST req = {};
    req.url = x->url;
    req.url_len = static_cast<uint32_t>(std::strlen(x->url));
    req.callback = on_reply;
    req.user_data = x;
    if (name != nullptr) {
        req.to_file = 1;
        req.dir_len = static_cast<uint32_t>(std::strlen(dir));
        std::memcpy(req.dir, dir, req.dir_len);
        req.name_len = static_cast<uint32_t>(std::strlen(name));
        std::memcpy(req.name, name, req.name_len);
    } else {
        req.reply_buf = x->reply;
        req.reply_size = EM_MEMBER_BUFFER;
    }
    int result;
    if (post != 0) {
        req.body = x->body;
        req.body_len = body_length;
        req.timeout = EM_MEMBER_POST_TIMEOUT_S;
        result = em_fetch_post(&req);
    } else {
        result = em_fetch_get(&req);
    }
    if (result != 0) {
        free_exchange(x);
        return DXE_ERR_MEMBER_SEND;
    }
    return 0;
}

void host_url(char* url, const char* host, uint32_t port) {
    std::snprintf(url, 1200, "http://%s:%u", host, port);
}

void server_url(char* url, const server_list& list) {
    if (list.index == 0) {
        host_url(url, g.cfg.main_host, g.cfg.main_port);
        return;
    }
    char dotted[32];
    zs_inet_ntoa(list.entry[list.index].ip, dotted, sizeof dotted);
    host_url(url, dotted, list.entry[list.index].port);
}

// Sends a command of the login chain to the current login server.
int send_member_command(exchange_kind kind) {
    if (g.login_servers.index >= g.login_servers.count) return DXE_ERR_MEMBER_NO_SERVER;
    exchange* x = new_exchange(kind);
    if (x == nullptr) return DXE_ERR_MEMBER_SEND;
    uint32_t length = 0;
    int result;
    switch (kind) {
        case X_LOGIN: result = build_login(x->body, &length); break;
        case X_USER_INFO: result = build_session_command(x->body, DXE_MEMBER_CMD_USER_INFO, 9, g.s.user_id, g.s.session_id, &length); break;
        case X_PING: result = build_session_command(x->body, DXE_MEMBER_CMD_PING, 9, g.ping_user_id, g.ping_session_id, &length); break;
        default: result = build_session_command(x->body, DXE_MEMBER_CMD_LOGOUT, 4, g.ping_user_id, g.ping_session_id, &length); break;
    }
    if (result != 0) {
        free_exchange(x);
        return result;
    }
    server_url(x->url, g.login_servers);
    return start_exchange(x, 1, length, nullptr, nullptr);
}

int send_query(exchange_kind kind) {
    exchange* x = new_exchange(kind);
    if (x == nullptr) return DXE_ERR_MEMBER_SEND;
    uint32_t length = 0;
    int vip = kind == X_QUERY_VIP;
    int result = build_query(x->body, vip ? g.cfg.vip_main_host : g.cfg.main_host, vip ? 4 : 3, &length);
    if (result != 0) {
        free_exchange(x);
        return result;
    }
    if (vip) host_url(x->url, g.cfg.vip_portal_host, g.cfg.vip_portal_port);
    else host_url(x->url, g.cfg.portal_host, g.cfg.portal_port);
    return start_exchange(x, 1, length, nullptr, nullptr);
}

int send_vip_get() {
    exchange* x = new_exchange(X_VIP);
    if (x == nullptr) return DXE_ERR_MEMBER_SEND;
    std::snprintf(x->url, sizeof x->url, "http://%s:%u/cache?userid=%llu&secure=false&sessionid=%s", g.cfg.vip_info_host,
                  g.cfg.vip_info_port, static_cast<unsigned long long>(g.s.user_id), g.s.session_id.bytes);
    return start_exchange(x, 0, 0, nullptr, nullptr);
}

int send_rights_get() {
    exchange* x = new_exchange(X_RIGHTS);
    if (x == nullptr) return DXE_ERR_MEMBER_SEND;
    std::snprintf(x->url, sizeof x->url, "http://%s/fufei_gate/getUserMovieInfoById?userid=%llu", g.cfg.rights_host,
                  static_cast<unsigned long long>(g.s.user_id));
    return start_exchange(x, 0, 0, nullptr, nullptr);
}

void picture_name(char* out, uint32_t size, int tmp) {
    std::snprintf(out, size, "%llu.jpg%s", static_cast<unsigned long long>(g.s.user_id), tmp ? ".tmp" : "");
}

int send_picture_get() {
    if (g.picture_dir[0] == '\0') return DXE_ERR_MEMBER_NO_PICTURE_DIR;
    if (g.s.picture_url.length == 0) return DXE_ERR_MEMBER_SEND;
    exchange* x = new_exchange(X_PICTURE);
    if (x == nullptr) return DXE_ERR_MEMBER_SEND;
    std::snprintf(x->url, sizeof x->url, "%s", g.s.picture_url.bytes);
    char name[64];
    picture_name(name, sizeof name, 1);
    return start_exchange(x, 0, 0, g.picture_dir, name);
}

// Login chain ------------------------------------------------------------------------------

void publish() {
    DXE_MEMBER_INFO& i = g.info;
    std::memset(&i, 0, sizeof i);
    const session& s = g.s;
    i.isvip = s.isvip;
    i.isyear = s.isyear;
    i.vas_flag = s.vas_flag;
    i.user_id = s.user_id;
    i.username_is_number = s.name_kind == 1 ? 0 : 1;
    if (i.username_is_number == 0) std::memcpy(i.username, s.user_name.bytes, s.user_name.length);
    else std::snprintf(i.username, sizeof i.username, "%llu", static_cast<unsigned long long>(s.account));
    std::memcpy(i.nickname, s.nickname.bytes, s.nickname.length);
    std::snprintf(i.level_title, sizeof i.level_title, "%s", em_member_level_title(s.member_level));
    i.member_level = s.member_level;
    i.viprank = static_cast<uint16_t>(s.level);
    std::memcpy(i.expire, s.expire, sizeof i.expire);
    i.growth = s.growth;
    i.next_level_growth = em_member_next_level_growth(s.member_level);
    i.level_extra = s.level_extra;
    i.days_to_next_level = em_member_days_to_next_level(s.growth, s.level);
    std::snprintf(i.picture_path, sizeof i.picture_path, "%s%s", g.picture_dir, s.picture_name);
    i.session_id_len = copy_cut(i.session_id, sizeof i.session_id, reinterpret_cast<const uint8_t*>(s.session_id.bytes),
                                s.session_id.length);
    i.jumpkey_len = copy_cut(i.jumpkey, sizeof i.jumpkey, reinterpret_cast<const uint8_t*>(s.jump_key.bytes),
                             s.jump_key.length);
    i.rights_type = s.rights_type;
}

void fail_login(int code) {
    ++g.generation;
    g.phase = 0;
    set_state(4);
    wipe(&g.s, sizeof g.s);
    wipe(g.digest, sizeof g.digest);
    report(DXE_MEMBER_EVENT_LOGIN_FAILED, code);
}

int on_ping_timer(zs_device_op*, int result, int, uint32_t, uint32_t msg_id);

void complete_login() {
    g.phase = 2;
    set_state(2);
    wipe(g.digest, sizeof g.digest);
    publish();
    g.ping_user_id = g.s.user_id;
    g.ping_session_id = g.s.session_id;
    report(DXE_MEMBER_EVENT_LOGGED_IN, 0);
    if (g.state == 2 && g.ping_timer == 0) {
        em_start_timer(on_ping_timer, -1, EM_MEMBER_PING_MS, 0, &g.ping_user_id, &g.ping_timer);
    }
}

// The next server of list (its first use asks for the list with query);
// a used-up list starts over and fails the login.
void walk_servers(server_list& l, exchange_kind query, int (*send_next)()) {
    int result;
    if (l.count == 1 && l.index == 0) {
        result = send_query(query);
    } else {
        ++l.index;
        if (l.index >= l.count) {
            l.count = 1;
            l.index = 0;
            fail_login(DXE_ERR_MEMBER_NO_SERVER);
            return;
        }
        result = send_next();
    }
    if (result != 0) fail_login(result);
}

// Step 6: the next login server, or the login-server query.
void walk_login_servers() {
    walk_servers(g.login_servers, X_QUERY_LOGIN, [] { return send_member_command(X_LOGIN); });
}

void walk_vip_servers() { walk_servers(g.vip_servers, X_QUERY_VIP, send_vip_get); }

void read_vip(const char* reply, uint32_t length) {
    char v[64];
    if (em_member_vip_value(reply, length, "ret", v) && std::atoi(v) != 0) {
        fail_login(std::atoi(v));
        return;
    }
    session& s = g.s;
    struct { const char* key; uint32_t* out; } words[] = {{"uservas", &s.uservas}, {"level", &s.level},
                                                         {"grow", &s.grow}, {"payid", &s.payid}, {"daily", &s.daily}};
    for (auto& w : words)
        if (em_member_vip_value(reply, length, w.key, v)) *w.out = static_cast<uint32_t>(std::atoi(v));
    struct { const char* key; uint8_t* out; } bytes[] = {{"isvip", &s.isvip}, {"isyear", &s.isyear},
                                                        {"autodeduct", &s.autodeduct}, {"remind", &s.remind}};
    for (auto& b : bytes)
        if (em_member_vip_value(reply, length, b.key, v)) *b.out = static_cast<uint8_t>(std::atoi(v));
    if (em_member_vip_value(reply, length, "payname", v)) copy_cut(s.payname, sizeof s.payname, reinterpret_cast<uint8_t*>(v), static_cast<uint32_t>(std::strlen(v)));
    if (em_member_vip_value(reply, length, "expire", v)) copy_cut(s.expire, sizeof s.expire, reinterpret_cast<uint8_t*>(v), static_cast<uint32_t>(std::strlen(v)));
    if (s.isvip == 1 && em_member_vip_value(reply, length, "vas_type", v)) s.vas_flag = std::atoi(v) == 3 ? 1 : 0;
    if (send_rights_get() != 0) complete_login();
}

void read_rights(int result, const char* reply, uint32_t length) {
    g.s.rights_type = 0;
    if (result == 0) em_member_read_rights(reply, length, &g.s.rights_type, g.s.rights_expiry);
    complete_login();
}

void picture_stored() {
    char from[1100], to[1100], name[64];
    picture_name(name, sizeof name, 1);
    std::snprintf(from, sizeof from, "%s%s", g.picture_dir, name);
    picture_name(name, sizeof name, 0);
    std::snprintf(to, sizeof to, "%s%s", g.picture_dir, name);
    std::remove(to);
    if (std::rename(from, to) != 0) return;
    std::snprintf(g.s.picture_name, sizeof g.s.picture_name, "%s", name);
    std::snprintf(g.info.picture_path, sizeof g.info.picture_path, "%s%s", g.picture_dir, name);
    report(DXE_MEMBER_EVENT_PICTURE_READY, 0);
}

void read_servers(server_list* list, const uint8_t* reply, uint32_t length, int* result) {
    uint32_t count = 0;
    *result = em_member_parse_servers(reply, length, list->entry + 1, &count);
    if (*result == 0 && count == 0) *result = DXE_ERR_MEMBER_NO_SERVER;
    if (*result != 0) return;
    list->count = count + 1;
    list->index = 1;
}

void end_session(int event, int code) {
    ++g.generation;
    g.phase = 0;
    set_state(4);
    em_cancel_timer(g.ping_timer);
    g.ping_timer = 0;
    wipe(&g.s, sizeof g.s);
    wipe(&g.ping_session_id, sizeof g.ping_session_id);
    std::memset(&g.info, 0, sizeof g.info);
    report(event, code);
}

void on_ping_reply(int result, const uint8_t* reply, uint32_t bytes) {
    if (g.state != 2) return;
    g.phase = 2;
    if (result != 0) return;
    int code = 0;
    int kick = parse_ping(reply, bytes, &code);
    if (code != 0) return;
    const DXE_MEMBER_SERVER& e = g.login_servers.entry[g.login_servers.index];
    std::printf("\ninterface_ping_resp, state=%u, srv_index=%u, addr=%u:%u, error_code=%u, kick=%u, uid=%llu\n", 3u,
                g.login_servers.index, g.login_servers.index == 0 ? 0u : e.ip,
                g.login_servers.index == 0 ? 0u : e.port, 0u, static_cast<unsigned>(kick),
                static_cast<unsigned long long>(g.ping_user_id));
    std::fflush(stdout);
    if (kick == 1) end_session(DXE_MEMBER_EVENT_SESSION_ENDED, DXE_ERR_MEMBER_SESSION_ENDED);
    else if (kick == 2) end_session(DXE_MEMBER_EVENT_KICKED, DXE_ERR_MEMBER_KICKED);
}

void handle(exchange* x, int result, uint32_t bytes) {
    if (x->kind == X_LOGOUT) {
        if (g.state == 3) g.phase = 0;
        return;
    }
    if (x->kind == X_PING) {
        on_ping_reply(result, x->reply, bytes);
        return;
    }
    if (x->generation != g.generation) return;  // a reply of an earlier login
    if (x->kind == X_PICTURE) {
        if (result == 0) picture_stored();
        return;
    }
    if (g.state != 1) return;
    int code;
    switch (x->kind) {
        case X_LOGIN:
            if (result != 0) return walk_login_servers();
            code = parse_login(x->reply, bytes, &g.s);
            if (code == 6 || code == 8) return walk_login_servers();
            if (code != 0) return fail_login(code);
            code = send_member_command(X_USER_INFO);
            if (code != 0) fail_login(code);
            return;
        case X_USER_INFO:
            if (result != 0) return walk_login_servers();
            code = parse_user_info(x->reply, bytes, &g.s);
            if (code == 6 || code == 8) return walk_login_servers();
            if (code != 0) return fail_login(code);
            code = send_vip_get();
            if (code != 0) return fail_login(code);
            send_picture_get();
            return;
        case X_QUERY_LOGIN:
            if (result != 0) return fail_login(DXE_ERR_MEMBER_NO_SERVER);
            read_servers(&g.login_servers, x->reply, bytes, &code);
            if (code != 0) return fail_login(code);
            code = send_member_command(X_LOGIN);
            if (code != 0) fail_login(code);
            return;
        case X_QUERY_VIP:
            if (result != 0) return fail_login(DXE_ERR_MEMBER_NO_SERVER);
            read_servers(&g.vip_servers, x->reply, bytes, &code);
            if (code != 0) return fail_login(code);
            code = send_vip_get();
            if (code != 0) fail_login(code);
            return;
        case X_VIP:
            if (result != 0) return walk_vip_servers();
            return read_vip(reinterpret_cast<const char*>(x->reply), bytes);
        case X_RIGHTS:
            return read_rights(result, reinterpret_cast<const char*>(x->reply), bytes);
        default:
            return;
    }
}

int on_reply(void* user_data, int result, void*, uint32_t bytes, const DK_HTTP_RESPONSE_INFO*, void*) {
    exchange* x = static_cast<exchange*>(user_data);
    if (bytes > EM_MEMBER_BUFFER) bytes = EM_MEMBER_BUFFER;
    if (g.initialised != 0) handle(x, result, bytes);
    free_exchange(x);
    return 0;
}

int on_ping_timer(zs_device_op*, int result, int, uint32_t, uint32_t msg_id) {
    if (result != EM_RESULT_TIMER) return 0;
    if (g.initialised == 0 || g.state != 2) {
        em_cancel_timer(msg_id);
        if (g.ping_timer == msg_id) g.ping_timer = 0;
        return 0;
    }
    em_member_ping();
    return 0;
}

void read_host(const char* key, char* out, uint32_t size, const char* fallback) {
    char value[1024] = {};
    if (em_settings_get_str(key, value) == 0 && value[0] != '\0') std::snprintf(out, size, "%s", value);
    else std::snprintf(out, size, "%s", fallback);
}

void read_port(const char* key, uint32_t* out, uint32_t fallback) {
    uint32_t value = 0;
    *out = em_settings_get_int(key, &value) == 0 && value > 0 && value <= 65535 ? value : fallback;
}

const char kDefaultPortal[] = "portal.member.invalid";

void read_config(config* c) {
    read_host("member.main_server_host", c->main_host, sizeof c->main_host, "login.member.invalid");
    read_port("member.main_server_port", &c->main_port, 80);
    read_host("member.portal_server_host", c->portal_host, sizeof c->portal_host, kDefaultPortal);
    read_port("member.portal_server_port", &c->portal_port, 80);
    read_host("member.vip_main_server_host", c->vip_main_host, sizeof c->vip_main_host, "vip.member.invalid");
    read_port("member.vip_main_server_port", &c->vip_main_port, 8001);
    read_host("member.vip_portal_server_host", c->vip_portal_host, sizeof c->vip_portal_host, kDefaultPortal);
    read_port("member.vip_portal_server_port", &c->vip_portal_port, 80);
    read_host("member.vip_info_host", c->vip_info_host, sizeof c->vip_info_host, "vipinfo.member.invalid");
    read_port("member.vip_info_port", &c->vip_info_port, 8001);
    read_host("member.rights_host", c->rights_host, sizeof c->rights_host, "rights.member.invalid");
    read_host("member.rsa_modulus", c->modulus, sizeof c->modulus, "D6C0F5A13E9B7F2C8A4D1E6B3F7C9A5D");
}

}  // namespace

// Codec helpers ----------------------------------------------------------------------------

int dxe_member_md5_hex(const void* data, uint32_t length, char out[33]) {
    if (out == nullptr || (data == nullptr && length != 0)) return DXE_ERR_INVALID_ARG;
    zs_md5_ctx ctx;
    uint8_t digest[16];
    zs_md5_init(&ctx);
    if (length != 0) zs_md5_update(&ctx, static_cast<const uint8_t*>(data), length);
    zs_md5_final(&ctx, digest);
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 15];
    }
    out[32] = '\0';
    wipe(&ctx, sizeof ctx);
    return 0;
}

int dxe_member_rsa_hex(const char* digest, uint32_t length, const char* modulus_hex, uint32_t seed, char out[65]) {
    if (digest == nullptr || modulus_hex == nullptr || out == nullptr) return DXE_ERR_INVALID_ARG;
    char d[33];
    int result = dxe_member_md5_hex(digest, length, d);
    if (result != 0) return result;
    std::srand(seed);
    char r[16];
    for (char& c : r) c = "0123456789ABCDEF"[std::rand() % 16];
    bignum n, e, m, c;
    bignum_from_hex(&n, modulus_hex, static_cast<uint32_t>(std::strlen(modulus_hex)));
    bignum_from_hex(&e, "10001", 5);
    for (int block = 0; block < 2 && result == 0; ++block) {
        char plain[24];
        std::memcpy(plain, d + 16 * block, 16);
        std::memcpy(plain + 16, r + 8 * block, 8);
        bignum_from_hex(&m, plain, 24);
        result = bignum_mod_exp(&c, &m, &e, &n);
        char digits[48];
        if (result == 0 && bignum_to_hex(&c, digits, sizeof digits) == 0) {
            uint32_t len = static_cast<uint32_t>(std::strlen(digits));
            if (len > 32) {
                result = DXE_ERR_INVALID_ARG;  // a modulus longer than 128 bits
            } else {
                std::memset(out + 32 * block, '0', 32 - len);
                std::memcpy(out + 32 * block + 32 - len, digits, len);
            }
        } else if (result == 0) {
            result = DXE_ERR_INVALID_ARG;
        }
        wipe(plain, sizeof plain);
        wipe(&m, sizeof m);
    }
    out[64] = '\0';
    wipe(d, sizeof d);
    return result;
}

uint32_t em_member_next_level_growth(uint32_t level) {
    uint32_t k = level + 1;
    return level >= 55 ? 99999999u : 50u * k * (k + 3);
}

uint32_t em_member_days_to_next_level(uint32_t growth, uint32_t viprank) {
    uint32_t target = 99999999u;
    for (uint32_t k = 1; k <= 55; ++k) {
        uint32_t threshold = 50u * k * (k + 3);
        if (threshold > growth) {
            target = threshold;
            break;
        }
    }
    uint32_t rate = viprank <= 6 ? 70 + 10 * viprank : 140;
    return (target - growth + rate - 1) / rate;
}

const char* em_member_level_title(uint32_t level) {
    static const struct { uint32_t from; const char* title; } kTitles[] = {
        {55, "联军司令"}, {48, "大元帅"}, {42, "元帅"}, {36, "大将"}, {32, "上将"}, {16, "中将"}, {12, "少将"},
        {8, "大校"}, {7, "上校"}, {6, "中校"}, {5, "少校"}, {4, "上尉"}, {3, "中尉"}, {2, "少尉"}, {1, "列兵"}};
    for (const auto& t : kTitles)
        if (level >= t.from) return t.title;
    return "";  // level 0 has no title
}

int em_member_parse_servers(const uint8_t* reply, uint32_t length, DXE_MEMBER_SERVER* out, uint32_t* out_count) {
    *out_count = 0;
    reader r = open_reply(reply, length);
    r.u16();
    uint32_t count = r.u32();
    if (r.bad != 0) return DXE_ERR_SHORT_REPLY;
    if (count > EM_MEMBER_MAX_SERVERS) count = EM_MEMBER_MAX_SERVERS;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        char dotted[32];
        r.txt(dotted, sizeof dotted);
        uint16_t port = r.u16();
        if (r.bad != 0) return DXE_ERR_SHORT_REPLY;
        uint32_t ip = 0;
        if (std::strcmp(dotted, "255.255.255.255") == 0) continue;  // broadcast: refused like any non-unicast
        if (zs_inet_aton(dotted, &ip) != 0) return ZS_ERR_NOT_IPV4;
        if (!is_unicast(ip) || port == 0) continue;
        out[kept].ip = ip;
        out[kept].port = port;
        ++kept;
    }
    *out_count = kept;
    return 0;
}

void em_member_read_rights(const char* reply, uint32_t length, uint32_t* type, char expiry[32]) {
    cJSON* root = cJSON_ParseWithLength(reply, length);
    const cJSON* rtn = cJSON_GetObjectItemCaseSensitive(root, "rtn");
    const cJSON* kind = cJSON_GetObjectItemCaseSensitive(root, "opalintype");
    if (cJSON_IsString(rtn) && rtn->valuestring[0] == '0' && cJSON_IsString(kind)) {
        *type = static_cast<uint32_t>(std::atoi(kind->valuestring));
        const cJSON* date = cJSON_GetObjectItemCaseSensitive(root, "OpalinExpireDate");
        if (*type != 0 && cJSON_IsString(date) && std::strlen(date->valuestring) < 32)
            std::snprintf(expiry, 32, "%s", date->valuestring);
    }
    cJSON_Delete(root);
}

int em_member_vip_value(const char* reply, uint32_t length, const char* key, char value[64]) {
    value[0] = '\0';
    size_t key_length = std::strlen(key);
    uint32_t start = 0;
    while (start <= length) {
        uint32_t end = start;
        while (end < length && reply[end] != '&') ++end;
        if (end - start > key_length && std::memcmp(reply + start, key, key_length) == 0 &&
            reply[start + key_length] == '=') {
            uint32_t from = start + static_cast<uint32_t>(key_length) + 1;
            copy_cut(value, 64, reinterpret_cast<const uint8_t*>(reply + from), end - from);
            return 1;
        }
        start = end + 1;
    }
    return 0;
}

void em_member_parse_all(const uint8_t* reply, uint32_t length) {
    session s = {};
    int code = 0;
    DXE_MEMBER_SERVER servers[EM_MEMBER_MAX_SERVERS];
    uint32_t count = 0;
    parse_login(reply, length, &s);
    parse_user_info(reply, length, &s);
    parse_ping(reply, length, &code);
    em_member_parse_servers(reply, length, servers, &count);
    char v[64];
    em_member_vip_value(reinterpret_cast<const char*>(reply), length, "ret", v);
    em_member_read_rights(reinterpret_cast<const char*>(reply), length, &s.rights_type, s.rights_expiry);
}

// Lifecycle and entry points ---------------------------------------------------------------

int dxe_member_init() {
    std::memset(&g, 0, sizeof g);
    g.initialised = 1;
    zs_get_version(g.version, sizeof g.version);
    read_config(&g.cfg);
    g.login_servers.count = 1;
    g.vip_servers.count = 1;
    const char* dir = em_engine_work_dir();
    if (dir != nullptr && dir[0] != '\0' && zs_dir_exists(dir)) {
        size_t n = std::strlen(dir);
        if (n + 2 < sizeof g.picture_dir)
            std::snprintf(g.picture_dir, sizeof g.picture_dir, "%s%s", dir, dir[n - 1] == '/' ? "" : "/");
    }
    return 0;
}

int dxe_member_uninit() {
    if (g.ping_timer != 0) em_cancel_timer(g.ping_timer);
    ++g.generation;
    uint32_t generation = g.generation;
    wipe(&g, sizeof g);
    g.generation = generation;
    return 0;
}

int em_member_set_callback(DXE_MEMBER_CALLBACK fn) {
    g.callback = fn;
    return 0;
}

int em_member_login(const char* user_name, const char* digest) {
    if (g.state != 0 && g.state != 3 && g.state != 4) return DXE_ERR_MEMBER_STATE;
    if (user_name == nullptr || digest == nullptr) return DXE_ERR_INVALID_ARG;
    size_t name_length = std::strlen(user_name);
    if (name_length == 0) return DXE_ERR_INVALID_ARG;
    g.user_name_len = copy_cut(g.user_name, sizeof g.user_name, reinterpret_cast<const uint8_t*>(user_name),
                               static_cast<uint32_t>(name_length));
    g.digest_len = static_cast<uint32_t>(std::strlen(digest));
    if (g.digest_len > 64) g.digest_len = 64;
    std::memcpy(g.digest, digest, g.digest_len);
    g.digest[g.digest_len] = '\0';
    zs_get_peerid(g.peer_id, sizeof g.peer_id);
    wipe(&g.s, sizeof g.s);
    ++g.generation;
    int result = send_member_command(X_LOGIN);
    if (result != 0) {
        g.phase = 0;
        wipe(g.digest, sizeof g.digest);
        return result;
    }
    g.phase = 1;
    set_state(1);
    return 0;
}

int em_member_logout() {
    if (g.state != 2) return DXE_ERR_MEMBER_STATE;
    ++g.generation;
    send_member_command(X_LOGOUT);
    g.phase = 0;
    wipe(&g.s, sizeof g.s);
    wipe(&g.ping_session_id, sizeof g.ping_session_id);
    set_state(3);
    std::memset(&g.info, 0, sizeof g.info);
    em_cancel_timer(g.ping_timer);
    g.ping_timer = 0;
    return 0;
}

int em_member_get_info(DXE_MEMBER_INFO* out) {
    if (out == nullptr) return DXE_ERR_INVALID_ARG;
    if (g.state != 2) return DXE_ERR_MEMBER_STATE;
    *out = g.info;
    return 0;
}

uint32_t em_member_state() { return g.state; }

void em_member_ping() {
    if (g.state == 2 && send_member_command(X_PING) == 0) g.phase = 3;
}
