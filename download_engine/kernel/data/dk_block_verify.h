// Block verification and content ids. Every hash block of a download is
// checked with SHA-1 before the task may finish: against the block hash list
// when a resource query delivered one, otherwise the digest is computed and
// kept (the kept digests give the gcid). A block is verified from the receive
// records while all its bytes are in memory; one read back from the data file
// after it was written (the data receiver's re-check) is judged here. The gcid
// (SHA-1 over the block digests) is computed and compared with the known one;
// the content id needs the data file and is the receiver's.
//
// Kernel thread only.
#pragma once

#include <cstdint>

#include "kernel/data/dk_file_info.h"
#include "platform/zs_list.h"
#include "platform/zs_range.h"

enum dk_block_verify_result {
    DK_ERR_BLOCK_INDEX = 6147,       // block index not below the block count
    DK_ERR_BLOCK_NOT_IN_MEMORY = 6148, // the records do not cover the block
    DK_ERR_BLOCK_DIGEST = 6149,      // the block's digest differs from the hash list
    DK_ERR_RECHECK_RECORD = 6151,    // a re-check read completed for an unexpected record
    DK_ERR_CID_NO_MEMORY = 6194,     // no memory for a content-id sample
    DK_ERR_CID_READ = 6195,          // reading a content-id sample failed
};

// What on_event reports besides a result code.
enum dk_block_verify_event {
    DK_EVENT_ALL_VERIFIED = 0,       // every block is verified and the file is complete
    DK_EVENT_RECHECK_NO_MEMORY = 111, // no buffer for the re-check (retried)
};

// Takes a hash list from a resource query: size and block size as given,
// arrays sized for count (ZS_ERR_NO_MEMORY), bitmap cleared unless a hash list or a
// loaded bitmap was already there; hash_list_valid = 1.
int dk_block_verify_set_block_hashes(DK_FILE_INFO* info, uint64_t size, uint32_t level, const uint8_t* hashes,
                                  uint32_t count, uint32_t block_size);
// Hashes block i from records (a list of DK_RANGE_DATA_BUFFER* sorted by first
// unit) → 0, DK_ERR_BLOCK_INDEX, DK_ERR_BLOCK_NOT_IN_MEMORY or
// DK_ERR_BLOCK_DIGEST. On 0 the bitmap bit is set (and the digest
// stored without a hash list). release 1 frees the records after the last
// one used that lie wholly inside the bytes hashed (they are taken off the list).
int dk_block_verify_verify_block_in_memory(DK_FILE_INFO* info, uint32_t block, zs_list* records, int release);
// Block i's outcome: ok adds its range to the verified list, a failure removes
// it from the received and written lists; then on_block_checked.
int dk_block_verify_block_result(DK_FILE_INFO* info, uint32_t block, int ok);

// A block read back from the data file hashed to digest: kept or compared
// with the hash list as in memory (a range in bad_ranges passes), then
// dk_block_verify_block_result.
int dk_block_verify_read_back(DK_FILE_INFO* info, uint32_t block, const uint8_t digest[20]);
// Bytes of block i: the block size, or the rest of the file for the last one.
uint64_t dk_block_verify_block_bytes(const DK_FILE_INFO* info, uint32_t block);
// gcid over the block digests → 1, or 0 while the size is unknown, there are
// no blocks or a block is not verified.
int dk_block_verify_calc_gcid(const DK_FILE_INFO* info, uint8_t out[20]);
int dk_block_verify_verify_gcid(const DK_FILE_INFO* info);
int dk_block_verify_all_blocks_verified(const DK_FILE_INFO* info);
int dk_block_verify_is_block_verified(const DK_FILE_INFO* info, uint32_t block);
// The units covering the content-id samples of a file of size bytes (replaces out).
void dk_block_verify_cid_sample_ranges(uint64_t size, zs_range_list* out);
