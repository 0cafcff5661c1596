// The task store against files of the independent writer: the bytes our
// writer produces, what a load makes of stored records, damaged files, the
// check before a save, backup, part replacement and compaction.
#include "manager/dxe_types.h"
#include "task_store_harness.h"

namespace {

// Walks the run queue as a ring: it starts behind the head and stops on coming back to it, so an
// empty queue gives an empty vector. This is the order in memory; stored_queue() gives the one in
// the file.
std::vector<uint32_t> queue_ids() {
    std::vector<uint32_t> ids;
    zs_list* q = &dt_list()->run_queue;
    for (zs_list_node* n = q->head.next; n != &q->head; n = n->next) ids.push_back(static_cast<DT_TASK*>(n->data)->record->task_id);
    return ids;
}

// Asks the store for the count first, because the vector must have its full size before the ids
// are read into it. A failed read is reported by EXPECT, yet the function still returns the
// vector, with zeros where nothing was read.
std::vector<uint32_t> stored_queue() {
    std::vector<uint32_t> ids(dt_store_read_queue_count());
    EXPECT_EQ(0, dt_store_read_queue(ids.data(), static_cast<uint32_t>(ids.size())));
    return ids;
}

// Collects the ids in the order of the id tree, whose nodes hold a pair with the task as its
// value. Ids compare as unsigned numbers, so a hidden task such as 0x80000004 comes behind 1, 2
// and 3.
std::vector<uint32_t> task_ids() {
    std::vector<uint32_t> ids;
    zs_rbtree* tree = &dt_list()->ids.tree;
    for (zs_rbtree_node* n = tree->sentinel.left; n != &tree->sentinel; n = zs_iterator_next(tree, n))
        ids.push_back(static_cast<DT_TASK*>(static_cast<zs_pair*>(n->data)->value)->record->task_id);
    return ids;
}

// Reads a little-endian 16-bit value: the bytes 0x34 0x12 give 0x1234. The casts to uint8_t keep a
// byte of 0x80 or more from being sign-extended into the upper half. The caller must make sure
// that at + 1 lies inside the string.
uint16_t u16_at(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// The golden tasks of the writer's "created" scenario, built as the creation would hand them over.
void create_golden_tasks() {
    // Each of the four tasks gets a key filled with its own number, 1 to 4, so that they stay
    // distinct and the load test can look tasks up by key.
    uint8_t key[20];
    memset(key, 1, 20);
    DT_TASK_RECORD* r = TaskStoreTest::url_resident(DT_KIND_URL, "/downloads", "movie.mp4",
                                                    "http://127.0.0.1/movie.mp4", key, 0x12345678);
    // Both pointers refer to one record: lengths and flags are set through r, the pointers to the
    // parts through rr. url_resident() fills in the directory, name and URL, so an optional part
    // needs its pointer or bytes, its flag and, if its size varies, its length set here.
    auto* rr = reinterpret_cast<DT_RESIDENT_RECORD*>(r);
    rr->ref_url = TaskStoreTest::dup("http://127.0.0.1/");
    r->ref_length = 17;
    uint8_t extra[16];
    for (int i = 0; i < 16; ++i) extra[i] = static_cast<uint8_t>(i);
    dt_part_dup(extra, 16, reinterpret_cast<char**>(&rr->extra));
    r->extra_length = 16;
    // The bytes run from 100 to 119; the load test checks the last one, cid[19] == 119.
    for (int i = 0; i < 20; ++i) rr->cid[i] = static_cast<uint8_t>(100 + i);
    r->flags |= DT_FLAG_HAS_REF | DT_FLAG_HAS_EXTRA | DT_FLAG_HAS_CID | DT_FLAG_NAME_FIXED;
    r->file_size = 1000;
    // An ASSERT in this helper leaves the helper but not the test that called it, which then goes
    // on with fewer tasks and fails at its byte comparison.
    ASSERT_EQ(0, dt_create_task(r, 0, 0, 0, nullptr));

    DT_TASK_RECORD* b = nullptr;
    ASSERT_EQ(0, dt_new_bt_resident(&b));
    auto* bt = reinterpret_cast<DT_BT_RESIDENT_RECORD*>(b);
    bt->dir = TaskStoreTest::dup("/downloads");
    bt->name = TaskStoreTest::dup("album");
    bt->seed_path = TaskStoreTest::dup("/seeds/album.torrent");
    // For a torrent task two lengths change their meaning: ref_length is the length of the seed
    // path (20), and url_length is the number of selected files (2), not a number of bytes.
    b->dir_length = 10, b->name_length = 5, b->ref_length = 20, b->url_length = 2;
    uint16_t indexes[] = {0, 3};
    dt_part_dup(indexes, sizeof(indexes), reinterpret_cast<char**>(&bt->indexes));
    // One entry for each selected index, in the same order: files 0 and 3 with 100 and 200 bytes.
    // Their sum is the file_size of 300 set below, while bt_file_count is 5 because it is not
    // limited to the selection.
    DT_BT_SUB_FILE subs[2] = {{0, 0, 100, 0, 0}, {3, 0, 200, 0, 0}};
    dt_part_dup(subs, sizeof(subs), reinterpret_cast<char**>(&bt->sub_files));
    memset(b->identity_key, 2, 20);
    b->file_size = 300, b->bt_file_count = 5, b->file_key = 0x0BADCAFE;
    b->flags |= DT_FLAG_NAME_FIXED | DT_FLAG_NAME_SYNCED;
    // The fourth argument creates the task paused, which is the change of state that the writer
    // test saves afterwards.
    ASSERT_EQ(0, dt_create_task(b, 0, 0, 1, nullptr));

    memset(key, 3, 20);
    r = TaskStoreTest::url_resident(DT_KIND_CID, "/downloads", "0123456789abcdef0123456789abcdef01234567", "", key,
                                    0x00C0FFEE);
    r->file_size = 4096;
    ASSERT_EQ(0, dt_create_task(r, 0, 0, 0, nullptr));

    memset(key, 4, 20);
    r = TaskStoreTest::url_resident(DT_KIND_CID_URL, "/cache", "clip.flv", "http://127.0.0.1/clip.flv", key, 0x77);
    memset(reinterpret_cast<DT_RESIDENT_RECORD*>(r)->cid, 4, 20);
    r->flags |= DT_FLAG_HAS_CID;
    r->file_size = 2048;
    // The third argument makes the task hidden: it takes the next number, 4, with the top bit set,
    // so its id is 0x80000004.
    ASSERT_EQ(0, dt_create_task(r, 0, 1, 0, nullptr));
}

}  // namespace

TEST_F(TaskStoreTest, NewStoreAndCreatedTasksMatchTheIndependentWriter) {
    ASSERT_EQ(0, init());
    ASSERT_EQ(0, dt_load());
    EXPECT_TRUE(same_bytes(expected("empty"), read(path())));
    // One byte more than 262220, the offset at which the load test finds the first record.
    EXPECT_EQ(262221u, read(path()).size());

    create_golden_tasks();
    ASSERT_EQ(0, dt_save_changes(nullptr, nullptr));  // the torrent task's pause goes in place
    ASSERT_EQ(0, dt_save_run_queue());
    EXPECT_TRUE(same_bytes(expected("created"), read(path())));
}

TEST_F(TaskStoreTest, LoadsEveryPartOfTheIndependentWritersRecords) {
    write_scenario("created");
    start();
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 0x80000004}), task_ids());
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 0x80000004}), queue_ids());
    // The top bit of a hidden id is not part of the number: 0x80000004 counts as 4, and the next
    // id is therefore 5.
    EXPECT_EQ(4u, dt_list()->last_number);
    EXPECT_EQ(1u, dt_list()->hidden_count);

    DT_TASK* url = dt_find_task(1);
    ASSERT_NE(nullptr, url);
    // A loaded task does not keep a resident record, so the URL, cid and extra data below are
    // fetched with the dt_store_read functions.
    EXPECT_FALSE(dt_record_is_resident(url->record));
    EXPECT_EQ(262220u, url->store_offset);
    EXPECT_EQ(1000u, url->record->file_size);
    EXPECT_EQ(0x12345678u, url->record->file_key);
    EXPECT_STREQ("/downloads", dt_get_path(url));
    EXPECT_STREQ("movie.mp4", dt_get_name(url));
    EXPECT_STREQ("http://127.0.0.1/movie.mp4", dt_store_read_url(url));
    EXPECT_STREQ("http://127.0.0.1/", dt_store_read_ref_url(url));
    const uint8_t* cid = dt_store_read_cid(url);
    ASSERT_NE(nullptr, cid);
    EXPECT_EQ(119, cid[19]);
    uint8_t extra[32];
    // The length goes in as the size of the buffer, 32, and comes back as the size of the stored
    // data, 16.
    uint32_t length = sizeof(extra);
    ASSERT_EQ(0, dt_store_read_extra(url, extra, &length));
    EXPECT_EQ(16u, length);
    EXPECT_EQ(15, extra[15]);

    // The torrent task's fixed part was rewritten in place: its checksum no
    // longer matches, and the load takes it all the same.
    DT_TASK* bt = dt_find_task(2);
    ASSERT_NE(nullptr, bt);
    EXPECT_EQ(static_cast<uint32_t>(DT_STATE_PAUSED), dt_get_state(bt));
    EXPECT_EQ(static_cast<uint32_t>(DT_KIND_BT), dt_task_kind(bt));
    EXPECT_STREQ("album", dt_get_name(bt));
    EXPECT_STREQ("/seeds/album.torrent", dt_store_read_seed_path(bt));
    uint16_t* indexes = dt_store_read_bt_indexes(bt);
    ASSERT_NE(nullptr, indexes);
    EXPECT_EQ(3, indexes[1]);
    // The index array belongs to the caller and has to be freed, unlike the strings read above.
    zs_free(indexes);
    DT_BT_SUB_FILE sub = {};
    // The argument 1 is a position in the selection, not a file index: position 1 holds file 3.
    ASSERT_EQ(0, dt_store_read_bt_sub_file(bt, 1, &sub));
    EXPECT_EQ(3, sub.file_index);
    EXPECT_EQ(200u, sub.file_size);
    EXPECT_EQ(DT_ERR_EXTRA_TOO_LONG, dt_store_read_extra(bt, extra, &length));  // none stored

    uint32_t id = 0;
    uint8_t key[20];
    memset(key, 3, 20);
    EXPECT_EQ(1, dt_key_find_by_kind(DT_KIND_CID, key, &id));
    EXPECT_EQ(3u, id);
    memset(key, 4, 20);
    EXPECT_EQ(1, dt_key_find_by_kind(DT_KIND_CID, key, &id));  // kinds 2 and 6 share their keys
    EXPECT_EQ(0x80000004u, id);
    EXPECT_EQ(1, dt_file_key_exists(0x0BADCAFE));

    EXPECT_EQ(0, dt_save_changes(nullptr, nullptr));  // the store and the list agree
    EXPECT_EQ(5u, dt_next_task_id());
}

