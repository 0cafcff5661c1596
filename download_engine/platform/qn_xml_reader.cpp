#include "platform/qn_xml_reader.h"

#include <expat.h>

#include <cstring>

#include "platform/zs_file.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"

namespace {

constexpr int kFileBlock = 1024;
// The collected text never grows past this, so every size stays a positive int32.
constexpr int32_t kMaxText = 0x3FFFFFFF;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char* text_of(qn_xml_reader_ctx* r) { return r->heap_text != nullptr ? r->heap_text : r->inline_text; }

void* stack_top(zs_list* stack) {
    if (zs_list_size(stack) == 0) return nullptr;
    return stack->head.prev->data;
}

void* stack_pop(zs_list* stack) {
    if (zs_list_size(stack) == 0) return nullptr;
    zs_list_node* last = stack->head.prev;
    void* data = last->data;
    zs_list_erase(stack, last);
    return data;
}

void stack_clear(zs_list* stack) { zs_list_clear(stack); }

// Makes room for `needed` bytes (text and terminator). Once the text outgrows
// the inline buffer it lives on the heap; the heap buffer grows by doubling so
// that a text arriving in many small chunks is not copied over and over.
bool reserve_text(qn_xml_reader_ctx* r, int32_t needed) {
    if (needed <= QN_XML_INLINE_TEXT && r->heap_text == nullptr) return true;
    if (r->heap_text != nullptr && needed <= r->heap_capacity) return true;
    int32_t capacity = r->heap_capacity > QN_XML_INLINE_TEXT ? r->heap_capacity : QN_XML_INLINE_TEXT;
    while (capacity < needed) capacity = capacity > kMaxText / 2 ? kMaxText + 1 : capacity * 2;
    void* block = nullptr;
    if (zs_malloc(static_cast<uint32_t>(capacity), &block) != 0 || block == nullptr) return false;
    memcpy(block, text_of(r), static_cast<size_t>(r->text_len));
    if (r->heap_text != nullptr) zs_free(r->heap_text);
    r->heap_text = static_cast<char*>(block);
    r->heap_capacity = capacity;
    return true;
}

void append_text(qn_xml_reader_ctx* r, const char* chunk, int32_t length, bool space_before) {
    int32_t extra = length + (space_before ? 1 : 0);
    if (extra > kMaxText - r->text_len) return;
    if (!reserve_text(r, r->text_len + extra + 1)) return;
    char* text = text_of(r);
    if (space_before) text[r->text_len++] = ' ';
    memcpy(text + r->text_len, chunk, static_cast<size_t>(length));
    r->text_len += length;
}

void XMLCALL on_element_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* r = static_cast<qn_xml_reader_ctx*>(data);
    r->depth += 1;
    void* parent_a = stack_top(&r->stack_a);
    void* parent_b = stack_top(&r->stack_b);
    void* value_a = nullptr;
    void* value_b = nullptr;
    if (r->on_start != nullptr) r->on_start(r->user_data, parent_a, parent_b, r->depth, name, &value_a, &value_b);
    zs_list_push(&r->stack_a, value_a);
    zs_list_push(&r->stack_b, value_b);
    if (r->on_attr != nullptr) {
        for (int i = 0; attributes[i] != nullptr; i += 2)
            r->on_attr(r->user_data, value_a, value_b, r->depth, attributes[i], attributes[i + 1]);
    }
    r->text_len = 0;
    r->state = 2;
}

void XMLCALL on_element_end(void* data, const XML_Char* name) {
    auto* r = static_cast<qn_xml_reader_ctx*>(data);
    void* value_a = stack_pop(&r->stack_a);
    void* value_b = stack_pop(&r->stack_b);
    if (r->text_len > 0 && r->on_text != nullptr) {
        char* text = text_of(r);
        if (!r->in_cdata) {
            while (r->text_len > 0 && is_space(text[r->text_len - 1])) r->text_len -= 1;
        }
        if (r->text_len > 0) {
            text[r->text_len] = '\0';
            r->on_text(r->user_data, value_a, value_b, r->depth, text);
        }
    }
    r->text_len = 0;
    if (r->on_end != nullptr) r->on_end(r->user_data, value_a, value_b, r->depth, name);
    r->depth -= 1;
    r->state = 1;
    r->in_cdata = 0;
    r->trail_space = 0;
}

void XMLCALL on_character_data(void* data, const XML_Char* chunk, int length) {
    auto* r = static_cast<qn_xml_reader_ctx*>(data);
    if (r->state != 2 && r->state != 3) return;
    if (r->state == 2 && r->in_cdata) return;
    if (r->state == 3) {
        append_text(r, chunk, length, false);
        return;
    }
    int begin = 0;
    int end = length;
    while (begin < end && is_space(chunk[begin])) begin += 1;
    bool leading_space = begin > 0;
    while (end > begin && is_space(chunk[end - 1])) end -= 1;
    // White space at a chunk border, on either side, becomes one space. A
    // chunk of white space only (expat hands a line break over on its own)
    // counts as a border too, so lines of one text stay apart.
    bool space_before = r->text_len > 0 && (leading_space || r->trail_space);
    if (end == begin) {
        if (leading_space) r->trail_space = 1;
        return;
    }
    append_text(r, chunk + begin, end - begin, space_before);
    r->trail_space = end < length ? 1 : 0;
}

