/*
 * Runs the bar at the foot of a host view in which a comment is typed or spoken. In text mode an
 * edit is measured and the bar grows or shrinks upward; in voice mode holding a button drives the
 * shared audio recorder, whose stop event delivers the clip. Changes of frame, submitted text and
 * finished recordings go to a weakly held delegate. viewFromXibWithSuperView has to be given a
 * host, because build creates the subviews that most other methods use without checking. Keyboard
 * notifications move the bar up and down, and a clear button behind it closes the keyboard on a
 * touch elsewhere.
 */
#include "ReviewUI/MVReviewComposeBarView.h"

#include "ReviewUI/MVCommentStyle.h"

#include "MediaUI/MVAudioRecorder.h"

#include "Interface/InputBar/QBLInputTextRules.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/PopView/QBPopView.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedFrom.h"
#include "platform/Utf16.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using platform::localized;

namespace {

// Stands above and below the field, so a bar is its field's height plus 15, plus the banner when
// one shows. textFieldHeight undoes this sum.
constexpr double kComposeFieldMargin = 7.5;
constexpr double kComposeFieldInset = 8;
constexpr double kComposeCornerRadius = 5;
constexpr double kComposeBorderWidth = 0.5;
constexpr double kComposeBannerSide = 15;
constexpr double kComposeBannerFontSize = 13;
constexpr double kComposeCancelWidth = 40;
constexpr double kComposePlaceholderLeft = 13;
constexpr double kComposeIconSide = 30;
constexpr double kComposeIconInset = 7.5;

} // namespace

MVReviewComposeBarView::MVReviewComposeBarView() = default;

MVReviewComposeBarView::~MVReviewComposeBarView() {
    // The observers are registered under this address, so they have to go before the object does.
    // unhandleKeyboard checks for the main run loop, so the last reference should be dropped
    // there.
    unhandleKeyboard();
}

std::shared_ptr<MVReviewComposeBarView> MVReviewComposeBarView::self() {
    // Works only while a shared_ptr owns the bar, so not in the constructor or the destructor.
    return std::static_pointer_cast<MVReviewComposeBarView>(shared_from_this());
}

// Without a host the bar comes back with no subviews. text(), selectedRange(), the focus methods
// and layoutSubviews allow for that; the setters do not.
std::shared_ptr<MVReviewComposeBarView>
MVReviewComposeBarView::viewFromXibWithSuperView(const std::shared_ptr<ui::View>& host) {
    MV_CHECK_MAIN_LOOP();
    auto bar = ui::View::create<MVReviewComposeBarView>();
    if (host)
        bar->build(host);
    return bar;
}

