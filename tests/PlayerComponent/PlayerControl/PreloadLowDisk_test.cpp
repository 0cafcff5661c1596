// The preload on a device with less than 100 MB free: the engine answers
// 3173 to every start and create; and the cached peer id over a scripted one.
#include <gtest/gtest.h>

#include <string>

#include "PlayerControl/PlayerSupport.h"
#include "PlayerComponent/PlayerControl/dxe_low_disk_double.h"

namespace {

TEST(PreloadLowDisk, EmptiesTheVodCacheOnceAndAnswers3173WithoutRunning) {
    for (uint32_t known : {0u, 42u}) {
        low_disk::counts() = low_disk::Counts{};
        low_disk::counts().knownTask = known;
        uint32_t id = 7;
        EXPECT_EQ(preload_start_task("http://127.0.0.1/movie.mp4", &id), 3173);
        const low_disk::Counts& c = low_disk::counts();
        EXPECT_EQ(c.clears, 1) << known;
        EXPECT_EQ(known ? c.starts : c.creates, 2) << known;
        EXPECT_EQ(known ? c.creates : c.starts, 0) << known;
        EXPECT_EQ(c.runs, 0) << known;
    }
    // A resume that answers 3173 does not run the task, and answers 1.
    low_disk::counts() = low_disk::Counts{};
    low_disk::counts().knownTask = 9;
    uint32_t id = 0;
    EXPECT_EQ(preload_resume_task("http://127.0.0.1/movie.mp4", &id), 1);
    EXPECT_EQ(id, 9u);
    EXPECT_EQ(low_disk::counts().resumes, 1);
    EXPECT_EQ(low_disk::counts().runs, 0);
}

// The peer id: nothing is kept while the engine has none, the first real
// id is kept for the process.
TEST(PreloadLowDisk, ThePeerIdIsKeptFromTheFirstRealAnswer) {
    struct Step {
        const char* engine;
        const char* want;
    } steps[] = {{nullptr, ""}, {"000000000000000V", ""}, {"0123456789ABCDEF", "0123456789ABCDEF"},
                 {"FEDCBA9876543210", "0123456789ABCDEF"}, {nullptr, "0123456789ABCDEF"}};
    for (const Step& step : steps) {
        low_disk::counts().peerId = step.engine;
        std::string id = "x";
        get_cached_peer_id(&id);
        EXPECT_EQ(id, step.want) << (step.engine ? step.engine : "null");
    }
}

}  // namespace
