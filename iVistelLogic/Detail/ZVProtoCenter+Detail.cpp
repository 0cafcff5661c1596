// ZVProtoCenter(Detail): the detail page's door to the detail module (module
// 10). A screen draws a session id, requests the movie's detail, episode
// list, comments, similar movies and pictures for it, reads episodes,
// comments and similar movies back by index and removes the session.
// Requests for a session that is not listed do nothing, but for the detail
// and the episode list, which open it; gets without the module or the
// session give nil. The episode and related posters' answers also go to the
// player's guest, and the player's movie information only to it.
#include <memory>
#include <vector>

#include "QN/qnzv_log.h"
#include "host/foundation/ustring.h"
#include "iVistelLogic/Detail/CDetail.h"
#include "iVistelLogic/ProtoCenter/ZVArrayKits.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"

namespace {

using Array = fnd::Value::Array;

constexpr int32_t kNoPosition = 2147483647;

CDetail* Detail() { return ZVModule<CDetail>(MODULE_DETAIL); }

DetailSession* Session(int32_t sid) {
    CDetail* detail = Detail();
    return detail ? detail->FindSession(sid) : nullptr;
}

// The session's episode with that episode index (not position); null without.
const DetailEpisode* EpisodeByIndex(const DetailSession* session, int32_t index) {
    if (!session) return nullptr;
    for (const DetailEpisode& e : session->episodes)
        if (e.index == index) return &e;
    return nullptr;
}

const std::string& First(const std::vector<std::string>& list) {
    static const std::string empty;
    return list.empty() ? empty : list.front();
}

int32_t FirstPartId(const DetailEpisode& e) { return e.parts.empty() ? 0 : e.parts.front().id; }

// The episode's sub id: the first part's id, else its vid.
int32_t SubId(const DetailEpisode& e) { return FirstPartId(e) != 0 ? FirstPartId(e) : e.vid; }

// Array A (position 5 the first part's id) or B (that id, else the vid, else the movie id).
fnd::Value EpisodeArray(const DetailEpisode& e, int32_t lastField) {
    Array out;
    zv_assert::addObjectIfNotNil(out, fnd::Value(e.index));
    zv_assert::addObjectIfNotNil(out, ZVText(e.title));
    zv_assert::addObjectIfNotNil(out, ZVText(e.attract));
    zv_assert::addObjectIfNotNil(out, ZVText(e.label));
    zv_assert::addObjectIfNotNil(out, fnd::Value(e.chapterType));
    zv_assert::addObjectIfNotNil(out, fnd::Value(lastField));
    return fnd::Value::array(std::move(out));
}

// [0 sid, 1 episode index]: one dictionary per part, definition -> URL.
fnd::Value UrlList(const fnd::Value& param, bool play) {
    const DetailEpisode* e = EpisodeByIndex(Session(param.at(0).int_value()), param.at(1).int_value());
    if (!e) return fnd::Value();
    Array out;
    for (const DetailEpisodePart& part : e->parts) {
        fnd::Value::Dictionary urls;
        for (const auto& [level, url] : play ? part.playUrls : part.downloadUrls)
            urls.emplace(std::to_string(level), ZVText(url));
        out.push_back(fnd::Value::dictionary(std::move(urls)));
    }
    return fnd::Value::array(std::move(out));
}

// [0 sid, 1 result]: the head of every answer.
Array Head(const DetailReqParams& record) {
    Array out;
    zv_assert::addObjectIfNotNil(out, fnd::Value(record.sessionId));
    zv_assert::addObjectIfNotNil(out, fnd::Value(record.result));
    return out;
}

// A picture's answer: [0 sid, 1 result, 2 its number, 3 the local path], whatever the result.
fnd::Value PictureAnswer(const DetailReqParams& record, fnd::Value number) {
    Array out = Head(record);
    zv_assert::addObjectIfNotNil(out, std::move(number));
    zv_assert::addObjectIfNotNil(out, ZVText(record.filePath));
    return fnd::Value::array(std::move(out));
}

}  // namespace

