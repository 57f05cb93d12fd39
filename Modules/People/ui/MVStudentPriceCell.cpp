/*
 * Builds and lays out a row with an avatar, a name, a bordered price box and a change button. The
 * constructor makes the views once, setCellWithStudentPrice fills them and asks for a new layout,
 * and layoutSubviews sizes the price box to its text. A tap on the button goes through onModify,
 * which passes the stored student to the delegate.
 */
#include "PeopleUI/MVStudentPriceCell.h"

#include "PeopleUI/MVStudentPageTexts.h"

#include "Base/MVUtils.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "ui/Font.h"

#include <algorithm>
#include <typeinfo>

namespace {

constexpr double kStudentPriceCellAvatarSide = 45;
constexpr double kButtonWidth = 60;
constexpr double kStudentPriceCellButtonHeight = 28;
constexpr double kPriceHeight = 22;

} // namespace

std::shared_ptr<MVStudentPriceCell> MVStudentPriceCell::cell() {
    return ui::View::create<MVStudentPriceCell>();
}

// The number is turned into text first and then put into the localized format, so a price text of
// "2" gives "￥2/分钟" where the format is not translated.
std::string MVStudentPriceCell::priceTextWithPrice(double price) {
    return student_page::format("￥%@/分钟", {MVUtils::priceStringWithPrice(price)});
}

MVStudentPriceCell::MVStudentPriceCell() : MVTableViewCell(ui::TableViewCellStyle::Default, kClassName) {
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(false);
    const auto& content = contentView();
    avatarImageView_ = ui::View::create<MVAvatarImageView>();
    content->addSubview(avatarImageView_);
    nameLabel_ = ui::View::create<ui::Label>();
    nameLabel_->setFont(UIFontEnlargedFontSize::systemFontOfSize(15));
    nameLabel_->setTextColor(MVPalette::kTextDark);
    content->addSubview(nameLabel_);
    priceView_ = ui::View::create<ui::View>();
    priceView_->layer().setBorderWidth(0.5);
    priceView_->layer().setBorderColor(MVPalette::kGreen);
    priceView_->layer().setCornerRadius(3);
    content->addSubview(priceView_);
    priceLabel_ = ui::View::create<ui::Label>();
    priceLabel_->setFont(UIFontEnlargedFontSize::systemFontOfSize(12));
    priceLabel_->setTextColor(MVPalette::kGreen);
    priceLabel_->setTextAlignment(ui::TextAlignment::Center);
    priceView_->addSubview(priceLabel_);
    modifyButton_ = ui::View::create<ui::Button>();
    modifyButton_->setTitle(student_page::localized("修改"), ui::ControlStateNormal);
    modifyButton_->setTitleColor(MVPalette::kTextDark, ui::ControlStateNormal);
    modifyButton_->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(14));
    modifyButton_->layer().setBorderWidth(0.5);
    modifyButton_->layer().setBorderColor(MVPalette::kSeparator);
    modifyButton_->layer().setCornerRadius(4);
    // The button lives inside the cell, so the cell outlives every action it sends.
    modifyButton_->addAction([this](ui::Control& sender, const ui::Event*) { onModify(sender); },
                             ui::ControlEventTouchUpInside);
    content->addSubview(modifyButton_);
}

// The two text lines are placed around the middle of the row. With a content height of 65 the
// avatar starts at 10, the name covers 10.5 to 30.5 and the price box 34.5 to 56.5.
void MVStudentPriceCell::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    const double margin = MVPalette::kMargin;
    avatarImageView_->setFrame({margin, (bounds.size.height - kStudentPriceCellAvatarSide) / 2,
                                kStudentPriceCellAvatarSide, kStudentPriceCellAvatarSide});
    modifyButton_->setFrame({bounds.size.width - margin - kButtonWidth,
                             (bounds.size.height - kStudentPriceCellButtonHeight) / 2, kButtonWidth,
                             kStudentPriceCellButtonHeight});
    const double textLeft = margin + kStudentPriceCellAvatarSide + 10;
    // The text stops 10 before the button. The lower limit of 0 keeps a very narrow row from
    // giving negative widths.
    const double textWidth = std::max(0.0, modifyButton_->frame().origin.x - 10 - textLeft);
    nameLabel_->setFrame({textLeft, bounds.size.height / 2 - 22, textWidth, 20});
    // The huge width lets the label report its full one-line width. The extra 12 leaves 6 on each
    // side of the centred text, so a text 70 wide gets a box of 82, cut to textWidth if that is
    // smaller.
    const double priceWidth = std::min(textWidth, priceLabel_->sizeThatFits({1e6, kPriceHeight}).width + 12);
    priceView_->setFrame({textLeft, bounds.size.height / 2 + 2, priceWidth, kPriceHeight});
    priceLabel_->setFrame({0, 0, priceWidth, kPriceHeight});
}

// A null student clears the texts and the avatar, so a reused row shows nothing of its former
// student.
void MVStudentPriceCell::setCellWithStudentPrice(const std::shared_ptr<MVStudentPriceModel>& student) {
    user_ = student;
    avatarImageView_->setAvatarUrl(student ? student->avatarThumbUrl : std::nullopt);
    nameLabel_->setText(student ? student->nickname() : std::string());
    priceLabel_->setText(student ? priceTextWithPrice(student->price) : std::string());
    // The price box's width depends on the new text, so the frames must be worked out again.
    setNeedsLayout();
}

void MVStudentPriceCell::onModify(ui::Control&) {
    // Exactly a price row's student: a subclass of it carries another kind of person.
    if (!user_)
        return;
    const auto& user = *user_;
    if (typeid(user) != typeid(MVStudentPriceModel))
        return;
    // The delegate is held weakly, so a tap after it is gone does nothing.
    if (auto delegate = delegate_.lock())
        delegate->modfiyPriceClickedAtCell(*this, user_);
}