void MVReviewComposeBarView::build(const std::shared_ptr<ui::View>& host) {
    host_ = host;
    const auto hostSize = host->bounds().size;
    setFrame({0, hostSize.height - kBarHeight, hostSize.width, kBarHeight});
    // A flexible top margin keeps the bar at the host's foot when the host changes height, and the
    // flexible width makes it follow a rotation.
    setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
    setBackgroundColor(MVCommentStyle::kBar);
    auto* skin = QBSkin::sharedManager().get();
    auto weak = weakFrom(this);
    // Wraps a member function as a control callback. It holds the bar weakly: the bar owns its
    // buttons and they own their callbacks, so a strong reference would keep the bar alive for
    // good.
    auto action = [weak](void (MVReviewComposeBarView::*handler)()) {
        return [weak, handler](ui::Control&, const ui::Event*) {
            if (auto bar = weak.lock())
                (bar.get()->*handler)();
        };
    };

    topLineView_ = ui::View::create();
    topLineView_->setBackgroundColor(MVCommentStyle::kBarLine);
    addSubview(topLineView_);
    lineView_ = ui::View::create();
    lineView_->setBackgroundColor(MVCommentStyle::kBarLine);
    addSubview(lineView_);

    replayView_ = ui::View::create();
    replayView_->setBackgroundColor(ui::Color::clearColor());
    // The banner is folded by setting its height to 0, and clipping keeps its contents from
    // showing outside that frame.
    replayView_->setClipsToBounds(true);
    replayLabel_ = ui::View::create<ui::Label>();
    replayLabel_->setFont(ui::Font::systemFontOfSize(kComposeBannerFontSize));
    replayLabel_->setTextColor(MVCommentStyle::kReplyBanner);
    replayView_->addSubview(replayLabel_);
    replayCancelButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    replayCancelButton_->setImage(skin->imageForKey("icon_create_post_delete"), ui::ControlStateNormal);
    replayCancelButton_->addAction(action(&MVReviewComposeBarView::onReplayCancel), ui::ControlEventTouchUpInside);
    replayView_->addSubview(replayCancelButton_);
    addSubview(replayView_);

    bnSwitch_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    bnSwitch_->addAction(action(&MVReviewComposeBarView::onSwitch), ui::ControlEventTouchUpInside);
    addSubview(bnSwitch_);
    bnImage_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    bnImage_->setImage(skin->imageForKey("chat_button_photo"), ui::ControlStateNormal);
    // The chat's photo tile, shrunk to an icon beside the field.
    bnImage_->imageView()->setContentMode(ui::ContentMode::ScaleAspectFit);
    bnImage_->setClipsToBounds(true);
    bnImage_->addAction(action(&MVReviewComposeBarView::onAddImage), ui::ControlEventTouchUpInside);
    addSubview(bnImage_);

    textView_ = ui::View::create<ui::TextView>();
    addSubview(textView_);
    placeholderLabel_ = ui::View::create<ui::Label>();
    placeholderLabel_->setFont(ui::Font::systemFontOfSize(kTextFontSize));
    placeholderLabel_->setTextColor(MVCommentStyle::kFieldBorder);
    // The hint lies over the field, so it has to let touches through or a tap on it would not
    // reach the text.
    placeholderLabel_->setUserInteractionEnabled(false);
    addSubview(placeholderLabel_);

    bnVoice_ = ui::View::create<MVRecordButton>();
    bnVoice_->awakeFromNib();
    bnVoice_->layer().setCornerRadius(kComposeCornerRadius);
    bnVoice_->layer().setBorderWidth(kComposeBorderWidth);
    bnVoice_->layer().setBorderColor(MVCommentStyle::kVoiceButtonBorder);
    bnVoice_->setTitleColor(MVCommentStyle::kFieldText, ui::ControlStateNormal);
    bnVoice_->setBackgroundColor(ui::Color::whiteColor());
    bnVoice_->setHidden(true);
    addSubview(bnVoice_);

    // The bar starts in text mode with no banner. The fields are written directly, so no setter
    // resizes the bar or reports a frame while it is still being built.
    lineViewHeight_ = kLineHeight;
    topLineViewHeight_ = kLineHeight;
    showSwitchButton_ = true;
    disableTouchViewWhenAsFirstResponder_ = true;
    isVoice_ = false;
    replayViewHeight_ = 0;
    replayView_->setHidden(true);

    // The bar has to be in the host before overButton_ is inserted below it, since that call
    // places one view relative to the other.
    host->addSubview(shared_from_this());

    textView_->setScrollsToTop(false);
    textView_->layer().setCornerRadius(kComposeCornerRadius);
    textView_->layer().setBorderWidth(kComposeBorderWidth);
    textView_->layer().setBorderColor(MVCommentStyle::kFieldBorder);
    textView_->setReturnKeyType(ui::ReturnKeyType::Send);
    textView_->setDelegate(self());
    textView_->setBackgroundColor(ui::Color::clearColor());
    textView_->setTextColor(MVCommentStyle::kFieldText);
    textView_->setFont(ui::Font::systemFontOfSize(kTextFontSize));
    // The field's own top and bottom insets are kept; only the sides are replaced.
    const auto inset = textView_->textContainerInset();
    textView_->setTextContainerInset({inset.top, kComposeFieldInset, inset.bottom, kComposeFieldInset});
    textView_->setContentInset({0, 0, 0, 0});

    bnSwitch_->setImage(skin->imageForKey("chat_button_voice"), ui::ControlStateNormal);
    bnSwitch_->setImage(skin->imageForKey("chat_button_voice_hl"), ui::ControlStateHighlighted);
    bnVoice_->setTitle(localized(kVoiceTitle), ui::ControlStateNormal);
    bnVoice_->setDelegate(self());

    // Covers the whole host and is shown while the keyboard is up. It reacts to touch down, so the
    // keyboard starts to close as soon as a finger lands. Lying below the bar, it leaves the bar's
    // own controls reachable.
    overButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    overButton_->setBackgroundColor(ui::Color::clearColor());
    overButton_->setHidden(true);
    overButton_->setFrame(host->bounds());
    overButton_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    overButton_->addAction(action(&MVReviewComposeBarView::onOverButton), ui::ControlEventTouchDown);
    host->insertSubviewBelow(overButton_, shared_from_this());

    handleKeyboard();
    setNeedsLayout();
}