// What a load makes of each stored state, with system.task_auto_start on and off.
TEST_F(TaskStoreTest, LoadAdjustsTheStoredStates) {
    struct Case {
        uint32_t id;
        uint32_t auto_on, auto_off;
    };
    const Case cases[] = {
        {1, DT_STATE_WAITING, DT_STATE_PAUSED},      // waiting
        {2, DT_STATE_WAITING, DT_STATE_PAUSED},      // running
        {3, DT_STATE_PAUSED, DT_STATE_PAUSED},       // paused
        {4, DT_STATE_FINISHED, DT_STATE_FINISHED},
        {5, DT_STATE_FAILED, DT_STATE_FAILED},
        {9, DT_STATE_WAITING, DT_STATE_PAUSED},      // paused, among the running ids
        {10, DT_STATE_FINISHED, DT_STATE_FINISHED},  // paused with every byte
        {11, DT_STATE_RECYCLED, DT_STATE_RECYCLED},
        {0x80000020, DT_STATE_PAUSED, DT_STATE_PAUSED},  // hidden, waiting
        {0x80000021, DT_STATE_PAUSED, DT_STATE_PAUSED},  // hidden, running, among the running ids
    };
    // The stored state of each case, matched by position, so a new case needs an entry here at the
    // same place. Task 9 is stored as 2, paused: with auto-start on it becomes waiting and must be
    // dirty, with auto-start off it stays paused and must not be.
    const uint32_t stored[] = {0, 1, 2, 3, 4, 2, 2, 0, 0, 1};
    for (int auto_start = 0; auto_start <= 1; ++auto_start) {
        SCOPED_TRACE(auto_start ? "auto-start on" : "auto-start off");
        write_scenario("states");
        start(auto_start);
        int i = 0;
        for (const Case& c : cases) {
            DT_TASK* task = dt_find_task(c.id);
            ASSERT_NE(nullptr, task) << c.id;
            uint32_t want = auto_start ? c.auto_on : c.auto_off;
            EXPECT_EQ(want, dt_get_state(task)) << c.id;
            // A changed state is saved (and told) at the next save; the paused
            // task found complete is not.
            bool changed = c.id != 10 && want != DT_STATE_RECYCLED && want != stored[i];
            EXPECT_EQ(changed, (task->dirty & DT_DIRTY_STATE) != 0) << c.id;
            ++i;
        }
        // The save writes the new state in place: task 2 (stored running) now reads waiting or paused.
        uint32_t offset = dt_find_task(2)->store_offset;
        ASSERT_EQ(0, dt_save_changes(nullptr, nullptr));
        // The fixed part starts 8 bytes into the record and has its flags at byte 4. The state
        // lies above the lowest four bits, so paused, 2, appears there as 0x20.
        uint16_t flags = u16_at(read(path()), offset + 8 + 4);
        EXPECT_EQ(auto_start ? 0u : 2u, (flags & DT_FLAG_STATE_MASK) >> 4u);
    }
}

