/*
 * Builds, fills and measures the row that shows one podcast in full, and turns its taps into
 * player, follow and report calls. setCellWithPodcast stores the podcast, fills the views, chooses
 * the audio or the video shape and measures through layoutForWidth, which layoutSubviews runs
 * again with the stored heights. The shared player drives the look through two notifications,
 * whose handlers first ask isLoaded whether the player holds this row's podcast. Taps go the other
 * way, from onPlay and progressChanged to the player, while onFollow changes button and model
 * first and undoes both on failure. Make rows with cell(), since the constructor alone leaves the
 * slider's delegate and the copy menu unset.
 */
#include "PodcastUI/MVPodcastDetailCell.h"

#include "PodcastUI/MVPodcastPageStyle.h"
#include "PodcastUI/MVPodcastPlayback.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Base/MVUtils.h"
#include "Interface/Controls/UIButton+AsyncSelect.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "MediaUI/MVAudioPlayer.h"
#include "People/MVTeacherModel.h"
#include "People/MVUserActionRequest.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/Animation.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/Pasteboard.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

using platform::localized;

namespace {

constexpr double kDetailPlayButtonSide = 30;
constexpr double kTimeLabelWidth = 50;
constexpr double kFollowWidth = 64;
constexpr double kFollowHeight = 26;
constexpr double kDetailSliderHeight = 30;

// A line count of 0 lets the text wrap without limit, as the title needs; the one-line facts pass
// 1.
std::shared_ptr<ui::Label> detailLabel(double size, ui::Color color, bool bold, long lines) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(bold ? ui::Font::boldSystemFontOfSize(size) : ui::Font::systemFontOfSize(size));
    label->setTextColor(color);
    label->setNumberOfLines(lines);
    return label;
}

// Empty text gives 0, so a podcast without a title or text reserves no line for it. Otherwise the
// text is wrapped at the given width under a practically unlimited height, and the result is
// rounded up so the last line is not clipped: 35.2 becomes 36.
double detailFittedHeight(const ui::Label& label, double width) {
    if (label.text().empty())
        return 0;
    return std::ceil(label.sizeThatFits({width, 100000}).height);
}

ui::ImageRef detailSkinImage(const char* name) {
    return QBSkin::sharedManager()->imageForKey(name);
}

} // namespace

// The delegate and the menu are set here and not in the constructor, because both need a
// shared_ptr to the finished row and none exists while the constructor runs.
std::shared_ptr<MVPodcastDetailCell> MVPodcastDetailCell::cell() {
    MV_CHECK_MAIN_LOOP();
    auto cell = std::make_shared<MVPodcastDetailCell>();
    std::weak_ptr<MVPodcastDetailCell> weak = cell;
    if (cell->progressSlider_)
        cell->progressSlider_->setDelegate(cell);
    // The label belongs to the row, so a strong capture would make the two keep each other alive.
    // Index 0 is the menu's only entry.
    cell->contentLabel_->setMenuTexts({localized("复制")}, [weak](unsigned long index) {
        if (auto self = weak.lock(); self && index == 0)
            self->copyContent();
    });
    return cell;
}

MVPodcastDetailCell::MVPodcastDetailCell() {
    buildUI();
    // The tokens go with the row, so the handlers never outlive it.
    auto& center = platform::NotificationCenter::defaultCenter();
    // The handlers ignore the notification's contents and read the shared player again, so
    // setCellWithPodcast can call the same two methods directly.
    stateToken_ = center.addObserver(kQBLAudioPlayerStateChangedNotification, nullptr,
                                     [this](const platform::Notification&) { audioPlayerStateChanged(); });
    progressToken_ = center.addObserver(kQBLAudioPlayerProgressChangedNotification, nullptr,
                                        [this](const platform::Notification&) { audioPlayerProgressChanged(); });
}

MVPodcastDetailCell::~MVPodcastDetailCell() = default;

