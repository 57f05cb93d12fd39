/*
 * Shows a teacher's tags in a table cell, folded behind a "more" marker when they take too many
 * lines. shownLabels() decides which tags appear, and both the fill and the height calculation go
 * through it, so a row's height matches its content if both get the same tags and flag. Taps come
 * back from the labels view and are passed to a weakly held delegate.
 */
#include "PeopleUI/MVTeacherLabelsCell.h"

#include "platform/SharedFrom.h"
#include "ui/Screen.h"

namespace {

double screenWidth() {
    return ui::Screen::main().bounds().size.width;
}

} // namespace

std::shared_ptr<MVTeacherLabelsCell> MVTeacherLabelsCell::cell() {
    auto cell = ui::View::create<MVTeacherLabelsCell>();
    cell->buildUI();
    return cell;
}

MVTeacherLabelsCell::MVTeacherLabelsCell() : MVTableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
    labelsView_ = ui::View::create<MVUserLabelsView>();
    contentView()->addSubview(labelsView_);
}

void MVTeacherLabelsCell::buildUI() {
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    setSeparatorsHidden(true);
    // Needs an owning pointer to the cell, so it cannot move into the constructor.
    labelsView_->setDelegate(sharedFrom(this));
}

bool MVTeacherLabelsCell::canShowAllWithLabels(const Labels& labels) {
    // Up to two lines count as fitting.
    return MVUserLabelsView::numberOfLinesWithLabels(labels, screenWidth()) < 3;
}

MVTeacherLabelsCell::Labels MVTeacherLabelsCell::shownLabels(const Labels& labels, bool isShowAll) {
    Labels shown = labels;
    if (isShowAll || canShowAllWithLabels(labels))
        return shown;
    shown.pop_back();
    shown.push_back(moreLabel());
    // Stops at the marker alone: a first tag too wide to share a line with it must not empty the row.
    while (shown.size() > 1 && MVUserLabelsView::numberOfLinesWithLabels(shown, screenWidth()) > kFoldedLines)
        shown.erase(shown.end() - 2);
    return shown;
}

void MVTeacherLabelsCell::setCellWithLabels(const Labels& labels,
                                            const std::shared_ptr<MVTeacherLabelsCellDelegate>& delegate,
                                            bool isShowAll) {
    delegate_ = delegate;
    labels_ = labels;
    currectLabels_ = shownLabels(labels, isShowAll);
    labelsView_->setViewWithLabels(currectLabels_, screenWidth());
    setNeedsLayout();
}

double MVTeacherLabelsCell::cellHeightWithLabels(const Labels& labels, bool isShowAll) {
    // The 10 above and 20 below are the 30 points that layoutSubviews() takes off again.
    return MVUserLabelsView::viewHeightWithLabels(shownLabels(labels, isShowAll), screenWidth()) + 10 + 20;
}

void MVTeacherLabelsCell::labelClickedAtView(MVUserLabelsView&, const std::shared_ptr<MVUserLabelModel>& userLabel) {
    auto delegate = delegate_.lock();
    if (!delegate || !userLabel)
        return;
    // An empty ID marks the "more" marker, so a tag without one also asks to show all.
    if (!userLabel->labelID.value_or("").empty())
        delegate->labelClickedAtCell(*this, userLabel);
    else
        delegate->showAllClickedAtCell(*this);
}

void MVTeacherLabelsCell::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    labelsView_->setFrame({0, 10, bounds.size.width, std::max(0.0, bounds.size.height - 30)});
}
