// ZVProtoCenter(Recommend): the recommendation home page's door to the
// recommendation module (module 2). Tabs are named by their index in the
// module's list; with no module or no such tab, gets give nil and requests
// do nothing. Movie ids cross as unsigned 64-bit numbers and reach the module
// as their low 32 bits widened with the sign.
#include <memory>

#include "QN/qnzv_log.h"
#include "iVistelLogic/Rcmmd/CRcmmd.h"
#include "iVistelLogic/ProtoCenter/ZVArrayKits.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"
#include "iVistelLogic/Kits/qn_platform_port.h"

namespace {

using fnd::Value;
using Array = Value::Array;

CRcmmd* Rcmmd() { return ZVModule<CRcmmd>(MODULE_RCMMD); }

uint64_t MovieIdOf(const Value& id) {
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(id.uint64_value())));
}

// The tab an index names; null without the module or the tab.
const RcmmdTab* TabAt(const Value& index) {
    CRcmmd* rcmmd = Rcmmd();
    if (!rcmmd) return nullptr;
    const std::vector<RcmmdTab>& tabs = rcmmd->GetRcmmdTabs();
    uint32_t at = static_cast<uint32_t>(index.int_value());
    return at < tabs.size() ? &tabs[at] : nullptr;
}

// [0 title, 1 url, 2 action, 3 0, 4 0, 5 template type] and, with pinyin, [6 pinyin].
Value TabArray(const RcmmdTab& tab, bool withPinyin) {
    Array out;
    addObjectIfNotNil(out, ZVText(tab.title));
    addObjectIfNotNil(out, ZVText(tab.url));
    addObjectIfNotNil(out, Value(tab.action));
    addObjectIfNotNil(out, Value(0));
    addObjectIfNotNil(out, Value(0));
    addObjectIfNotNil(out, Value(tab.templateType));
    if (withPinyin) addObjectIfNotNil(out, ZVText(tab.pinyin));
    return Value::array(std::move(out));
}

// The large picture on a high-density screen when there is one.
const std::string& PosterFor(const std::string& small, const std::string& large) {
    return qn_is_retina() && !large.empty() ? large : small;
}

Value CarouselArray(const RcmmdMovie& m) {
    Array out;
    addObjectIfNotNil(out, Value(m.id));
    addObjectIfNotNil(out, Value(m.type));
    addObjectIfNotNil(out, ZVText(m.title));
    addObjectIfNotNil(out, ZVText(m.brief));
    addObjectIfNotNil(out, Value(m.action));
    addObjectIfNotNil(out, ZVText(m.detailUrl));
    addObjectIfNotNil(out, Value(m.isAd));
    addObjectIfNotNil(out, ZVText(m.adClickReportUrl));
    addObjectIfNotNil(out, ZVText(m.adOtherReportUrl));
    addObjectIfNotNil(out, ZVText(m.adOtherClickReportUrl));
    addObjectIfNotNil(out, ZVText(m.label));
    addObjectIfNotNil(out, Value(0));
    addObjectIfNotNil(out, ZVText(PosterFor(m.carouselPoster, m.carouselBigPoster)));
    return Value::array(std::move(out));
}

Value MovieArray(const RcmmdMovie& m) {
    Array out;
    addObjectIfNotNil(out, Value(m.id));
    addObjectIfNotNil(out, Value(m.type));
    addObjectIfNotNil(out, ZVText(m.title));
    addObjectIfNotNil(out, ZVText(m.brief));
    addObjectIfNotNil(out, Value(m.action));
    addObjectIfNotNil(out, ZVText(m.detailUrl));
    addObjectIfNotNil(out, ZVText(m.label));
    addObjectIfNotNil(out, Value(m.score));
    addObjectIfNotNil(out, Value(m.payType));
    addObjectIfNotNil(out, Value(m.isAd));
    addObjectIfNotNil(out, ZVText(m.adClickReportUrl));
    addObjectIfNotNil(out, ZVText(m.adOtherReportUrl));
    addObjectIfNotNil(out, ZVText(m.adOtherClickReportUrl));
    addObjectIfNotNil(out, Value(0));
    addObjectIfNotNil(out, Value(0));
    addObjectIfNotNil(out, ZVText(PosterFor(m.poster, m.bigPoster)));
    addObjectIfNotNil(out, ZVText(m.bitrate));
    addObjectIfNotNil(out, ZVText(m.duration));
    return Value::array(std::move(out));
}

template <class Convert>
Value MovieList(const Value& index, const std::vector<RcmmdMovie> RcmmdTab::*list, Convert convert) {
    const RcmmdTab* tab = TabAt(index);
    if (!tab) return Value();
    Array out;
    for (const RcmmdMovie& movie : tab->*list) out.push_back(convert(movie));
    return Value::array(std::move(out));
}

// [0 tab index, 1 result, 2 movie id, 3 local path, 4 item index]; the one
// layout of both poster answers.
Value PosterAnswer(const Value& payload) {
    std::unique_ptr<RcmmdPosterReq> record = ZVTakePayload<RcmmdPosterReq>(payload);
    if (!record) return Value();
    Array out;
    addObjectIfNotNil(out, Value(record->tabIndex));
    addObjectIfNotNil(out, Value(record->result));
    addObjectIfNotNil(out, Value(record->movieId));
    addObjectIfNotNil(out, ZVText(record->path));
    addObjectIfNotNil(out, Value(record->itemIndex));
    return Value::array(std::move(out));
}

}  // namespace

