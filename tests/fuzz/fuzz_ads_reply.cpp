// Replies of the ads module through the data proxy's XML slots: the
// recommendation ads and the ads before a film.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "iVistelLogic/Ads/CAds.h"
#include "iVistelLogic/DataProxy/CDataProxy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CAds* ads = [] {
        auto* module = new CAds();
        module->initModule();
        return module;
    }();
    (void)ads;
    const std::string path = fuzz::write_file("ads.xml", data, size);
    ReqXmlParams params;
    params.moduleId = MODULE_ADS;
    params.tag = ADS_TAG_RCMMD;
    CDataProxy::GetInstance()->ParseXmlFile(path, params);
    params.tag = ADS_TAG_BEFORE_BATCH;
    params.owner = new BeforeBatchParam();  // the module frees it with its answer
    CDataProxy::GetInstance()->ParseXmlFile(path, params);
    return 0;
}
