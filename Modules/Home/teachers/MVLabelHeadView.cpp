/*
 * Builds a group header in code as a full-width strip, 35 high, with one small grey label, and
 * fills the outlet that the constructor bound.
 */
#include "Discovery/MVLabelHeadView.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/MVPalette.h"

namespace {

std::vector<ui::ViewRef> buildLabelHeadViewLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto head = std::make_shared<MVLabelHeadView>();
    head->setFrame({0, 0, ui::Screen::main().size().width, 35});
    auto text = label(14, MVPalette::kTextGray);
    add(head, text);
    pin(text, A::Left, head, A::Left, kMargin);
    // The right-hand offset is negative because it is measured from the header's right edge
    // inwards.
    pin(text, A::Right, head, A::Right, -kMargin);
    // The name sits over the chips, at the foot of the header.
    pin(text, A::Bottom, head, A::Bottom, -8);
    context.connectOutlet(*head, "textLabel", text);
    return {head};
}

} // namespace

std::shared_ptr<MVLabelHeadView> MVLabelHeadView::view() {
    return MVCellLayout::load<MVLabelHeadView>(kClassName, buildLabelHeadViewLayout);
}

MVLabelHeadView::MVLabelHeadView() {
    // Binding happens during construction, before the layout connects the label under this same
    // name.
    bindOutlet("textLabel", textLabel_);
}