class UnreadableRecordTest : public TaskStoreTest, public ::testing::WithParamInterface<const char*> {};

// Whatever follows the unreadable record is given up with it, which leaves task 1 alone. The
// second start shows that the record written over the damage can be read and that nothing behind
// it comes back.
TEST_P(UnreadableRecordTest, EndsTheRecordsAndNewRecordsTakeItsPlace) {
    write_scenario(GetParam());
    std::string original = read(path());
    start();
    EXPECT_EQ((std::vector<uint32_t>{1}), task_ids());
    EXPECT_TRUE(same_bytes(read(path(".old")), original));  // the damaged file is kept aside

    uint8_t key[20];
    key_of(50, key);
    DT_TASK* task = nullptr;
    ASSERT_EQ(0, dt_create_task(url_resident(DT_KIND_URL, "/d", "new", "http://127.0.0.1/new", key), 0, 0, 0, &task));
    // The new id is 4 although task 1 is the only one loaded: numbering does not simply go on from
    // the highest loaded id.
    EXPECT_EQ(4u, task->record->task_id);
    // Task 1's record takes 8 bytes in front, 72 for the fixed part and 10 + 1 + 18 for its parts,
    // 109 in all, so the new record starts at 262329.
    EXPECT_EQ(262220u + 8 + 72 + 10 + 1 + 18, task->store_offset);  // right behind task 1's record
    EXPECT_EQ(0, dt_save_changes(nullptr, nullptr));
    EXPECT_EQ(0, dt_save_run_queue());

    start();
    EXPECT_EQ((std::vector<uint32_t>{1, 4}), task_ids());
    EXPECT_EQ("new", name_of(4));
    EXPECT_EQ(0, dt_save_changes(nullptr, nullptr));
}

