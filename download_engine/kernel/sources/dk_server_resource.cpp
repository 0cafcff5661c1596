// Resource head accessors, HTTP and FTP server resources, redirects and the
// task file name that a server URL suggests.
#include "kernel/sources/dk_server_resource.h"

#include <cstring>

#include "platform/zs_file.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"

namespace {

constexpr uint32_t kHttpSlabItems = 64;
constexpr uint32_t kFtpSlabItems = 32;
constexpr uint32_t kBaseDirSize = 512;

zs_slab* g_http_slab;
zs_slab* g_ftp_slab;
char g_base_dir[kBaseDirSize];

void* take_record(zs_slab* slab, uint32_t size) {
    void* item = nullptr;
    int result = slab ? zs_slab_alloc(slab, &item) : zs_malloc(size, &item);
    if (result != 0 || !item) return nullptr;
    std::memset(item, 0, size);
    return item;
}

void give_record(zs_slab* slab, void* item) {
    if (slab)
        zs_slab_free(slab, item);
    else
        zs_free(item);
}

// An owned NUL-terminated copy of the first length bytes (or fewer at a NUL).
char* copy_text(const char* text, uint32_t length, const char* tail) {
    uint32_t n = (uint32_t)strnlen(text, length);
    uint32_t extra = tail ? (uint32_t)std::strlen(tail) : 0;
    void* block = nullptr;
    if (zs_malloc(n + extra + 1, &block) != 0 || !block) return nullptr;
    char* copy = static_cast<char*>(block);
    std::memcpy(copy, text, n);
    if (extra) std::memcpy(copy + n, tail, extra);
    copy[n + extra] = '\0';
    return copy;
}

void free_text(char** text) {
    if (*text) zs_free(*text);
    *text = nullptr;
}

// A copied URL object owns its pointers: they are moved into its own path.
void rebase_url(zs_url_object* copy, const zs_url_object* original) {
    copy->dir = original->dir ? copy->full_path + (original->dir - original->full_path) : nullptr;
    copy->name = original->name ? copy->full_path + (original->name - original->full_path) : nullptr;
}

bool has_file_name(const zs_url_object* url) { return url->name && url->name_len > 0; }

// A path ending in "/" names a directory, whatever the parser took as its name.
bool names_directory(const zs_url_object* url) {
    size_t n = std::strlen(url->full_path);
    return n > 0 && url->full_path[n - 1] == '/';
}

bool static_with_known_suffix(const zs_url_object* url) {
    return url && !url->dynamic && url->suffix_known && has_file_name(url);
}

// The URL's file name as text (without anything after it in the path).
void url_name(const zs_url_object* url, char* out, uint32_t size) {
    uint32_t n = url->name_len < size - 1 ? url->name_len : size - 1;
    std::memcpy(out, url->name, n);
    out[n] = '\0';
}

// The text from the last "." of name when it is a known suffix, into suffix (16 bytes).
bool known_suffix_of(const char* name, char* suffix) {
    const char* dot = std::strrchr(name, '.');
    if (!dot || std::strlen(dot) >= 16) return false;
    char tail[16];
    std::strcpy(tail, dot);
    suffix[0] = '\0';
    return zs_match_file_suffix(tail, suffix) == 1;
}

// A candidate becomes a file name (suffix appended when missing) that the
// file layer accepts; the result goes to out when it fits.
bool accept_name(const char* candidate, const char* suffix, char* out, uint32_t size) {
    if (std::strlen(candidate) >= size || std::strlen(candidate) >= ZS_URL_FILE_NAME_SIZE) return false;
    char name[ZS_URL_FILE_NAME_SIZE];
    std::strcpy(name, candidate);
    if (zs_get_file_name_from_path(name, suffix) != 1) return false;
    if (zs_is_valid_file_name(name) != 1 || std::strlen(name) >= size) return false;
    std::strcpy(out, name);
    return true;
}

}  // namespace

// --- common head -----------------------------------------------------------

int dk_resource_init(DK_RESOURCE* resource, uint32_t type) {
    if (!resource) return -1;
    std::memset(resource, 0, sizeof(*resource));
    resource->type = type;
    resource->state = DK_RESOURCE_NEW;
    resource->retry_limit = DK_RESOURCE_DEFAULT_RETRY_LIMIT;
    return 0;
}

int dk_resource_uninit(DK_RESOURCE*) { return 0; }
uint32_t dk_resource_get_type(const DK_RESOURCE* resource) { return resource->type; }

