/*
 * Checks what an IMovieInfoHost answers when a module overrides nothing, and when it overrides a
 * single method. The first test calls the interface with placeholder records, a guest that counts
 * its calls, and out-parameters preset to known values. Afterwards the return values, the
 * untouched out-parameters and the guest's count together show that a default has no effect. The
 * second test replaces one method and checks that its neighbours still give the default answer.
 */
#include "iVistelLogic/PlayerHost/IMovieInfoHost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A module that keeps every default, as the LAN share module does.
class DefaultHost : public IMovieInfoHost {};

// A guest that counts every call; no default host may reach it.
class CountingGuest : public IMovieInfoGuest {
public:
    // The comma operator counts the call first and then yields 1, so the guest reports a result
    // and is still counted.
    int CheckGuestId(int) override { return ++calls, 1; }
    void RspVodMovieInfoFromDetail(DetailVodMovieInfo*) override { ++calls; }
    void RspEpisodePoster(DetailReqParams*) override { ++calls; }
    void RspRelativePoster(DetailReqParams*) override { ++calls; }
    void RspBeforeBatchAds(ReqBeforeBatchAdsParams*) override { ++calls; }
    int calls = 0;
};

// Stand-ins for the records the modules own: the interface only carries
// their addresses, so any address will do.
template <class T>
T* Record() {
    // Static, so the address outlives the call, and each T gets a buffer of its own. Eight chars
    // are no T: the pointer may be passed on and compared but not read through.
    static char storage[8];
    return reinterpret_cast<T*>(storage);
}

}  // namespace

TEST(MovieInfoHost, EveryDefaultAnswersZeroNullOrNothing) {
    DefaultHost host;
    IMovieInfoHost& h = host;
    CountingGuest guest;
    // Out-parameters start with recognisable values rather than empty or zero ones, so a default
    // that cleared them would be noticed as well as one that filled them.
    std::string title = "t", attract = "a", path = "p";
    int sessionId = 7, downloading = 9, movieId = 3;

    EXPECT_EQ(h.GetVodPlayInfo(Record<DetailVodPlayInfo>()), 0);
    EXPECT_EQ(h.ReqVodMovieInfo(Record<DetailVodMovieInfo>(), &guest), 0);
    EXPECT_EQ(h.NewDetailSessionId(&sessionId), 0);
    EXPECT_EQ(sessionId, 7);
    EXPECT_EQ(h.RemoveDetailSession(1), 0);
    EXPECT_EQ(h.GetEpisodeInfo(1, 0, title, attract), 0);
    EXPECT_EQ(title, "t");
    EXPECT_EQ(attract, "a");
    EXPECT_EQ(h.GetDetailInfo(1), nullptr);
    EXPECT_EQ(h.GetEpisodeList(1), nullptr);
    h.ReqEpisodePoster(1, 0, &guest);
    EXPECT_EQ(h.GetRelativeList(1), nullptr);
    h.ReqRelativePoster(1, 5, &guest);
    EXPECT_EQ(h.ReqBeforeBatchAds(Record<ReqBeforeBatchAdsParams>(), &guest), 0);
    EXPECT_EQ(h.ReservedHostSlot11(), 0);
    EXPECT_EQ(h.GetLocalVodMovieInfo(Record<LocalVodMovieInfo>()), 0);
    EXPECT_EQ(h.GetVodLocalEpisodes(3, &downloading), nullptr);
    EXPECT_EQ(downloading, 9);
    EXPECT_EQ(h.GetVodLocalFinishedCount(3), 0);
    EXPECT_EQ(h.GetLocalTaskMovieInfo(Record<LocalTaskMovieInfo>()), 0);
    EXPECT_EQ(h.GetVodTaskState(3, 1, path), 1);  // 1: outside 2..5, no download task
    EXPECT_EQ(path, "p");
    h.PauseAllTasks();
    EXPECT_EQ(h.GetVodPlayRecord(Record<VodPlayRecord>()), 0);
    EXPECT_EQ(h.AddVodPlayRecord(Record<VodPlayRecord>()), 0);
    EXPECT_EQ(h.GetFavorite(Record<FavoriteRecord>()), 0);
    EXPECT_EQ(h.AddFavorite(Record<FavoriteRecord>()), 0);
    EXPECT_EQ(h.RemoveFavorite(&movieId), 0);
    EXPECT_EQ(movieId, 3);
    EXPECT_EQ(h.GetLocalPlayRecord(Record<LocalPlayRecord>()), 0);
    EXPECT_EQ(h.AddLocalPlayRecord(Record<LocalPlayRecord>()), 0);
    EXPECT_EQ(h.GetFilePlayRecord(Record<FilePlayRecord>()), 0);
    EXPECT_EQ(h.AddFilePlayRecord(Record<FilePlayRecord>()), 0);
    EXPECT_EQ(h.GetTaskPlayRecord(Record<TaskPlayRecord>()), 0);
    EXPECT_EQ(h.AddTaskPlayRecord(Record<TaskPlayRecord>()), 0);
    EXPECT_EQ(h.GetWebLocalPlayRecord(Record<WebLocalPlayRecord>()), 0);
    EXPECT_EQ(h.AddWebLocalPlayRecord(Record<WebLocalPlayRecord>()), 0);
    EXPECT_EQ(h.GetPlayerConfig(Record<PlayerConfigRecord>()), 0);
    EXPECT_EQ(h.SetPlayerConfig(Record<PlayerConfigRecord>()), 0);
    EXPECT_EQ(h.AddAdRecord(Record<AdPlayRecord>()), 0);
    EXPECT_EQ(h.GetVodDownloadPercent(3, 1), 0);
    h.ClearMovieInfoGuest();

    // Checked last, so one count covers the movie-info, episode, relative and ads requests that
    // were given the guest above.
    EXPECT_EQ(guest.calls, 0);  // a default never answers later
}

// A module overrides its own field only; the other fields keep the defaults.
TEST(MovieInfoHost, AnOverrideLeavesTheOtherFieldsAtTheirDefaults) {
    class TaskHost : public IMovieInfoHost {
    public:
        // The path is assigned before 3 is returned; the caller receives both, the text through
        // the reference.
        int GetVodTaskState(int, int, std::string& path) override { return path = "/v/1.mp4", 3; }
    } host;
    std::string path;
    EXPECT_EQ(host.GetVodTaskState(1, 0, path), 3);
    EXPECT_EQ(path, "/v/1.mp4");
    EXPECT_EQ(host.GetVodDownloadPercent(1, 0), 0);
    EXPECT_EQ(host.GetDetailInfo(1), nullptr);
}