// Rounds down and never shows hours: 125.9 gives 02'05'' and 3600 gives 60'00''. Infinity and NaN
// both give 00'00''.
std::string MVPodcastDetailCell::stringWithTime(double seconds) {
    MV_CHECK_MAIN_LOOP();
    // Nothing below zero, nothing that is not a number, and nothing a long cannot hold.
    const double whole = std::isfinite(seconds) ? std::clamp(std::floor(seconds), 0.0, 1e15) : 0.0;
    const auto total = static_cast<long>(whole);
    char text[64];
    std::snprintf(text, sizeof text, "%02ld'%02ld''", total / 60, total % 60);
    return text;
}

void MVPodcastDetailCell::buildUI() {
    setSeparatorsHidden(true);
    setEnableHighlighted(false);
    const double width = ui::Screen::main().size().width;
    // The height of 300 only lasts until setCellWithPodcast puts the measured one in its place.
    setFrame({0, 0, width, 300});
    contentView()->setFrame(bounds());

    titleLabel_ = detailLabel(18, MVPodcastPageStyle::kTitle, true, 0);
    nameLabel_ = detailLabel(14, MVPodcastPageStyle::kTitle, false, 1);
    timeLabel_ = detailLabel(12, MVPodcastPageStyle::kFacts, false, 1);
    playTimesLabel_ = detailLabel(12, MVPodcastPageStyle::kFacts, false, 1);
    playTimesImageView_ = ui::View::create<ui::ImageView>();
    contentLabel_ = ui::View::create<MVLabel>();
    contentLabel_->setFont(ui::Font::systemFontOfSize(15));
    contentLabel_->setTextColor(MVPodcastPageStyle::kText);
    contentLabel_->setNumberOfLines(0);

    bnFollow_ = ui::View::create<ui::Button>();
    bnFollow_->setTitle(localized("关注"), ui::ControlStateNormal);
    bnFollow_->setTitle(localized("已关注"), ui::ControlStateSelected);
    bnFollow_->setTitleColor(MVPodcastPageStyle::kFollow, ui::ControlStateNormal);
    bnFollow_->setTitleColor(MVPodcastPageStyle::kFacts, ui::ControlStateSelected);
    bnFollow_->titleLabel()->setFont(ui::Font::systemFontOfSize(13));
    // Half the height of 26 gives a radius of 13, which makes the button's ends fully round.
    bnFollow_->layer().setCornerRadius(kFollowHeight / 2);
    bnFollow_->layer().setBorderWidth(1);
    bnFollow_->layer().setBorderColor(MVPodcastPageStyle::kFacts);
    // The handlers set in this method capture plain this, because it runs inside the constructor,
    // where no weak pointer to the row can be taken yet.
    bnFollow_->addAction([this](ui::Control&, const ui::Event*) { onFollow(); }, ui::ControlEventTouchUpInside);

    audioPlayerContainer_ = ui::View::create<ui::View>();
    bnPlay_ = ui::View::create<ui::Button>();
    bnPlay_->addAction([this](ui::Control&, const ui::Event*) { onPlay(); }, ui::ControlEventTouchUpInside);
    loadingImageView_ = ui::View::create<ui::ImageView>();
    loadingImageView_->setImage(detailSkinImage("icon_loading_green"));
    // The spinner lies on top of the play button, so it must let touches through or the button
    // could not be tapped while it turns.
    loadingImageView_->setUserInteractionEnabled(false);
    loadingImageView_->setHidden(true);
    currentLabel_ = detailLabel(12, MVPodcastPageStyle::kFacts, false, 1);
    durationLabel_ = detailLabel(12, MVPodcastPageStyle::kFacts, false, 1);
    durationLabel_->setTextAlignment(ui::TextAlignment::Right);
    progressSliderContainer_ = ui::View::create<ui::View>(ui::Rect{0, 0, 200, kDetailSliderHeight});
    progressSlider_ = MVPlaySlider::playerSliderWithFrame(progressSliderContainer_->bounds());
    if (progressSlider_) {
        // The slider stretches with its container, so layoutForWidth only ever sets the
        // container's frame.
        progressSlider_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        progressSliderContainer_->addSubview(progressSlider_);
    }
    // The order matters for drawing: the spinner is added after the play button and so appears
    // above it.
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             bnPlay_, loadingImageView_, currentLabel_, progressSliderContainer_, durationLabel_})
        audioPlayerContainer_->addSubview(view);

    imageContainer_ = ui::View::create<MVPhotoDisplayView>();
    videoPosterView_ = ui::View::create<MVVideoPosterView>();
    videoPosterView_->setBackgroundColor(ui::Color::blackColor());
    videoPosterView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    videoPosterView_->setClipsToBounds(true);
    videoPosterView_->setHidden(true);
    // A video's start is reported from here; onPlay never sees it, because it returns for anything
    // but audio.
    videoPosterView_->setVideoPlayBlock([this](const std::string&) { increatePlayCountAndReport(); });

    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             titleLabel_, nameLabel_, timeLabel_, playTimesImageView_, playTimesLabel_, bnFollow_,
             audioPlayerContainer_, contentLabel_, imageContainer_, videoPosterView_})
        contentView()->addSubview(view);
    // The avatar's overlays live in its superview, so it joins one before anything is set on it.
    avatarImageView_ = ui::View::create<MVAvatarImageView>(ui::Rect{kMargin, 0, kAvatarSide, kAvatarSide});
    contentView()->addSubview(avatarImageView_);
    avatarImageView_->addTarget([this](ui::GestureRecognizer&) { avatarClicked(); });
    // Gives the play button its first images, so it has to come after the button is created.
    setIsPlaying(false);
}

