// ZVProtoCenter(Recommend): the recommendation home page's door to the
// recommendation module (module 2). Tabs are named by their index in the
// module's list; with no module or no such tab, gets give nil and requests
// do nothing. Movie ids cross as unsigned 64-bit numbers and reach the module
// as their low 32 bits widened with the sign.
#include <memory>

#include "QN/qnzv_log.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "iVistelLogic/ProtoCenter/ZVArrayKits.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"
#include "iVistelLogic/Rcmmd/CRcmmd.h"

namespace {

using fnd::Value;
using Array = Value::Array;

// The module is looked up anew at each call and may be null, so no pointer to it outlives an
// unload and the callers test the result first.
CRcmmd* Rcmmd() { return ZVModule<CRcmmd>(MODULE_RCMMD); }

// Gives an id the same form as RcmmdMovie::id, so that the two compare equal. An id of 4294967294
// keeps its low 32 bits, reads as -2 and widens to 18446744073709551614, while 5 stays 5.
uint64_t MovieIdOf(const Value& id) {
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(id.uint64_value())));
}

// The tab an index names; null without the module or the tab.
const RcmmdTab* TabAt(const Value& index) {
    // The pointer returned below leads into the module's own vector. It holds only until the tabs
    // change, for example when reqRcmmdInfos empties them, so use it within the call and never
    // store it.
    CRcmmd* rcmmd = Rcmmd();
    if (!rcmmd) return nullptr;
    const std::vector<RcmmdTab>& tabs = rcmmd->GetRcmmdTabs();
    // Going through unsigned lets one comparison cover both ends: an index of -1 becomes
    // 4294967295, which is beyond the list, and gives null.
    uint32_t at = static_cast<uint32_t>(index.int_value());
    return at < tabs.size() ? &tabs[at] : nullptr;
}

// [0 title, 1 url, 2 action, 3 0, 4 0, 5 template type] and, with pinyin, [6 pinyin].
Value TabArray(const RcmmdTab& tab, bool withPinyin) {
    Array out;
    zv_assert::addObjectIfNotNil(out, ZVText(tab.title));
    zv_assert::addObjectIfNotNil(out, ZVText(tab.url));
    zv_assert::addObjectIfNotNil(out, Value(tab.action));
    // The two zeros hold places 3 and 4, so that the template type stays at 5 and the pinyin at 6.
    zv_assert::addObjectIfNotNil(out, Value(0));
    zv_assert::addObjectIfNotNil(out, Value(0));
    zv_assert::addObjectIfNotNil(out, Value(tab.templateType));
    if (withPinyin) zv_assert::addObjectIfNotNil(out, ZVText(tab.pinyin));
    return Value::array(std::move(out));
}

// The large picture on a high-density screen when there is one.
const std::string& PosterFor(const std::string& small, const std::string& large) {
    // Returns a reference to one of its arguments, so both must outlive the use of the result; the
    // callers pass fields of a movie that stays in its tab. An empty large URL falls back to the
    // small one even on a high-density screen.
    return qn_is_retina() && !large.empty() ? large : small;
}

// [0 id, 1 type, 2 title, 3 brief, 4 action, 5 detail URL, 6 BOOL ad, 7 ad click report URL, 8
// other report URL, 9 other click report URL, 10 label, 11 0, 12 picture URL]. Readers go by
// position, so the order must stay; it parts from MovieArray's after place 5.
Value CarouselArray(const RcmmdMovie& m) {
    Array out;
    zv_assert::addObjectIfNotNil(out, Value(m.id));
    zv_assert::addObjectIfNotNil(out, Value(m.type));
    zv_assert::addObjectIfNotNil(out, ZVText(m.title));
    zv_assert::addObjectIfNotNil(out, ZVText(m.brief));
    zv_assert::addObjectIfNotNil(out, Value(m.action));
    zv_assert::addObjectIfNotNil(out, ZVText(m.detailUrl));
    zv_assert::addObjectIfNotNil(out, Value(m.isAd));
    zv_assert::addObjectIfNotNil(out, ZVText(m.adClickReportUrl));
    zv_assert::addObjectIfNotNil(out, ZVText(m.adOtherReportUrl));
    zv_assert::addObjectIfNotNil(out, ZVText(m.adOtherClickReportUrl));
    zv_assert::addObjectIfNotNil(out, ZVText(m.label));
    zv_assert::addObjectIfNotNil(out, Value(0));
    zv_assert::addObjectIfNotNil(out, ZVText(PosterFor(m.carouselPoster, m.carouselBigPoster)));
    return Value::array(std::move(out));
}