int dk_resource_set_state(DK_RESOURCE* resource, uint32_t state) {
    resource->state = state;
    return 0;
}

uint32_t dk_resource_get_state(const DK_RESOURCE* resource) { return resource->state; }
uint32_t dk_resource_inc_retry_count(DK_RESOURCE* resource) { return ++resource->retry_count; }

int dk_resource_set_retry_times(DK_RESOURCE* resource, uint32_t limit) {
    resource->retry_limit = limit;
    return 0;
}

int dk_resource_set_error_code(DK_RESOURCE* resource, uint32_t code) {
    resource->last_error = code;
    return 0;
}

int dk_resource_set_level(DK_RESOURCE* resource, uint32_t level) {
    resource->level = level & 0xFF;
    return 0;
}

uint32_t dk_resource_get_level(const DK_RESOURCE* resource) { return resource->level; }

// --- pools -----------------------------------------------------------------

int dk_http_resource_pool_init() {
    if (g_http_slab) return 0;
    return zs_create_slab(sizeof(DK_HTTP_RESOURCE), kHttpSlabItems, 0, &g_http_slab);
}

int dk_http_resource_pool_uninit() {
    if (g_http_slab) zs_destroy_slab(g_http_slab);
    g_http_slab = nullptr;
    return 0;
}

int dk_ftp_resource_pool_init() {
    if (g_ftp_slab) return 0;
    return zs_create_slab(sizeof(DK_FTP_RESOURCE), kFtpSlabItems, 0, &g_ftp_slab);
}

int dk_ftp_resource_pool_uninit() {
    if (g_ftp_slab) zs_destroy_slab(g_ftp_slab);
    g_ftp_slab = nullptr;
    return 0;
}

// --- FTP -------------------------------------------------------------------

int dk_ftp_resource_create(const char* url, uint32_t length, int32_t origin, DK_FTP_RESOURCE** out) {
    if (!out) return DK_ERR_FTP_RESOURCE_REFUSED;
    *out = nullptr;
    if (!url || length == 0 || length >= 1024) return DK_ERR_FTP_RESOURCE_REFUSED;
    auto* resource = static_cast<DK_FTP_RESOURCE*>(take_record(g_ftp_slab, sizeof(DK_FTP_RESOURCE)));
    if (!resource) return DK_ERR_FTP_RESOURCE_REFUSED;
    zs_url_object* u = &resource->url;
    if (zs_parse_url(url, (int)length, u) != 0 || u->type != ZS_URL_FTP || u->dynamic == 1 ||
        u->full_path[0] == '\0' || !has_file_name(u) || names_directory(u)) {
        give_record(g_ftp_slab, resource);
        return DK_ERR_FTP_RESOURCE_REFUSED;
    }
    dk_resource_init(&resource->head, DK_RESOURCE_FTP);
    resource->origin = origin;
    if (origin) dk_resource_set_level(&resource->head, DK_RESOURCE_TOP_LEVEL);
    *out = resource;
    return 0;
}

int dk_ftp_resource_destroy(DK_RESOURCE** slot) {
    if (!slot || !*slot || (*slot)->type != DK_RESOURCE_FTP) return DK_ERR_FTP_NOT_FTP_RESOURCE;
    give_record(g_ftp_slab, *slot);
    *slot = nullptr;
    return 0;
}

int dk_ftp_resource_get_file_name(DK_FTP_RESOURCE* resource, char* out, uint32_t size, int force) {
    if (!resource || !out || size == 0) return 0;
    out[0] = '\0';
    if (!has_file_name(&resource->url)) return 0;
    char name[ZS_URL_FILE_NAME_SIZE];
    url_name(&resource->url, name, sizeof(name));
    char suffix[16];
    if (known_suffix_of(name, suffix)) return accept_name(name, suffix, out, size) ? 1 : 0;
    if (!force) return 0;
    return accept_name(name, nullptr, out, size) ? 1 : 0;
}

int32_t dk_ftp_resource_is_resumable(const DK_FTP_RESOURCE* resource) { return resource->resumable; }

// --- HTTP ------------------------------------------------------------------

