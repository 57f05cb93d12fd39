/*
 * Lays out a row whose right end can change shape: a detail text, a disclosure arrow and a
 * selection mark. The arrow hangs on the content's right edge and the detail hangs on the arrow,
 * so changing a constant on the arrow moves the detail too. The builder connects three constraints
 * as outlets next to the views, and setShowDisclosure() and setAccessoryType() work by rewriting
 * their constants. buildUI() puts the row in its starting state once the outlets are connected.
 */
#include "Interface/Cell/MVRightDetailTableViewCell.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"

#include <cairo.h>

namespace {

constexpr double kDetailGap = 10;
constexpr ui::Size kDisclosureSize{8, 13};
constexpr ui::Size kSelectSize{16, 12};

// The skin's image, else a plain stroke of our own so that the row still reads.
ui::ImageRef skinImageOrStroke(const char* name, ui::Size size, ui::Color color, bool tick) {
    if (auto image = QBSkin::sharedManager()->imageForKey(name))
        return image;
    const ui::Color c = color;
    // Drawn at the main screen's scale. Points stay 1.5 from the edges so that the 2-wide stroke
    // with its round caps, which reach 1 beyond the path, is not cut off.
    return ui::Image::draw(size, ui::Screen::main().scale(), false, [&](cairo_t* cr) {
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        if (tick) {
            // For the 16 × 12 mark the path runs (1.5, 6), (6.08, 10.5), (14.5, 1.5).
            cairo_move_to(cr, 1.5, size.height / 2);
            cairo_line_to(cr, size.width * 0.38, size.height - 1.5);
            cairo_line_to(cr, size.width - 1.5, 1.5);
        } else {
            // For the 8 × 13 arrow the path runs (1.5, 1.5), (6.5, 6.5), (1.5, 11.5).
            cairo_move_to(cr, 1.5, 1.5);
            cairo_line_to(cr, size.width - 1.5, size.height / 2);
            cairo_line_to(cr, 1.5, size.height - 1.5);
        }
        cairo_stroke(cr);
    });
}

std::vector<ui::ViewRef> buildRightDetailTableViewCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    using Cell = MVRightDetailTableViewCell;
    auto cell = row<Cell>(44);
    const auto& content = cell->contentView();
    auto title = label(15, kTitleColor);
    auto detail = label(14, kDetailColor);
    detail->setTextAlignment(ui::TextAlignment::Right);
    auto disclosure = ui::View::create<ui::ImageView>(
        skinImageOrStroke(Cell::kDisclosureImage, kDisclosureSize, MVPalette::kDisclosure, false));
    disclosure->setContentMode(ui::ContentMode::Center);
    // The image is centred, not scaled, so without clipping it would still be drawn when
    // setShowDisclosure() sets the view's width to 0.
    disclosure->setClipsToBounds(true);
    auto mark = ui::View::create<ui::ImageView>(skinImageOrStroke(Cell::kSelectImage, kSelectSize, kGreenColor, true));
    mark->setContentMode(ui::ContentMode::Center);
    for (auto& view : std::vector<ui::ViewRef>{title, detail, disclosure, mark})
        add(content, view);

    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::CenterY, content, A::CenterY);
    // Content comes first here, so the constant is a positive distance from the arrow to the edge
    // and 0 closes the gap. The detail gap below is written the same way round.
    auto disclosureTrailing = pin(content, A::Right, disclosure, A::Right, Cell::kDisclosureTrailing);
    auto disclosureWidth = fix(disclosure, A::Width, Cell::kDisclosureWidth);
    fix(disclosure, A::Height, kDisclosureSize.height);
    pin(disclosure, A::CenterY, content, A::CenterY);
    auto detailGap = pin(disclosure, A::Left, detail, A::Right, kDetailGap);
    pin(detail, A::CenterY, content, A::CenterY);
    pin(mark, A::Right, content, A::Right, -kMargin);
    pin(mark, A::CenterY, content, A::CenterY);
    fix(mark, A::Width, kSelectSize.width);
    fix(mark, A::Height, kSelectSize.height);

    context.connectOutlet(*cell, "titleLabel", title);
    context.connectOutlet(*cell, "detailLabel", detail);
    context.connectOutlet(*cell, "selectImageView", mark);
    context.connectOutlet(*cell, "disclosureImageView", disclosure);
    context.connectOutlet(*cell, "detailLabelRightGapCt", detailGap);
    context.connectOutlet(*cell, "disclosureWidthCt", disclosureWidth);
    context.connectOutlet(*cell, "disclosureTrailingCt", disclosureTrailing);
    return {cell};
}

} // namespace

std::shared_ptr<MVRightDetailTableViewCell> MVRightDetailTableViewCell::cell() {
    return MVCellLayout::load<MVRightDetailTableViewCell>(kClassName, buildRightDetailTableViewCellLayout);
}

double MVRightDetailTableViewCell::classCellHeight() {
    return MVCellLayout::byIdiom(44, 60);
}

MVRightDetailTableViewCell::MVRightDetailTableViewCell() {
    // These names must match the ones the builder passes to connectOutlet.
    bindOutlet("titleLabel", titleLabel_);
    bindOutlet("detailLabel", detailLabel_);
    bindOutlet("selectImageView", selectImageView_);
    bindOutlet("disclosureImageView", disclosureImageView_);
    bindOutlet("detailLabelRightGapCt", detailLabelRightGapCt_);
    bindOutlet("disclosureWidthCt", disclosureWidthCt_);
    bindOutlet("disclosureTrailingCt", disclosureTrailingCt_);
}

void MVRightDetailTableViewCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVRightDetailTableViewCell::buildUI() {
    if (titleLabel_)
        titleLabel_->setText("");
    if (detailLabel_)
        detailLabel_->setText("");
    if (selectImageView_)
        selectImageView_->setHidden(true);
    // Needs the constraint outlets; while they are null the call changes nothing.
    setShowDisclosure(true);
    setCellClickedBlock([] {});
    setCellHeight(classCellHeight());
}

// Collapses the arrow by its constraints instead of hiding the view, so the detail moves over with
// it. With the builder's gap of 10, the detail ends 15 + 8 + 10 = 33 points from the content's
// edge with the arrow, and 10 without.
void MVRightDetailTableViewCell::setShowDisclosure(bool show) {
    if (disclosureWidthCt_)
        disclosureWidthCt_->setConstant(show ? kDisclosureWidth : 0);
    if (disclosureTrailingCt_)
        disclosureTrailingCt_->setConstant(show ? kDisclosureTrailing : 0);
}

void MVRightDetailTableViewCell::setAccessoryType(ui::TableViewCellAccessoryType type) {
    MVTableViewCell::setAccessoryType(type);
    // The gap is measured from the arrow's left edge. With the arrow collapsed, None leaves the
    // detail 15 points from the content's edge; with the arrow shown it is 15 + 8 + 15 = 38.
    if (detailLabelRightGapCt_)
        detailLabelRightGapCt_->setConstant(type == ui::TableViewCellAccessoryType::None ? kDetailGapWithoutAccessory
                                                                                         : 0);
}