void ZVProtoCenter::addRcmmdOps(Ops& ops) {
    ops.def("getRcmmdTitle:", [](ZVProtoCenter& self, const Value&) {
        qnzv_log_debug(PAGE_HOME, "this:%p", static_cast<void*>(&self));
        CRcmmd* rcmmd = Rcmmd();
        return rcmmd ? ZVText(rcmmd->GetRcmmdTitle()) : Value();
    });
    ops.def("reqRefreshRcmmd:", [](ZVProtoCenter&, const Value&) {
        if (CRcmmd* rcmmd = Rcmmd()) rcmmd->reqRcmmdInfos();
    });
    // The posted int: 0 read, -1 failed.
    ops.def("rspRefreshRcmmd:", [](ZVProtoCenter&, const Value& payload) {
        std::unique_ptr<int> result = ZVTakePayload<int>(payload);
        return result ? Value(*result) : Value();
    });
    ops.def("getRcmmdInfos:", [](ZVProtoCenter&, const Value&) {
        CRcmmd* rcmmd = Rcmmd();
        if (!rcmmd) return Value();
        Array out;
        for (const RcmmdTab& tab : rcmmd->GetRcmmdTabs()) out.push_back(TabArray(tab, false));
        return Value::array(std::move(out));
    });
    ops.def("getRcmmdInfosByIndex:", [](ZVProtoCenter&, const Value& index) {
        const RcmmdTab* tab = TabAt(index);
        return tab ? TabArray(*tab, true) : Value();
    });
    ops.def("getRcmmdLunboMovieList:", [](ZVProtoCenter&, const Value& index) {
        return MovieList(index, &RcmmdTab::carouselMovies, CarouselArray);
    });
    ops.def("getRcmmdMovieList:", [](ZVProtoCenter&, const Value& index) {
        return MovieList(index, &RcmmdTab::movies, MovieArray);
    });
    // [0 tab index, 1 position]: [0 ad id, 1 title, 2 short intro, 3 action,
    // 4 ad URL, 5 click report URL, 6 other report URL, 7 other click report URL].
    ops.def("getRcmmdAds:", [](ZVProtoCenter&, const Value& param) {
        CRcmmd* rcmmd = Rcmmd();
        if (!rcmmd) return Value();
        bool found = false;
        RcmmdAds ad = rcmmd->GetRcmmdAds(param.at(0).int_value(), param.at(1).int_value(), found);
        if (!found) return Value();
        Array out;
        addObjectIfNotNil(out, Value(ad.adId));
        addObjectIfNotNil(out, ZVText(ad.title));
        addObjectIfNotNil(out, ZVText(ad.shortIntro));
        addObjectIfNotNil(out, Value(ad.action));
        addObjectIfNotNil(out, ZVText(ad.adUrl));
        addObjectIfNotNil(out, ZVText(ad.clickReportUrl));
        addObjectIfNotNil(out, ZVText(ad.otherReportUrl));
        addObjectIfNotNil(out, ZVText(ad.otherClickReportUrl));
        return Value::array(std::move(out));
    });
    // One BOOL per tab: whether an ad was placed in it.
    ops.def("rspRcmmdGotAds:", [](ZVProtoCenter&, const Value&) {
        CRcmmd* rcmmd = Rcmmd();
        if (!rcmmd) return Value();
        Array out;
        for (const RcmmdTab& tab : rcmmd->GetRcmmdTabs()) out.push_back(Value(tab.hasAds));
        return Value::array(std::move(out));
    });
    // [0 tab index, 1 movie id, 2 URL, 3 item index, 4 width]; the home page
    // also sends the first three alone: item 0, width 0.
    ops.def("reqRcmmdPoster:", [](ZVProtoCenter&, const Value& param) {
        if (CRcmmd* rcmmd = Rcmmd())
            rcmmd->ReqRcmmdPoster(param.at(0).int_value(), MovieIdOf(param.at(1)), param.at(4).int_value(),
                                  param.at(2).text(), param.at(3).int_value());
    });
    ops.def("rspRcmmdPoster:", [](ZVProtoCenter&, const Value& payload) { return PosterAnswer(payload); });
    // [0 tab index, 1 movie id, 2 URL].
    ops.def("reqRcmmdBigPoster:", [](ZVProtoCenter&, const Value& param) {
        if (CRcmmd* rcmmd = Rcmmd())
            rcmmd->ReqRcmmdBigPoster(param.at(0).int_value(), MovieIdOf(param.at(1)), param.at(2).text());
    });
    ops.def("rspRcmmdBigPoster:", [](ZVProtoCenter&, const Value& payload) { return PosterAnswer(payload); });
    // [0 movie id, 1 width, 2 BOOL big]: the local file, nil when there is none.
    ops.def("getMoviePosterPath:", [](ZVProtoCenter&, const Value& param) {
        CRcmmd* rcmmd = Rcmmd();
        if (!rcmmd) return Value();
        std::string path;
        if (param.at(2).bool_value())
            rcmmd->GetBigPosterPath(param.at(0).int_value(), path);
        else
            rcmmd->GetMoviePosterPath(param.at(0).int_value(), param.at(1).int_value(), path);
        return path.empty() ? Value() : ZVText(path);
    });
    ops.def("cleanRcmmdTab:", [](ZVProtoCenter&, const Value&) {});
}
