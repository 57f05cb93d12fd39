/*
 * Shows a picture filling a grid cell and a selection mark over its top-right corner. Margin and
 * icon setters only store values and ask for layout; layoutSubviews turns them into the mark's
 * frame and insets. A tap on the mark goes to the delegate as a request, and the cell itself
 * leaves the selection unchanged.
 */
#include "Interface/Photos/QBSelectFlagGridCell.h"

#include "ui/Color.h"

#include "platform/SharedFrom.h"

std::shared_ptr<QBSelectFlagGridCell> QBSelectFlagGridCell::make() {
    auto cell = std::make_shared<QBSelectFlagGridCell>();
    cell->connect();
    return cell;
}

QBSelectFlagGridCell::QBSelectFlagGridCell() {
    imageView_ = std::make_shared<MVImageView>(contentView()->bounds());
    imageView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    contentView()->addSubview(imageView_);

    selectFlagIconButton_ = std::make_shared<QBSwitchButton>(ui::Rect{}, nullptr, nullptr);
    selectFlagIconButton_->setBackgroundColor(ui::Color::clearColor());
    selectFlagIconButton_->setManualSelectState(true);
    selectFlagIconButton_->setBounceAnimate(true);
    contentView()->addSubview(selectFlagIconButton_);
}

void QBSelectFlagGridCell::connect() {
    selectFlagIconButton_->addTarget(sharedFrom(this), &QBSelectFlagGridCell::onSelectFlag);
}

void QBSelectFlagGridCell::setIconRightMargin(double margin) {
    iconRightMargin_ = margin;
    setNeedsLayout();
}

void QBSelectFlagGridCell::setIconTopMargin(double margin) {
    iconTopMargin_ = margin;
    setNeedsLayout();
}

void QBSelectFlagGridCell::setImage(ui::ImageRef image) {
    imageView_->setImage(std::move(image));
}

void QBSelectFlagGridCell::setImageWithUrl(const std::optional<std::string>& url) {
    imageView_->setImageWithURL(url, nullptr);
}

void QBSelectFlagGridCell::setUnselectedIcon(ui::ImageRef unselectedIcon, ui::ImageRef selectedIcon) {
    // The size is read before the icons are moved into the button. Without a selected icon it is
    // zero, and the mark's frame shrinks to the margins alone.
    iconSize_ = selectedIcon ? selectedIcon->size() : ui::Size{};
    selectFlagIconButton_->setNormalImage(std::move(unselectedIcon), std::move(selectedIcon));
    setNeedsLayout();
}

void QBSelectFlagGridCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const double width = bounds().width();
    // With a cell 100 wide, a 20 x 20 icon, right margin 5 and top margin 4, the frame is x = 70,
    // 30 wide and 28 high. The insets below take the margins off again, leaving the icon 20 x 20,
    // ending 5 points from the cell's right edge.
    selectFlagIconButton_->setFrame({width - 2 * iconRightMargin_ - iconSize_.width, 0,
                                     iconSize_.width + 2 * iconRightMargin_, iconSize_.height + 2 * iconTopMargin_});
    selectFlagIconButton_->setImageEdgeInsets({iconTopMargin_, iconRightMargin_, iconTopMargin_, iconRightMargin_});
}

void QBSelectFlagGridCell::onSelectFlag(QBSwitchButton& button) {
    // The button's state is still the one before the tap, so its negation is the state being asked
    // for. Without a delegate the tap has no effect.
    if (auto d = delegate())
        d->selectFlagGridCell(*this, !button.isSelected());
}
