/*
 * Builds and fills the row for one group in the search and hot lists. The layout function creates
 * the views in code and connects them to the cell by outlet name, standing in for a nib; the
 * constructor has already bound those names to the members. After that, setCellWithChatGroupBrief
 * only writes content into the views, so a row can be reused for group after group.
 */
#include "ChatGroupUI/MVChatGroupSearchCell.h"

#include "ChatGroupUI/MVChatGroupStyle.h"

#include "Interface/Cell/MVCellLayout.h"
#include "platform/Localized.h"

#include <string>

namespace {

using A = ui::LayoutAttribute;

// In points. Together with cellHeight the avatar keeps 10 points above and below on both devices:
// (65 - 45) / 2 on a phone and (75 - 55) / 2 on a pad.
constexpr double kSearchAvatarSide = 45;
constexpr double kSearchAvatarSidePad = 55;
constexpr double kSearchGap = 10;
constexpr double kSearchNameFontSize = 16;
constexpr double kSearchDetailFontSize = 13;

std::vector<ui::ViewRef> buildSearchLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    auto cell = row<MVChatGroupSearchCell>(MVChatGroupSearchCell::cellHeight());
    const auto& content = cell->contentView();
    const double side = byIdiom(kSearchAvatarSide, kSearchAvatarSidePad);
    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, side, side});
    add(content, avatar);
    pin(avatar, A::Left, content, A::Left, kMargin);
    pin(avatar, A::CenterY, content, A::CenterY);
    fix(avatar, A::Width, side);
    fix(avatar, A::Height, side);
    auto name = label(kSearchNameFontSize, MVChatGroupStyle::kGroupName);
    name->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    add(content, name);
    pin(name, A::Left, avatar, A::Right, kSearchGap);
    // The two lines of text hang on the row's centre rather than on each other: the name ends 2
    // points above it and the introduction starts 4 below, a gap of 6 at either row height.
    pin(name, A::Bottom, content, A::CenterY, -2);
    auto num = label(kSearchDetailFontSize, MVChatGroupStyle::kGroupDetail);
    add(content, num);
    // The count keeps its place at the right edge; a long name gives way before it.
    pin(num, A::Right, content, A::Right, -kMargin);
    pin(num, A::CenterY, name, A::CenterY);
    pin(name, A::Right, num, A::Left, -4);
    auto sign = label(kSearchDetailFontSize, MVChatGroupStyle::kGroupDetail);
    sign->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    add(content, sign);
    pin(sign, A::Left, avatar, A::Right, kSearchGap);
    pin(sign, A::Right, content, A::Right, -kMargin);
    pin(sign, A::Top, content, A::CenterY, 4);
    // These names must match the ones bound in the constructor letter for letter, as the strings
    // are the only link between a view and its member.
    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "nameLabel", name);
    context.connectOutlet(*cell, "contentLabel", sign);
    context.connectOutlet(*cell, "numLabel", num);
    return {cell};
}

} // namespace

std::shared_ptr<MVChatGroupSearchCell> MVChatGroupSearchCell::cell() {
    return MVCellLayout::load<MVChatGroupSearchCell>(kClassName, buildSearchLayout);
}

double MVChatGroupSearchCell::cellHeight() {
    return MVCellLayout::byIdiom(65, 75);
}

// Binding belongs in the constructor because the layout function connects the outlets as soon as
// the cell exists.
MVChatGroupSearchCell::MVChatGroupSearchCell() {
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("nameLabel", nameLabel_);
    bindOutlet("contentLabel", contentLabel_);
    bindOutlet("numLabel", numLabel_);
}

void MVChatGroupSearchCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    // A line under every row, none above.
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(false);
    setSeparatorBottomHidden(false);
}

// A null brief blanks the texts and the avatar and shows a count of 0, so a reused row keeps
// nothing of its former group. Each view is checked first, since an outlet that was not connected
// stays null.
void MVChatGroupSearchCell::setCellWithChatGroupBrief(const std::shared_ptr<const MVChatGroupBriefModel>& brief) {
    if (avatarImageView_)
        avatarImageView_->setAvatarUrl(brief ? std::optional<std::string>(brief->avatarThumbUrl) : std::nullopt);
    if (nameLabel_)
        nameLabel_->setText(brief ? brief->name : std::string());
    if (contentLabel_)
        contentLabel_->setText(brief ? brief->sign : std::string());
    if (numLabel_)
        numLabel_->setText("(" + std::to_string(brief ? brief->memberCount : 0) + platform::localized("人_Group") +
                           ")");
}
