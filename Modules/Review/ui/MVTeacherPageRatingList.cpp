/*
 * Feeds a teacher page its rating rows, summary header and show-all footer from one
 * MVEvaluateListModel. The install function wraps the shared list maker, so requests for the two
 * rating kinds create a list here and other kinds go to the earlier maker. Once load has filled
 * the model, cells, heights and arguments are all looked up by index through evaluateAt. Drawn and
 * measured rows use the same cell class, and its height sum has to stay in step with its layout.
 */
#include "ReviewUI/MVTeacherPageRatingList.h"

#include "ReviewUI/MVReviewStyle.h"
#include "ReviewUI/MVTeacherEvaluateSummaryCells.h"
#include "ReviewUI/MVTeacherOrCourseRateDetailViewController.h"

#include "Base/MVUtils.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Interface/Cell/MVHeaderTitleTableViewCell.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "ui/Font.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <utility>

MVTeacherPageRatingCell::MVTeacherPageRatingCell() {
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    setEnableHighlighted(false);
    setSeparatorTopHidden(true);
    setSeparatorBottomHidden(true);
    nameLabel_ = ui::View::create<ui::Label>();
    nameLabel_->setFont(ui::Font::systemFontOfSize(14));
    nameLabel_->setTextColor(MVReviewStyle::kCategoryName);
    contentView()->addSubview(nameLabel_);
    durationLabel_ = ui::View::create<ui::Label>();
    durationLabel_->setFont(ui::Font::systemFontOfSize(12));
    durationLabel_->setTextColor(MVReviewStyle::kHint);
    contentView()->addSubview(durationLabel_);
    contentLabel_ = ui::View::create<ui::Label>();
    contentLabel_->setFont(ui::Font::systemFontOfSize(14));
    contentLabel_->setTextColor(MVReviewStyle::kCallFacts);
    // Zero lifts the line limit, so a long comment wraps and the row grows with it.
    contentLabel_->setNumberOfLines(0);
    contentView()->addSubview(contentLabel_);
    starView_ = ui::View::create<MVStarView>(ui::Rect{0, 0, kStarWidth, kStarHeight});
    contentView()->addSubview(starView_);
}

// Every field is written on each call, with blanks and a zero score for a null rating, because the
// list's measuring cell is refilled for one row after another and must not keep the last row's
// text.
void MVTeacherPageRatingCell::setCellWithEvaluate(const std::shared_ptr<MVEvaluateModel>& evaluate) {
    MV_CHECK_MAIN_LOOP();
    nameLabel_->setText(evaluate && evaluate->user ? evaluate->user->nickname() : std::string());
    durationLabel_->setText(evaluate ? evaluate->durationString() : std::string());
    contentLabel_->setText(evaluate ? evaluate->text.value_or("") : std::string());
    starView_->setScore(evaluate ? static_cast<double>(evaluate->score) : 0);
    setNeedsLayout();
}

// Adds up the vertical positions used in layoutSubviews: 12 above, a 20 high name line, 6 and the
// text if there is any, and 12 below. A row without a comment is 44 high; one whose text measures
// 34 is 12 + 20 + 6 + 34 + 12 = 84. Fill the cell first, since the text is read from the label.
double MVTeacherPageRatingCell::heightWithWidth(double width) const {
    MV_CHECK_MAIN_LOOP();
    const double textWidth = std::max(0.0, width - 2 * kMargin);
    const double text =
        contentLabel_->text().empty() ? 0 : std::ceil(contentLabel_->sizeThatFits({textWidth, 0}).height);
    return 12 + 20 + (text > 0 ? 6 + text : 0) + 12;
}

// Places the top line from right to left, so the name gets what the stars and duration leave over.
// At width 375 the stars start at 282; a duration 40 wide starts at 232, and the name gets 232 -
// 10 - 15 = 207.
void MVTeacherPageRatingCell::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    const double durationWidth = std::ceil(durationLabel_->sizeThatFits({0, 0}).width);
    // Top 15 with height 14 puts the centre at 22, the same as that of the 20 high labels starting
    // at 12.
    starView_->setFrame({width - kMargin - kStarWidth, 15, kStarWidth, kStarHeight});
    durationLabel_->setFrame({starView_->frame().minX() - 10 - durationWidth, 12, durationWidth, 20});
    nameLabel_->setFrame({kMargin, 12, std::max(0.0, durationLabel_->frame().minX() - 10 - kMargin), 20});
    const double textWidth = std::max(0.0, width - 2 * kMargin);
    // 38 is the 12 + 20 + 6 counted in heightWithWidth; change both together or the text will no
    // longer fit its row.
    contentLabel_->setFrame({kMargin, 38, textWidth, std::ceil(contentLabel_->sizeThatFits({textWidth, 0}).height)});
}

MVTeacherPageRatingList::MVTeacherPageRatingList(int64_t teacherId, int64_t limit, int64_t courseId)
    : listModel_(MVEvaluateListModel::initWithUserId(teacherId, courseId)) {
    listModel_->setLimit(limit);
}

