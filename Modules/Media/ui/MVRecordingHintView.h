#pragma once

#include "Interface/PopView/QBPopView.h"

#include "ui/ImageView.h"
#include "ui/Label.h"

#include <cstdint>
#include <memory>
#include <string>

// The floating square over the screen while the finger holds the record button: the microphone and the level
// while recording (status 0), the cancel arrow on a red text band once the finger has slid away (status 1).
class MVRecordingHintView : public QBPopView {
public:
    static constexpr const char* kNibName = "MVRecordingHintView";
    static constexpr double kSide = 150;
    static constexpr int64_t kStatusRecording = 0;
    static constexpr int64_t kStatusReleaseToCancel = 1;
    static constexpr const char* kRecordingText = "手指上滑，取消保存";
    static constexpr const char* kCancelText = "松开手指，取消保存";

    // Over the top-most screen's window; not closed by a tap beside it, no dimming.
    MVRecordingHintView();
    static void registerNib();
    // "icon_recording_volume" and the level (0..9) + 1.
    static std::string volumeImageName(int64_t volume);

    int64_t status() const { return status_; }
    void setStatus(int64_t status);
    int64_t volume() const { return volume_; }
    void setVolume(int64_t volume);

    const std::shared_ptr<ui::ImageView>& backImageView() const { return backImageView_; }
    const std::shared_ptr<ui::ImageView>& recordingImageView() const { return recordingImageView_; }
    const std::shared_ptr<ui::ImageView>& volumeImageView() const { return volumeImageView_; }
    const std::shared_ptr<ui::ImageView>& textBgImageView() const { return textBgImageView_; }
    const std::shared_ptr<ui::Label>& textLabel() const { return textLabel_; }

private:
    void showStatus();

    int64_t status_ = kStatusRecording;
    int64_t volume_ = 0;
    std::shared_ptr<ui::ImageView> backImageView_;
    std::shared_ptr<ui::ImageView> recordingImageView_;
    std::shared_ptr<ui::ImageView> volumeImageView_;
    std::shared_ptr<ui::ImageView> textBgImageView_;
    std::shared_ptr<ui::Label> textLabel_;
};

// The square under the record button of the recording screen: the seconds and the level while recording.
class MVRecordTipView : public ui::View {
public:
    static constexpr const char* kNibName = "MVRecordTipView";
    static constexpr double kSide = 150;
    static constexpr double kCornerRadius = 4;

    // The last view of its layout.
    static std::shared_ptr<MVRecordTipView> recordTipView();
    static void registerNib();

    int64_t volume() const { return volume_; }
    void setVolume(int64_t volume);
    const std::string& tipString() const { return tipString_; }
    void setTipString(const std::string& tip);
    void awakeFromNib() override;

    const std::shared_ptr<ui::ImageView>& volumeImageView() const { return volumeImageView_; }
    const std::shared_ptr<ui::Label>& textLabel() const { return textLabel_; }

private:
    friend struct MVRecordTipViewParts;
    int64_t volume_ = 0;
    std::string tipString_;
    std::shared_ptr<ui::ImageView> volumeImageView_;
    std::shared_ptr<ui::Label> textLabel_;
};
