// TLS sessions on OpenSSL: the engine keeps the socket and moves ciphertext
// through the socket proxy; OpenSSL works on two memory BIOs (what arrived,
// what is to be sent). Each caller operation owns the socket operations it
// issues, one at a time, so cancelling the socket ends the caller operation.
// A receive whose bytes are already decrypted completes on the next pass of
// the frame (a zero-delay timer) rather than inside the caller's call.
#include "kernel/pipes/dk_tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cstring>

#include "platform/zs_async_frame.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"

namespace {

SSL_CTX* g_ctx = nullptr;

enum op_kind { OP_HANDSHAKE = 0, OP_RECV = 1, OP_SEND = 2 };

// One caller operation in progress.
struct TlsOp {
    int active;                           // a caller operation is pending
    int kind;                             // op_kind
    char* buffer;                         // caller's data or room
    uint32_t length;                      // bytes to move
    uint32_t done;                        // bytes moved so far
    int partial;                          // receives: finish after the first bytes
    dk_proxy_connect_callback connect_cb; // handshake
    dk_proxy_io_callback io_cb;           // send and receive
    void* user;
    char* wire;                           // ciphertext this operation is sending, or null
    uint32_t wire_length;
    uint32_t timer;                       // message id of the deferred completion, 0 when none
    int deferred_result;                  // what the deferred completion reports
    DK_TLS_SESSION* session;
};

}  // namespace

struct DK_TLS_SESSION {
    SSL* ssl;
    BIO* in;              // ciphertext from the server, read by OpenSSL
    BIO* out;             // ciphertext for the server, written by OpenSSL
    int32_t sock;
    int direct;           // bypass the speed limiter
    int ended;            // the server ended the TCP stream
    TlsOp shake;          // the handshake
    TlsOp reader;         // the receive
    TlsOp writer;         // the send
    char wire_in[16384];  // room for ciphertext arriving
};