// Another scenario fits this test only if task 1 comes first with 29 bytes of parts and the next
// id is 4, because the test has these numbers fixed.
INSTANTIATE_TEST_SUITE_P(Stores, UnreadableRecordTest, ::testing::Values("valid2", "body8332"));

TEST_F(TaskStoreTest, LaterOfTwoLiveCopiesWins) {
    write_scenario("duplicate");
    start();
    EXPECT_EQ((std::vector<uint32_t>{7, 8}), task_ids());
    EXPECT_EQ("new.bin", name_of(7));
    // A record's first two bytes are zero once it is deleted. The older copy is the first record
    // of the file, hence the fixed offset.
    EXPECT_EQ(0, u16_at(read(path()), 262220));  // the older copy is marked deleted
    EXPECT_EQ(0, dt_save_changes(nullptr, nullptr));
}

TEST_F(TaskStoreTest, OrderListIdWithoutTaskKeepsTheTasks) {
    write_scenario("orphan_order");
    std::string original = read(path());
    start();
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), task_ids());
    EXPECT_EQ((std::vector<uint32_t>{2, 1, 3}), queue_ids());  // bad and repeated ids skipped, 3 completed
    EXPECT_TRUE(same_bytes(original, read(path(".old"))));
    // Writes the repaired order to the file, so that the second start reads 2, 1, 3 from there.
    ASSERT_EQ(0, dt_save_run_queue());
    EXPECT_EQ((std::vector<uint32_t>{2, 1, 3}), stored_queue());

    start();
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), task_ids());
    EXPECT_EQ((std::vector<uint32_t>{2, 1, 3}), queue_ids());
}

