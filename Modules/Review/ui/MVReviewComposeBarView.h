#pragma once

#include "Funtion/Audio/QBLAudioRecorder.h"
#include "MediaUI/MVRecordButton.h"
#include "MediaUI/MVRecordingHintView.h"
#include "ui/Button.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/TextView.h"
#include "ui/View.h"

#include <cstdint>
#include <memory>
#include <string>

// What the compose bar hands on; it sends nothing itself. The optional operations do nothing unless answered.
class MVReviewComposeBarViewDelegate {
public:
    virtual ~MVReviewComposeBarViewDelegate() = default;
    // The text as typed, not trimmed; never empty.
    virtual void submitWithText(const std::string& text) = 0;
    virtual void frameChanged(const ui::Rect& frame) = 0;
    virtual void addImageClicked() {}
    // A recording of at least 1 s: its file as a file address, and its length in seconds with fraction.
    virtual void finishRecordWithAudioPath(const std::string& /*audioPath*/, double /*audioDuration*/) {}
    // The reply banner's cancel button was tapped: the next comment answers nobody.
    virtual void replayCancelled() {}
    virtual void keyboardWillShow() {}
    virtual void keyboardWillHide() {}
    // Before every change of the text: the replacement and the range it replaces (UTF-16 units).
    virtual void textDidChangedWithReplacementText(const std::string& /*text*/, ui::TextRange /*range*/) {}
};