void ZVProtoCenter::addDetailOps(Ops& ops) {
    ops.def("getDetailHandle:", &ZVProtoCenter::getDetailHandle);
    ops.def("getGeneratedSessionId:", &ZVProtoCenter::getGeneratedSessionId);
    ops.def("reqDetailInfos:", &ZVProtoCenter::reqDetailInfos);
    ops.def("reqDetailEpisodes:", &ZVProtoCenter::reqDetailEpisodes);
    ops.def("removeDetailSession:", &ZVProtoCenter::removeDetailSession);
    ops.def("rspDetailInfos:", &ZVProtoCenter::rspDetailInfos);
    ops.def("rspDetailEpisodes:", &ZVProtoCenter::rspDetailEpisodes);
    ops.def("getEpisodeData:", &ZVProtoCenter::getEpisodeData);
    ops.def("getEpisodeDataAtEpisodeIndex:", &ZVProtoCenter::getEpisodeDataAtEpisodeIndex);
    ops.def("getEpisodeIndexBySubid:", &ZVProtoCenter::getEpisodeIndexBySubid);
    ops.def("getEpisodeDataIndexInArray:", &ZVProtoCenter::getEpisodeDataIndexInArray);
    ops.def("getDetailEpisodeDownloadUrls:", &ZVProtoCenter::getDetailEpisodeDownloadUrls);
    ops.def("getDetailEpisodePlayUrls:", &ZVProtoCenter::getDetailEpisodePlayUrls);
    ops.def("getEpisodeDownloadParams:", &ZVProtoCenter::getEpisodeDownloadParams);
    ops.def("reqDetailComments:", &ZVProtoCenter::reqDetailComments);
    ops.def("reqDetailSimilar:", &ZVProtoCenter::reqDetailSimilar);
    ops.def("reqDetailRelatives:", &ZVProtoCenter::reqDetailRelatives);
    ops.def("reqDetailPoster:", &ZVProtoCenter::reqDetailPoster);
    ops.def("reqDetailSimilarPoster:", &ZVProtoCenter::reqDetailSimilarPoster);
    ops.def("reqDetailCommentPoster:", &ZVProtoCenter::reqDetailCommentPoster);
    ops.def("reqDetailEpisodePoster:", &ZVProtoCenter::reqDetailEpisodePoster);
    ops.def("reqDetailRelativePoster:", &ZVProtoCenter::reqDetailRelativePoster);
    ops.def("getCommentData:", &ZVProtoCenter::getCommentData);
    ops.def("getSimilarData:", &ZVProtoCenter::getSimilarData);
    ops.def("rspDetailComments:", &ZVProtoCenter::rspDetailComments);
    ops.def("rspDetailSimilar:", &ZVProtoCenter::rspDetailSimilar);
    ops.def("rspDetailRelatives:", &ZVProtoCenter::rspDetailRelatives);
    ops.def("rspDetailPoster:", &ZVProtoCenter::rspDetailPoster);
    ops.def("rspDetailSimilarsPoster:", &ZVProtoCenter::rspDetailSimilarsPoster);
    ops.def("rspDetailCommentsPoster:", &ZVProtoCenter::rspDetailCommentsPoster);
    ops.def("rspDetailEpisodePoster:", &ZVProtoCenter::rspDetailEpisodePoster);
    ops.def("rspDetailRelativePoster:", &ZVProtoCenter::rspDetailRelativePoster);
    ops.def("rspDetailGetMovieInfo:", &ZVProtoCenter::rspDetailGetMovieInfo);
}

// Does not load the module.
fnd::Value ZVProtoCenter::getDetailHandle(const fnd::Value&) {
    IMovieInfoHost* host = Detail();
    QNZV_LOG(PAGE_DETAIL, "detail handle:%s", fnd::Value(std::to_string(reinterpret_cast<uintptr_t>(host))));
    return ZVHandleValue<IMovieInfoHost>(host);
}

fnd::Value ZVProtoCenter::getGeneratedSessionId(const fnd::Value&) {
    CDetail* detail = Detail();
    return detail ? fnd::Value(detail->GetGeneratedSessionId()) : fnd::Value();
}