double MVReviewComposeBarView::textFieldHeight() const {
    // The field's height follows from the bar's frame and the banner, not from the text view, so
    // it is right even before a pending layout has run. For example, a bar 100 high with a banner
    // of 30 gives 100 - 30 - 15 = 55.
    return std::max(0.0, frame().height() - replayViewHeight_ - 2 * kComposeFieldMargin);
}

void MVReviewComposeBarView::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    ui::View::layoutSubviews();
    // A layout pass can come before build, when there is nothing to place.
    if (!textView_)
        return;
    const auto size = bounds().size;
    topLineView_->setFrame({0, 0, size.width, topLineViewHeight_});
    // The separator sits at the banner's lower edge and has no height when the banner is folded.
    lineView_->setFrame({0, replayViewHeight_, size.width, replayViewHeight_ > 0 ? lineViewHeight_ : 0});
    replayView_->setFrame({0, 0, size.width, replayViewHeight_});
    replayLabel_->setFrame({kComposeBannerSide, 0, std::max(0.0, size.width - kComposeBannerSide - kComposeCancelWidth),
                            replayViewHeight_});
    replayCancelButton_->setFrame({size.width - kComposeCancelWidth, 0, kComposeCancelWidth, replayViewHeight_});
    // The switch, the field and the image button stand on the bar's foot.
    const double rowTop = size.height - kBarHeight;
    bnSwitch_->setFrame({0, rowTop, bnSwitchWidth_, kBarHeight});
    // The icon's top is 7.5 + 2.5 = 10 below rowTop. Measured from the bar's foot, it stays put
    // while the field grows upward.
    bnImage_->setFrame({size.width - kImageButtonWidth + kComposeIconInset, rowTop + kComposeFieldMargin + 2.5,
                        kComposeIconSide, kComposeIconSide});
    const double fieldWidth = std::max(0.0, size.width - bnSwitchWidth_ - kImageButtonWidth);
    // The field stretches with the bar, whereas the record button below keeps kMinTextHeight and
    // stands on the foot row.
    textView_->setFrame({bnSwitchWidth_, replayViewHeight_ + kComposeFieldMargin, fieldWidth, textFieldHeight()});
    placeholderLabel_->setFrame({bnSwitchWidth_ + kComposePlaceholderLeft, replayViewHeight_ + kComposeFieldMargin,
                                 fieldWidth, kMinTextHeight});
    bnVoice_->setFrame({bnSwitchWidth_, rowTop + kComposeFieldMargin, fieldWidth, kMinTextHeight});
}

// ---- modes

