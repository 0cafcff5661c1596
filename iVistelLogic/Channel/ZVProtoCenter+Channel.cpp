// ZVProtoCenter(Channel): the channel screens' door to the channel module
// (module 3) and, for the channel bar's title pictures, to the application
// module. Every channel operation names its channel by tab index; with no
// module or no tab, gets give nil and requests do nothing.
#include <memory>
#include <vector>

#include "iVistelLogic/App/CApp.h"
#include "iVistelLogic/Channel/CChannel.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "iVistelLogic/ProtoCenter/ZVArrayKits.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"

namespace {

using Array = fnd::Value::Array;

// Looks the module up again on every call instead of caching the pointer. The result can be null,
// so each caller tests it, directly or through TabRef, before use.
CChannel* Channel() { return ZVModule<CChannel>(MODULE_CHANNEL); }

// The module and the tab a parameter names; null tab without either.
struct TabRef {
    // A non-null tab implies a non-null channel, because tab is only set after the channel check
    // in Tab(). That is why callers test tab alone and then use channel freely. The tab belongs to
    // the module, so a TabRef is meant for the length of one call.
    CChannel* channel = nullptr;
    ChannelTab* tab = nullptr;
};
// FindChannelTab falls back to the last tab for an index that no tab holds: with tabs 0 to 3,
// index 9 yields tab 3. A null tab therefore means no module or no tabs at all, not an unknown
// index. Code that needs the exact tab must compare tab->index itself, as rspChannelMovieList
// does.
TabRef Tab(int32_t index) {
    TabRef ref;
    ref.channel = Channel();
    if (ref.channel) ref.tab = ref.channel->FindChannelTab(index);
    return ref;
}

// [0 channel index, 1 page, 2 order index, 3.. one option index per filter].
struct ListSelection {
    int32_t index = 0;
    int32_t page = 0;
    uint32_t order = 0;
    std::vector<uint32_t> options;
};
// Shared by the list request and the file name getter, so both read one layout. For example [2, 0,
// 1, 4, 0] gives channel 2, page 0, order 1 and options {4, 0}: option 4 of the first filter and
// option 0 of the second.
ListSelection ReadSelection(const fnd::Value& param) {
    ListSelection s;
    s.index = param.at(0).int_value();
    s.page = param.at(1).int_value();
    s.order = param.at(2).uint_value();
    // The position in options is the filter's position, so entries must be kept in order and none
    // skipped; dropping one would shift every later choice to the wrong filter.
    for (size_t i = 3; i < param.count(); ++i) s.options.push_back(param.at(i).uint_value());
    return s;
}

// Only builds the path; nothing here checks that the picture has been downloaded.
std::string LocalPosterPath(int32_t movieId, bool horizontal) {
    return ChannelPosterDir(movieId) + (horizontal ? "/h_poster.jpg" : "/poster.jpg");
}

// The receiver tells the fields apart by position alone, so the order is a contract: 0 id, 1 page
// action, 2 action URL, 3 title, 4 brief, 5 date, 6 director, 7 actors, 8 long brief, 9 detail
// URL, 10 version tag, 11 score, 12 pay type, 13 version info, 14 autoplay, 15 content type, 16
// poster URL, 17 local poster path. Any non-zero display type selects the horizontal file name.
fnd::Value MovieArray(const ChannelMovie& m, int32_t displayType, bool retina) {
    const std::string& poster = retina && !m.retinaPoster.empty() ? m.retinaPoster : m.poster;
    return fnd::Value::array({fnd::Value(m.id), fnd::Value(m.page_action), ZVText(m.actionUrl), ZVText(m.title),
                              ZVText(m.attract), ZVText(m.date), ZVText(m.director), ZVText(m.actors),
                              ZVText(m.longBrief), ZVText(m.detailUrl), ZVText(m.label), fnd::Value(m.score),
                              fnd::Value(m.payType), ZVText(m.bitrate), fnd::Value(m.autoplay), fnd::Value(m.type),
                              ZVText(poster), ZVText(LocalPosterPath(m.id, displayType != 0))});
}

}  // namespace

