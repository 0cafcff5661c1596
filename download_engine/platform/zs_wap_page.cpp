/*
 * Searches the buffer step by step, first for the status text, then for the header name, then
 * inside that header's value up to its line end, and answers 1 only when each step finds its text.
 */
#include "platform/zs_wap_page.h"

#include <cstddef>
#include <cstring>

namespace {

const char kStatus[] = "HTTP/1.1 200 ";
const char kContentType[] = "Content-Type:";
const char kWapType[] = "vnd.wap.";
const size_t kValueLimit = 63;

const char* find(const char* begin, const char* end, const char* pattern) {
    size_t length = strlen(pattern);
    if (begin >= end) return nullptr;
    return static_cast<const char*>(memmem(begin, static_cast<size_t>(end - begin), pattern, length));
}

}  // namespace

int zs_is_wap_page(const char* response, uint32_t length) {
    if (response == nullptr || length == 0) return 0;
    const char* end = response + length;
    if (find(response, end, kStatus) == nullptr) return 0;
    const char* type = find(response, end, kContentType);
    if (type == nullptr) return 0;
    const char* value = type + strlen(kContentType);
    const char* line_end = find(value, end, "\r\n");
    if (line_end == nullptr) return 0;
    // Only the first 63 bytes of the value are searched, so a match must lie wholly inside them.
    const char* value_end = line_end - value > static_cast<ptrdiff_t>(kValueLimit) ? value + kValueLimit : line_end;
    return find(value, value_end, kWapType) != nullptr ? 1 : 0;
}
