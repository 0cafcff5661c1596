// Task creation: identity keys, stored URLs and names against the reference
// script, the same source found again, free file names, request errors,
// torrent selection, the resident cache and later changes of a task.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "kernel/dk_interface.h"
#include "platform/zs_encoding.h"
#include "platform/zs_result.h"
#include "task_create_harness.h"

namespace {

// Two lower-case digits for each byte, so "|" (0x7C) becomes "7c". URLs, names and paths can then
// sit in a tab-separated file whatever bytes they hold. The loop variable is unsigned because a
// negative char would index before the digit table.
std::string hex(const std::string& data) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : data) out += digits[c >> 4], out += digits[c & 15];
    return out;
}

std::string base64(const std::string& data) {
    // Every started group of three bytes takes four characters, plus one for the terminator: 10
    // bytes need 4 * 4 + 1 = 17. The string is cut back to the text's real length afterwards.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    zs_base64_encode(reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()), &out[0]);
    out.resize(strlen(out.c_str()));
    return out;
}

// The file is created empty, and one that already exists is accepted. A failed assertion here
// leaves only this helper, so the calling test goes on.
void touch(const std::string& path) {
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << path;
    close(fd);
}

// Forty hex digits, which are the 20 bytes of a content id. Some cases below also pass it as the
// gcid, where only its form matters.
const char kCid[] = "0123456789abcdef0123456789abcdef01234567";
const char kEd2k[] = "ed2k://|file|film.avi|734003200|0123456789ABCDEF0123456789ABCDEF|/";

// Reads the resident form of the record, so the cast holds only while the task's record is in the
// cache. It doesn't suit torrent records, whose url_length counts the selected sub-files instead
// of URL bytes.
std::string record_url(const DT_TASK_RECORD* r) {
    const auto* rr = reinterpret_cast<const DT_RESIDENT_RECORD*>(r);
    return rr->url != nullptr ? std::string(rr->url, r->url_length) : "";
}

std::string record_name(const DT_TASK_RECORD* r) {
    const auto* rr = reinterpret_cast<const DT_RESIDENT_RECORD*>(r);
    return rr->name != nullptr ? std::string(rr->name, r->name_length) : "";
}

}  // namespace

struct ReferenceCase {
    uint32_t kind;
    std::string url;
    std::string cid;   // "" none
    std::string name;  // "" from the source
};

// The cases go to the Python script in one file, and its answers are compared with the records
// built here. Each record is built with dt_build_resident and freed without becoming a task, so
// cases with equal keys can't collide as duplicates.
TEST_F(TaskCreateTest, KeysUrlsAndNamesFollowTheReference) {
    const std::string cloud = std::string("http://") + TEST_CLOUD_HOST + "/download?fid=Zm9vYmFy0123";
    const std::vector<ReferenceCase> cases = {
        {DT_KIND_URL, "http://127.0.0.1/video/movie.mp4", "", ""},
        {DT_KIND_URL, "HTTP://127.0.0.1/video/movie.mp4", "", ""},  // another key, stored in lower case
        {DT_KIND_URL, "HTTPS://127.0.0.1/video/Movie.mkv", "", ""}, // only "HTTP" is lowered
        {DT_KIND_URL, "ftp://127.0.0.1/pub/disk.iso", "", ""},
        {DT_KIND_URL, "http://127.0.0.1/a%7Cb/clip.flv", "", ""},   // "%7C" is "|"
        {DT_KIND_URL, cloud + "&n=ab", "", "cloud.mp4"},           // short tail: not counted
        {DT_KIND_URL, cloud + "&n=abcdef", "", "cloud.mp4"},       // counted
        {DT_KIND_URL, "http://127.0.0.1/d?x=1&n=ab", "", "other.mp4"},  // not a cloud URL: counted
        {DT_KIND_ED2K, kEd2k, "", ""},
        {DT_KIND_ED2K, "ED2K://|file|loud.avi|1000|0123456789ABCDEF0123456789ABCDEF|/", "", ""},
        {DT_KIND_URL, "trovend://" + base64(std::string("AA") + kEd2k + "ZZ") + "/", "", ""},  // becomes ed2k
        {DT_KIND_URL, "trovend://" + base64("AAhttp://127.0.0.1/x/wrapped.flvZZ"), "", ""},    // stays kind 0
        {DT_KIND_CID, "", kCid, ""},                                // named by its id, lower case kept
        {DT_KIND_CID_URL, "http://127.0.0.1/cdn/part.mp4", kCid, ""},
    };
    std::string input = dir_ + "/cases.tsv", output = dir_ + "/reference.tsv";
    {
        // The enclosing block closes the stream before the script starts, so the script reads a
        // complete file. The columns are kind, URL, content id or "-", directory and name, with
        // the free text in hex.
        std::ofstream in(input);
        for (const ReferenceCase& c : cases)
            in << c.kind << '\t' << hex(c.url) << '\t' << (c.cid.empty() ? "-" : c.cid) << '\t' << hex(dir_) << '\t'
               << hex(c.name) << '\n';
    }
    std::string line = std::string("python3 ") + VOD_TEST_DATA_DIR + "/task_keys.py keys " + input + " " + output +
                       " " + TEST_CLOUD_HOST;
    ASSERT_EQ(0, system(line.c_str()));
    std::ifstream out(output);
    // The script's output is read in step with the cases, one line for each in the same order. A
    // missing line ends the test, as every later comparison would be against the wrong case.
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(c.url + c.cid);
        std::string text;
        ASSERT_TRUE(std::getline(out, text));
        std::vector<std::string> fields;
        std::istringstream columns(text);
        for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
        // The columns are kind, key, URL, name and file key. An empty column in the middle, such
        // as the URL of a content-id task, still counts as a field. An empty last one would be
        // lost by getline, but the file key there is a number.
        ASSERT_EQ(5u, fields.size());
        // The expected kind comes from the script and not from the request, because a wrapped ed2k
        // link goes in as a URL request and comes out as an ed2k record.
        uint32_t kind = static_cast<uint32_t>(std::stoul(fields[0]));
        const std::string &key = fields[1], &url = fields[2], &name = fields[3];
        uint32_t file_key = static_cast<uint32_t>(std::stoul(fields[4]));
        DXE_CREATE_TASK r = request(c.kind, c.url, c.name);
        if (!c.cid.empty()) r.cid = keep(c.cid);
        DT_TASK_RECORD* record = nullptr;
        ASSERT_EQ(0, dt_build_resident(&r, &record, nullptr));
        EXPECT_EQ(kind, dt_record_kind(record));
        EXPECT_EQ(key, hex(bytes(record->identity_key, DT_KEY_SIZE)));
        EXPECT_EQ(url, hex(record_url(record)));
        EXPECT_EQ(name, hex(record_name(record)));
        EXPECT_EQ(file_key, record->file_key);
        // The name counts as fixed only when the request gave one; a name derived from the source
        // leaves the flag clear.
        EXPECT_EQ(!c.name.empty(), (record->flags & DT_FLAG_NAME_FIXED) != 0);
        dt_free_task_record(record);
    }
    EXPECT_EQ(0u, cache_size());
}

