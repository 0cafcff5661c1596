// The tree-record store: small trees of named nodes with data, one tree per
// file (layout in dxe_tree_file.h). A tree is named by its handle, the root
// node's id: 0x80000001, 0x80000002, ... for each file opened while not
// open (a process-wide counter), so every handle is negative as int32_t.
// Node ids are 2 and above; any node argument above 0x80000000 names the
// root. New nodes are appended to the file at once; link changes and data
// of the same length are rewritten in place by the next flush; other data
// changes move the record, leaving a dead one, which a compaction drops.
// Every flush checks the whole file against memory and refreshes ".bak" at
// every eleventh flush.
//
// Damage: a file whose header cannot be read (or names version 0) becomes
// "<file>.old" and ".bak" takes its place (else a new empty file is made);
// a version-1 file is converted. A bad record or broken link while loading
// keeps a copy of the file as ".old", cuts the file before the bad record
// and keeps the records before it, re-linking what they hold (nodes whose
// parent is lost are dropped); only when nothing could be kept and a ".bak"
// exists is the backup loaded instead.
//
// Everything runs on the manager thread, without locks. Operations take
// the engine tick from zs_time_ms; the periodic step takes it from its
// caller. The handlers behind public entry points are em_tree_*.
#pragma once

#include <cstdint>

#include "manager/dxe_types.h"
#include "manager/links/dxe_link.h"
#include "manager/tasks/dt_task_store.h"   // DT_ERR_SHORT_READ, DT_ERR_SHORT_WRITE
#include "manager/tree/dxe_tree_file.h"

#define DXE_TREE_IDLE_CLOSE_MS 600000u    // an open file is closed after more than this without use
#define DXE_TREE_COMPACT_IDLE_MS 300000u  // a closed file is compacted after more than this
#define DXE_TREE_COMPACT_DEAD 50u         // dead records a load must meet to want compaction
#define DXE_TREE_BACKUP_EVERY 11u         // flushes per refresh of ".bak"

// The public codes (DXE_ERR_BAD_PATH, DXE_ERR_NO_SUCH_NODE, DXE_ERR_NO_SUCH_PARENT,
// DXE_ERR_NO_SUCH_TREE, ...) are the interface's, in manager/dxe_types.h.
enum dxe_tree_result {
    DXE_ERR_NODE_NO_NAME = 103431,     // the node has no name
    DXE_ERR_BAD_RECORD_KIND = 103435,  // a record kind other than 0 and 1 met by the check
    DXE_ERR_TREE_CHECK = 103436,       // file and memory disagree after a flush (the engine's critical error)
    DXE_ERR_BAD_RECORD = 103437,       // a record of another kind, running past the end, or with bad lengths
};

// Called with DXE_ERR_TREE_CHECK when a flush finds file and memory apart;
// the manager records it as the engine's critical error.
typedef void (*DXE_TREE_CRITICAL_ERROR)(int code);

// Engine start: the pools and an empty registry. work_dir (may be null)
// receives bare file names.
int dxe_tree_init(const char* work_dir, DXE_TREE_CRITICAL_ERROR on_critical);
int dxe_tree_uninit();     // dxe_tree_close_all, then the pools are freed
int dxe_tree_close_all();  // flushes, closes and frees every tree, without compaction
// The one-second step: every tree is flushed, its file closed when idle at
// now_ms, and compacted when due. The first failing flush's code.
int dxe_tree_maintain_all(uint32_t now_ms);

// Opens path (a bare name lands in the work directory). A file that is
// open already (paths compared without regard to case) gives the same
// handle and needs one more close. open_mode: zs_open_file flags.
int em_tree_open(const char* path, uint32_t open_mode, int32_t* out_handle);
int em_tree_close(int32_t tree);        // DXE_ERR_NO_SUCH_TREE
int em_tree_destroy(const char* path);  // closes it whatever its opens; deletes the file and ".bak"
int em_tree_exist(const char* path);    // 1 or 0

// Appends a node as the parent's last child. A name of 512 bytes or more,
// or a missing name or data with a length, is ZS_ERR_BAD_ARGUMENT.
int em_tree_create_node(int32_t tree, uint32_t parent, const char* name, uint32_t name_length, const void* data,
                        uint32_t data_length, uint32_t* out_id);
// Removes the node and its subtree; the root cannot be removed (ZS_ERR_BAD_ARGUMENT).
int em_tree_delete_node(int32_t tree, uint32_t node);
// The name, NUL-terminated, in out (512 bytes); for the root the file's
// path (DXE_ERR_BUFFER_TOO_SMALL when it does not fit). DXE_ERR_NODE_NO_NAME.
int em_tree_get_node_name(int32_t tree, uint32_t node, char out[DXE_TREE_NAME_SIZE]);
// Replaces the data; null data or length 0 clears it.
int em_tree_set_node_data(int32_t tree, uint32_t node, const void* data, uint32_t length);
// *length holds the buffer's size and gets the data's; DXE_ERR_BUFFER_TOO_SMALL
// (with the needed length) for a short or missing buffer.
int em_tree_get_node_data(int32_t tree, uint32_t node, void* buffer, uint32_t* length);
// The child ids in order; *count as for the data.
int em_tree_get_children(int32_t tree, uint32_t node, uint32_t* ids, uint32_t* count);
int em_tree_get_first_child(int32_t tree, uint32_t node, uint32_t* out_id);  // 0 when none
int dxe_tree_get_next_sibling(int32_t tree, uint32_t node, uint32_t* out_id);  // 0 when none