// May be called again and again, with the same podcast or another, so every view and every stored
// height is set on each call. A null podcast is allowed and gives empty texts, zero counts and the
// audio shape. The texts and heights must be in place before layoutForWidth near the end, which
// measures from them.
void MVPodcastDetailCell::setCellWithPodcast(const std::shared_ptr<MVPodcastModel>& podcast,
                                             std::weak_ptr<MVPodcastDetailCellDelegate> delegate) {
    MV_CHECK_MAIN_LOOP();
    delegate_ = std::move(delegate);
    podcast_ = podcast;
    // fillFollowButton reads the selected state, so that is set first.
    bnFollow_->setSelected(podcast && podcast->isFollow);
    fillFollowButton();
    const auto& user = podcast ? podcast->user : nullptr;
    titleLabel_->setText(podcast ? podcast->title.value_or("") : std::string());
    avatarImageView_->setAvatarUrl(user ? user->avatarThumbUrl : std::nullopt);
    nameLabel_->setText(user ? user->nickname() : std::string());
    timeLabel_->setText(podcast ? MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(podcast->createdTime))
                                : std::string());
    playTimesLabel_->setText(std::to_string(podcast ? podcast->playCount : 0));
    contentLabel_->setText(podcast ? podcast->content.value_or("") : std::string());

    currentLabel_->setText(stringWithTime(0));
    // This text comes from the model; the player's own length is only used by playerDuration, for
    // the elapsed time while the slider moves.
    durationLabel_->setText(stringWithTime(podcast ? static_cast<double>(podcast->audioDuration) : 0));

    const long count = podcast ? static_cast<long>(podcast->mvImages.size()) : 0;
    // The gap above the pictures exists only when there are some, so a podcast without pictures
    // does not get an extra 10 points.
    imageContainerTop_ = count > 0 ? kImageGap : 0;
    imageContainerHeight_ = MVPhotoDisplayView::viewHeightWithImageCount(count);
    imageContainer_->setViewWithMvImages(podcast ? podcast->mvImages : MVImageModel::Models{});
    imageContainer_->setHidden(count == 0);

    // Brings the player's look in line with the new podcast. The state call resets the slider and
    // the elapsed time when the player holds something else; the progress call then moves the
    // slider only when the player holds this one.
    audioPlayerStateChanged();
    audioPlayerProgressChanged();

    const double screenWidth = ui::Screen::main().size().width;
    // The two branches set the same fields, because a refilled row can change from one shape to
    // the other. A height of 0 closes up the space of the part that is hidden.
    if (podcast && podcast->type() == MVPodcastTypeVideo) {
        videoPosterView_->setHidden(false);
        audioPlayerContainer_->setHidden(true);
        audioPlayerHeight_ = 0;
        videoPosterViewTop_ = kImageGap;
        // The 30 is the margin of 15 on both sides: a screen 375 wide gives a poster 345 wide, and
        // the poster's height follows from that width.
        videoPosterViewWidth_ = std::max(0.0, screenWidth - 30);
        videoPosterViewHeight_ = MVVideoPosterView::preferedNaturalHeightWithWidth(videoPosterViewWidth_);
        videoPosterView_->setVideoPath(podcast->videoUrl.value_or(""), podcast->videoImageUrl);
        playTimesImageName_ = "icon_play_video_num";
    } else {
        playTimesImageName_ = "icon_play_num";
        videoPosterView_->setHidden(true);
        videoPosterViewTop_ = 0;
        videoPosterViewWidth_ = 0;
        videoPosterViewHeight_ = 0;
        audioPlayerContainer_->setHidden(false);
        audioPlayerHeight_ = kAudioPlayerHeight;
    }
    playTimesImageView_->setImage(detailSkinImage(playTimesImageName_));

    const double height = layoutForWidth(screenWidth);
    // The table reads cellHeight for the row, so a refill has to be followed by a reload for the
    // new height to show.
    setCellHeight(height);
    setFrame({frame().origin.x, frame().origin.y, screenWidth, height});
    contentView()->setFrame(bounds());
}

