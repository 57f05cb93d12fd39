/*
 * Builds a fixed set of avatar views once, in the constructor, and reuses them: filling the row
 * only changes pictures, statuses and visibility. Each avatar carries its slot index as its tag. A
 * tap climbs from the avatar to the row, which passes that tag to its delegate.
 */
#include "CallUI/MVCallRecentTeachersCell.h"

#include "People/MVTeacherModel.h"

#include "ui/Screen.h"

using ui::anchor;
using ui::LayoutAttribute;

namespace {

// A screen 750 points wide gives 750 / 375 = 2, so a 50 point avatar becomes 100 points wide. The
// constraints take this value once, when the row is built.
double recentTeachersScale() {
    return ui::Screen::main().size().width / MVCallRecentTeachersCell::kDesignWidth;
}

} // namespace

MVCallRecentTeachersCell::MVCallRecentTeachersCell() {
    buildUI();
}

void MVCallRecentTeachersCell::buildUI() {
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(true);
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    auto content = contentView();
    const double scale = recentTeachersScale();
    std::vector<std::shared_ptr<ui::LayoutConstraint>> constraints;
    std::shared_ptr<MVAvatarImageView> previous;
    for (long slot = 0; slot < kSlots; ++slot) {
        auto avatar = ui::View::create<MVAvatarImageView>();
        avatar->setTranslatesAutoresizingMaskIntoConstraints(false);
        avatar->setTag(slot);
        content->addSubview(avatar);
        // The row is still being made here, so the tap finds it through the slot's ancestors.
        avatar->addTarget([](ui::GestureRecognizer& tap) {
            // The handler captures nothing, so an avatar's own callback does not keep the avatar
            // or the row alive.
            auto* view = tap.view();
            auto tapped = view ? std::dynamic_pointer_cast<MVAvatarImageView>(view->shared_from_this()) : nullptr;
            for (auto up = tapped ? tapped->superview() : nullptr; up; up = up->superview())
                if (auto row = std::dynamic_pointer_cast<MVCallRecentTeachersCell>(up)) {
                    row->avatarImageViewClicked(*tapped);
                    return;
                }
        });
        // At scale 1 the left edges fall at 20, 90, 160, 230 and 300, so the last avatar ends at
        // 350 and leaves 25 points of the 375.
        auto spacing = previous ? anchor(avatar, LayoutAttribute::Left)
                                      .equalTo(anchor(previous, LayoutAttribute::Right), kDesignSpacing * scale)
                                : anchor(avatar, LayoutAttribute::Left)
                                      .equalTo(anchor(content, LayoutAttribute::Left), kDesignSpacing * scale);
        itemSpacingCt_.push_back(spacing);
        constraints.push_back(spacing);
        if (previous) {
            constraints.push_back(
                anchor(avatar, LayoutAttribute::Width).equalTo(anchor(previous, LayoutAttribute::Width), 0));
        } else {
            // Only the first avatar has a constant width. The others copy their left neighbour and
            // each height copies its width, so changing this one constant resizes the whole row.
            auto width = anchor(avatar, LayoutAttribute::Width).equalToConstant(kDesignAvatarWidth * scale);
            avatarImageViewWidthCt_ = width;
            constraints.push_back(width);
        }
        constraints.push_back(
            anchor(avatar, LayoutAttribute::Height).equalTo(anchor(avatar, LayoutAttribute::Width), 0));
        constraints.push_back(
            anchor(avatar, LayoutAttribute::CenterY).equalTo(anchor(content, LayoutAttribute::CenterY), 0));
        avatarImageViews_.push_back(avatar);
        previous = avatar;
    }
    ui::LayoutConstraint::activateConstraints(constraints);
}

void MVCallRecentTeachersCell::setCellWithTeachers(const std::vector<std::shared_ptr<MVTeacherModel>>& teachers) {
    for (long slot = 0; slot < kSlots; ++slot) {
        const auto& avatar = avatarImageViews_[static_cast<size_t>(slot)];
        // With three teachers, slots 3 and 4 get null and are hidden. A null entry inside the list
        // hides its slot too, and teachers past the last slot are ignored.
        const auto* teacher =
            slot < static_cast<long>(teachers.size()) ? teachers[static_cast<size_t>(slot)].get() : nullptr;
        if (!teacher) {
            avatar->setHidden(true);
            continue;
        }
        avatar->setAvatarUrl(teacher->avatarThumbUrl);
        avatar->setStatus(teacher->status);
        // An earlier fill may have hidden this reused slot.
        avatar->setHidden(false);
    }
}

void MVCallRecentTeachersCell::avatarImageViewClicked(const MVAvatarImageView& slot) {
    // The delegate is held weakly, so a tap after it has gone does nothing.
    if (auto delegate = delegate_.lock())
        delegate->avatarClickedAtCell(*this, slot.tag());
}

double MVCallRecentTeachersCell::cellHeight() {
    return recentTeachersScale() * kDesignHeight;
}
