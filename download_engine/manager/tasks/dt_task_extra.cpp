// The tagged extra-data block of a task, its sources, cookie and VOD visibility.
#include "manager/tasks/dt_task_extra.h"

#include <cstring>
#include <vector>

#include "kernel/dk_interface.h"
#include "manager/dxe_types.h"
#include "manager/tasks/dt_task_list.h"
#include "manager/tasks/dt_task_store.h"
#include "platform/zs_codec.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_thread.h"

namespace {

uint32_t now_seconds() {
    uint32_t seconds = 0;
    zs_time(&seconds);
    return seconds;
}

// Value size of the fixed item types; 0 for the sources (any size).
uint32_t fixed_size(uint32_t type) {
    switch (type) {
    case DT_EXTRA_ITEM_3:
    case DT_EXTRA_ITEM_5:
    case DT_EXTRA_ITEM_7: return 4;
    case DT_EXTRA_VISIBILITY:
    case DT_EXTRA_KEYED: return 12;
    default: return 0;
    }
}

bool is_source(uint32_t type) { return type == DT_EXTRA_SOURCE || type == DT_EXTRA_SOURCE_2; }

// Visits the well-formed items of items[0..length) in order until visit
// answers true; the end of the last well-formed item into *end.
template <typename Visit>
bool walk(const uint8_t* items, uint32_t length, Visit visit, uint32_t* end = nullptr) {
    uint32_t at = 0;
    while (at + DT_EXTRA_ITEM_HEADER_SIZE <= length) {
        DT_EXTRA_ITEM item = {zs_le16_at(items + at), zs_le16_at(items + at + 2), items + at + DT_EXTRA_ITEM_HEADER_SIZE, at};
        if (at + DT_EXTRA_ITEM_HEADER_SIZE + item.length > length) break;  // runs past the block
        if (visit(item)) return true;
        at += DT_EXTRA_ITEM_HEADER_SIZE + item.length;
    }
    if (end != nullptr) *end = at;
    return false;
}

// Walks a valid block's items with offsets counted from the block start.
template <typename Visit>
int find_in_block(const uint8_t* block, uint32_t length, DT_EXTRA_ITEM* out, Visit match) {
    if (!dt_extra_valid(block, length)) return DT_ERR_EXTRA_TOO_LONG;
    DT_EXTRA_ITEM found = {};
    bool hit = walk(block + DT_EXTRA_HEADER_SIZE, length - DT_EXTRA_HEADER_SIZE, [&](const DT_EXTRA_ITEM& item) {
        if (!match(item)) return false;
        found = item;
        return true;
    });
    if (!hit) return DT_ERR_EXTRA_TOO_LONG;
    found.offset += DT_EXTRA_HEADER_SIZE;
    if (out != nullptr) *out = found;
    return 0;
}

// The URL text of a server source value, or null.
const uint8_t* server_url(const uint8_t* value, uint32_t length, uint32_t* url_length) {
    if (length < DT_EXTRA_RESOURCE_SIZE) return nullptr;
    *url_length = zs_le32_at(value + DT_SOURCE_URL_LENGTH);
    if (static_cast<uint64_t>(DT_EXTRA_RESOURCE_SIZE) + *url_length > length) return nullptr;
    return value + DT_EXTRA_RESOURCE_SIZE;
}

bool same_source(const uint8_t* a, uint32_t a_length, const uint8_t* b, uint32_t b_length) {
    if (a_length < DT_EXTRA_RESOURCE_SIZE || b_length < DT_EXTRA_RESOURCE_SIZE) return false;
    if (zs_le32_at(a + DT_SOURCE_KIND) != zs_le32_at(b + DT_SOURCE_KIND)) return false;
    if (zs_le32_at(a + DT_SOURCE_FILE_INDEX) != zs_le32_at(b + DT_SOURCE_FILE_INDEX)) return false;
    if (zs_le32_at(a + DT_SOURCE_KIND) != DK_TASK_RES_SERVER)
        return memcmp(a + DT_SOURCE_PEER_ID, b + DT_SOURCE_PEER_ID, DT_SOURCE_PEER_ID_SIZE) == 0;
    uint32_t a_url = 0, b_url = 0;
    const uint8_t* x = server_url(a, a_length, &a_url);
    const uint8_t* y = server_url(b, b_length, &b_url);
    return x != nullptr && y != nullptr && a_url == b_url && memcmp(x, y, a_url) == 0;
}

// A task's block into a vector (empty without one); DT_ERR_EXTRA_TOO_LONG
// stays as "none".
int read_block(const DT_TASK* task, std::vector<uint8_t>* out) {
    out->clear();
    if (!(task->record->flags & DT_FLAG_HAS_EXTRA)) return 0;
    out->resize(task->record->extra_length);
    uint32_t length = static_cast<uint32_t>(out->size());
    if (length == 0) return 0;
    int result = dt_read_extra(task, out->data(), &length);
    if (result != 0) return result;
    out->resize(length);
    return 0;
}

// The fixed value of a task's item, or false.
bool read_fixed_item(const DT_TASK* task, uint32_t type, uint8_t* value) {
    uint32_t length = fixed_size(type);
    return dt_extra_get_item(task, type, value, &length) == 0 && length == fixed_size(type);
}

}  // namespace