namespace {

int proxy_send(DK_TLS_SESSION* s, const char* b, uint32_t n, dk_proxy_io_callback cb, void* u) {
    return s->direct ? dk_socket_proxy_send_direct(s->sock, b, n, cb, u) : dk_socket_proxy_send(s->sock, b, n, cb, u);
}

int proxy_recv_partial(DK_TLS_SESSION* s, char* b, uint32_t n, dk_proxy_io_callback cb, void* u) {
    return s->direct ? dk_socket_proxy_recv_partial_direct(s->sock, b, n, cb, u)
                     : dk_socket_proxy_recv_partial(s->sock, b, n, cb, u);
}

void drop_errors() { ERR_clear_error(); }

void finish(TlsOp* op, int result, uint32_t pending) {
    op->active = 0;
    if (op->wire) {
        zs_free(op->wire);
        op->wire = nullptr;
    }
    drop_errors();
    if (op->kind == OP_HANDSHAKE) {
        if (op->connect_cb) op->connect_cb(result, pending, op->user);
    } else if (op->io_cb) {
        op->io_cb(result, pending, op->buffer, op->done, op->user);
    }
}

void step(TlsOp* op, uint32_t pending);

void on_wire_sent(int result, uint32_t pending, char*, uint32_t, void* user) {
    TlsOp* op = static_cast<TlsOp*>(user);
    zs_free(op->wire);
    op->wire = nullptr;
    if (result != 0) {
        finish(op, result, pending);
        return;
    }
    step(op, pending);
}

void on_wire_received(int result, uint32_t pending, char*, uint32_t bytes, void* user) {
    TlsOp* op = static_cast<TlsOp*>(user);
    DK_TLS_SESSION* s = op->session;
    if (result == ZS_ERR_PEER_CLOSED) {
        s->ended = 1;
    } else if (result != 0) {
        finish(op, result, pending);
        return;
    } else if (bytes > 0) {
        BIO_write(s->in, s->wire_in, static_cast<int>(bytes));
    }
    step(op, pending);
}

int on_deferred(zs_device_op* dop, int result, int, uint32_t, uint32_t) {
    TlsOp* op = static_cast<TlsOp*>(dop->user_data);
    op->timer = 0;
    finish(op, result == ZS_RESULT_CANCEL ? ZS_RESULT_CANCEL : op->deferred_result, 0);
    return 0;
}

// Sends what OpenSSL wrote for the server, as part of op. 1 when a send was issued.
int flush_wire(TlsOp* op, uint32_t pending, int* error) {
    DK_TLS_SESSION* s = op->session;
    *error = 0;
    size_t waiting = BIO_ctrl_pending(s->out);
    if (waiting == 0) return 0;
    void* mem = nullptr;
    int r = zs_malloc(static_cast<uint32_t>(waiting), &mem);
    if (r != 0) {
        *error = r;
        return 0;
    }
    op->wire = static_cast<char*>(mem);
    op->wire_length = static_cast<uint32_t>(BIO_read(s->out, op->wire, static_cast<int>(waiting)));
    r = proxy_send(s, op->wire, op->wire_length, on_wire_sent, op);
    if (r != 0) {
        zs_free(op->wire);
        op->wire = nullptr;
        *error = r;
        return 0;
    }
    (void)pending;
    return 1;
}

int read_wire(TlsOp* op) {
    DK_TLS_SESSION* s = op->session;
    return proxy_recv_partial(s, s->wire_in, sizeof s->wire_in, on_wire_received, op);
}

int handshake_error(DK_TLS_SESSION* s) {
    long verify = SSL_get_verify_result(s->ssl);
    if (verify != X509_V_OK) return DK_TLS_CERT_REFUSED;
    return DK_TLS_HANDSHAKE_FAILED;
}

void step_handshake(TlsOp* op, uint32_t pending) {
    DK_TLS_SESSION* s = op->session;
    int r = SSL_do_handshake(s->ssl);
    int code = r == 1 ? SSL_ERROR_NONE : SSL_get_error(s->ssl, r);
    int error = 0;
    if (flush_wire(op, pending, &error)) return;  // the handshake goes on once it is sent
    if (error != 0) return finish(op, error, pending);
    if (code == SSL_ERROR_NONE) return finish(op, 0, pending);
    if (code == SSL_ERROR_WANT_READ && !s->ended) {
        error = read_wire(op);
        if (error != 0) finish(op, error, pending);
        return;
    }
    finish(op, handshake_error(s), pending);
}

void step_recv(TlsOp* op, uint32_t pending) {
    DK_TLS_SESSION* s = op->session;
    for (;;) {
        if (op->done == op->length || (op->partial && op->done > 0)) return finish(op, 0, pending);
        int n = SSL_read(s->ssl, op->buffer + op->done, static_cast<int>(op->length - op->done));
        if (n > 0) {
            op->done += static_cast<uint32_t>(n);
            continue;
        }
        int code = SSL_get_error(s->ssl, n);
        int error = 0;
        if (flush_wire(op, pending, &error)) return;  // e.g. an answer to a key update
        if (error != 0) return finish(op, error, pending);
        if (code == SSL_ERROR_WANT_READ && !s->ended) {
            error = read_wire(op);
            if (error != 0) finish(op, error, pending);
            return;
        }
        if (code == SSL_ERROR_ZERO_RETURN || code == SSL_ERROR_WANT_READ || code == SSL_ERROR_SYSCALL) {
            // End of the stream (with or without close_notify).
            s->ended = 1;
            return finish(op, op->done > 0 ? 0 : ZS_ERR_PEER_CLOSED, pending);
        }
        return finish(op, DK_TLS_BROKEN, pending);
    }
}

void step_send(TlsOp* op, uint32_t pending) {
    int error = 0;
    if (flush_wire(op, pending, &error)) return;
    if (error != 0) return finish(op, error, pending);
    op->done = op->length;
    finish(op, 0, pending);
}

void step(TlsOp* op, uint32_t pending) {
    switch (op->kind) {
        case OP_HANDSHAKE: return step_handshake(op, pending);
        case OP_RECV: return step_recv(op, pending);
        default: return step_send(op, pending);
    }
}

void begin(TlsOp* op, int kind, char* buffer, uint32_t length, int partial, dk_proxy_connect_callback ccb,
           dk_proxy_io_callback icb, void* user) {
    op->active = 1;
    op->kind = kind;
    op->buffer = buffer;
    op->length = length;
    op->done = 0;
    op->partial = partial;
    op->connect_cb = ccb;
    op->io_cb = icb;
    op->user = user;
    op->wire = nullptr;
    op->wire_length = 0;
}

}  // namespace