// The bar at the foot of a screen in which a comment is written or spoken: a growing text field (35 to 85 points)
// whose Send key submits, or a press-and-hold voice button; it follows the keyboard and shows whom the next
// comment answers. 50 points high with one line or the voice button, 75 in voice mode with the reply banner.
// Main run loop only.
class MVReviewComposeBarView : public ui::View,
                               public ui::TextViewDelegate,
                               public MVRecordButtonDelegate,
                               public QBLAudioRecorderDelegate {
public:
    static constexpr const char* kClassName = "MVReviewComposeBarView";
    static constexpr double kBarHeight = 50;
    static constexpr double kBannerHeight = 25;
    static constexpr double kMinTextHeight = 35;
    static constexpr double kMaxTextHeight = 85;
    static constexpr double kSwitchWidth = 55;
    static constexpr double kHiddenSwitchWidth = 15;
    static constexpr double kImageButtonWidth = 45;
    static constexpr double kLineHeight = 0.5;
    static constexpr double kAnimationDuration = 0.2;
    static constexpr double kMinimumRecordSeconds = 1;
    static constexpr double kTextFontSize = 16;
    static constexpr const char* kVoiceTitle = "按住说话";
    static constexpr const char* kVoiceTitlePressed = "松开结束";
    static constexpr const char* kTooShortText = "录音太短";

    // Builds a bar at the foot of the host view, in text mode, observing the keyboard.
    static std::shared_ptr<MVReviewComposeBarView> viewFromXibWithSuperView(const std::shared_ptr<ui::View>& host);

    MVReviewComposeBarView();
    ~MVReviewComposeBarView() override;

    bool isVoice() const { return isVoice_; }
    void setIsVoice(bool isVoice);
    bool showSwitchButton() const { return showSwitchButton_; }
    void setShowSwitchButton(bool show);
    bool disableTouchViewWhenAsFirstResponder() const { return disableTouchViewWhenAsFirstResponder_; }
    void setDisableTouchViewWhenAsFirstResponder(bool disable) { disableTouchViewWhenAsFirstResponder_ = disable; }
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    std::shared_ptr<MVReviewComposeBarViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVReviewComposeBarViewDelegate>& delegate) { delegate_ = delegate; }
    std::string text() const;
    void setText(const std::string& text);
    ui::TextRange selectedRange() const;

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const;
    bool canBecomeFirstResponder() const override;

    void clearText();
    // The text's height in points: the field takes it within 35 to 85, the bar grows upward by the difference.
    void resizeFrameWithHeight(double height);
    void setRecordVolume(int64_t volume);

    void onSwitch();
    void onAddImage();
    void onReplayCancel();
    void onOverButton();
    void onSubmit();
    void handleKeyboard();
    void unhandleKeyboard();

    // The text field's delegate.
    bool textViewShouldChangeTextInRange(ui::TextView& textView, ui::TextRange range,
                                         const std::string& replacementText) override;
    void textViewDidChange(ui::TextView& textView) override;
    void textViewDidChangeSelection(ui::TextView& textView) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // The voice button's touches.
    void didTouchDown(MVRecordButton& button) override;
    void didTouchDragOutside(MVRecordButton& button) override;
    void didTouchDragDragInside(MVRecordButton& button) override;
    void didTouchUpOutside(MVRecordButton& button) override;
    void didTouchUpInside(MVRecordButton& button) override;
    // The recorder's reports.
    void audioRecorderStateChangedWithOldState(QBLAudioRecorder& recorder, int64_t oldState, int64_t nowState) override;
    void audioRecorderCurrentMeters(QBLAudioRecorder& recorder, double current, double meters) override;

    const std::shared_ptr<ui::Button>& bnSwitch() const { return bnSwitch_; }
    const std::shared_ptr<MVRecordButton>& bnVoice() const { return bnVoice_; }
    const std::shared_ptr<ui::Button>& bnImage() const { return bnImage_; }
    const std::shared_ptr<ui::TextView>& textView() const { return textView_; }
    const std::shared_ptr<ui::Label>& placeholderLabel() const { return placeholderLabel_; }
    const std::shared_ptr<ui::View>& replayView() const { return replayView_; }
    const std::shared_ptr<ui::Label>& replayLabel() const { return replayLabel_; }
    const std::shared_ptr<ui::Button>& replayCancelButton() const { return replayCancelButton_; }
    const std::shared_ptr<MVRecordingHintView>& recordingHintView() const { return recordingHintView_; }
    const std::shared_ptr<ui::Button>& overButton() const { return overButton_; }
    double replayViewHeight() const { return replayViewHeight_; }
    double bnSwitchWidth() const { return bnSwitchWidth_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<MVReviewComposeBarView> self();
    void build(const std::shared_ptr<ui::View>& host);
    void applyVoiceLayout();
    void afterTextChange();
    double fittingTextHeight() const;
    double textFieldHeight() const;
    void moveTo(const ui::Rect& frame);
    void keyboardWillShowWithHeight(double keyboardHeight);
    void keyboardWillHideNow();
    void endPress(bool keep);
    void setBackSwipeEnabled(bool enabled);

    std::shared_ptr<ui::Button> bnSwitch_;
    std::shared_ptr<MVRecordButton> bnVoice_;
    std::shared_ptr<ui::Button> bnImage_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::Label> placeholderLabel_;
    std::shared_ptr<ui::View> replayView_;
    std::shared_ptr<ui::Label> replayLabel_;
    std::shared_ptr<ui::Button> replayCancelButton_;
    std::shared_ptr<ui::View> topLineView_;
    std::shared_ptr<ui::View> lineView_;
    std::shared_ptr<MVRecordingHintView> recordingHintView_;
    std::shared_ptr<ui::Button> overButton_;
    std::weak_ptr<ui::View> host_;
    std::weak_ptr<ui::ViewController> swipeOffScreen_;
    std::weak_ptr<MVReviewComposeBarViewDelegate> delegate_;
    std::string placeholder_;
    bool isVoice_ = false;
    bool showSwitchButton_ = true;
    bool disableTouchViewWhenAsFirstResponder_ = true;
    bool observingKeyboard_ = false;
    bool recording_ = false;
    double replayViewHeight_ = 0;
    double bnSwitchWidth_ = kSwitchWidth;
    double lineViewHeight_ = kLineHeight;
    double topLineViewHeight_ = kLineHeight;
};
