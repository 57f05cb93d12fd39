/*
 * Builds, sizes and fills the small live tile: a cover with a state tag on it, then a title line
 * and a count line. A builder creates the parts and hands them over through named outlets, which
 * the constructor binds to the members. Filling sets the content and asks for layout; layout
 * places the parts from the content view's bounds and the width of the tag's current text.
 */
#include "LiveUI/MVLiveCollectionViewCell.h"

#include "LiveUI/MVLiveCell.h"
#include "LiveUI/MVLiveStyle.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"

namespace {

constexpr double kSpacing = 15;
constexpr double kTagHeight = 18;

// Parts are added from back to front, so the veil lies over the cover and the tag's text over its
// background. The outlet names must match the ones bound in the constructor letter for letter.
std::vector<ui::ViewRef> buildLiveTile(ui::NibContext& context) {
    using namespace MVCellLayout;
    const auto size = MVLiveCollectionViewCell::cellSize();
    auto cell = std::make_shared<MVLiveCollectionViewCell>();
    cell->setFrame({0, 0, size.width, size.height});
    const auto& content = cell->contentView();
    auto cover = ui::View::create<MVImageView>();
    cover->setContentMode(ui::ContentMode::ScaleAspectFill);
    cover->setBackgroundColor(MVLiveStyle::kCover);
    auto mask = ui::View::create<ui::View>();
    mask->setBackgroundColor(MVLiveStyle::kCoverVeil);
    auto stateImage = ui::View::create<ui::ImageView>();
    auto state = label(11, ui::Color::whiteColor());
    auto name = label(13, kTitleColor);
    auto num = label(11, kDetailColor);
    for (const auto& view : std::vector<ui::ViewRef>{cover, mask, stateImage, state, name, num})
        content->addSubview(view);
    context.connectOutlet(*cell, "coverImageView", cover);
    context.connectOutlet(*cell, "coverMaskView", mask);
    context.connectOutlet(*cell, "stateImageView", stateImage);
    context.connectOutlet(*cell, "stateLabel", state);
    context.connectOutlet(*cell, "nameLabel", name);
    context.connectOutlet(*cell, "numLabel", num);
    return {cell};
}

} // namespace

std::shared_ptr<MVLiveCollectionViewCell> MVLiveCollectionViewCell::cell() {
    return MVCellLayout::load<MVLiveCollectionViewCell>(kClassName, buildLiveTile);
}

double MVLiveCollectionViewCell::cellSpacing() {
    return kSpacing;
}

ui::Size MVLiveCollectionViewCell::cellSize() {
    const double screenWidth = ui::Screen::main().size().width;
    // The outer edges count as gaps too: two columns have three, three columns have four. A
    // 375-point phone gives (375 − 45) ÷ 2 = 165 wide and 114 high, a 768-point pad 236 wide and
    // about 163 high.
    const double width =
        ui::Screen::main().isPad() ? (screenWidth - 4 * kSpacing) / 3 : (screenWidth - 3 * kSpacing) / 2;
    return {width, width * 114 / 165};
}

MVLiveCollectionViewCell::MVLiveCollectionViewCell() {
    bindOutlet("coverImageView", coverImageView_);
    bindOutlet("coverMaskView", coverMaskView_);
    bindOutlet("stateImageView", stateImageView_);
    bindOutlet("stateLabel", stateLabel_);
    bindOutlet("nameLabel", nameLabel_);
    bindOutlet("numLabel", numLabel_);
}

void MVLiveCollectionViewCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    // The text lines keep fixed heights and the cover takes the rest: 114 − 22 − 18 = 74. Below 40
    // points the cover shrinks to zero instead of going negative.
    const double coverHeight = std::max(0.0, bounds.height() - kNameHeight - kNumHeight);
    const ui::Rect coverFrame{0, 0, bounds.width(), coverHeight};
    if (coverImageView_)
        coverImageView_->setFrame(coverFrame);
    if (coverMaskView_)
        coverMaskView_->setFrame(coverFrame);
    if (stateLabel_) {
        // The background reaches 6 points past the text on both sides: a text 30 wide spans 12 to
        // 42, its background 6 to 48.
        const auto fitted = stateLabel_->sizeThatFits({bounds.width(), kTagHeight});
        stateLabel_->setFrame({12, 6, fitted.width, kTagHeight});
        if (stateImageView_)
            stateImageView_->setFrame({6, 6, fitted.width + 12, kTagHeight});
    }
    if (nameLabel_)
        nameLabel_->setFrame({0, coverHeight, bounds.width(), kNameHeight});
    if (numLabel_)
        numLabel_->setFrame({0, coverHeight + kNameHeight, bounds.width(), kNumHeight});
}

void MVLiveCollectionViewCell::setCellWithLive(const std::shared_ptr<MVLiveModel>& live, bool isPlayBackList) {
    if (!live)
        return;
    if (stateImageView_)
        stateImageView_->setHidden(isPlayBackList);
    if (stateLabel_)
        stateLabel_->setHidden(isPlayBackList);
    // The veil shares the cover's frame, so it needs the same rounding or its corners would stick
    // out.
    for (const auto& view : {std::static_pointer_cast<ui::View>(coverImageView_), coverMaskView_}) {
        if (!view)
            continue;
        view->layer().setCornerRadius(kCoverCorner);
        view->setClipsToBounds(true);
    }
    if (coverImageView_)
        coverImageView_->setImageUrl(live->coverURLString);
    const auto tag = MVLiveCell::stateTagOfLive(*live, true);
    if (stateLabel_) {
        stateLabel_->setText(tag.text);
        stateLabel_->setTextColor(tag.color);
    }
    if (stateImageView_)
        stateImageView_->setImage(MVLiveCell::stateTagImage(tag.image));
    if (numLabel_)
        numLabel_->setText(MVLiveCell::countTextOfLive(*live));
    if (nameLabel_)
        nameLabel_->setText(live->title.value_or(""));
    // The tag's width follows its text, so new text needs a new layout pass.
    setNeedsLayout();
}
