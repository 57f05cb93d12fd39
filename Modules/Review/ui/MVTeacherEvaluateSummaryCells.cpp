/*
 * Builds and fills the two rows that frame a ratings block: a header with score, count and a
 * button, and a footer with one button. Each cell() passes a builder function to the layout
 * loader; the builder lays out the views and connects them to the outlet names that the
 * constructor bound to the weak members. awakeFromNib then sets the look that never depends on
 * data, while the setCellWith methods write only what does, so they can be called again with new
 * numbers.
 */
#include "ReviewUI/MVTeacherEvaluateSummaryCells.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/MVPalette.h"
#include "platform/Localized.h"
#include "platform/LocalizedCount.h"
#include "platform/MainLoopChecker.h"
#include "ui/Screen.h"

#include <string>

namespace {

using A = ui::LayoutAttribute;
using namespace MVCellLayout;

// The cell holds its label and button only weakly, so once the local pointers here are gone it is
// the view tree that has to keep them alive.
std::vector<ui::ViewRef> buildSummaryHeader(ui::NibContext& context) {
    auto cell = row<MVTeacherEvaluateHeaderCell>(MVTeacherEvaluateHeaderCell::cellHeight());
    const auto& content = cell->contentView();
    auto title = label(14, kTitleColor);
    add(content, title);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::CenterY, content, A::CenterY);
    auto more = textButton(13, kSubtitleColor);
    add(content, more);
    // The offset is negative because it counts to the right: minus kMargin moves the button
    // inwards from the right edge.
    pin(more, A::Right, content, A::Right, -kMargin);
    pin(more, A::CenterY, content, A::CenterY);
    context.connectOutlet(*cell, "titlePreLabel", title);
    context.connectOutlet(*cell, "moreButton", more);
    return {cell};
}

std::vector<ui::ViewRef> buildSummaryFooter(ui::NibContext& context) {
    auto cell = row<MVTeacherEvaluateFooterCell>(MVTeacherEvaluateFooterCell::cellHeight());
    const auto& content = cell->contentView();
    auto all = textButton(14, kGreenColor);
    add(content, all);
    pin(all, A::CenterX, content, A::CenterX);
    pin(all, A::CenterY, content, A::CenterY);
    context.connectOutlet(*cell, "bnEvaluateShowAll", all);
    return {cell};
}

} // namespace

// ---- header

std::shared_ptr<MVTeacherEvaluateHeaderCell> MVTeacherEvaluateHeaderCell::cell() {
    MV_CHECK_MAIN_LOOP();
    return MVCellLayout::load<MVTeacherEvaluateHeaderCell>(kClassName, buildSummaryHeader);
}

double MVTeacherEvaluateHeaderCell::cellHeight() {
    MV_CHECK_MAIN_LOOP();
    return ui::Screen::main().isPad() ? 45 : 35;
}

// These strings must equal the ones connected in buildSummaryHeader; nothing else ties a member to
// its view.
MVTeacherEvaluateHeaderCell::MVTeacherEvaluateHeaderCell() {
    bindOutlet("titlePreLabel", titlePreLabel_);
    bindOutlet("moreButton", moreButton_);
}

void MVTeacherEvaluateHeaderCell::awakeFromNib() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::awakeFromNib();
    // The base class runs on every call, the setup below only on the first.
    if (built_)
        return;
    built_ = true;
    setContentViewNormalColor(MVPalette::kSectionBackground);
    setContentViewHighlightedColor(MVPalette::kSectionBackground);
    setEnableHighlighted(false);
    setSeparatorTopHidden(true);
    setSeparatorBottomHidden(true);
    if (auto more = moreButton())
        more->setTitle(platform::fillPlaceholders("%@ >", {platform::localized("详情")}), ui::ControlStateNormal);
}

void MVTeacherEvaluateHeaderCell::setCellWithScore(double score, int64_t evaluateCount) {
    MV_CHECK_MAIN_LOOP();
    // The count is used twice: as a number to look up the wording, and as text for the second
    // placeholder.
    if (auto title = titlePreLabel())
        title->setText(
            platform::fillPlaceholders(platform::localized("评价(%@分 / %@人评分)", evaluateCount),
                                       {MVUtils::scoreStringWithScore(score), std::to_string(evaluateCount)}));
    // Set in both directions, so a cell filled again recovers: 3 ratings hide the button, 4 show
    // it.
    if (auto more = moreButton())
        more->setHidden(evaluateCount < kMoreFrom);
}

// ---- footer

std::shared_ptr<MVTeacherEvaluateFooterCell> MVTeacherEvaluateFooterCell::cell() {
    MV_CHECK_MAIN_LOOP();
    return MVCellLayout::load<MVTeacherEvaluateFooterCell>(kClassName, buildSummaryFooter);
}

MVTeacherEvaluateFooterCell::MVTeacherEvaluateFooterCell() {
    bindOutlet("bnEvaluateShowAll", bnEvaluateShowAll_);
}

void MVTeacherEvaluateFooterCell::awakeFromNib() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::awakeFromNib();
    if (built_)
        return;
    built_ = true;
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    setEnableHighlighted(false);
    setSeparatorTopHidden(true);
    setSeparatorBottomHidden(true);
}

// The count is written as given, so 0 still produces a title with 0 in it.
void MVTeacherEvaluateFooterCell::setCellWithEvaluateCount(int64_t evaluateCount) {
    MV_CHECK_MAIN_LOOP();
    if (auto all = bnEvaluateShowAll())
        all->setTitle(platform::fillPlaceholders(platform::localized("查看%@条评价"), {std::to_string(evaluateCount)}),
                      ui::ControlStateNormal);
}
