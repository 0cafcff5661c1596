#include "platform/zs_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/zs_format.h"
#include "platform/zs_result.h"

namespace {

const uint32_t kEnlargeStep = 1048576;
const uint32_t kCopyBlock = 1024;

bool is_separator(char c) { return c == '/' || c == '\\'; }

int path_argument_ok(const char* path) {
    return path != nullptr && path[0] != '\0' && strnlen(path, ZS_MAX_PATH) < ZS_MAX_PATH;
}

// Normalises into a path buffer of ZS_MAX_PATH bytes.
int normalize_local(const char* path, char* out, uint32_t* out_length = nullptr) {
    return zs_normalize_path(path, out, ZS_MAX_PATH, out_length);
}

// Appends "/" when the text does not end with one; false when it does not fit.
bool append_slash(char* out, uint32_t out_size, uint32_t* length) {
    if (*length > 0 && out[*length - 1] == '/') return true;
    if (*length + 2 > out_size) return false;
    out[(*length)++] = '/';
    out[*length] = '\0';
    return true;
}

// Descriptors whose writes skip the flush for now (zs_file_set_flush_deferred);
// set on the owner's thread, read on the writing worker's.
const int kDeferSlots = 65536;
std::atomic<uint8_t> g_flush_deferred[kDeferSlots];

int sync_fd(int fd) {
    if (fd > 0 && fd < kDeferSlots && g_flush_deferred[fd].load(std::memory_order_acquire) != 0) return 0;
    while (fdatasync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// Writes every byte, one zs_write after another; a write that makes no
// progress counts as an I/O error so that no data is dropped silently.
int write_all(int fd, const char* data, uint32_t length) {
    while (length > 0) {
        uint32_t written = 0;
        int result = zs_write(fd, data, length, &written);
        if (result != 0) return result;
        if (written == 0) return EIO;
        data += written;
        length -= written;
    }
    return 0;
}

int lstat_normalized(const char* path, struct stat* st) {
    char normal[ZS_MAX_PATH];
    int result = normalize_local(path, normal);
    if (result != 0) return result;
    return lstat(normal, st) == 0 ? 0 : errno;
}

// Depth-first removal on one shared path buffer; length is the text in it.
int delete_path_in(char* path, uint32_t length) {
    struct stat st;
    if (lstat(path, &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return unlink(path) == 0 ? 0 : errno;

    DIR* dir = opendir(path);
    if (dir == nullptr) return errno;
    uint32_t base = length;
    if (base == 0 || path[base - 1] != '/') {
        if (base + 2 > ZS_MAX_PATH) {
            closedir(dir);
            return ZS_ERR_OUT_OF_RANGE;
        }
        path[base++] = '/';
        path[base] = '\0';
    }
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        size_t name_length = strlen(entry->d_name);
        if (base + name_length + 1 > ZS_MAX_PATH) continue;  // its removal fails below at the directory
        memcpy(path + base, entry->d_name, name_length + 1);
        delete_path_in(path, base + static_cast<uint32_t>(name_length));
        path[base] = '\0';
    }
    closedir(dir);
    path[length] = '\0';
    return rmdir(path) == 0 ? 0 : errno;
}

// Directory path with a trailing "/" in the buffer; stops at the first failure.
int delete_tree_in(char* path, uint32_t length) {
    DIR* dir = opendir(path);
    if (dir == nullptr) return 1;
    int result = 0;
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        size_t name_length = strlen(entry->d_name);
        if (length + name_length + 2 > ZS_MAX_PATH) {
            result = 2;
            break;
        }
        memcpy(path + length, entry->d_name, name_length + 1);
        struct stat st;
        if (lstat(path, &st) != 0) {
            result = 2;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            uint32_t sub_length = length + static_cast<uint32_t>(name_length);
            path[sub_length++] = '/';
            path[sub_length] = '\0';
            int sub = delete_tree_in(path, sub_length);
            if (sub != 0) {
                result = sub + 1;
                break;
            }
        } else if (unlink(path) != 0) {
            result = 2;
            break;
        }
        path[length] = '\0';
    }
    closedir(dir);
    if (result != 0) return result;
    path[length] = '\0';
    return rmdir(path) == 0 ? 0 : 1;
}

}  // namespace

int zs_normalize_path(const char* path, char* out, uint32_t out_size, uint32_t* out_length) {
    if (out_length != nullptr) *out_length = 0;
    if (!path_argument_ok(path) || out == nullptr || out_size == 0) return ZS_ERR_BAD_ARGUMENT;
    memset(out, 0, out_size);
    uint32_t written = 0;
    const char* p = path;
    while (*p != '\0') {
        if (written + 1 >= out_size) {
            out[written] = '\0';
            if (out_length != nullptr) *out_length = written;
            return ZS_ERR_CODEC_SHORT;
        }
        if (is_separator(*p)) {
            out[written++] = '/';
            while (is_separator(*p)) ++p;
        } else {
            out[written++] = *p++;
        }
    }
    out[written] = '\0';
    if (out_length != nullptr) *out_length = written;
    return 0;
}

int zs_format_path(const char* path, char* out, uint32_t out_size, uint32_t* out_length) {
    if (out_length != nullptr) *out_length = 0;
    if (!path_argument_ok(path) || out == nullptr) return ZS_ERR_BAD_ARGUMENT;
    char normal[ZS_MAX_PATH];
    uint32_t length = 0;
    int result = normalize_local(path, normal, &length);
    if (result != 0) return result;
    if (length + 1 > out_size) return ZS_ERR_OUT_OF_RANGE;
    memcpy(out, normal, length + 1);
    if (out_length != nullptr) *out_length = length;
    return 0;
}

int zs_format_dir_path(const char* path, char* out, uint32_t out_size, uint32_t* out_length) {
    uint32_t length = 0;
    int result = zs_normalize_path(path, out, out_size, &length);
    if (result != 0) return result;
    if (length == 0 || !append_slash(out, out_size, &length)) return ZS_ERR_DIR_PATH;
    if (out_length != nullptr) *out_length = length;
    return 0;
}

int zs_format_dir_path_to(const char* path, char* out, uint32_t out_size, uint32_t* out_length) {
    uint32_t length = 0;
    int result = zs_format_path(path, out, out_size, &length);
    if (result != 0) return result;
    if (!append_slash(out, out_size, &length)) return ZS_ERR_OUT_OF_RANGE;
    if (out_length != nullptr) *out_length = length;
    return 0;
}

int zs_open_file(const char* path, int flags, int* out_fd) {
    if (!path_argument_ok(path) || out_fd == nullptr) return ZS_ERR_BAD_ARGUMENT;
    char normal[ZS_MAX_PATH];
    int result = normalize_local(path, normal);
    if (result != 0) return result;

    int mode = flags & 0xFF;
    int os_flags = mode == ZS_OPEN_READ ? O_RDONLY : mode == ZS_OPEN_WRITE ? O_WRONLY : O_RDWR;
    if (flags & ZS_OPEN_CREATE) os_flags |= O_CREAT;

    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd;
        do {
            fd = open(normal, os_flags, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return errno;
        // Descriptor 0 stays open and unused so that it never names an engine file.
        if (fd != 0) {
            *out_fd = fd;
            return 0;
        }
    }
    return ZS_ERR_FILE_FD_ZERO;
}

int zs_close_file(int fd) {
    // Writes whose flush was deferred reach the device before the descriptor
    // goes (and a later file with the same number starts flushing again).
    if (fd > 0 && fd < kDeferSlots && g_flush_deferred[fd].exchange(0) != 0) sync_fd(fd);
    close(fd);
    return 0;
}

int zs_read(int fd, void* buffer, uint32_t size, uint32_t* out_count) {
    if (out_count != nullptr) *out_count = 0;
    if (size != 0 && (buffer == nullptr || out_count == nullptr)) return ZS_ERR_BAD_ARGUMENT;
    ssize_t n;
    do {
        n = read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    if (out_count != nullptr) *out_count = static_cast<uint32_t>(n);
    return 0;
}

int zs_write(int fd, const void* data, uint32_t size, uint32_t* out_count) {
    if (out_count != nullptr) *out_count = 0;
    if (size != 0 && (data == nullptr || out_count == nullptr)) return ZS_ERR_BAD_ARGUMENT;
    ssize_t n;
    do {
        n = write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    int result = n < 0 ? errno : 0;
    int sync_result = sync_fd(fd);
    if (result != 0) return result;
    if (out_count != nullptr) *out_count = static_cast<uint32_t>(n);
    return sync_result;
}

int zs_pread(int fd, void* buffer, uint32_t size, uint64_t offset, uint32_t* out_count) {
    if (out_count != nullptr) *out_count = 0;
    if (size != 0 && (buffer == nullptr || out_count == nullptr)) return ZS_ERR_BAD_ARGUMENT;
    ssize_t n;
    do {
        n = pread(fd, buffer, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    if (out_count != nullptr) *out_count = static_cast<uint32_t>(n);
    return 0;
}

int zs_pwrite(int fd, const void* data, uint32_t size, uint64_t offset, uint32_t* out_count) {
    if (out_count != nullptr) *out_count = 0;
    if (size != 0 && (data == nullptr || out_count == nullptr)) return ZS_ERR_BAD_ARGUMENT;
    ssize_t n;
    do {
        n = pwrite(fd, data, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    int result = n < 0 ? errno : 0;
    int sync_result = sync_fd(fd);
    if (result != 0) return result;
    if (out_count != nullptr) *out_count = static_cast<uint32_t>(n);
    return sync_result;
}

int zs_pwritev(int fd, const struct iovec* parts, int count, uint64_t offset, uint32_t* out_count) {
    if (count < 0 || count > ZS_FILE_MAX_PARTS) {
        if (out_count != nullptr) *out_count = 0;
        return ZS_ERR_BAD_ARGUMENT;
    }
    uint64_t offsets[ZS_FILE_MAX_PARTS];
    for (int i = 0; i < count && parts != nullptr; ++i) {
        offsets[i] = offset;
        offset += parts[i].iov_len;
    }
    return zs_pwritev_at(fd, parts, offsets, count, out_count);
}

int zs_pwritev_at(int fd, const struct iovec* parts, const uint64_t* offsets, int count, uint32_t* out_count) {
    if (out_count != nullptr) *out_count = 0;
    if (count < 0 || count > ZS_FILE_MAX_PARTS ||
        (count > 0 && (parts == nullptr || offsets == nullptr || out_count == nullptr)))
        return ZS_ERR_BAD_ARGUMENT;
    uint64_t total = 0;
    int result = 0;
    for (int i = 0; i < count;) {
        int end = i + 1;
        uint64_t run = parts[i].iov_len;
        while (end < count && offsets[end] == offsets[i] + run) run += parts[end++].iov_len;
        ssize_t n;
        do {
            n = pwritev(fd, parts + i, end - i, static_cast<off_t>(offsets[i]));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            result = errno;
            break;
        }
        total += static_cast<uint64_t>(n);
        if (static_cast<uint64_t>(n) < run) break;  // the caller goes on from the first byte not written
        i = end;
    }
    int sync_result = sync_fd(fd);
    if (result != 0) return result;
    *out_count = static_cast<uint32_t>(total);
    return sync_result;
}

int zs_file_set_flush_deferred(int fd, int deferred) {
    if (fd <= 0 || fd >= kDeferSlots) return ZS_ERR_BAD_ARGUMENT;
    g_flush_deferred[fd].store(deferred ? 1 : 0, std::memory_order_release);
    return 0;
}

int zs_setfilepos(int fd, uint64_t offset) {
    return lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

int zs_filesize(int fd, uint64_t* out_size) {
    if (out_size == nullptr) return ZS_ERR_BAD_ARGUMENT;
    struct stat st;
    if (fstat(fd, &st) != 0) return errno;
    *out_size = static_cast<uint64_t>(st.st_size);
    return 0;
}

int zs_truncate_file(int fd, uint64_t size) {
    int result;
    do {
        result = ftruncate(fd, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    if (result != 0) return errno;
    return sync_fd(fd);
}

int zs_enlarge_file(int fd, uint64_t target_size, uint64_t* current_size) {
    if (current_size == nullptr) return ZS_ERR_BAD_ARGUMENT;
    // A file already at or past the target is left alone: writing the zero
    // byte below would overwrite data inside it.
    if (*current_size >= target_size) return 0;
    uint64_t new_size = target_size;
    if (*current_size + kEnlargeStep < new_size) new_size = *current_size + kEnlargeStep;
    const char zero = 0;
    uint32_t written = 0;
    int result = zs_pwrite(fd, &zero, 1, new_size - 1, &written);
    if (result != 0) return result;
    if (written != 1) return EIO;
    *current_size = new_size;
    return 0;
}

int zs_buffered_write(int fd, char* buffer, uint32_t buffer_size, uint32_t* used, const void* data,
                      uint32_t length) {
    if (buffer == nullptr || used == nullptr || *used > buffer_size || (length != 0 && data == nullptr))
        return ZS_ERR_BAD_ARGUMENT;
    if (length > buffer_size - *used) {
        int result = write_all(fd, buffer, *used);
        if (result != 0) return result;
        *used = 0;
    }
    if (length > buffer_size) return write_all(fd, static_cast<const char*>(data), length);
    memcpy(buffer + *used, data, length);
    *used += length;
    return 0;
}

int zs_path_exists_or_dir(const char* path, int want_dir) {
    struct stat st;
    if (lstat_normalized(path, &st) != 0) return 0;
    if (want_dir) return S_ISDIR(st.st_mode) ? 1 : 0;
    return 1;
}

int zs_file_exists(const char* path) { return zs_path_exists_or_dir(path, 0); }

int zs_dir_exists(const char* path) { return zs_path_exists_or_dir(path, 1); }

int zs_get_file_stat(const char* path, uint64_t* out_size, uint32_t* out_mtime) {
    if (path != nullptr && strnlen(path, ZS_MAX_PATH) >= ZS_MAX_PATH) return ZS_ERR_OUT_OF_RANGE;
    char normal[ZS_MAX_PATH];
    int result = zs_format_path(path, normal, sizeof(normal), nullptr);
    if (result != 0) return result;
    struct stat st;
    if (stat(normal, &st) != 0) return -1;
    if (out_size != nullptr) *out_size = static_cast<uint64_t>(st.st_size);
    if (out_mtime != nullptr) *out_mtime = static_cast<uint32_t>(st.st_mtime);
    return 0;
}

int zs_delete_file(const char* path) {
    char normal[ZS_MAX_PATH];
    int result = normalize_local(path, normal);
    if (result != 0) return result;
    return unlink(normal) == 0 ? 0 : errno;
}

int zs_rename_file(const char* from, const char* to) {
    char source[ZS_MAX_PATH];
    char target[ZS_MAX_PATH];
    int result = normalize_local(from, source);
    if (result == 0) result = normalize_local(to, target);
    if (result != 0) return result;
    struct stat st;
    if (lstat(target, &st) == 0) return -1;
    return rename(source, target) == 0 ? 0 : errno;
}

int zs_move_file(const char* from, const char* to) {
    char source[ZS_MAX_PATH];
    char target[ZS_MAX_PATH];
    if (normalize_local(from, source) != 0 || normalize_local(to, target) != 0) return -1;
    if (strcmp(source, target) == 0) return -1;
    struct stat st;
    if (lstat(source, &st) != 0) return -1;
    return rename(source, target) == 0 ? 0 : -1;
}

int zs_copy_file(const char* from, const char* to) {
    char source[ZS_MAX_PATH];
    char target[ZS_MAX_PATH];
    if (normalize_local(from, source) != 0 || normalize_local(to, target) != 0) return -1;
    if (strcmp(source, target) == 0) return -1;
    struct stat st;
    if (stat(source, &st) != 0) return -1;
    int in = open(source, O_RDONLY);
    if (in < 0) return -1;
    int out = open(target, O_WRONLY | O_CREAT | O_TRUNC, st.st_mode & 07777);
    if (out < 0) {
        close(in);
        return -1;
    }
    int result = 0;
    char block[kCopyBlock];
    for (;;) {
        uint32_t got = 0;
        if (zs_read(in, block, sizeof(block), &got) != 0) {
            result = -1;
            break;
        }
        if (got == 0) break;
        uint32_t written = 0;
        if (zs_write(out, block, got, &written) != 0 || written != got) {
            result = -1;
            break;
        }
    }
    close(in);
    close(out);
    return result;
}

int zs_mkdir_parents(const char* path) {
    if (path == nullptr) return ZS_ERR_BAD_ARGUMENT;
    size_t length = strnlen(path, ZS_MAX_PATH);
    if (length >= ZS_MAX_PATH) return ZS_ERR_OUT_OF_RANGE;
    char dir[ZS_MAX_PATH];
    memcpy(dir, path, length + 1);
    char* slash = strrchr(dir, '/');
    if (slash == nullptr) return ZS_ERR_NO_PARENT_DIR;
    *slash = '\0';
    if (dir[0] == '\0') return 0;  // the root
    if (mkdir(dir, 0777) == 0 || errno == EEXIST) return 0;
    if (errno != ENOENT) return errno;
    int result = zs_mkdir_parents(dir);
    if (result != 0) return result;
    if (mkdir(dir, 0777) == 0 || errno == EEXIST) return 0;
    return errno;
}

int zs_mkdir(const char* path) {
    char dir[ZS_MAX_PATH];
    int result = zs_format_dir_path(path, dir, sizeof(dir), nullptr);
    if (result != 0) return result;
    if (mkdir(dir, 0777) == 0 || errno == EEXIST) return 0;
    if (errno != ENOENT) return errno;
    result = zs_mkdir_parents(dir);
    if (result != 0) return result;
    if (mkdir(dir, 0777) == 0 || errno == EEXIST) return 0;
    return errno;
}

int zs_ensure_dir(const char* path) {
    if (zs_dir_exists(path)) return 0;
    return zs_mkdir(path);
}

int zs_delete_path(const char* path) {
    char buffer[ZS_MAX_PATH];
    uint32_t length = 0;
    int result = normalize_local(path, buffer, &length);
    if (result != 0) return result;
    return delete_path_in(buffer, length);
}

int zs_delete_dir_tree(const char* path) {
    char buffer[ZS_MAX_PATH];
    uint32_t length = 0;
    int result = zs_format_dir_path(path, buffer, sizeof(buffer), &length);
    if (result != 0) return result;
    return delete_tree_in(buffer, length);
}

int zs_enum_dir(const char* dir, zs_dir_entry* entries, uint32_t capacity, uint32_t* out_count) {
    if (out_count == nullptr) return ZS_ERR_BAD_ARGUMENT;
    *out_count = 0;
    if (entries != nullptr) memset(entries, 0, sizeof(zs_dir_entry) * capacity);
    char path[ZS_MAX_PATH];
    uint32_t length = 0;
    int result = zs_format_dir_path(dir, path, sizeof(path), &length);
    if (result != 0) return result;
    DIR* handle = opendir(path);
    if (handle == nullptr) return -1;
    uint32_t count = 0;
    result = 0;
    while (struct dirent* entry = readdir(handle)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        if (entries != nullptr) {
            if (count >= capacity) {
                result = ZS_ERR_CODEC_SHORT;
                break;
            }
            zs_dir_entry* out = &entries[count];
            strncpy(out->name, entry->d_name, sizeof(out->name) - 1);
            int is_dir = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                // Some file systems leave the type open; ask for it.
                struct stat st;
                size_t name_length = strlen(entry->d_name);
                if (length + name_length + 1 <= sizeof(path)) {
                    memcpy(path + length, entry->d_name, name_length + 1);
                    is_dir = lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
                    path[length] = '\0';
                }
            }
            out->is_dir = is_dir ? 1 : 0;
        }
        ++count;
    }
    closedir(handle);
    *out_count = count;
    return result;
}

int zs_get_free_disk(const char* path, uint64_t* out_kb) {
    if (out_kb == nullptr) return ZS_ERR_BAD_ARGUMENT;
    *out_kb = 0;
    char normal[ZS_MAX_PATH];
    int result = normalize_local(path, normal);
    if (result != 0) return result;
    struct statvfs info;
    if (statvfs(normal, &info) != 0) return errno;
    uint64_t block = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    *out_kb = static_cast<uint64_t>(info.f_bavail) * block / 1024;
    return 0;
}

int zs_check_free_disk(const char* path, uint64_t need_kb) {
    uint64_t free_kb = 0;
    int result = zs_get_free_disk(path, &free_kb);
    if (result != 0) return result;
    if (free_kb < ZS_FREE_DISK_RESERVE_KB || free_kb - ZS_FREE_DISK_RESERVE_KB < need_kb) return ZS_ERR_NO_SPACE;
    return 0;
}

int zs_test_dir_writable(const char* dir) {
    if (dir == nullptr || dir[0] == '\0') return -1;
    char path[ZS_MAX_PATH];
    zs_snprintf(path, sizeof(path), "%s/dxe_test_%u", dir, 0u);
    int fd = 0;
    int result = zs_open_file(path, ZS_OPEN_CREATE | ZS_OPEN_WRITE, &fd);
    if (result != 0) return result;
    zs_close_file(fd);
    zs_delete_file(path);
    return 0;
}

int zs_is_valid_file_name(const char* name) {
    if (name == nullptr || name[0] == '\0') return 0;
    return strpbrk(name, "<>/\\|:\"*?\t\r\n") == nullptr ? 1 : 0;
}

int zs_is_safe_name_component(const char* name) {
    if (name == nullptr || name[0] == '\0') return 0;
    if (strnlen(name, 256) > 255) return 0;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
    for (const char* c = name; *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) return 0;
    return strpbrk(name, "/\\") == nullptr ? 1 : 0;
}
