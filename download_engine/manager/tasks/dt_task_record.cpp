// Byte layout of the task record and its variable parts.
#include "manager/tasks/dt_task_record.h"

#include <cstring>

#include "platform/zs_codec.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"

void dt_record_layout(const DT_TASK_RECORD* r, DT_RECORD_LAYOUT* out) {
    uint32_t* length = out->length;
    length[DT_PART_DIR] = r->dir_length;
    length[DT_PART_NAME] = r->name_length;
    if (dt_record_kind(r) == DT_KIND_BT) {
        length[DT_PART_URL] = r->ref_length;  // seed path
        length[DT_PART_REF] = (r->flags & DT_FLAG_HAS_EXTRA) ? r->extra_length : 0;
        length[DT_PART_EXTRA] = r->url_length * 2u;                  // indexes
        length[DT_PART_CID] = r->url_length * DT_BT_SUB_FILE_SIZE;  // sub-files
    } else {
        length[DT_PART_URL] = r->url_length;
        length[DT_PART_REF] = (r->flags & DT_FLAG_HAS_REF) ? r->ref_length : 0;
        length[DT_PART_EXTRA] = (r->flags & DT_FLAG_HAS_EXTRA) ? r->extra_length : 0;
        length[DT_PART_CID] = (r->flags & DT_FLAG_HAS_CID) ? DT_KEY_SIZE : 0;
    }
    // 64-bit sum: an extra length near 2^32 must not wrap into a small body.
    uint64_t at = DT_TASK_RECORD_SIZE;
    for (int i = 0; i < DT_PART_COUNT; ++i) {
        out->offset[i] = at > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(at);
        at += length[i];
    }
    out->body_length = at > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(at);
}

void dt_record_encode(const DT_TASK_RECORD* r, uint8_t out[DT_TASK_RECORD_SIZE]) {
    uint8_t* p = out;
    int32_t n = DT_TASK_RECORD_SIZE;
    zs_set_int32(&p, &n, static_cast<int32_t>(r->task_id));
    zs_set_int16(&p, &n, static_cast<int16_t>(r->flags));
    zs_set_int8(&p, &n, static_cast<int8_t>(r->dir_length));
    zs_set_int8(&p, &n, static_cast<int8_t>(r->name_length));
    zs_set_int16(&p, &n, static_cast<int16_t>(r->url_length));
    zs_set_int16(&p, &n, static_cast<int16_t>(r->ref_length));
    zs_set_int32(&p, &n, static_cast<int32_t>(r->extra_length));
    zs_set_bytes(&p, &n, r->identity_key, DT_KEY_SIZE);
    zs_set_int64(&p, &n, static_cast<int64_t>(r->file_size));
    zs_set_int64(&p, &n, static_cast<int64_t>(r->downloaded));
    zs_set_int32(&p, &n, static_cast<int32_t>(r->start_time));
    zs_set_int32(&p, &n, static_cast<int32_t>(r->stop_time));
    zs_set_int32(&p, &n, static_cast<int32_t>(r->fail_code));
    zs_set_int32(&p, &n, static_cast<int32_t>(r->bt_file_count));
    zs_set_int32(&p, &n, static_cast<int32_t>(r->file_key));
}

void dt_record_decode(const uint8_t in[DT_TASK_RECORD_SIZE], DT_TASK_RECORD* r) {
    uint8_t* p = const_cast<uint8_t*>(in);
    int32_t n = DT_TASK_RECORD_SIZE;
    int8_t b;
    int16_t h;
    int32_t w;
    int64_t q;
    zs_get_int32(&p, &n, &w), r->task_id = static_cast<uint32_t>(w);
    zs_get_int16(&p, &n, &h), r->flags = static_cast<uint16_t>(h);
    zs_get_int8(&p, &n, &b), r->dir_length = static_cast<uint8_t>(b);
    zs_get_int8(&p, &n, &b), r->name_length = static_cast<uint8_t>(b);
    zs_get_int16(&p, &n, &h), r->url_length = static_cast<uint16_t>(h);
    zs_get_int16(&p, &n, &h), r->ref_length = static_cast<uint16_t>(h);
    zs_get_int32(&p, &n, &w), r->extra_length = static_cast<uint32_t>(w);
    zs_get_bytes(&p, &n, r->identity_key, DT_KEY_SIZE);
    zs_get_int64(&p, &n, &q), r->file_size = static_cast<uint64_t>(q);
    zs_get_int64(&p, &n, &q), r->downloaded = static_cast<uint64_t>(q);
    zs_get_int32(&p, &n, &w), r->start_time = static_cast<uint32_t>(w);
    zs_get_int32(&p, &n, &w), r->stop_time = static_cast<uint32_t>(w);
    zs_get_int32(&p, &n, &w), r->fail_code = static_cast<uint32_t>(w);
    zs_get_int32(&p, &n, &w), r->bt_file_count = static_cast<uint32_t>(w);
    zs_get_int32(&p, &n, &w), r->file_key = static_cast<uint32_t>(w);
}

