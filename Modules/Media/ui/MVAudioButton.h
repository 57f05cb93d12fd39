#pragma once

#include "MediaUI/MVSoundButtonLook.h"

#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

#include <cstdint>
#include <memory>
#include <string>

class MVAudioButtonDelegate {
public:
    virtual ~MVAudioButtonDelegate() = default;
    virtual void audioButtonClicked() {}
};

// A voice bubble: the clip's length, and at its right end a wave that moves while playing or a spinner while
// loading. Hosts place it in their layouts; awakeFromNib builds it (a button made in code is awoken by its
// maker).
class MVAudioButton : public ui::Button {
public:
    static constexpr int64_t kStateLoading = 0;
    static constexpr int64_t kStatePlaying = 1;
    static constexpr int64_t kStateStopped = 2;
    static constexpr double kTitleFontSize = MVSoundButtonLook::kTitleFontSize;
    static constexpr double kLeftInset = MVSoundButtonLook::kLeftInset;

    using ui::Button::Button;
    void awakeFromNib() override;
    void layoutSubviews() override;

    // Up to a minute "N''", beyond it "M'S''" (61 s reads 1'1'').
    static std::string durationText(int64_t seconds);

    int64_t duration() const { return duration_; }
    void setDuration(int64_t seconds);
    int64_t audioState() const { return audioState_; }
    void setAudioState(int64_t state);
    void clicked();

    std::shared_ptr<MVAudioButtonDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVAudioButtonDelegate>& delegate) { delegate_ = delegate; }

    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicatorView() const { return activityIndicatorView_; }
    const std::shared_ptr<ui::ImageView>& voiceImageView() const { return voiceImageView_; }

private:
    void buildUI();

    bool built_ = false;
    int64_t duration_ = 0;
    int64_t audioState_ = kStateStopped;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicatorView_;
    std::shared_ptr<ui::ImageView> voiceImageView_;
    std::weak_ptr<MVAudioButtonDelegate> delegate_;
};
