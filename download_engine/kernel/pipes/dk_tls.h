// TLS client sessions over socket-proxy sockets, for https servers. A session
// wraps one connected TCP socket: the handshake, encrypted sends and decrypted
// receives are asynchronous and complete through the same callbacks as the
// socket proxy's plain calls, on the kernel thread. Every socket operation a
// session issues belongs to one caller operation, so the socket's pending
// count and dk_socket_proxy_cancel work as for a plain socket (a cancelled
// caller operation completes with -2). Certificates are verified against the
// system store and the CA file named by the setting "http_data_pipe.tls_ca_file"
// (empty: none), and the host name (or IPv4 text) must match the certificate.
#pragma once

#include <cstdint>

#include "kernel/pipes/dk_socket_proxy.h"

enum dk_tls_result {
    DK_TLS_NOT_READY = 9270,        // the TLS module is not started, or no session could be made
    DK_TLS_HANDSHAKE_FAILED = 9271, // the server did not complete a TLS handshake
    DK_TLS_CERT_REFUSED = 9272,     // the certificate chain or the host name did not verify
    DK_TLS_BROKEN = 9273,           // a TLS record could not be read or written
    DK_TLS_BUSY = 9274,             // an operation of that direction is already pending
};

#define DK_TLS_CA_FILE_KEY "http_data_pipe.tls_ca_file"

struct DK_TLS_SESSION;

// Module start and stop: the client context with the system store and the
// extra CA file of the setting. A named CA file is loaded (and checked) at
// start; without one the context is made by the first session.
int dk_tls_module_init();
int dk_tls_module_uninit();

// A session for a connected socket; host is the name the certificate must carry.
// direct: 1 to bypass the speed limiter (standalone transfers).
int dk_tls_session_create(DK_TLS_SESSION** out, int32_t sock, const char* host, int direct);
// Frees the session; only once none of its operations is pending. The socket stays open.
int dk_tls_session_destroy(DK_TLS_SESSION* session);

// Completes with 0, an error, or -2 when cancelled.
int dk_tls_handshake(DK_TLS_SESSION* session, dk_proxy_connect_callback callback, void* user);
// Sends all length bytes (bytes reported: length).
int dk_tls_send(DK_TLS_SESSION* session, const char* buffer, uint32_t length, dk_proxy_io_callback callback,
                void* user);
// Receives exactly length bytes, or with partial 1 whatever first arrives (at
// most length). A server that ends the stream reports what came with success,
// or ZS_ERR_PEER_CLOSED when nothing came.
int dk_tls_recv(DK_TLS_SESSION* session, char* buffer, uint32_t length, int partial, dk_proxy_io_callback callback,
                void* user);

// Completions the session holds back for the next pass of the frame (0 or 1):
// they count as pending operations of the socket, and dk_tls_cancel_deferred
// turns them into -2 completions (the socket's own operations are cancelled
// with dk_socket_proxy_cancel as usual).
uint32_t dk_tls_deferred_count(const DK_TLS_SESSION* session);
int dk_tls_cancel_deferred(DK_TLS_SESSION* session);