TEST_F(TaskStoreTest, DamagedHeaderGivesWayToTheBackupOrANewStore) {
    write_scenario("bad_header_with_backup");
    std::string damaged = read(path());
    start();
    EXPECT_EQ((std::vector<uint32_t>{5}), task_ids());
    EXPECT_EQ("from-bak", name_of(5));
    EXPECT_TRUE(same_bytes(damaged, read(path(".old"))));
    // The backup has taken the store's place, and no second copy of it stays behind.
    EXPECT_FALSE(exists(path(".bak")));

    ASSERT_EQ(0, dt_uninit());
    initialised_ = false;
    // Without this the .old file of the first half would still be there, and the last check could
    // pass without the second load having kept anything aside.
    zs_delete_path(path(".old").c_str());
    write_scenario("bad_header");
    start();
    EXPECT_TRUE(task_ids().empty());
    EXPECT_TRUE(same_bytes(expected("empty"), read(path())));
    EXPECT_TRUE(same_bytes(damaged, read(path(".old"))));
}

TEST_F(TaskStoreTest, CompactionCopiesTheLiveRecordsIntoAFreshFile) {
    write_scenario("compaction");
    start();
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), task_ids());
    EXPECT_EQ(1, dt_store_compaction_wanted());  // 51 deleted records seen

    // The list is stopped for the compaction and loaded again after it.
    dt_free_all_tasks();
    // Tasks remember the file offset of their record, and compaction moves records. That is why
    // the tasks are freed and the store closed first, and why dt_load() has to follow before
    // anything is appended.
    dt_store_close(1);
    ASSERT_EQ(0, dt_store_compact());
    EXPECT_TRUE(same_bytes(expected("compaction", "compacted.dat"), read(path())));
    EXPECT_EQ(0, dt_store_compaction_wanted());
    EXPECT_FALSE(exists(path(".tmp")));

    ASSERT_EQ(0, dt_load());
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), task_ids());
    EXPECT_EQ("keep2", name_of(2));
    uint8_t key[20];
    key_of(3, key);
    ASSERT_EQ(0, dt_create_task(url_resident(DT_KIND_URL, "/d", "n", "http://127.0.0.1/n", key), 0, 0, 0, nullptr));
    EXPECT_EQ(0, dt_save_changes(nullptr, nullptr));
}

