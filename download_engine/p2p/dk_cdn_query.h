// Content-delivery queries: plain HTTP GETs for the CDN sources of a gcid,
// sent through the hub clients of the CDN manager and the two built-in CDN
// hosts. The replies hold a script with the entries: the CDN manager's give
// CDN peers (address and port), the built-in hosts' give servers from which
// signed download URLs are built. Every entry and the end of the list reach
// the caller through the query's callback.
#pragma once

#include <cstdint>

#include "p2p/dk_hub_client.h"

#define DK_CDN_REQUEST_SIZE 1024      // buffer of one request
#define DK_CDN_PARAM_SIZE 16          // param1 and param2, terminator included
#define DK_CDN_KEY_INPUT_SIZE 64      // signing prefix, param1 and param2
#define DK_CDN_HOST_MAX 128           // longest address or host text of an entry
#define DK_CDN_PORT_MAX 8             // longest port text
#define DK_CDN_PATH_MAX 896           // longest path text
#define DK_CDN_URL_SIZE 1024          // signed URL buffer, terminator included
#define DK_CDN_GIVEN_UP_FLAG 255      // the failed value reported after the last retry
#define DK_CDN_SIGN_PREFIX_LEN 10     // characters of the signing prefix

#define DK_CDN_KEY_SIGN_PREFIX "res_query_setting.cdn_sign_prefix"

// (error, user, failed, last, text, number): an entry is (0, user, 0, 0,
// address text, port) from the CDN manager or (0, user, 0, 0, signed URL, its
// length) from a built-in host; the end of the list (0, user, 0, 1, null, 0);
// a request given up (DK_HUB_ERR_CDN_GIVEN_UP, user, 255, 1, null, 0).
typedef int (*dk_cdn_query_callback)(int32_t error, void* user, int32_t failed, int32_t last, const char* text,
                                     int32_t number);

// Queries. kind and the reserved arguments are not used. DK_HUB_ERR_BAD_CDN_ARGUMENT for a null
// callback or gcid; DK_HUB_ERR_NOT_CONFIGURED (no callback) when the host has no setting;
// otherwise the post's code.
int dk_res_query_cdn_common(int32_t kind, const uint8_t gcid[20], uint32_t reserved1, uint32_t reserved2,
                            dk_cdn_query_callback callback, void* user);
int dk_res_query_cdn_flv(int32_t kind, const uint8_t gcid[20], uint32_t reserved1, uint32_t reserved2,
                         dk_cdn_query_callback callback, void* user);
int dk_res_query_cdn_flv2(int32_t kind, const uint8_t gcid[20], uint32_t reserved1, uint32_t reserved2,
                          dk_cdn_query_callback callback, void* user);

// The request text for a hub type (9, 11 or 12) into out (DK_CDN_REQUEST_SIZE
// bytes); its length through *out_length. -1 for another hub type.
int dk_cdn_build_request(int32_t hub_type, const uint8_t gcid[20], uint32_t network_type, char* out,
                         int32_t* out_length);

// Reply scanners over a NUL-terminated text. Each reports its entries and the
// end of the list through callback. DK_HUB_ERR_REPLY_TOO_LONG when a tag or the parameter pair is
// missing (nothing is reported then).
int dk_cdn_scan_common_reply(const char* text, dk_cdn_query_callback callback, void* user);
int dk_cdn_scan_flv_reply(const char* text, const char* sign_prefix, dk_cdn_query_callback callback, void* user);
// The signing key: 32 lower-case hex digits of MD5(prefix, param1, param2) and a terminator.
int dk_cdn_sign_key(const char* prefix, const char* param1, const char* param2, char out[33]);

// Reception on a CDN client after each receive; recv_count already counts the bytes.
void dk_cdn_on_data(DK_HUB_CLIENT* client, uint32_t bytes);
// Reports a request given up after its retries.
void dk_cdn_report_given_up(DK_HUB_REQUEST* request);
// Reads the signing prefix setting (at the hub clients' start-up).
int dk_cdn_read_settings();