// [0 id, 1 type, 2 title, 3 brief, 4 action, 5 detail URL, 6 label, 7 score, 8 pay type, 9 BOOL
// ad, 10 ad click report URL, 11 other report URL, 12 other click report URL, 13 0, 14 0, 15
// picture URL, 16 bitrate, 17 duration]. The picture comes from the list fields poster and
// bigPoster, not from the carousel pair.
Value MovieArray(const RcmmdMovie& m) {
    Array out;
    zv_assert::addObjectIfNotNil(out, Value(m.id));
    zv_assert::addObjectIfNotNil(out, Value(m.type));
    zv_assert::addObjectIfNotNil(out, ZVText(m.title));
    zv_assert::addObjectIfNotNil(out, ZVText(m.brief));
    zv_assert::addObjectIfNotNil(out, Value(m.action));
    zv_assert::addObjectIfNotNil(out, ZVText(m.detailUrl));
    zv_assert::addObjectIfNotNil(out, ZVText(m.label));
    zv_assert::addObjectIfNotNil(out, Value(m.score));
    zv_assert::addObjectIfNotNil(out, Value(m.payType));
    zv_assert::addObjectIfNotNil(out, Value(m.isAd));
    zv_assert::addObjectIfNotNil(out, ZVText(m.adClickReportUrl));
    zv_assert::addObjectIfNotNil(out, ZVText(m.adOtherReportUrl));
    zv_assert::addObjectIfNotNil(out, ZVText(m.adOtherClickReportUrl));
    zv_assert::addObjectIfNotNil(out, Value(0));
    zv_assert::addObjectIfNotNil(out, Value(0));
    zv_assert::addObjectIfNotNil(out, ZVText(PosterFor(m.poster, m.bigPoster)));
    zv_assert::addObjectIfNotNil(out, ZVText(m.bitrate));
    zv_assert::addObjectIfNotNil(out, ZVText(m.duration));
    return Value::array(std::move(out));
}

// The member pointer picks which list of the tab is read, and convert sets the layout of each row.
// No such tab gives nil, but a tab with an empty list gives an empty array, so a caller can tell
// the two apart.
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
    // Takes the record over from the payload and frees it on return, so one payload can be
    // answered only once. Everything needed is copied into the array before that.
    std::unique_ptr<RcmmdPosterReq> record = ZVTakePayload<RcmmdPosterReq>(payload);
    if (!record) return Value();
    Array out;
    zv_assert::addObjectIfNotNil(out, Value(record->tabIndex));
    zv_assert::addObjectIfNotNil(out, Value(record->result));
    zv_assert::addObjectIfNotNil(out, Value(record->movieId));
    zv_assert::addObjectIfNotNil(out, ZVText(record->path));
    zv_assert::addObjectIfNotNil(out, Value(record->itemIndex));
    return Value::array(std::move(out));
}

}  // namespace