void dt_bt_sub_file_encode(const DT_BT_SUB_FILE* s, uint8_t out[DT_BT_SUB_FILE_SIZE]) {
    uint8_t* p = out;
    int32_t n = DT_BT_SUB_FILE_SIZE;
    zs_set_int16(&p, &n, static_cast<int16_t>(s->file_index));
    zs_set_int16(&p, &n, static_cast<int16_t>(s->state));
    zs_set_int64(&p, &n, static_cast<int64_t>(s->file_size));
    zs_set_int64(&p, &n, static_cast<int64_t>(s->downloaded));
    zs_set_int32(&p, &n, static_cast<int32_t>(s->error_code));
}

void dt_bt_sub_file_decode(const uint8_t in[DT_BT_SUB_FILE_SIZE], DT_BT_SUB_FILE* s) {
    uint8_t* p = const_cast<uint8_t*>(in);
    int32_t n = DT_BT_SUB_FILE_SIZE;
    int16_t h;
    int32_t w;
    int64_t q;
    zs_get_int16(&p, &n, &h), s->file_index = static_cast<uint16_t>(h);
    zs_get_int16(&p, &n, &h), s->state = static_cast<uint16_t>(h);
    zs_get_int64(&p, &n, &q), s->file_size = static_cast<uint64_t>(q);
    zs_get_int64(&p, &n, &q), s->downloaded = static_cast<uint64_t>(q);
    zs_get_int32(&p, &n, &w), s->error_code = static_cast<uint32_t>(w);
}

int dt_resident_parts(const DT_TASK_RECORD* resident, uint8_t* scratch, uint32_t scratch_size,
                      DT_RECORD_PARTS* out) {
    DT_RECORD_LAYOUT layout;
    dt_record_layout(resident, &layout);
    for (int i = 0; i < DT_PART_COUNT; ++i) out->length[i] = layout.length[i];
    if (dt_record_kind(resident) == DT_KIND_BT) {
        const auto* bt = reinterpret_cast<const DT_BT_RESIDENT_RECORD*>(resident);
        uint32_t count = resident->url_length;
        if (static_cast<uint64_t>(count) * (2 + DT_BT_SUB_FILE_SIZE) > scratch_size) return ZS_ERR_OUT_OF_RANGE;
        if (count != 0 && (bt->indexes == nullptr || bt->sub_files == nullptr)) return ZS_ERR_BAD_ARGUMENT;
        uint8_t* indexes = scratch;
        uint8_t* sub_files = scratch + count * 2;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* p = indexes + i * 2;
            int32_t n = 2;
            zs_set_int16(&p, &n, static_cast<int16_t>(bt->indexes[i]));
            dt_bt_sub_file_encode(&bt->sub_files[i], sub_files + i * DT_BT_SUB_FILE_SIZE);
        }
        out->data[DT_PART_DIR] = reinterpret_cast<const uint8_t*>(bt->dir);
        out->data[DT_PART_NAME] = reinterpret_cast<const uint8_t*>(bt->name);
        out->data[DT_PART_URL] = reinterpret_cast<const uint8_t*>(bt->seed_path);
        out->data[DT_PART_REF] = bt->extra;
        out->data[DT_PART_EXTRA] = indexes;
        out->data[DT_PART_CID] = sub_files;
    } else {
        const auto* rr = reinterpret_cast<const DT_RESIDENT_RECORD*>(resident);
        out->data[DT_PART_DIR] = reinterpret_cast<const uint8_t*>(rr->dir);
        out->data[DT_PART_NAME] = reinterpret_cast<const uint8_t*>(rr->name);
        out->data[DT_PART_URL] = reinterpret_cast<const uint8_t*>(rr->url);
        out->data[DT_PART_REF] = reinterpret_cast<const uint8_t*>(rr->ref_url);
        out->data[DT_PART_EXTRA] = rr->extra;
        out->data[DT_PART_CID] = rr->cid;
    }
    for (int i = 0; i < DT_PART_COUNT; ++i) {
        if (out->length[i] != 0 && out->data[i] == nullptr) return ZS_ERR_BAD_ARGUMENT;
    }
    return 0;
}

int dt_part_dup(const void* data, uint32_t length, char** out) {
    *out = nullptr;
    if (length == 0) return 0;
    if (data == nullptr) return ZS_ERR_BAD_ARGUMENT;
    void* block = nullptr;
    int result = zs_malloc(length + 1, &block);
    if (result != 0) return result;
    memcpy(block, data, length);
    static_cast<char*>(block)[length] = '\0';
    *out = static_cast<char*>(block);
    return 0;
}
