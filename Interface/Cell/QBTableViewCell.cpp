/*
 * Gives table rows their shared looks: hairlines at top and bottom, a normal and a highlighted
 * colour, and a measured height. Both constructors run buildUI(), which sets the defaults and
 * creates the two line views that later methods use without a null check. The hidden flags are
 * stored first and take effect in setSectionLocation(), which picks the lines for the row's place
 * in its section; layoutSubviews() then fits them to the real bounds.
 */
#include "Interface/Cell/QBTableViewCell.h"

#include "Base/QBAdditions/QBImageAdditions.h"
#include "ui/LayoutConstraint.h"
#include "ui/Screen.h"

#include <cmath>

namespace {

double cellHairline() {
    double scale = ui::Screen::main().scale();
    // One device pixel in points: 0.5 at scale 2. A scale of zero or less gives 1 and avoids the
    // division.
    return scale > 0 ? 1 / scale : 1;
}

std::shared_ptr<ui::ImageView> makeSeparator(double width) {
    double height = cellHairline();
    // The image is one point wide in a single colour, so it can be stretched to the row's width.
    auto line = ui::View::create<ui::ImageView>(
        UIImageQBAdditions::imageWithColor(QBTableViewCell::kSeparatorColor, {1, height}));
    line->setFrame({0, 0, width, height});
    line->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    line->setUserInteractionEnabled(false);
    return line;
}

} // namespace

QBTableViewCell::QBTableViewCell() {
    buildUI();
}

QBTableViewCell::QBTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    // Called during construction, so it is this class's buildUI() that runs, even when a subclass
    // has its own.
    buildUI();
}

QBTableViewCell::~QBTableViewCell() = default;

void QBTableViewCell::buildUI() {
    separatorTopHidden_ = false;
    separatorMiddleHidden_ = false;
    separatorBottomHidden_ = false;
    enableHighlighted_ = true;
    contentViewHighlightedColor_ = kHighlightedColor;
    cellClickedBlock_ = [] {};
    cellHeight_ = 0;

    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // Must precede the colour call below, which paints the background view only if there is one.
    setBackgroundView(ui::View::create());
    setClipsToBounds(true);
    setContentViewNormalColor(ui::Color::whiteColor());

    double width = bounds().width();
    separatorTopImageView_ = makeSeparator(width);
    separatorBottomImageView_ = makeSeparator(width);
    contentView()->addSubview(separatorTopImageView_);
    contentView()->addSubview(separatorBottomImageView_);
}

void QBTableViewCell::awakeFromNib() {
    ui::TableViewCell::awakeFromNib();
    // The lines were added in the constructor, so views added later by a layout lie above them and
    // could cover them.
    contentView()->bringSubviewToFront(separatorTopImageView_);
    contentView()->bringSubviewToFront(separatorBottomImageView_);
}

void QBTableViewCell::setSeparatorsHidden(bool hidden) {
    // Only the flags change here; the line views follow at the next setSectionLocation().
    separatorTopHidden_ = hidden;
    separatorMiddleHidden_ = hidden;
    separatorBottomHidden_ = hidden;
}

void QBTableViewCell::setCellBackgroundColor(const ui::Color& color) {
    contentView()->setBackgroundColor(color);
    if (backgroundView())
        backgroundView()->setBackgroundColor(color);
    setBackgroundColor(color);
}

void QBTableViewCell::setContentViewNormalColor(const ui::Color& color) {
    contentViewNormalColor_ = color;
    setCellBackgroundColor(color);
}

void QBTableViewCell::setHighlighted(bool highlighted, bool animated) {
    ui::TableViewCell::setHighlighted(highlighted, animated);
    // With highlighting off, a highlighted row is painted in its normal colour.
    setCellBackgroundColor(highlighted && enableHighlighted_ ? contentViewHighlightedColor_ : contentViewNormalColor_);
}

// Full-width lines above the first row and below the last row of a section, 20-point-indented lines between rows.
void QBTableViewCell::setSectionLocation(int location, bool animated) {
    ui::TableViewCell::setSectionLocation(location, animated);
    bool inside = location == kSectionLocationMiddle || location == kSectionLocationLast;
    separatorTopImageView_->setHidden(separatorTopHidden_ || inside);

    double screenWidth = ui::Screen::main().size().width;
    ui::Rect frame = separatorBottomImageView_->frame();
    if (location == kSectionLocationLast || location == kSectionLocationOnly) {
        separatorBottomImageView_->setHidden(separatorBottomHidden_);
        frame.origin.x = 0;
        frame.size.width = screenWidth;
    } else {
        // The same view serves as the line between rows. On a 320-point screen it starts at 20 and
        // is 300 wide.
        separatorBottomImageView_->setHidden(separatorMiddleHidden_);
        frame.origin.x = kMiddleSeparatorInset;
        frame.size.width = screenWidth - kMiddleSeparatorInset;
    }
    separatorBottomImageView_->setFrame(frame);
}

void QBTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    ui::Rect b = bounds();
    if (selectedBackgroundView())
        selectedBackgroundView()->setFrame(b);
    ui::Rect top = separatorTopImageView_->frame();
    top.size.width = b.width();
    separatorTopImageView_->setFrame(top);
    ui::Rect bottom = separatorBottomImageView_->frame();
    bottom.origin.y = b.height() - bottom.height();
    // The x set by setSectionLocation() is kept and the width is reckoned from it, so an indented
    // line stays indented and still ends at the row's right edge.
    bottom.size.width = b.width() - bottom.origin.x;
    separatorBottomImageView_->setFrame(bottom);
}

void QBTableViewCell::heightToFit() {
    heightToFitWithWidth(ui::Screen::main().size().width);
}

void QBTableViewCell::heightToFitWithWidth(double width) {
    // The accessory takes its share of the row, so the content is measured at the narrower width
    // it will really have.
    double contentWidth = width - accessoryWidth();
    auto& content = contentView();
    double height = 0;
    if (!ui::constraints(*content).empty() && !enforceFrameLayout_) {
        auto widthConstraint =
            ui::LayoutConstraint::constraintWithItem(content, ui::LayoutAttribute::Width, ui::LayoutRelation::Equal,
                                                     nullptr, ui::LayoutAttribute::NotAnAttribute, 1, contentWidth);
        // Fixes the width for this one measurement, so that wrapping text yields its true height.
        // It must come off again, or later layouts would be held to this width.
        ui::addConstraint(*content, widthConstraint);
        height = ui::systemLayoutSizeFittingSize(*content, ui::kLayoutFittingCompressedSize).height;
        ui::removeConstraint(*content, widthConstraint);
    } else {
        // Used when the content has no constraints or frame layout is enforced.
        height = sizeThatFits({contentWidth, 0}).height;
    }
    // Rounded up so that a fraction is not cut off: 43.2 becomes 44. The result is stored, not
    // returned.
    cellHeight_ = std::ceil(height);
}
