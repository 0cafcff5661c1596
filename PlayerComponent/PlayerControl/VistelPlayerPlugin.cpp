/*
 * Asks the protocol centre for each module handle by getter name and stores the plain pointers.
 * Each fill overwrites all five, so a null centre clears handles set earlier.
 */
#include "PlayerControl/VistelPlayerPlugin.h"

#include "iVistelLogic/IMovieInfoHost.h"
#include "iVistelLogic/IReportHost.h"
#include "iVistelLogic/ZVProtoCenterKits.h"

const fnd::Class& VistelPlayerPlugin::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelPlayerPlugin>("VistelPlayerPlugin");
    return cls;
}

namespace {

// T must match the type the module published under that getter, as the caller alone chooses it.
template <class T>
T* HandleOf(const fnd::Ref& center, const char* getter) {
    if (!center) return nullptr;
    // The getter takes no real argument, so a nil value fills its place.
    fnd::Reply reply = center->perform(getter, fnd::Value());
    return reply.implemented() ? ZVHandleOf<T>(reply.value) : nullptr;
}

}  // namespace

void VistelPlayerPlugin::fillFrom(const fnd::Ref& protoCenter) {
    localHandle = HandleOf<IMovieInfoHost>(protoCenter, "getLocalHandle:");
    historyHandle = HandleOf<IMovieInfoHost>(protoCenter, "getHistoryHandle:");
    detailHandle = HandleOf<IMovieInfoHost>(protoCenter, "getDetailHandle:");
    adsHandle = HandleOf<IMovieInfoHost>(protoCenter, "getAdsHandle:");
    reportHandle = HandleOf<IReportHost>(protoCenter, "getReportHandle:");
}