// [0 sid, 1 detail URL, 2 episodes-after-detail flag]; an existing session
// keeps the URL it was opened with.
void ZVProtoCenter::reqDetailInfos(const fnd::Value& param) {
    CDetail* detail = Detail();
    if (!detail) return;
    int32_t sid = param.at(0).int_value();
    DetailSession* session = detail->FindSession(sid);
    if (!session) {
        session = detail->CreateSession(param.at(1).text(), sid);
        detail->AddSession(session);
    }
    session->episodesAfterDetail = param.at(2).int_value();
    session->reqDetailInfos();
}

// [0 sid, 1 episode-list URL].
void ZVProtoCenter::reqDetailEpisodes(const fnd::Value& param) {
    CDetail* detail = Detail();
    if (!detail) return;
    int32_t sid = param.at(0).int_value();
    const std::string& url = param.at(1).text();
    DetailSession* session = detail->FindSession(sid);
    if (!session) {
        session = detail->CreateSession(url, sid);
        detail->AddSession(session);
    }
    session->reqDetailEpisodes(url, 0, -1, -1);
}

void ZVProtoCenter::removeDetailSession(const fnd::Value& sid) {
    if (CDetail* detail = Detail()) detail->RemoveDetailSession(sid.int_value());
}

// [0 sid, 1 result, then on success the 25 detail fields].
fnd::Value ZVProtoCenter::rspDetailInfos(const fnd::Value& payload) {
    std::unique_ptr<DetailReqParams> record = ZVTakePayload<DetailReqParams>(payload);
    if (!record) return fnd::Value();
    Array out;
    zv_assert::addObjectIfNotNil(out, fnd::Value(record->sessionId));
    zv_assert::addObjectIfNotNil(out, fnd::Value(record->result));
    const DetailSession* session = Session(record->sessionId);
    if (record->result != 0 || !session) return fnd::Value::array(std::move(out));
    const DetailInfo& d = session->info;
    const std::string& actor = First(d.actors);
    for (fnd::Value v : {fnd::Value(d.movieId), ZVText(d.title), ZVText(d.directorName), ZVText(First(d.directors)),
                         ZVText(d.year), ZVText(d.area), ZVText(First(d.tags)), fnd::Value(d.contentType),
                         fnd::Value(d.displayType), ZVText(d.versionInfo), fnd::Value(d.episodeCount),
                         fnd::Value(d.totalEpisodes), ZVText(d.actorName),
                         fnd::UString::from_utf8(actor) ? fnd::Value(actor) : fnd::Value("无"), ZVText(d.singIntro),
                         ZVText(d.intro), ZVText(d.text2), fnd::Value(d.extraInt1), ZVText(d.text3),
                         ZVText(d.text1), fnd::Value(d.downloadable), fnd::Value(d.copyright),
                         fnd::Value(d.finished), fnd::Value(d.trailer), fnd::Value(d.score)})
        zv_assert::addObjectIfNotNil(out, std::move(v));
    return fnd::Value::array(std::move(out));
}

// [0 sid, 1 result, then on success 2 episodes, 3 trailers and clips,
// 4 episode-list copyright, 5 title, 6 display type, 7 downloadable].
fnd::Value ZVProtoCenter::rspDetailEpisodes(const fnd::Value& payload) {
    std::unique_ptr<DetailReqParams> record = ZVTakePayload<DetailReqParams>(payload);
    if (!record) return fnd::Value();
    Array out;
    zv_assert::addObjectIfNotNil(out, fnd::Value(record->sessionId));
    zv_assert::addObjectIfNotNil(out, fnd::Value(record->result));
    const DetailSession* session = Session(record->sessionId);
    if (record->result != 0 || !session) return fnd::Value::array(std::move(out));
    int32_t clips = 0;
    for (const DetailEpisode& e : session->episodes)
        if (e.chapterType > 1) ++clips;
    const DetailInfo& d = session->info;
    zv_assert::addObjectIfNotNil(out, fnd::Value(static_cast<int32_t>(session->episodes.size())));
    zv_assert::addObjectIfNotNil(out, fnd::Value(clips));
    zv_assert::addObjectIfNotNil(out, fnd::Value(d.episodeListCopyright));
    zv_assert::addObjectIfNotNil(out, ZVText(d.title));
    zv_assert::addObjectIfNotNil(out, fnd::Value(d.displayType));
    zv_assert::addObjectIfNotNil(out, fnd::Value(d.downloadable));
    return fnd::Value::array(std::move(out));
}

