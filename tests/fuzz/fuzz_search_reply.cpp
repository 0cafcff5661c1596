// Replies of the search module: hot keywords, suggestions and a result page.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "iVistelLogic/Search/CSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CSearch* search = new CSearch();
    const std::string text(reinterpret_cast<const char*>(data), size);
    search->parseSearchHotKey(text);
    search->parseSearchAssociation(text);
    search->parseSearchResult(fuzz::write_file("search.json", data, size));
    search->getCountsPerMovieType();
    return 0;
}
