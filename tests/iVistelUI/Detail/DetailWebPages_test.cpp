// The mobile web pages of a movie and an episode: the host from the
// settings, the thousands folder by integer division.
#include <gtest/gtest.h>

#include <string>

#include "QN/QNServiceHosts.h"
#include "iVistelUI/Detail/DetailWebPages.h"

namespace {

// The hosts are shared settings outside the fixture, so each test borrows them and puts them back.
class DetailWebPages : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = QNGetServiceHosts();
        // Changes a copy, so the other hosts keep their values and saved_ stays as it was read.
        QNServiceHosts hosts = saved_;
        hosts.mobile_web_host = "127.0.0.1:8080";
        QNSetServiceHosts(hosts);
    }
    // Runs after a failed assertion too, so the local host does not leak into later tests.
    void TearDown() override { QNSetServiceHosts(saved_); }
    QNServiceHosts saved_;
};

// 999 and 1000 sit on either side of the folder step, 0 and 1, and 123456 falls in 123. The
// episode id is never split: 654321 stays whole, and 0 still gets its own page.
TEST_F(DetailWebPages, PathsFollowTheMovieAndEpisodeIds) {
    struct Case {
        int movie, subid;
        const char* movieUrl;
        const char* episodeUrl;
    };
    for (const Case& c : {
             Case{100, 7, "http://127.0.0.1:8080/a/0/100.shtml?d=iphone", "http://127.0.0.1:8080/a/0/100/7.shtml?d=iphone"},
             Case{999, 1, "http://127.0.0.1:8080/a/0/999.shtml?d=iphone", "http://127.0.0.1:8080/a/0/999/1.shtml?d=iphone"},
             Case{1000, 0, "http://127.0.0.1:8080/a/1/1000.shtml?d=iphone",
                  "http://127.0.0.1:8080/a/1/1000/0.shtml?d=iphone"},
             Case{123456, 654321, "http://127.0.0.1:8080/a/123/123456.shtml?d=iphone",
                  "http://127.0.0.1:8080/a/123/123456/654321.shtml?d=iphone"},
         }) {
        EXPECT_EQ(c.movieUrl, detailMobilePageUrl(c.movie));
        EXPECT_EQ(c.episodeUrl, detailEpisodeMobilePageUrl(c.movie, c.subid));
    }
}

}  // namespace
