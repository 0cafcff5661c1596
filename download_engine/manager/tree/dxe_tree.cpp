// The tree-record store: open trees, their nodes in memory, loading and
// repair, the flush with its check and backup, idle closing and compaction,
// and the node operations.
#include "manager/tree/dxe_tree.h"

#include <cstring>
#include <vector>

#include "platform/zs_debug_log.h"
#include "platform/zs_file.h"
#include "platform/zs_format.h"
#include "platform/zs_hash.h"
#include "platform/zs_map.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_string.h"
#include "platform/zs_thread.h"

namespace {

// What changed in a node since its record was last written.
constexpr uint32_t CHANGED_PARENT = 0x1;
constexpr uint32_t CHANGED_PREV = 0x2;
constexpr uint32_t CHANGED_NEXT = 0x4;
constexpr uint32_t CHANGED_FIRST = 0x8;
constexpr uint32_t CHANGED_LAST = 0x10;
constexpr uint32_t CHANGED_COUNT = 0x20;
constexpr uint32_t CHANGED_DATA = 0x40;
constexpr uint32_t CHANGED_NAME = 0x80;
constexpr uint32_t CHANGED_EXTRA = 0x100;
constexpr uint32_t CHANGED_SIZE = 0x1000;  // the record's length changes: it moves to the end

// The links of a record as read, kept while the tree is linked after a load.
enum StoredLink { LINK_PARENT, LINK_PREV, LINK_NEXT, LINK_FIRST, LINK_LAST, LINK_COUNT, LINK_FIELDS };

constexpr uint32_t kMaxNodeId = 0x7FFFFFFFu;
constexpr uint32_t kFirstNodeId = 2;
constexpr int kPoolTrees = 3;
constexpr int kPoolNodes = 32;

struct Node {
    uint32_t id;            // 2 and above; the root's id is the tree's handle
    uint32_t changes;       // NodeChange bits
    Node* parent;
    Node* prev;
    Node* next;
    Node* first;
    Node* last;
    uint32_t child_count;
    uint32_t data_length;
    uint8_t* data;          // null while the data lies only in the file
    uint32_t name_length;
    char* name;             // null while the name lies only in the file
    uint32_t extra_length;
    uint8_t* extra;         // null while the extra payload lies only in the file
    uint32_t offset;        // the record's start, 0 while it has none
    bool root;
    uint64_t data_hash;
    uint64_t name_hash;
    uint32_t created;
    uint32_t modified;
    uint32_t reserved1;     // carried unchanged
    uint64_t reserved2;
    uint32_t reserved3;
    uint32_t stored[LINK_FIELDS];  // links of the record as loaded
    bool placed;            // linking: in its parent's child list
    bool reached;           // linking: reachable from the root
};

struct Tree {
    Node root;
    int32_t extra_opens;     // opens of the same file while it was open
    uint32_t open_mode;      // zs_open_file flags
    zs_map nodes;            // id -> Node*, the root included
    int fd;                  // 0 while the file is closed
    uint32_t counter;        // the last node id given out, mirrored at offset 8
    char path[DXE_TREE_PATH_SIZE];
    uint32_t last_use;       // engine tick of the last open or touch
    uint32_t append_offset;  // where the next record goes
    bool needs_compaction;
    bool busy;               // a copy, conversion or compaction runs
    bool dirty;              // some node changed since the last flush
    uint32_t flush_count;    // flushes since the last backup copy
    Tree* next_open;
};

struct Store {
    bool initialised;
    zs_slab* trees;
    zs_slab* nodes;
    Tree* open;  // the registry of open trees
    char work_dir[DXE_TREE_PATH_SIZE];
    DXE_TREE_CRITICAL_ERROR on_critical;
};

Store g;
uint32_t g_handle_counter;  // process-wide: handles stay unique across engine restarts

uint32_t now_ms() {
    uint32_t ms = 0;
    zs_time_ms(&ms);
    return ms;
}

void* key_of(uint32_t id) { return reinterpret_cast<void*>(static_cast<uintptr_t>(id)); }

uint32_t id_of(void* key) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)); }