// The strings are the names callers use, so they must stay letter for letter as they are even if a
// method is renamed. The module's answers arrive under the three names "rspRefreshChannel:",
// "rspChannelMovieList:" and "rspChannelPoster:".
void ZVProtoCenter::addChannelOps(Ops& ops) {
    ops.def("getChannelTitles:", &ZVProtoCenter::getChannelTitles);
    ops.def("requestChannelTitlePoster:", &ZVProtoCenter::requestChannelTitlePoster);
    ops.def("rspChannelTitlePoster:", &ZVProtoCenter::rspChannelTitlePoster);
    ops.def("reqRefreshChannel:", &ZVProtoCenter::reqRefreshChannel);
    ops.def("rspRefreshChannel:", &ZVProtoCenter::rspRefreshChannel);
    ops.def("getChannelOrders:", &ZVProtoCenter::getChannelOrders);
    ops.def("getChannelFilters:", &ZVProtoCenter::getChannelFilters);
    ops.def("getChannelClassifyFilterBtnInfo:", &ZVProtoCenter::getChannelClassifyFilterBtnInfo);
    ops.def("getChannelDisplayInfo:", &ZVProtoCenter::getChannelDisplayInfo);
    ops.def("reqChannelMovieList:", &ZVProtoCenter::reqChannelMovieList);
    ops.def("rspChannelMovieList:", &ZVProtoCenter::rspChannelMovieList);
    ops.def("reqChannelPoster:", &ZVProtoCenter::reqChannelPoster);
    ops.def("rspChannelPoster:", &ZVProtoCenter::rspChannelPoster);
    ops.def("cleanChannelTab:", &ZVProtoCenter::cleanChannelTab);
    ops.def("getSelectedFilterDescrition:", &ZVProtoCenter::getSelectedFilterDescrition);
}

// One array per tab: [0 title, 1 icon URL, 2 selected-icon URL, 3 key].
fnd::Value ZVProtoCenter::getChannelTitles(const fnd::Value&) {
    CChannel* channel = Channel();
    if (!channel) return fnd::Value();
    Array tabs;
    for (const ChannelTab* tab : channel->GetChannelTabs())
        tabs.push_back(fnd::Value::array({ZVText(channel->GetTabTitle(tab)), ZVText(channel->GetTabIconUrl(tab)),
                                          ZVText(channel->GetTabIconUrlSelected(tab)),
                                          ZVText(channel->GetTabKey(tab))}));
    // With a module but no tabs this is an empty array; nil is returned only when the module is
    // absent.
    return fnd::Value::array(std::move(tabs));
}

// [0 picture URL, 1 file name, 2 tab index, 3 BOOL selected picture].
void ZVProtoCenter::requestChannelTitlePoster(const fnd::Value& param) {
    CApp* app = ZVModule<CApp>(MODULE_APP);
    if (!app) return;
    // The argument order differs from the parameter's: index and selected flag come first, then
    // URL and file name.
    app->requestChannelTitlePoster(param.at(2).int_value(), param.at(3).bool_value(), param.at(0).text(),
                                   param.at(1).text());
}

// [0 tab index, 1 BOOL selected, 2 result, 3 local path].
fnd::Value ZVProtoCenter::rspChannelTitlePoster(const fnd::Value& payload) {
    // The unique_ptr frees the record on return, so whatever the caller needs must be put into the
    // array before that.
    std::unique_ptr<ChannelTitlePosterReq> record = ZVTakePayload<ChannelTitlePosterReq>(payload);
    if (!record) return fnd::Value();
    Array out;
    zv_assert::addObjectIfNotNil(out, fnd::Value(record->tabIndex));
    zv_assert::addObjectIfNotNil(out, fnd::Value(record->selected));
    zv_assert::addObjectIfNotNil(out, fnd::Value(record->result));
    zv_assert::addObjectIfNotNil(out, ZVText(record->localPath));
    return fnd::Value::array(std::move(out));
}

