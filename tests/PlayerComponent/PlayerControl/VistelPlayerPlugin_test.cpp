// The plugin's five handles filled from a protocol centre's getters: each
// keeps its module's interface, typed; a missing getter, a nil answer or a
// handle of the other interface leaves it null.
#include <gtest/gtest.h>

#include "PlayerControl/VistelPlayerPlugin.h"
#include "iVistelLogic/IMovieInfoHost.h"
#include "iVistelLogic/IReportHost.h"
#include "iVistelLogic/ZVProtoCenterKits.h"

namespace {

class Host : public IMovieInfoHost {};
class Reporter : public IReportHost {
public:
    int Report(const _AdReportInfo&) override { return 0; }
};

Host gLocal, gHistory, gDetail;
Reporter gReport;

// A centre with four of the five getters; the ads getter answers the report
// interface, which is not an IMovieInfoHost.
class Center : public fnd::Subclass<Center> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Center>("Center", [](auto& ops) {
            ops.def("getLocalHandle:", [](Center&, const fnd::Value&) { return ZVHandleValue<IMovieInfoHost>(&gLocal); });
            ops.def("getHistoryHandle:",
                    [](Center&, const fnd::Value&) { return ZVHandleValue<IMovieInfoHost>(&gHistory); });
            ops.def("getDetailHandle:", [](Center&, const fnd::Value&) { return ZVHandleValue<IMovieInfoHost>(&gDetail); });
            ops.def("getAdsHandle:", [](Center&, const fnd::Value&) { return ZVHandleValue<IReportHost>(&gReport); });
        });
        return cls;
    }
};

TEST(VistelPlayerPlugin, TakesTypedHandlesFromTheCentre) {
    VistelPlayerPlugin plugin;
    plugin.fillFrom(std::make_shared<Center>());
    EXPECT_EQ(plugin.localHandle, &gLocal);
    EXPECT_EQ(plugin.historyHandle, &gHistory);
    EXPECT_EQ(plugin.detailHandle, &gDetail);
    EXPECT_EQ(plugin.adsHandle, nullptr);     // the wrong interface
    EXPECT_EQ(plugin.reportHandle, nullptr);  // no getter
    plugin.fillFrom(nullptr);
    EXPECT_EQ(plugin.localHandle, nullptr);
}

}  // namespace
