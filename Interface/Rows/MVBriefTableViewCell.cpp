/*
 * Builds and drives a row whose text is either cut to a number of lines or shown whole.
 * setCellWithBrief stores the text, works out its line count from the measured height and picks
 * one of the two states; toggleShowAll later switches between them. Each state shows or hides the
 * show-all label, rewrites the constants of the height and bottom constraints and then calls
 * heightToFit, so the outlets have to be connected before a text is given.
 */
#include "Interface/Rows/MVBriefTableViewCell.h"

#include "Base/QBAdditions/QBLabelAdditions.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Rows/MVRowsLayout.h"

namespace {

std::vector<ui::ViewRef> buildBriefTableViewCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVBriefTableViewCell>(44);
    const auto& content = cell->contentView();
    auto brief = MVRowsLayout::briefLabel(MVBriefTableViewCell::kFontSize);
    auto showAll = label(14, MVRowsLayout::kShowAllColor);
    add(content, brief);
    add(content, showAll);
    pin(brief, A::Top, content, A::Top, MVRowsLayout::kTopMargin);
    pin(brief, A::Left, content, A::Left, kMargin);
    pin(brief, A::Right, content, A::Right, -kMargin);
    // The 0 is a placeholder: showAllText and showPartText put the real height here once a text is
    // set.
    auto height = fix(brief, A::Height, 0);
    auto showAllTop = pin(showAll, A::Top, brief, A::Bottom, MVRowsLayout::kShowAllGap);
    pin(showAll, A::Left, content, A::Left, kMargin);
    // The content ends below the brief, not below the show-all label, so a hidden label takes no
    // room. In the collapsed state this constant must grow to make space for the label.
    auto bottom = pin(content, A::Bottom, brief, A::Bottom, MVBriefTableViewCell::kBottomMargin);
    context.connectOutlet(*cell, "briefLabel", brief);
    context.connectOutlet(*cell, "showAllLabel", showAll);
    context.connectOutlet(*cell, "showAllLabelTopCt", showAllTop);
    context.connectOutlet(*cell, "briefLabelHeightCt", height);
    context.connectOutlet(*cell, "briefLabelBottomCt", bottom);
    return {cell};
}

} // namespace

std::shared_ptr<MVBriefTableViewCell> MVBriefTableViewCell::cell() {
    return MVCellLayout::load<MVBriefTableViewCell>(kClassName, buildBriefTableViewCellLayout);
}

MVBriefTableViewCell::MVBriefTableViewCell() {
    bindOutlet("briefLabel", briefLabel_);
    bindOutlet("showAllLabel", showAllLabel_);
    bindOutlet("showAllLabelTopCt", showAllLabelTopCt_);
    bindOutlet("briefLabelHeightCt", briefLabelHeightCt_);
    bindOutlet("briefLabelBottomCt", briefLabelBottomCt_);
}

void MVBriefTableViewCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVBriefTableViewCell::buildUI() {
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    setSeparatorsHidden(true);
    if (showAllLabel_)
        showAllLabel_->setText(MVRowsLayout::showAllText());
    showLinesCount_ = 5;
}

double MVBriefTableViewCell::briefHeight() const {
    // The width comes from the screen and not from the label's frame, so the text can be measured
    // before the row is laid out.
    return UILabelQBAdditions::calculateHeightWithText(briefLabel_ ? briefLabel_->text() : std::string(),
                                                       ui::Font::systemFontOfSize(kFontSize),
                                                       ui::Screen::main().size().width - 30);
}

void MVBriefTableViewCell::setCellWithBrief(const std::string& brief) {
    if (!briefLabel_)
        return;
    briefLabel_->setText(brief);
    allLinesCount_ = MVRowsLayout::linesInHeight(briefHeight(), briefLabel_->font());
    // The comparison is strict: with the default limit a text of exactly 5 lines is shown whole,
    // while one of 7 lines is cut to 5.
    if (showLinesCount_ < allLinesCount_)
        showPartText();
    else
        showAllText();
}

void MVBriefTableViewCell::showAllText() {
    if (showAllLabel_)
        showAllLabel_->setHidden(true);
    if (briefLabelHeightCt_)
        briefLabelHeightCt_->setConstant(briefHeight());
    if (briefLabelBottomCt_)
        briefLabelBottomCt_->setConstant(kBottomMargin);
    heightToFit();
}

void MVBriefTableViewCell::showPartText() {
    if (!briefLabel_ || !showAllLabel_)
        return;
    showAllLabel_->setHidden(false);
    if (briefLabelHeightCt_)
        briefLabelHeightCt_->setConstant(briefLabel_->font().lineHeight() * static_cast<double>(showLinesCount_));
    // Gap, one line of the show-all label, then the margin. With a label line of 17 points that is
    // 6 + 17 + 12 = 35, against 12 when the whole text is shown.
    if (briefLabelBottomCt_)
        briefLabelBottomCt_->setConstant((showAllLabelTopCt_ ? showAllLabelTopCt_->constant() : 0) +
                                         showAllLabel_->font().lineHeight() + kBottomMargin);
    heightToFit();
}

void MVBriefTableViewCell::toggleShowAll() {
    // Before the first text allLinesCount_ is 0, so this returns and isShowAll_ keeps its value.
    if (showLinesCount_ >= allLinesCount_)
        return;
    isShowAll_ = !isShowAll_;
    if (isShowAll_)
        showAllText();
    else
        showPartText();
}
