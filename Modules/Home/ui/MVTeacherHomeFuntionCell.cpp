/*
 * Draws a grid cell with an icon, a centred title below it and an optional small tag at the top
 * right. The constructor creates the views once, setCellWithText fills them, and layoutSubviews
 * places them from the current size. The tag's hidden flag links the two steps: the setter decides
 * it from the tip text, and layout measures the tag only when it is visible.
 */
#include "Home/MVTeacherHomeFuntionCell.h"

#include "Home/MVHomeStyle.h"
#include "Interface/Skin/QBSkin.h"

#include "ui/Font.h"
#include "ui/Image.h"

MVTeacherHomeFuntionCell::MVTeacherHomeFuntionCell() {
    setBackgroundColor(ui::Color::whiteColor());
    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    label_ = std::make_shared<ui::Label>();
    label_->setFont(ui::Font::systemFontOfSize(14));
    label_->setTextAlignment(ui::TextAlignment::Center);
    label_->setTextColor(MVHomeStyle::kFunctionTitle);
    tipTextButton_ = std::make_shared<ui::Button>();
    tipTextButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(10));
    tipTextButton_->setTitleColor(MVHomeStyle::kFunctionTip, ui::ControlStateNormal);
    // The tag's picture keeps its pointed right end whatever the text's width.
    if (auto image = QBSkin::sharedManager()->imageForKey("bg_text_border_right_yellow"))
        tipTextButton_->setBackgroundImage(image->resizableWithCapInsets({0, 0, 0, 15}), ui::ControlStateNormal);
    tipTextButton_->setContentEdgeInsets({0, 5, 0, 5});
    // The tag is a button for its background picture and insets, not for tapping; touches on it go
    // to the cell.
    tipTextButton_->setUserInteractionEnabled(false);
    tipTextButton_->setHidden(true);
    for (const auto& view : {std::static_pointer_cast<ui::View>(imageView_), std::static_pointer_cast<ui::View>(label_),
                             std::static_pointer_cast<ui::View>(tipTextButton_)})
        contentView()->addSubview(view);
}

void MVTeacherHomeFuntionCell::setCellWithText(const std::string& text, const ui::ImageRef& image) {
    // Passing no tip clears a tag left from an earlier use of the cell.
    setCellWithText(text, image, std::nullopt);
}

void MVTeacherHomeFuntionCell::setCellWithText(const std::string& text, const ui::ImageRef& image,
                                               const std::optional<std::string>& tipText) {
    imageView_->setImage(image);
    label_->setText(text);
    tipTextButton_->setTitle(tipText, ui::ControlStateNormal);
    tipTextButton_->setHidden(!tipText || tipText->empty());
    // Layout runs at once because the tag's width depends on the title just set.
    setNeedsLayout();
    layoutIfNeeded();
}

void MVTeacherHomeFuntionCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    const double w = bounds.size.width;
    const double h = bounds.size.height;
    // Centres icon, gap of 8 and label as one block, with equal space above and below.
    const double top = (h - kIconSize - 8 - kLabelHeight) / 2;
    imageView_->setFrame({(w - kIconSize) / 2, top, kIconSize, kIconSize});
    label_->setFrame({4, top + kIconSize + 8, w - 8, kLabelHeight});
    if (!tipTextButton_->isHidden()) {
        // The fitted width is kept and the height fixed at 16, so longer text grows leftwards from
        // the right edge.
        tipTextButton_->sizeToFit();
        auto size = tipTextButton_->frame().size;
        tipTextButton_->setFrame({w - size.width, 8, size.width, 16});
    }
}