// [0 sid, 1 position in the list]: array A.
fnd::Value ZVProtoCenter::getEpisodeData(const fnd::Value& param) {
    const DetailSession* session = Session(param.at(0).int_value());
    uint32_t position = param.at(1).uint_value();
    if (!session || position >= session->episodes.size()) return fnd::Value();
    const DetailEpisode& e = session->episodes[position];
    return EpisodeArray(e, FirstPartId(e));
}

// [0 sid, 1 episode index]: array B.
fnd::Value ZVProtoCenter::getEpisodeDataAtEpisodeIndex(const fnd::Value& param) {
    const DetailSession* session = Session(param.at(0).int_value());
    const DetailEpisode* e = EpisodeByIndex(session, param.at(1).int_value());
    if (!e) return fnd::Value();
    return EpisodeArray(*e, SubId(*e) != 0 ? SubId(*e) : session->info.movieId);
}

// [0 sid, 1 sub id]: the episode index of the first episode with that sub id.
fnd::Value ZVProtoCenter::getEpisodeIndexBySubid(const fnd::Value& param) {
    const DetailSession* session = Session(param.at(0).int_value());
    if (!session) return fnd::Value();
    int32_t subId = param.at(1).int_value();
    for (const DetailEpisode& e : session->episodes)
        if (SubId(e) == subId) return fnd::Value(e.index);
    return fnd::Value();
}

// [0 sid, 1 episode index]: [0 position, 1 and 2 the unset ints], or [2147483647].
fnd::Value ZVProtoCenter::getEpisodeDataIndexInArray(const fnd::Value& param) {
    const DetailSession* session = Session(param.at(0).int_value());
    int32_t index = param.at(1).int_value();
    if (session) {
        for (size_t i = 0; i < session->episodes.size(); ++i) {
            const DetailEpisode& e = session->episodes[i];
            if (e.index == index)
                return fnd::Value::array({fnd::Value(static_cast<int32_t>(i)), fnd::Value(e.unset1),
                                          fnd::Value(e.unset2)});
        }
    }
    return fnd::Value::array({fnd::Value(kNoPosition)});
}

fnd::Value ZVProtoCenter::getDetailEpisodeDownloadUrls(const fnd::Value& param) { return UrlList(param, false); }

fnd::Value ZVProtoCenter::getDetailEpisodePlayUrls(const fnd::Value& param) { return UrlList(param, true); }

// [0 sid, 1 episode index, 2 definition]: [0 movie title, 1 episode title,
// then each part's download URL of that definition, in part order].
fnd::Value ZVProtoCenter::getEpisodeDownloadParams(const fnd::Value& param) {
    const DetailSession* session = Session(param.at(0).int_value());
    const DetailEpisode* e = EpisodeByIndex(session, param.at(1).int_value());
    if (!e) return fnd::Value();
    int32_t definition = param.at(2).int_value();
    Array out;
    zv_assert::addObjectIfNotNil(out, ZVText(session->info.title));
    zv_assert::addObjectIfNotNil(out, ZVText(e->title));
    for (const DetailEpisodePart& part : e->parts) {
        auto it = part.downloadUrls.find(definition);
        if (it != part.downloadUrls.end()) zv_assert::addObjectIfNotNil(out, ZVText(it->second));
    }
    return fnd::Value::array(std::move(out));
}

void ZVProtoCenter::reqDetailComments(const fnd::Value& sid) {
    if (DetailSession* session = Session(sid.int_value())) session->reqDetailComments();
}

