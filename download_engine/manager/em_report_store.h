// The store of the report queue: the tree file "report.data" in the work
// directory, whose root's children each hold one report URL as their data
// (no name): the narrow part of the tree store that the fetch service uses.
// Manager thread only.
#pragma once

#include <cstdint>

#define EM_REPORT_STORE_NAME "report.data"

// Opens the file (tree open mode 1: created when missing) unless it is open.
int em_report_store_open();
// Closes it and forgets its handle; the next open reads it again.
void em_report_store_close();
// Up to max ids of the root's children, from the first, into ids; the count.
uint32_t em_report_store_children(uint32_t* ids, uint32_t max);
// The data of one child into buffer (size bytes); *length its length.
// DXE_ERR_NO_SUCH_NODE for an unknown child, DXE_ERR_BUFFER_TOO_SMALL when
// it does not fit.
int em_report_store_read(uint32_t node, char* buffer, uint32_t size, uint32_t* length);
int em_report_store_delete(uint32_t node);
// A new last child of the root holding data.
int em_report_store_add(const char* data, uint32_t length);
