#pragma once

#include "MediaUI/MVSoundButtonLook.h"

#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class MVVoiceButtonDelegate {
public:
    virtual ~MVVoiceButtonDelegate() = default;
    // Told of a tap with whether the clip was playing before it.
    virtual void voiceButtonClickedWithIsPlay(bool isPlay) = 0;
};

// A small play button for one clip. It keeps no playing state of its own: its look always follows the shared
// player, so starting any other clip puts it to rest. Placed from layouts; awakeFromNib builds it.
class MVVoiceButton : public ui::Button {
public:
    static constexpr double kTitleFontSize = MVSoundButtonLook::kTitleFontSize;
    static constexpr double kLeftInset = MVSoundButtonLook::kLeftInset;

    enum class Look { Loading, Playing, Rest };

    using ui::Button::Button;
    ~MVVoiceButton() override;
    void awakeFromNib() override;
    void layoutSubviews() override;

    // Up to a minute "N''", beyond it "M'S''".
    static std::string titleWithDuration(int64_t seconds);
    // The look for the shared player's address and state; nothing keeps the look as it is.
    static std::optional<Look> lookFor(const std::optional<std::string>& voiceUrl,
                                       const std::optional<std::string>& playerUrl, int64_t playerState);

    void setWithDuration(int64_t seconds, const std::optional<std::string>& voiceUrl);
    void clicked();
    // Stops the shared player only while it holds this button's clip.
    void stop();
    void audioPlayerStateChanged();

    bool isPlay() const { return isPlay_; }
    int64_t duration() const { return duration_; }
    const std::optional<std::string>& voiceUrl() const { return voiceUrl_; }
    std::shared_ptr<MVVoiceButtonDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVVoiceButtonDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicatorView() const { return activityIndicatorView_; }
    const std::shared_ptr<ui::ImageView>& voiceImageView() const { return voiceImageView_; }

private:
    void buildUI();
    void showLook(Look look);

    bool built_ = false;
    bool isPlay_ = false;
    int64_t duration_ = 0;
    std::weak_ptr<MVVoiceButtonDelegate> delegate_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicatorView_;
    std::shared_ptr<ui::ImageView> voiceImageView_;
    std::optional<std::string> voiceUrl_;
};
