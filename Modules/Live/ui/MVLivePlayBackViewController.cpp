/*
 * Plays either the recorded segments of a live, one after another, or a single video, through the
 * app's shared audio player. The two factories only prepare the input; viewDidLoad builds the
 * views, registers the observers and calls loadModel, which fetches the segment addresses or goes
 * straight to playing. From there the player's notifications drive the screen: state posts set the
 * buttons, start the next segment or end the playback, and progress posts move the slider, which
 * in turn reports back to set the times and to seek. As the player is shared, ownsPlayback_,
 * starting_ and currentUrl_ decide which of its posts count here.
 */
#include "LiveUI/MVLivePlayBackViewController.h"

#include "LiveUI/MVLiveStyle.h"
#include "LiveUI/MVLiveTexts.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "Live/MVLiveRequest.h"
#include "MediaUI/MVAudioPlayer.h"
#include "People/MVCallStatusNotification.h"
#include "People/MVUserActionRequest.h"
#include "Share/MVShareContentOf.h"
#include "Share/MVShareViewHelper.h"
#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Text.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using live_ui::text;

constexpr double kPlayBarHeight = 44;
constexpr double kBottomBarHeight = 50;
constexpr double kSliderHeight = 30;
constexpr double kTimeLabelWidth = 56;
constexpr ui::Color kBackgroundGray = MVLiveStyle::kPlaybackBackground;

// One instance serves the whole app, so its state and address may belong to audio that another
// screen started; the handlers compare audioUrl() with currentUrl_ before they rely on it.
std::shared_ptr<MVAudioPlayer> player() {
    return MVAudioPlayer::sharedInstance();
}