// Gives the border the same colour as the title of the current state. Call it after each change of
// the selected state, because the border does not follow by itself.
void MVPodcastDetailCell::fillFollowButton() {
    const bool followed = bnFollow_->isSelected();
    bnFollow_->layer().setBorderColor(followed ? MVPodcastPageStyle::kFacts : MVPodcastPageStyle::kFollow);
}

// Places every view from top to bottom and returns the row's height, with y as the running top
// edge. For width 375, a title of 22, the audio player, a text of 40 and no pictures, y goes 15,
// 49, 97, 157, 197, and the result is 212. It relies on the heights setCellWithPodcast stored and
// changes none of them.
double MVPodcastDetailCell::layoutForWidth(double width) {
    const double inner = std::max(0.0, width - 2 * kMargin);
    double y = kMargin;
    const double titleHeight = detailFittedHeight(*titleLabel_, inner);
    titleLabel_->setFrame({kMargin, y, inner, titleHeight});
    y += titleHeight + 12;

    avatarImageView_->setFrame({kMargin, y, kAvatarSide, kAvatarSide});
    // At width 375 the button starts at 375 - 15 - 64 = 296, and (36 - 26) / 2 = 5 centres it on
    // the avatar.
    bnFollow_->setFrame(
        {width - kMargin - kFollowWidth, y + (kAvatarSide - kFollowHeight) / 2, kFollowWidth, kFollowHeight});
    const double factsLeft = kMargin + kAvatarSide + 10;
    // The name and the facts end 10 points before the follow button: at width 375 they start at 61
    // and are 225 wide, so they stop at 286. A very narrow row gives 0 and not a negative width.
    const double factsWidth = std::max(0.0, width - kMargin - kFollowWidth - 10 - factsLeft);
    nameLabel_->setFrame({factsLeft, y, factsWidth, 18});
    timeLabel_->sizeToFit();
    // The time is cut to its own text so the play count can follow directly, but never beyond the
    // facts' width. With a time 60 wide at row width 375, the icon sits at 133 and the count runs
    // from 149 to 286.
    const double timeWidth = std::min(timeLabel_->frame().width(), factsWidth);
    timeLabel_->setFrame({factsLeft, y + 20, timeWidth, 16});
    playTimesImageView_->setFrame({factsLeft + timeWidth + 12, y + 22, 12, 12});
    playTimesLabel_->setFrame(
        {factsLeft + timeWidth + 28, y + 20, std::max(0.0, factsLeft + factsWidth - (factsLeft + timeWidth + 28)), 16});
    y += kAvatarSide + 12;

    audioPlayerContainer_->setFrame({kMargin, y, inner, audioPlayerHeight_});
    // The parts inside the player are placed by the constant height of 50 and not by
    // audioPlayerHeight_, so their frames stay valid while a video row has the container closed to
    // 0.
    bnPlay_->setFrame(
        {0, (kAudioPlayerHeight - kDetailPlayButtonSide) / 2, kDetailPlayButtonSide, kDetailPlayButtonSide});
    // 20 wide at x 5, the spinner is centred on the 30 wide play button.
    loadingImageView_->setFrame({5, (kAudioPlayerHeight - 20) / 2, 20, 20});
    currentLabel_->setFrame({kDetailPlayButtonSide + 8, (kAudioPlayerHeight - 16) / 2, kTimeLabelWidth, 16});
    durationLabel_->setFrame({inner - kTimeLabelWidth, (kAudioPlayerHeight - 16) / 2, kTimeLabelWidth, 16});
    // The slider fills what the button and the two time labels leave. With an inner width of 345
    // it starts at 88 and is 199 wide, ending 8 points before the length label at 295.
    const double sliderLeft = kDetailPlayButtonSide + 8 + kTimeLabelWidth;
    progressSliderContainer_->setFrame({sliderLeft, (kAudioPlayerHeight - kDetailSliderHeight) / 2,
                                        std::max(0.0, inner - kTimeLabelWidth - 8 - sliderLeft), kDetailSliderHeight});
    // The gap of 10 goes away together with the player, so a video row's text follows the author
    // block directly.
    y += audioPlayerHeight_ + (audioPlayerHeight_ > 0 ? 10 : 0);

    const double contentHeight = detailFittedHeight(*contentLabel_, inner);
    contentLabel_->setFrame({kMargin, y, inner, contentHeight});
    y += contentHeight;

    imageContainer_->setFrame({kMargin, y + imageContainerTop_, inner, imageContainerHeight_});
    y += imageContainerTop_ + imageContainerHeight_;
    // The poster keeps the size worked out in setCellWithPodcast; the width given to this method
    // does not change it.
    videoPosterView_->setFrame({kMargin, y + videoPosterViewTop_, videoPosterViewWidth_, videoPosterViewHeight_});
    y += videoPosterViewTop_ + videoPosterViewHeight_;
    return std::ceil(y + kMargin);
}

