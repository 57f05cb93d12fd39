/*
 * Builds and fills the row for a teacher found by introduction: an avatar and one label, connected
 * by outlet name, with row lines added on waking. The text shown can differ from the full
 * introduction, as it is first fitted to the keyword.
 */
#include "Discovery/MVSearchTeacherSignCell.h"

#include "Discovery/MVSearchHighlight.h"
#include "Discovery/MVSearchResultRowParts.h"

using namespace MVSearchResultRowParts;

namespace {

std::vector<ui::ViewRef> buildSignLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    auto cell = row<MVSearchTeacherSignCell>(MVSearchTeacherSignCell::kHeight);
    const auto& content = cell->contentView();
    auto avatar = addAvatar(content);
    auto sign = addTextRight(content, avatar, MVSearchHighlight::kFontSize, MVPalette::kTextBody);
    // Centred, so one line or two sit evenly in the row.
    pin(sign, A::CenterY, content, A::CenterY);
    // Two lines, so that a match brought forward still shows in the row.
    sign->setNumberOfLines(2);
    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "signLabel", sign);
    return {cell};
}

} // namespace

std::shared_ptr<MVSearchTeacherSignCell> MVSearchTeacherSignCell::cell() {
    return MVCellLayout::load<MVSearchTeacherSignCell>(kClassName, buildSignLayout);
}

// The names must match the connectOutlet calls in buildSignLayout.
MVSearchTeacherSignCell::MVSearchTeacherSignCell() {
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("signLabel", signLabel_);
}

void MVSearchTeacherSignCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVSearchTeacherSignCell::buildUI() {
    showRowLines(*this);
}

void MVSearchTeacherSignCell::setCellWithTeacher(const std::shared_ptr<const MVTeacherModel>& teacher,
                                                 const std::string& keyword) {
    // Comes before the label check, so the picture is set even without a label.
    setPicture(avatarImageView_.get(), teacher.get());
    if (!signLabel_)
        return;
    // A null teacher or a missing introduction gives empty text. The mark below uses the match
    // returned here rather than the keyword, so that text and mark come from the same call.
    auto shown = MVSearchHighlight::shownSign(teacher ? teacher->sign.value_or("") : "", keyword);
    signLabel_->setAttributedText(MVSearchHighlight::highlightedText(shown.text, shown.match));
}
