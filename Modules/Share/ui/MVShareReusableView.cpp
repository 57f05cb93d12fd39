/*
 * Shared by the header kinds: one helper makes the separator label unattached, the other places it
 * from the current bounds.
 */
#include "ShareUI/MVShareReusableView.h"

#include "ShareUI/MVShareStyle.h"

#include "ui/Font.h"

std::shared_ptr<ui::Label> MVShareReusableView::makeSeparatorLabel() {
    auto label = ui::View::create<ui::Label>();
    label->setFont(ui::Font::systemFontOfSize(kSeparatorFontSize));
    label->setTextColor(MVShareStyle::kSeparatorText);
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

// A 320 by 168 header gives {15, 138, 290, 25}, ending 5 above the bottom; call again when the
// bounds change.
void MVShareReusableView::placeSeparator(const std::shared_ptr<ui::Label>& label) {
    const ui::Size size = bounds().size;
    label->setFrame({15, size.height - kSeparatorHeight, size.width - 30, kSeparatorHeight - 5});
}
