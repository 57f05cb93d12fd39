/*
 * Declares a bar that sits between a slider and a host: it is the slider's delegate and has a
 * delegate of its own. The host pushes state in with setProgress, setIsPlay and setCanDrag, while
 * taps and finished drags come out as delegate calls. Bars are obtained from playerViewWithFrame,
 * because the slider is created there and not by the constructor.
 */
#pragma once

#include "MediaUI/MVPlaySlider.h"

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <cstdint>
#include <memory>

// Steps within a drag are not passed on to this interface; progressChanged arrives when the drag
// has ended.
class MVPlayerViewDelegate {
public:
    virtual ~MVPlayerViewDelegate() = default;
    virtual void progressChanged(double progress) = 0;
    virtual void playClicked() = 0;
    virtual void stopClicked() = 0;
};

// A recording's play bar: play/stop, the elapsed time, a slider and the total time. The owner drives the shared
// player and tells the bar when playback really starts or stops.
class MVPlayerView : public ui::View, public MVPlaySliderDelegate {
public:
    using ui::View::View;
    static constexpr const char* kNibName = "MVPlayerView";

    static std::shared_ptr<MVPlayerView> playerViewWithFrame(const ui::Rect& frame);
    static void registerNib();

    double progress() const { return progress_; }
    int64_t duration() const { return duration_; }
    // Clamps progress to 0..1 and takes NaN as 1. During a drag the labels are left as they are.
    void setProgress(double progress, int64_t duration);
    bool isPlay() const { return isPlay_; }
    void setIsPlay(bool isPlay);
    bool canDrag() const { return canDrag_; }
    void setCanDrag(bool canDrag);
    void onPlay();

    // From the slider.
    void progressChanging(double progress) override;
    void progressChanged(double progress) override;

    std::shared_ptr<MVPlayerViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVPlayerViewDelegate>& delegate) { delegate_ = delegate; }

    const std::shared_ptr<ui::Button>& bnPlay() const { return bnPlay_; }
    const std::shared_ptr<ui::Label>& currentLabel() const { return currentLabel_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<ui::View>& progressSliderContainer() const { return progressSliderContainer_; }
    const std::shared_ptr<MVPlaySlider>& progressSlider() const { return progressSlider_; }

    void awakeFromNib() override;

private:
    friend struct MVPlayerViewParts;
    void updateLabels();

    double progress_ = 0;
    // Handed unscaled to MVAudioSliderView::stringWithTime, so it is in the unit that function
    // takes.
    int64_t duration_ = 0;
    bool isPlay_ = false;
    bool canDrag_ = true;
    std::shared_ptr<ui::Button> bnPlay_;
    std::shared_ptr<ui::Label> currentLabel_;
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<ui::View> progressSliderContainer_;
    // Null until playerViewWithFrame fills it; the methods that use it check for that.
    std::shared_ptr<MVPlaySlider> progressSlider_;
    std::weak_ptr<MVPlayerViewDelegate> delegate_;
};
