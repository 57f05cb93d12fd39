/*
 * Shows one teacher as a grid tile and lets another module swap in its own tile. The grid asks
 * makeTeacherCell for a cell and later hands it to fillTeacherCell; both look at one shared maker
 * and filler pair, and fall back to this class while the pair is empty. A filled cell is wiped by
 * prepareForReuse, and layoutSubviews places the picture and the two lines from the current
 * bounds.
 */
#include "PeopleUI/MVFollowTeacherCell.h"

#include "Interface/Skin/MVPalette.h"
#include "platform/SharedInstances.h"
#include "ui/Font.h"

#include <algorithm>

namespace {

// Both functions are set or both are empty; setTeacherCell keeps it so, which lets making and
// filling test one each and still agree.
struct TeacherCell {
    MVFollowTeacherCell::Maker maker;
    MVFollowTeacherCell::Filler filler;
};

TeacherCell& teacherCell() {
    // Dropped between tests with the other shared instances.
    return *platform::Shared<TeacherCell>::get();
}

constexpr double kFollowTeacherCellNameFontSize = 14;
constexpr double kLabelFontSize = 12;
constexpr double kLineHeight = 18;

} // namespace

void MVFollowTeacherCell::setTeacherCell(Maker maker, Filler filler) {
    // Half a pair would make one kind of cell and fill another, so a single missing function
    // resets both.
    if (!maker || !filler) {
        teacherCell() = {};
        return;
    }
    teacherCell() = {std::move(maker), std::move(filler)};
}

std::shared_ptr<ui::CollectionViewCell> MVFollowTeacherCell::makeTeacherCell() {
    if (teacherCell().maker)
        return teacherCell().maker();
    return ui::View::create<MVFollowTeacherCell>();
}

void MVFollowTeacherCell::fillTeacherCell(ui::CollectionViewCell& cell, const std::shared_ptr<MVTeacherModel>& teacher,
                                          bool showCrown) {
    if (teacherCell().filler) {
        teacherCell().filler(cell, teacher, showCrown);
        return;
    }
    // The cast leaves a cell of a foreign class untouched, for example one made by a maker that
    // has since been removed.
    if (auto* own = dynamic_cast<MVFollowTeacherCell*>(&cell))
        own->setCellWithTeacher(teacher, showCrown);
}

MVFollowTeacherCell::MVFollowTeacherCell() {
    setBackgroundColor(ui::Color::whiteColor());
    const auto& content = contentView();
    avatarImageView_ = ui::View::create<MVAvatarImageView>();
    content->addSubview(avatarImageView_);
    nameLabel_ = ui::View::create<ui::Label>();
    nameLabel_->setFont(ui::Font::systemFontOfSize(kFollowTeacherCellNameFontSize));
    nameLabel_->setTextColor(MVPalette::kTextDark);
    nameLabel_->setTextAlignment(ui::TextAlignment::Center);
    content->addSubview(nameLabel_);
    labelLabel_ = ui::View::create<ui::Label>();
    labelLabel_->setFont(ui::Font::systemFontOfSize(kLabelFontSize));
    labelLabel_->setTextColor(MVPalette::kTextGray);
    labelLabel_->setTextAlignment(ui::TextAlignment::Center);
    content->addSubview(labelLabel_);
}

void MVFollowTeacherCell::setCellWithTeacher(const std::shared_ptr<MVTeacherModel>& teacher, bool showCrown) {
    // No teacher means a blank tile, not the previous teacher's data.
    if (!teacher) {
        prepareForReuse();
        return;
    }
    avatarImageView_->setAvatarUrl(teacher->avatarThumbUrl);
    avatarImageView_->setJackUrl(teacher->jackUrl());
    const auto hat = teacher->hatTypeImageUrl();
    // The hat needs both the caller's wish and a non-empty address; otherwise nullopt clears
    // whatever a reused cell showed.
    avatarImageView_->setHatUrl(showCrown && !hat.empty() ? std::optional<std::string>(hat) : std::nullopt);
    avatarImageView_->setStatus(teacher->status);
    nameLabel_->setText(teacher->nickname());
    labelLabel_->setText(teacher->label ? teacher->label->name.value_or("") : "");
    setNeedsLayout();
}

void MVFollowTeacherCell::prepareForReuse() {
    ui::CollectionViewCell::prepareForReuse();
    avatarImageView_->setAvatarUrl(std::nullopt);
    avatarImageView_->setJackUrl(std::nullopt);
    avatarImageView_->setHatUrl(std::nullopt);
    avatarImageView_->setStatus(0);
    nameLabel_->setText("");
    labelLabel_->setText("");
}

void MVFollowTeacherCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    // The picture takes the width, less room for the hat above and the two lines below.
    const double side = std::max(0.0, std::min(bounds.size.width * 0.7, bounds.size.height - 2 * kLineHeight - 24));
    // In 120 by 160 the side is min(84, 100) = 84, so the picture starts at x 18 and the lines at
    // y 102 and 120. In 120 by 120 the height decides: min(84, 60) = 60, and the second line ends
    // at 114. Very low cells stop at side 0, never negative.
    avatarImageView_->setFrame({(bounds.size.width - side) / 2, 14, side, side});
    nameLabel_->setFrame({4, 14 + side + 4, bounds.size.width - 8, kLineHeight});
    labelLabel_->setFrame({4, 14 + side + 4 + kLineHeight, bounds.size.width - 8, kLineHeight});
}
