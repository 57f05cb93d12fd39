/*
 * A text view that watches its own content size and tells its delegate when the content height and
 * the bounds height differ. Both constructors go through pri_init(), which starts the observation
 * and applies the look; the destructor ends the observation. Focus changes reach the same
 * delegate, after the base class has accepted them.
 */
#include "Interface/InputBar/QBLInputTextView.h"

#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

std::shared_ptr<QBLInputTextView> QBLInputTextView::inputTextView() {
    return ui::View::create<QBLInputTextView>();
}

QBLInputTextView::QBLInputTextView() {
    pri_init();
}

QBLInputTextView::QBLInputTextView(const ui::Rect& frame) : ui::TextView(frame) {
    pri_init();
}

QBLInputTextView::~QBLInputTextView() {
    // Balances the addObserver() in pri_init(), which each constructor runs exactly once.
    removeObserver(*this, "contentSize");
}

void QBLInputTextView::pri_init() {
    // Non-contiguous layout may leave parts of a long text unmeasured, which would make the
    // observed content height an estimate.
    layoutManager().setAllowsNonContiguousLayout(false);
    addObserver(*this, "contentSize", platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionOld);
    defaultConfig();
}

void QBLInputTextView::applyDefaultLook(ui::TextView& textView) {
    textView.setBackgroundColor(ui::Color::clearColor());
    textView.setScrollsToTop(false);
    textView.layer().setCornerRadius(kCornerRadius);
    textView.layer().setBorderWidth(kBorderWidth);
    textView.layer().setBorderColor(MVPalette::kHintGray);
    textView.setTextColor(MVPalette::kTextBody);
    textView.setFont(UIFontEnlargedFontSize::systemFontOfSize(kFontSize));
    textView.setReturnKeyType(ui::ReturnKeyType::Send);
    // Starts from the current inset, so the top and bottom values stay as they were.
    ui::EdgeInsets inset = textView.textContainerInset();
    inset.left = kHorizontalTextInset;
    inset.right = kHorizontalTextInset;
    textView.setTextContainerInset(inset);
    textView.setContentInset({0, 0, 0, 0});
}

void QBLInputTextView::defaultConfig() {
    applyDefaultLook(*this);
}

std::shared_ptr<QBLInputTextViewDelegate> QBLInputTextView::inputTextViewDelegate() const {
    // Null when no delegate is set or when it is a plain text view delegate, so callers test the
    // result before use.
    return std::dynamic_pointer_cast<QBLInputTextViewDelegate>(delegate());
}

void QBLInputTextView::setInputView(std::shared_ptr<ui::View> view) {
    ui::TextView::setInputView(std::move(view));
    reloadInputViews();
}

bool QBLInputTextView::becomeFirstResponder() {
    bool became = ui::TextView::becomeFirstResponder();
    // A refused focus change is not reported; the caller just gets false.
    if (became)
        if (auto d = inputTextViewDelegate())
            d->didBecomeFirstResponder(*this);
    return became;
}

bool QBLInputTextView::resignFirstResponder() {
    bool resigned = ui::TextView::resignFirstResponder();
    if (resigned)
        if (auto d = inputTextViewDelegate())
            d->didResignFirstResponder(*this);
    return resigned;
}

void QBLInputTextView::observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable* object,
                                              const platform::KeyValueChange& /*change*/, void* /*context*/) {
    // The change record is ignored, since contentHeightDidChanged() reads the current sizes
    // itself.
    if (object == this && keyPath == "contentSize")
        contentHeightDidChanged();
}

void QBLInputTextView::contentHeightDidChanged() {
    double contentHeight = contentSize().height;
    double boundsHeight = bounds().height();
    // Ends the exchange with a delegate that resizes the view: content 52 in bounds 36 is
    // reported, but once the bounds are 52 as well, a further notice stays silent. Only content
    // size changes lead here, not changes of the bounds.
    if (contentHeight == boundsHeight)
        return;
    if (auto d = inputTextViewDelegate())
        d->inputTextViewContentHeightDidChanged(*this, contentHeight, boundsHeight);
}
