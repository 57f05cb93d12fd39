/*
 * Shows a collapsible text beside a title column that stays closed until the title's text changes.
 * The row observes its title label and opens the column by setting two constraint constants, which
 * briefHeight also reads to find the width left for the text. setCellWithBrief measures with the
 * constants in force at that moment, so the title should be given before the text. Both display
 * states work through constraint constants alone and finish with heightToFit.
 */
#include "Interface/Rows/MVTitleBriefTableViewCell.h"

#include "Base/QBAdditions/QBLabelAdditions.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Rows/MVRowsLayout.h"

namespace {

std::vector<ui::ViewRef> buildTitleBriefTableViewCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVTitleBriefTableViewCell>(44);
    const auto& content = cell->contentView();
    auto title = label(15, kDetailColor);
    // Clipping lets the zero width hide the title completely; the show-all label below is hidden
    // in the same way by a zero height.
    title->setClipsToBounds(true);
    auto brief = MVRowsLayout::briefLabel(15);
    auto showAll = label(14, MVRowsLayout::kShowAllColor);
    showAll->setClipsToBounds(true);
    add(content, title);
    add(content, brief);
    add(content, showAll);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::Top, content, A::Top, MVRowsLayout::kTopMargin);
    // Width and leading both start at 0, so the brief begins at the left margin as if there were
    // no title.
    auto titleWidth = fix(title, A::Width, 0);
    auto leading = pin(brief, A::Left, title, A::Right, 0);
    pin(brief, A::Right, content, A::Right, -kMargin);
    pin(brief, A::Top, content, A::Top, MVRowsLayout::kTopMargin);
    auto height = fix(brief, A::Height, 0);
    auto bottom = pin(showAll, A::Top, brief, A::Bottom, 0);
    pin(showAll, A::Left, brief, A::Left);
    auto showAllHeight = fix(showAll, A::Height, 0);
    // The row's height is the chain margin, brief, gap, show-all label, margin; the title is not
    // part of it. With lines of 18 and 17 points a collapsed row is 12 + 5 * 18 + 8 + 17 + 12 =
    // 139, and a whole text of 7 lines gives 12 + 126 + 0 + 0 + 12 = 150.
    pin(content, A::Bottom, showAll, A::Bottom, MVRowsLayout::kTopMargin);
    context.connectOutlet(*cell, "titleLabel", title);
    context.connectOutlet(*cell, "briefLabel", brief);
    context.connectOutlet(*cell, "showAllLabel", showAll);
    context.connectOutlet(*cell, "titleLabelWidthCt", titleWidth);
    context.connectOutlet(*cell, "briefLabelLeadingCt", leading);
    context.connectOutlet(*cell, "briefLabelHeightCt", height);
    context.connectOutlet(*cell, "briefLabelBottomCt", bottom);
    context.connectOutlet(*cell, "showAllLabelHeightCt", showAllHeight);
    return {cell};
}

} // namespace

std::shared_ptr<MVTitleBriefTableViewCell> MVTitleBriefTableViewCell::cell() {
    return MVCellLayout::load<MVTitleBriefTableViewCell>(kClassName, buildTitleBriefTableViewCellLayout);
}

MVTitleBriefTableViewCell::MVTitleBriefTableViewCell() {
    bindOutlet("titleLabel", titleLabel_);
    bindOutlet("briefLabel", briefLabel_);
    bindOutlet("showAllLabel", showAllLabel_);
    bindOutlet("titleLabelWidthCt", titleLabelWidthCt_);
    bindOutlet("briefLabelLeadingCt", briefLabelLeadingCt_);
    bindOutlet("briefLabelHeightCt", briefLabelHeightCt_);
    bindOutlet("briefLabelBottomCt", briefLabelBottomCt_);
    bindOutlet("showAllLabelHeightCt", showAllLabelHeightCt_);
}

MVTitleBriefTableViewCell::~MVTitleBriefTableViewCell() {
    // Removes the observer only if buildUI added it, as the label may live on in other hands.
    if (isObserving_ && titleLabel_)
        titleLabel_->removeObserver(*this, "text");
}

void MVTitleBriefTableViewCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVTitleBriefTableViewCell::buildUI() {
    setSeparatorsHidden(true);
    setEnableHighlighted(false);
    if (showAllLabel_)
        showAllLabel_->setText(MVRowsLayout::showAllText());
    showLinesCount_ = 5;
    // The column is closed before the observer is added below; from then on a text change opens
    // it.
    setConstant(titleLabelWidthCt_, 0);
    setConstant(briefLabelLeadingCt_, 0);
    if (titleLabel_ && !isObserving_) {
        titleLabel_->addObserver(*this, "text", platform::KeyValueObservingOptionNew);
        isObserving_ = true;
    }
}

void MVTitleBriefTableViewCell::setConstant(const ui::LayoutConstraintRef& constraint, double constant) {
    if (constraint)
        constraint->setConstant(constant);
}

// Any change of the title's text opens the column; the new value is not looked at. Only the
// constants change here, and the brief's height is not measured again.
void MVTitleBriefTableViewCell::observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable*,
                                                       const platform::KeyValueChange&, void*) {
    if (keyPath != "text")
        return;
    setConstant(titleLabelWidthCt_, kTitleWidth);
    setConstant(briefLabelLeadingCt_, kBriefLeading);
}

double MVTitleBriefTableViewCell::briefHeight() const {
    if (!briefLabel_)
        return 0;
    // Built from the constants and not from frames, so it is right before layout has run. An open
    // column takes 30 + 15 = 45 points from the text's width.
    double width = ui::Screen::main().size().width - MVCellLayout::kMargin -
                   (titleLabelWidthCt_ ? titleLabelWidthCt_->constant() : 0) -
                   (briefLabelLeadingCt_ ? briefLabelLeadingCt_->constant() : 0) - MVCellLayout::kMargin;
    return UILabelQBAdditions::calculateHeightWithText(briefLabel_->text(), briefLabel_->font(), width);
}

void MVTitleBriefTableViewCell::setCellWithBrief(const std::string& brief) {
    // An equal text returns before anything is measured, so a reload with the same text leaves an
    // expanded row expanded.
    if (!briefLabel_ || brief == briefLabel_->text())
        return;
    briefLabel_->setText(brief);
    allLinesCount_ = MVRowsLayout::linesInHeight(briefHeight(), briefLabel_->font());
    // A text that just fills the limit counts as fitting and is shown whole.
    if (showLinesCount_ < allLinesCount_)
        showPartText();
    else
        showAllText();
}

// The show-all label is folded to zero height with no gap instead of being hidden, because the
// content's bottom hangs from it.
void MVTitleBriefTableViewCell::showAllText() {
    setConstant(briefLabelBottomCt_, 0);
    setConstant(showAllLabelHeightCt_, 0);
    setConstant(briefLabelHeightCt_, briefHeight());
    heightToFit();
}

void MVTitleBriefTableViewCell::showPartText() {
    if (!briefLabel_ || !showAllLabel_)
        return;
    setConstant(briefLabelBottomCt_, kShowAllGap);
    setConstant(showAllLabelHeightCt_, showAllLabel_->font().lineHeight());
    setConstant(briefLabelHeightCt_, briefLabel_->font().lineHeight() * static_cast<double>(showLinesCount_));
    // Comes after the constants, since the row's height follows from them.
    heightToFit();
}

void MVTitleBriefTableViewCell::toggleShowAll() {
    // Also returns before the first text, when the line count is still 0.
    if (showLinesCount_ >= allLinesCount_)
        return;
    isShowAll_ = !isShowAll_;
    if (isShowAll_)
        showAllText();
    else
        showPartText();
}
