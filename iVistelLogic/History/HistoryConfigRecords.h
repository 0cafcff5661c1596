// The history module's two record files for the player control:
// ".player_config.dat" in the configuration directory (8-byte records: key,
// value; one record per key) and "ads/adNewList.dat" in the cache directory
// (20-byte records: ad id, kind, task id, two zero words; matched by ad id
// and kind; the newest 11 are kept). Fields are little-endian 32-bit words.
#pragma once

#include <cstdint>

#include "iVistelLogic/Kits/CRecord.h"
#include "iVistelLogic/PlayerHost/PlayerRecords.h"

#define HISTORY_PLAYER_CONFIG_FILE ".player_config.dat"
#define HISTORY_AD_DIR "ads/"
#define HISTORY_AD_FILE "adNewList.dat"
#define HISTORY_AD_RECORDS_MAX 11
#define HISTORY_AD_DISPATCH_KEY "ui.service.ad_dispatch"  // scheme, host and port; empty: no report
#define HISTORY_AD_DISPATCH_PATH "/AdDispatch"

template <>
struct CRecordTraits<_PLayerConfigRecord> {
    static constexpr uint32_t kRecordSize = 8;
    static void Encode(const _PLayerConfigRecord& record, uint8_t* out);
    static _PLayerConfigRecord Decode(const uint8_t* in);
    static bool Same(const _PLayerConfigRecord& a, const _PLayerConfigRecord& b) { return a.key == b.key; }
};

template <>
struct CRecordTraits<_AdRecord> {
    static constexpr uint32_t kRecordSize = 20;
    static void Encode(const _AdRecord& record, uint8_t* out);
    static _AdRecord Decode(const uint8_t* in);
    static bool Same(const _AdRecord& a, const _AdRecord& b) { return a.adId == b.adId && a.kind == b.kind; }
};