void ZVProtoCenter::reqRefreshChannel(const fnd::Value& index) {
    TabRef ref = Tab(index.int_value());
    if (ref.tab) ref.channel->reqRefreshChannel(ref.tab);
}

// [0 channel index, 1 result].
fnd::Value ZVProtoCenter::rspRefreshChannel(const fnd::Value& payload) {
    std::unique_ptr<ChannelReqParams> record = ZVTakePayload<ChannelReqParams>(payload);
    if (!record) return fnd::Value();
    // Only the outcome travels here. The refreshed orders, filters and display type stay in the
    // tab and are fetched afterwards with getChannelOrders, getChannelFilters and
    // getChannelDisplayInfo.
    return fnd::Value::array({fnd::Value(record->channelIndex), fnd::Value(record->result)});
}

// One array per order: [0 label, 1 preselected, 2 value].
fnd::Value ZVProtoCenter::getChannelOrders(const fnd::Value& index) {
    TabRef ref = Tab(index.int_value());
    if (!ref.tab) return fnd::Value();
    Array out;
    // GetChannelOrders returns a temporary; looping over its member directly keeps the whole
    // temporary alive until the loop ends.
    for (const ChannelOrderField& order : ref.channel->GetChannelOrders(ref.tab).orders)
        out.push_back(fnd::Value::array({ZVText(order.label), fnd::Value(order.preselected), ZVText(order.value)}));
    return fnd::Value::array(std::move(out));
}

// One array per filter: [0 label, 1 second text, 2.. per option [0 label, 1 second int, 2 default, 3 value]].
fnd::Value ZVProtoCenter::getChannelFilters(const fnd::Value& index) {
    TabRef ref = Tab(index.int_value());
    if (!ref.tab) return fnd::Value();
    Array out;
    for (const ChannelFilter& filter : ref.channel->GetChannelFilters(ref.tab)) {
        // Two fixed entries precede the options, so the option at position p has index p - 2: the
        // one at position 5 is selected by passing 3. The filter's name is not handed out, as
        // selections work by index.
        Array one{ZVText(filter.label), ZVText(filter.text2)};
        for (const ChannelFilterField& option : filter.options)
            one.push_back(fnd::Value::array({ZVText(option.label), fnd::Value(option.reserved),
                                             fnd::Value(option.defaults), ZVText(option.value)}));
        out.push_back(fnd::Value::array(std::move(one)));
    }
    return fnd::Value::array(std::move(out));
}

// [0 classify-button number, set by nothing: 0, 1 classify-button text].
fnd::Value ZVProtoCenter::getChannelClassifyFilterBtnInfo(const fnd::Value& index) {
    TabRef ref = Tab(index.int_value());
    if (!ref.tab) return fnd::Value();
    // The constant 0 holds position 0 so that the text stays at position 1. The dereference is
    // sound because GetClassifyInfo returns the address of a member of the tab.
    return fnd::Value::array({fnd::Value(0), ZVText(*ref.channel->GetClassifyInfo(ref.tab))});
}

// [0 display type].
fnd::Value ZVProtoCenter::getChannelDisplayInfo(const fnd::Value& index) {
    TabRef ref = Tab(index.int_value());
    if (!ref.tab) return fnd::Value();
    return fnd::Value::array({fnd::Value(ref.channel->GetDisplayType(ref.tab))});
}

void ZVProtoCenter::reqChannelMovieList(const fnd::Value& param) {
    CChannel* channel = Channel();
    if (!channel) return;
    ListSelection s = ReadSelection(param);
    // Unlike the other channel requests this one hands over the raw index without resolving a tab
    // first, leaving an unknown index to the module.
    channel->RequestMovieList(s.index, s.page, s.order, s.options);
}

