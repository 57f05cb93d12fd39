/*
 * Builds the live chat's input bar and the photo panel that can take the keyboard's place, and
 * turns what the user does there into delegate calls. The constructor makes and constrains the
 * views; customConfig() then gives them texts and colours and hands the panel to the wrapper. The
 * camera and album buttons put the input away first and come back later with an image or a list of
 * assets. Calls to the delegate go through composeDelegate() and ask respondsToSelector() first.
 * The show and hide hooks merge keyboard and panel into one pair of focus events.
 */
#include "LiveUI/MVLiveChatInputBarView.h"

#include "Funtion/Photos/QBLImagePickerHelper.h"
#include "Interface/InputBar/QBLInputFollower.h"
#include "Interface/InputBar/QBLInputTextView.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Utils/MVUtilsScreen.h"
#include "LiveUI/MVLiveStyle.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "ui/Keyboard.h"
#include "ui/LayoutConstraint.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

using ui::anchor;
using ui::LayoutAttribute;

namespace {

constexpr double kButtonSide = 60;

// Starts at the root controller of the view's own window and falls back to the key window when the
// view is in no window or that window has no root. It then follows the presented controllers to
// the last one, because a controller that already presents something cannot present a second
// screen. The result is null when neither window has a root.
std::shared_ptr<ui::ViewController> topMostScreen(const ui::View& view) {
    std::shared_ptr<ui::ViewController> top;
    if (auto* window = view.window())
        top = window->rootViewController();
    if (!top)
        if (auto key = ui::Window::keyWindow())
            top = key->rootViewController();
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    return top;
}

std::shared_ptr<ui::Button> panelButton(const std::string& image) {
    auto button = ui::View::create<ui::Button>();
    // buildPanel() places the button with constraints; with the translation left on, its frame
    // would add constraints of its own that conflict with them.
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    button->setImage(QBSkin::sharedManager()->imageForKey(image), ui::ControlStateNormal);
    return button;
}

std::shared_ptr<ui::Label> panelLabel() {
    auto label = ui::View::create<ui::Label>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setFont(ui::Font::systemFontOfSize(12));
    label->setTextColor(ui::Color::whiteColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

} // namespace

MVLiveChatInputBarView::MVLiveChatInputBarView() {
    buildBar();
    buildPanel();
}

void MVLiveChatInputBarView::buildBar() {
    complexInputBarView_ = ui::View::create();
    toolbar_ = ui::View::create();
    toolbar_->setTranslatesAutoresizingMaskIntoConstraints(false);
    toolbar_->setBackgroundColor(ui::Color::blackColor());
    complexInputBarView_->addSubview(toolbar_);
    myInputTextView_ = ui::View::create<ui::TextView>();
    QBLInputTextView::applyDefaultLook(*myInputTextView_);
    myInputTextView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    complexInputBarView_->addSubview(myInputTextView_);
    bnMore_ = ui::View::create<ui::Button>();
    bnMore_->setTranslatesAutoresizingMaskIntoConstraints(false);
    bnMore_->setImage(QBSkin::sharedManager()->imageForKey("chat_button_more"), ui::ControlStateNormal);
    complexInputBarView_->addSubview(bnMore_);
    bnMore_->addAction(
        [weak = weakFrom(this)](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onMore();
        },
        ui::ControlEventTouchUpInside);
    const auto& bar = complexInputBarView_;
    // The margin is used above the field and, negated, below it, so the bar is as tall as the
    // field plus twice this value.
    constexpr double kVertical = QBLInputFollower::kTextViewVerticalMargin - 3;
    // The field gets the bar's width less 55 points: 10 on the left, 5 beside the button, the
    // button's 35 and its 5 on the right. A 320-point bar leaves it 265. The button hangs from the
    // bottom edge, so it stays beside the last line when the bar grows.
    ui::LayoutConstraint::activateConstraints({
        anchor(toolbar_, LayoutAttribute::Top).equalTo(anchor(bar, LayoutAttribute::Top), 0),
        anchor(toolbar_, LayoutAttribute::Bottom).equalTo(anchor(bar, LayoutAttribute::Bottom), 0),
        anchor(toolbar_, LayoutAttribute::Left).equalTo(anchor(bar, LayoutAttribute::Left), 0),
        anchor(toolbar_, LayoutAttribute::Right).equalTo(anchor(bar, LayoutAttribute::Right), 0),
        anchor(bnMore_, LayoutAttribute::Right).equalTo(anchor(bar, LayoutAttribute::Right), -5),
        anchor(bnMore_, LayoutAttribute::Bottom).equalTo(anchor(bar, LayoutAttribute::Bottom), -7),
        anchor(bnMore_, LayoutAttribute::Width).equalToConstant(35),
        anchor(bnMore_, LayoutAttribute::Height).equalToConstant(35),
        anchor(myInputTextView_, LayoutAttribute::Top).equalTo(anchor(bar, LayoutAttribute::Top), kVertical),
        anchor(myInputTextView_, LayoutAttribute::Bottom).equalTo(anchor(bar, LayoutAttribute::Bottom), -kVertical),
        anchor(myInputTextView_, LayoutAttribute::Left).equalTo(anchor(bar, LayoutAttribute::Left), 10),
        anchor(myInputTextView_, LayoutAttribute::Right).equalTo(anchor(bnMore_, LayoutAttribute::Left), -5),
    });
}

void MVLiveChatInputBarView::buildPanel() {
    // The height has to hold a button and its caption: 15 + 60 + 6 points are taken above the
    // caption, which leaves it 29 of the 110.
    moreInputView_ = ui::View::create(ui::Rect{0, 0, 320, kPanelHeight});
    moreInputView_->setBackgroundColor(MVLiveStyle::kInputPanel);
    bnCamera_ = panelButton("chat_button_photo");
    bnPhoto_ = panelButton("chat_button_image");
    cameraLabel_ = panelLabel();
    photoLabel_ = panelLabel();
    const auto& panel = moreInputView_;
    double x = 20;
    // The first button starts at 20 and the second at 20 + 60 + 25 = 105. A caption has no width
    // of its own here: it is centred under its button and takes the width of its text.
    for (const auto& [button, label] : {std::pair{bnCamera_, cameraLabel_}, std::pair{bnPhoto_, photoLabel_}}) {
        panel->addSubview(button);
        panel->addSubview(label);
        ui::LayoutConstraint::activateConstraints({
            anchor(button, LayoutAttribute::Left).equalTo(anchor(panel, LayoutAttribute::Left), x),
            anchor(button, LayoutAttribute::Top).equalTo(anchor(panel, LayoutAttribute::Top), 15),
            anchor(button, LayoutAttribute::Width).equalToConstant(kButtonSide),
            anchor(button, LayoutAttribute::Height).equalToConstant(kButtonSide),
            anchor(label, LayoutAttribute::CenterX).equalTo(anchor(button, LayoutAttribute::CenterX), 0),
            anchor(label, LayoutAttribute::Top).equalTo(anchor(button, LayoutAttribute::Bottom), 6),
        });
        x += kButtonSide + 25;
    }
    bnCamera_->addAction(
        [weak = weakFrom(this)](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onCamera();
        },
        ui::ControlEventTouchUpInside);
    bnPhoto_->addAction(
        [weak = weakFrom(this)](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onPhoto();
        },
        ui::ControlEventTouchUpInside);
}

// Dereferences the labels, the field and the toolbar without a check, so it relies on the
// constructor having made them. The panel given to the wrapper here is the one onMore() switches
// to.
void MVLiveChatInputBarView::customConfig() {
    cameraLabel_->setText(platform::localized("拍照_键盘"));
    photoLabel_->setText(platform::localized("相册"));
    setCustomInputView(moreInputView_);
    // The toolbar is a sibling of the field and the button, so its alpha leaves them fully opaque.
    // Set on the bar itself, it would fade them too.
    toolbar_->setAlpha(0.8);
    auto& field = *myInputTextView_;
    field.setScrollsToTop(false);
    field.layer().setCornerRadius(5);
    field.layer().setBorderWidth(0.5);
    field.layer().setBorderColor(ui::Color::clearColor());
    field.setTextColor(MVLiveStyle::kInputText);
    field.setFont(ui::Font::systemFontOfSize(16));
    field.setReturnKeyType(ui::ReturnKeyType::Send);
    field.setTextContainerInset({8, 8, 8, 8});
    field.setContentInset({0, 0, 0, 0});
    field.setBackgroundColor(MVLiveStyle::kInputField);
    // The wrapper, the bar and the area behind the panel are clear, which leaves the toolbar's
    // black as the tint behind the field.
    setBackgroundColor(ui::Color::clearColor());
    complexInputBarView_->setBackgroundColor(ui::Color::clearColor());
    setCustomInputViewBackViewBackgroundColor(ui::Color::clearColor());
    // A typed "@" stays a plain character: the room's chat has no mentions.
    setEnableAt(false);
}

// Decides by the wrapper's present state and keeps no flag: with the panel up it returns to the
// keyboard, and with the keyboard or nothing up it opens the panel.
void MVLiveChatInputBarView::onMore() {
    if (isShowCustomInputView())
        showKeyboard();
    else
        showCustomInputView();
}

// Puts the input away, asks for camera access, then opens the camera. Both later steps run in
// callbacks, so they hold the bar weakly and the wait does not keep it alive.
void MVLiveChatInputBarView::onCamera() {
    hideKeyboardOrCustomInputViewIfNeeded();
    MVUtilsScreen::requestAccessForCameraWithSuccessHandler([weak = weakFrom(this)] {
        QBLImagePickerHelper::pickPhotoFromCameraWithFinishBlock([weak](const ui::ImageRef& image) {
            // A picture that arrives after the bar is gone, or a callback without an image, ends
            // here and the delegate hears nothing.
            auto self = weak.lock();
            if (!self || !image)
                return;
            if (auto d = self->composeDelegate();
                d && d->respondsToSelector(MVCallComposeBarViewDelegate::kTakePhotoWithImageSelector))
                d->takePhotoWithImage(image);
        });
    });
}

// Without a screen to present from, nothing more happens, but the input has already been put away
// by then.
void MVLiveChatInputBarView::onPhoto() {
    hideKeyboardOrCustomInputViewIfNeeded();
    auto top = topMostScreen(*this);
    if (!top)
        return;
    auto picker = QBAssetsMultiSelectionViewController::initWithMaximumSelectCount(kMaximumPhotos);
    picker->setBigImageFinishTitle(platform::localized(QBAssetsMultiSelectionViewController::kNestedFinishTitle));
    // The aliasing constructor yields a pointer to the delegate base that shares this bar's
    // ownership instead of starting a second reference count.
    picker->setDelegate(std::shared_ptr<QBAssetsMultiSelectionViewControllerDelegate>(sharedFrom(this), this));
    top->presentViewController(std::make_shared<MVNavigationController>(picker), true);
}

void MVLiveChatInputBarView::assetsMultiSelectViewControllerWillCancel(QBAssetsMultiSelectionViewController& picker) {
    picker.dismissViewControllerAnimated(true);
}

// The picker is dismissed for an empty choice as well; only the delegate call is skipped, so the
// delegate receives at least one asset.
void MVLiveChatInputBarView::assetsMultiSelectViewControllerWillComplete(QBAssetsMultiSelectionViewController& picker,
                                                                         const Assets& assets) {
    picker.dismissViewControllerAnimated(true);
    if (assets.empty())
        return;
    if (auto d = composeDelegate();
        d && d->respondsToSelector(MVCallComposeBarViewDelegate::kSelectedAssetsArraySelector))
        d->selectedAssetsArray(assets);
}

// Serves the panel too, through didShowInputView(). A switch between keyboard and panel may
// therefore report the focus again, and the delegate has to bear repeats.
void MVLiveChatInputBarView::didShowKeyboard() {
    if (auto d = composeDelegate();
        d && d->respondsToSelector(MVCallComposeBarViewDelegate::kDidBecomeFirstResponderSelector))
        d->didBecomeFirstResponder();
}

void MVLiveChatInputBarView::didShowInputView() {
    didShowKeyboard();
}

// Reports the end of input only when neither keyboard nor panel is up. Without this test, a
// keyboard that gives way to the panel would make the chat screen hide the whole bar in the middle
// of the switch.
void MVLiveChatInputBarView::didHideKeyboard() {
    if (isShowKeyboard() || isShowCustomInputView())
        return;
    if (auto d = composeDelegate();
        d && d->respondsToSelector(MVCallComposeBarViewDelegate::kDidResignFirstResponderSelector))
        d->didResignFirstResponder();
}

void MVLiveChatInputBarView::didHideInputView() {
    didHideKeyboard();
}