// Ties each operation name to its method. The names are a contract on both sides: the "rsp" ones
// must match, colon included, what the module posts, such as "rspRcmmdPoster:", or the answer does
// not reach its method.
void ZVProtoCenter::addRcmmdOps(Ops& ops) {
    ops.def("getRcmmdTitle:", &ZVProtoCenter::getRcmmdTitle);
    ops.def("reqRefreshRcmmd:", &ZVProtoCenter::reqRefreshRcmmd);
    ops.def("rspRefreshRcmmd:", &ZVProtoCenter::rspRefreshRcmmd);
    ops.def("getRcmmdInfos:", &ZVProtoCenter::getRcmmdInfos);
    ops.def("getRcmmdInfosByIndex:", &ZVProtoCenter::getRcmmdInfosByIndex);
    ops.def("getRcmmdLunboMovieList:", &ZVProtoCenter::getRcmmdLunboMovieList);
    ops.def("getRcmmdMovieList:", &ZVProtoCenter::getRcmmdMovieList);
    ops.def("getRcmmdAds:", &ZVProtoCenter::getRcmmdAds);
    ops.def("rspRcmmdGotAds:", &ZVProtoCenter::rspRcmmdGotAds);
    ops.def("reqRcmmdPoster:", &ZVProtoCenter::reqRcmmdPoster);
    ops.def("rspRcmmdPoster:", &ZVProtoCenter::rspRcmmdPoster);
    ops.def("reqRcmmdBigPoster:", &ZVProtoCenter::reqRcmmdBigPoster);
    ops.def("rspRcmmdBigPoster:", &ZVProtoCenter::rspRcmmdBigPoster);
    ops.def("getMoviePosterPath:", &ZVProtoCenter::getMoviePosterPath);
    ops.def("cleanRcmmdTab:", &ZVProtoCenter::cleanRcmmdTab);
}

fnd::Value ZVProtoCenter::getRcmmdTitle(const fnd::Value&) {
    qnzv_log_debug(PAGE_HOME, "this:%p", static_cast<void*>(&(*this)));
    CRcmmd* rcmmd = Rcmmd();
    return rcmmd ? ZVText(rcmmd->GetRcmmdTitle()) : Value();
}

// Only starts the fetch. The tabs are emptied at once, so until "rspRefreshRcmmd:" arrives the
// getters see no tabs; read the lists again after a 0.
void ZVProtoCenter::reqRefreshRcmmd(const fnd::Value&) {
    if (CRcmmd* rcmmd = Rcmmd()) rcmmd->reqRcmmdInfos();
}

// The posted int: 0 read, -1 failed.
fnd::Value ZVProtoCenter::rspRefreshRcmmd(const fnd::Value& payload) {
    // The heap int is freed when this returns. No payload gives nil, which must not be taken for
    // the 0 of a document that was read.
    std::unique_ptr<int> result = ZVTakePayload<int>(payload);
    return result ? Value(*result) : Value();
}

// The rows keep the order of the module's list, so a row's place here is the tab index the other
// operations expect. They have six elements, without the pinyin.
fnd::Value ZVProtoCenter::getRcmmdInfos(const fnd::Value&) {
    CRcmmd* rcmmd = Rcmmd();
    if (!rcmmd) return Value();
    Array out;
    for (const RcmmdTab& tab : rcmmd->GetRcmmdTabs()) out.push_back(TabArray(tab, false));
    return Value::array(std::move(out));
}

// The same row as in getRcmmdInfos, with the pinyin added as a seventh element.
fnd::Value ZVProtoCenter::getRcmmdInfosByIndex(const fnd::Value& index) {
    const RcmmdTab* tab = TabAt(index);
    return tab ? TabArray(*tab, true) : Value();
}

// Only the document's first tab carries a carousel; for the others this is an empty array, not
// nil.
fnd::Value ZVProtoCenter::getRcmmdLunboMovieList(const fnd::Value& index) {
    return MovieList(index, &RcmmdTab::carouselMovies, CarouselArray);
}

// Ads that were placed are ordinary rows of this list, told apart by the BOOL at 9; the movies
// they replaced are not in it.
fnd::Value ZVProtoCenter::getRcmmdMovieList(const fnd::Value& index) {
    return MovieList(index, &RcmmdTab::movies, MovieArray);
}