namespace {

bool g_started = false;  // between module init and uninit

// The client context: the system store and the CA file of the setting.
int make_context() {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr) return DK_TLS_NOT_READY;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(ctx);
    char ca_file[ZS_SETTINGS_TEXT_SIZE] = "";
    zs_settings_get_str(DK_TLS_CA_FILE_KEY, ca_file);
    if (ca_file[0] != '\0' && SSL_CTX_load_verify_locations(ctx, ca_file, nullptr) != 1) {
        drop_errors();
        SSL_CTX_free(ctx);
        return DK_TLS_NOT_READY;
    }
    drop_errors();
    g_ctx = ctx;
    return 0;
}

}  // namespace

// The context costs the crypto library's cipher tables (megabytes of memory),
// so a kernel that never meets an https server never makes it: it is made by
// the first session, or at start when a CA file is named, since a named CA
// file that cannot be read is a configuration error to report at start.
int dk_tls_module_init() {
    if (g_started) return 0;
    char ca_file[ZS_SETTINGS_TEXT_SIZE] = "";
    zs_settings_get_str(DK_TLS_CA_FILE_KEY, ca_file);
    if (ca_file[0] != '\0') {
        int r = make_context();
        if (r != 0) return r;
    }
    g_started = true;
    return 0;
}

int dk_tls_module_uninit() {
    if (g_ctx != nullptr) SSL_CTX_free(g_ctx);
    g_ctx = nullptr;
    g_started = false;
    return 0;
}

int dk_tls_session_create(DK_TLS_SESSION** out, int32_t sock, const char* host, int direct) {
    if (out == nullptr || host == nullptr || host[0] == '\0') return ZS_ERR_BAD_ARGUMENT;
    *out = nullptr;
    if (!g_started) return DK_TLS_NOT_READY;
    if (g_ctx == nullptr && make_context() != 0) return DK_TLS_NOT_READY;
    void* mem = nullptr;
    int r = zs_malloc(sizeof(DK_TLS_SESSION), &mem);
    if (r != 0) return r;
    DK_TLS_SESSION* s = static_cast<DK_TLS_SESSION*>(mem);
    memset(s, 0, sizeof *s);
    s->sock = sock;
    s->direct = direct;
    s->shake.session = s->reader.session = s->writer.session = s;
    s->ssl = SSL_new(g_ctx);
    s->in = BIO_new(BIO_s_mem());
    s->out = BIO_new(BIO_s_mem());
    if (s->ssl == nullptr || s->in == nullptr || s->out == nullptr) {
        if (s->in) BIO_free(s->in);
        if (s->out) BIO_free(s->out);
        if (s->ssl) SSL_free(s->ssl);
        zs_free(s);
        drop_errors();
        return DK_TLS_NOT_READY;
    }
    SSL_set_bio(s->ssl, s->in, s->out);  // the session now owns both BIOs
    SSL_set_connect_state(s->ssl);
    in_addr addr{};
    int ok;
    if (inet_pton(AF_INET, host, &addr) == 1) {
        ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(s->ssl), host);
    } else {
        SSL_set_tlsext_host_name(s->ssl, host);
        ok = SSL_set1_host(s->ssl, host);
    }
    if (ok != 1) {
        SSL_free(s->ssl);
        zs_free(s);
        drop_errors();
        return DK_TLS_NOT_READY;
    }
    *out = s;
    return 0;
}