// Each pair is created in turn. For a repeated source, create must answer DXE_ERR_TASK_EXIST and
// still give out the id of the task that has it, which is why the two ids are compared as well.
TEST_F(TaskCreateTest, TheSameSourceIsFoundAgain) {
    const std::string cloud = std::string("http://") + TEST_CLOUD_HOST + "/download?fid=0123";
    struct Pair {
        uint32_t kind;
        std::string first, second;
        bool same;
    };
    // In a cloud URL a last "&n=" part of up to five characters doesn't count: "&n=x1" and "&n=y2"
    // have five, "&n=y22" has six. The extra "5" in the third pair makes its first URL a new
    // source; without it that URL would match the pair before and the first creation would fail.
    // The pairs share one task list, so a new pair needs a source of its own.
    const Pair pairs[] = {
        {DT_KIND_URL, "http://127.0.0.1/a|b/one.mp4", "http://127.0.0.1/a%7Cb/one.mp4", true},
        {DT_KIND_URL, cloud + "&n=x1", cloud + "&n=y2", true},
        {DT_KIND_URL, cloud + "5&n=x1", cloud + "5&n=y22", false},  // six characters: counted
        {DT_KIND_URL, cloud + "&n=x12345", cloud + "&n=y12345", false},
        {DT_KIND_URL, "http://127.0.0.1/two.mp4", "HTTP://127.0.0.1/two.mp4", false},
        {DT_KIND_ED2K, kEd2k, "trovend://" + base64(std::string("xy") + kEd2k + "zw"), true},
    };
    int n = 0;
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.second);
        // Every request gets its own name, so a clash of file names can't hide the answer about
        // the source.
        std::string names[2] = {"first" + std::to_string(n), "second" + std::to_string(n)};
        ++n;
        uint32_t first = 0, second = 0;
        ASSERT_EQ(0, create(request(p.kind, p.first, names[0]), &first));
        // A trovend:// link is a kind-0 request until it is unwrapped.
        uint32_t kind = p.second.rfind("trovend://", 0) == 0 ? uint32_t(DT_KIND_URL) : p.kind;
        EXPECT_EQ(p.same ? int(DXE_ERR_TASK_EXIST) : 0, create(request(kind, p.second, names[1]), &second));
        EXPECT_EQ(p.same, first == second);
    }
    // The scheme written in lower case is what the task keeps.
    uint32_t id = 0;
    ASSERT_EQ(0, create(request(DT_KIND_URL, "HTTP://127.0.0.1/three.mp4"), &id));
    // The URL is read back through the store after the restart, which proves that the lowered
    // scheme was saved and not just held in memory.
    restart();
    EXPECT_STREQ("http://127.0.0.1/three.mp4", dt_store_read_url(dt_find_task(id)));

    // A URL task whose content id another task has is that task.
    uint32_t by_cid = 0, again = 0;
    DXE_CREATE_TASK cid_task = request(DT_KIND_CID, "");
    cid_task.cid = kCid;
    ASSERT_EQ(0, create(cid_task, &by_cid));
    DXE_CREATE_TASK url_task = request(DT_KIND_URL, "http://127.0.0.1/four.mp4");
    // The same id as kCid in upper case: content ids match by their bytes, not by the case of
    // their digits. The URL is new, so only the id can lead to the earlier task.
    url_task.cid = "0123456789ABCDEF0123456789ABCDEF01234567";
    EXPECT_EQ(DXE_ERR_TASK_EXIST, create(url_task, &again));
    EXPECT_EQ(by_cid, again);
}

