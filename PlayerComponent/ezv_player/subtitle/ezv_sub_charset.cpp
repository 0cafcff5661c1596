// Charset detection and conversion of subtitle files.
#include "subtitle/ezv_sub_charset.h"

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <uchardet/uchardet.h>

#include "engine/ezv_platform.h"

// Finds out which charset a subtitle file is in and, when needed, makes a UTF-8 copy of it. The
// whole file goes through the detector first; text found to be UTF-8 or ASCII, or left unnamed,
// keeps its own path as the result. Other files are read again, converted in memory by iconv and
// written into a new private directory, and the copy's path is handed back.
enum { PATH_SIZE = 1024 };

// Related charsets share a number, and 0 stands for NULL or a name not in the table. The file
// conversion relies on 1 meaning UTF-8.
int ezv_charset_index(const char* name) {
    static const struct {
        const char* name;
        int index;
    } table[] = {
        {"UTF-8", 1},        {"Big5", 2},         {"gb18030", 3},     {"HZ-GB-2312", 3},
        {"ISO-2022-CN", 4},  {"ISO-2022-JP", 4},  {"ISO-2022-KR", 4}, {"UTF-16", 5},
        {"EUC-JP", 6},       {"EUC-KR", 7},       {"x-euc-tw", 8},    {"windows-1255", 9},
        {"ISO-8859-8", 10},  {"windows-1252", 11}, {"Shift_JIS", 12},
    };
    if (name == nullptr) return 0;
    for (const auto& entry : table)
        if (strcasecmp(entry.name, name) == 0) return entry.index;
    return 0;
}

// On entry out_len is the room in out, on return the bytes written; bytes beyond the room are
// dropped. Returns 0, or -1 with the reason in errno.
int ezv_sub_iconv_convert(const char* from, const char* to, const char* in, size_t in_len,
                          char* out, size_t* out_len) {
    size_t capacity = *out_len;
    *out_len = 0;
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return -1;
    char* step = static_cast<char*>(malloc(EZV_SUB_ICONV_STEP));
    if (step == nullptr) {
        iconv_close(cd);
        errno = ENOMEM;
        return -1;
    }
    auto append = [&](const char* bytes, size_t n) {
        size_t room = capacity - *out_len;
        if (n > room) n = room;
        memcpy(out + *out_len, bytes, n);
        *out_len += n;
    };
    char* src = const_cast<char*>(in);
    size_t left = in_len;
    int result = 0, code = 0;
    while (left > 0) {
        char* dst = step;
        size_t room = EZV_SUB_ICONV_STEP;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        int failure = r == (size_t)-1 ? errno : 0;
        append(step, EZV_SUB_ICONV_STEP - room);
        if (failure == 0) {
            // All input is consumed; this last call writes whatever takes a stateful target
            // charset back to its initial state.
            dst = step;
            room = EZV_SUB_ICONV_STEP;
            iconv(cd, nullptr, nullptr, &dst, &room);
            append(step, EZV_SUB_ICONV_STEP - room);
            break;
        }
        if (failure == E2BIG) {
            if (left == 0) result = -1, code = E2BIG;
            continue;
        }
        // A byte that is invalid in the source charset is skipped and conversion resumes behind
        // it, so a few bad bytes do not cost the whole file.
        if (failure == EILSEQ) {
            ++src;
            --left;
            continue;
        }
        result = -1;
        code = failure;
        break;
    }
    free(step);
    iconv_close(cd);
    errno = code;
    return result;
}

// Detects the charset of an open file into name ("" when nothing was
// detected); false when the detector rejected the data.
static bool detect_charset(FILE* f, char* name, size_t size) {
    uchardet_t detector = uchardet_new();
    if (detector == nullptr) return false;
    char* chunk = static_cast<char*>(malloc(EZV_SUB_DETECT_CHUNK));
    bool ok = chunk != nullptr;
    size_t n;
    while (ok && (n = fread(chunk, 1, EZV_SUB_DETECT_CHUNK, f)) > 0)
        if (uchardet_handle_data(detector, chunk, n) != 0) ok = false;
    free(chunk);
    if (ok) {
        uchardet_data_end(detector);
        const char* found = uchardet_get_charset(detector);
        snprintf(name, size, "%s", found ? found : "");
    }
    uchardet_delete(detector);
    return ok;
}

// Writes bytes to a new file named after `path` in a fresh 0700 directory
// under tmp_root; out holds its path.
static bool write_private_copy(const char* tmp_root, const char* path, const char* bytes,
                               size_t n, char* out) {
    char dir[PATH_SIZE];
    if (snprintf(dir, sizeof dir, "%s", tmp_root) >= (int)sizeof dir) return false;
    mkdir(dir, 0700);  // the shared tmp folder; may exist already
    if (snprintf(dir, sizeof dir, "%s%ssub_XXXXXX", tmp_root,
                 tmp_root[0] && tmp_root[strlen(tmp_root) - 1] == '/' ? "" : "/") >= (int)sizeof dir)
        return false;
    // Replaces the X's in dir with a unique name and creates that directory, so copies of files
    // with the same name do not collide.
    if (mkdtemp(dir) == nullptr) return false;
    const char* slash = strrchr(path, '/');
    const char* base = slash ? slash + 1 : path;
    if (snprintf(out, PATH_SIZE, "%s/%s", dir, base) >= PATH_SIZE) return false;
    int fd = open(out, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < n) {
        ssize_t w = write(fd, bytes + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += (size_t)w;
    }
    // close can report a write error that write did not, so its result counts too.
    return close(fd) == 0 && done == n;
}

// out needs room for PATH_SIZE bytes and must not be path itself, because it is emptied before the
// file is opened. On success it holds path unchanged or the copy's path; on 0 it is empty.
int ezv_sub_convert_to_utf8_in(const char* path, const char* tmp_root, char* out) {
    out[0] = '\0';
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return 0;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || st.st_size > EZV_SUB_DETECT_LIMIT) {
        fclose(f);
        return 0;
    }
    size_t size = (size_t)st.st_size;
    char name[128];
    if (!detect_charset(f, name, sizeof name)) {
        fclose(f);
        return 0;
    }
    printf("%s\n", name[0] ? name : "ascii/unknown");
    if (name[0] == '\0' || ezv_charset_index(name) == 1 || strcasecmp(name, "ASCII") == 0) {
        fclose(f);
        snprintf(out, PATH_SIZE, "%s", path);
        return 1;
    }
    char* input = static_cast<char*>(calloc(size + 1, 1));
    // Room for four UTF-8 bytes, the longest form, per source byte: 1000 bytes get 4004.
    size_t out_len = 4 * size + 4;
    char* output = static_cast<char*>(calloc(out_len, 1));
    int ok = 0;
    // Detection has read the file to its end, so it has to be rewound before this read.
    if (input != nullptr && output != nullptr && fseek(f, 0, SEEK_SET) == 0 &&
        fread(input, 1, size, f) == size &&
        ezv_sub_iconv_convert(name, "UTF-8", input, size, output, &out_len) == 0)
        ok = write_private_copy(tmp_root, path, output, out_len, out) ? 1 : 0;
    // A failed write may already have put a path into out.
    if (!ok) out[0] = '\0';
    free(input);
    free(output);
    fclose(f);
    return ok;
}

int ezv_sub_convert_to_utf8(const char* path, char* out) {
    char root[PATH_SIZE];
    // Nothing is put between the two parts, so the home directory has to end in a slash: "/a/"
    // gives "/a/tmp/".
    snprintf(root, sizeof root, "%stmp/", ezv_get_home_dir());
    return ezv_sub_convert_to_utf8_in(path, root, out);
}
