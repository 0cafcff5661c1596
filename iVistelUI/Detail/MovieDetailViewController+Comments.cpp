// The page's comments tab and similar-movies grid: the lists read row by
// row once their counts arrive, the placeholders of an empty or unloaded
// list, avatars and posters asked for as their rows show, and a similar
// movie's tap, which turns the page into that movie's page.
#include <cstdio>
#include <optional>

#include "QN/QNFramework.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layer.h"
#include "host/ui/layout.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI/Common/MovieData.h"
#include "iVistelUI/Detail/DetailCommentData.h"
#include "iVistelUI/Detail/MovieDetailViewController.h"

namespace {

using fnd::Value;

constexpr const char* kCommentCellIdentifier = "comment_cell";
// These tags must match those in the MovieCommentCell layout, as the cell's views are found by tag
// alone. The similar-movie cell reuses the same numbers for other views, which works because each
// lookup starts from one cell.
enum CommentTag { kUserName = 100, kTime = 101, kAvatar = 102, kContent = 103 };
enum SimilarTag { kPoster = 100, kName = 101, kScore = 102, kSeenMark = 103 };

std::shared_ptr<ui::Label> TipLabel(const ui::Rect& frame, const char* text) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(fnd::UString(text));
    label->setTextColor(ui::Color::gray());
    label->setFont(ui::Font::system(15));
    label->setTextAlignment(ui::TextAlignment::center);
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

// Loads the layout without an owner and takes its first top-level object. The result is null when
// the layout does not load, is empty or starts with an object of another type, so callers check it
// before use.
template <class T>
std::shared_ptr<T> FirstOfLayout(const char* name) {
    std::optional<std::vector<fnd::Ref>> objects = ui::loadLayout(name, nullptr);
    return objects && !objects->empty() ? std::dynamic_pointer_cast<T>(objects->front()) : nullptr;
}

// The file an avatar or poster reply of that session names, with its picture;
// none for another session, a failure or a file that does not load.
struct RepliedPicture {
    fnd::OptionalText path;
    std::shared_ptr<ui::Image> image;
};
// Both picture replies share one order: session at 0, result at 1 with 0 for success, the user's
// or movie's id at 2 and the file path at 3. The callers read the id themselves, as its width
// differs.
std::optional<RepliedPicture> PictureOfReply(const Value& info, int sessionId) {
    if (info.at(0).int_value() != sessionId || info.at(1).int_value() != 0) return std::nullopt;
    RepliedPicture picture{fnd::optional_text(info.at(3)), nullptr};
    if (!fnd::is_empty_text(picture.path)) picture.image = ui::Image::imageWithContentsOfFile(picture.path->utf8());
    if (!picture.image) return std::nullopt;
    return picture;
}

// A cell that has no label under the tag is left as it is, so a changed layout loses a text but
// does not crash.
void SetText(ui::View& cell, int tag, const fnd::OptionalText& text) {
    if (auto* label = dynamic_cast<ui::Label*>(cell.viewWithTag(tag))) label->setText(text);
}

}  // namespace

void MovieDetailViewController::reqDetailComments() { qn_protoCallReq("reqDetailComments:", Value(_sessionId)); }

void MovieDetailViewController::reqDetailSimilar() { qn_protoCallReq("reqDetailSimilar:", Value(_sessionId)); }

// The picture of a row: the one kept, else the file at path when it loads (then kept).
std::shared_ptr<ui::Image> MovieDetailViewController::loadedPicture(const fnd::OptionalText& path,
                                                                   std::shared_ptr<ui::Image>& kept) const {
    // A file that does not load leaves kept null, so the next showing of the row tries again.
    // Since kept is a reference to the row's own field, callers can test that field afterwards to
    // see whether a picture is there.
    if (!kept && !fnd::is_empty_text(path)) kept = ui::Image::imageWithContentsOfFile(path->utf8());
    return kept;
}

// Comments -------------------------------------------------------------------------------

void MovieDetailViewController::rspDetailComments(const Value& info) {
    if (!isOwnSession(info) || !isViewLoaded()) return;
    // A failed reply keeps the rows of an earlier one. The new rows are gathered aside and moved
    // in at the end, so the table's source is not half filled.
    if (info.at(1).int_value() == 0) {
        std::vector<std::shared_ptr<DetailCommentData>> rows;
        const int count = info.at(2).int_value();
        // The reply brings just the count; each row is then fetched by its index. Rows that cannot
        // be read are skipped, so with a count of 10 and one bad row the table has 9, and a later
        // position need not equal the library's index.
        for (int i = 0; i < count; ++i)
            if (auto row = DetailCommentData::detailCommentDataInfo(
                    qn_protoCallReq("getCommentData:", Value::array({Value(_sessionId), Value(i)}))))
                rows.push_back(std::move(row));
        _commentData = std::move(rows);
    }
    // Set on failure too: the reload below then shows the "no comment" picture instead of the
    // loading text when there are no rows.
    _commentsLoaded = true;
    commentView->reloadData();
}

