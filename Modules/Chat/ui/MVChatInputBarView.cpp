/*
 * Builds and drives the chat's input bar: a text field, a hold-to-record button in the same place,
 * and a panel of extra buttons that can take the keyboard's place. inputTextView creates the views
 * and customConfig then fills them in, so it must run second. Two choices make up the state, voice
 * or text and panel or keyboard; showVoiceButton and showMoreInputView change them and keep the
 * icons and hidden flags in step. A press to record goes from didTouchDown through microphone
 * access to endPress. Panel taps and recording steps reach the chat delegate through tell.
 */
#include "ChatUI/MVChatInputBarView.h"

#include "Interface/InputBar/QBLInputTextView.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Utils/MVUtilsScreen.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"

using ui::anchor;
using ui::LayoutAttribute;

namespace {

using platform::localized;

std::shared_ptr<ui::Button> makeButton(const std::shared_ptr<ui::View>& parent) {
    auto button = ui::View::create<ui::Button>();
    // The views are placed by constraints; leaving this on would add constraints made from the
    // frame, which conflict with those in buildViews.
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(button);
    return button;
}

void setImages(ui::Button& button, const char* normal, const char* highlighted) {
    auto skin = QBSkin::sharedManager();
    button.setImage(skin->imageForKey(normal), ui::ControlStateNormal);
    button.setImage(skin->imageForKey(highlighted), ui::ControlStateHighlighted);
}

} // namespace

std::shared_ptr<MVChatInputBarView> MVChatInputBarView::inputBarView() {
    auto bar = ui::View::create<MVChatInputBarView>();
    bar->setBackgroundColor(MVPalette::kInputBarBackground);
    return bar;
}

MVChatInputBarView::MVChatInputBarView() = default;

MVChatInputBarView::~MVChatInputBarView() {
    // A bar torn down mid-press must not leave the hint over the window.
    if (recordingHintView_)
        recordingHintView_->hide();
}

// The text field sits between the switch button and the panel button; the hold-to-record button covers it.
std::shared_ptr<QBLInputTextView> MVChatInputBarView::inputTextView() {
    // Each call builds a new set of views and overwrites the members, so treat this as a build
    // step and not as a getter.
    buildViews();
    return myInputTextView_;
}

void MVChatInputBarView::buildViews() {
    // Needs the bar to be owned by a shared_ptr already, which is why the views are not built in
    // the constructor.
    auto bar = shared_from_this();
    bnSwitch_ = makeButton(bar);
    bnMore_ = makeButton(bar);
    // Added after bnMore_ and pinned to its four edges, so while visible it covers that button and
    // takes its taps.
    bnText_ = makeButton(bar);
    myInputTextView_ = QBLInputTextView::inputTextView();
    myInputTextView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    bar->addSubview(myInputTextView_);
    bnVoice_ = ui::View::create<MVRecordButton>();
    bnVoice_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // It stands in the text field's place, so it wears the field's frame; dark text on the light bar, a grey
    // fill while held.
    bnVoice_->setBackgroundColor(ui::Color::whiteColor());
    bnVoice_->layer().setCornerRadius(QBLInputTextView::kCornerRadius);
    bnVoice_->layer().setBorderWidth(QBLInputTextView::kBorderWidth);
    bnVoice_->layer().setBorderColor(MVPalette::kHintGray);
    bnVoice_->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(kVoiceTitleFontSize));
    bnVoice_->setTitleColor(MVPalette::kTextDark, ui::ControlStateNormal);
    bnVoice_->setTitleColor(MVPalette::kTextDark, ui::ControlStateHighlighted);
    bar->addSubview(bnVoice_);

    constexpr double kVertical = QBLInputFollower::kTextViewVerticalMargin;
    // Kept in a member because setShowSwitchButton changes its constant later. The text field's
    // left edge hangs on the switch button's right, so a narrower switch button widens the field.
    bnSwitchWidthCt_ = anchor(bnSwitch_, LayoutAttribute::Width).equalToConstant(kSwitchWidthShown);
    // The side buttons are fixed to the bottom at a height of 56, so they stay down when the bar
    // grows with its text. The field is tied to the bar's top and bottom, and the record button
    // has no size of its own: it follows the field on all four sides.
    ui::LayoutConstraint::activateConstraints({
        anchor(bnSwitch_, LayoutAttribute::Left).equalTo(anchor(bar, LayoutAttribute::Left), 0),
        anchor(bnSwitch_, LayoutAttribute::Bottom).equalTo(anchor(bar, LayoutAttribute::Bottom), 0),
        anchor(bnSwitch_, LayoutAttribute::Height).equalToConstant(56),
        bnSwitchWidthCt_,
        anchor(bnMore_, LayoutAttribute::Right).equalTo(anchor(bar, LayoutAttribute::Right), 0),
        anchor(bnMore_, LayoutAttribute::Bottom).equalTo(anchor(bar, LayoutAttribute::Bottom), 0),
        anchor(bnMore_, LayoutAttribute::Height).equalToConstant(56),
        anchor(bnMore_, LayoutAttribute::Width).equalToConstant(kMoreButtonWidth),
        anchor(bnText_, LayoutAttribute::Left).equalTo(anchor(bnMore_, LayoutAttribute::Left), 0),
        anchor(bnText_, LayoutAttribute::Right).equalTo(anchor(bnMore_, LayoutAttribute::Right), 0),
        anchor(bnText_, LayoutAttribute::Top).equalTo(anchor(bnMore_, LayoutAttribute::Top), 0),
        anchor(bnText_, LayoutAttribute::Bottom).equalTo(anchor(bnMore_, LayoutAttribute::Bottom), 0),
        anchor(myInputTextView_, LayoutAttribute::Top).equalTo(anchor(bar, LayoutAttribute::Top), kVertical),
        anchor(myInputTextView_, LayoutAttribute::Bottom).equalTo(anchor(bar, LayoutAttribute::Bottom), -kVertical),
        anchor(myInputTextView_, LayoutAttribute::Left).equalTo(anchor(bnSwitch_, LayoutAttribute::Right), 0),
        anchor(myInputTextView_, LayoutAttribute::Right).equalTo(anchor(bnMore_, LayoutAttribute::Left), 0),
        anchor(bnVoice_, LayoutAttribute::Top).equalTo(anchor(myInputTextView_, LayoutAttribute::Top), 0),
        anchor(bnVoice_, LayoutAttribute::Bottom).equalTo(anchor(myInputTextView_, LayoutAttribute::Bottom), 0),
        anchor(bnVoice_, LayoutAttribute::Left).equalTo(anchor(myInputTextView_, LayoutAttribute::Left), 0),
        anchor(bnVoice_, LayoutAttribute::Right).equalTo(anchor(myInputTextView_, LayoutAttribute::Right), 0),
    });
    setSwitchImages(false);
    setImages(*bnMore_, "chat_button_more", "chat_button_more_hl");
    setImages(*bnText_, "chat_button_keyboard", "chat_button_keyboard_hl");

    wire(*bnSwitch_, &MVChatInputBarView::onSwitch);
    wire(*bnMore_, &MVChatInputBarView::onMore);
    wire(*bnText_, &MVChatInputBarView::onText);
    buildPanel();
}