int dk_tls_session_destroy(DK_TLS_SESSION* session) {
    if (session == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (session->reader.timer != 0) return DK_TLS_BUSY;  // its completion is still to come
    SSL_free(session->ssl);
    if (session->shake.wire) zs_free(session->shake.wire);
    if (session->reader.wire) zs_free(session->reader.wire);
    if (session->writer.wire) zs_free(session->writer.wire);
    zs_free(session);
    drop_errors();
    return 0;
}

int dk_tls_handshake(DK_TLS_SESSION* session, dk_proxy_connect_callback callback, void* user) {
    if (session == nullptr || callback == nullptr) return DK_PROXY_BAD_ARGUMENT;
    if (session->shake.active) return DK_TLS_BUSY;
    begin(&session->shake, OP_HANDSHAKE, nullptr, 0, 0, callback, nullptr, user);
    TlsOp* op = &session->shake;
    SSL_do_handshake(session->ssl);  // writes the client hello
    int error = 0;
    if (flush_wire(op, 0, &error)) return 0;
    op->active = 0;
    drop_errors();
    return error != 0 ? error : DK_TLS_HANDSHAKE_FAILED;
}

int dk_tls_send(DK_TLS_SESSION* session, const char* buffer, uint32_t length, dk_proxy_io_callback callback,
                void* user) {
    if (session == nullptr || callback == nullptr || buffer == nullptr || length == 0) return DK_PROXY_BAD_ARGUMENT;
    if (session->writer.active) return DK_TLS_BUSY;
    int n = SSL_write(session->ssl, buffer, static_cast<int>(length));  // a memory BIO takes it all
    if (n <= 0 || static_cast<uint32_t>(n) != length) {
        drop_errors();
        return DK_TLS_BROKEN;
    }
    TlsOp* op = &session->writer;
    begin(op, OP_SEND, const_cast<char*>(buffer), length, 0, nullptr, callback, user);
    int error = 0;
    if (flush_wire(op, 0, &error)) return 0;
    op->active = 0;
    return error != 0 ? error : DK_TLS_BROKEN;
}

int dk_tls_recv(DK_TLS_SESSION* session, char* buffer, uint32_t length, int partial, dk_proxy_io_callback callback,
                void* user) {
    if (session == nullptr || callback == nullptr || buffer == nullptr) return DK_PROXY_BAD_ARGUMENT;
    if (session->reader.active) return DK_TLS_BUSY;
    TlsOp* op = &session->reader;
    begin(op, OP_RECV, buffer, length, partial, nullptr, callback, user);
    // Take what is already decrypted first; completion then waits for the next pass.
    while (op->done < length && !(partial && op->done > 0)) {
        int n = SSL_read(session->ssl, buffer + op->done, static_cast<int>(length - op->done));
        if (n <= 0) break;
        op->done += static_cast<uint32_t>(n);
    }
    drop_errors();
    if (op->done == length || (partial && op->done > 0)) {
        op->deferred_result = 0;
        int r = zs_start_timer(on_deferred, 1, 0, 0, op, &op->timer);
        if (r != 0) op->active = 0;
        return r;
    }
    if (session->ended) {
        // Nothing more can come: report the end on the next pass.
        op->deferred_result = ZS_ERR_PEER_CLOSED;
        int r = zs_start_timer(on_deferred, 1, 0, 0, op, &op->timer);
        if (r != 0) op->active = 0;
        return r;
    }
    int r = read_wire(op);
    if (r != 0) op->active = 0;
    return r;
}

uint32_t dk_tls_deferred_count(const DK_TLS_SESSION* session) {
    return session != nullptr && session->reader.timer != 0 ? 1u : 0u;
}

int dk_tls_cancel_deferred(DK_TLS_SESSION* session) {
    if (session == nullptr || session->reader.timer == 0) return 0;
    return zs_cancel_timer(session->reader.timer);
}