// [0 channel index, 1 page, 2 result]; failed: [3 file name]; else [3 isNew,
// 4 total pages, 5 total items, 6 file name, 7.. one 18-position array per movie].
fnd::Value ZVProtoCenter::rspChannelMovieList(const fnd::Value& payload) {
    std::unique_ptr<ChannelReqParams> record = ZVTakePayload<ChannelReqParams>(payload);
    if (!record) return fnd::Value();
    CChannel* channel = Channel();
    ChannelTab* tab = channel ? channel->FindChannelTab(record->channelIndex) : nullptr;
    // The index comparison is needed because of FindChannelTab's fallback. If tab 7 is gone and
    // tabs 0 to 2 remain, the lookup yields tab 2, whose movies would otherwise be delivered as
    // channel 7's.
    bool ok = record->result == 0 && tab && tab->index == record->channelIndex;
    // A successful record whose tab is missing is reported as -1, since there are no movies to
    // hand out; any other failure code passes through unchanged.
    Array out{fnd::Value(record->channelIndex), fnd::Value(record->page), fnd::Value(ok ? 0 : record->result == 0 ? CHANNEL_RESULT_FAILED : record->result)};
    if (!ok) {
        out.push_back(ZVText(record->text));
        return fnd::Value::array(std::move(out));
    }
    // From here on channel and tab are both non-null, as ok requires a tab and a tab requires the
    // channel.
    out.push_back(fnd::Value(channel->GetIsNew(tab)));
    out.push_back(fnd::Value(channel->GetTotalPages(tab)));
    out.push_back(fnd::Value(channel->GetTotalItems(tab)));
    out.push_back(ZVText(record->text));
    bool retina = qn_is_retina();
    int32_t displayType = channel->GetDisplayType(tab);
    // The movies come from the tab as it stands now, not from the record, which carries only the
    // index, page, result and file name.
    for (const ChannelMovie& movie : channel->GetChannelMovies(tab)) out.push_back(MovieArray(movie, displayType, retina));
    return fnd::Value::array(std::move(out));
}

// [0 channel index, 1 movie id, 2 poster URL, 3 file name, 4 page index, 5 index in page].
void ZVProtoCenter::reqChannelPoster(const fnd::Value& param) {
    TabRef ref = Tab(param.at(0).int_value());
    if (!ref.tab) return;
    // The page index sits at position 4 but is passed third, before the URL and file name.
    ref.channel->reqChannelPoster(ref.tab, param.at(1).int_value(), param.at(4).int_value(), param.at(2).text(),
                                  param.at(3).text(), param.at(5).int_value());
}

// [0 channel index, 1 result, 2 movie id, 3 local path, 4 page index, 5 index in page].
fnd::Value ZVProtoCenter::rspChannelPoster(const fnd::Value& payload) {
    std::unique_ptr<ChannelReqParams> record = ZVTakePayload<ChannelReqParams>(payload);
    if (!record) return fnd::Value();
    Array out;
    zv_assert::addObjectIfNotNil(out, fnd::Value(record->channelIndex));
    // Handed on as it is: for a poster this can be the HTTP layer's code, so 0 is not the success
    // test that it is for lists.
    zv_assert::addObjectIfNotNil(out, fnd::Value(record->result));
    zv_assert::addObjectIfNotNil(out, fnd::Value(record->movieId));
    zv_assert::addObjectIfNotNil(out, ZVText(record->text));
    zv_assert::addObjectIfNotNil(out, fnd::Value(record->page));
    zv_assert::addObjectIfNotNil(out, fnd::Value(record->indexInPage));
    return fnd::Value::array(std::move(out));
}

void ZVProtoCenter::cleanChannelTab(const fnd::Value& index) {
    TabRef ref = Tab(index.int_value());
    if (ref.tab) ref.channel->cleanChannelTab(ref.tab);
}

// The cache file name of a list selection (as reqChannelMovieList:); nil when it has none.
fnd::Value ZVProtoCenter::getSelectedFilterDescrition(const fnd::Value& param) {
    ListSelection s = ReadSelection(param);
    TabRef ref = Tab(s.index);
    if (!ref.tab) return fnd::Value();
    std::string name = ref.channel->getSelectedFilterDescription(ref.tab, s.options, s.page, s.order);
    // An empty name means that some part was unfit for a file name. Otherwise it is the kind of
    // name a list answer carries, at position 6 on success or 3 on failure, so the two can be
    // compared.
    return name.empty() ? fnd::Value() : ZVText(name);
}
