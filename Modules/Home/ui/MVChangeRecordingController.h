#pragma once

#include "Interface/Base/MVViewController.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Funtion/Audio/QBLAudioRecorder.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <memory>
#include <string>

class MVRecordTipView;
class MVVoiceButton;

// A voice clip recorder with playback and a save: the voice introduction and the teacher's automatic reply
// differ only in their texts, where the clip comes from and where it is saved. No time limit; takes under 1 s
// are refused; an accepted take is copied out of the recorder's one file, so a later refused take cannot
// overwrite the clip waiting to be saved.
class MVVoiceClipRecorderController : public MVViewController, public QBLAudioRecorderDelegate {
public:
    static constexpr double kMinimumSeconds = 1;
    static constexpr double kTipSide = 150;

    ~MVVoiceClipRecorderController() override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void reloadData();
    void onRecord();
    void onOk();
    void popSelf() override;
    void audioRecorderStateChangedWithOldState(QBLAudioRecorder& recorder, int64_t oldState, int64_t nowState) override;
    void audioRecorderCurrentMeters(QBLAudioRecorder& recorder, double current, double meters) override;

    bool hasOldAudio() const { return hasOldAudio_; }
    bool hasNewAudio() const { return hasNewAudio_; }
    bool isRecording() const { return isRecording_; }
    bool hasAudio() const { return hasOldAudio_ || hasNewAudio_; }
    const std::string& audioPath() const { return audioPath_; }
    double audioDuration() const { return audioDuration_; }
    const std::shared_ptr<MVVoiceButton>& audioButton() const { return audioButton_; }
    const std::shared_ptr<ui::Button>& recordButton() const { return recordButton_; }
    const std::shared_ptr<ui::View>& noRecordView() const { return noRecordView_; }
    const std::shared_ptr<ui::BarButtonItem>& saveButtonItem() const { return saveButtonItem_; }
    const std::shared_ptr<MVRecordTipView>& recordTipView() const { return recordTipView_; }
    const std::shared_ptr<ui::Label>& hintLabel() const { return hintLabel_; }
    // An address string for a clip: web addresses as they are, local paths as file addresses.
    static std::string clipUrl(const std::string& path);

protected:
    virtual std::string screenTitle() const = 0;
    virtual std::string hintText() const = 0;
    virtual std::string takeFileName() const = 0;
    // The saved clip at opening: address and seconds.
    virtual std::pair<std::string, double> currentClip() const = 0;
    // Uploads the waiting take; the callbacks run on the main loop.
    virtual void save(std::function<void()> success, MVErrorFailure failure) = 0;

private:
    bool hasOldAudio_ = false;
    bool hasNewAudio_ = false;
    bool isRecording_ = false;
    std::string audioPath_;
    double audioDuration_ = 0;
    std::shared_ptr<MVVoiceButton> audioButton_;
    std::shared_ptr<ui::Button> recordButton_;
    std::shared_ptr<ui::View> noRecordView_;
    std::shared_ptr<ui::Label> hintLabel_;
    std::shared_ptr<ui::BarButtonItem> saveButtonItem_;
    std::shared_ptr<MVRecordTipView> recordTipView_;
};

// "我的录音": the voice introduction others play on the person's page; saved through the account.
class MVChangeRecordingController : public MVVoiceClipRecorderController {
protected:
    std::string screenTitle() const override;
    std::string hintText() const override;
    std::string takeFileName() const override { return "voice_intro_take.aac"; }
    std::pair<std::string, double> currentClip() const override;
    void save(std::function<void()> success, MVErrorFailure failure) override;
};

// "自动回复语音": the clip students receive when they first open a chat with the teacher; saved through the
// teacher profile.
class MVChangeAutoReplyController : public MVVoiceClipRecorderController {
protected:
    std::string screenTitle() const override;
    std::string hintText() const override;
    std::string takeFileName() const override { return "auto_reply_take.aac"; }
    std::pair<std::string, double> currentClip() const override;
    void save(std::function<void()> success, MVErrorFailure failure) override;
};