void MVReviewComposeBarView::applyVoiceLayout() {
    // In voice mode the field and its hint are hidden, so a placeholder is shown as a banner above
    // the record button instead. The bar is placed from the host's foot, not from its present
    // position, so it lands there even if the keyboard had raised it. If the host has gone, the
    // bar's own lower edge stands in.
    const bool banner = !placeholder_.empty();
    replayViewHeight_ = banner ? kBannerHeight : 0;
    replayView_->setHidden(!banner);
    auto host = host_.lock();
    const double hostHeight = host ? host->bounds().height() : frame().maxY();
    const double height = banner ? kBarHeight + kBannerHeight : kBarHeight;
    moveTo({frame().origin.x, hostHeight - height, frame().width(), height});
}

// Switching to voice hides the text view without clearing it, so a draft is there again on return.
// The way back to text has an order to keep: fold the banner, lay out, then measure, because both
// height sums depend on the steps before them.
void MVReviewComposeBarView::setIsVoice(bool isVoice) {
    MV_CHECK_MAIN_LOOP();
    isVoice_ = isVoice;
    auto* skin = QBSkin::sharedManager().get();
    if (isVoice) {
        bnSwitch_->setImage(skin->imageForKey("chat_button_keyboard"), ui::ControlStateNormal);
        bnSwitch_->setImage(skin->imageForKey("chat_button_keyboard_hl"), ui::ControlStateHighlighted);
        textView_->setHidden(true);
        placeholderLabel_->setHidden(true);
        bnVoice_->setHidden(false);
        applyVoiceLayout();
        return;
    }
    bnSwitch_->setImage(skin->imageForKey("chat_button_voice"), ui::ControlStateNormal);
    bnSwitch_->setImage(skin->imageForKey("chat_button_voice_hl"), ui::ControlStateHighlighted);
    replayViewHeight_ = 0;
    replayView_->setHidden(true);
    // The extra height is taken off at the top, so the lower edge stays where it is, also above an
    // open keyboard. This step reports nothing; the resize below sends the final frame.
    if (frame().height() > kBarHeight)
        setFrame({frame().origin.x, frame().maxY() - kBarHeight, frame().width(), kBarHeight});
    // fittingTextHeight reads the field's current width, so a pending change, such as a hidden
    // switch button, has to be laid out first.
    layoutIfNeeded();
    resizeFrameWithHeight(fittingTextHeight());
    textView_->setHidden(false);
    placeholderLabel_->setHidden(!textView_->text().empty());
    bnVoice_->setHidden(true);
}

void MVReviewComposeBarView::setShowSwitchButton(bool show) {
    MV_CHECK_MAIN_LOOP();
    showSwitchButton_ = show;
    bnSwitch_->setHidden(!show);
    bnSwitchWidth_ = show ? kSwitchWidth : kHiddenSwitchWidth;
    setNeedsLayout();
    // Without the switch there would be no way out of voice mode, so hiding it forces text mode.
    // When it is shown the current mode is applied again, because the field's width has changed
    // and its text may wrap to another height.
    setIsVoice(show ? isVoice_ : false);
}

void MVReviewComposeBarView::onSwitch() {
    MV_CHECK_MAIN_LOOP();
    // The mode changes first, so the test below sees the new one: voice closes the keyboard, and
    // text opens it on a field that is visible again.
    setIsVoice(!isVoice_);
    if (isVoice_)
        resignFirstResponder();
    else
        becomeFirstResponder();
}

// Both labels get the text, as the hint shows in text mode and the banner in voice mode. Only
// voice mode needs a new height, since the banner may appear or fold; in text mode the hint lies
// within the field.
void MVReviewComposeBarView::setPlaceholder(const std::string& placeholder) {
    MV_CHECK_MAIN_LOOP();
    placeholder_ = placeholder;
    placeholderLabel_->setText(placeholder);
    replayLabel_->setText(placeholder);
    if (isVoice_)
        applyVoiceLayout();
}

