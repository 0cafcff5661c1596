// CRecord<T>: a list of fixed-size records kept in a tree-record file of the
// download engine. Every unnamed child of the file's root carries one record
// as its data, in file order. A child whose data has another size than
// the traits' record size makes the file unusable for the operation (-1).
//
// Each record type specializes CRecordTraits<T> beside its own declaration:
//   static constexpr uint32_t kRecordSize;                  // bytes in the file
//   static void Encode(const T& record, uint8_t* out);      // little-endian fields
//   static T Decode(const uint8_t* in);
//   static bool Same(const T& a, const T& b);               // the type's own equality
//
// Results (node ids are positive):
//   getUniqueRecord      the id of the last equal record (copied into the
//                        argument), 0 when none is equal, -1 when the file
//                        cannot be opened or holds no record
//   isExistInRecord      the id of the last equal record, 0 none, -1 no file
//   addUniqueRecord      -1 when an equal record exists or the test fails,
//                        else appends and answers 0 (or the engine's code)
//   removeUniqueRecord   0 when none is equal, else the deletion's result;
//                        the functor form calls functor(record, user) on 0
//   forEachNodeAction    functor(record, user) for each record in order; 0 or -1
//   getRecordsCount      the number of records, -1 when the file cannot be opened
//   delFirstRecord       0 after deleting the first record, -1 none or no file
// A missing file reads as one without records; only a write creates it. No lock: callers do not overlap.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "manager/dxe_interface.h"
#include "manager/dxe_types.h"
#include "platform/zs_file.h"

template <class T>
struct CRecordTraits;

template <class T>
class CRecord {
public:
    using Functor = void (*)(const T& record, void* user);

    explicit CRecord(std::string path) : m_path(std::move(path)) {}

    int getUniqueRecord(T& key) {
        Snapshot file;
        if (Load(false, &file) != 0 || file.records.empty()) return -1;
        int at = LastEqual(file, key);
        if (at < 0) return 0;
        key = file.records[at].second;
        return static_cast<int>(file.records[at].first);
    }

    int isExistInRecord(const T& key) {
        Snapshot file;
        if (Load(false, &file) != 0) return -1;
        int at = LastEqual(file, key);
        return at < 0 ? 0 : static_cast<int>(file.records[at].first);
    }

    int addUniqueRecord(const T& record) {
        Snapshot file;
        if (Load(true, &file) != 0 || LastEqual(file, record) >= 0) return -1;
        uint8_t bytes[Traits::kRecordSize];
        Traits::Encode(record, bytes);
        uint32_t id = 0;
        return dxe_tree_create_node(file.tree, Root(file), nullptr, 0, bytes, Traits::kRecordSize, &id);
    }

    int removeUniqueRecord(const T& key) { return removeUniqueRecord(key, nullptr, nullptr); }

    int removeUniqueRecord(const T& key, Functor functor, void* user) {
        Snapshot file;
        if (Load(false, &file) != 0) return 0;
        int at = LastEqual(file, key);
        if (at < 0) return 0;
        int rc = dxe_tree_delete_node(file.tree, file.records[at].first);
        if (rc == 0 && functor) functor(file.records[at].second, user);
        return rc;
    }

    int forEachNodeAction(Functor functor, void* user) {
        Snapshot file;
        if (Load(false, &file) != 0) return -1;
        for (const auto& entry : file.records)
            if (functor) functor(entry.second, user);
        return 0;
    }

    int getRecordsCount() {
        Snapshot file;
        if (Load(false, &file) != 0) return -1;
        return static_cast<int>(file.records.size());
    }

    int delFirstRecord() {
        Snapshot file;
        if (Load(false, &file) != 0 || file.records.empty()) return -1;
        return dxe_tree_delete_node(file.tree, file.records.front().first) == 0 ? 0 : -1;
    }

    const std::string& path() const { return m_path; }

private:
    using Traits = CRecordTraits<T>;

    // The open tree and its records; closed when it goes.
    struct Snapshot {
        int tree = 0;
        std::vector<std::pair<uint32_t, T>> records;
        Snapshot() = default;
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;
        ~Snapshot() {
            if (tree != 0) dxe_tree_close(tree);
        }
    };

    static uint32_t Root(const Snapshot& file) { return static_cast<uint32_t>(file.tree); }

    static int LastEqual(const Snapshot& file, const T& key) {
        for (size_t i = file.records.size(); i-- > 0;)
            if (Traits::Same(file.records[i].second, key)) return static_cast<int>(i);
        return -1;
    }

    // 0 with every record read (none from a missing file, which only a write
    // creates); -1 when the file cannot be opened or a child is no record of
    // this size.
    int Load(bool create, Snapshot* file) {
        if (m_path.empty()) return -1;
        if (!create && dxe_tree_exist(m_path.c_str()) != 1) return 0;
        if (dxe_tree_open(m_path.c_str(), ZS_OPEN_CREATE, &file->tree) != 0) {
            file->tree = 0;
            return -1;
        }
        uint32_t count = 0;
        int rc = dxe_tree_get_children(file->tree, Root(*file), nullptr, &count);
        if (rc != 0 && rc != DXE_ERR_BUFFER_TOO_SMALL) return -1;
        std::vector<uint32_t> ids(count);
        if (count > 0 && dxe_tree_get_children(file->tree, Root(*file), ids.data(), &count) != 0) return -1;
        ids.resize(count);
        for (uint32_t id : ids) {
            uint8_t bytes[Traits::kRecordSize + 1];
            uint32_t length = sizeof(bytes);
            if (dxe_tree_get_node_data(file->tree, id, bytes, &length) != 0 || length != Traits::kRecordSize) return -1;
            file->records.emplace_back(id, Traits::Decode(bytes));
        }
        return 0;
    }

    std::string m_path;
};
