/*
 * Builds the two history models from positional value arrays and supplies their class
 * descriptions; anything but an array gives null instead of an entry.
 */
#include "iVistelLogic/History/HistoryModels.h"

const fnd::Class& HistoryData::class_info() {
    // A function-local static is built once, on the first call, so every caller gets a reference
    // to the same class object.
    static const fnd::Class cls = fnd::Class::make<HistoryData>("HistoryData");
    return cls;
}

const fnd::Class& ServerHistoryData::class_info() {
    static const fnd::Class cls = fnd::Class::make<ServerHistoryData>("ServerHistoryData");
    return cls;
}

std::shared_ptr<HistoryData> HistoryData::fromPlayHistoryInfo(int historyId, const fnd::Value& info) {
    if (info.type() != fnd::Value::Type::array) return nullptr;
    auto entry = std::make_shared<HistoryData>();
    entry->historyId = historyId;
    entry->movieId = info.at(0).int_value();
    entry->episodeIndex = info.at(1).int_value();
    entry->name = fnd::optional_text(info.at(2));
    entry->status = fnd::optional_text(info.at(3));
    entry->finished = info.at(4).bool_value();
    entry->movieType = info.at(5).int_value();
    // The time is taken from the end, not from a fixed index: in an array of 8 it is element 7,
    // and element 6 is passed over. The count test keeps an empty array from giving index -1.
    if (info.count() > 0) entry->time = info.at(info.count() - 1).int_value();
    return entry;
}

std::shared_ptr<ServerHistoryData> ServerHistoryData::fromCloudRecord(const fnd::Value& r) {
    if (r.type() != fnd::Value::Type::array) return nullptr;
    auto entry = std::make_shared<ServerHistoryData>();
    int* numbers[] = {&entry->movieId,     &entry->subId,       &entry->episodeId, &entry->partIndex,
                      &entry->videoId,     &entry->charge,      &entry->albumId,   &entry->movieTiming,
                      &entry->movieLength, &entry->copyright,   &entry->playTime};
    fnd::OptionalText* texts[] = {&entry->movieTitle, &entry->movieType,  &entry->viewType,
                                  &entry->chapterName, &entry->screenshot, &entry->deviceType,
                                  &entry->vodAddress,  &entry->resolution, &entry->posterName};
    // The index runs on through both loops: the 11 numbers use 0 to 10, so movieTitle reads 11 and
    // posterName 19. Reordering either table changes which element a field receives.
    size_t i = 0;
    for (int* n : numbers) *n = r.at(i++).int_value();
    for (fnd::OptionalText* t : texts) *t = fnd::optional_text(r.at(i++));
    return entry;
}