void MVTeacherPageRatingList::install() {
    MV_CHECK_MAIN_LOOP();
    auto& services = MVTeacherPageServices::shared();
    // The earlier maker is copied before the slot is overwritten, because the new one falls back
    // on it. Reading the slot from inside the lambda would make it call itself without end.
    auto previous = services.listMaker;
    services.listMaker = [previous](MVTeacherPageListKind kind,
                                    int64_t teacherId) -> std::shared_ptr<MVTeacherPageList> {
        if (kind == MVTeacherPageListKind::ratingsPreview)
            return std::make_shared<MVTeacherPageRatingList>(teacherId, kPreviewSize);
        if (kind == MVTeacherPageListKind::allRatings)
            return std::make_shared<MVTeacherPageRatingList>(teacherId, 0);
        // Without an earlier maker the other kinds get null.
        return previous ? previous(kind, teacherId) : nullptr;
    };
}

size_t MVTeacherPageRatingList::count() const {
    MV_CHECK_MAIN_LOOP();
    return listModel_->list().size();
}

bool MVTeacherPageRatingList::hasMore() const {
    MV_CHECK_MAIN_LOOP();
    return listModel_->hasMore();
}

void MVTeacherPageRatingList::load(bool firstPage, Done done) {
    MV_CHECK_MAIN_LOOP();
    // Both callbacks hold their own copy of done, which may be empty. An error without a message
    // reports an empty string, so the flag is what tells success from failure.
    listModel_->getListAtFirst(
        firstPage,
        [done] {
            if (done)
                done(true, "");
        },
        [done](const QBError& error) {
            if (done)
                done(false, error.errMessage.value_or(""));
        });
}

// Gives null for an index past the end or an item of another type. Callers rely on that: the cell
// then shows blanks and argumentsAt returns an empty object.
std::shared_ptr<MVEvaluateModel> MVTeacherPageRatingList::evaluateAt(size_t index) const {
    const auto& items = listModel_->list();
    return index < items.size() ? std::dynamic_pointer_cast<MVEvaluateModel>(items[index]) : nullptr;
}

std::shared_ptr<ui::TableViewCell> MVTeacherPageRatingList::cellAt(ui::TableView& /*tableView*/, size_t index) {
    MV_CHECK_MAIN_LOOP();
    // A new cell is made for each call; the table's own reuse is not used.
    auto cell = ui::View::create<MVTeacherPageRatingCell>();
    cell->setCellWithEvaluate(evaluateAt(index));
    return cell;
}

double MVTeacherPageRatingList::heightAt(size_t index) {
    MV_CHECK_MAIN_LOOP();
    // One cell is created on first use and kept only for measuring, so asking for many heights
    // does not build a cell for each row.
    if (!templateCell_)
        templateCell_ = ui::View::create<MVTeacherPageRatingCell>();
    templateCell_->setCellWithEvaluate(evaluateAt(index));
    // The height is worked out for a row as wide as the screen, not from the table's width.
    return templateCell_->heightWithWidth(ui::Screen::main().size().width);
}

nlohmann::json MVTeacherPageRatingList::argumentsAt(size_t index) const {
    MV_CHECK_MAIN_LOOP();
    auto evaluate = evaluateAt(index);
    return evaluate ? nlohmann::json{{"order_id", evaluate->evaluateId}} : nlohmann::json::object();
}

std::shared_ptr<ui::TableViewCell> MVTeacherPageRatingList::summaryCellWithScore(double score, int64_t evaluateCount) {
    MV_CHECK_MAIN_LOOP();
    auto cell = MVTeacherEvaluateHeaderCell::cell();
    cell->setCellWithScore(score, evaluateCount);
    return cell;
}

double MVTeacherPageRatingList::summaryHeight() const {
    MV_CHECK_MAIN_LOOP();
    return MVTeacherEvaluateHeaderCell::cellHeight();
}

std::shared_ptr<ui::TableViewCell> MVTeacherPageRatingList::showAllCellWithCount(int64_t evaluateCount,
                                                                                 std::function<void()> showAll) {
    MV_CHECK_MAIN_LOOP();
    auto cell = MVTeacherEvaluateFooterCell::cell();
    cell->setCellWithEvaluateCount(evaluateCount);
    // The button keeps the callback for as long as it keeps the action, and an empty callback
    // makes the tap do nothing.
    if (auto button = cell->bnEvaluateShowAll())
        button->addAction(
            [showAll = std::move(showAll)](ui::Control&, const ui::Event*) {
                if (showAll)
                    showAll();
            },
            ui::ControlEventTouchUpInside);
    return cell;
}

double MVTeacherPageRatingList::showAllHeight() const {
    MV_CHECK_MAIN_LOOP();
    return MVTeacherEvaluateFooterCell::cellHeight();
}

std::shared_ptr<ui::ViewController>
MVTeacherPageRatingList::allItemsScreen(const std::shared_ptr<MVTeacherModel>& teacher) {
    MV_CHECK_MAIN_LOOP();
    // Hands over this list's own model instead of a new one, so the detail screen starts from the
    // same list object.
    return MVTeacherOrCourseRateDetailViewController::initWithTeacher(teacher, listModel_);
}