// Runs the same layout for the row's real width and drops the returned height, so cellHeight stays
// as setCellWithPodcast left it.
void MVPodcastDetailCell::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::layoutSubviews();
    layoutForWidth(bounds().width());
}

// Changes the button's look and the flag only; the player is not touched. Both control states get
// a new image, so a press shows the highlighted form of the icon on display.
void MVPodcastDetailCell::setIsPlaying(bool isPlaying) {
    MV_CHECK_MAIN_LOOP();
    isPlaying_ = isPlaying;
    bnPlay_->setImage(detailSkinImage(isPlaying ? kStopImage : kPlayImage), ui::ControlStateNormal);
    bnPlay_->setImage(detailSkinImage(isPlaying ? kStopHighlightedImage : kPlayHighlightedImage),
                      ui::ControlStateHighlighted);
}

void MVPodcastDetailCell::showSpinner(bool spinning) {
    if (!spinning) {
        loadingImageView_->setHidden(true);
        return;
    }
    // Each start begins afresh: the old animation and any leftover turn are removed first, because
    // hiding the spinner leaves its animation in place.
    loadingImageView_->setHidden(false);
    auto& layer = loadingImageView_->layer();
    layer.removeAllAnimations();
    loadingImageView_->setTransform(ui::AffineTransform::identity());
    auto rotate = ui::Animation::basic("transform.rotation.z");
    // One full turn per second. The end angle looks the same as the start, and the linear timing
    // keeps the speed even, so the repeats join without a visible jump.
    rotate->toValue = 2 * std::numbers::pi;
    rotate->duration = 1;
    rotate->cumulative = true;
    rotate->repeatCount = ui::Animation::kRepeatForever;
    rotate->timingFunction = ui::TimingFunction::Linear;
    rotate->removedOnCompletion = false;
    rotate->fillMode = ui::FillMode::Forwards;
    layer.addAnimation(rotate, "rotateAnimation");
}

