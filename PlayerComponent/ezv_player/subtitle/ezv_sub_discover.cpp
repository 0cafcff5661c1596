// Discovery of the subtitles of a movie: embedded titles and the subtitle
// files of the movie's directory and the standard directories.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "subtitle/ezv_subtitle.h"

namespace {

// The comparison minds case, so "a.srt" and "a.SRT" pass but "a.Srt" does not.
const char* const kExtensions[] = {"SRT", "ASS", "SSA", "SMI", "PSB", "SUB",
                                   "srt", "ass", "ssa", "smi", "psb", "sub"};

bool is_subtitle_name(const char* name) {
    const char* dot = strrchr(name, '.');
    if (dot == nullptr || strlen(dot + 1) != 3) return false;
    for (const char* ext : kExtensions)
        if (strcmp(dot + 1, ext) == 0) return true;
    return false;
}

// Does not check for room: callers compare count with EZV_SUB_FOUND_MAX first. The parts are
// joined as they stand, so dir must end in "/".
void add_entry(FoundSubtitleList* list, const char* dir, const char* name) {
    snprintf(list->entries[list->count], EZV_SUB_TEXT_SIZE, "%s%s", dir, name);
    ++list->count;
}

}  // namespace

// The first dot counts, and the character before it is dropped too: for "movie.en.avi" n goes from
// 5 to 4 and the stem is "movi".
void ezv_sub_stem(const char* file_name, char* out, int size) {
    size_t n = strcspn(file_name, ".");
    if (n == 0) n = strlen(file_name);  // begins with '.' or is empty
    else --n;
    snprintf(out, size, "%.*s", (int)n, file_name);
}

void ezv_sub_add_embedded_title(FoundSubtitleList* list, const char* title, int number) {
    if (list->count >= EZV_SUB_FOUND_MAX) return;
    if (title != nullptr && title[0] != '\0')
        snprintf(list->entries[list->count], EZV_SUB_TEXT_SIZE, "内嵌字幕 - %s", title);
    else
        snprintf(list->entries[list->count], EZV_SUB_TEXT_SIZE, "内嵌字幕 - %d", number);
    ++list->count;
}

FoundSubtitleList* ezv_sub_discover_in(FoundSubtitleList* list, const char* name, int arg, const char* home,
                                       const char* config, ezv_sub_embedded_fn embedded, void* media) {
    if (list == nullptr) return nullptr;
    // Cleared before the name is checked, so a refused name still leaves an empty list behind.
    memset(list, 0, sizeof(*list));
    if (name == nullptr) return nullptr;
    if (strstr(name, "http://") != nullptr && strstr(name, "http://vidiradevi:") == nullptr) return nullptr;

    const char* slash = strrchr(name, '/');
    // A leading "/" guarantees that slash is not null. Other names are used whole and leave the
    // directory empty, which opendir below cannot open.
    const char* file_name = name[0] == '/' ? slash + 1 : name;
    snprintf(list->name, EZV_SUB_TEXT_SIZE, "%s", name);
    if (name[0] == '/') snprintf(list->directory, EZV_SUB_TEXT_SIZE, "%.*s", (int)(slash + 1 - name), name);

    // Embedded titles go in first, so they take the lowest entries and leave the files what room
    // remains.
    if (embedded != nullptr) embedded(media, list);
    if (list->count > 0) list->flags |= EZV_SUB_FOUND_ANY;

    std::vector<std::string> dirs{list->directory};
    const std::string standard[] = {std::string(home) + "Documents/", std::string(config) + "RWWifi/",
                                    std::string(config) + "RWDownload/", std::string(config) + "RWVMRTrans/"};
    // The movie may lie in a standard directory; scanning that one twice would list its files
    // twice.
    for (const std::string& d : standard)
        if (d != list->directory) dirs.push_back(d);

    ezv_sub_stem(file_name, list->stem, EZV_SUB_TEXT_SIZE);

    // Runs parallel to dirs: others[i] holds names from dirs[i]. They wait here so that files
    // matching the stem, from whichever directory, are listed ahead of them.
    std::vector<std::vector<std::string>> others(dirs.size());
    bool full = false;
    for (size_t i = 0; i < dirs.size() && !full; ++i) {
        DIR* dir = opendir(dirs[i].c_str());
        if (dir == nullptr) continue;
        while (const dirent* e = readdir(dir)) {
            if (list->count > EZV_SUB_FOUND_MAX - 1) {
                full = true;
                break;
            }
            if (e->d_name[0] == '.' || !is_subtitle_name(e->d_name)) continue;
            if (strstr(e->d_name, list->stem) != nullptr) {
                add_entry(list, dirs[i].c_str(), e->d_name);
                list->flags |= EZV_SUB_FOUND_ANY;
            } else {
                list->flags |= EZV_SUB_FOUND_OTHERS;
                // With a non-zero arg such files only raise the flag and are not listed.
                if (arg == 0 && others[i].size() < EZV_SUB_FOUND_MAX) others[i].push_back(e->d_name);
            }
        }
        closedir(dir);
    }
    for (size_t i = 0; i < dirs.size() && !full; ++i)
        for (const std::string& other : others[i]) {
            // full is set only when a further directory entry is read after the last slot was
            // taken, so the count is tested again.
            if (list->count >= EZV_SUB_FOUND_MAX) break;
            add_entry(list, dirs[i].c_str(), other.c_str());
        }
    return list;
}
