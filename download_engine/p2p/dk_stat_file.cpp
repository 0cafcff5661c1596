#include "p2p/dk_stat_file.h"

#include <pthread.h>

#include <cstring>

#include "platform/zs_codec.h"
#include "platform/zs_file.h"
#include "platform/zs_identity.h"
#include "platform/zs_result.h"
#include "platform/zs_thread.h"

namespace {

// Guards everything below: the player's threads write records too.
zs_mutex g_lock = PTHREAD_MUTEX_INITIALIZER;
char g_dir[DK_STAT_PATH_SIZE];       // directory text with its "/", empty when none
int32_t g_partner_id;                // field 11 of every record
uint8_t g_record[DK_STAT_RECORD_MAX];  // the record being written

class Locked {
public:
    Locked() { zs_mutex_lock(&g_lock); }
    ~Locked() { zs_mutex_unlock(&g_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

int record_path(char* out, uint32_t size) {
    const size_t dir = std::strlen(g_dir);
    if (dir == 0 || out == nullptr || dir + sizeof DK_STAT_FILE_NAME > size) return -1;
    std::memcpy(out, g_dir, dir);
    std::memcpy(out + dir, DK_STAT_FILE_NAME, sizeof DK_STAT_FILE_NAME);
    return 0;
}

int put_string(uint8_t** cursor, int32_t* count, const void* bytes, int32_t length) {
    int rc = zs_set_int32(cursor, count, length);
    if (rc == 0 && length > 0) rc = zs_set_bytes(cursor, count, bytes, length);
    return rc;
}

// Encodes the record into g_record; its length through *out_total.
int encode(int32_t source, int32_t event, const void* payload, uint32_t payload_length, uint32_t* out_total) {
    char version[64];
    int rc = zs_get_version(version, sizeof version);
    if (rc != 0) return rc;
    const uint32_t version_length = static_cast<uint32_t>(std::strlen(version));
    if (payload_length >= DK_STAT_RECORD_MAX) return -1;
    const uint32_t total = DK_STAT_RECORD_FIXED + version_length + DK_STAT_PEER_SLOT + payload_length;
    if (total >= DK_STAT_RECORD_MAX) return -1;

    std::memset(g_record, 0, sizeof g_record);
    uint8_t* cursor = g_record;
    int32_t count = DK_STAT_RECORD_MAX;
    uint32_t now = 0;
    zs_time(&now);
    static const uint8_t kPeerSlot[DK_STAT_PEER_SLOT] = {};
    rc = zs_set_int32(&cursor, &count, 1);
    if (rc == 0) rc = zs_set_int32(&cursor, &count, 0);
    if (rc == 0) rc = zs_set_int32(&cursor, &count, static_cast<int32_t>(total - 12));
    if (rc == 0) rc = zs_set_int32(&cursor, &count, DK_STAT_RECORD_COMMAND);
    if (rc == 0) rc = put_string(&cursor, &count, version, static_cast<int32_t>(version_length));
    if (rc == 0) rc = put_string(&cursor, &count, kPeerSlot, DK_STAT_PEER_SLOT);
    if (rc == 0) rc = zs_set_int32(&cursor, &count, static_cast<int32_t>(now));
    if (rc == 0) rc = zs_set_int32(&cursor, &count, event);
    if (rc == 0) rc = zs_set_int32(&cursor, &count, source);
    if (rc == 0) rc = put_string(&cursor, &count, payload, static_cast<int32_t>(payload_length));
    if (rc == 0) rc = zs_set_int32(&cursor, &count, g_partner_id);
    if (rc != 0 || static_cast<uint32_t>(cursor - g_record) != total) return -1;
    *out_total = total;
    return 0;
}

// Writes the head into a file shorter than it; the first record goes after it.
int write_head(int fd, uint64_t* size) {
    if (*size < DK_STAT_HEAD_SIZE) {
        uint64_t reached = *size;
        int rc = zs_enlarge_file(fd, DK_STAT_HEAD_SIZE, &reached);
        if (rc != 0) return rc;
    }
    uint8_t head[DK_STAT_HEAD_SIZE];
    uint8_t* cursor = head;
    int32_t count = sizeof head;
    zs_set_int64(&cursor, &count, DK_STAT_HEAD_SIZE);
    zs_set_int64(&cursor, &count, 0);
    uint32_t written = 0;
    int rc = zs_pwrite(fd, head, sizeof head, 0, &written);
    if (rc == 0 && written != sizeof head) rc = -1;
    if (rc == 0 && *size < DK_STAT_HEAD_SIZE) *size = DK_STAT_HEAD_SIZE;
    return rc;
}

int append_locked(int32_t source, int32_t event, const void* payload, uint32_t payload_length) {
    if (payload == nullptr && payload_length != 0) return -1;
    char path[DK_STAT_PATH_SIZE];
    if (record_path(path, sizeof path) != 0) return -1;
    uint32_t total = 0;
    int rc = encode(source, event, payload, payload_length, &total);
    if (rc != 0) return rc;

    int fd = -1;
    rc = zs_open_file(path, ZS_OPEN_CREATE | ZS_OPEN_WRITE, &fd);
    if (rc != 0) return rc;
    uint64_t size = 0;
    rc = zs_filesize(fd, &size);
    if (rc == 0 && size > DK_STAT_FILE_LIMIT) rc = ZS_ERR_END_OF_FILE;
    if (rc == 0 && size <= DK_STAT_HEAD_SIZE) rc = write_head(fd, &size);
    if (rc == 0) {
        uint32_t written = 0;
        rc = zs_pwrite(fd, g_record, total, size, &written);
        if (rc == 0 && written != total) rc = -1;
    }
    zs_close_file(fd);
    return rc;
}

}  // namespace

int dk_stat_file_set_stat_dir(const char* path, uint32_t length) {
    if (path == nullptr || length > DK_STAT_DIR_MAX) return -1;
    const size_t taken = strnlen(path, length);
    Locked lock;
    std::memcpy(g_dir, path, taken);
    g_dir[taken] = '/';
    g_dir[taken + 1] = '\0';
    return 0;
}

int dk_stat_file_get_record_path(char* out, uint32_t size) {
    Locked lock;
    return record_path(out, size);
}

int dk_stat_file_write_stat_record(int32_t source, int32_t event, const void* payload, uint32_t payload_length) {
    Locked lock;
    return append_locked(source, event, payload, payload_length);
}

int dk_stat_file_write_exit_record() {
    Locked lock;
    if (g_dir[0] == '\0') return 0;
    return append_locked(DK_STAT_SOURCE_ENGINE, DK_STAT_EVENT_EXIT, nullptr, 0);
}

int dk_stat_file_write_start_records(int32_t new_version) {
    Locked lock;
    char path[DK_STAT_PATH_SIZE];
    if (record_path(path, sizeof path) != 0) return -1;
    if (new_version != 0 || !zs_file_exists(path)) {
        const int rc = append_locked(DK_STAT_SOURCE_ENGINE, DK_STAT_EVENT_FIRST_START, nullptr, 0);
        if (rc != 0) return rc;
    }
    return append_locked(DK_STAT_SOURCE_ENGINE, DK_STAT_EVENT_START, nullptr, 0);
}

void dk_stat_file_set_partner_id(int32_t partner_id) {
    Locked lock;
    g_partner_id = partner_id;
}
