// Recognises a mobile operator's portal page served in place of the requested
// content: an HTTP/1.1 200 response whose Content-Type names a "vnd.wap." type.
#pragma once

#include <cstdint>

int zs_is_wap_page(const char* response, uint32_t length);  // 1 or 0
