// Replies of the detail module: the detail, episode-list, similar-list and
// comment readers over one JSON document.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "iVistelLogic/Detail/CDetail.h"
#include "iVistelLogic/Kits/QNJsonRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Json::Value root;
    // Input that does not parse as JSON ends here, so the readers below get only a parsed
    // document.
    if (!QNJsonParse(std::string(reinterpret_cast<const char*>(data), size), root)) return 0;
    for (bool retina : {false, true}) {
        // Made anew in each round, so the second pass inherits nothing from the first.
        DetailInfo info;
        std::string status;
        DetailParseInfo(info, root, retina, status);
    }
    // A fresh detail, so the episode reader does not depend on what DetailParseInfo found.
    DetailInfo info;
    std::vector<DetailEpisode> episodes;
    DetailParseEpisodeList(info, episodes, root);
    std::vector<DetailSimilar> similars;
    DetailParseSimilars(similars, root);
    std::vector<DetailComment> comments;
    DetailParseComments(comments, root);
    return 0;
}
