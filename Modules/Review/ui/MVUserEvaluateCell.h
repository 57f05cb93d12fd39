#pragma once

#include "Review/MVEvaluateModel.h"

#include "MediaUI/MVAudioButton.h"
#include "MediaUI/MVAudioSliderView.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "platform/NotificationCenter.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>

class MVUserEvaluateCell;

// What a rating row tells its host. Each is optional: the base does nothing.
class MVUserEvaluateCellDelegate {
public:
    virtual ~MVUserEvaluateCellDelegate() = default;
    virtual void avatarClickedAtCell(MVUserEvaluateCell& /*cell*/, const std::shared_ptr<MVUserModel>& /*user*/) {}
    virtual void audioClickedAtCell(MVUserEvaluateCell& /*cell*/,
                                    const std::shared_ptr<MVEvaluateModel>& /*evaluate*/) {}
    virtual void audioProgressChangedAtCell(MVUserEvaluateCell& /*cell*/,
                                            const std::shared_ptr<MVEvaluateModel>& /*evaluate*/, double /*progress*/) {
    }
};

// One rating received: the rater with the VIP flag, the call's length, when it was, the text and the call's lesson
// recording with its play count; the recording's button and slider follow the shared player while it holds this
// recording. Main run loop only.
class MVUserEvaluateCell : public MVTableViewCell, public MVAudioButtonDelegate, public MVAudioSliderViewDelegate {
public:
    static constexpr const char* kClassName = "MVUserEvaluateCell";
    static constexpr double kMargin = 15;
    static constexpr double kTextGap = 10;
    static constexpr double kAudioGap = 10;
    static constexpr double kAudioHeight = 30;
    static constexpr double kAudioWidth = 100;

    static std::shared_ptr<MVUserEvaluateCell> cell();
    // 35 on a phone, 45 on a pad.
    static double avatarWidth();

    MVUserEvaluateCell();
    void awakeFromNib() override;

    void setCellWithEvaluate(const std::shared_ptr<MVEvaluateModel>& evaluate,
                             const std::shared_ptr<MVUserEvaluateCellDelegate>& delegate);
    // The rating was played once more.
    void playTimesIncrease();
    // The height the filled row needs at the width.
    double heightWithWidth(double width) const;
    void layoutSubviews() override;

    // The shared player's news.
    void audioPlayerStateChanged();
    void audioPlayerProgressChanged();

    void avatarClicked();
    void audioButtonClicked() override;
    void progressChanged(double progress) override;
    void playClicked() override;
    void pauseClicked() override;

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::ImageView>& vipFlagImageView() const { return vipFlagImageView_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& contentLabel() const { return contentLabel_; }
    const std::shared_ptr<MVAudioButton>& audioButton() const { return audioButton_; }
    const std::shared_ptr<ui::Label>& playTimesLabel() const { return playTimesLabel_; }
    const std::shared_ptr<ui::ImageView>& playTimesFlagImageView() const { return playTimesFlagImageView_; }
    const std::shared_ptr<MVAudioSliderView>& audioSliderView() const { return audioSliderView_; }
    const std::shared_ptr<MVEvaluateModel>& evaluate() const { return evaluate_; }
    double contentTopGap() const { return contentTopGap_; }
    double audioButtonTop() const { return audioButtonTop_; }
    double audioButtonHeight() const { return audioButtonHeight_; }

private:
    void buildUI();
    bool hasAudio() const;
    bool playerHoldsThis() const;
    // Where the text starts and how high it is at the width.
    double contentTop() const;
    double contentHeight(double width) const;

    bool built_ = false;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::ImageView> vipFlagImageView_;
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<MVAudioButton> audioButton_;
    std::shared_ptr<ui::Label> playTimesLabel_;
    std::shared_ptr<ui::ImageView> playTimesFlagImageView_;
    std::shared_ptr<MVAudioSliderView> audioSliderView_;
    double contentTopGap_ = 0;
    double audioButtonTop_ = 0;
    double audioButtonHeight_ = 0;
    std::weak_ptr<MVUserEvaluateCellDelegate> delegate_;
    std::shared_ptr<MVEvaluateModel> evaluate_;
    platform::NotificationToken stateToken_;
    platform::NotificationToken progressToken_;
};