int dt_extra_valid(const uint8_t* block, uint32_t length) {
    if (block == nullptr || length < DT_EXTRA_MIN_VALID) return 0;
    return zs_le32_at(block) == DT_EXTRA_MAGIC && zs_le16_at(block + 6) != 0 ? 1 : 0;
}

int dt_extra_next(uint32_t type, const uint8_t* items, uint32_t length, DT_EXTRA_ITEM* out) {
    if (items == nullptr) return DT_ERR_EXTRA_TOO_LONG;
    DT_EXTRA_ITEM found = {};
    bool hit = walk(items, length, [&](const DT_EXTRA_ITEM& item) {
        if (item.type != type) return false;
        found = item;
        return true;
    });
    if (!hit) return DT_ERR_EXTRA_TOO_LONG;
    if (out != nullptr) *out = found;
    return 0;
}

int dt_extra_find(uint32_t type, const uint8_t* block, uint32_t length, DT_EXTRA_ITEM* out) {
    return find_in_block(block, length, out, [&](const DT_EXTRA_ITEM& item) { return item.type == type; });
}

int dt_extra_find_keyed(uint32_t type, uint32_t key, const uint8_t* block, uint32_t length, DT_EXTRA_ITEM* out) {
    return find_in_block(block, length, out, [&](const DT_EXTRA_ITEM& item) {
        return item.type == type && item.length >= 4 && zs_le32_at(item.value) == key;
    });
}

int dt_extra_find_resource(uint32_t type, const uint8_t* value, uint32_t value_length, const uint8_t* block,
                           uint32_t length, DT_EXTRA_ITEM* out) {
    if (value == nullptr) return ZS_ERR_BAD_ARGUMENT;
    return find_in_block(block, length, out, [&](const DT_EXTRA_ITEM& item) {
        return item.type == type && same_source(item.value, item.length, value, value_length);
    });
}

int dt_extra_cookie(const uint8_t* block, uint32_t length, const char** text, uint32_t* text_length) {
    if (!dt_extra_valid(block, length)) return DT_ERR_EXTRA_TOO_LONG;
    const uint8_t* item = block + DT_EXTRA_HEADER_SIZE;
    uint16_t type = zs_le16_at(item);
    uint16_t size = zs_le16_at(item + 2);
    if (type != DT_EXTRA_COOKIE || size == 0 || DT_EXTRA_HEADER_SIZE + DT_EXTRA_ITEM_HEADER_SIZE + uint32_t(size) > length)
        return DT_ERR_EXTRA_TOO_LONG;
    if (text != nullptr) *text = reinterpret_cast<const char*>(item + DT_EXTRA_ITEM_HEADER_SIZE);
    if (text_length != nullptr) *text_length = size;
    return 0;
}

