/*
 * Lays out and fills what the teacher search rows have in common. A row builds its avatar first,
 * hangs its labels to the right of it, and later hands over a teacher to fill the pictures.
 */
#pragma once

// The layout pieces and fill-ins the teacher search rows share.

#include "People/MVTeacherModel.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/ImageView/MVAvatarImageView.h"

#include <memory>
#include <optional>

namespace MVSearchResultRowParts {

inline constexpr double kAvatarSide = 44;
inline constexpr double kGap = 10;

using A = ui::LayoutAttribute;

inline std::shared_ptr<MVAvatarImageView> addAvatar(const std::shared_ptr<ui::View>& content) {
    using namespace MVCellLayout;
    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, kAvatarSide, kAvatarSide});
    add(content, avatar);
    pin(avatar, A::Left, content, A::Left, kMargin);
    pin(avatar, A::CenterY, content, A::CenterY);
    fix(avatar, A::Width, kAvatarSide);
    fix(avatar, A::Height, kAvatarSide);
    return avatar;
}

// Fixes only the left and right edges, so the caller still has to place the label vertically. With
// both edges held, a long text is cut at its tail instead of running past the margin.
inline std::shared_ptr<ui::Label> addTextRight(const std::shared_ptr<ui::View>& content,
                                               const std::shared_ptr<ui::View>& of, double fontSize, ui::Color color) {
    using namespace MVCellLayout;
    auto text = label(fontSize, color);
    text->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    add(content, text);
    pin(text, A::Left, of, A::Right, kGap);
    pin(text, A::Right, content, A::Right, -kMargin);
    return text;
}

inline void showRowLines(QBTableViewCell& cell) {
    cell.setSeparatorTopHidden(true);
    cell.setSeparatorMiddleHidden(true);
    cell.setSeparatorBottomHidden(false);
}

inline void setPicture(MVAvatarImageView* avatar, const MVTeacherModel* teacher) {
    if (!avatar)
        return;
    // Without a teacher both URLs are set to none rather than left alone, so a reused row does not
    // keep the previous teacher's.
    avatar->setAvatarUrl(teacher ? teacher->avatarThumbUrl : std::nullopt);
    avatar->setJackUrl(teacher ? teacher->jackUrl() : std::nullopt);
}

} // namespace MVSearchResultRowParts