void XMLCALL on_cdata_start(void* data) {
    auto* r = static_cast<qn_xml_reader_ctx*>(data);
    r->state = 3;
    r->in_cdata = 1;
    r->text_len = 0;
}

void XMLCALL on_cdata_end(void* data) { static_cast<qn_xml_reader_ctx*>(data)->state = 2; }

// The documents come from servers and files we do not control: no external
// entity or external DTD subset is ever fetched.
int XMLCALL refuse_external_entity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    return XML_STATUS_ERROR;
}

XML_Parser begin_parse(qn_xml_reader_ctx* r, void* user_data, qn_xml_start_cb on_start, qn_xml_end_cb on_end,
                       qn_xml_attr_cb on_attr, qn_xml_text_cb on_text) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) return nullptr;
    r->depth = -1;
    r->state = 0;
    r->in_cdata = 0;
    r->trail_space = 0;
    r->text_len = 0;
    stack_clear(&r->stack_a);
    stack_clear(&r->stack_b);
    r->user_data = user_data;
    r->on_start = on_start;
    r->on_end = on_end;
    r->on_attr = on_attr;
    r->on_text = on_text;
    XML_SetUserData(parser, r);
    XML_SetElementHandler(parser, on_element_start, on_element_end);
    XML_SetCharacterDataHandler(parser, on_character_data);
    XML_SetCdataSectionHandler(parser, on_cdata_start, on_cdata_end);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetExternalEntityRefHandler(parser, refuse_external_entity);
    return parser;
}

// Reads up to `size` bytes, stopping short only at the end of the file, so a
// short block really is the last one.
int read_block(int fd, char* buffer, int size, int* out_length) {
    int total = 0;
    while (total < size) {
        uint32_t count = 0;
        int result = zs_read(fd, buffer + total, static_cast<uint32_t>(size - total), &count);
        if (result != 0) return result;
        if (count == 0) break;
        total += static_cast<int>(count);
    }
    *out_length = total;
    return 0;
}

}  // namespace

qn_xml_reader_ctx* qn_xml_reader_create() {
    void* block = nullptr;
    if (zs_malloc(sizeof(qn_xml_reader_ctx), &block) != 0 || block == nullptr) return nullptr;
    memset(block, 0, sizeof(qn_xml_reader_ctx));
    auto* r = static_cast<qn_xml_reader_ctx*>(block);
    zs_list_init(&r->stack_a);
    zs_list_init(&r->stack_b);
    r->depth = -1;
    return r;
}

int qn_xml_reader_destroy(qn_xml_reader_ctx* reader) {
    if (reader == nullptr) return 0;
    stack_clear(&reader->stack_a);
    stack_clear(&reader->stack_b);
    if (reader->heap_text != nullptr) zs_free(reader->heap_text);
    zs_free(reader);
    return 0;
}

int qn_xml_reader_parse_file(qn_xml_reader_ctx* reader, const char* path, int, void* user_data,
                             qn_xml_start_cb on_start, qn_xml_end_cb on_end, qn_xml_attr_cb on_attr,
                             qn_xml_text_cb on_text) {
    if (reader == nullptr || path == nullptr) return ZS_ERR_BAD_ARGUMENT;
    XML_Parser parser = begin_parse(reader, user_data, on_start, on_end, on_attr, on_text);
    if (parser == nullptr) return 1;
    int fd = -1;
    int opened = zs_open_file(path, ZS_OPEN_READ, &fd);
    if (opened != 0) {
        XML_ParserFree(parser);
        return opened;
    }
    int result = 0;
    char block[kFileBlock];
    for (;;) {
        int length = 0;
        result = read_block(fd, block, kFileBlock, &length);
        if (result != 0) break;
        bool final = length < kFileBlock;
        if (XML_Parse(parser, block, length, final ? 1 : 0) != XML_STATUS_OK) {
            result = static_cast<int>(XML_GetErrorCode(parser));
            break;
        }
        if (final) break;
    }
    zs_close_file(fd);
    XML_ParserFree(parser);
    return result;
}

int qn_xml_reader_parse_buffer(qn_xml_reader_ctx* reader, const char* text, int length, void* user_data,
                               qn_xml_start_cb on_start, qn_xml_end_cb on_end, qn_xml_attr_cb on_attr,
                               qn_xml_text_cb on_text) {
    if (reader == nullptr || (text == nullptr && length != 0) || length < 0) return ZS_ERR_BAD_ARGUMENT;
    XML_Parser parser = begin_parse(reader, user_data, on_start, on_end, on_attr, on_text);
    if (parser == nullptr) return 1;
    int result = 0;
    if (XML_Parse(parser, text, length, 1) != XML_STATUS_OK) result = static_cast<int>(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    return result;
}
