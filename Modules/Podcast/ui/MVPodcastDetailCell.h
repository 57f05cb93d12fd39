#pragma once

#include "Podcast/MVPodcastModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/Controls/MVLabel.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "MediaUI/MVPhotoDisplayView.h"
#include "MediaUI/MVPlaySlider.h"
#include "MediaUI/MVVideoPosterView.h"

#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <cstdint>
#include <memory>
#include <string>

// What the podcast's row tells its page after a follow or unfollow request went through.
class MVPodcastDetailCellDelegate {
public:
    virtual ~MVPodcastDetailCellDelegate() = default;
    virtual void followAction() = 0;
    virtual void unFollowAction() = 0;
};

// The podcast on its page: title, author with the follow button, time, play count, text (long press: "复制"),
// pictures, and either the audio player (play button, elapsed time, slider, length) or the video's poster. The
// player's look follows the shared player for this podcast only. Follow is switched at once and rolled back
// when the service refuses. It measures itself for the podcast it was given; cellHeight is then its height.
// Main run loop only.
class MVPodcastDetailCell : public MVTableViewCell, public MVPlaySliderDelegate {
public:
    static constexpr const char* kPlayImage = "icon_post_play";
    static constexpr const char* kPlayHighlightedImage = "icon_post_play_hl";
    static constexpr const char* kStopImage = "icon_post_stop";
    static constexpr const char* kStopHighlightedImage = "icon_post_stop_hl";
    static constexpr double kMargin = 15;
    static constexpr double kAvatarSide = 36;
    static constexpr double kAudioPlayerHeight = 50;
    static constexpr double kImageGap = 10;
    static constexpr const char* kFollowedToast = "关注成功，对方有新播客会通知你";
    static constexpr const char* kUnfollowedToast = "取消关注成功";

    static std::shared_ptr<MVPodcastDetailCell> cell();
    MVPodcastDetailCell();
    ~MVPodcastDetailCell() override;

    // "%02ld'%02ld''" of whole minutes and the remaining seconds; below 0 counts as 0.
    static std::string stringWithTime(double seconds);

    void setCellWithPodcast(const std::shared_ptr<MVPodcastModel>& podcast,
                            std::weak_ptr<MVPodcastDetailCellDelegate> delegate);

    void onPlay();
    void onFollow();
    void avatarClicked();
    // The play report with its analytics.
    void increatePlayCountAndReport();
    void audioPlayerStateChanged();
    void audioPlayerProgressChanged();
    void progressChanging(double progress) override;
    void progressChanged(double progress) override;
    void setIsPlaying(bool isPlaying);
    void copyContent() const;

    void layoutSubviews() override;

    const std::shared_ptr<MVPodcastModel>& podcast() const { return podcast_; }
    bool isPlaying() const { return isPlaying_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& playTimesLabel() const { return playTimesLabel_; }
    const std::shared_ptr<ui::ImageView>& playTimesImageView() const { return playTimesImageView_; }
    const std::shared_ptr<MVLabel>& contentLabel() const { return contentLabel_; }
    const std::shared_ptr<ui::Button>& bnFollow() const { return bnFollow_; }
    const std::shared_ptr<ui::Button>& bnPlay() const { return bnPlay_; }
    const std::shared_ptr<ui::ImageView>& loadingImageView() const { return loadingImageView_; }
    const std::shared_ptr<ui::View>& progressSliderContainer() const { return progressSliderContainer_; }
    const std::shared_ptr<ui::Label>& currentLabel() const { return currentLabel_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<MVPhotoDisplayView>& imageContainer() const { return imageContainer_; }
    const std::shared_ptr<ui::View>& audioPlayerContainer() const { return audioPlayerContainer_; }
    const std::shared_ptr<MVVideoPosterView>& videoPosterView() const { return videoPosterView_; }
    const std::shared_ptr<MVPlaySlider>& progressSlider() const { return progressSlider_; }
    const char* playTimesImageName() const { return playTimesImageName_; }
    // The constraint values the row keeps for its layout.
    double imageContainerTop() const { return imageContainerTop_; }
    double imageContainerHeight() const { return imageContainerHeight_; }
    double audioPlayerHeight() const { return audioPlayerHeight_; }
    double videoPosterViewTop() const { return videoPosterViewTop_; }
    double videoPosterViewWidth() const { return videoPosterViewWidth_; }
    double videoPosterViewHeight() const { return videoPosterViewHeight_; }

private:
    void buildUI();
    // The report itself: the count, its text and the notice to the rows, when the service took it.
    void reportPlay();
    void showSpinner(bool spinning);
    // The length the elapsed time is read against: the player's once it holds this podcast.
    double playerDuration() const;
    double layoutForWidth(double width);
    void fillFollowButton();

    std::shared_ptr<MVPodcastModel> podcast_;
    std::weak_ptr<MVPodcastDetailCellDelegate> delegate_;
    bool isPlaying_ = false;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> playTimesLabel_;
    std::shared_ptr<ui::ImageView> playTimesImageView_;
    std::shared_ptr<MVLabel> contentLabel_;
    std::shared_ptr<ui::Button> bnFollow_;
    std::shared_ptr<ui::Button> bnPlay_;
    std::shared_ptr<ui::ImageView> loadingImageView_;
    std::shared_ptr<ui::View> progressSliderContainer_;
    std::shared_ptr<ui::Label> currentLabel_;
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<MVPhotoDisplayView> imageContainer_;
    std::shared_ptr<ui::View> audioPlayerContainer_;
    std::shared_ptr<MVVideoPosterView> videoPosterView_;
    std::shared_ptr<MVPlaySlider> progressSlider_;
    const char* playTimesImageName_ = "icon_play_num";
    double imageContainerTop_ = 0;
    double imageContainerHeight_ = 0;
    double audioPlayerHeight_ = kAudioPlayerHeight;
    double videoPosterViewTop_ = 0;
    double videoPosterViewWidth_ = 0;
    double videoPosterViewHeight_ = 0;
    platform::NotificationToken stateToken_;
    platform::NotificationToken progressToken_;
};