// A taken name gets a digit before its extension, and the next try replaces the digit: movie0.mp4,
// then movie1.mp4. Without an extension the digits pile up instead: clip0, clip01, clip012. An
// overlong extension is treated as none, so its digit goes at the very end. A ".rw" file, which is
// a download still being written, blocks its name like a finished one.
TEST_F(TaskCreateTest, NamesFromTheSourceAreMadeFree) {
    struct Case {
        std::vector<std::string> files;  // present in the directory
        std::string url;
        std::string name;  // expected; "" for DT_ERR_NAME_TAKEN
    };
    // With the plain name and the digits 0 to 8 in use, these ten files take every name that is
    // tried. movie9.mp4 is free, yet the creation fails, so the search ends at 8.
    std::vector<std::string> nine_taken = {"movie.mp4"};
    for (int i = 0; i <= 8; ++i) nine_taken.push_back("movie" + std::to_string(i) + ".mp4");
    const std::vector<Case> cases = {
        {{}, "http://127.0.0.1/v/movie.mp4", "movie.mp4"},
        {{"movie.mp4.rw"}, "http://127.0.0.1/v/movie.mp4", "movie0.mp4"},
        {{"movie.mp4", "movie0.mp4.rw"}, "http://127.0.0.1/v/movie.mp4", "movie1.mp4"},
        {{"movie.mp4", "movie0.mp4", "movie1.mp4", "movie2.mp4"}, "http://127.0.0.1/v/movie.mp4", "movie3.mp4"},
        {{"clip"}, "http://127.0.0.1/v/clip", "clip0"},
        {{"clip", "clip0"}, "http://127.0.0.1/v/clip", "clip01"},
        {{"clip", "clip0", "clip01.rw"}, "http://127.0.0.1/v/clip", "clip012"},
        {{"a.verylongextension"}, "http://127.0.0.1/v/a.verylongextension", "a.verylongextension0"},
        {nine_taken, "http://127.0.0.1/v/movie.mp4", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " -> " + c.name);
        // Each case has a directory to itself, so files and tasks of earlier cases can't take its
        // names. The counter moves on here, which makes the first case use names0 with "?case=1".
        std::string dir = dir_ + "/names" + std::to_string(n++);
        ASSERT_EQ(0, zs_mkdir(dir.c_str()));
        for (const std::string& file : c.files) touch(dir + "/" + file);
        uint32_t id = 0;
        // Another source each time: the same URL would be the same task.
        int result = create(request(DT_KIND_URL, c.url + "?case=" + std::to_string(n), "", dir), &id);
        if (c.name.empty()) {
            EXPECT_EQ(DT_ERR_NAME_TAKEN, result);
            continue;
        }
        ASSERT_EQ(0, result);
        EXPECT_EQ(c.name, name_of(id));
        // Adding a digit doesn't make the name fixed; it still counts as derived from the source.
        EXPECT_EQ(0, dt_find_task(id)->record->flags & DT_FLAG_NAME_FIXED);
    }
    // A name another task writes is taken too, in the same directory only.
    uint32_t first = 0, second = 0, elsewhere = 0;
    // Neither download has been started, so no song.mp3 exists on disk. The second task gets
    // song0.mp3 purely because the first one holds the name.
    ASSERT_EQ(0, create(request(DT_KIND_URL, "http://127.0.0.1/x/song.mp3"), &first));
    ASSERT_EQ(0, create(request(DT_KIND_URL, "http://127.0.0.1/y/song.mp3"), &second));
    EXPECT_EQ("song.mp3", name_of(first));
    EXPECT_EQ("song0.mp3", name_of(second));
    // names0 belongs to the first case above, whose task writes movie.mp4, so song.mp3 is still
    // free there.
    ASSERT_EQ(0, create(request(DT_KIND_URL, "http://127.0.0.1/z/song.mp3", "", dir_ + "/names0"), &elsewhere));
    EXPECT_EQ("song.mp3", name_of(elsewhere));
    // A given name is fixed and must be free.
    EXPECT_EQ(DT_ERR_NAME_TAKEN, create(request(DT_KIND_URL, "http://127.0.0.1/w/a.mp3", "song.mp3")));
}

