// The feedback module's reply through the data proxy's XML slots.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "iVistelLogic/DataProxy/CDataProxy.h"
#include "iVistelLogic/Report/CFeedback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CFeedback* feedback = [] {
        auto* module = new CFeedback();
        module->initModule();
        return module;
    }();
    (void)feedback;
    ReqXmlParams params;
    params.moduleId = MODULE_FEEDBACK;
    params.tag = 0;
    params.owner = new RESP_CUSTOMER_INFO_RESULT();  // the module frees it when done
    CDataProxy::GetInstance()->ParseXmlFile(fuzz::write_file("feedback.xml", data, size), params);
    return 0;
}