std::shared_ptr<ui::Label> timeLabel() {
    auto label = ui::View::create<ui::Label>();
    label->setFont(ui::Font::systemFontOfSize(12));
    label->setTextColor(ui::Color::whiteColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

// Encodes byte by byte and keeps letters, digits, the slash and - . _ ~ as they are. A space
// (0x20) becomes %20, and a UTF-8 character gives one %XX group per byte. A percent sign is
// encoded too, so the path must not be encoded already.
std::string percentEncodedPath(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The byte has to be unsigned: a negative char is not a valid argument for isalnum, and its
    // shifted value would index outside kHex.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace

// Leaves videoUrl_ unset; loadModel fills it once the segment addresses arrive.
std::shared_ptr<MVLivePlayBackViewController>
MVLivePlayBackViewController::initWithLive(const std::shared_ptr<MVLiveModel>& live) {
    auto screen = std::make_shared<MVLivePlayBackViewController>();
    screen->live_ = live;
    return screen;
}

// Leaves live_ null, which gives the screen an empty title and makes onFollow and onShare do
// nothing for the live.
std::shared_ptr<MVLivePlayBackViewController>
MVLivePlayBackViewController::initWithVideoUrl(const std::string& videoUrl) {
    auto screen = std::make_shared<MVLivePlayBackViewController>();
    screen->videoUrl_ = addressOfVideo(videoUrl);
    return screen;
}

std::string MVLivePlayBackViewController::addressOfVideo(const std::string& videoUrl) {
    if (!videoUrl.empty() && videoUrl.front() == '/')
        return "file://" + percentEncodedPath(videoUrl);
    return videoUrl;
}

// Drops the fraction and does not roll over into hours: 125.7 gives 02'05'' and 3725 gives
// 62'05''. Negative, infinite and NaN input, such as a duration not yet known, gives 00'00''; the
// check comes before the cast because converting such a value to long is undefined.
std::string MVLivePlayBackViewController::stringWithTime(double seconds) {
    const long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long>(seconds) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02ld'%02ld''", whole / 60, whole % 60);
    return text;
}

// The observers hold weak references, which have expired by the time a destructor runs, so the
// stop posted here does not come back into this screen.
MVLivePlayBackViewController::~MVLivePlayBackViewController() {
    // Audio another screen started meanwhile keeps playing.
    if (auto shared = MVAudioPlayer::sharedInstance())
        shared->stopWithType(MVAudioPlayTypeLiveVideo);
}

// The order matters: the handlers use the views without null checks, so the views come first, and
// the observers must be in place before loadModel starts the player or its first states would be
// missed.
void MVLivePlayBackViewController::viewDidLoad() {
    MVViewController::viewDidLoad();
    buildViews();
    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = weakFrom(this);
    using Self = MVLivePlayBackViewController;
    stateToken_ = center.addObserver(
        kQBLAudioPlayerStateChangedNotification, nullptr,
        platform::weakCall(weak, [](Self& self, const platform::Notification&) { self.audioPlayerStateChanged(); }));
    progressToken_ = center.addObserver(
        kQBLAudioPlayerProgressChangedNotification, nullptr,
        platform::weakCall(weak, [](Self& self, const platform::Notification&) { self.audioPlayerProgressChanged(); }));
    callToken_ = center.addObserver(kMVCallManagerCallStatusChangedNotification, nullptr,
                                    platform::weakCall(weak, [](Self& self, const platform::Notification& note) {
                                        // The call manager's status as it was posted.
                                        const auto* status = platform::userInfoValue<int64_t>(note.userInfo, "new");
                                        // A post without the value counts as 0, which
                                        // callStatusChanged ignores.
                                        self.callStatusChanged(status ? *status : 0);
                                    }));
    loadModel();
    MVAnalyticsHelper::studentEvent("s_target_play_back_page", "s_tag_页面进入");
    MVAnalyticsHelper::teacherEvent("t_target_play_back_page", "t_tag_页面进入");
}

// Subviews added later lie on top, so the tips, added after the video, stay visible over it.
void MVLivePlayBackViewController::buildViews() {
    auto root = view();
    root->setBackgroundColor(ui::Color::blackColor());
    buildNavigationBar();
    buildVideo(*root);
    buildTips(*root);
    buildControls(*root);
}

// The live's title, and a white dismiss button over the video.
void MVLivePlayBackViewController::buildNavigationBar() {
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(live_ && live_->title ? *live_->title
                                                                                                  : std::string());
    // The plain dismiss image, tinted white, where the skin has no white one of its own.
    auto dismiss = QBSkin::sharedManager()->imageForKey("nav_button_dismiss_white_for_live");
    if (!dismiss)
        dismiss = QBSkin::sharedManager()->imageForKey("nav_button_dismiss");
    UIViewControllerCustomNavigationBar::setLeftBarButtonItemWithImage(
        *this, dismiss, ui::Color::whiteColor(),
        platform::weakCall(weakFrom(this), [](MVLivePlayBackViewController& self) { self.popSelf(); }));
}

// The video over the live's background picture.
void MVLivePlayBackViewController::buildVideo(ui::View& root) {
    videoImageView_ = ui::View::create<ui::ImageView>();
    videoImageView_->setBackgroundColor(kBackgroundGray);
    videoImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    videoImageView_->setClipsToBounds(true);
    videoImageView_->setImage(ui::Image::fromFile(platform::Bundle::main().resourceFolder() / "live_background.jpg"));
    root.addSubview(videoImageView_);
    playerLayer_ = ui::View::create<ui::View>();
    // The segments of a live fill the area and lose what overhangs, clipped by the picture view
    // around them; a single video is fitted whole. The sink below gets the matching gravity, so
    // the two must change together.
    playerLayer_->setContentMode(livePlayBack() ? ui::ContentMode::ScaleAspectFill : ui::ContentMode::ScaleAspectFit);
    videoImageView_->addSubview(playerLayer_);
    const auto mode = playerLayer_->contentMode();
    // Made once and handed to the current player at each start, so all segments draw into the same
    // view.
    videoSink_ = ui::ViewFrameSink::make(playerLayer_, mode == ui::ContentMode::ScaleAspectFill
                                                           ? ui::ContentsGravity::ResizeAspectFill
                                                           : ui::ContentsGravity::ResizeAspect);
}

// The tip line, the end's caption, the follow button and the loading indicator, hidden until needed.
void MVLivePlayBackViewController::buildTips(ui::View& root) {
    tipButton_ = ui::View::create<ui::Button>();
    tipButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(13));
    tipButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    tipButton_->setBackgroundColor(MVLiveStyle::kPlaybackTip);
    tipButton_->setHidden(true);
    root.addSubview(tipButton_);

    endTipLabel_ = ui::View::create<ui::Label>();
    endTipLabel_->setText(text("观看回放结束"));
    endTipLabel_->setTextColor(ui::Color::whiteColor());
    endTipLabel_->setFont(ui::Font::systemFontOfSize(16));
    endTipLabel_->setTextAlignment(ui::TextAlignment::Center);
    endTipLabel_->setHidden(true);
    root.addSubview(endTipLabel_);

    bnFollow_ = ui::View::create<ui::Button>();
    bnFollow_->layer().setCornerRadius(4);
    bnFollow_->setClipsToBounds(true);
    bnFollow_->setHidden(true);
    bnFollow_->addAction(platform::weakCall(weakFrom(this), [](MVLivePlayBackViewController& self, ui::Control&,
                                                               const ui::Event*) { self.onFollow(); }),
                         ui::ControlEventTouchUpInside);
    root.addSubview(bnFollow_);
    // Gives the new button its title and colours; a call made before the button exists only stores
    // the flag.
    setIsFollowed(isFollowed_);

    activityIndicatorView_ = ui::View::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::White);
    activityIndicatorView_->setHidesWhenStopped(true);
    root.addSubview(activityIndicatorView_);
}

// The play and share buttons, the times and the progress slider.
void MVLivePlayBackViewController::buildControls(ui::View& root) {
    // The selected state is more than a look: onPlay reads it to choose between pause and resume,
    // so audioPlayerStateChanged has to keep it in step with the player.
    bnPlay_ = ui::View::create<ui::Button>();
    bnPlay_->setImage(QBSkin::sharedManager()->imageForKey("icon_live_play_gray"), ui::ControlStateNormal);
    bnPlay_->setImage(QBSkin::sharedManager()->imageForKey("icon_live_play_gray_hl"), ui::ControlStateSelected);
    bnPlay_->addAction(platform::weakCall(weakFrom(this), [](MVLivePlayBackViewController& self, ui::Control&,
                                                             const ui::Event*) { self.onPlay(); }),
                       ui::ControlEventTouchUpInside);
    root.addSubview(bnPlay_);
    bnShare_ = ui::View::create<ui::Button>();
    bnShare_->setTitle(text("分享"), ui::ControlStateNormal);
    bnShare_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bnShare_->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
    bnShare_->setHidden(!livePlayBack());
    bnShare_->addAction(platform::weakCall(weakFrom(this), [](MVLivePlayBackViewController& self, ui::Control&,
                                                              const ui::Event*) { self.onShare(); }),
                        ui::ControlEventTouchUpInside);
    root.addSubview(bnShare_);

    currentLabel_ = timeLabel();
    durationLabel_ = timeLabel();
    currentLabel_->setText(stringWithTime(0));
    durationLabel_->setText(stringWithTime(0));
    root.addSubview(currentLabel_);
    root.addSubview(durationLabel_);
    progressSliderContainer_ = ui::View::create<ui::View>(ui::Rect{0, 0, 200, kSliderHeight});
    root.addSubview(progressSliderContainer_);
    progressSlider_ = MVPlaySlider::playerSliderWithFrame(progressSliderContainer_->bounds());
    // The slider may be missing, so each later use checks it first; playback itself works without
    // it.
    if (progressSlider_) {
        // Layout passes size only the container, and the slider stretches with it.
        progressSlider_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        // Through this delegate the slider calls progressChanging and progressChanged.
        progressSlider_->setDelegate(std::dynamic_pointer_cast<MVPlaySliderDelegate>(sharedFrom(this)));
        if (const auto& played = progressSlider_->playedView())
            played->setBackgroundColor(kPlayedColor);
        if (const auto& track = progressSlider_->trackView())
            track->setBackgroundColor(kTrackColor);
        progressSliderContainer_->addSubview(progressSlider_);
    }
}

// Places everything from the bounds, the bottom bar upwards, so a change of size needs no other
// code. The frames are written without null checks, which relies on viewDidLoad having built the
// views.
void MVLivePlayBackViewController::viewDidLayoutSubviews() {
    MVViewController::viewDidLayoutSubviews();
    const auto bounds = view()->bounds();
    const double width = bounds.width();
    const double top = UIViewControllerCustomNavigationBar::kBarHeight;
    const double bottom = bounds.height() - kBottomBarHeight;
    // The lower limit of 0 keeps the height from going negative in a view shorter than the two
    // bars.
    videoImageView_->setFrame({0, top, width, std::max(0.0, bottom - top)});
    // The video layer follows the picture's bounds at every pass.
    playerLayer_->setFrame(videoImageView_->bounds());
    tipButton_->setFrame({width - 130, top + 10, 120, 26});
    tipButton_->layer().setCornerRadius(13);
    endTipLabel_->setFrame({0, top + (bottom - top) / 2 - 40, width, 24});
    bnFollow_->setFrame({width / 2 - 60, top + (bottom - top) / 2, 120, 36});
    activityIndicatorView_->setCenter({width / 2, top + (bottom - top) / 2});
    bnPlay_->setFrame({5, bottom + (kBottomBarHeight - kPlayBarHeight) / 2, kPlayBarHeight, kPlayBarHeight});
    // Without a live the share button takes no width and the slider gains its 50 points.
    const double shareWidth = livePlayBack() ? 50 : 0;
    bnShare_->setFrame({width - 5 - shareWidth, bottom + 3, shareWidth, kPlayBarHeight});
    // The slider fills what the play button, the two times and the share button leave. In a view
    // 375 wide with sharing it runs from 5 + 44 + 56 = 105 to 375 - 5 - 50 - 56 = 264, so it is
    // 159 wide; without sharing it ends at 314.
    const double sliderLeft = 5 + kPlayBarHeight + kTimeLabelWidth;
    const double sliderRight = width - 5 - shareWidth - kTimeLabelWidth;
    const double centerY = bottom + kBottomBarHeight / 2;
    currentLabel_->setFrame({5 + kPlayBarHeight, centerY - 10, kTimeLabelWidth, 20});
    durationLabel_->setFrame({sliderRight, centerY - 10, kTimeLabelWidth, 20});
    progressSliderContainer_->setFrame(
        {sliderLeft, centerY - kSliderHeight / 2, std::max(0.0, sliderRight - sliderLeft), kSliderHeight});
    // Half the height rounds the ends fully. It is computed after the container got its frame,
    // from the heights the slider has by then.
    if (progressSlider_) {
        if (const auto& played = progressSlider_->playedView())
            played->layer().setCornerRadius(played->bounds().height() / 2);
        if (const auto& track = progressSlider_->trackView())
            track->layer().setCornerRadius(track->bounds().height() / 2);
    }
}

void MVLivePlayBackViewController::viewWillAppear(bool animated) {
    MVViewController::viewWillAppear(animated);
    // Over the video: a clear bar without its line, white titles.
    if (auto bar = UIViewControllerCustomNavigationBar::qb_navigationBar(*this)) {
        bar->setBarTintColor(ui::Color::clearColor());
        bar->setBackgroundImage(ui::Image::withColor(ui::Color::clearColor()));
        bar->setShadowImage(ui::Image::withColor(ui::Color::clearColor()));
        ui::TextAttributes attributes;
        attributes.color = ui::Color::whiteColor();
        attributes.font = ui::Font::systemFontOfSize(kTitleFontSize);
        bar->setTitleTextAttributes(attributes);
    }
    UIViewControllerCustomNavigationBar::setStatusBarStyleLightWithAnimated(animated);
    // Keeps the display from dimming while a video runs without touches. The setting belongs to
    // the whole app, so viewWillDisappear has to switch it back.
    platform::Application::shared().setIdleTimerDisabled(true);
}

void MVLivePlayBackViewController::viewWillDisappear(bool animated) {
    MVViewController::viewWillDisappear(animated);
    platform::Application::shared().setIdleTimerDisabled(false);
    view()->endEditing(true);
}

// Stops whatever the shared player is playing before anything of this screen starts. A single
// video needs no request and starts at once; for a live the addresses come first.
void MVLivePlayBackViewController::loadModel() {
    player()->stop();
    if (!livePlayBack()) {
        initVideoUrlPlay();
        return;
    }
    auto weak = weakFrom(this);
    // Both callbacks hold the screen weakly, so a slow request does not keep a closed screen
    // alive, and an answer that arrives after closing starts no playback.
    MVLiveRequest::getLivePlaybackResourceWithLiveId(
        live_->liveId,
        [weak](const std::vector<std::string>& urls, bool isFollowed) {
            auto self = weak.lock();
            if (!self)
                return;
            self->urls_ = urls;
            self->setIsFollowed(isFollowed);
            // An empty list leaves no address, and initVideoUrlPlay then reports that there is
            // nothing to play.
            self->videoUrl_ = urls.empty() ? std::nullopt : std::optional<std::string>(urls.front());
            self->initVideoUrlPlay();
        },
        [weak](const QBError& error) {
            // The indicator is touched only if the screen still exists; the toast needs no screen
            // and appears either way.
            if (auto self = weak.lock())
                self->activityIndicatorView_->stopAnimating();
            QBToast::showText(error.errMessage.value_or(""));
        });
}

// Starts from videoUrl_, the first segment or the single video. currentUrl_ is a separate copy
// because it moves on from segment to segment while videoUrl_ keeps the starting point.
void MVLivePlayBackViewController::initVideoUrlPlay() {
    currentUrl_ = videoUrl_;
    if (currentUrl_ && !currentUrl_->empty()) {
        refrestTip();
        playWithCurrentUrlWithStartProgress(0);
        return;
    }
    activityIndicatorView_->stopAnimating();
    QBToast::showText(text("no video to play"));
}

// Shows which segment is playing, counted from 1: with three addresses and the second one current
// the numbers are 2 and 3. With a single segment the tip stays hidden. The place is found by
// address, so the first match counts.
void MVLivePlayBackViewController::refrestTip() {
    if (urls_.size() <= 1 || !currentUrl_)
        return;
    const auto at = std::find(urls_.begin(), urls_.end(), *currentUrl_);
    const auto position = at == urls_.end() ? 0 : (at - urls_.begin()) + 1;
    tipButton_->setHidden(false);
    tipButton_->setTitle(live_ui::fill("第 %@ 段/共 %@ 段", {std::to_string(position), std::to_string(urls_.size())}),
                         ui::ControlStateNormal);
}

void MVLivePlayBackViewController::setVideoLayerHidden(bool hidden) {
    playerLayer_->setHidden(hidden);
}

// Each start goes through here: the first one, the next segment, a replay and a seek. It clears
// what showEnd put up and takes ownership of the player. The progress is a fraction of the
// duration, as the slider gives it, with 0 for the beginning.
void MVLivePlayBackViewController::playWithCurrentUrlWithStartProgress(double progress) {
    endTipLabel_->setHidden(true);
    bnFollow_->setHidden(true);
    setVideoLayerHidden(false);
    // A stop the player posts while this start runs ends what played before, not this recording.
    ownsPlayback_ = true;
    starting_ = true;
    player()->playLiveVideoWithUrl(currentUrl_, progress);
    starting_ = false;
    // Read only after the start, so the sink goes to the player that now holds this recording.
    layerPlayer_ = player()->player();
    if (layerPlayer_)
        layerPlayer_->setVideoSink(videoSink_);
}

// Runs for each state post of the shared player, whoever caused it, so the checks before the
// switch sort out posts that are not about this recording.
void MVLivePlayBackViewController::audioPlayerStateChanged() {
    auto shared = player();
    const int64_t state = shared->state();
    spdlog::info("{}, state {}", "audioPlayerStateChanged", state);
    // Without this exit, a stop posted during a start would count as the end of a segment and skip
    // ahead or close the screen.
    if (starting_ && state == QBLAudioPlayerStateStopped)
        return;
    // Something else took the player over: its states are not this screen's.
    if (state != QBLAudioPlayerStateStopped && shared->audioUrl() != currentUrl_)
        ownsPlayback_ = false;
    // A stop is not compared by address above; whether it ends this recording depends on ownership
    // alone.
    if (!ownsPlayback_)
        return;
    if (progressSlider_)
        progressSlider_->setCanDrag(state != QBLAudioPlayerStateStopped);
    switch (state) {
    // Buffering already selects the button, so a tap during loading pauses. The background picture
    // is removed as soon as loading begins and is not put back on pause or at the end.
    case QBLAudioPlayerStateBuffering:
        activityIndicatorView_->startAnimating();
        bnPlay_->setSelected(true);
        videoImageView_->setImage(nullptr);
        break;
    case QBLAudioPlayerStatePlaying:
        activityIndicatorView_->stopAnimating();
        bnPlay_->setSelected(true);
        videoImageView_->setImage(nullptr);
        break;
    case QBLAudioPlayerStatePaused:
        activityIndicatorView_->stopAnimating();
        bnPlay_->setSelected(false);
        break;
    case QBLAudioPlayerStateStopped: {
        // Given up before anything else happens, so a further stop post is not taken for a second
        // end. Starting the next segment takes it again.
        ownsPlayback_ = false;
        activityIndicatorView_->stopAnimating();
        bnPlay_->setSelected(false);
        // A single video has no end view; the screen closes when it is over.
        if (!livePlayBack()) {
            popSelf();
            return;
        }
        // Looks up the finished segment by address and takes the one after it: of three, the end
        // of the second starts the third, and the end of the third leads to showEnd. The test for
        // end() must come before at + 1, which may not be formed from end().
        const auto at = currentUrl_ ? std::find(urls_.begin(), urls_.end(), *currentUrl_) : urls_.end();
        if (!urls_.empty() && at != urls_.end() && at + 1 != urls_.end()) {
            currentUrl_ = *(at + 1);
            refrestTip();
            playWithCurrentUrlWithStartProgress(0);
            return;
        }
        showEnd();
        break;
    }
    default:
        break;
    }
}

// The end view of a live's last segment. The follow button is offered only to someone who is
// neither the owner nor already following; the caption appears in any case.
void MVLivePlayBackViewController::showEnd() {
    currentLabel_->setText(stringWithTime(0));
    durationLabel_->setText(stringWithTime(0));
    if (progressSlider_)
        progressSlider_->setProgress(0);
    setVideoLayerHidden(true);
    endTipLabel_->setHidden(false);
    const bool owner = live_ && live_->isOwner();
    bnFollow_->setHidden(owner || isFollowed_);
}

// Posts about audio with another address are dropped, so foreign playback does not move this
// slider.
void MVLivePlayBackViewController::audioPlayerProgressChanged() {
    auto shared = player();
    if (!currentUrl_ || shared->audioUrl() != currentUrl_ || !progressSlider_)
        return;
    // The slider echoes progressChanging unless the finger holds it.
    progressSlider_->setProgress(shared->progress());
}

// The progress is a fraction of the duration: 0.25 of 600 seconds is 150 seconds, shown as
// 02'30''. Both times are set here, so they follow a drag as well as normal playback.
void MVLivePlayBackViewController::progressChanging(double progress) {
    const double duration = player()->duration();
    currentLabel_->setText(stringWithTime(duration * progress));
    durationLabel_->setText(stringWithTime(duration));
}

// Seeks by starting the current address again at the slider's own position; the argument is not
// used.
void MVLivePlayBackViewController::progressChanged(double progress) {
    (void)progress;
    if (progressSlider_)
        playWithCurrentUrlWithStartProgress(progressSlider_->progress());
}

void MVLivePlayBackViewController::onPlay() {
    auto shared = player();
    if (shared->state() == QBLAudioPlayerStateStopped) {
        // After the end, play begins again with the first segment, not with the last one heard. A
        // single video keeps its address.
        if (livePlayBack() && !urls_.empty())
            videoUrl_ = urls_.front();
        initVideoUrlPlay();
        return;
    }
    // Selected means playing or buffering, so the tap pauses; otherwise the player is paused and
    // resumes where it was.
    if (bnPlay_->isSelected())
        shared->pause();
    else
        shared->resume();
}

// Holds the flag and the button's look together. A followed button is disabled, which also blocks
// a second tap, and the title colour is set for the disabled state too so that it shows there.
void MVLivePlayBackViewController::setIsFollowed(bool followed) {
    isFollowed_ = followed;
    if (!bnFollow_)
        return;
    bnFollow_->setEnabled(!followed);
    bnFollow_->setTitle(text(followed ? "已关注" : "关注主播"), ui::ControlStateNormal);
    bnFollow_->setBackgroundColor(followed ? kTrackColor.withAlpha(0.8) : kPlayedColor.withAlpha(0.8));
    const auto titleColor = followed ? MVLiveStyle::kFollowedTitle : ui::Color::whiteColor();
    bnFollow_->setTitleColor(titleColor, ui::ControlStateNormal);
    bnFollow_->setTitleColor(titleColor, ui::ControlStateDisabled);
}

void MVLivePlayBackViewController::onFollow() {
    if (!live_)
        return;
    // Shows the result before the server has answered. A failure turns it back, which enables the
    // button for another try; success needs no callback, as the button is already right.
    setIsFollowed(true);
    auto weak = weakFrom(this);
    MVUserActionRequest::followTeacherWithTeacherId(live_->ownerId, nullptr, [weak](const QBError& error) {
        QBToast::showText(error.errMessage.value_or(""));
        if (auto self = weak.lock())
            self->setIsFollowed(false);
    });
}

void MVLivePlayBackViewController::onShare() {
    MVAnalyticsHelper::studentEvent("s_target_play_back_page", "s_tag_点击分享");
    MVAnalyticsHelper::teacherEvent("t_target_play_back_page", "t_tag_点击分享");
    if (live_)
        MVShareViewHelper::share(MVShareContentWith(live_), nullptr);
}

// Status 0 leaves playback alone; any other value ends it and closes the screen.
void MVLivePlayBackViewController::callStatusChanged(int64_t status) {
    if (status == 0)
        return;
    // The stop the call causes is no segment's end.
    ownsPlayback_ = false;
    // Ownership has to be gone before this call, or the stop it posts would start the next
    // segment, or close a single video's screen a second time. Stopping by type leaves other kinds
    // of audio to their own screens.
    player()->stopWithType(MVAudioPlayTypeLiveVideo);
    popSelf();
}