void MovieDetailViewController::rspDetailCommentsPoster(const Value& info) {
    std::optional<RepliedPicture> avatar = PictureOfReply(info, _sessionId);
    if (!avatar || !isViewLoaded()) return;
    const int64_t user = info.at(2).int64_value();
    std::vector<ui::IndexPath> rows;
    // One user may have written several comments, so the search goes on after a match and gives
    // each of them the same picture.
    for (size_t i = 0; i < _commentData.size(); ++i) {
        DetailCommentData& row = *_commentData[i];
        if (row.useid != user) continue;
        row.thumbnailPath = avatar->path;
        row.thumbnailImage = avatar->image;
        rows.push_back(ui::IndexPath{0, int(i)});
    }
    // Reloading the changed rows runs tableViewCellForRowAtIndexPath again, which now finds the
    // picture stored in the row.
    if (!rows.empty()) commentView->reloadRowsAtIndexPaths(rows, ui::TableViewRowAnimation::none);
}

void MovieDetailViewController::initNoCommentLabel() {
    if (noCommentTipLabel) return;
    noCommentTipLabel = TipLabel(commentView->bounds(), "正在加载评论……");
    commentView->addSubview(noCommentTipLabel);
}

void MovieDetailViewController::initNoCommentImageView() {
    if (noCommentImageView) return;
    noCommentImageView = std::make_shared<ui::ImageView>(qn_imageNamed("detail_no_comment"));
    const ui::Rect bounds = commentView->bounds();
    // Centres the 163 by 125 picture: in bounds 463 wide and starting at 0, its left edge is at
    // 150.
    noCommentImageView->setFrame(ui::Rect(bounds.origin.x + (bounds.size.width - 163) / 2,
                                          bounds.origin.y + (bounds.size.height - 125) / 2, 163, 125));
    commentView->addSubview(noCommentImageView);
}

// Besides counting, this switches the placeholders, so each reloadData also brings them up to
// date. Before a reply the loading label shows, after an empty one the picture, and with rows
// neither. Both are made when first needed, hence the null checks on the one being hidden.
int MovieDetailViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    const int count = int(_commentData.size());
    if (count > 0) {
        if (noCommentTipLabel) noCommentTipLabel->setHidden(true);
        if (noCommentImageView) noCommentImageView->setHidden(true);
        commentView->setSeparatorColor(ui::Color::clear());
        return count;
    }
    commentView->setSeparatorColor(std::nullopt);
    if (!_commentsLoaded) {
        initNoCommentLabel();
        noCommentTipLabel->setHidden(false);
        if (noCommentImageView) noCommentImageView->setHidden(true);
    } else {
        initNoCommentImageView();
        noCommentImageView->setHidden(false);
        if (noCommentTipLabel) noCommentTipLabel->setHidden(true);
    }
    return 0;
}

std::shared_ptr<ui::TableViewCell> MovieDetailViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                            ui::IndexPath path) {
    // A reused cell still holds another comment's content, so the texts, the height and the avatar
    // are all set anew below. The avatar gets the default picture when it has none of its own.
    std::shared_ptr<ui::TableViewCell> cell = table.dequeueReusableCellWithIdentifier(kCommentCellIdentifier);
    if (!cell) cell = FirstOfLayout<ui::TableViewCell>("MovieCommentCell");
    if (!cell || path.row < 0 || size_t(path.row) >= _commentData.size()) return cell;
    DetailCommentData& row = *_commentData[size_t(path.row)];
    SetText(*cell, kUserName, row.usename);
    SetText(*cell, kTime, row.commenttime);
    SetText(*cell, kContent, row.commentcontent);
    // The layout's height suits one fixed text. tableViewHeightForRowAtIndexPath works out the row
    // from the same comment text, so the two heights have to change together.
    if (ui::View* content = cell->viewWithTag(kContent)) setHeight(content, detailCommentTextHeight(row.commentcontent));
    if (auto* avatar = dynamic_cast<ui::ImageView*>(cell->viewWithTag(kAvatar))) {
        std::shared_ptr<ui::Image> image = loadedPicture(row.thumbnailPath, row.thumbnailImage);
        avatar->setImage(image ? image : qn_imageNamed("detail_comment_head_icon_default"));
    }
    // This must follow loadedPicture, which may just have filled thumbnailImage from the file.
    // While there is no picture the request goes out each time the row is shown, and
    // rspDetailCommentsPoster handles the answer.
    if (!row.thumbnailImage && !fnd::is_empty_text(row.thumbnailUrl))
        qn_protoCallReq("reqDetailCommentPoster:",
                        Value::array({Value(_sessionId), Value(int32_t(row.useid)), fnd::text_value(row.thumbnailUrl)}));
    return cell;
}

std::optional<float> MovieDetailViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    // The height may be asked for a row that is no longer in the list; it then gets the minimum
    // instead of an out-of-range read.
    if (path.row < 0 || size_t(path.row) >= _commentData.size()) return kDetailCommentRowMinimum;
    return detailCommentRowHeight(_commentData[size_t(path.row)]->commentcontent);
}

