/*
 * Builds the header bar in code and hands its views to the cell by name. cell() passes the builder
 * to the layout loader; the builder creates the cell, whose constructor has by then bound each
 * outlet name to a field, and then connects the finished views under the same names. Those names
 * are plain strings in two places, so a rename has to be made in both. The hide setters work on
 * the connected views and remember the flag.
 */
#include "Discovery/MVTeacherHeaderCollectionViewCell.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"

#include "ui/Screen.h"

namespace {

constexpr double kArrowSide = 10;

std::vector<ui::ViewRef> buildTeacherHeaderCollectionViewCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = std::make_shared<MVTeacherHeaderCollectionViewCell>();
    cell->setFrame({{0, 0}, MVTeacherHeaderCollectionViewCell::cellSize()});
    cell->setBackgroundColor(ui::Color::whiteColor());
    const auto& content = cell->contentView();

    // Filter on the left, sort in the middle, customer service on the right; each arrow follows its title.
    auto filter = textButton(14, MVPalette::kTextBody);
    auto filterArrow = ui::View::create<ui::ImageView>();
    auto sort = textButton(14, MVPalette::kTextBody);
    auto sortArrow = ui::View::create<ui::ImageView>();
    auto servicer = textButton(14, MVPalette::kTextBody);
    for (const auto& view : std::vector<ui::ViewRef>{filter, filterArrow, sort, sortArrow, servicer})
        add(content, view);
    // The gap is positive from the left edge, while the service button further down needs a
    // negative one to move inwards from the right edge.
    pin(filter, A::Left, content, A::Left, kMargin);
    pin(filter, A::CenterY, content, A::CenterY);
    // Tied to the title's right edge and not to the bar, so the arrow moves along when the host
    // sets a longer title.
    pin(filterArrow, A::Left, filter, A::Right, 4);
    // Only the title is centred; its arrow hangs to the right of it, so the pair as a whole sits a
    // little right of the middle.
    pin(sort, A::CenterX, content, A::CenterX);
    pin(sort, A::CenterY, content, A::CenterY);
    pin(sortArrow, A::Left, sort, A::Right, 4);
    pin(servicer, A::Right, content, A::Right, -kMargin);
    pin(servicer, A::CenterY, content, A::CenterY);
    // The arrows have no picture yet at this point, so their size is fixed here and does not
    // depend on what the host sets later.
    for (const auto& arrow : {filterArrow, sortArrow}) {
        fix(arrow, A::Width, kArrowSide);
        fix(arrow, A::Height, kArrowSide);
        pin(arrow, A::CenterY, content, A::CenterY);
    }
    auto line = ui::View::create<ui::View>();
    line->setBackgroundColor(MVPalette::kSeparator);
    add(content, line);
    pin(line, A::Left, content, A::Left);
    pin(line, A::Right, content, A::Right);
    pin(line, A::Bottom, content, A::Bottom);
    fix(line, A::Height, 0.5);

    context.connectOutlet(*cell, "btnFilter", filter);
    context.connectOutlet(*cell, "filterArrowImageView", filterArrow);
    context.connectOutlet(*cell, "bnServicer", servicer);
    context.connectOutlet(*cell, "btnSort", sort);
    context.connectOutlet(*cell, "sortArrowImageView", sortArrow);
    return {cell};
}

} // namespace

std::shared_ptr<MVTeacherHeaderCollectionViewCell> MVTeacherHeaderCollectionViewCell::cell() {
    return MVCellLayout::load<MVTeacherHeaderCollectionViewCell>(kClassName,
                                                                 buildTeacherHeaderCollectionViewCellLayout);
}

ui::Size MVTeacherHeaderCollectionViewCell::cellSize() {
    const auto& screen = ui::Screen::main();
    return {screen.size().width, screen.isPad() ? 60.0 : 44.0};
}

MVTeacherHeaderCollectionViewCell::MVTeacherHeaderCollectionViewCell() {
    bindOutlet("btnFilter", btnFilter_);
    bindOutlet("filterArrowImageView", filterArrowImageView_);
    bindOutlet("bnServicer", bnServicer_);
    bindOutlet("btnSort", btnSort_);
    bindOutlet("sortArrowImageView", sortArrowImageView_);
}

// The flag is stored even when the outlets are not connected. Hiding does not shift the other
// buttons, because sort and service are pinned to the content view and not to the filter.
void MVTeacherHeaderCollectionViewCell::setHideFilter(bool hide) {
    hideFilter_ = hide;
    if (btnFilter_)
        btnFilter_->setHidden(hide);
    if (filterArrowImageView_)
        filterArrowImageView_->setHidden(hide);
}

void MVTeacherHeaderCollectionViewCell::setHideServicer(bool hide) {
    hideServicer_ = hide;
    if (bnServicer_)
        bnServicer_->setHidden(hide);
}