void ZVProtoCenter::reqDetailSimilar(const fnd::Value& sid) {
    if (DetailSession* session = Session(sid.int_value())) session->reqSimilarData(sid.int_value(), 0);
}

void ZVProtoCenter::reqDetailRelatives(const fnd::Value& sid) {
    if (DetailSession* session = Session(sid.int_value())) session->reqRelatives();
}

void ZVProtoCenter::reqDetailPoster(const fnd::Value& sid) {
    if (DetailSession* session = Session(sid.int_value())) session->reqDetailPoster();
}

// [0 sid, 1 movie id, 2 not read, 3 poster URL].
void ZVProtoCenter::reqDetailSimilarPoster(const fnd::Value& param) {
    int32_t sid = param.at(0).int_value();
    if (DetailSession* session = Session(sid)) session->reqSimilarPoster(sid, param.at(1).int_value(), param.at(3).text());
}

// [0 sid, 1 user id, 2 avatar URL].
void ZVProtoCenter::reqDetailCommentPoster(const fnd::Value& param) {
    int32_t sid = param.at(0).int_value();
    if (DetailSession* session = Session(sid))
        session->reqCommentPoster(sid, static_cast<int64_t>(param.at(1).int_value()), param.at(2).text());
}

// [0 sid, 1 position in the episode list].
void ZVProtoCenter::reqDetailEpisodePoster(const fnd::Value& param) {
    if (DetailSession* session = Session(param.at(0).int_value())) session->reqEpisodePoster(param.at(1).int_value());
}

// [0 sid, 1 movie id of the related movie].
void ZVProtoCenter::reqDetailRelativePoster(const fnd::Value& param) {
    if (DetailSession* session = Session(param.at(0).int_value())) session->reqRelativePoster(param.at(1).int_value());
}

// [0 sid, 1 comment index]: [0 first text, 1 content, 2 nickname, 3 time, 4 float, 5 avatar URL, 6 user id].
fnd::Value ZVProtoCenter::getCommentData(const fnd::Value& param) {
    CDetail* detail = Detail();
    const DetailSession* session = Session(param.at(0).int_value());
    if (!session) return fnd::Value();
    const std::vector<DetailComment>& comments = detail->GetSessionComments(session);
    uint32_t index = param.at(1).uint_value();
    if (index >= comments.size()) return fnd::Value();
    const DetailComment& c = comments[index];
    Array out;
    for (fnd::Value v : {ZVText(c.text1), ZVText(c.content), ZVText(c.nickname), ZVText(c.pubTime),
                         fnd::Value(c.number1), ZVText(c.avatarUrl), fnd::Value(static_cast<int64_t>(c.userId))})
        zv_assert::addObjectIfNotNil(out, std::move(v));
    return fnd::Value::array(std::move(out));
}

// [0 sid, 1 index]: [0 movie id, 1 movie type, 2 name, 3 score, 4 poster URL].
fnd::Value ZVProtoCenter::getSimilarData(const fnd::Value& param) {
    CDetail* detail = Detail();
    const DetailSession* session = Session(param.at(0).int_value());
    if (!session) return fnd::Value();
    const std::vector<DetailSimilar>& similars = detail->GetSessionSimilars(session);
    uint32_t index = param.at(1).uint_value();
    if (index >= similars.size()) return fnd::Value();
    const DetailSimilar& m = similars[index];
    Array out;
    for (fnd::Value v : {fnd::Value(m.movieId), fnd::Value(m.contentType), ZVText(m.title), fnd::Value(m.score),
                         ZVText(m.posterUrl)})
        zv_assert::addObjectIfNotNil(out, std::move(v));
    return fnd::Value::array(std::move(out));
}

// [0 sid, 1 result, then on success 2 the number of comments].
fnd::Value ZVProtoCenter::rspDetailComments(const fnd::Value& payload) {
    std::unique_ptr<DetailReqParams> record = ZVTakePayload<DetailReqParams>(payload);
    if (!record) return fnd::Value();
    Array out = Head(*record);
    const DetailSession* session = Session(record->sessionId);
    if (record->result == 0 && session)
        zv_assert::addObjectIfNotNil(out, fnd::Value(static_cast<int32_t>(session->comments.size())));
    return fnd::Value::array(std::move(out));
}

