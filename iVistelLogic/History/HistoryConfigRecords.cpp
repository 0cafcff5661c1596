// The player configuration and ad records of the history module, and the
// ad-dispatch report.
#include "iVistelLogic/History/HistoryConfigRecords.h"

#include <cstring>
#include <string>

#include "iVistelLogic/DataProxy/CDataProxy.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "manager/dxe_interface.h"
#include "platform/zs_codec.h"
#include "platform/zs_encoding.h"
#include "platform/zs_file.h"
#include "platform/zs_string.h"

// Gives the two record types their byte layout and runs the lookups and writes on their files
// through CRecord, which works with the Encode, Decode and Same of CRecordTraits.
// SetRecordFilePaths fills the two path members and has to run first, because the record methods
// open whatever path they find there. The report at the end is independent of both files: its URL
// comes from a setting.
#define AD_DISPATCH_BODY_SIZE 1024

void CRecordTraits<_PLayerConfigRecord>::Encode(const _PLayerConfigRecord& record, uint8_t* out) {
    zs_put_le32_at(out, static_cast<uint32_t>(record.key));
    zs_put_le32_at(out + 4, static_cast<uint32_t>(record.value));
}

_PLayerConfigRecord CRecordTraits<_PLayerConfigRecord>::Decode(const uint8_t* in) {
    return {static_cast<int>(zs_le32_at(in)), static_cast<int>(zs_le32_at(in + 4))};
}

void CRecordTraits<_AdRecord>::Encode(const _AdRecord& record, uint8_t* out) {
    // The last two words are stored as zero whatever the record holds. Word i goes to offset 4 *
    // i, so taskId, the third, takes bytes 8 to 11.
    const uint32_t words[5] = {record.adId, record.kind, record.taskId, 0, 0};
    for (int i = 0; i < 5; ++i) zs_put_le32_at(out + 4 * i, words[i]);
}

_AdRecord CRecordTraits<_AdRecord>::Decode(const uint8_t* in) {
    return {zs_le32_at(in), zs_le32_at(in + 4), zs_le32_at(in + 8), zs_le32_at(in + 12), zs_le32_at(in + 16)};
}

void CHistory::SetRecordFilePaths() {
    const char* config = CQNLogicKits::getConfigDir();
    const char* cache = CQNLogicKits::getCacheDir();
    // A directory that is not known leaves its path empty.
    m_configRecordPath = config ? std::string(config) + HISTORY_PLAYER_CONFIG_FILE : std::string();
    m_adRecordPath = cache ? std::string(cache) + HISTORY_AD_DIR + HISTORY_AD_FILE : std::string();
    if (config) zs_ensure_dir(config);
    if (cache) zs_ensure_dir((std::string(cache) + HISTORY_AD_DIR).c_str());
}

int CHistory::GetPlayerConfig(_PLayerConfigRecord* record) {
    if (!record) return DXE_ERR_INVALID_ARG;
    // The search works on a copy, so the caller's value is untouched when the file cannot be read.
    _PLayerConfigRecord found{record->key, 0};
    if (CRecord<_PLayerConfigRecord>(m_configRecordPath).getUniqueRecord(found) < 0) return -1;
    record->value = found.value;  // 0 when no record has the key
    return 0;
}

int CHistory::SetPlayerConfig(_PLayerConfigRecord* record) {
    if (!record) return DXE_ERR_INVALID_ARG;
    CRecord<_PLayerConfigRecord> file(m_configRecordPath);
    // Same compares keys only, so this drops the key's former value and the new one replaces it.
    file.removeUniqueRecord(*record);
    return file.addUniqueRecord(*record);
}

int CHistory::AddAdRecord(_AdRecord* record) {
    if (!record) return DXE_ERR_INVALID_ARG;
    CRecord<_AdRecord> file(m_adRecordPath);
    // The check comes before the trim: a repeated ad must not push out the oldest record. With 11
    // stored, a new ad first removes one and the count returns to 11.
    if (file.isExistInRecord(*record) != 0) return 0;  // stored already, or the file cannot be opened
    if (file.getRecordsCount() >= HISTORY_AD_RECORDS_MAX) file.delFirstRecord();
    file.addUniqueRecord(*record);
    return 0;
}

std::string CHistory::AdDispatchUrl() {
    char base[256] = {};
    if (dxe_settings_get_str(HISTORY_AD_DISPATCH_KEY, base) != 0 || base[0] == '\0') return std::string();
    return std::string(base) + HISTORY_AD_DISPATCH_PATH;
}

unsigned CHistory::SendAdDispatchReport() {
    // The module holds no ad-dispatch data: the encoded body is always empty.
    const std::string report;
    char body[AD_DISPATCH_BODY_SIZE] = {};
    zs_base64_encode(reinterpret_cast<const uint8_t*>(report.data()), static_cast<uint32_t>(report.size()), body);
    zs_replace_str(body, "+", "%+", sizeof(body));

    ReqCommitParams params{.url = AdDispatchUrl(), .tag = 0, .body = body};
    return CDataProxy::GetInstance()->AddCommitRequest(params);  // no module: the reply reaches nobody
}