void MVChatInputBarView::wire(ui::Button& button, void (MVChatInputBarView::*action)()) {
    // The button belongs to the bar's views, so a strong capture of the bar would form a cycle and
    // neither would be freed.
    button.addAction(
        [weak = weakFrom(this), action](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                ((*self).*action)();
        },
        ui::ControlEventTouchUpInside);
}

void MVChatInputBarView::buildPanel() {
    moreInputView_ = ui::View::create();
    moreInputView_->setFrame({0, 0, 320, kPanelHeight});
    moreInputView_->setBackgroundColor(MVPalette::kInputBarBackground);
    // Each row holds the addresses of the members to fill, so the loop can create a button and its
    // label and store them back. A new row needs its own pair of members and a handler.
    struct Entry {
        std::shared_ptr<ui::Button>* button;
        std::shared_ptr<ui::Label>* label;
        const char* image;
        void (MVChatInputBarView::*action)();
    } entries[] = {
        {&bnPhoto_, &photoLabel_, "chat_button_photo", &MVChatInputBarView::onPhoto},
        {&bnImage_, &imageLabel_, "chat_button_image", &MVChatInputBarView::onImage},
        {&bnBounus_, &bounusLabel_, "chat_button_bounus", &MVChatInputBarView::onBounus},
    };
    // Buttons start at 20, then 40 + side, then 60 + 2 * side. A label begins 10 to the left of
    // its button and is 20 wider, so the first runs from 10 to side + 30, exactly where the second
    // begins: neighbours touch but do not overlap.
    double x = 20;
    for (auto& entry : entries) {
        auto button = ui::View::create<ui::Button>();
        button->setFrame({x, 16, kPanelButtonSide, kPanelButtonSide});
        button->setImage(QBSkin::sharedManager()->imageForKey(entry.image), ui::ControlStateNormal);
        button->setBackgroundColor(ui::Color::whiteColor());
        button->layer().setCornerRadius(8);
        button->layer().setBorderWidth(0.5);
        button->layer().setBorderColor(MVPalette::kFieldBorder);
        wire(*button, entry.action);
        auto label = ui::View::create<ui::Label>();
        label->setFrame({x - 10, 16 + kPanelButtonSide + 6, kPanelButtonSide + 20, 16});
        label->setFont(ui::Font::systemFontOfSize(12));
        label->setTextColor(MVPalette::kTextMedium);
        label->setTextAlignment(ui::TextAlignment::Center);
        moreInputView_->addSubview(button);
        moreInputView_->addSubview(label);
        *entry.button = button;
        *entry.label = label;
        x += kPanelButtonSide + 20;
    }
}