// Maps the player to one of three looks: reset when it does not hold this podcast, spinner while
// it buffers, and otherwise play or stop by its state.
void MVPodcastDetailCell::audioPlayerStateChanged() {
    MV_CHECK_MAIN_LOOP();
    auto player = MVAudioPlayer::sharedInstance();
    if (!podcast_ || !player || !MVPodcastPlayback::isLoaded(*player, *podcast_)) {
        showSpinner(false);
        setIsPlaying(false);
        if (progressSlider_)
            progressSlider_->setProgress(0);
        currentLabel_->setText(stringWithTime(0));
        return;
    }
    if (player->state() == QBLAudioPlayerStateBuffering) {
        showSpinner(true);
        // Buffering counts as playing, so the button already shows the stop icon under the
        // spinner.
        setIsPlaying(true);
        return;
    }
    showSpinner(false);
    // The slider and the elapsed time are left alone here, so a paused podcast keeps showing its
    // position.
    setIsPlaying(player->state() == QBLAudioPlayerStatePlaying);
}

void MVPodcastDetailCell::audioPlayerProgressChanged() {
    MV_CHECK_MAIN_LOOP();
    auto player = MVAudioPlayer::sharedInstance();
    if (podcast_ && player && progressSlider_ && MVPodcastPlayback::isLoaded(*player, *podcast_))
        progressSlider_->setProgress(player->progress());
}

// A loaded player that reports no length yet, that is 0 or less, also falls back to the model's
// length.
double MVPodcastDetailCell::playerDuration() const {
    auto player = MVAudioPlayer::sharedInstance();
    if (podcast_ && player && MVPodcastPlayback::isLoaded(*player, *podcast_) && player->duration() > 0)
        return player->duration();
    // Before this podcast is loaded the player's length is another item's (or none).
    return podcast_ ? static_cast<double>(podcast_->audioDuration) : 0;
}

// The progress is a share of the length: 0.5 of 185 seconds is 92.5, cut to 92 and shown as
// 01'32''. Only the text changes here; the player moves in progressChanged.
void MVPodcastDetailCell::progressChanging(double progress) {
    MV_CHECK_MAIN_LOOP();
    currentLabel_->setText(stringWithTime(std::trunc(playerDuration() * progress)));
}

// Letting go of the slider plays the podcast from that point, even if it was not loaded before. A
// start made this way is reported without the button's analytics events.
void MVPodcastDetailCell::progressChanged(double progress) {
    MV_CHECK_MAIN_LOOP();
    auto player = MVAudioPlayer::sharedInstance();
    if (!podcast_ || !player || podcast_->type() != MVPodcastTypeAudio)
        return;
    // The player can send its notifications during the calls below, so the local copies keep the
    // row and the podcast alive, and the item played is the one reported even if the row is
    // refilled.
    auto self = weakFrom(this).lock();
    auto podcast = podcast_;
    // Asked before the player is touched, because playPodcast changes the state the answer depends
    // on.
    if (MVPodcastPlayback::tapStartsPlay(*player, *podcast))
        reportPlay();
    player->playPodcast(MVPodcastPlayback::playerItem(*podcast), progress);
}

// The row may be gone or show another podcast when the callback runs, so the text is changed only
// if it still holds the same object. The notification goes out in either case, since other
// listeners depend on it and not on this row.
void MVPodcastDetailCell::reportPlay() {
    auto weak = weakFrom(this);
    auto podcast = podcast_;
    MVPodcastPlayback::reportPlay(podcast, [weak, podcast] {
        if (auto self = weak.lock(); self && self->podcast_ == podcast)
            self->playTimesLabel_->setText(std::to_string(podcast->playCount));
        platform::NotificationCenter::defaultCenter().post(MVPodcastPlayback::kPlayPodcastNotification);
    });
}

void MVPodcastDetailCell::increatePlayCountAndReport() {
    MV_CHECK_MAIN_LOOP();
    reportPlay();
    MVAnalyticsHelper::studentEvent("s_podcast_detail_page", "s_tag_点击播放按钮");
    MVAnalyticsHelper::teacherEvent("t_podcast_detail_page", "t_tag_点击播放按钮");
}