// [0 tab index, 1 position]: [0 ad id, 1 title, 2 short intro, 3 action,
// 4 ad URL, 5 click report URL, 6 other report URL, 7 other click report URL].
fnd::Value ZVProtoCenter::getRcmmdAds(const fnd::Value& param) {
    CRcmmd* rcmmd = Rcmmd();
    if (!rcmmd) return Value();
    bool found = false;
    // The record is a copy, so it stays valid if the ads module drops its list. An absent ad comes
    // back as an empty record, so only found can tell it from a real one.
    RcmmdAds ad = rcmmd->GetRcmmdAds(param.at(0).int_value(), param.at(1).int_value(), found);
    if (!found) return Value();
    Array out;
    zv_assert::addObjectIfNotNil(out, Value(ad.adId));
    zv_assert::addObjectIfNotNil(out, ZVText(ad.title));
    zv_assert::addObjectIfNotNil(out, ZVText(ad.shortIntro));
    zv_assert::addObjectIfNotNil(out, Value(ad.action));
    zv_assert::addObjectIfNotNil(out, ZVText(ad.adUrl));
    zv_assert::addObjectIfNotNil(out, ZVText(ad.clickReportUrl));
    zv_assert::addObjectIfNotNil(out, ZVText(ad.otherReportUrl));
    zv_assert::addObjectIfNotNil(out, ZVText(ad.otherClickReportUrl));
    return Value::array(std::move(out));
}

// One BOOL per tab: whether an ad was placed in it.
fnd::Value ZVProtoCenter::rspRcmmdGotAds(const fnd::Value&) {
    // The notice has no payload, so the answer is read from the tabs as they are now. The module
    // posts it whatever the ads result was, so a list of NO values is a normal answer.
    CRcmmd* rcmmd = Rcmmd();
    if (!rcmmd) return Value();
    Array out;
    for (const RcmmdTab& tab : rcmmd->GetRcmmdTabs()) out.push_back(Value(tab.hasAds));
    return Value::array(std::move(out));
}

// [0 tab index, 1 movie id, 2 URL, 3 item index, 4 width]; the home page
// also sends the first three alone: item 0, width 0.
void ZVProtoCenter::reqRcmmdPoster(const fnd::Value& param) {
    // The short form with three elements ends up with width 0, which is within
    // RCMMD_SMALL_POSTER_MAX_WIDTH and so names the file "poster.jpg". A width of 100 does too,
    // while 101 gives "h_poster.jpg".
    if (CRcmmd* rcmmd = Rcmmd())
        rcmmd->ReqRcmmdPoster(param.at(0).int_value(), MovieIdOf(param.at(1)), param.at(4).int_value(),
                              param.at(2).text(), param.at(3).int_value());
}

// The item index at 4 and the tab index at 0 are those of the request, so the receiver can find
// the row the picture belongs to.
fnd::Value ZVProtoCenter::rspRcmmdPoster(const fnd::Value& payload) { return PosterAnswer(payload); }

// [0 tab index, 1 movie id, 2 URL].
void ZVProtoCenter::reqRcmmdBigPoster(const fnd::Value& param) {
    if (CRcmmd* rcmmd = Rcmmd())
        rcmmd->ReqRcmmdBigPoster(param.at(0).int_value(), MovieIdOf(param.at(1)), param.at(2).text());
}

// Big posters have no item index of their own, so place 4 is 0 here; match the answer by tab index
// and movie id.
fnd::Value ZVProtoCenter::rspRcmmdBigPoster(const fnd::Value& payload) { return PosterAnswer(payload); }

// [0 movie id, 1 width, 2 BOOL big]: the local file, nil when there is none.
fnd::Value ZVProtoCenter::getMoviePosterPath(const fnd::Value& param) {
    // The movie id goes in as a plain int, without MovieIdOf, because the module's path methods
    // widen it themselves. The width at 1 matters only when the BOOL at 2 is false.
    CRcmmd* rcmmd = Rcmmd();
    if (!rcmmd) return Value();
    std::string path;
    if (param.at(2).bool_value())
        rcmmd->GetBigPosterPath(param.at(0).int_value(), path);
    else
        rcmmd->GetMoviePosterPath(param.at(0).int_value(), param.at(1).int_value(), path);
    // An empty path is the module's sign for a missing cache directory; it crosses as nil.
    return path.empty() ? Value() : ZVText(path);
}

void ZVProtoCenter::cleanRcmmdTab(const fnd::Value&) {}
