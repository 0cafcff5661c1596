// XML documents through the reader with every callback installed.
#include <cstddef>
#include "platform/qn_xml_reader.h"

namespace {
// The start callback leaves its two void** arguments unwritten, so the reader gets nothing back
// through them.
int on_start(void*, void*, void*, int, const char*, void**, void**) { return 0; }
int on_end(void*, void*, void*, int, const char*) { return 0; }
int on_attr(void*, void*, void*, int, const char*, const char*) { return 0; }
int on_text(void*, void*, void*, int, const char*) { return 0; }
}  // namespace

// Each input gets its own reader, so no parse state carries over. The data has no terminating
// zero; the size passed is its only bound.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qn_xml_reader_ctx* reader = qn_xml_reader_create();
    if (reader == nullptr) return 0;
    qn_xml_reader_parse_buffer(reader, reinterpret_cast<const char*>(data), static_cast<int>(size), nullptr, on_start,
                               on_end, on_attr, on_text);
    qn_xml_reader_destroy(reader);
    return 0;
}