int dk_http_resource_create(const char* url, uint32_t length, const char* referer, uint32_t referer_length,
                            int32_t origin, DK_HTTP_RESOURCE** out) {
    if (!out) return DK_ERR_HTTP_RESOURCE_REFUSED;
    *out = nullptr;
    if (!url || length == 0 || length >= 1024) return DK_ERR_HTTP_RESOURCE_REFUSED;
    auto* resource = static_cast<DK_HTTP_RESOURCE*>(take_record(g_http_slab, sizeof(DK_HTTP_RESOURCE)));
    if (!resource) return DK_ERR_HTTP_RESOURCE_REFUSED;
    zs_url_object* u = &resource->url;
    if (zs_parse_url(url, (int)length, u) != 0 || (u->type != ZS_URL_HTTP && u->type != ZS_URL_HTTPS)) {
        give_record(g_http_slab, resource);
        return DK_ERR_HTTP_RESOURCE_REFUSED;
    }
    if (referer && referer_length > 0 && referer_length <= ZS_URL_MAX_LENGTH) {
        zs_url_object scratch;
        if (zs_parse_url(referer, (int)referer_length, &scratch) == 0)
            resource->referer = copy_text(referer, referer_length, nullptr);
    }
    dk_resource_init(&resource->head, DK_RESOURCE_HTTP);
    resource->origin = origin;
    resource->ranges = 1;
    resource->keep_alive = 1;
    if (origin) dk_resource_set_level(&resource->head, DK_RESOURCE_TOP_LEVEL);
    *out = resource;
    return 0;
}

int dk_http_resource_destroy(DK_RESOURCE** slot) {
    if (!slot || !*slot || (*slot)->type != DK_RESOURCE_HTTP) return -1;
    auto* resource = reinterpret_cast<DK_HTTP_RESOURCE*>(*slot);
    free_text(&resource->cookie);
    free_text(&resource->referer);
    free_text(&resource->disposition_name);
    if (resource->redirect) zs_free(resource->redirect);
    give_record(g_http_slab, resource);
    *slot = nullptr;
    return 0;
}

zs_url_object* dk_http_resource_get_url(DK_HTTP_RESOURCE* resource) {
    return resource->url.host[0] != '\0' ? &resource->url : nullptr;
}

zs_url_object* dk_http_resource_get_redirect_url(DK_HTTP_RESOURCE* resource) { return resource->redirect; }

const char* dk_http_resource_base_dir(DK_HTTP_RESOURCE* resource) {
    const zs_url_object* u = &resource->url;
    if (!u->dynamic) return nullptr;
    const char* start = u->dir ? u->dir : u->full_path;
    const char* mark = std::strchr(start, '?');
    const char* end = mark ? mark : start + std::strlen(start);
    const char* last = nullptr;
    for (const char* p = start; p < end; ++p)
        if (*p == '/') last = p;
    if (!last) return nullptr;
    size_t n = (size_t)(last - start) + 1;
    if (n >= kBaseDirSize) return nullptr;  // a directory that does not fit is no base
    std::memcpy(g_base_dir, start, n);
    g_base_dir[n] = '\0';
    return g_base_dir;
}

int dk_http_resource_set_redirect(DK_HTTP_RESOURCE* resource, const char* location, uint32_t length) {
    if (!resource || !location || length == 0) return DK_ERR_HTTP_BAD_REDIRECT;
    char text[1024];
    uint32_t n = (uint32_t)strnlen(location, length);
    if (n > ZS_URL_MAX_LENGTH) return DK_ERR_HTTP_BAD_REDIRECT;
    std::memcpy(text, location, n);
    text[n] = '\0';

    zs_url_object result;
    if (zs_parse_url(text, (int)n, &result) != 0) {
        const char* slash = std::strchr(text, '/');
        if (std::strstr(text, "://") || !slash) return DK_ERR_HTTP_BAD_REDIRECT;
        char path[1024];
        if (slash == text) {
            std::strcpy(path, text);
        } else if (std::memchr(text, ':', (size_t)(slash - text))) {
            std::strcpy(path, slash);  // "host:port/..." keeps only its path
        } else {
            const char* base = dk_http_resource_base_dir(resource);
            if (!base) base = "/";
            if (std::strlen(base) + n > ZS_URL_MAX_LENGTH) return DK_ERR_HTTP_BAD_REDIRECT;
            std::strcpy(path, base);
            std::strcat(path, text);
        }
        result = resource->url;
        rebase_url(&result, &resource->url);
        int rc = zs_url_set_path(&result, path, (int)std::strlen(path));
        if (rc != 0) return rc;
    }
    if (!resource->redirect) {
        void* block = nullptr;
        int rc = zs_malloc(sizeof(zs_url_object), &block);
        if (rc != 0 || !block) return rc ? rc : -1;
        resource->redirect = static_cast<zs_url_object*>(block);
    }
    *resource->redirect = result;
    rebase_url(resource->redirect, &result);
    return 0;
}

