/*
 * Adds a placeholder to a text view by laying a label over it. The view observes its own "text"
 * key, so the label is shown or hidden without using the delegate, which stays free for the form.
 * Setting the placeholder and laying out refresh it too.
 */
#include "BookingUI/MVReserveTextView.h"

#include "Interface/Skin/MVPalette.h"

MVReserveTextView::MVReserveTextView() {
    setFont(ui::Font::systemFontOfSize(15));
    setTextColor(MVPalette::kTextDark);
    layer().setCornerRadius(kCornerRadius);
    layer().setBorderWidth(kBorderWidth);
    layer().setBorderColor(MVPalette::kInputBarHairline);
    layer().setMasksToBounds(true);
    placeholderLabel_ = ui::View::create<ui::Label>();
    placeholderLabel_->setTextColor(MVPalette::kHintGray);
    placeholderLabel_->setFont(ui::Font::systemFontOfSize(15));
    // Lets a touch on the placeholder reach the text view beneath, so it still starts editing.
    placeholderLabel_->setUserInteractionEnabled(false);
    addSubview(placeholderLabel_);
    // Typed, pasted or set in code: every change of the text reaches the placeholder.
    addObserver(*this, "text", platform::KeyValueObservingOptionNew);
}

MVReserveTextView::~MVReserveTextView() {
    removeObserver(*this, "text");
}

void MVReserveTextView::setPlaceholder(const std::string& placeholder) {
    placeholderLabel_->setText(placeholder);
    updatePlaceholder();
}

void MVReserveTextView::layoutSubviews() {
    ui::TextView::layoutSubviews();
    const auto inset = textContainerInset();
    const double padding = textContainer().lineFragmentPadding;
    // Lines the label up with the first typed character. With side insets of 8, padding of 5 and a
    // width of 300, it starts at 13 and is 300 - 16 - 10 = 274 wide.
    placeholderLabel_->setFrame(
        {inset.left + padding, inset.top, bounds().size.width - inset.left - inset.right - 2 * padding, 18});
    updatePlaceholder();
}

void MVReserveTextView::observeValueForKeyPath(const std::string&, platform::KeyValueObservable*,
                                               const platform::KeyValueChange&, void*) {
    updatePlaceholder();
}

void MVReserveTextView::updatePlaceholder() {
    placeholderLabel_->setHidden(!text().empty() || placeholderLabel_->text().empty());
}