// [0 sid, 1 result, 2 the record's count, whatever the result].
fnd::Value ZVProtoCenter::rspDetailSimilar(const fnd::Value& payload) {
    std::unique_ptr<DetailReqParams> record = ZVTakePayload<DetailReqParams>(payload);
    if (!record) return fnd::Value();
    Array out = Head(*record);
    zv_assert::addObjectIfNotNil(out, fnd::Value(record->count));
    return fnd::Value::array(std::move(out));
}

// [0 sid, 1 result, then on success one [movie id, name, "", "", score] per related movie].
fnd::Value ZVProtoCenter::rspDetailRelatives(const fnd::Value& payload) {
    std::unique_ptr<DetailReqParams> record = ZVTakePayload<DetailReqParams>(payload);
    if (!record) return fnd::Value();
    Array out = Head(*record);
    DetailSession* session = Session(record->sessionId);
    if (record->result != 0 || !session) return fnd::Value::array(std::move(out));
    for (const DetailRelative& r : session->BuildRelativeList())
        zv_assert::addObjectIfNotNil(out, fnd::Value::array({fnd::Value(r.movieId), ZVText(r.title), ZVText(r.text1),
                                                             ZVText(r.text2), fnd::Value(r.score)}));
    return fnd::Value::array(std::move(out));
}

// [0 sid, 1 result, 2 local path].
fnd::Value ZVProtoCenter::rspDetailPoster(const fnd::Value& payload) {
    std::unique_ptr<DetailReqParams> record = ZVTakePayload<DetailReqParams>(payload);
    if (!record) return fnd::Value();
    Array out = Head(*record);
    zv_assert::addObjectIfNotNil(out, ZVText(record->filePath));
    return fnd::Value::array(std::move(out));
}

fnd::Value ZVProtoCenter::rspDetailSimilarsPoster(const fnd::Value& payload) {
    std::unique_ptr<DetailReqParams> record = ZVTakePayload<DetailReqParams>(payload);
    return record ? PictureAnswer(*record, fnd::Value(record->movieId)) : fnd::Value();
}

fnd::Value ZVProtoCenter::rspDetailCommentsPoster(const fnd::Value& payload) {
    std::unique_ptr<DetailReqParams> record = ZVTakePayload<DetailReqParams>(payload);
    return record ? PictureAnswer(*record, fnd::Value(record->userId)) : fnd::Value();
}

// [0 sid, 1 result, 2 position, 3 local path]; then the player's guest gets the record.
fnd::Value ZVProtoCenter::rspDetailEpisodePoster(const fnd::Value& payload) {
    std::unique_ptr<DetailReqParams> record = ZVTakePayload<DetailReqParams>(payload);
    if (!record) return fnd::Value();
    fnd::Value out = PictureAnswer(*record, fnd::Value(record->episodeIndex));
    if (CDetail* detail = Detail()) detail->RspEpisodePosterToGuest(record.get());
    return out;
}

// [0 sid, 1 result, 2 movie id, 3 local path]; then the player's guest gets the record.
fnd::Value ZVProtoCenter::rspDetailRelativePoster(const fnd::Value& payload) {
    std::unique_ptr<DetailReqParams> record = ZVTakePayload<DetailReqParams>(payload);
    if (!record) return fnd::Value();
    fnd::Value out = PictureAnswer(*record, fnd::Value(record->movieId));
    if (CDetail* detail = Detail()) detail->RspRelativePosterToGuest(record.get());
    return out;
}

// The player's movie information goes to its guest; observers get nil.
fnd::Value ZVProtoCenter::rspDetailGetMovieInfo(const fnd::Value& payload) {
    std::unique_ptr<DetailVodMovieInfo> record = ZVTakePayload<DetailVodMovieInfo>(payload);
    if (CDetail* detail = Detail()) detail->RspGetMovieInfoToGuest(record.get());
    return fnd::Value();
}