// Similar movies ----------------------------------------------------------------------------

void MovieDetailViewController::rspDetailSimilar(const Value& info) {
    if (!isViewLoaded()) return;
    showLoading(false);
    if (!isOwnSession(info)) return;
    // As with the comments, a failed reply leaves the former list in place, and the grid is
    // reloaded in both cases.
    if (info.at(1).int_value() == 0) {
        std::vector<std::shared_ptr<DetailSimilarData>> rows;
        const int count = info.at(2).int_value();
        // Lets the row's builder ask whether a movie has a bookmark without knowing this page.
        auto bookmark = [this](int movieId) { return isMovieHasBookmark(movieId); };
        for (int i = 0; i < count; ++i)
            if (auto row = DetailSimilarData::detailSimilarDataInfo(
                    qn_protoCallReq("getSimilarData:", Value::array({Value(_sessionId), Value(i)})), bookmark))
                rows.push_back(std::move(row));
        _similarData = std::move(rows);
    }
    similarGridView->reloadData();
}

void MovieDetailViewController::rspDetailSimilarsPoster(const Value& info) {
    std::optional<RepliedPicture> poster = PictureOfReply(info, _sessionId);
    if (!poster || !isViewLoaded()) return;
    const int movieId = info.at(2).int_value();
    for (size_t i = 0; i < _similarData.size(); ++i) {
        DetailSimilarData& row = *_similarData[i];
        if (row.movieid != movieId) continue;
        row.thumbnailPath = poster->path;
        row.thumbnailImage = poster->image;
        // The list is flat and the grid is not: with 4 columns, for example, position 6 is row 1,
        // column 2. Matching goes on after a hit, so a movie listed twice gets its poster in both
        // cells.
        similarGridView->reloadCellForRow(int(i) / kSimilarColumns, int(i) % kSimilarColumns);
    }
}

void MovieDetailViewController::initNoSimilarLabel() {
    if (!noSimilarTipLabel) noSimilarTipLabel = TipLabel(similarGridView->bounds(), "暂无相关影片");
    // The label is kept once made. The superview check adds it again after a removal, but not
    // twice.
    if (!noSimilarTipLabel->superview()) similarGridView->addSubview(noSimilarTipLabel);
}

std::shared_ptr<ui::View> MovieDetailViewController::similarCell(int row, int column, std::shared_ptr<ui::View> cell) {
    if (!cell) cell = FirstOfLayout<ui::View>("SimilarMovie");
    // The cast also covers a negative index, which becomes a huge size_t and fails the range
    // check. Cells past the last movie are returned without new content.
    const size_t position = size_t(getSimilarViewIndex(row, column));
    if (!cell || position >= _similarData.size()) return cell;
    DetailSimilarData& movie = *_similarData[position];
    SetText(*cell, kName, movie.moviename);
    // The buffer has room for ordinary scores, and snprintf cuts a longer text at its size instead
    // of writing past it.
    char score[32];
    std::snprintf(score, sizeof score, "%0.1f", double(movie.score));
    SetText(*cell, kScore, fnd::UString(score));
    if (ui::View* seen = cell->viewWithTag(kSeenMark)) seen->setHidden(true);
    if (auto* poster = dynamic_cast<ui::ImageView*>(cell->viewWithTag(kPoster))) {
        poster->layer().setCornerRadius(2);
        poster->setClipsToBounds(true);
        std::shared_ptr<ui::Image> image = loadedPicture(movie.thumbnailPath, movie.thumbnailImage);
        // The default poster goes to the image view but not into the movie's row. thumbnailImage
        // therefore stays null, and the request below is still made.
        if (!image) {
            // One default picture is loaded on first need and shared by the cells that lack a
            // poster.
            if (!defaultSimilarPoster) defaultSimilarPoster = qn_imageNamed("default_poster_177_236");
            image = defaultSimilarPoster;
        }
        poster->setImage(image);
    }
    // The movie's type is sent along with its id; rspDetailSimilarsPoster finds the row again by
    // the id alone.
    if (!movie.thumbnailImage && !fnd::is_empty_text(movie.thumbnailUrl))
        qn_protoCallReq("reqDetailSimilarPoster:", Value::array({Value(_sessionId), Value(movie.movieid),
                                                                 Value(movie.movietype),
                                                                 fnd::text_value(movie.thumbnailUrl)}));
    return cell;
}

// The ids name the movie the page showed and the chosen one; the movie is the page's own after the switch.
void MovieDetailViewController::reportSimilarClick(int oldMovieId, int chosenMovieId) {
    ReportManager::sharedInstance()->reportClick(kReportPageDetail,
                                                 Value::array({Value(oldMovieId), Value(chosenMovieId)}),
                                                 Value(std::to_string(chosenMovieId)), Value("similar_movie"));
}
