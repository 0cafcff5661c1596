// Replies of the movie-update subscriptions: the query's records and the
// status of the others.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "iVistelLogic/MovieNotification/CMovieNotification.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    MovieNotificationReadStatus(text);
    std::vector<MovieUpdateRecord> records;
    MovieNotificationReadQuery(text, records);
    return 0;
}
