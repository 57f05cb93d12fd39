/*
 * Builds the header that names a day above its slots. view() loads the layout, whose label is
 * connected to the outlet bound in the constructor, and setTitle then writes to that label.
 */
#include "BookingUI/MVScheduleDayTagView.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

namespace {

std::vector<ui::ViewRef> buildScheduleDayTagLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto tag = std::make_shared<MVScheduleDayTagView>();
    // The screen's width is only the starting frame; the label is pinned to both sides and follows
    // later changes.
    tag->setFrame({0, 0, ui::Screen::main().size().width, MVScheduleDayTagView::kHeight});
    auto text = label(15, MVPalette::kTextDark);
    text->setFont(UIFontEnlargedFontSize::systemFontOfSize(15));
    add(tag, text);
    pin(text, A::Left, tag, A::Left, kMargin);
    pin(text, A::Right, tag, A::Right, -kMargin);
    // The day sits over its slots, at the foot of the header.
    pin(text, A::Bottom, tag, A::Bottom, -10);
    context.connectOutlet(*tag, "titleLabel", text);
    return {tag};
}

} // namespace

std::shared_ptr<MVScheduleDayTagView> MVScheduleDayTagView::view() {
    return MVCellLayout::load<MVScheduleDayTagView>(kClassName, buildScheduleDayTagLayout);
}

MVScheduleDayTagView::MVScheduleDayTagView() {
    bindOutlet("titleLabel", titleLabel_);
}

void MVScheduleDayTagView::setTitle(const std::string& title) {
    title_ = title;
    // The title is stored even when no label is connected, so title() answers in either case.
    if (titleLabel_)
        titleLabel_->setText(title);
}
