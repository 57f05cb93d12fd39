#pragma once

#include "MediaUI/MVAudioRecorder.h"
#include "MediaUI/MVRecordingHintView.h"
#include "MediaUI/MVVoiceButton.h"

#include "Interface/Base/MVViewController.h"

#include "ui/Button.h"
#include "ui/TextView.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class MVRecordAudioController;

class MVRecordAudioControllerDelegate {
public:
    virtual ~MVRecordAudioControllerDelegate() = default;
    // The recording is in the voice cache at the file address; the delegate closes the screen.
    virtual void recordSaveWithController(MVRecordAudioController& controller, const std::string& path,
                                          double duration) = 0;
};

// Reading a text aloud: one button starts and ends a high-quality recording, the voice button plays it, and
// "保存" hands it over. An accepted recording is moved to a file of this screen's own, so a later recording
// (which the shared recorder writes over the same file) cannot change it.
class MVRecordAudioController : public MVViewController, public QBLAudioRecorderDelegate {
public:
    static constexpr const char* kSaveTitle = "保存";
    static constexpr const char* kStartTitle = "点击录音";
    static constexpr const char* kStopTitle = "点击结束";
    static constexpr const char* kAgainTitle = "重新录音";
    static constexpr const char* kTooShortText = "录音太短";
    static constexpr const char* kNoRecordingText = "请添加录音";
    static constexpr const char* kAbandonText = "放弃本次编辑？";
    static constexpr const char* kSaveFailedText = "保存失败";
    static constexpr double kMinimumSeconds = 1;

    MVRecordAudioController(std::string title, std::string text, std::optional<std::string> audioPath,
                            double audioDuration, const std::shared_ptr<MVRecordAudioControllerDelegate>& delegate);
    ~MVRecordAudioController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void popSelf() override;

    void onRecord();
    void onSave();
    void reloadData();
    bool hasAudio() const { return hasOldAudio_ || hasNewAudio_; }

    void audioRecorderStateChangedWithOldState(QBLAudioRecorder& recorder, int64_t oldState, int64_t nowState) override;
    void audioRecorderCurrentMeters(QBLAudioRecorder& recorder, double current, double meters) override;

    // A voice-cache key no other save of this process shares: milliseconds since 1970, a dash and a counter.
    static std::string newCacheKey();

    const std::string& customTitle() const { return customTitle_; }
    const std::string& text() const { return text_; }
    const std::optional<std::string>& audioPath() const { return audioPath_; }
    double audioDuration() const { return audioDuration_; }
    bool hasOldAudio() const { return hasOldAudio_; }
    bool hasNewAudio() const { return hasNewAudio_; }
    bool isRecording() const { return isRecording_; }
    const std::shared_ptr<MVVoiceButton>& audioButton() const { return audioButton_; }
    const std::shared_ptr<ui::Button>& recordButton() const { return recordButton_; }
    const std::shared_ptr<ui::TextView>& textView() const { return textView_; }
    const std::shared_ptr<MVRecordTipView>& recordTipView() const { return recordTipView_; }

private:
    void buildUI();
    void setBackSwipeEnabled(bool enabled);
    // Moves the recorder's file to a new file of this screen's own; its address text, or nothing.
    std::optional<std::string> keepRecording(const std::string& recorderFile);
    void onRecordTapped(ui::Control& sender);

    std::string customTitle_;
    std::string text_;
    std::optional<std::string> audioPath_;
    double audioDuration_ = 0;
    bool hasOldAudio_ = false;
    bool hasNewAudio_ = false;
    bool isRecording_ = false;
    std::weak_ptr<MVRecordAudioControllerDelegate> delegate_;
    std::optional<std::filesystem::path> ownFile_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<MVVoiceButton> audioButton_;
    std::shared_ptr<ui::Button> recordButton_;
    std::shared_ptr<MVRecordTipView> recordTipView_;
};
