#pragma once

#include "Podcast/MVPodcastModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "Interface/ImageView/MVImageView.h"

#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>

class MVPodcastCell;

// What a podcast row tells its host; the base does nothing.
class MVPodcastCellDelegate {
public:
    virtual ~MVPodcastCellDelegate() = default;
    virtual void avatarClickedAtPodcastCell(MVPodcastCell& /*cell*/, const std::shared_ptr<MVUserModel>& /*user*/) {}
    virtual void playClickedAtPodcastCell(MVPodcastCell& /*cell*/) {}
};

// One podcast in any list of podcasts: title, text (two lines at most), time, play and comment counts, a
// picture and a small play button that plays the podcast in place through the shared player (a video podcast
// opens the playback screen instead). The button and the spinner follow the shared player for this row's
// podcast only, so a reused row never shows another podcast's state. Each start or resume is reported once.
// Main run loop only.
class MVPodcastCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVPodcastCell";
    static constexpr const char* kPlayImage = "icon_post_play_small";
    static constexpr const char* kStopImage = "icon_post_stop_small";
    static constexpr const char* kLoadingImage = "icon_loading_green";
    static constexpr const char* kPlayNumImage = "icon_play_num";
    static constexpr const char* kVideoPlayNumImage = "icon_play_video_num";
    static constexpr const char* kDefaultImage = "icon_podcast_default_image";
    static constexpr const char* kPlaybackScreen = "MVLivePlayBackViewController";
    static constexpr double kContentFontSize = 14;
    static constexpr double kMargin = 15;
    static constexpr double kTitleLeadingWithAvatar = 60;
    static constexpr double kAvatarLeadingWithoutAvatar = 5;

    static std::shared_ptr<MVPodcastCell> cell();
    MVPodcastCell();
    ~MVPodcastCell() override;

    // 118 points, 140 on a pad.
    static double cellHeight();
    // 35 points, 45 on a pad.
    static double avatarWidth();
    // 60 points, 70 on a pad.
    static double photoWidth();

    void setCellWithPodcast(const std::shared_ptr<MVPodcastModel>& podcast, bool showAvatar,
                            std::weak_ptr<MVPodcastCellDelegate> delegate);

    void onPlay();
    void avatarClicked();
    void setIsPlaying(bool isPlaying);
    void audioPlayerStateChanged();
    // Rewrites the play count from the podcast.
    void playPodcast();
    void adjustContentLabelFrame();
    // Whole lines of the text at the label's width, at most two, times the line height, plus one; 1 for none.
    double contentHeight() const;

    void layoutSubviews() override;

    const std::shared_ptr<MVPodcastModel>& podcast() const { return podcast_; }
    std::shared_ptr<MVPodcastCellDelegate> delegate() const { return delegate_.lock(); }
    bool isPlaying() const { return isPlaying_; }
    bool showsAvatar() const { return showAvatar_; }

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& contentLabel() const { return contentLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& playTimesLabel() const { return playTimesLabel_; }
    const std::shared_ptr<ui::ImageView>& playNumImageView() const { return playNumImageView_; }
    const std::shared_ptr<ui::Label>& countLabel() const { return countLabel_; }
    const std::shared_ptr<MVImageView>& photoImageView() const { return photoImageView_; }
    const std::shared_ptr<ui::Button>& bnPlay() const { return bnPlay_; }
    const std::shared_ptr<ui::ImageView>& loadingImageView() const { return loadingImageView_; }
    // The constraint values the row keeps for its layout.
    double titleLabelLeft() const { return titleLabelLeft_; }
    double avatarImageViewLeading() const { return avatarImageViewLeading_; }
    double avatarImageViewWidth() const { return avatarImageViewWidth_; }
    double contentLabelHeight() const { return contentLabelHeight_; }
    double photoImageViewWidth() const { return photoImageViewWidth_; }
    // The skin name of the play-count icon shown.
    const char* playNumImageName() const { return playNumImageName_; }
    // The picture shown: none while a web picture is asked for, the default image's name otherwise.
    bool showsDefaultImage() const { return showsDefaultImage_; }

private:
    void buildUI();
    void observePlayer();
    void reportPlayAndTellHost();
    void layoutForWidth(double width);
    void showSpinner(bool spinning);

    std::shared_ptr<MVPodcastModel> podcast_;
    std::weak_ptr<MVPodcastCellDelegate> delegate_;
    bool isPlaying_ = false;
    bool showAvatar_ = true;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> playTimesLabel_;
    std::shared_ptr<ui::ImageView> playNumImageView_;
    std::shared_ptr<ui::ImageView> countImageView_;
    std::shared_ptr<ui::Label> countLabel_;
    std::shared_ptr<MVImageView> photoImageView_;
    std::shared_ptr<ui::Button> bnPlay_;
    std::shared_ptr<ui::ImageView> loadingImageView_;
    double titleLabelLeft_ = kTitleLeadingWithAvatar;
    double avatarImageViewLeading_ = kMargin;
    double avatarImageViewWidth_ = 0;
    double contentLabelHeight_ = 1;
    double photoImageViewWidth_ = 0;
    const char* playNumImageName_ = kPlayNumImage;
    bool showsDefaultImage_ = false;
    platform::NotificationToken stateToken_;
    platform::NotificationToken playToken_;
};