// Each bad request goes straight to dt_build_resident, which must give its exact error, no record
// and an empty cache. The second half creates accepted neighbours of some refused requests, to
// show that the limits don't reach too far.
TEST_F(TaskCreateTest, BadRequestsLeaveNothingBehind) {
    ASSERT_EQ(0, zs_mkdir((dir_ + "/local").c_str()));
    touch(dir_ + "/local/here.bin");
    // The path comes to exactly 256 bytes: with a dir_ of 20 bytes, 20 + 1 + 235. The directory
    // really exists, so the refusal in the table comes from its length and not from a missing
    // directory.
    std::string long_dir = dir_ + "/" + std::string(255 - dir_.size(), 'd');
    ASSERT_EQ(0, zs_mkdir(long_dir.c_str()));
    struct Case {
        const char* what;
        DXE_CREATE_TASK request;
        int result;
    };
    // Takes the request by value, changes the copy and returns it, so a table entry can set extra
    // fields within one expression.
    auto with = [](DXE_CREATE_TASK r, auto change) {
        change(r);
        return r;
    };
    // Lengths are chosen around the limits. The long URL is 17 + 1010 = 1027 bytes and the long
    // name 256. The cookie case pairs a one-character buffer with a length of DT_MAX_EXTRA_LENGTH,
    // so the length must be refused before the bytes are read, and the limit itself is already too
    // long.
    const Case cases[] = {
        {"kind 7", request(7, "http://127.0.0.1/a.mp4"), DXE_ERR_BAD_TASK_TYPE},
        {"short URL", request(DT_KIND_URL, "http://a"), DXE_ERR_BAD_URL},
        {"other scheme", request(DT_KIND_URL, "gopher://127.0.0.1/a.mp4"), DXE_ERR_BAD_URL},
        {"unparsable", request(DT_KIND_URL, "http://?xyz"), DXE_ERR_BAD_URL},
        {"URL too long", request(DT_KIND_URL, "http://127.0.0.1/" + std::string(1010, 'a')), DXE_ERR_BAD_URL},
        {"no URL", request(DT_KIND_CID_URL, ""), DXE_ERR_BAD_URL},
        {"missing directory", request(DT_KIND_URL, "http://127.0.0.1/a.mp4", "", dir_ + "/none"), DXE_ERR_BAD_PATH},
        {"directory of 256 bytes", request(DT_KIND_URL, "http://127.0.0.1/a.mp4", "", long_dir + "/"),
         DXE_ERR_BAD_PATH},
        {"name with a slash", request(DT_KIND_URL, "http://127.0.0.1/a.mp4", "../a.mp4"), DXE_ERR_BAD_NAME},
        {"name ..", request(DT_KIND_URL, "http://127.0.0.1/a.mp4", ".."), DXE_ERR_BAD_NAME},
        {"name of 256 bytes", request(DT_KIND_URL, "http://127.0.0.1/a.mp4", std::string(256, 'n')),
         DXE_ERR_BAD_NAME},
        {"content id not hex", with(request(DT_KIND_CID, ""), [](auto& r) { r.cid = "xyz"; }),
         DXE_ERR_BAD_LINK_HASH},
        {"content id all zero",
         with(request(DT_KIND_CID, ""), [](auto& r) { r.cid = "0000000000000000000000000000000000000000"; }),
         DXE_ERR_BAD_LINK_HASH},
        {"gcid task without content id",
         with(request(DT_KIND_CID_GCID, ""), [](auto& r) { r.gcid = kCid, r.file_size = 10; }), DXE_ERR_BAD_CID},
        {"gcid task without size",
         with(request(DT_KIND_CID_GCID, ""), [](auto& r) { r.gcid = kCid, r.cid = kCid; }), DXE_ERR_UNKNOWN_SIZE},
        {"local file missing", request(DT_KIND_LOCAL_FILE, "", "gone.bin", dir_ + "/local"), DT_ERR_NO_LOCAL_FILE},
        {"local file without name", request(DT_KIND_LOCAL_FILE, "", "", dir_ + "/local"), DXE_ERR_BAD_NAME},
        {"no room for the file",
         with(request(DT_KIND_URL, "http://127.0.0.1/huge.mp4"), [](auto& r) { r.file_size = 1ull << 62; }),
         ZS_ERR_NO_SPACE},
        {"cookie too long",
         with(request(DT_KIND_URL, "http://127.0.0.1/c.mp4"),
              [](auto& r) { r.extra = "x", r.extra_len = DT_MAX_EXTRA_LENGTH; }),
         DT_ERR_EXTRA_TOO_LONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DT_TASK_RECORD* record = nullptr;
        EXPECT_EQ(c.result, dt_build_resident(&c.request, &record, nullptr));
        EXPECT_EQ(nullptr, record);
        EXPECT_EQ(0u, cache_size());
    }
    EXPECT_EQ(0u, dt_task_count());
    // The good forms of the same requests.
    uint32_t local = 0, again = 0;
    ASSERT_EQ(0, create(request(DT_KIND_LOCAL_FILE, "", "here.bin", dir_ + "/local"), &local));
    // The file is already in place, so the task is finished as soon as it is created.
    EXPECT_EQ(DT_STATE_FINISHED, dt_get_state(dt_find_task(local)));
    EXPECT_EQ(DXE_ERR_TASK_EXIST, create(request(DT_KIND_LOCAL_FILE, "", "here.bin", dir_ + "/local"), &again));
    EXPECT_EQ(local, again);
    DXE_CREATE_TASK gcid = request(DT_KIND_CID_GCID, "");
    gcid.gcid = kCid, gcid.cid = kCid, gcid.file_size = 4096;
    uint32_t id = 0;
    ASSERT_EQ(0, create(gcid, &id));
    // With neither a URL nor a given name, the content id in hex becomes the file name.
    EXPECT_EQ(kCid, name_of(id));
    EXPECT_TRUE(dt_find_task(id)->record->flags & DT_FLAG_HAS_CID);
    // A play-only task needs no directory.
    DXE_CREATE_TASK play = request(DT_KIND_URL, "http://127.0.0.1/p.mp4", "", dir_ + "/none");
    // The same size is refused with ZS_ERR_NO_SPACE for a normal task above. A play-only task
    // skips the space check as well as the directory check.
    play.play_only = 1, play.file_size = 1ull << 62;
    ASSERT_EQ(0, create(play, &id));
    EXPECT_TRUE(dt_is_no_disk(dt_find_task(id)));
    // A referrer of 1,024 bytes is dropped, a shorter one kept.
    DXE_CREATE_TASK referred = request(DT_KIND_URL, "http://127.0.0.1/r.mp4");
    std::string long_ref(1024, 'r');
    // The request holds only a pointer, so long_ref must outlive the create call. The overlong
    // referrer costs the task only its referrer, not its creation.
    referred.ref_url = long_ref.c_str(), referred.ref_len = 1024;
    ASSERT_EQ(0, create(referred, &id));
    EXPECT_FALSE(dt_find_task(id)->record->flags & DT_FLAG_HAS_REF);
    referred = request(DT_KIND_URL, "http://127.0.0.1/r2.mp4");
    referred.ref_url = "http://127.0.0.1/page", referred.ref_len = 21;
    ASSERT_EQ(0, create(referred, &id));
    restart();
    EXPECT_STREQ("http://127.0.0.1/page", dt_store_read_ref_url(dt_find_task(id)));
}

TEST_F(TaskCreateTest, DirectoryDefaultsToTheDownloadPathSetting) {
    ASSERT_EQ(0, zs_settings_set_str(DT_DOWNLOAD_PATH_KEY, dir_.c_str()));
    DXE_CREATE_TASK r = request(DT_KIND_URL, "http://127.0.0.1/d.mp4");
    // A null directory is what selects the setting, which therefore has to be written before the
    // task is created.
    r.dir = nullptr, r.dir_len = 0;
    uint32_t id = 0;
    ASSERT_EQ(0, create(r, &id));
    EXPECT_EQ(dir_, dt_get_path(dt_find_task(id)));
}

// Covers which files of a torrent a task takes: the default choice, explicit lists and lists that
// are refused. The mixed torrent has four files, of which the default choice keeps 0 and 3.
TEST_F(TaskCreateTest, TorrentSelection) {
    std::string out = fixtures("torrents");
    auto torrent = [&](const char* name) {
        DXE_CREATE_TASK r = request(DT_KIND_BT, "");
        std::string path = out + "/" + name + ".torrent";
        // The path is a local of this lambda while the request keeps only a pointer, so the text
        // has to be held elsewhere until the request is used.
        r.torrent = keep(path);
        r.torrent_len = static_cast<uint32_t>(path.size());
        return r;
    };
    // The cast is valid only for a torrent task whose record is resident, and the pointer must not
    // be used after restart().
    auto bt = [](uint32_t id) { return reinterpret_cast<DT_BT_RESIDENT_RECORD*>(dt_find_task(id)->record); };

    // Out of order, with 3 twice and with 9 beyond the four files, so a single list exercises
    // sorting, duplicates and range.
    const uint32_t picked[] = {3, 0, 3, 9};
    DXE_CREATE_TASK none = torrent("mixed");
    // A list with a count of zero is an explicit choice of nothing and is refused. The default
    // selection applies when no list is given.
    none.file_index = picked, none.file_index_count = 0;
    EXPECT_EQ(DT_ERR_NO_SELECTION, create(none));
    DXE_CREATE_TASK chosen = torrent("mixed");
    // The count of 5 exceeds both the torrent's four files and this four-element array, so it has
    // to be checked against the files before the list is read.
    chosen.file_index = picked, chosen.file_index_count = 5;
    EXPECT_EQ(DXE_ERR_NO_FILES, create(chosen));  // more indexes than files

    // Default selection: larger than 5,120 bytes and no padding file.
    uint32_t id = 0, again = 0;
    ASSERT_EQ(0, create(torrent("mixed"), &id));
    // Kept apart because id is reused for the next torrent, while this task is looked at again
    // after the restart.
    const uint32_t mixed = id;
    DT_BT_RESIDENT_RECORD* r = bt(id);
    // In a torrent record url_length is the number of selected sub-files. The indexes and
    // sub_files arrays run in parallel: entry 1 of both is torrent file 3.
    ASSERT_EQ(2, r->record.url_length);
    EXPECT_EQ(0, r->indexes[0]);
    EXPECT_EQ(3, r->indexes[1]);
    EXPECT_EQ(10000u, r->sub_files[0].file_size);
    EXPECT_EQ(3, r->sub_files[1].file_index);
    // The task's size is the sum of the selected files only: 10000 for file 0 and 6000 for file 3.
    // bt_file_count still counts all four.
    EXPECT_EQ(16000u, r->record.file_size);
    EXPECT_EQ(4u, r->record.bt_file_count);
    EXPECT_EQ("mixed", name_of(id));
    // The torrent's own name is marked fixed and synced from the start, the same two flags that
    // taking a name from the kernel sets in the last test.
    EXPECT_EQ(DT_FLAG_NAME_FIXED | DT_FLAG_NAME_SYNCED, r->record.flags & (DT_FLAG_NAME_FIXED | DT_FLAG_NAME_SYNCED));
    EXPECT_EQ(read(out + "/mixed.hash"), hex(bytes(r->record.identity_key, DT_KEY_SIZE)));
    EXPECT_EQ(DXE_ERR_TASK_EXIST, create(torrent("mixed"), &again));
    EXPECT_EQ(id, again);

    // Only small files: a task without sub-files.
    ASSERT_EQ(0, create(torrent("small"), &id));
    // Having nothing above the size limit is no error in the default selection, unlike an explicit
    // empty list: the task is created with no files and a size of 0.
    EXPECT_EQ(0, bt(id)->record.url_length);
    EXPECT_EQ(0u, bt(id)->record.file_size);
    restart();
    EXPECT_EQ(16000u, dt_find_task(mixed)->record->file_size);
    EXPECT_EQ("mixed", name_of(mixed));

    // Explicit selections.
    uint16_t* indexes = nullptr;
    uint32_t count = 0;
    // The list {3, 0, 3, 9} becomes {0, 3}: sorted, the duplicate dropped and the 9 ignored. On
    // success the array belongs to the caller, who frees it with zs_free.
    ASSERT_EQ(0, dt_select_bt_files(picked, 4, 4, &indexes, &count));
    ASSERT_EQ(2u, count);
    EXPECT_EQ(0, indexes[0]);
    EXPECT_EQ(3, indexes[1]);
    zs_free(indexes);
    // Four indexes against three files fail on the count alone, though 0 would be a valid choice.
    // The next call shows that a torrent with no files can't satisfy any list.
    EXPECT_EQ(DXE_ERR_NO_FILES, dt_select_bt_files(picked, 4, 3, &indexes, &count));
    EXPECT_EQ(DXE_ERR_NO_FILES, dt_select_bt_files(picked, 1, 0, &indexes, &count));
    EXPECT_EQ(DXE_ERR_NO_FILES, create(torrent("empty")));
    DXE_CREATE_TASK bad = torrent("mixed");
    bad.torrent_len = 0;
    EXPECT_EQ(DXE_ERR_BAD_TORRENT, create(bad));
}

// The cache holds eight resident records. A ninth task pushes out the record of the oldest one
// that isn't running, and that task must stay usable through the store.
TEST_F(TaskCreateTest, TheResidentCacheGivesWayToOlderTasks) {
    std::vector<uint32_t> ids;
    for (int i = 0; i < 9; ++i) {
        uint32_t id = 0;
        ASSERT_EQ(0, create(request(DT_KIND_URL, "http://127.0.0.1/c/" + std::to_string(i) + ".mp4"), &id));
        ids.push_back(id);
    }
    EXPECT_EQ(8u, cache_size());
    DT_TASK* oldest = dt_find_task(ids[0]);
    // The task itself is still found; only its record has changed from the resident form to the
    // short one. Code that casts a record to DT_RESIDENT_RECORD needs this check first.
    EXPECT_FALSE(dt_record_is_resident(oldest->record));
    EXPECT_TRUE(dt_record_is_resident(dt_find_task(ids[8])->record));
    // The task reads its parts from the store and keeps its key.
    EXPECT_EQ("0.mp4", name_of(ids[0]));
    uint32_t again = 0;
    EXPECT_EQ(DXE_ERR_TASK_EXIST, create(request(DT_KIND_URL, "http://127.0.0.1/c/0.mp4"), &again));
    EXPECT_EQ(ids[0], again);

    // Running tasks keep theirs: with all eight running, no new task fits.
    for (int i = 1; i < 9; ++i) dt_set_state(dt_find_task(ids[i]), DT_STATE_RUNNING);
    // The tasks from ids[1] to ids[8] are all running, so none of their records may be given up.
    // The failed creation must not leave a tenth task in the list.
    EXPECT_EQ(DT_ERR_CACHE_FULL, create(request(DT_KIND_URL, "http://127.0.0.1/c/9.mp4")));
    EXPECT_EQ(9u, dt_task_count());
    // One paused task is enough to free a slot, and the next creation takes the place of exactly
    // this record.
    dt_set_state(dt_find_task(ids[4]), DT_STATE_PAUSED);
    uint32_t id = 0;
    ASSERT_EQ(0, create(request(DT_KIND_URL, "http://127.0.0.1/c/9.mp4"), &id));
    EXPECT_FALSE(dt_record_is_resident(dt_find_task(ids[4])->record));
    // Its paused state was written before its record went.
    restart();
    EXPECT_EQ(DT_STATE_PAUSED, dt_get_state(dt_find_task(ids[4])));
}

// Covers changes to existing tasks: which new names, content ids and URLs are accepted, and that
// the accepted ones survive a restart.
TEST_F(TaskCreateTest, RenameUrlAndContentIdChanges) {
    uint32_t a = 0, b = 0, c = 0;
    ASSERT_EQ(0, create(request(DT_KIND_URL, "http://127.0.0.1/r/one.mp4"), &a));
    ASSERT_EQ(0, create(request(DT_KIND_URL, "http://127.0.0.1/r/two.mp4"), &b));
    DT_TASK* task = dt_find_task(a);
    // A task's own present name is no clash with itself, so this succeeds without a change.
    EXPECT_EQ(0, dt_rename_task(task, "one.mp4", 7));
    EXPECT_EQ(DT_ERR_NAME_TAKEN, dt_rename_task(task, "two.mp4", 7));
    EXPECT_EQ(DXE_ERR_BAD_NAME, dt_rename_task(task, "x/y.mp4", 7));
    EXPECT_EQ(DXE_ERR_BAD_NAME, dt_rename_task(task, std::string(256, 'n').c_str(), 256));
    // The three refused renames before this must have left the name alone; this one moves it and
    // also makes it fixed.
    ASSERT_EQ(0, dt_rename_task(task, "renamed.mp4", 11));
    EXPECT_EQ("renamed.mp4", name_of(a));
    EXPECT_TRUE(task->record->flags & DT_FLAG_NAME_FIXED);
    // The old name is free again, the new one taken.
    ASSERT_EQ(0, create(request(DT_KIND_URL, "http://127.0.0.1/s/one.mp4"), &c));
    EXPECT_EQ("one.mp4", name_of(c));
    EXPECT_EQ(DT_ERR_NAME_TAKEN, create(request(DT_KIND_URL, "http://127.0.0.1/s/x.mp4", "renamed.mp4")));

    uint8_t cid[DT_KEY_SIZE];
    memset(cid, 0x5A, sizeof(cid));
    // Learning a content id doesn't change the task's kind. It is still a URL task, which is why
    // the next line refuses it a new address.
    ASSERT_EQ(0, dt_set_cid(dt_find_task(b), cid));
    EXPECT_EQ(DXE_ERR_BAD_TASK_TYPE, dt_set_url(dt_find_task(b), "http://127.0.0.1/new.mp4", 24));
    // A task of this kind is created with a content id beside its URL, and its address may be
    // replaced.
    DXE_CREATE_TASK cdn = request(DT_KIND_CID_URL, "http://127.0.0.1/cdn/old.mp4");
    cdn.cid = kCid;
    uint32_t d = 0;
    ASSERT_EQ(0, create(cdn, &d));
    std::string longer = "http://127.0.0.1/cdn/a-much-longer-address/new.mp4";
    ASSERT_EQ(0, dt_set_url(dt_find_task(d), longer.c_str(), static_cast<uint32_t>(longer.size())));
    // The new URL is longer than the stored one, so the record is looked up afresh here instead of
    // through a pointer taken before the change.
    EXPECT_EQ(longer, record_url(dt_find_task(d)->record));
    // An empty URL is refused, and the check after the restart shows that the longer one stayed in
    // place.
    EXPECT_EQ(DXE_ERR_BAD_URL, dt_set_url(dt_find_task(d), "", 0));

    restart();
    EXPECT_EQ("renamed.mp4", name_of(a));
    EXPECT_EQ(bytes(cid, DT_KEY_SIZE), bytes(dt_store_read_cid(dt_find_task(b)), DT_KEY_SIZE));
    EXPECT_STREQ(longer.c_str(), dt_store_read_url(dt_find_task(d)));
    // A loaded task keeps its file key: the renamed file is still taken.
    EXPECT_EQ(DT_ERR_NAME_TAKEN, create(request(DT_KIND_URL, "http://127.0.0.1/t/x.mp4", "renamed.mp4")));
    // The id given to b is found by its bytes even after a restart, though the digits here mix
    // upper and lower case.
    EXPECT_EQ(1, dt_cid_in_use("5a5a5a5a5a5a5a5a5a5a5A5A5A5A5A5A5A5A5A5A", nullptr));
}

namespace {

struct Notice {
    uint32_t id = 0;
    std::string name;
    int calls = 0;
};
// The callback is a plain function with no context argument, so what it receives has to go through
// a global. The test resets it just before the call it measures.
Notice g_notice;

void on_name(uint32_t id, const char* name, uint32_t length) {
    g_notice.id = id;
    // The name is copied by its length, so the callback doesn't rely on a terminator or on the
    // buffer living past the call.
    g_notice.name.assign(name, length);
    ++g_notice.calls;
}

}  // namespace

// Runs against a started kernel whose task writes kernel.mp4 while the manager's task is called
// chosen.mp4. The first sync must take the kernel's name, even over a fixed one, and report it;
// later syncs must do nothing.
TEST_F(TaskCreateTest, TheKernelsFileNameIsTakenOnce) {
    uint32_t id = 0;
    ASSERT_EQ(0, create(request(DT_KIND_URL, "http://127.0.0.1:1/k/kernel.mp4", "chosen.mp4"), &id));
    DT_TASK* task = dt_find_task(id);
    EXPECT_NE(0, dt_sync_file_name(task, on_name));  // no kernel task yet

    ASSERT_EQ(0, dk_init(nullptr));
    uint32_t kernel_id = 0;
    std::string url = "http://127.0.0.1:1/k/kernel.mp4", name = "kernel.mp4";
    ASSERT_EQ(0, dk_create_new_task_by_url(url.c_str(), uint32_t(url.size()), nullptr, 0, nullptr, 0, dir_.c_str(),
                                           uint32_t(dir_.size()), name.c_str(), uint32_t(name.size()), &kernel_id));
    ASSERT_EQ(0, dk_start_task(kernel_id));
    // The two tasks are created separately and tied together by hand through this id, which is
    // what dt_sync_file_name needs to ask the kernel for its name.
    task->kernel_task_id = kernel_id;
    // Cleared so that the DT_DIRTY_NAME checked below can only have been set by the sync, not left
    // over from the creation.
    task->dirty = 0;
    g_notice = {};
    ASSERT_EQ(0, dt_sync_file_name(task, on_name));
    EXPECT_EQ("kernel.mp4", name_of(id));  // without the ".rw" of the file being written
    EXPECT_EQ(1, g_notice.calls);
    EXPECT_EQ(id, g_notice.id);
    EXPECT_EQ("kernel.mp4", g_notice.name);
    EXPECT_TRUE(task->dirty & DT_DIRTY_NAME);
    // Both bits are compared together, because a test for either one would pass with just one of
    // them set.
    constexpr uint16_t synced = DT_FLAG_NAME_FIXED | DT_FLAG_NAME_SYNCED;
    EXPECT_EQ(synced, task->record->flags & synced);
    // The synced flag set by the first call turns this one into a success without a callback, so
    // the count stays at 1.
    ASSERT_EQ(0, dt_sync_file_name(task, on_name));
    EXPECT_EQ(1, g_notice.calls);  // told once

    // A content id the kernel does not know yet changes nothing.
    uint16_t flags = task->record->flags;
    // A failed fetch must leave the flags as they were, DT_FLAG_HAS_CID included, or the task
    // would claim an id it doesn't have.
    EXPECT_NE(0, dt_fetch_cid(task));
    EXPECT_EQ(flags, task->record->flags);
    // The kernel task is stopped and deleted before the kernel shuts down, and all of this comes
    // before the restart, so the name checked after it can come only from the store.
    dk_stop_task(kernel_id);
    dk_delete_task(kernel_id);
    EXPECT_EQ(0, dk_uninit());
    restart();
    EXPECT_EQ("kernel.mp4", name_of(id));
    DXE_CREATE_TASK by_cid = request(DT_KIND_CID, "");
    by_cid.cid = kCid;
    uint32_t cid_id = 0;
    ASSERT_EQ(0, create(by_cid, &cid_id));
    // A task created from a content id has nothing to fetch and is refused by its kind. The kernel
    // is already shut down here, so the answer doesn't depend on it.
    EXPECT_EQ(DXE_ERR_BAD_TASK_TYPE, dt_fetch_cid(dt_find_task(cid_id)));
}