void MVReviewComposeBarView::onReplayCancel() {
    MV_CHECK_MAIN_LOOP();
    setPlaceholder("");
    // The hint alone would go while the thread still answered the person named.
    if (auto delegate = delegate_.lock())
        delegate->replayCancelled();
}

void MVReviewComposeBarView::onAddImage() {
    MV_CHECK_MAIN_LOOP();
    if (auto delegate = delegate_.lock())
        delegate->addImageClicked();
}

// ---- text

std::string MVReviewComposeBarView::text() const {
    MV_CHECK_MAIN_LOOP();
    return textView_ ? textView_->text() : std::string();
}

ui::TextRange MVReviewComposeBarView::selectedRange() const {
    MV_CHECK_MAIN_LOOP();
    return textView_ ? textView_->selectedRange() : ui::TextRange{};
}

void MVReviewComposeBarView::setText(const std::string& text) {
    MV_CHECK_MAIN_LOOP();
    textView_->setText(text);
    // Non-empty text, such as a restored draft, brings up the keyboard; clearing the field this
    // way does not. The size and the hint are then updated directly, without relying on a change
    // callback from the text view.
    if (!text.empty() && !textView_->isFirstResponder())
        textView_->becomeFirstResponder();
    afterTextChange();
}

double MVReviewComposeBarView::fittingTextHeight() const {
    // Measured at the field's present width with no height limit. The result can lie outside the
    // permitted range; resizeFrameWithHeight clamps it.
    return std::ceil(textView_->sizeThatFits({textView_->frame().width(), std::numeric_limits<double>::max()}).height);
}

void MVReviewComposeBarView::afterTextChange() {
    // The hint shows only in text mode with an empty field. The text is scrolled after the resize,
    // so the caret is brought into view in the field's new height.
    placeholderLabel_->setHidden(isVoice_ || !textView_->text().empty());
    resizeFrameWithHeight(fittingTextHeight());
    if (!textView_->text().empty())
        textView_->scrollRangeToVisible(textView_->selectedRange());
}

void MVReviewComposeBarView::clearText() {
    MV_CHECK_MAIN_LOOP();
    textView_->setText("");
    placeholderLabel_->setHidden(isVoice_);
    // An empty field needs no measuring and goes straight to the smallest height.
    resizeFrameWithHeight(kMinTextHeight);
}

bool MVReviewComposeBarView::textViewShouldChangeTextInRange(ui::TextView& textView, ui::TextRange range,
                                                             const std::string& replacementText) {
    MV_CHECK_MAIN_LOOP();
    // The delegate hears of each proposed edit before it is applied, including those that end
    // below with false and never reach the field in that form.
    if (auto delegate = delegate_.lock())
        delegate->textDidChangedWithReplacementText(replacementText, range);
    // Only a lone line break counts as the send key; pasted text that merely contains one goes in
    // as text. Returning false keeps the break out of the field.
    if (replacementText == "\n") {
        onSubmit();
        return false;
    }
    // Deleting the space that ends a mention takes the whole mention with it.
    if (replacementText.empty() && range.length == 1) {
        // The range counts UTF-16 units, so the UTF-8 text is converted before it is indexed. In
        // "hi @bob " the last space is at 7; if the mention starts at 3, 7 + 1 - 3 = 5 units go
        // and "hi " remains.
        std::u16string text = platform::utf16::toUtf16(textView.text());
        if (auto start = QBLInputTextRules::mentionStart(text, range.location)) {
            text.erase(*start, range.location + 1 - *start);
            textView.setText(platform::utf16::toUtf8(text));
            // The caret goes to where the mention began. The edit has been made by hand here, so
            // false stops the text view from deleting one more character.
            textView.setSelectedRange({*start, 0});
            afterTextChange();
            return false;
        }
    }
    return true;
}

void MVReviewComposeBarView::textViewDidChange(ui::TextView&) {
    MV_CHECK_MAIN_LOOP();
    afterTextChange();
}

