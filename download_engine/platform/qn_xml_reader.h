// SAX-style XML reader over expat. It turns a document (a file or a text in
// memory) into element-start, attribute, text and element-end callbacks, and
// adds a depth counter, two stacks of caller values that follow the element
// nesting, and a text collector that hands over the white-space-normalised
// text of leaf elements only. External entities are never loaded.
#pragma once

#include <cstdint>

#include "platform/zs_list.h"

// Element start: the parent's values (0, 0 for the root) come in; the two out
// values (0 unless set) are pushed and belong to the new element.
typedef int (*qn_xml_start_cb)(void* user_data, void* parent_a, void* parent_b, int depth, const char* name,
                               void** out_a, void** out_b);
// Element end, after its text callback; the element's values are popped after it.
typedef int (*qn_xml_end_cb)(void* user_data, void* value_a, void* value_b, int depth, const char* name);
// Element start with the whole attribute array (a slot no parse installs).
typedef int (*qn_xml_start_attrs_cb)(void* user_data, void* parent_a, void* parent_b, int depth, const char* name,
                                     const char** attributes, void** out_a, void** out_b);
// One attribute, in document order, right after its element's start.
typedef int (*qn_xml_attr_cb)(void* user_data, void* value_a, void* value_b, int depth, const char* name,
                              const char* value);
// The collected text of a leaf element, at its end.
typedef int (*qn_xml_text_cb)(void* user_data, void* value_a, void* value_b, int depth, const char* text);

enum { QN_XML_INLINE_TEXT = 256 };

struct qn_xml_reader_ctx {
    int32_t depth;                       // -1 before the root, 0 inside the root, +1 per level
    char inline_text[QN_XML_INLINE_TEXT]; // text buffer while the text and its terminator fit
    char* heap_text;                     // larger text buffer, kept and reused until destroy
    int32_t text_len;                    // length of the collected text
    int32_t heap_capacity;               // size of heap_text in bytes
    int32_t state;                       // 0 before the first element, 1 after an end, 2 after a start or CDATA end, 3 in CDATA
    int32_t in_cdata;                    // a CDATA section started in the current element
    int32_t trail_space;                 // the last chunk of the current element ended in white space
    zs_list stack_a;                     // caller values A, one per open element
    zs_list stack_b;                     // caller values B, one per open element
    void* user_data;                     // handed to every callback
    qn_xml_start_cb on_start;            // element start
    qn_xml_end_cb on_end;                // element end
    qn_xml_start_attrs_cb on_start_attrs; // element start with attribute array (never installed)
    qn_xml_attr_cb on_attr;              // one attribute
    qn_xml_text_cb on_text;              // leaf text
};

// A zero-filled reader from the engine arena, or null when there is no room.
qn_xml_reader_ctx* qn_xml_reader_create();
// Empties both stacks, frees the heap text and the reader; 0.
int qn_xml_reader_destroy(qn_xml_reader_ctx* reader);

// 0; expat's code of the first parse error; the errno of a failed open or
// read; 1 when no parser can be created. path_length is not read.
int qn_xml_reader_parse_file(qn_xml_reader_ctx* reader, const char* path, int path_length, void* user_data,
                             qn_xml_start_cb on_start, qn_xml_end_cb on_end, qn_xml_attr_cb on_attr,
                             qn_xml_text_cb on_text);
// 0, or 1 when no parser can be created; parse errors are not reported (the
// callbacks made up to the error stand).
int qn_xml_reader_parse_buffer(qn_xml_reader_ctx* reader, const char* text, int length, void* user_data,
                               qn_xml_start_cb on_start, qn_xml_end_cb on_end, qn_xml_attr_cb on_attr,
                               qn_xml_text_cb on_text);