// A tap either starts or pauses. Whether it starts is asked before playOrPausePodcast, since the
// player's state has changed afterwards, and only a start is reported.
void MVPodcastDetailCell::onPlay() {
    MV_CHECK_MAIN_LOOP();
    auto player = MVAudioPlayer::sharedInstance();
    if (!podcast_ || !player || podcast_->type() != MVPodcastTypeAudio)
        return;
    auto self = weakFrom(this).lock();
    auto podcast = podcast_;
    if (MVPodcastPlayback::tapStartsPlay(*player, *podcast))
        increatePlayCountAndReport();
    player->playOrPausePodcast(MVPodcastPlayback::playerItem(*podcast));
}

// Shows the result at once and sends the request afterwards. The ready flag blocks further taps
// until the request is answered; both callbacks set it again, otherwise the button would stay
// dead.
void MVPodcastDetailCell::onFollow() {
    MV_CHECK_MAIN_LOOP();
    if (!podcast_ || !UIButtonAsyncSelect::AS_isReady(*bnFollow_))
        return;
    UIButtonAsyncSelect::setAS_isReady(*bnFollow_, false);
    // The old value comes from the model, for the way back; the new one is the opposite of what
    // the button shows.
    const bool wasFollowing = podcast_->isFollow;
    const bool follow = !bnFollow_->isSelected();
    bnFollow_->setSelected(follow);
    fillFollowButton();
    // Without a loaded author the podcast's own userId stands in, so the request can still be
    // made.
    const int64_t authorId = podcast_->user ? podcast_->user->mid : podcast_->userId;
    auto podcast = podcast_;
    auto weak = weakFrom(this);
    // Button and model already have the new value, so success only tells the delegate and lets the
    // button take taps again.
    auto success = [weak, follow] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto host = self->delegate_.lock())
            follow ? host->followAction() : host->unFollowAction();
        UIButtonAsyncSelect::setAS_isReady(*self->bnFollow_, true);
    };
    // The model and the followed notice are put back even when the row is gone, because other
    // holders of the podcast have already been told the new value. Only the button's part needs
    // the row.
    auto failure = [weak, podcast, wasFollowing, authorId](const QBError& error) {
        QBToast::showText(error.errMessage.value_or(""));
        podcast->isFollow = wasFollowing;
        MVTeacherModel::postTeacherFollowedChangedNotificationWithMid(authorId, wasFollowing);
        auto self = weak.lock();
        if (!self)
            return;
        // Back to what it showed before the tap, when the row still shows this podcast.
        if (self->podcast_ == podcast)
            self->bnFollow_->setSelected(wasFollowing);
        else
            self->bnFollow_->setSelected(self->podcast_ && self->podcast_->isFollow);
        self->fillFollowButton();
        UIButtonAsyncSelect::setAS_isReady(*self->bnFollow_, true);
    };
    if (follow) {
        UIButtonAsyncSelect::animationZoomIn(*bnFollow_);
        QBToast::showText(localized(kFollowedToast));
        // The flag is set before the notice is posted, so a listener that reads this podcast finds
        // the new value.
        podcast_->isFollow = true;
        MVTeacherModel::postTeacherFollowedChangedNotificationWithMid(authorId, true);
        MVUserActionRequest::followTeacherWithTeacherId(authorId, success, failure);
    } else {
        QBToast::showText(localized(kUnfollowedToast));
        podcast_->isFollow = false;
        MVTeacherModel::postTeacherFollowedChangedNotificationWithMid(authorId, false);
        MVUserActionRequest::unFollowTeacherWithTeacherId(authorId, success, failure);
    }
}

// Does nothing for a podcast without an author, since there is no one to open a page for.
void MVPodcastDetailCell::avatarClicked() {
    MV_CHECK_MAIN_LOOP();
    if (!podcast_ || !podcast_->user)
        return;
    auto front = QBViewControllerUtils::currentViewController();
    auto navigation = front ? front->navigationController() : nullptr;
    MVPageJumpHelper::pushDetailWithUser(podcast_->user, navigation);
}

// Takes the whole text from the model. With no podcast or no text it writes an empty string, which
// replaces what was on the pasteboard.
void MVPodcastDetailCell::copyContent() const {
    MV_CHECK_MAIN_LOOP();
    ui::Pasteboard::general().setString(podcast_ ? podcast_->content.value_or("") : std::string());
}