int dk_http_resource_set_cookie(DK_HTTP_RESOURCE* resource, const char* text, uint32_t length) {
    free_text(&resource->cookie);
    if (!text || length == 0 || text[0] == '\0') return 0;
    uint32_t n = (uint32_t)strnlen(text, length);
    const char* tail = text[n - 1] == '\n' ? nullptr : "\r\n";
    resource->cookie = copy_text(text, n, tail);
    return resource->cookie ? 0 : ZS_ERR_NO_MEMORY;
}

const char* dk_http_resource_get_cookie(const DK_HTTP_RESOURCE* resource) { return resource->cookie; }
const char* dk_http_resource_get_referer(const DK_HTTP_RESOURCE* resource) { return resource->referer; }

int dk_http_resource_set_disposition_name(DK_HTTP_RESOURCE* resource, const char* text, uint32_t length) {
    free_text(&resource->disposition_name);
    if (!text) return 0;
    uint32_t n = length < DK_DISPOSITION_NAME_MAX ? length : DK_DISPOSITION_NAME_MAX;
    resource->disposition_name = copy_text(text, n, nullptr);
    return resource->disposition_name ? 0 : ZS_ERR_NO_MEMORY;
}

int dk_http_resource_set_post(DK_HTTP_RESOURCE* resource, uint64_t length) {
    resource->post = 1;
    resource->post_length = length;
    return 0;
}

uint64_t dk_http_resource_get_post_length(const DK_HTTP_RESOURCE* resource) { return resource->post_length; }

int dk_http_resource_set_accept_gzip(DK_HTTP_RESOURCE* resource, int32_t flag) {
    resource->accept_gzip = flag;
    return 0;
}

int32_t dk_http_resource_get_accept_gzip(const DK_HTTP_RESOURCE* resource) { return resource->accept_gzip; }

int dk_http_resource_set_send_gzip(DK_HTTP_RESOURCE* resource, int32_t flag) {
    resource->send_gzip = flag;
    return 0;
}

int32_t dk_http_resource_get_send_gzip(const DK_HTTP_RESOURCE* resource) { return resource->send_gzip; }

int dk_http_resource_set_cdn(DK_HTTP_RESOURCE* resource, int32_t flag) {
    resource->cdn = flag;
    return 0;
}

int32_t dk_http_resource_is_cdn(const DK_HTTP_RESOURCE* resource) { return resource->cdn; }
int32_t dk_http_resource_accepts_ranges(const DK_HTTP_RESOURCE* resource) { return resource->ranges; }

int dk_http_resource_get_file_name(DK_HTTP_RESOURCE* resource, char* out, uint32_t size, int force) {
    if (!resource || !out || size == 0) return 0;
    out[0] = '\0';
    const zs_url_object* own = &resource->url;
    const zs_url_object* redirect = resource->redirect;
    char candidate[ZS_URL_FILE_NAME_SIZE];
    char suffix[16];

    // A Content-Disposition name with a known suffix wins.
    if (resource->disposition_name && known_suffix_of(resource->disposition_name, suffix) &&
        accept_name(resource->disposition_name, suffix, out, size))
        return 1;
    // A dynamic page that redirected to a static file: the file's name.
    if (!resource->disposition_name && own->dynamic && static_with_known_suffix(redirect)) {
        url_name(redirect, candidate, sizeof(candidate));
        if (accept_name(candidate, redirect->suffix, out, size)) return 1;
    } else if (has_file_name(own) && own->suffix_known) {
        url_name(own, candidate, sizeof(candidate));
        if (accept_name(candidate, own->suffix, out, size)) return 1;
    } else if (static_with_known_suffix(redirect)) {
        url_name(redirect, candidate, sizeof(candidate));
        if (accept_name(candidate, redirect->suffix, out, size)) return 1;
    }
    if (force != 1) return 0;
    if (resource->disposition_name && resource->disposition_name[0] != '\0') {
        return accept_name(resource->disposition_name, nullptr, out, size) ? 1 : 0;
    }
    if (has_file_name(own)) {
        url_name(own, candidate, sizeof(candidate));
        return accept_name(candidate, nullptr, out, size) ? 1 : 0;
    }
    if (std::strlen(own->host) + 6 > sizeof(candidate)) return 0;
    std::strcpy(candidate, own->host);
    std::strcat(candidate, ".html");
    return accept_name(candidate, nullptr, out, size) ? 1 : 0;
}
