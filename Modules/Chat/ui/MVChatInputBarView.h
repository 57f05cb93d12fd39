#pragma once

#include "Interface/InputBar/QBLInputBarView.h"
#include "MediaUI/MVRecordButton.h"
#include "MediaUI/MVRecordingHintView.h"

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <cstdint>
#include <memory>
#include <string_view>

// What the chat bar asks of its screen: the panel's three actions and the hold-to-record sequence. The bar
// checks that the delegate answers each before calling it.
class MVChatInputBarViewDelegate : public QBLInputBarViewDelegate {
public:
    static constexpr std::string_view kTakePhotoClickedSelector = "takePhotoClicked";
    static constexpr std::string_view kAddImageClickedSelector = "addImageClicked";
    static constexpr std::string_view kSendBounusClickedSelector = "sendBounusClicked";
    static constexpr std::string_view kDidStartRecordSelector = "didStartRecord";
    static constexpr std::string_view kFinishRecordSelector = "finishRecord";
    static constexpr std::string_view kCancelRecordSelector = "cancelRecord";

    virtual void takePhotoClicked() = 0;
    virtual void addImageClicked() = 0;
    virtual void sendBounusClicked() = 0;
    virtual void didStartRecord() = 0;
    virtual void finishRecord() = 0;
    virtual void cancelRecord() = 0;
};

// The chat screens' bar: a growing text field or, in voice mode, a hold-to-record button in its place, a
// switch between the two, and a panel (camera, album, transfer) that opens where the keyboard was. It only
// turns presses into delegate calls; the screen records, picks and sends.
class MVChatInputBarView : public QBLInputBarView, public MVRecordButtonDelegate {
public:
    static constexpr double kSwitchWidthShown = 55;
    static constexpr double kSwitchWidthHidden = 15;
    static constexpr double kMoreButtonWidth = 50;
    static constexpr double kPanelHeight = 116;
    static constexpr double kVoiceTitleFontSize = 15;
    static constexpr double kPanelButtonSide = 60;
    static constexpr const char* kVoiceTitle = "按住说话";
    static constexpr const char* kVoiceTitlePressed = "松开结束";

    static std::shared_ptr<MVChatInputBarView> inputBarView();

    MVChatInputBarView();
    ~MVChatInputBarView() override;

    std::shared_ptr<MVChatInputBarViewDelegate> chatDelegate() const {
        return std::dynamic_pointer_cast<MVChatInputBarViewDelegate>(delegate());
    }

    bool isVoiceMode() const { return bnVoice_ && !bnVoice_->isHidden(); }
    void showVoiceButton(bool voice);
    void showMoreInputView(bool show);
    void inputAtString(const std::string& name) override;

    bool showSwitchButton() const { return showSwitchButton_; }
    void setShowSwitchButton(bool show);
    bool showBounusButton() const { return showBounusButton_; }
    void setShowBounusButton(bool show);
    // The recorder's level scaled to 0..20; the hint draws what it can of it.
    void setRecordVolume(int64_t volume);

    void onSwitch();
    void onMore();
    void onText();
    void onPhoto();
    void onImage();
    void onBounus();

    // Hold-to-record button.
    void didTouchDown(MVRecordButton& button) override;
    void didTouchDragOutside(MVRecordButton& button) override;
    void didTouchDragDragInside(MVRecordButton& button) override;
    void didTouchUpOutside(MVRecordButton& button) override;
    void didTouchUpInside(MVRecordButton& button) override;

    bool resignFirstResponder() override;

    const std::shared_ptr<QBLInputTextView>& myInputTextView() const { return myInputTextView_; }
    const std::shared_ptr<MVRecordButton>& bnVoice() const { return bnVoice_; }
    const std::shared_ptr<ui::Button>& bnSwitch() const { return bnSwitch_; }
    const std::shared_ptr<ui::Button>& bnMore() const { return bnMore_; }
    const std::shared_ptr<ui::Button>& bnText() const { return bnText_; }
    const std::shared_ptr<ui::LayoutConstraint>& bnSwitchWidthCt() const { return bnSwitchWidthCt_; }
    const std::shared_ptr<ui::View>& moreInputView() const { return moreInputView_; }
    const std::shared_ptr<ui::Button>& bnPhoto() const { return bnPhoto_; }
    const std::shared_ptr<ui::Button>& bnImage() const { return bnImage_; }
    const std::shared_ptr<ui::Button>& bnBounus() const { return bnBounus_; }
    const std::shared_ptr<ui::Label>& photoLabel() const { return photoLabel_; }
    const std::shared_ptr<ui::Label>& imageLabel() const { return imageLabel_; }
    const std::shared_ptr<ui::Label>& bounusLabel() const { return bounusLabel_; }
    const std::shared_ptr<MVRecordingHintView>& recordingHintView() const { return recordingHintView_; }

protected:
    std::shared_ptr<QBLInputTextView> inputTextView() override;
    void customConfig() override;

private:
    void buildViews();
    void buildPanel();
    void wire(ui::Button& button, void (MVChatInputBarView::*action)());
    void setSwitchImages(bool voice);
    void setBackSwipeEnabled(bool enabled);
    void endPress(bool inside);
    template <class Fn> void tell(std::string_view selector, Fn fn);

    bool showSwitchButton_ = true;
    bool showBounusButton_ = true;
    std::shared_ptr<QBLInputTextView> myInputTextView_;
    std::shared_ptr<MVRecordButton> bnVoice_;
    std::shared_ptr<ui::Button> bnSwitch_;
    std::shared_ptr<ui::Button> bnMore_;
    std::shared_ptr<ui::Button> bnText_;
    std::shared_ptr<ui::LayoutConstraint> bnSwitchWidthCt_;
    std::shared_ptr<ui::View> moreInputView_;
    std::shared_ptr<ui::Button> bnPhoto_;
    std::shared_ptr<ui::Button> bnImage_;
    std::shared_ptr<ui::Button> bnBounus_;
    std::shared_ptr<ui::Label> photoLabel_;
    std::shared_ptr<ui::Label> imageLabel_;
    std::shared_ptr<ui::Label> bounusLabel_;
    std::shared_ptr<MVRecordingHintView> recordingHintView_;
    // The screen whose back swipe a granted press turned off, so the release turns the same one on.
    std::weak_ptr<ui::ViewController> swipeOffScreen_;
};