void MVReviewComposeBarView::textViewDidChangeSelection(ui::TextView& textView) {
    MV_CHECK_MAIN_LOOP();
    textView.scrollRangeToVisible(textView.selectedRange());
}

// Setting the offset may lead to another scroll callback; that one finds y at 0 and stops, so the
// two do not chase each other.
void MVReviewComposeBarView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    MV_CHECK_MAIN_LOOP();
    // Text that fits has nothing to scroll to.
    if (scrollView.contentSize().height <= scrollView.bounds().height() && scrollView.contentOffset().y != 0)
        scrollView.setContentOffset({scrollView.contentOffset().x, 0}, false);
}

void MVReviewComposeBarView::onSubmit() {
    MV_CHECK_MAIN_LOOP();
    // A copy is taken, so what the delegate receives does not depend on the field, which is
    // emptied right after. An empty field submits nothing.
    const std::string text = textView_->text();
    if (text.empty())
        return;
    if (auto delegate = delegate_.lock())
        delegate->submitWithText(text);
    clearText();
}

// Laying out inside the animation makes the subviews move along with the bar. The delegate gets
// the target frame at once, not when the animation ends, so it can move its own content at the
// same time.
void MVReviewComposeBarView::moveTo(const ui::Rect& frame) {
    ui::View::animateWithDuration(kAnimationDuration, [&] {
        setFrame(frame);
        layoutIfNeeded();
    });
    if (auto delegate = delegate_.lock())
        delegate->frameChanged(frame);
}

// The height is that of the field alone, without margins or banner. If the field is 36 high and
// needs 54, within the limits, the difference is 18: the top rises by 18 and the bar grows by 18,
// so the foot stays still. Text beyond kMaxTextHeight scrolls inside the field. A difference of 0
// still reports the frame.
void MVReviewComposeBarView::resizeFrameWithHeight(double height) {
    MV_CHECK_MAIN_LOOP();
    const double limited = std::clamp(height, kMinTextHeight, kMaxTextHeight);
    const double difference = limited - textFieldHeight();
    const auto now = frame();
    moveTo({now.origin.x, now.origin.y - difference, now.width(), now.height() + difference});
}

void MVReviewComposeBarView::setRecordVolume(int64_t volume) {
    MV_CHECK_MAIN_LOOP();
    // The hint exists only during a press, so a late volume is dropped.
    if (recordingHintView_)
        recordingHintView_->setVolume(volume);
}

// ---- focus

bool MVReviewComposeBarView::becomeFirstResponder() {
    MV_CHECK_MAIN_LOOP();
    // Focus is passed on to the text view, so callers can treat the bar as if it were the field.
    // Before build the answer is false.
    return textView_ && textView_->becomeFirstResponder();
}

bool MVReviewComposeBarView::resignFirstResponder() {
    MV_CHECK_MAIN_LOOP();
    return textView_ && textView_->resignFirstResponder();
}

bool MVReviewComposeBarView::isFirstResponder() const {
    MV_CHECK_MAIN_LOOP();
    return textView_ && textView_->isFirstResponder();
}

bool MVReviewComposeBarView::canBecomeFirstResponder() const {
    MV_CHECK_MAIN_LOOP();
    return textView_ && textView_->canBecomeFirstResponder();
}

void MVReviewComposeBarView::onOverButton() {
    MV_CHECK_MAIN_LOOP();
    // Closing the keyboard sends the hide notification, and keyboardWillHideNow then lowers the
    // bar and fades this button out.
    resignFirstResponder();
}

// ---- keyboard

