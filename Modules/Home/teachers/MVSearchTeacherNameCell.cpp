/*
 * Builds and fills the row for a teacher found by name. The layout function creates the views and
 * connects them by outlet name to the fields bound in the constructor; awakeFromNib then adds the
 * row lines, and setCellWithTeacher fills the row each time it is used.
 */
#include "Discovery/MVSearchTeacherNameCell.h"

#include "Discovery/MVSearchHighlight.h"
#include "Discovery/MVSearchResultRowParts.h"

#include "Base/MVUtils.h"
#include "platform/Localized.h"

using namespace MVSearchResultRowParts;

namespace {

constexpr double kDurationFontSize = 13;

std::vector<ui::ViewRef> buildNameLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    auto cell = row<MVSearchTeacherNameCell>(MVSearchTeacherNameCell::kHeight);
    const auto& content = cell->contentView();
    auto avatar = addAvatar(content);
    auto name = addTextRight(content, avatar, MVSearchHighlight::kFontSize, MVPalette::kTextBody);
    auto duration = addTextRight(content, avatar, kDurationFontSize, kSubtitleColor);
    // The two labels meet around the middle: in a row of 64 the centre is 32, so the name ends at
    // 31 and the duration starts at 35.
    pin(name, A::Bottom, content, A::CenterY, -1);
    pin(duration, A::Top, content, A::CenterY, 3);
    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "nameLabel", name);
    context.connectOutlet(*cell, "durationLabel", duration);
    return {cell};
}

} // namespace

std::shared_ptr<MVSearchTeacherNameCell> MVSearchTeacherNameCell::cell() {
    return MVCellLayout::load<MVSearchTeacherNameCell>(kClassName, buildNameLayout);
}

// These names must equal those given to connectOutlet in buildNameLayout, or the field is not
// connected.
MVSearchTeacherNameCell::MVSearchTeacherNameCell() {
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("nameLabel", nameLabel_);
    bindOutlet("durationLabel", durationLabel_);
}

void MVSearchTeacherNameCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVSearchTeacherNameCell::buildUI() {
    showRowLines(*this);
}

// Every part is set on each call, also for a null teacher (0 hours, empty name), so a reused row
// keeps nothing of the one before.
void MVSearchTeacherNameCell::setCellWithTeacher(const std::shared_ptr<const MVTeacherModel>& teacher,
                                                 const std::string& keyword) {
    setPicture(avatarImageView_.get(), teacher.get());
    if (durationLabel_) {
        const std::string hours =
            MVUtils::durationByHourStringWithDuration(teacher ? static_cast<double>(teacher->duration) : 0);
        durationLabel_->setText(platform::fillPlaceholders(platform::localized("授课%@小时"), {hours}));
    }
    if (nameLabel_)
        nameLabel_->setAttributedText(MVSearchHighlight::highlightedText(teacher ? teacher->realname() : "", keyword));
}
