#pragma once

#include "MediaUI/MVPlaySlider.h"

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <cstdint>
#include <memory>
#include <string>

// What a slider row tells its host; each is optional.
class MVAudioSliderViewDelegate {
public:
    virtual ~MVAudioSliderViewDelegate() = default;
    virtual void progressChanged(double /*progress*/) {}
    virtual void playClicked() {}
    virtual void pauseClicked() {}
};

// One row of playback: a play/pause button, the elapsed time, a slider and the total time. The host pushes the
// player's state and progress for its own item. Hosts place it in their layouts; awakeFromNib builds its parts
// (a view made in code is awoken by its maker).
class MVAudioSliderView : public ui::View, public MVPlaySliderDelegate {
public:
    static constexpr int64_t kStateLoading = 0;
    static constexpr int64_t kStatePlaying = 1;
    static constexpr int64_t kStateStopped = 2;
    static constexpr int64_t kStatePaused = 3;
    static constexpr double kGap = 10;
    static constexpr double kMaxLabelWidth = 45;
    static constexpr const char* kPlaceholderTime = "99'99''";
    static constexpr const char* kTurningAnimationKey = "turning";

    using ui::View::View;
    void awakeFromNib() override;

    // "%02ld'%02ld''" of whole minutes and the remaining seconds; what is not a time reads as 0.
    static std::string stringWithTime(double seconds);

    int64_t audioState() const { return audioState_; }
    void setAudioState(int64_t state);
    double progress() const { return progress_; }
    double duration() const { return duration_; }
    void setProgress(double progress, double duration);

    void onPlay();
    void resize();
    void updateDisplay();
    void layoutSubviews() override;

    // From the slider.
    void progressChanging(double progress) override;
    void progressChanged(double progress) override;

    std::shared_ptr<MVAudioSliderViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVAudioSliderViewDelegate>& delegate) { delegate_ = delegate; }

    const std::shared_ptr<ui::Button>& bnPlay() const { return bnPlay_; }
    const std::shared_ptr<ui::ImageView>& loadingImageView() const { return loadingImageView_; }
    const std::shared_ptr<ui::Label>& currentLabel() const { return currentLabel_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<MVPlaySlider>& progressSlider() const { return progressSlider_; }

private:
    void buildUI();
    void setPlayImages(bool stop);

    bool built_ = false;
    int64_t audioState_ = kStateStopped;
    double progress_ = 0;
    double duration_ = 0;
    std::shared_ptr<ui::Button> bnPlay_;
    std::shared_ptr<ui::ImageView> loadingImageView_;
    std::shared_ptr<ui::Label> currentLabel_;
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<MVPlaySlider> progressSlider_;
    std::weak_ptr<MVAudioSliderViewDelegate> delegate_;
};