void MVReviewComposeBarView::handleKeyboard() {
    MV_CHECK_MAIN_LOOP();
    // A second registration would make each notification move the bar twice, so the flag lets only
    // the first through.
    if (observingKeyboard_)
        return;
    observingKeyboard_ = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = weakFrom(this);
    center.addObserver(
        this, ui::kKeyboardWillShowNotification, nullptr, [weak](const platform::Notification& notification) {
            // The end frame is where the keyboard will come to rest. A notification without one is
            // ignored.
            auto* end = platform::userInfoValue<ui::Rect>(notification.userInfo, ui::kKeyboardFrameEndUserInfoKey);
            if (auto bar = weak.lock(); bar && end)
                bar->keyboardWillShowWithHeight(end->height());
        });
    center.addObserver(this, ui::kKeyboardWillHideNotification, nullptr, [weak](const platform::Notification&) {
        if (auto bar = weak.lock())
            bar->keyboardWillHideNow();
    });
}

void MVReviewComposeBarView::unhandleKeyboard() {
    MV_CHECK_MAIN_LOOP();
    // Makes repeated calls harmless: the destructor calls this even if the observers were removed
    // earlier or the bar was never built.
    if (!observingKeyboard_)
        return;
    observingKeyboard_ = false;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void MVReviewComposeBarView::keyboardWillShowWithHeight(double keyboardHeight) {
    auto host = host_.lock();
    if (keyboardHeight <= 0 || !host)
        return;
    const auto now = frame();
    // With a host 667 high, a keyboard of 260 and a bar of 50, the top goes to 667 - 260 - 50 =
    // 357. The whole keyboard height is subtracted, so the host is expected to reach the foot of
    // the screen.
    const ui::Rect moved{now.origin.x, host->bounds().height() - keyboardHeight - now.height(), now.width(),
                         now.height()};
    if (disableTouchViewWhenAsFirstResponder_) {
        // It is unhidden at alpha 0 before the animation so that it fades in. With the flag off it
        // stays hidden, and the alpha set below has no visible effect.
        overButton_->setHidden(false);
        overButton_->setAlpha(0);
    }
    ui::View::animateWithDuration(kAnimationDuration, [&] {
        setFrame(moved);
        overButton_->setAlpha(1);
    });
    if (auto delegate = delegate_.lock()) {
        delegate->frameChanged(moved);
        delegate->keyboardWillShow();
    }
}

void MVReviewComposeBarView::keyboardWillHideNow() {
    auto host = host_.lock();
    if (!host)
        return;
    const auto now = frame();
    // The bar goes back to the host's foot with its present height, so a draft of several lines
    // keeps its size.
    const ui::Rect moved{now.origin.x, host->bounds().height() - now.height(), now.width(), now.height()};
    auto weak = weakFrom(this);
    ui::View::animateWithDuration(
        kAnimationDuration,
        [&] {
            setFrame(moved);
            overButton_->setAlpha(0);
        },
        [weak](bool) {
            // The button is hidden only once the fade has ended. The bar may be gone by then,
            // hence the weak reference.
            if (auto bar = weak.lock(); bar && bar->disableTouchViewWhenAsFirstResponder_)
                bar->overButton_->setHidden(true);
        });
    if (auto delegate = delegate_.lock()) {
        delegate->frameChanged(moved);
        delegate->keyboardWillHide();
    }
}

// ---- press and hold to record

void MVReviewComposeBarView::setBackSwipeEnabled(bool enabled) {
    // Switching off remembers the screen it was done on, and switching on goes back to that one,
    // because another screen may be current by the time the press ends. If the remembered screen
    // has gone, nothing is done.
    std::shared_ptr<ui::ViewController> screen =
        enabled ? swipeOffScreen_.lock() : QBViewControllerUtils::currentViewController();
    swipeOffScreen_ = enabled ? std::weak_ptr<ui::ViewController>() : screen;
    if (!screen)
        return;
    if (auto navigation = screen->navigationController())
        if (const auto& gesture = navigation->interactivePopGestureRecognizer())
            gesture->setEnabled(enabled);
}

void MVReviewComposeBarView::didTouchDown(MVRecordButton&) {
    MV_CHECK_MAIN_LOOP();
    // A finger that slides sideways to cancel would otherwise start the swipe that leaves the
    // screen.
    setBackSwipeEnabled(false);
    bnVoice_->setTitle(localized(kVoiceTitlePressed), ui::ControlStateNormal);
    // A hint left from an earlier press is taken down before its pointer is replaced, or it would
    // stay on screen with nobody to hide it.
    if (recordingHintView_)
        recordingHintView_->hide();
    recordingHintView_ = QBPopView::create<MVRecordingHintView>();
    recordingHintView_->setStatus(MVRecordingHintView::kStatusRecording);
    recordingHintView_->showWithAnimate(false);
    // Set before the recorder starts, so a stop reported during the start is already taken as
    // belonging to this press.
    recording_ = true;
    MVAudioRecorder::sharedInstance()->startLowQualityWithDelegate(self(), 0);
}

void MVReviewComposeBarView::didTouchDragOutside(MVRecordButton&) {
    MV_CHECK_MAIN_LOOP();
    // Only the hint changes while the finger is outside. Nothing is decided until it lifts, and
    // sliding back in restores the recording hint.
    if (recordingHintView_)
        recordingHintView_->setStatus(MVRecordingHintView::kStatusReleaseToCancel);
}

void MVReviewComposeBarView::didTouchDragDragInside(MVRecordButton&) {
    MV_CHECK_MAIN_LOOP();
    if (recordingHintView_)
        recordingHintView_->setStatus(MVRecordingHintView::kStatusRecording);
}

// Puts the screen back first and then ends the recording, kept or cancelled. The clip is not
// delivered here: audioRecorderStateChangedWithOldState does that when the recorder reports its
// stop, so recording_ has to stay set until then.
void MVReviewComposeBarView::endPress(bool keep) {
    setBackSwipeEnabled(true);
    bnVoice_->setTitle(localized(kVoiceTitle), ui::ControlStateNormal);
    if (recordingHintView_) {
        recordingHintView_->hide();
        recordingHintView_.reset();
    }
    auto recorder = MVAudioRecorder::sharedInstance();
    if (keep)
        recorder->stop();
    else
        recorder->cancel();
}

void MVReviewComposeBarView::didTouchUpOutside(MVRecordButton&) {
    MV_CHECK_MAIN_LOOP();
    endPress(false);
}

void MVReviewComposeBarView::didTouchUpInside(MVRecordButton&) {
    MV_CHECK_MAIN_LOOP();
    endPress(true);
}

void MVReviewComposeBarView::audioRecorderCurrentMeters(QBLAudioRecorder&, double, double meters) {
    MV_CHECK_MAIN_LOOP();
    // The cast drops the fraction, so a meter of 0.37 gives 7.4 and then a volume of 7.
    setRecordVolume(static_cast<int64_t>(meters * 20));
}

void MVReviewComposeBarView::audioRecorderStateChangedWithOldState(QBLAudioRecorder&, int64_t, int64_t nowState) {
    MV_CHECK_MAIN_LOOP();
    // The recorder is shared, so a stop counts only if a press on this bar began the recording.
    // Clearing the flag first means a repeated stop cannot deliver the same clip twice.
    if (nowState != QBLAudioRecorderStateStopped || !recording_)
        return;
    recording_ = false;
    auto recorder = MVAudioRecorder::sharedInstance();
    // A cancelled recording ends silently, without the message for one that is too short.
    if (recorder->isCancel())
        return;
    const double duration = recorder->duration();
    // The recorder's clock ends on its last sample, a fraction of a millisecond short of the time held.
    if (std::round(duration * 1000) < kMinimumRecordSeconds * 1000) {
        QBToast::showText(localized(kTooShortText));
        return;
    }
    // The delegate gets the clip as a file URL together with the unrounded duration.
    if (auto delegate = delegate_.lock())
        delegate->finishRecordWithAudioPath(QBLAudioRecorder::fileURLForPath(recorder->filePath()), duration);
}