void MVChatInputBarView::customConfig() {
    QBLInputBarView::customConfig();
    bnVoice_->setTitle(localized(kVoiceTitle), ui::ControlStateNormal);
    // This shared_ptr constructor points at the delegate interface but shares the bar's existing
    // reference count. Wrapping the raw pointer alone would start a second owner and delete the
    // bar twice.
    bnVoice_->setDelegate(std::shared_ptr<MVRecordButtonDelegate>(sharedFrom(this), this));
    // The bar starts in text mode with the panel closed, matching the microphone icon buildViews
    // gave the switch button.
    bnVoice_->setHidden(true);
    bnText_->setHidden(true);
    myInputTextView_->setHidden(false);
    setCustomInputView(moreInputView_);
    photoLabel_->setText(localized("拍照_键盘"));
    imageLabel_->setText(localized("相册"));
    bounusLabel_->setText(localized("转账"));
}

void MVChatInputBarView::setSwitchImages(bool voice) {
    if (voice)
        setImages(*bnSwitch_, "chat_button_keyboard", "chat_button_keyboard_hl");
    else
        setImages(*bnSwitch_, "chat_button_voice", "chat_button_voice_hl");
}

// --- modes ---

void MVChatInputBarView::showVoiceButton(bool voice) {
    // Asking for the current mode changes nothing, so onMore and inputAtString can call this
    // without checking first.
    if (voice == isVoiceMode())
        return;
    // The record button takes its height from the text field, so a field grown over several lines
    // is brought down to its minimum first. Back in text mode the height follows the content
    // again.
    if (voice)
        setInputTextViewFixedHeight(inputTextViewMinHeight());
    else
        setInputTextViewHeightAuto();
    setSwitchImages(voice);
    bnText_->setHidden(true);
    bnVoice_->setHidden(!voice);
    myInputTextView_->setHidden(voice);
}

void MVChatInputBarView::showMoreInputView(bool show) {
    if (show)
        showCustomInputView();
    else
        hideCustomInputViewWithShowKeyboard(true);
    // Reads the state back instead of using show, so the keyboard button matches what the base
    // class really did.
    bnText_->setHidden(!isShowCustomInputView());
}

void MVChatInputBarView::inputAtString(const std::string& name) {
    // The name is inserted first, then voice mode is left so that the text can be seen. An open
    // panel is swapped for the keyboard; otherwise the field takes focus.
    QBLInputBarView::inputAtString(name);
    showVoiceButton(false);
    if (isShowCustomInputView())
        showMoreInputView(false);
    else
        becomeFirstResponder();
}

void MVChatInputBarView::setShowSwitchButton(bool show) {
    showSwitchButton_ = show;
    bnSwitch_->setHidden(!show);
    // Hiding alone is not enough: a hidden view still takes part in layout and would leave its
    // width empty beside the field.
    bnSwitchWidthCt_->setConstant(show ? kSwitchWidthShown : kSwitchWidthHidden);
}

void MVChatInputBarView::setShowBounusButton(bool show) {
    showBounusButton_ = show;
    // This is the panel's last entry, so hiding it leaves no gap between the others.
    bnBounus_->setHidden(!show);
    bounusLabel_->setHidden(!show);
}

void MVChatInputBarView::setRecordVolume(int64_t volume) {
    if (recordingHintView_)
        recordingHintView_->setVolume(volume);
}

// An open panel is closed too, without the keyboard coming back. The result is the base class's
// answer alone; closing the panel does not affect it.
bool MVChatInputBarView::resignFirstResponder() {
    bool resigned = QBLInputBarView::resignFirstResponder();
    if (isShowCustomInputView())
        hideCustomInputViewWithShowKeyboard(false);
    bnText_->setHidden(true);
    return resigned;
}

// --- buttons ---

void MVChatInputBarView::onSwitch() {
    showVoiceButton(!isVoiceMode());
    // Asks for the mode after the change. Entering voice mode puts away keyboard and panel;
    // returning to text brings the keyboard up, in place of the panel if that was open.
    if (isVoiceMode()) {
        resignFirstResponder();
    } else {
        if (isShowCustomInputView())
            hideCustomInputViewWithShowKeyboard(true);
        else
            becomeFirstResponder();
        bnText_->setHidden(true);
    }
}

void MVChatInputBarView::onMore() {
    // Voice mode is left before the panel is toggled, so the text field is back in place whether
    // the tap opens or closes the panel.
    showVoiceButton(false);
    showMoreInputView(!isShowCustomInputView());
}