TEST_F(TaskStoreTest, AppendBeforeTheRecordsAreKnownIsRefused) {
    write_scenario("created");
    std::string original = read(path());
    ASSERT_EQ(0, init());  // opened, not loaded: where the records end is not known
    uint8_t key[20];
    key_of(9, key);
    EXPECT_EQ(DXE_ERR_TASK_SAVE,
              dt_create_task(url_resident(DT_KIND_URL, "/d", "n", "http://127.0.0.1/n", key), 0, 0, 0, nullptr));
    EXPECT_EQ(0u, dt_task_count());
    EXPECT_TRUE(same_bytes(original, read(path())));
}

TEST_F(TaskStoreTest, BackupIsRefreshedAtEveryEleventhSave) {
    write_scenario("created");
    start();
    DT_TASK* task = dt_find_task(1);
    for (uint64_t save = 1; save <= 11; ++save) {
        EXPECT_FALSE(exists(path(".bak"))) << save;
        // Gives each save a change to write, and stores the number of the save as the value, so
        // that a copy of the file tells which save it was taken after.
        dt_set_downloaded(task, save, 1);
        ASSERT_EQ(0, dt_save_changes(nullptr, nullptr));
    }
    // The copy is taken before the eleventh save writes its records.
    ASSERT_TRUE(exists(path(".bak")));
    EXPECT_FALSE(exists(path(".tmp")));
    // Puts the backup in the store's place and loads it: 10 downloaded bytes mean that it holds
    // the tenth save and not the eleventh.
    zs_move_file(path(".bak").c_str(), path().c_str());
    start();
    EXPECT_EQ(10u, dt_find_task(1)->record->downloaded);
}

TEST_F(TaskStoreTest, SaveRefusesWhenStoreAndListDisagree) {
    write_scenario("created");
    start();
    std::string before = read(path());
    DT_TASK* task = dt_find_task(3);
    // A pending change, so that the save has something to write and an unchanged file really shows
    // the refusal.
    dt_set_downloaded(task, 77, 1);
    DT_TASK* lost = dt_find_task(1);  // a stored record whose task the list lost
    // Takes the task out of the key, file key, queue and id lookups, leaving four live records in
    // the store against three tasks in the list. The list no longer knows the task, so the test
    // frees it at the end.
    dt_key_remove_by_kind(lost);
    dt_file_key_remove(lost);
    dt_queue_remove(lost);
    dt_unindex_task(lost);
    EXPECT_EQ(DXE_ERR_TASK_SAVE, dt_save_changes(nullptr, nullptr));
    EXPECT_TRUE(same_bytes(before, read(path())));  // nothing written
    // The change stays marked as unsaved after the refusal, so it is not lost to a later save.
    EXPECT_NE(0u, task->dirty);
    dt_free_task(lost);
}