int compare_ids(void* a, void* b) {
    uint32_t x = id_of(a);
    uint32_t y = id_of(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// ---- nodes in memory ----

Node* map_find(Tree* t, uint32_t id) {
    void* value = nullptr;
    zs_map_find(&t->nodes, key_of(id), &value);
    return static_cast<Node*>(value);
}

// A node argument or link: ids above 0x80000000 name the root.
Node* find_node(Tree* t, uint32_t id) {
    if (id > DXE_TREE_ROOT_MARK) return &t->root;
    if (id < kFirstNodeId) return nullptr;
    return map_find(t, id);
}

int map_insert(Tree* t, Node* n) {
    zs_pair pair = {key_of(n->id), n};
    return zs_map_insert(&t->nodes, &pair);
}

uint32_t link_id(const Node* n) { return n == nullptr ? 0 : n->id; }

void free_payloads(Node* n) {
    if (n->data != nullptr) zs_free(n->data);
    if (n->name != nullptr) zs_free(n->name);
    if (n->extra != nullptr) zs_free(n->extra);
    n->data = nullptr;
    n->name = nullptr;
    n->extra = nullptr;
}

int new_node(Node** out) {
    void* item = nullptr;
    int result = zs_slab_alloc(g.nodes, &item);
    if (result != 0) return result;
    Node* n = static_cast<Node*>(item);
    memset(n, 0, sizeof(*n));
    *out = n;
    return 0;
}

void free_node(Node* n) {
    free_payloads(n);
    zs_slab_free(g.nodes, n);
}

// A zs_malloc copy of length bytes (null for length 0).
int copy_bytes(const void* from, uint32_t length, uint8_t** out) {
    *out = nullptr;
    if (length == 0) return 0;
    void* block = nullptr;
    int result = zs_malloc(length, &block);
    if (result != 0) return result;
    memcpy(block, from, length);
    *out = static_cast<uint8_t*>(block);
    return 0;
}

// Calls fn for every node of the map, the root included; fn may not change the map.
template <typename Fn>
void for_each_node(Tree* t, Fn fn) {
    zs_rbtree* tree = &t->nodes.tree;
    for (zs_rbtree_node* it = tree->sentinel.left; it != &tree->sentinel; it = zs_iterator_next(tree, it)) {
        fn(static_cast<Node*>(static_cast<zs_pair*>(zs_iterator_data(it))->value));
    }
}

// Frees every node but the root and empties the map; the root goes back in.
void free_nodes_but_root(Tree* t) {
    for_each_node(t, [](Node* n) {
        if (!n->root) free_node(n);
    });
    zs_map_clear(&t->nodes);
    map_insert(t, &t->root);
}

// The root as a new tree has it: no children, no record, no payload.
void reset_root(Tree* t) {
    Node* root = &t->root;
    uint32_t id = root->id;
    free_payloads(root);
    memset(root, 0, sizeof(*root));
    root->id = id;
    root->root = true;
}

// ---- the file ----

int open_file(Tree* t) {
    t->last_use = now_ms();
    if (t->fd != 0) return 0;
    int fd = 0;
    if (zs_open_file(t->path, static_cast<int>(t->open_mode), &fd) != 0) return -1;
    t->fd = fd;
    return 0;
}

void close_file(Tree* t) {
    if (t->fd != 0) zs_close_file(t->fd);
    t->fd = 0;
}

void companion(const Tree* t, const char* suffix, char* out) { dxe_tree_companion(t->path, suffix, out); }

// The record at the node's offset is live and the node's (the root's record
// carries the handle it was written under); its head and body into out.
int read_own_record(Tree* t, const Node* n, DXE_TREE_RECORD* out) {
    if (n->offset < DXE_TREE_RECORDS_OFFSET) return DXE_ERR_NO_SUCH_NODE;
    uint8_t bytes[DXE_TREE_RECORD_HEAD_SIZE];
    if (dxe_tree_read_at(t->fd, n->offset, bytes, sizeof(bytes)) != 0) return DT_ERR_SHORT_READ;
    dxe_tree_record_decode(bytes, 1, out);
    if (out->kind != DXE_TREE_KIND_LIVE || (!n->root && out->id != n->id)) return DXE_ERR_NO_SUCH_NODE;
    return 0;
}

int make_dead(Tree* t, const Node* n) {
    DXE_TREE_RECORD old;
    int result = read_own_record(t, n, &old);
    if (result != 0) return result;
    return dxe_tree_write_kind(t->fd, n->offset, DXE_TREE_KIND_DEAD);
}

void node_record(const Node* n, DXE_TREE_RECORD* r) {
    memset(r, 0, sizeof(*r));
    r->kind = DXE_TREE_KIND_LIVE;
    r->length = DXE_TREE_RECORD_FIXED + n->data_length + n->name_length + n->extra_length;
    r->id = n->id;
    r->parent = link_id(n->parent);
    r->prev = link_id(n->prev);
    r->next = link_id(n->next);
    r->first = link_id(n->first);
    r->last = link_id(n->last);
    r->child_count = n->child_count;
    r->data_length = n->data_length;
    r->name_length = n->name_length;
    r->root = n->root ? 1 : 0;
    r->data_hash = n->data_hash;
    r->name_hash = n->name_hash;
    r->created = n->created;
    r->modified = n->modified;
    r->reserved1 = n->reserved1;
    r->reserved2 = n->reserved2;
    r->reserved3 = n->reserved3;
    r->extra_length = n->extra_length;
}

// Where each payload of a record lies.
uint64_t data_at(uint32_t offset) { return uint64_t(offset) + DXE_TREE_RECORD_HEAD_SIZE; }
uint64_t name_at(uint32_t offset, const DXE_TREE_RECORD* r) { return data_at(offset) + r->data_length; }
uint64_t extra_at(uint32_t offset, const DXE_TREE_RECORD* r) { return name_at(offset, r) + r->name_length; }

// Fills length bytes at to from memory, or from the node's old record at from.
int fill_payload(Tree* t, const void* memory, uint32_t length, uint64_t from, uint8_t* to) {
    if (length == 0) return 0;
    if (memory != nullptr) {
        memcpy(to, memory, length);
        return 0;
    }
    return dxe_tree_read_at(t->fd, from, to, length);
}

// Appends the node's record with every payload (from memory, or from the
// old record when old is given) and moves the node to it.
int append_record(Tree* t, Node* n, const DXE_TREE_RECORD* old) {
    DXE_TREE_RECORD r;
    node_record(n, &r);
    std::vector<uint8_t> bytes(8 + static_cast<size_t>(r.length));
    dxe_tree_record_encode(&r, bytes.data());
    uint8_t* to = bytes.data() + DXE_TREE_RECORD_HEAD_SIZE;
    uint32_t from = n->offset;
    int result = fill_payload(t, n->data, n->data_length, old ? data_at(from) : 0, to);
    to += n->data_length;
    if (result == 0) result = fill_payload(t, n->name, n->name_length, old ? name_at(from, old) : 0, to);
    to += n->name_length;
    if (result == 0) result = fill_payload(t, n->extra, n->extra_length, old ? extra_at(from, old) : 0, to);
    if (result != 0) return result;
    uint32_t at = t->append_offset;
    result = dxe_tree_write_at(t->fd, at, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (result != 0) return result;
    t->append_offset = at + static_cast<uint32_t>(bytes.size());
    n->offset = at;
    n->changes = 0;
    return 0;
}

// A record whose size changes (within a flush's batch): the new copy is
// appended first and the old one made dead after it, so a crash in between
// leaves two copies of which the load keeps the later, never none.
int relocate(Tree* t, Node* n) {
    DXE_TREE_RECORD old;
    int result = read_own_record(t, n, &old);
    if (result != 0) return result;
    uint32_t old_offset = n->offset;
    zs_file_set_flush_deferred(t->fd, 0);  // the new copy is on the device before the old one dies
    result = append_record(t, n, &old);
    zs_file_set_flush_deferred(t->fd, 1);
    if (result != 0) return result;
    return dxe_tree_write_kind(t->fd, old_offset, DXE_TREE_KIND_DEAD);
}

int rewrite_in_place(Tree* t, Node* n) {
    DXE_TREE_RECORD old;
    int result = read_own_record(t, n, &old);
    if (result != 0) return result;
    DXE_TREE_RECORD r;
    node_record(n, &r);
    uint8_t bytes[DXE_TREE_RECORD_HEAD_SIZE];
    dxe_tree_record_encode(&r, bytes);
    result = dxe_tree_write_at(t->fd, n->offset, bytes, sizeof(bytes));
    if (result == 0 && (n->changes & CHANGED_DATA) && n->data != nullptr)
        result = dxe_tree_write_at(t->fd, data_at(n->offset), n->data, n->data_length);
    if (result == 0 && (n->changes & CHANGED_NAME) && n->name != nullptr)
        result = dxe_tree_write_at(t->fd, name_at(n->offset, &r), n->name, n->name_length);
    if (result == 0 && (n->changes & CHANGED_EXTRA) && n->extra != nullptr)
        result = dxe_tree_write_at(t->fd, extra_at(n->offset, &r), n->extra, n->extra_length);
    return result;
}

int write_node(Tree* t, Node* n) {
    if (n->offset == 0) return append_record(t, n, nullptr);
    if (n->changes & CHANGED_SIZE) return relocate(t, n);
    return rewrite_in_place(t, n);
}

// Reads one payload of a node from its record into out (length bytes).
int read_payload(Tree* t, Node* n, int which, void* out, uint32_t length) {
    int result = open_file(t);
    if (result != 0) return result;
    DXE_TREE_RECORD r;
    result = read_own_record(t, n, &r);
    if (result != 0) return result;
    uint64_t at = which == 0 ? data_at(n->offset) : name_at(n->offset, &r);
    return dxe_tree_read_at(t->fd, at, out, length);
}

// ---- the check, backup, flush ----

// Every live record from offset 76 names a node whose record it is, and
// links only to nodes; as many live records as nodes in memory.
int dxe_tree_verify(Tree* t) {
    int result = open_file(t);
    if (result != 0) return result;
    uint64_t size = 0;
    result = zs_filesize(t->fd, &size);
    if (result != 0) return result;
    uint64_t at = DXE_TREE_RECORDS_OFFSET;
    uint32_t live = 0;
    while (at + 1 < size) {
        uint8_t bytes[DXE_TREE_RECORD_HEAD_SIZE];
        if (dxe_tree_read_at(t->fd, at, bytes, 8) != 0) return DT_ERR_SHORT_READ;
        DXE_TREE_RECORD r;
        dxe_tree_record_decode(bytes, 0, &r);
        if (r.kind == DXE_TREE_KIND_LIVE) {
            if (dxe_tree_read_at(t->fd, at, bytes, sizeof(bytes)) != 0) return DT_ERR_SHORT_READ;
            dxe_tree_record_decode(bytes, 1, &r);
            Node* n = find_node(t, r.id);
            if (n == nullptr || n->offset != at) return DXE_ERR_NO_SUCH_NODE;
            for (uint32_t link : {r.parent, r.prev, r.next, r.first, r.last}) {
                if (link != 0 && find_node(t, link) == nullptr) return DXE_ERR_NO_SUCH_NODE;
            }
            ++live;
        } else if (r.kind != DXE_TREE_KIND_DEAD) {
            return DXE_ERR_BAD_RECORD_KIND;
        }
        at += 8 + uint64_t(r.length);
    }
    return live == zs_map_size(&t->nodes) ? 0 : DXE_ERR_NO_SUCH_NODE;
}

// ".bak" at every eleventh flush, built as ".tmp" and renamed over.
void backup_step(Tree* t) {
    if (t->busy) return;
    uint32_t before = t->flush_count++;
    if (before < DXE_TREE_BACKUP_EVERY - 1) return;
    t->flush_count = 0;
    close_file(t);
    char bak[DXE_TREE_PATH_SIZE + 8];
    companion(t, ".bak", bak);
    t->busy = true;
    int result = dxe_tree_file_copy_over(t->path, t->path, bak);
    t->busy = false;
    if (result != 0) zs_debug_log("dxe_tree: backup of %s failed: %s", t->path, zs_result_text(result));
}

int dxe_tree_flush(Tree* t) {
    if (!t->dirty) return 0;
    int result = open_file(t);
    if (result != 0) return result;
    const uint32_t now = dxe_tree_stamp_ms();
    // One batch: the writes reach the device together, with the counter written last.
    zs_file_set_flush_deferred(t->fd, 1);
    for_each_node(t, [t, now](Node* n) {
        if (n->changes == 0) return;
        n->modified = now;
        int written = write_node(t, n);
        if (written != 0)
            zs_debug_log("dxe_tree: node %u of %s not written: %s", n->id, t->path, zs_result_text(written));
        n->changes = 0;
    });
    zs_file_set_flush_deferred(t->fd, 0);
    result = dxe_tree_write_u32(t->fd, DXE_TREE_COUNTER_OFFSET, t->counter);
    if (result != 0) zs_debug_log("dxe_tree: %s not flushed: %s", t->path, zs_result_text(result));
    t->dirty = false;
    result = dxe_tree_verify(t);
    if (result != 0) {
        zs_debug_log("dxe_tree: %s and memory disagree: %s", t->path, zs_result_text(result));
        if (g.on_critical != nullptr) g.on_critical(DXE_ERR_TREE_CHECK);
        return DXE_ERR_TREE_CHECK;
    }
    backup_step(t);
    return 0;
}

// ---- opening, loading and repair ----

// Opens the file, repairing an unreadable header and converting a legacy one.
int dxe_tree_open_file(Tree* t) {
    t->append_offset = DXE_TREE_RECORDS_OFFSET;
    char old[DXE_TREE_PATH_SIZE + 8];
    char bak[DXE_TREE_PATH_SIZE + 8];
    companion(t, ".old", old);
    companion(t, ".bak", bak);
    while (zs_file_exists(t->path)) {
        if (open_file(t) != 0) return -1;
        uint16_t version = 0;
        bool whole = dxe_tree_read_version(t->fd, &version) == 0;
        if (whole && version > DXE_TREE_LEGACY_VERSION) return 0;
        close_file(t);
        if (whole && version == DXE_TREE_LEGACY_VERSION) {
            t->busy = true;
            int result = dxe_tree_upgrade_v1(t->path);
            t->busy = false;
            if (result != 0) return result;
            t->needs_compaction = false;
            return open_file(t) != 0 ? -1 : 0;
        }
        // A header that cannot be read, or version 0: set aside, the backup takes its place.
        if (zs_move_file(t->path, old) != 0) return -1;
        if (!zs_file_exists(bak) || zs_move_file(bak, t->path) != 0) break;
    }
    int result = dxe_tree_file_create(t->path);
    if (result != 0) return result;
    return open_file(t) != 0 ? -1 : 0;
}

int read_counter(Tree* t) {
    int result = open_file(t);
    if (result != 0) return result;
    uint32_t counter = 0;
    dxe_tree_read_u32(t->fd, DXE_TREE_COUNTER_OFFSET, &counter);
    if (counter == 0) {
        counter = 1;
        result = dxe_tree_write_u32(t->fd, DXE_TREE_COUNTER_OFFSET, counter);
        if (result != 0) return result;
    }
    t->counter = counter;
    return 0;
}

void take_record(Node* n, const DXE_TREE_RECORD* r, uint32_t at) {
    free_payloads(n);
    n->changes = 0;
    n->child_count = r->child_count;
    n->data_length = r->data_length;
    n->name_length = r->name_length;
    n->extra_length = r->extra_length;
    n->offset = at;
    n->data_hash = r->data_hash;
    n->name_hash = r->name_hash;
    n->created = r->created;
    n->modified = r->modified;
    n->reserved1 = r->reserved1;
    n->reserved2 = r->reserved2;
    n->reserved3 = r->reserved3;
    uint32_t stored[LINK_FIELDS] = {r->parent, r->prev, r->next, r->first, r->last, r->child_count};
    memcpy(n->stored, stored, sizeof(stored));
}

// What a load found besides the nodes.
struct Loaded {
    std::vector<Node*> order;      // nodes in file order, the root not included
    std::vector<uint32_t> doomed;  // records to be made dead: older copies and dropped nodes
    bool bad_record;               // the records end at a record that cannot be read
    bool root_rewrite;             // the root's record does not carry a root id
};

// Reads the records from the append offset; the append offset ends after
// the last good record.
int read_records(Tree* t, Loaded* out) {
    int result = open_file(t);
    if (result != 0) return result;
    uint64_t size = 0;
    result = zs_filesize(t->fd, &size);
    if (result != 0) return result;
    uint32_t at = t->append_offset;
    uint32_t dead = 0;
    for (;;) {
        uint8_t bytes[DXE_TREE_RECORD_HEAD_SIZE];
        if (dxe_tree_read_at(t->fd, at, bytes, 8) != 0) {
            // The end of the records; more than the one byte a new file ends with is a torn head.
            out->bad_record = at + uint64_t(1) < size;
            break;
        }
        DXE_TREE_RECORD r;
        dxe_tree_record_decode(bytes, 0, &r);
        if (at + 8 + uint64_t(r.length) > size || (r.kind != DXE_TREE_KIND_LIVE && r.kind != DXE_TREE_KIND_DEAD)) {
            out->bad_record = true;
            break;
        }
        if (r.kind == DXE_TREE_KIND_DEAD) {
            ++dead;
            at += 8 + r.length;
            continue;
        }
        if (dxe_tree_read_at(t->fd, at, bytes, sizeof(bytes)) != 0) {
            out->bad_record = true;
            break;
        }
        dxe_tree_record_decode(bytes, 1, &r);
        bool root = r.root != 0;
        if (!dxe_tree_record_fits(&r, at, size) || (!root && (r.id < kFirstNodeId || r.id > kMaxNodeId))) {
            out->bad_record = true;
            break;
        }
        Node* n = root ? &t->root : map_find(t, r.id);
        if (n != nullptr && n->offset != 0) {
            out->doomed.push_back(n->offset);  // an older copy: the later one counts
        } else if (n == nullptr) {
            result = new_node(&n);
            if (result != 0) return result;
            n->id = r.id;
            result = map_insert(t, n);
            if (result != 0) {
                free_node(n);
                return result;
            }
            out->order.push_back(n);
        }
        take_record(n, &r, at);
        if (root) out->root_rewrite = r.id <= DXE_TREE_ROOT_MARK || r.root != 1;
        at += 8 + r.length;
    }
    t->append_offset = at;
    if (dead >= DXE_TREE_COMPACT_DEAD) t->needs_compaction = true;
    return 0;
}

void attach(Node* parent, Node* n) {
    n->parent = parent;
    n->prev = parent->last;
    n->next = nullptr;
    if (parent->last != nullptr) parent->last->next = n;
    else parent->first = n;
    parent->last = n;
    ++parent->child_count;
    n->placed = true;
}

// Builds every child list from the parent ids, in the order of the stored
// sibling links as far as they hold and in file order after that. Nodes
// that cannot reach the root are dropped (their records doomed). Nodes whose
// links differ from their records are marked for the next flush. True when
// anything had to be mended.
bool link_nodes(Tree* t, Loaded* loaded) {
    Node* root = &t->root;
    std::vector<Node*> all;
    all.reserve(loaded->order.size() + 1);
    all.push_back(root);
    all.insert(all.end(), loaded->order.begin(), loaded->order.end());
    for (Node* n : all) {
        n->parent = n->prev = n->next = n->first = n->last = nullptr;
        n->child_count = 0;
        n->placed = n->reached = false;
    }
    for (Node* n : loaded->order) {
        Node* p = find_node(t, n->stored[LINK_PARENT]);
        n->parent = p == n ? nullptr : p;
    }
    // The stored chains first: each parent from its first child along the next links.
    for (Node* p : all) {
        uint32_t id = p->stored[LINK_FIRST];
        while (id != 0 && id <= DXE_TREE_ROOT_MARK) {
            Node* c = map_find(t, id);
            if (c == nullptr || c->placed || c->parent != p) break;
            attach(p, c);
            id = c->stored[LINK_NEXT];
        }
    }
    for (Node* n : loaded->order) {
        if (!n->placed && n->parent != nullptr) attach(n->parent, n);
    }

    // What the root reaches stays.
    std::vector<Node*> stack(1, root);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        n->reached = true;
        for (Node* c = n->first; c != nullptr; c = c->next) stack.push_back(c);
    }
    bool mended = false;
    for (Node* n : all) {
        if (!n->reached) continue;
        uint32_t stored_parent = n->stored[LINK_PARENT];
        bool parent_same = n->root ? stored_parent == 0
                                   : (n->parent->root ? stored_parent > DXE_TREE_ROOT_MARK : stored_parent == n->parent->id);
        uint32_t changes = (parent_same ? 0 : CHANGED_PARENT) |
                           (n->stored[LINK_PREV] == link_id(n->prev) ? 0 : CHANGED_PREV) |
                           (n->stored[LINK_NEXT] == link_id(n->next) ? 0 : CHANGED_NEXT) |
                           (n->stored[LINK_FIRST] == link_id(n->first) ? 0 : CHANGED_FIRST) |
                           (n->stored[LINK_LAST] == link_id(n->last) ? 0 : CHANGED_LAST) |
                           (n->stored[LINK_COUNT] == n->child_count ? 0 : CHANGED_COUNT);
        // A root without a record gets one with these links when the tree opens.
        if (n->root && n->offset == 0) changes = 0;
        if (changes != 0) mended = true;
        n->changes |= changes;
    }
    std::vector<Node*> kept;
    kept.reserve(loaded->order.size());
    for (Node* n : loaded->order) {
        if (n->reached) {
            kept.push_back(n);
            continue;
        }
        loaded->doomed.push_back(n->offset);
        zs_map_erase(&t->nodes, key_of(n->id));
        free_node(n);
        mended = true;
    }
    loaded->order.swap(kept);
    return mended;
}

// Loads the records and links them. A damaged file is kept as ".old" and
// mended in place: cut before its bad record, older copies and unreachable
// nodes made dead, links rewritten by the next flush. When nothing could be
// kept and ".bak" exists, the backup is loaded instead (once).
int dxe_tree_load(Tree* t) {
    for (int attempt = 0;; ++attempt) {
        Loaded loaded;
        loaded.bad_record = false;
        loaded.root_rewrite = false;
        int result = read_records(t, &loaded);
        if (result != 0) return result;
        bool mended = link_nodes(t, &loaded);
        if (loaded.root_rewrite) t->root.changes |= CHANGED_PARENT;  // rewritten under the handle
        bool damaged = loaded.bad_record || loaded.root_rewrite || !loaded.doomed.empty() || mended;
        if (!damaged) return 0;

        char old[DXE_TREE_PATH_SIZE + 8];
        char bak[DXE_TREE_PATH_SIZE + 8];
        companion(t, ".old", old);
        companion(t, ".bak", bak);
        if (attempt == 0 && loaded.order.empty() && zs_file_exists(bak)) {
            zs_debug_log("dxe_tree: %s is damaged and holds nothing; its backup takes its place", t->path);
            free_nodes_but_root(t);
            reset_root(t);
            close_file(t);
            if (zs_move_file(t->path, old) != 0 || zs_move_file(bak, t->path) != 0) return -1;
            result = dxe_tree_open_file(t);
            if (result == 0) result = read_counter(t);
            if (result != 0) return result;
            continue;
        }
        zs_debug_log("dxe_tree: %s is damaged; kept as .old, records before offset %u kept", t->path,
                     t->append_offset);
        close_file(t);
        result = dxe_tree_file_copy_over(t->path, t->path, old);
        if (result == 0) result = open_file(t);
        if (result != 0) return result;
        if (loaded.bad_record) {
            result = zs_truncate_file(t->fd, t->append_offset);
            if (result != 0) return result;
        }
        for (uint32_t at : loaded.doomed) {
            if (at >= DXE_TREE_RECORDS_OFFSET && at < t->append_offset)
                dxe_tree_write_kind(t->fd, at, DXE_TREE_KIND_DEAD);
        }
        if (!loaded.doomed.empty()) t->needs_compaction = true;
        t->dirty = true;
        return 0;
    }
}

// ---- idle closing and compaction ----

// More than limit ms from the last use to now; a now read before the last
// use (the tick began before an operation touched the file) is not idle.
bool idle_for(const Tree* t, uint32_t now, uint32_t limit) {
    return zs_time_after(now, t->last_use) && zs_time_diff_ms(now, t->last_use) > limit;
}

void close_if_idle(Tree* t, uint32_t now) {
    if (t->fd == 0 || !idle_for(t, now, DXE_TREE_IDLE_CLOSE_MS)) return;
    close_file(t);
    t->last_use = now;
}

int dxe_tree_compact(Tree* t) {
    close_file(t);
    t->busy = true;
    int result = dxe_tree_file_compact(t->path);
    t->busy = false;
    if (result != 0) {
        zs_debug_log("dxe_tree: compaction of %s failed: %s", t->path, zs_result_text(result));
        return result;
    }
    t->append_offset = DXE_TREE_RECORDS_OFFSET;
    t->needs_compaction = false;
    return 0;
}

int append_root_if_missing(Tree* t) {
    if (t->root.offset != 0) return 0;
    int result = open_file(t);
    if (result != 0) return result;
    t->root.created = dxe_tree_stamp_ms();
    return append_record(t, &t->root, nullptr);
}

// Flush, close, compact, and read the compacted file again.
int compact_if_due(Tree* t, uint32_t now) {
    if (t->fd != 0 || t->busy || !t->needs_compaction) return 0;
    if (!idle_for(t, now, DXE_TREE_COMPACT_IDLE_MS)) return 0;
    int result = dxe_tree_flush(t);
    if (result != 0) return result;
    close_file(t);
    free_nodes_but_root(t);
    dxe_tree_compact(t);
    t->root.offset = 0;
    t->append_offset = DXE_TREE_RECORDS_OFFSET;
    result = dxe_tree_load(t);
    if (result == 0) result = append_root_if_missing(t);
    close_file(t);
    t->last_use = now;
    return result;
}

int dxe_tree_maintain(Tree* t, uint32_t now) {
    int result = dxe_tree_flush(t);
    close_if_idle(t, now);
    int compacted = compact_if_due(t, now);
    return result != 0 ? result : compacted;
}

// ---- the registry ----

int resolve_path(const char* path, char out[DXE_TREE_PATH_SIZE]) {
    if (path == nullptr || path[0] == '\0') return ZS_ERR_BAD_ARGUMENT;
    size_t length = strlen(path);
    if (strchr(path, '/') != nullptr || strchr(path, '\\') != nullptr) {
        if (length >= DXE_TREE_PATH_SIZE) return DXE_ERR_BAD_PATH;
        memcpy(out, path, length + 1);
        return 0;
    }
    size_t dir = strlen(g.work_dir);
    if (dir == 0) return DXE_ERR_BAD_PATH;
    bool separator = g.work_dir[dir - 1] == '/' || g.work_dir[dir - 1] == '\\';
    if (dir + (separator ? 0 : 1) + length >= DXE_TREE_PATH_SIZE) return DXE_ERR_BAD_PATH;
    zs_snprintf(out, DXE_TREE_PATH_SIZE, "%s%s%s", g.work_dir, separator ? "" : "/", path);
    return 0;
}

Tree* find_tree(int32_t handle) {
    for (Tree* t = g.open; t != nullptr; t = t->next_open) {
        if (t->root.id == static_cast<uint32_t>(handle)) return t;
    }
    return nullptr;
}

Tree* find_tree_by_path(const char* path) {
    for (Tree* t = g.open; t != nullptr; t = t->next_open) {
        if (zs_stricmp(t->path, path) == 0) return t;
    }
    return nullptr;
}

uint32_t next_handle() {
    for (;;) {
        if (++g_handle_counter >= DXE_TREE_ROOT_MARK) g_handle_counter = 1;
        uint32_t handle = DXE_TREE_ROOT_MARK | g_handle_counter;
        if (find_tree(static_cast<int32_t>(handle)) == nullptr) return handle;
    }
}

void unregister(Tree* t) {
    for (Tree** at = &g.open; *at != nullptr; at = &(*at)->next_open) {
        if (*at == t) {
            *at = t->next_open;
            return;
        }
    }
}

void free_tree(Tree* t) {
    close_file(t);
    for_each_node(t, [](Node* n) {
        if (!n->root) free_node(n);
    });
    zs_map_clear(&t->nodes);
    free_payloads(&t->root);
    zs_slab_free(g.trees, t);
}

// The tree's file flushed and closed, the tree unregistered and freed.
void drop_tree(Tree* t) {
    dxe_tree_flush(t);
    unregister(t);
    free_tree(t);
}

int find_pair(int32_t handle, uint32_t id, Tree** out_tree, Node** out_node) {
    Tree* t = find_tree(handle);
    if (t == nullptr) return DXE_ERR_NO_SUCH_TREE;
    Node* n = find_node(t, id);
    if (n == nullptr) return DXE_ERR_NO_SUCH_NODE;
    *out_tree = t;
    *out_node = n;
    return 0;
}

// The next free node id after the counter; after 0x7FFFFFFF it is 2 again.
uint32_t next_node_id(Tree* t) {
    uint32_t id = t->counter;
    do {
        id = (id >= kMaxNodeId || id < kFirstNodeId - 1) ? kFirstNodeId : id + 1;
    } while (map_find(t, id) != nullptr);
    return id;
}

void unlink_node(Node* n) {
    Node* p = n->parent;
    if (n->prev != nullptr) {
        n->prev->next = n->next;
        n->prev->changes |= CHANGED_NEXT;
    } else {
        p->first = n->next;
        p->changes |= CHANGED_FIRST;
    }
    if (n->next != nullptr) {
        n->next->prev = n->prev;
        n->next->changes |= CHANGED_PREV;
    } else {
        p->last = n->prev;
        p->changes |= CHANGED_LAST;
    }
    --p->child_count;
    p->changes |= CHANGED_COUNT;
    n->parent = n->prev = n->next = nullptr;
}

// A node without children: its record made dead, out of the tree, freed.
void remove_leaf(Tree* t, Node* n) {
    if (n->offset != 0) {
        int result = make_dead(t, n);
        if (result != 0) zs_debug_log("dxe_tree: record of node %u not removed: %s", n->id, zs_result_text(result));
    }
    unlink_node(n);
    zs_map_erase(&t->nodes, key_of(n->id));
    free_node(n);
}

}  // namespace

int dxe_tree_init(const char* work_dir, DXE_TREE_CRITICAL_ERROR on_critical) {
    if (g.initialised) return ZS_ERR_ALREADY_RUNNING;
    if (work_dir != nullptr && strlen(work_dir) >= DXE_TREE_PATH_SIZE) return DXE_ERR_BAD_PATH;
    memset(&g, 0, sizeof(g));
    if (work_dir != nullptr) zs_snprintf(g.work_dir, sizeof(g.work_dir), "%s", work_dir);
    g.on_critical = on_critical;
    int result = zs_create_slab(sizeof(Tree), kPoolTrees, 0, &g.trees);
    if (result == 0) result = zs_create_slab(sizeof(Node), kPoolNodes, 0, &g.nodes);
    if (result != 0) {
        if (g.trees != nullptr) zs_destroy_slab(g.trees);
        g.trees = nullptr;
        return result;
    }
    g.initialised = true;
    return 0;
}

int dxe_tree_close_all() {
    while (g.open != nullptr) drop_tree(g.open);
    return 0;
}

int dxe_tree_uninit() {
    if (!g.initialised) return 0;
    dxe_tree_close_all();
    zs_destroy_slab(g.nodes);
    zs_destroy_slab(g.trees);
    memset(&g, 0, sizeof(g));
    return 0;
}

int dxe_tree_maintain_all(uint32_t now) {
    int first = 0;
    for (Tree* t = g.open; t != nullptr; t = t->next_open) {
        int result = dxe_tree_maintain(t, now);
        if (first == 0) first = result;
    }
    return first;
}

int em_tree_open(const char* path, uint32_t open_mode, int32_t* out_handle) {
    if (!g.initialised) return ZS_ERR_CALLEE;
    if (out_handle == nullptr) return ZS_ERR_BAD_ARGUMENT;
    char resolved[DXE_TREE_PATH_SIZE];
    int result = resolve_path(path, resolved);
    if (result != 0) return result;
    Tree* open = find_tree_by_path(resolved);
    if (open != nullptr) {
        ++open->extra_opens;
        *out_handle = static_cast<int32_t>(open->root.id);
        return 0;
    }
    void* item = nullptr;
    result = zs_slab_alloc(g.trees, &item);
    if (result != 0) return result;
    Tree* t = static_cast<Tree*>(item);
    memset(t, 0, sizeof(*t));
    zs_map_init(&t->nodes, compare_ids);
    memcpy(t->path, resolved, sizeof(resolved));
    t->open_mode = open_mode;
    t->dirty = true;
    t->root.root = true;
    t->root.id = next_handle();
    result = map_insert(t, &t->root);
    if (result == 0) result = dxe_tree_open_file(t);
    if (result == 0) result = read_counter(t);
    if (result == 0) result = dxe_tree_load(t);
    if (result == 0) result = append_root_if_missing(t);
    if (result != 0) {
        free_tree(t);
        return result;
    }
    t->next_open = g.open;
    g.open = t;
    *out_handle = static_cast<int32_t>(t->root.id);
    return 0;
}

int em_tree_close(int32_t handle) {
    Tree* t = find_tree(handle);
    if (t == nullptr) return DXE_ERR_NO_SUCH_TREE;
    if (t->extra_opens > 0) {
        --t->extra_opens;
        return 0;
    }
    dxe_tree_flush(t);
    close_file(t);
    free_nodes_but_root(t);
    if (t->needs_compaction && !t->busy) dxe_tree_compact(t);
    unregister(t);
    free_tree(t);
    return 0;
}

int em_tree_destroy(const char* path) {
    char resolved[DXE_TREE_PATH_SIZE];
    int result = resolve_path(path, resolved);
    if (result != 0) return result;
    Tree* t = find_tree_by_path(resolved);
    if (t != nullptr) drop_tree(t);
    char bak[DXE_TREE_PATH_SIZE + 8];
    dxe_tree_companion(resolved, ".bak", bak);
    result = zs_delete_file(resolved);
    zs_delete_file(bak);
    return result;
}

int em_tree_exist(const char* path) {
    char resolved[DXE_TREE_PATH_SIZE];
    if (resolve_path(path, resolved) != 0) return 0;
    return zs_file_exists(resolved) ? 1 : 0;
}

int em_tree_create_node(int32_t handle, uint32_t parent_id, const char* name, uint32_t name_length,
                        const void* data, uint32_t data_length, uint32_t* out_id) {
    if (out_id == nullptr || name_length >= DXE_TREE_NAME_SIZE || (name_length != 0 && name == nullptr) ||
        (data_length != 0 && data == nullptr))
        return ZS_ERR_BAD_ARGUMENT;
    Tree* t = find_tree(handle);
    if (t == nullptr) return DXE_ERR_NO_SUCH_TREE;
    Node* parent = find_node(t, parent_id);
    if (parent == nullptr) return DXE_ERR_NO_SUCH_PARENT;
    int result = open_file(t);
    if (result != 0) return result;

    Node* n = nullptr;
    result = new_node(&n);
    if (result != 0) return result;
    n->id = next_node_id(t);
    result = copy_bytes(data, data_length, &n->data);
    if (result == 0) result = copy_bytes(name, name_length, reinterpret_cast<uint8_t**>(&n->name));
    if (result != 0) {
        free_node(n);
        return result;
    }
    n->data_length = data_length;
    n->name_length = name_length;
    n->data_hash = zs_hash_str64(data, data_length);
    n->name_hash = zs_hash_str64(name, name_length);
    n->created = dxe_tree_stamp_ms();

    // The counter reaches the file before the id is used; its write is
    // flushed together with the record's.
    uint32_t counter = t->counter;
    zs_file_set_flush_deferred(t->fd, 1);
    result = dxe_tree_write_u32(t->fd, DXE_TREE_COUNTER_OFFSET, n->id);
    zs_file_set_flush_deferred(t->fd, 0);
    if (result != 0) {
        free_node(n);
        return result;
    }
    t->counter = n->id;

    Node* old_last = parent->last;
    attach(parent, n);
    if (old_last != nullptr) old_last->changes |= CHANGED_NEXT;
    else parent->changes |= CHANGED_FIRST;
    parent->changes |= CHANGED_LAST | CHANGED_COUNT;
    t->dirty = true;
    result = map_insert(t, n);
    if (result == 0) {
        result = append_record(t, n, nullptr);
        if (result != 0) zs_map_erase(&t->nodes, key_of(n->id));
    }
    if (result != 0) {
        // Undone in reverse: the link, the counter, the node.
        if (old_last != nullptr) old_last->next = nullptr;
        else parent->first = nullptr;
        parent->last = old_last;
        --parent->child_count;
        t->counter = counter;
        dxe_tree_write_u32(t->fd, DXE_TREE_COUNTER_OFFSET, counter);
        free_node(n);
        return result;
    }
    *out_id = n->id;
    return 0;
}

int em_tree_delete_node(int32_t handle, uint32_t id) {
    Tree* t = nullptr;
    Node* target = nullptr;
    int result = find_pair(handle, id, &t, &target);
    if (result != 0) return result;
    if (target->root) return ZS_ERR_BAD_ARGUMENT;
    result = open_file(t);
    if (result != 0) return result;
    // Depth first: always the deepest first descendant, until the node itself goes.
    for (Node* n = target;;) {
        while (n->first != nullptr) n = n->first;
        Node* parent = n->parent;
        bool last = n == target;
        remove_leaf(t, n);
        if (last) break;
        n = parent;
    }
    t->dirty = true;
    dxe_tree_maintain(t, now_ms());
    return 0;
}

int em_tree_get_node_name(int32_t handle, uint32_t id, char out[DXE_TREE_NAME_SIZE]) {
    if (out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    Tree* t = nullptr;
    Node* n = nullptr;
    int result = find_pair(handle, id, &t, &n);
    if (result != 0) return result;
    if (n->root) {
        size_t length = strlen(t->path);
        if (length >= DXE_TREE_NAME_SIZE) return DXE_ERR_BUFFER_TOO_SMALL;
        memcpy(out, t->path, length + 1);
        return 0;
    }
    if (n->name_length == 0) return DXE_ERR_NODE_NO_NAME;
    if (n->name != nullptr) memcpy(out, n->name, n->name_length);
    else result = read_payload(t, n, 1, out, n->name_length);
    if (result != 0) return result;
    out[n->name_length] = '\0';
    return 0;
}

int em_tree_set_node_data(int32_t handle, uint32_t id, const void* data, uint32_t length) {
    Tree* t = nullptr;
    Node* n = nullptr;
    int result = find_pair(handle, id, &t, &n);
    if (result != 0) return result;
    if (data != nullptr && length != 0) {
        if (length == n->data_length && n->data != nullptr) {
            memcpy(n->data, data, length);
            n->changes |= CHANGED_DATA;
        } else {
            uint8_t* copy = nullptr;
            result = copy_bytes(data, length, &copy);
            if (result != 0) return result;
            if (n->data != nullptr) zs_free(n->data);
            n->data = copy;
            n->data_length = length;
            n->changes |= CHANGED_DATA | CHANGED_SIZE;
        }
        n->data_hash = zs_hash_str64(data, length);
    } else if (n->data_length != 0) {
        if (n->data != nullptr) zs_free(n->data);
        n->data = nullptr;
        n->data_length = 0;
        n->changes |= CHANGED_DATA | CHANGED_SIZE;
    } else {
        return 0;
    }
    t->dirty = true;
    dxe_tree_maintain(t, now_ms());
    return 0;
}

int em_tree_get_node_data(int32_t handle, uint32_t id, void* buffer, uint32_t* length) {
    if (length == nullptr) return ZS_ERR_BAD_ARGUMENT;
    Tree* t = nullptr;
    Node* n = nullptr;
    int result = find_pair(handle, id, &t, &n);
    if (result != 0) return result;
    if (n->data_length == 0) {
        *length = 0;
        return 0;
    }
    if (buffer == nullptr || *length < n->data_length) {
        *length = n->data_length;
        return DXE_ERR_BUFFER_TOO_SMALL;
    }
    if (n->data != nullptr) memcpy(buffer, n->data, n->data_length);
    else result = read_payload(t, n, 0, buffer, n->data_length);
    if (result != 0) return result;
    *length = n->data_length;
    return 0;
}

int em_tree_get_children(int32_t handle, uint32_t id, uint32_t* ids, uint32_t* count) {
    if (count == nullptr) return ZS_ERR_BAD_ARGUMENT;
    Tree* t = nullptr;
    Node* n = nullptr;
    int result = find_pair(handle, id, &t, &n);
    if (result != 0) return result;
    if (n->child_count == 0) {
        *count = 0;
        return 0;
    }
    if (ids == nullptr || *count < n->child_count) {
        *count = n->child_count;
        return DXE_ERR_BUFFER_TOO_SMALL;
    }
    uint32_t i = 0;
    for (Node* c = n->first; c != nullptr; c = c->next) ids[i++] = c->id;
    *count = i;
    return 0;
}

int em_tree_get_first_child(int32_t handle, uint32_t id, uint32_t* out_id) {
    if (out_id == nullptr) return ZS_ERR_BAD_ARGUMENT;
    Tree* t = nullptr;
    Node* n = nullptr;
    int result = find_pair(handle, id, &t, &n);
    if (result != 0) return result;
    *out_id = link_id(n->first);
    return 0;
}

int dxe_tree_get_next_sibling(int32_t handle, uint32_t id, uint32_t* out_id) {
    if (out_id == nullptr) return ZS_ERR_BAD_ARGUMENT;
    Tree* t = nullptr;
    Node* n = nullptr;
    int result = find_pair(handle, id, &t, &n);
    if (result != 0) return result;
    *out_id = link_id(n->next);
    return 0;
}