void MVChatInputBarView::onText() {
    showMoreInputView(false);
}

// The delegate may be absent, and its methods are optional: the call is made only if it answers to
// the selector. Pass the selector that belongs to the method called in fn, since nothing ties the
// two together.
template <class Fn> void MVChatInputBarView::tell(std::string_view selector, Fn fn) {
    if (auto delegate = chatDelegate(); delegate && platform::respondsTo(*delegate, selector))
        fn(*delegate);
}

void MVChatInputBarView::onPhoto() {
    tell(MVChatInputBarViewDelegate::kTakePhotoClickedSelector, [](auto& d) { d.takePhotoClicked(); });
}

void MVChatInputBarView::onImage() {
    tell(MVChatInputBarViewDelegate::kAddImageClickedSelector, [](auto& d) { d.addImageClicked(); });
}

void MVChatInputBarView::onBounus() {
    tell(MVChatInputBarViewDelegate::kSendBounusClickedSelector, [](auto& d) { d.sendBounusClicked(); });
}

// --- hold to record ---

void MVChatInputBarView::setBackSwipeEnabled(bool enabled) {
    // Switching off remembers the screen in front; switching on goes back to that same screen, as
    // another may be in front by then. Without an earlier switch-off there is no remembered screen
    // and enabling does nothing, so endPress can call this after a press that never got microphone
    // access.
    std::shared_ptr<ui::ViewController> screen =
        enabled ? swipeOffScreen_.lock() : QBViewControllerUtils::currentViewController();
    if (!enabled)
        swipeOffScreen_ = screen;
    else
        swipeOffScreen_.reset();
    if (!screen)
        return;
    if (auto navigation = screen->navigationController())
        if (const auto& gesture = navigation->interactivePopGestureRecognizer())
            gesture->setEnabled(enabled);
}

void MVChatInputBarView::didTouchDown(MVRecordButton& /*button*/) {
    // Access may be granted later, when the bar is already gone, so the handler holds it weakly.
    MVUtilsScreen::requestAccessForMicrophoneWithSuccessHandler(
        platform::weakCall(weakFrom(this), [](MVChatInputBarView& self) {
            // The finger may already be up when access is granted: a press that ended records nothing.
            if (!self.bnVoice_->isTracking())
                return;
            self.setBackSwipeEnabled(false);
            self.bnVoice_->setTitle(localized(kVoiceTitlePressed), ui::ControlStateNormal);
            self.bnVoice_->setBackgroundColor(MVPalette::kHighlight);
            // An older hint is taken down before its pointer is replaced; otherwise nothing would
            // be left to hide it.
            if (self.recordingHintView_)
                self.recordingHintView_->hide();
            self.recordingHintView_ = QBPopView::create<MVRecordingHintView>();
            self.recordingHintView_->setStatus(MVRecordingHintView::kStatusRecording);
            self.recordingHintView_->showWithAnimate(false);
            self.tell(MVChatInputBarViewDelegate::kDidStartRecordSelector, [](auto& d) { d.didStartRecord(); });
        }));
}

void MVChatInputBarView::didTouchDragOutside(MVRecordButton& /*button*/) {
    // There is no hint until microphone access has been granted, and dragging can begin before
    // that.
    if (recordingHintView_)
        recordingHintView_->setStatus(MVRecordingHintView::kStatusReleaseToCancel);
}

void MVChatInputBarView::didTouchDragDragInside(MVRecordButton& /*button*/) {
    if (recordingHintView_)
        recordingHintView_->setStatus(MVRecordingHintView::kStatusRecording);
}

// Runs on release inside or outside, also when recording never began because access was pending or
// refused. The delegate can therefore get finishRecord or cancelRecord without an earlier
// didStartRecord.
void MVChatInputBarView::endPress(bool inside) {
    setBackSwipeEnabled(true);
    bnVoice_->setTitle(localized(kVoiceTitle), ui::ControlStateNormal);
    bnVoice_->setBackgroundColor(ui::Color::whiteColor());
    if (recordingHintView_) {
        recordingHintView_->hide();
        // With the pointer cleared, a volume update that arrives after the release is ignored by
        // setRecordVolume.
        recordingHintView_.reset();
    }
    if (inside)
        tell(MVChatInputBarViewDelegate::kFinishRecordSelector, [](auto& d) { d.finishRecord(); });
    else
        tell(MVChatInputBarViewDelegate::kCancelRecordSelector, [](auto& d) { d.cancelRecord(); });
}

void MVChatInputBarView::didTouchUpOutside(MVRecordButton& /*button*/) {
    endPress(false);
}

void MVChatInputBarView::didTouchUpInside(MVRecordButton& /*button*/) {
    endPress(true);
}
