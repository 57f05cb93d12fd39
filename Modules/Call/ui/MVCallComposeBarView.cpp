/*
 * Gives the in-call chat input its growing text field and image button, and passes taps and focus
 * loss on to the bar's delegate. The static factory only makes the coloured bar; the two subviews
 * and their constraints come from the inputTextView override, which returns the field to its
 * caller. Events leave through composeDelegate, first checked for the matching selector, so a
 * delegate may leave operations out.
 */
#include "CallUI/MVCallComposeBarView.h"

#include "Interface/InputBar/QBLInputFollower.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"

#include "platform/SharedFrom.h"
#include "ui/LayoutConstraint.h"

using ui::anchor;
using ui::LayoutAttribute;

std::shared_ptr<MVCallComposeBarView> MVCallComposeBarView::inputBarView() {
    auto bar = ui::View::create<MVCallComposeBarView>();
    bar->setBackgroundColor(MVPalette::kInputBarBackground);
    return bar;
}

// The text field fills the bar but for the image button on its right.
std::shared_ptr<QBLInputTextView> MVCallComposeBarView::inputTextView() {
    auto bar = shared_from_this();
    myInputTextView_ = QBLInputTextView::inputTextView();
    myInputTextView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    bar->addSubview(myInputTextView_);
    bnImage_ = ui::View::create<ui::Button>();
    bnImage_->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto skin = QBSkin::sharedManager();
    bnImage_->setImage(skin->imageForKey("call_compose_button_image"), ui::ControlStateNormal);
    bar->addSubview(bnImage_);
    // The bar owns the button and the button owns this action, so a strong capture would keep both
    // alive for good.
    bnImage_->addAction(
        [weak = weakFrom(this)](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onImage();
        },
        ui::ControlEventTouchUpInside);
    constexpr double kVertical = QBLInputFollower::kTextViewVerticalMargin;
    // Both views must already be in the bar here. The field ends where the button begins: a bar
    // 320 wide gives the field 10 to 270. When the bar grows, the field stretches while the button
    // keeps its 56 points at the bottom.
    ui::LayoutConstraint::activateConstraints({
        anchor(bnImage_, LayoutAttribute::Right).equalTo(anchor(bar, LayoutAttribute::Right), 0),
        anchor(bnImage_, LayoutAttribute::Bottom).equalTo(anchor(bar, LayoutAttribute::Bottom), 0),
        anchor(bnImage_, LayoutAttribute::Height).equalToConstant(56),
        anchor(bnImage_, LayoutAttribute::Width).equalToConstant(kImageButtonWidth),
        anchor(myInputTextView_, LayoutAttribute::Top).equalTo(anchor(bar, LayoutAttribute::Top), kVertical),
        anchor(myInputTextView_, LayoutAttribute::Bottom).equalTo(anchor(bar, LayoutAttribute::Bottom), -kVertical),
        anchor(myInputTextView_, LayoutAttribute::Left).equalTo(anchor(bar, LayoutAttribute::Left), 10),
        anchor(myInputTextView_, LayoutAttribute::Right).equalTo(anchor(bnImage_, LayoutAttribute::Left), 0),
    });
    return myInputTextView_;
}

void MVCallComposeBarView::customConfig() {
    setEnableAt(false);
}

void MVCallComposeBarView::onImage() {
    // Null when no delegate is set or when it is not an MVCallComposeBarViewDelegate; the tap then
    // does nothing.
    auto delegate = composeDelegate();
    if (delegate && delegate->respondsToSelector(MVCallComposeBarViewDelegate::kAddImageClickedSelector))
        delegate->addImageClicked();
}

void MVCallComposeBarView::didBecomeFirstResponder(QBLInputTextView&) {}

void MVCallComposeBarView::didResignFirstResponder(QBLInputTextView&) {
    auto delegate = composeDelegate();
    if (delegate && delegate->respondsToSelector(MVCallComposeBarViewDelegate::kDidResignFirstResponderSelector))
        delegate->didResignFirstResponder();
}
