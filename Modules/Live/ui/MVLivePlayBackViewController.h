#pragma once

#include "Live/MVLiveModel.h"
#include "LiveUI/MVLiveStyle.h"

#include "Interface/Base/MVViewController.h"
#include "MediaUI/MVPlaySlider.h"
#include "platform/NotificationCenter.h"
#include "platform/media/MediaPlayer.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ViewFrameSink.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A recording played full screen through the shared player (live video type): a live's segments one after
// another, with "第 %@ 段/共 %@ 段" while there are several and the offer to follow its owner at the end; or one
// video address, after which the screen closes. A drag restarts the current segment at the dropped fraction;
// play after the end starts again from the first segment. A call closes the screen.
//
// The screen answers only its own playback: the stop another item's start causes, and the states of audio
// started elsewhere, never move it on to the next segment or close it.
class MVLivePlayBackViewController : public MVViewController, public MVPlaySliderDelegate {
public:
    static constexpr const char* kClassName = "MVLivePlayBackViewController";
    static constexpr ui::Color kPlayedColor = MVLiveStyle::kPlayed;
    static constexpr ui::Color kTrackColor = MVLiveStyle::kTrack;

    static std::shared_ptr<MVLivePlayBackViewController> initWithLive(const std::shared_ptr<MVLiveModel>& live);
    static std::shared_ptr<MVLivePlayBackViewController> initWithVideoUrl(const std::string& videoUrl);

    // "%02ld'%02ld''" of whole minutes and the remaining seconds.
    static std::string stringWithTime(double seconds);
    // An absolute file path as a file address; any other text as it is.
    static std::string addressOfVideo(const std::string& videoUrl);

    ~MVLivePlayBackViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    bool livePlayBack() const { return live_ != nullptr; }
    void onPlay();
    void onFollow();
    void onShare();

    void progressChanging(double progress) override;
    void progressChanged(double progress) override;

    void audioPlayerStateChanged();
    void audioPlayerProgressChanged();
    // Any status but idle closes the screen and stops its video.
    void callStatusChanged(int64_t status);

    const std::shared_ptr<MVLiveModel>& live() const { return live_; }
    const std::optional<std::string>& videoUrl() const { return videoUrl_; }
    const std::vector<std::string>& urls() const { return urls_; }
    const std::optional<std::string>& currentUrl() const { return currentUrl_; }
    bool isFollowed() const { return isFollowed_; }
    void setIsFollowed(bool followed);

    const std::shared_ptr<ui::View>& playerLayer() const { return playerLayer_; }
    // The player the video layer shows, and where it puts its pictures.
    const std::shared_ptr<platform::MediaPlayer>& layerPlayer() const { return layerPlayer_; }
    const std::shared_ptr<ui::ViewFrameSink>& videoSink() const { return videoSink_; }
    const std::shared_ptr<MVPlaySlider>& progressSlider() const { return progressSlider_; }
    const std::shared_ptr<ui::ImageView>& videoImageView() const { return videoImageView_; }
    const std::shared_ptr<ui::Button>& tipButton() const { return tipButton_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicatorView() const { return activityIndicatorView_; }
    const std::shared_ptr<ui::View>& progressSliderContainer() const { return progressSliderContainer_; }
    const std::shared_ptr<ui::Button>& bnPlay() const { return bnPlay_; }
    const std::shared_ptr<ui::Button>& bnShare() const { return bnShare_; }
    const std::shared_ptr<ui::Label>& currentLabel() const { return currentLabel_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<ui::Label>& endTipLabel() const { return endTipLabel_; }
    const std::shared_ptr<ui::Button>& bnFollow() const { return bnFollow_; }

private:
    void buildViews();
    void buildNavigationBar();
    void buildVideo(ui::View& root);
    void buildTips(ui::View& root);
    void buildControls(ui::View& root);
    void loadModel();
    void initVideoUrlPlay();
    void refrestTip();
    void playWithCurrentUrlWithStartProgress(double progress);
    void showEnd();
    void setVideoLayerHidden(bool hidden);

    std::shared_ptr<MVLiveModel> live_;
    std::optional<std::string> videoUrl_;
    std::vector<std::string> urls_;
    std::optional<std::string> currentUrl_;
    bool isFollowed_ = false;
    // The shared player plays what this screen started, and whether the screen is starting it right now.
    bool ownsPlayback_ = false;
    bool starting_ = false;

    std::shared_ptr<ui::View> playerLayer_;
    std::shared_ptr<platform::MediaPlayer> layerPlayer_;
    std::shared_ptr<ui::ViewFrameSink> videoSink_;
    std::shared_ptr<MVPlaySlider> progressSlider_;
    std::shared_ptr<ui::ImageView> videoImageView_;
    std::shared_ptr<ui::Button> tipButton_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicatorView_;
    std::shared_ptr<ui::View> progressSliderContainer_;
    std::shared_ptr<ui::Button> bnPlay_;
    std::shared_ptr<ui::Button> bnShare_;
    std::shared_ptr<ui::Label> currentLabel_;
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<ui::Label> endTipLabel_;
    std::shared_ptr<ui::Button> bnFollow_;
    platform::NotificationToken stateToken_, progressToken_, callToken_;
};