TEST_F(TaskStoreTest, PartReplacementAppendsANewCopy) {
    write_scenario("created");
    start();
    DT_TASK* plain = dt_find_task(1);
    uint32_t old_offset = plain->store_offset;
    ASSERT_EQ(0, dt_store_replace_name(plain, "renamed.mp4", 11));
    EXPECT_NE(old_offset, plain->store_offset);
    EXPECT_EQ(0, u16_at(read(path()), old_offset));
    EXPECT_STREQ("renamed.mp4", dt_get_name(plain));
    EXPECT_STREQ("http://127.0.0.1/movie.mp4", dt_store_read_url(plain));  // the other parts came along
    // The URL of a DT_KIND_URL task cannot be replaced, while the DT_KIND_CID_URL task below
    // accepts a new one.
    EXPECT_EQ(DXE_ERR_BAD_TASK_TYPE, dt_store_replace_url(plain, "http://127.0.0.1/x", 18));
    ASSERT_EQ(0, dt_store_replace_url(dt_find_task(0x80000004), "http://127.0.0.1/longer-clip.flv", 32));

    uint8_t key[20];
    key_of(5, key);
    DT_TASK* resident = nullptr;
    ASSERT_EQ(0, dt_create_task(url_resident(DT_KIND_URL, "/d", "r", "http://127.0.0.1/r", key), 0, 0, 0, &resident));
    const uint8_t cookie[] = {1, 2, 3};
    // The task was created without extra data or a cid, so these two calls add parts instead of
    // exchanging them. Each replacement has to start from the copy left by the one before, or an
    // earlier part would be missing after the reload.
    ASSERT_EQ(0, dt_store_replace_extra(resident, cookie, 3));
    uint8_t cid[20];
    memset(cid, 9, 20);
    ASSERT_EQ(0, dt_store_replace_cid(resident, cid));
    ASSERT_EQ(0, dt_store_replace_path(resident, "/other", 6));
    EXPECT_STREQ("/other", dt_get_path(resident));
    EXPECT_EQ(0, dt_save_changes(nullptr, nullptr));

    start();
    EXPECT_EQ("renamed.mp4", name_of(1));
    EXPECT_STREQ("http://127.0.0.1/longer-clip.flv", dt_store_read_url(dt_find_task(0x80000004)));
    DT_TASK* reloaded = dt_find_task(5);
    ASSERT_NE(nullptr, reloaded);
    EXPECT_STREQ("/other", dt_get_path(reloaded));
    EXPECT_EQ(9, dt_store_read_cid(reloaded)[0]);
    uint8_t extra[8];
    uint32_t length = sizeof(extra);
    ASSERT_EQ(0, dt_store_read_extra(reloaded, extra, &length));
    EXPECT_EQ(3u, length);
    EXPECT_EQ(0, dt_save_changes(nullptr, nullptr));
}

TEST_F(TaskStoreTest, AppendChecksTheLimitsOfTheParts) {
    start();
    uint8_t key[20];
    key_of(1, key);
    // url_length has 16 bits and could hold 1024, so the refusal comes from a limit of the store
    // and not from the width of the field.
    EXPECT_EQ(DXE_ERR_BAD_URL,
              dt_create_task(url_resident(DT_KIND_URL, "/d", "a", std::string(1024, 'u'), key), 0, 0, 0, nullptr));

    DT_TASK_RECORD* r = url_resident(DT_KIND_URL, "/d", "b", "http://127.0.0.1/b", key);
    std::string extra(5120, 'x');
    reinterpret_cast<DT_RESIDENT_RECORD*>(r)->extra = reinterpret_cast<uint8_t*>(dup(extra));
    r->extra_length = 5120;
    r->flags |= DT_FLAG_HAS_EXTRA;
    EXPECT_EQ(DT_ERR_EXTRA_TOO_LONG, dt_create_task(r, 0, 0, 0, nullptr));

    // A torrent whose selection makes the body 72 + 2 + 1 + 2 + 26 * 318 = 8,345 bytes.
    DT_TASK_RECORD* b = nullptr;
    ASSERT_EQ(0, dt_new_bt_resident(&b));
    auto* bt = reinterpret_cast<DT_BT_RESIDENT_RECORD*>(b);
    bt->dir = dup("/d"), bt->name = dup("t"), bt->seed_path = dup("/s");
    // 318 is the number of selected files. Each takes 26 bytes in the body, 2 for its index and 24
    // for its sub-file entry, which makes 8,268 of the 8,345 bytes.
    b->dir_length = 2, b->name_length = 1, b->ref_length = 2, b->url_length = 318;
    std::string zeros(318 * sizeof(DT_BT_SUB_FILE), '\0');
    // The zero buffer is sized for the sub-file entries and serves for the indexes too, which need
    // just 636 of its bytes.
    bt->indexes = reinterpret_cast<uint16_t*>(dup(zeros));
    bt->sub_files = reinterpret_cast<DT_BT_SUB_FILE*>(dup(zeros));
    EXPECT_EQ(DT_ERR_BAD_RECORD, dt_create_task(b, 0, 0, 0, nullptr));

    EXPECT_EQ(0u, dt_task_count());
    EXPECT_EQ(0u, dt_list()->last_number);  // every failed creation gave its id back
    EXPECT_TRUE(same_bytes(expected("empty"), read(path())));
}
