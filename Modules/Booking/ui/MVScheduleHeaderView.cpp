/*
 * Builds the note shown above a booking grid. view() loads the layout and connects its label to
 * the outlet bound in the constructor; setTitle keeps the text and shows it.
 */
#include "BookingUI/MVScheduleHeaderView.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

namespace {

std::vector<ui::ViewRef> buildScheduleHeaderLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto head = std::make_shared<MVScheduleHeaderView>();
    head->setFrame({0, 0, ui::Screen::main().size().width, MVScheduleHeaderView::kHeight});
    auto text = label(13, MVPalette::kTextGray);
    text->setFont(UIFontEnlargedFontSize::systemFontOfSize(13));
    // Two lines leave room for a long zone name, and centring keeps a short one in the middle of
    // the fixed height.
    text->setNumberOfLines(2);
    add(head, text);
    pin(text, A::Left, head, A::Left, kMargin);
    pin(text, A::Right, head, A::Right, -kMargin);
    pin(text, A::CenterY, head, A::CenterY);
    // The name must equal the one bound in the constructor, or setTitle would have no label to
    // write to.
    context.connectOutlet(*head, "titleLabel", text);
    return {head};
}

} // namespace

std::shared_ptr<MVScheduleHeaderView> MVScheduleHeaderView::view() {
    return MVCellLayout::load<MVScheduleHeaderView>(kClassName, buildScheduleHeaderLayout);
}

MVScheduleHeaderView::MVScheduleHeaderView() {
    bindOutlet("titleLabel", titleLabel_);
}

void MVScheduleHeaderView::setTitle(const std::string& title) {
    title_ = title;
    if (titleLabel_)
        titleLabel_->setText(title);
}