int dt_extra_cookie_block(const void* cookie, uint32_t length, uint8_t** out, uint32_t* out_length) {
    if (cookie == nullptr || length == 0 || out == nullptr || out_length == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (length > 0xFFFF) return DT_ERR_EXTRA_TOO_LONG;  // an item length is a u16
    void* memory = nullptr;
    int result = zs_malloc(length + DT_EXTRA_COOKIE_OVERHEAD + 1, &memory);
    if (result != 0) return result;
    auto* block = static_cast<uint8_t*>(memory);
    zs_put_le32_at(block, DT_EXTRA_MAGIC);
    zs_put_le16_at(block + 4, 0);
    zs_put_le16_at(block + 6, 1);
    zs_put_le16_at(block + 8, DT_EXTRA_COOKIE);
    zs_put_le16_at(block + 10, static_cast<uint16_t>(length));
    memcpy(block + DT_EXTRA_COOKIE_OVERHEAD, cookie, length);
    block[length + DT_EXTRA_COOKIE_OVERHEAD] = 0;
    *out = block;
    *out_length = length + DT_EXTRA_COOKIE_OVERHEAD;
    return 0;
}

uint32_t dt_extra_resource_count(const uint8_t* block, uint32_t length) {
    if (!dt_extra_valid(block, length)) return 0;
    uint32_t count = 0;
    walk(block + DT_EXTRA_HEADER_SIZE, length - DT_EXTRA_HEADER_SIZE, [&](const DT_EXTRA_ITEM& item) {
        if (is_source(item.type)) ++count;
        return false;
    });
    return count;
}

int dt_extra_resource(const uint8_t* block, uint32_t length, uint32_t n, DK_TASK_RESOURCE_INFO* out) {
    if (out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    uint32_t seen = 0;
    DT_EXTRA_ITEM item = {};
    int result = find_in_block(block, length, &item, [&](const DT_EXTRA_ITEM& candidate) {
        return is_source(candidate.type) && seen++ == n;
    });
    if (result != 0) return result;
    if (item.length < DT_EXTRA_RESOURCE_SIZE) return ZS_ERR_BAD_ARGUMENT;
    const uint8_t* v = item.value;
    memset(out, 0, sizeof(*out));
    out->kind = static_cast<int32_t>(zs_le32_at(v + DT_SOURCE_KIND));
    out->file_index = static_cast<int32_t>(zs_le32_at(v + DT_SOURCE_FILE_INDEX));
    if (out->kind != DK_TASK_RES_SERVER) {
        memcpy(out->peer_id, v + DT_SOURCE_PEER_ID, DT_SOURCE_PEER_ID_SIZE);
        out->peer_id[DT_SOURCE_PEER_ID_SIZE] = '\0';
        out->capability = v[24];
        memcpy(&out->ip, v + 28, 4);  // network order as stored
        out->tcp_port = zs_le16_at(v + 32);
        out->udp_port = zs_le16_at(v + 34);
        out->level = v[36];
        return 0;
    }
    uint32_t lengths[3] = {zs_le32_at(v + DT_SOURCE_URL_LENGTH), zs_le32_at(v + DT_SOURCE_REF_LENGTH),
                           zs_le32_at(v + DT_SOURCE_COOKIE_LENGTH)};
    uint64_t total = DT_EXTRA_RESOURCE_SIZE + uint64_t(lengths[0]) + lengths[1] + lengths[2];
    if (lengths[0] == 0 || total > item.length) return ZS_ERR_BAD_ARGUMENT;
    const char* text = reinterpret_cast<const char*>(v + DT_EXTRA_RESOURCE_SIZE);
    out->url = text;
    out->url_length = lengths[0];
    out->ref_url = lengths[1] != 0 ? text + lengths[0] : nullptr;
    out->ref_length = lengths[1];
    out->cookie = lengths[2] != 0 ? text + lengths[0] + lengths[1] : nullptr;
    out->cookie_length = lengths[2];
    return 0;
}

int dt_read_extra(const DT_TASK* task, uint8_t* buffer, uint32_t* length) {
    if (task == nullptr || buffer == nullptr || length == nullptr) return ZS_ERR_BAD_ARGUMENT;
    const DT_TASK_RECORD* r = task->record;
    if (!(r->flags & DT_FLAG_HAS_EXTRA)) return DT_ERR_EXTRA_TOO_LONG;
    if (*length < r->extra_length) {
        *length = r->extra_length;
        return DXE_ERR_BUFFER_TOO_SMALL;
    }
    if (dt_record_is_resident(r)) {
        const uint8_t* extra = dt_record_kind(r) == DT_KIND_BT
                                   ? reinterpret_cast<const DT_BT_RESIDENT_RECORD*>(r)->extra
                                   : reinterpret_cast<const DT_RESIDENT_RECORD*>(r)->extra;
        if (extra == nullptr) return DT_ERR_EXTRA_TOO_LONG;
        memcpy(buffer, extra, r->extra_length);
        *length = r->extra_length;
        return 0;
    }
    int result = dt_store_read_extra(task, buffer, length);
    return result == ZS_ERR_OUT_OF_RANGE ? DXE_ERR_BUFFER_TOO_SMALL : result;
}

int dt_write_extra(DT_TASK* task, const uint8_t* block, uint32_t length) {
    if (task == nullptr || block == nullptr || length == 0) return ZS_ERR_BAD_ARGUMENT;
    // The store writes the new copy first and only then changes the record
    // (and a resident record's block), so a failure leaves both as they were.
    return dt_store_replace_extra(task, block, length);
}

int dt_extra_get_item(const DT_TASK* task, uint32_t type, void* value, uint32_t* length) {
    if (task == nullptr || value == nullptr || length == nullptr || type < 1 || type > 7) return ZS_ERR_BAD_ARGUMENT;
    std::vector<uint8_t> block;
    int result = read_block(task, &block);
    if (result != 0) return result;
    DT_EXTRA_ITEM item = {};
    result = dt_extra_find(type, block.data(), static_cast<uint32_t>(block.size()), &item);
    if (result != 0) return result;
    uint32_t size = fixed_size(type) != 0 ? fixed_size(type) : item.length;
    if (item.length < size) return DT_ERR_EXTRA_TOO_LONG;  // too short to be the item it says
    if (*length < size) {
        *length = size;
        return DXE_ERR_BUFFER_TOO_SMALL;
    }
    memcpy(value, item.value, size);
    *length = size;
    return 0;
}

int dt_extra_set_item(DT_TASK* task, uint32_t type, const void* value, uint32_t length) {
    if (task == nullptr || value == nullptr || type < 1 || type > 7) return ZS_ERR_BAD_ARGUMENT;
    uint32_t size = fixed_size(type);
    if (size != 0 ? length < size : length < DT_EXTRA_RESOURCE_SIZE) return ZS_ERR_BAD_ARGUMENT;
    if (size == 0) size = length;
    if (size > 0xFFFF) return DT_ERR_EXTRA_TOO_LONG;
    const auto* bytes = static_cast<const uint8_t*>(value);

    std::vector<uint8_t> block;
    int result = read_block(task, &block);
    if (result != 0) return result;
    uint32_t block_length = static_cast<uint32_t>(block.size());
    bool valid = dt_extra_valid(block.data(), block_length) != 0;

    DT_EXTRA_ITEM found = {};
    bool hit = false;
    if (valid) {
        if (type == DT_EXTRA_KEYED) {
            hit = dt_extra_find_keyed(type, zs_le32_at(bytes), block.data(), block_length, &found) == 0;
        } else if (is_source(type)) {
            hit = dt_extra_find_resource(type, bytes, size, block.data(), block_length, &found) == 0;
            if (hit && dt_task_kind(task) != DT_KIND_CID_URL) return 0;  // the same source stays as it is
        } else {
            hit = dt_extra_find(type, block.data(), block_length, &found) == 0;
        }
    }

    std::vector<uint8_t> item(DT_EXTRA_ITEM_HEADER_SIZE + size);
    zs_put_le16_at(item.data(), static_cast<uint16_t>(type));
    zs_put_le16_at(item.data() + 2, static_cast<uint16_t>(size));
    memcpy(item.data() + DT_EXTRA_ITEM_HEADER_SIZE, bytes, size);

    std::vector<uint8_t> out;
    if (hit) {
        // The item is replaced where it stands; a source of another length
        // moves the items behind it.
        uint32_t old_end = found.offset + DT_EXTRA_ITEM_HEADER_SIZE + found.length;
        out.assign(block.begin(), block.begin() + found.offset);
        out.insert(out.end(), item.begin(), item.end());
        out.insert(out.end(), block.begin() + old_end, block.end());
    } else {
        uint16_t count = 0;
        uint32_t end = 0;
        if (valid) {
            // After the last well-formed item: a torn tail would hide the new one.
            walk(block.data() + DT_EXTRA_HEADER_SIZE, block_length - DT_EXTRA_HEADER_SIZE,
                 [](const DT_EXTRA_ITEM&) { return false; }, &end);
            count = zs_le16_at(block.data() + 6);
            out.assign(block.begin(), block.begin() + DT_EXTRA_HEADER_SIZE + end);
        } else {
            out.assign(DT_EXTRA_HEADER_SIZE, 0);
            zs_put_le32_at(out.data(), DT_EXTRA_MAGIC);
        }
        if (count == 0xFFFF) return DT_ERR_EXTRA_TOO_LONG;
        zs_put_le16_at(out.data() + 6, static_cast<uint16_t>(count + 1));
        out.insert(out.end(), item.begin(), item.end());
    }
    return dt_write_extra(task, out.data(), static_cast<uint32_t>(out.size()));
}

int dt_add_resource(const DT_TASK* task, const DK_TASK_RESOURCE_INFO* resource) {
    if (task == nullptr || resource == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (dt_task_kind(task) == DT_KIND_CID_URL && resource->kind == DK_TASK_RES_PEER) return DXE_ERR_BAD_TASK_TYPE;
    dk_add_task_resource(task->kernel_task_id, resource);  // a source the kernel refuses costs nothing
    return 0;
}

int dt_add_resources(const DT_TASK* task, const uint8_t* block, uint32_t length) {
    if (task == nullptr) return ZS_ERR_BAD_ARGUMENT;
    uint32_t count = dt_extra_resource_count(block, length);
    for (uint32_t n = 0; n < count; ++n) {
        DK_TASK_RESOURCE_INFO info;
        bool usable = dt_extra_resource(block, length, n, &info) == 0;
        dt_add_resource(task, usable ? &info : nullptr);
    }
    return 0;
}

int dt_set_vod_visible(uint32_t id, uint32_t visible, uint32_t expiry) {
    DT_TASK* task = dt_find_task(id);
    if (task == nullptr || task->record->task_id != id || id <= DT_HIDDEN_ID_BASE) return DXE_ERR_NO_SUCH_TASK;
    if (dt_is_no_disk(task)) return DXE_ERR_TASK_NOT_FOUND;
    visible = visible ? 1 : 0;
    uint32_t since = now_seconds();
    if (visible && expiry == 0) expiry = DT_EXTRA_NEVER;
    uint8_t value[12];
    zs_put_le32_at(value, visible);
    zs_put_le32_at(value + 4, since);
    zs_put_le32_at(value + 8, expiry);
    // The item is written first: a store failure leaves the task as it was.
    int result = dt_extra_set_item(task, DT_EXTRA_VISIBILITY, value, sizeof(value));
    if (result != 0) return result;
    DT_TASK_LIST* list = dt_list();
    if (visible != task->visible) {
        if (visible) {
            if (list->hidden_count > 0) --list->hidden_count;
            if (dt_queue_remove(task) == 0) dt_queue_push(task);
        } else {
            ++list->hidden_count;
        }
    }
    task->visible = visible;
    task->visible_since = since;
    task->expiry = expiry;
    return 0;
}

int dt_get_vod_visible(uint32_t id, uint32_t* visible, uint32_t* seconds_left) {
    if (visible == nullptr || seconds_left == nullptr) return ZS_ERR_BAD_ARGUMENT;
    DT_TASK* task = dt_find_task(id);
    if (task == nullptr || task->record->task_id != id) return DXE_ERR_NO_SUCH_TASK;
    if (id <= DT_HIDDEN_ID_BASE) {
        *visible = 1;
        *seconds_left = DT_EXTRA_NEVER;
        return 0;
    }
    if (dt_is_no_disk(task)) return DXE_ERR_TASK_NOT_FOUND;
    *visible = task->visible;
    *seconds_left = 0;
    if (task->visible && task->expiry != DT_EXTRA_NEVER) {
        uint64_t end = uint64_t(task->visible_since) + task->expiry;
        uint32_t now = now_seconds();
        *seconds_left = end > now ? static_cast<uint32_t>(end - now) : 0;  // expired: none left
    }
    return 0;
}

int dt_after_load() {
    DT_TASK_LIST* list = dt_list();
    zs_rbtree_node* end = &list->ids.tree.sentinel;
    for (zs_rbtree_node* n = end->left; n != end; n = zs_iterator_next(&list->ids.tree, n)) {
        auto* task = static_cast<DT_TASK*>(static_cast<zs_pair*>(n->data)->value);
        uint8_t value[12];
        task->item7 = read_fixed_item(task, DT_EXTRA_ITEM_7, value) ? zs_le32_at(value) : 0;
        if (task->record->task_id <= DT_HIDDEN_ID_BASE || !read_fixed_item(task, DT_EXTRA_VISIBILITY, value))
            continue;
        uint32_t visible = zs_le32_at(value) ? 1 : 0;
        if (visible && !task->visible && list->hidden_count > 0) --list->hidden_count;
        if (!visible && task->visible) ++list->hidden_count;
        task->visible = visible;
        task->visible_since = zs_le32_at(value + 4);
        task->expiry = zs_le32_at(value + 8);
    }
    return 0;
}
