/*
 * Lays out a header with one bold, centred line above a separator. The constructor makes the
 * labels without text, the model later supplies keys that are localized here, and layout places
 * both labels from the current bounds.
 */
#include "ShareUI/MVShareDefaultReusableView.h"

#include "ShareUI/MVShareStyle.h"

#include "platform/Localized.h"
#include "ui/Font.h"
#include "ui/Screen.h"

MVShareDefaultReusableView::MVShareDefaultReusableView() {
    tipLabel_ = ui::View::create<ui::Label>();
    tipLabel_->setFont(ui::Font::boldSystemFontOfSize(kTipFontSize));
    tipLabel_->setTextColor(MVShareStyle::kTipText);
    tipLabel_->setTextAlignment(ui::TextAlignment::Center);
    separatorLabel_ = makeSeparatorLabel();
    addSubview(tipLabel_);
    addSubview(separatorLabel_);
}

ui::Size MVShareDefaultReusableView::viewSize() {
    return {ui::Screen::main().size().width, MVShareReusableViewModel::kDefaultHeight};
}

void MVShareDefaultReusableView::setViewWithReusableViewModel(const MVShareReusableViewModel& model) {
    tipLabel_->setText(platform::localized(model.tip()));
    separatorLabel_->setText(platform::localized(model.separator()));
}

void MVShareDefaultReusableView::layoutSubviews() {
    MVShareReusableView::layoutSubviews();
    const ui::Size size = bounds().size;
    // A view 320 wide gives a label 290 wide, 15 in from either side; kSeparatorHeight stays free
    // below it.
    tipLabel_->setFrame({15, 0, size.width - 30, size.height - kSeparatorHeight});
    placeSeparator(separatorLabel_);
}
