// The cloud offline-download client. Every command is a gzip-compressed XML
// document POSTed to the cloud service (host and port from dxe.cfg, the
// session cookie sent to that host only); the gzip reply is stored in
// "farcel_list_xml_file/" of the work directory, inflated there within a
// bound and read with the XML reader. The client keeps the member's task
// list and the files of its BT tasks in a cache, answers task ids and task
// information from it, and fetches screenshots (pictures saved as
// "<GCID>.jpg" under the gcid asked for) and play URLs. Replies reach the
// callers' callbacks on the manager thread; requests cancelled by set-user,
// logout or the stop are freed without calling back.
//
// Results of a command: the fetch's code when the transfer failed; else the
// service's "result" when it is not 0; else the reply's first error
// (DXE_ERR_FARCEL_BAD_REPLY for a document that is not the expected reply,
// broken or without a "result"); else the HTTP status when it is not 200;
// else 0. Manager thread only.
#pragma once

#include <cstdint>

#include "manager/dxe_types.h"

#define EM_CLOUD_DIR "farcel_list_xml_file"
#define EM_CLOUD_BODY_SIZE 16384                 // a command's text and its gzip form
#define EM_CLOUD_REPLY_SIZE (4u * 1024 * 1024)   // the largest compressed reply taken
#define EM_CLOUD_INFLATE_LIMIT (32ull * 1024 * 1024)  // the largest inflated reply read
#define EM_CLOUD_TIMEOUT_S 15
#define EM_CLOUD_CACHED_ID 2147483647u           // request id of a BT file list answered from the cache

// Settings of dxe.cfg.
#define EM_CLOUD_HOST_KEY "farcel_setting.server_host"
#define EM_CLOUD_PORT_KEY "farcel_setting.server_port"
#define EM_CLOUD_REDIRECT_KEY "farcel_setting.redirect_url"  // download addresses rewritten to their file server
#define EM_CLOUD_DEFAULT_HOST "farcel.service.local"
#define EM_CLOUD_DEFAULT_PORT 80
#define EM_CLOUD_DEFAULT_REDIRECT "http://redirect.farcel.service.local/"

int dxe_farcel_init();    // empties the client and its reply directory once
int dxe_farcel_uninit();  // cancels every request, empties the cache

// The handlers of the cloud entry points (-1 without a user).
int em_farcel_set_user(uint64_t user_id, const char* account_number, const char* account_name, int vip_level,
                       const char* session_id);
int em_farcel_logout();
int em_farcel_query_task_list(const DXE_FARCEL_LIST_REQ* req, uint32_t* out_id);
int em_farcel_get_task_ids(int filter, uint64_t* ids, uint32_t* count);
int em_farcel_get_task_info(uint64_t task_id, DXE_FARCEL_TASK_INFO* out);
int em_farcel_query_bt_file_list(const DXE_FARCEL_BT_LIST_REQ* req, uint32_t* out_id);
int em_farcel_get_space_info(uint64_t* total, uint64_t* available);
int em_farcel_get_screenshot(const DXE_FARCEL_SCREENSHOT_REQ* req, uint32_t* out_id);
int em_farcel_query_play_url(const DXE_FARCEL_PLAY_URL_REQ* req, uint32_t* out_id);

uint32_t em_farcel_pending();  // requests and picture downloads not yet handled
