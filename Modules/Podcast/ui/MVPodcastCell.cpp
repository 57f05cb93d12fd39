/*
 * Draws one podcast with hand-computed frames and turns taps into playback. setCellWithPodcast
 * stores the podcast, fills the views, picks the layout values, lays the row out and then matches
 * the button to the shared player. From then on two notifications keep the row current: one for
 * the player's state, one for the play count. A tap on the button goes to onPlay, which either
 * opens a playback screen or toggles the shared player; the button's picture isn't changed there
 * but follows from the player's state.
 */
#include "PodcastUI/MVPodcastCell.h"

#include "PodcastUI/MVPodcastPageStyle.h"
#include "PodcastUI/MVPodcastPlayback.h"

#include "Base/MVUtils.h"
#include "Base/QBAdditions/QBLabelAdditions.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "MediaUI/MVAudioPlayer.h"
#include "MediaUI/MVVideoPosterView.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/Animation.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kRowPlayButtonSide = 26;
constexpr double kRowSpinnerSide = 20;
constexpr double kFactsHeight = 16;
constexpr double kCountIconSide = 12;

std::shared_ptr<ui::Label> podcastRowLabel(double size, ui::Color color, bool bold, long lines) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(bold ? ui::Font::boldSystemFontOfSize(size) : ui::Font::systemFontOfSize(size));
    label->setTextColor(color);
    label->setNumberOfLines(lines);
    return label;
}

ui::ImageRef rowSkinImage(const char* name) {
    return QBSkin::sharedManager()->imageForKey(name);
}

} // namespace

std::shared_ptr<MVPodcastCell> MVPodcastCell::cell() {
    MV_CHECK_MAIN_LOOP();
    return std::make_shared<MVPodcastCell>();
}

MVPodcastCell::MVPodcastCell() {
    // The views come first because the handlers registered by observePlayer write to the labels,
    // the button and the spinner.
    buildUI();
    observePlayer();
}

MVPodcastCell::~MVPodcastCell() = default;

double MVPodcastCell::cellHeight() {
    MV_CHECK_MAIN_LOOP();
    return ui::Screen::main().isPad() ? 140 : 118;
}

double MVPodcastCell::avatarWidth() {
    MV_CHECK_MAIN_LOOP();
    return ui::Screen::main().isPad() ? 45 : 35;
}

double MVPodcastCell::photoWidth() {
    MV_CHECK_MAIN_LOOP();
    return ui::Screen::main().isPad() ? 70 : 60;
}

void MVPodcastCell::buildUI() {
    setContentViewNormalColor(ui::Color::whiteColor());
    setSeparatorTopHidden(false);
    setSeparatorBottomHidden(false);
    setSeparatorMiddleHidden(true);
    const double width = ui::Screen::main().size().width;
    // The screen's width and the full height are set right away, so that filling a new row has a
    // real width to measure text with before the table sizes it.
    setFrame({0, 0, width, cellHeight()});
    contentView()->setFrame(bounds());

    titleLabel_ = podcastRowLabel(16, MVPodcastPageStyle::kTitle, true, 1);
    contentLabel_ = podcastRowLabel(kContentFontSize, MVPodcastPageStyle::kText, false, 2);
    timeLabel_ = podcastRowLabel(12, MVPodcastPageStyle::kFacts, false, 1);
    playTimesLabel_ = podcastRowLabel(12, MVPodcastPageStyle::kFacts, false, 1);
    countLabel_ = podcastRowLabel(12, MVPodcastPageStyle::kFacts, false, 1);
    playNumImageView_ = ui::View::create<ui::ImageView>();
    playNumImageView_->setImage(rowSkinImage(kPlayNumImage));
    countImageView_ = ui::View::create<ui::ImageView>();
    countImageView_->setImage(rowSkinImage("icon_note_review"));
    photoImageView_ = ui::View::create<MVImageView>();
    photoImageView_->setBackgroundColor(MVPodcastPageStyle::kPictureBackground);
    photoImageView_->setClipsToBounds(true);
    photoImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    bnPlay_ = ui::View::create<ui::Button>();
    loadingImageView_ = ui::View::create<ui::ImageView>();
    loadingImageView_->setImage(rowSkinImage(kLoadingImage));
    loadingImageView_->setHidden(true);
    loadingImageView_->setUserInteractionEnabled(false);
    bnPlay_->addAction([this](ui::Control&, const ui::Event*) { onPlay(); }, ui::ControlEventTouchUpInside);
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             titleLabel_, contentLabel_, timeLabel_, playNumImageView_, playTimesLabel_, countImageView_, countLabel_,
             photoImageView_, bnPlay_, loadingImageView_})
        contentView()->addSubview(view);
    // The avatar's overlays live in its superview, so it joins one before anything is set on it.
    avatarImageView_ = ui::View::create<MVAvatarImageView>(ui::Rect{kMargin, kMargin, avatarWidth(), avatarWidth()});
    contentView()->addSubview(avatarImageView_);
    avatarImageView_->addTarget([this](ui::GestureRecognizer&) { avatarClicked(); });
    avatarImageViewWidth_ = avatarWidth();
    photoImageViewWidth_ = photoWidth();
    // Gives the button its first picture; it was made without one.
    setIsPlaying(false);
}

void MVPodcastCell::observePlayer() {
    // The tokens go with the row, so the handlers never outlive it.
    auto& center = platform::NotificationCenter::defaultCenter();
    // No sender is given, so each row hears about every change of state, whichever podcast it
    // concerns. audioPlayerStateChanged sorts out whether it is this row's.
    stateToken_ = center.addObserver(kQBLAudioPlayerStateChangedNotification, nullptr,
                                     [this](const platform::Notification&) { audioPlayerStateChanged(); });
    playToken_ = center.addObserver(MVPodcastPlayback::kPlayPodcastNotification, nullptr,
                                    [this](const platform::Notification&) { playPodcast(); });
}

// Rebuilds everything a reused row could carry over. A null podcast is valid and gives empty
// texts, zero counts, the default picture and no play button.
void MVPodcastCell::setCellWithPodcast(const std::shared_ptr<MVPodcastModel>& podcast, bool showAvatar,
                                       std::weak_ptr<MVPodcastCellDelegate> delegate) {
    MV_CHECK_MAIN_LOOP();
    delegate_ = std::move(delegate);
    podcast_ = podcast;
    showAvatar_ = showAvatar;
    const auto& user = podcast ? podcast->user : nullptr;

    titleLabel_->setText(podcast ? podcast->title.value_or("") : std::string());
    contentLabel_->setText(podcast ? podcast->content.value_or("") : std::string());
    timeLabel_->setText(podcast ? MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(podcast->createdTime))
                                : std::string());
    playPodcast();
    countLabel_->setText(std::to_string(podcast ? podcast->replayCount : 0));

    if (showAvatar) {
        avatarImageView_->setHidden(false);
        avatarImageView_->setAvatarUrl(user ? user->avatarThumbUrl : std::nullopt);
        titleLabelLeft_ = kTitleLeadingWithAvatar;
        avatarImageViewLeading_ = kMargin;
        avatarImageViewWidth_ = avatarWidth();
    } else {
        // Hiding the avatar also moves the title's left edge from 60 to 15, which gives the text
        // 45 more points.
        avatarImageView_->setHidden(true);
        titleLabelLeft_ = kMargin;
        avatarImageViewLeading_ = kAvatarLeadingWithoutAvatar;
        avatarImageViewWidth_ = 0;
    }

    showsDefaultImage_ = false;
    if (podcast && podcast->type() == MVPodcastTypeVideo) {
        photoImageView_->setImageUrl(podcast->videoImageUrl);
        playNumImageName_ = kVideoPlayNumImage;
    } else {
        playNumImageName_ = kPlayNumImage;
        if (podcast && !podcast->mvImages.empty() && podcast->mvImages.front()) {
            photoImageView_->setImageUrl(std::nullopt);
            photoImageView_->setImageUrl(podcast->mvImages.front()->thumbUrl);
        } else {
            // The address is cleared before the default picture is set, so that the default
            // picture is what the view is left with.
            photoImageView_->setImageUrl(std::nullopt);
            photoImageView_->setImage(rowSkinImage(kDefaultImage));
            showsDefaultImage_ = true;
        }
    }
    playNumImageView_->setImage(rowSkinImage(playNumImageName_));
    // A podcast with nothing to play offers no button.
    bnPlay_->setHidden(!podcast || podcast->type() == MVPodcastTypeNone);
    // The order matters: layout gives the text label its width from the values chosen above, and
    // only then can adjustContentLabelFrame measure how many lines fit that width.
    layoutForWidth(bounds().width());
    adjustContentLabelFrame();
    // A row scrolled into view while its podcast is already playing gets the stop picture here,
    // and a reused row loses the spinner of its former podcast.
    audioPlayerStateChanged();
}

// Also the handler of the play notification, so it reads the count afresh from the podcast. A new
// layout is needed because a wider number, as from 99 to 100, pushes the icons to its left.
void MVPodcastCell::playPodcast() {
    MV_CHECK_MAIN_LOOP();
    playTimesLabel_->setText(std::to_string(podcast_ ? podcast_->playCount : 0));
    setNeedsLayout();
}

// For a line height of 16.7, a measured 33.3 gives 33.3 / 16.7 + 0.01 = 2.004, so two lines and a
// height of 34.4. Five lines, 83.5, are cut to two and give the same 34.4. The label must already
// have its width; the floor of 1 only keeps the measuring from getting a zero width.
double MVPodcastCell::contentHeight() const {
    MV_CHECK_MAIN_LOOP();
    const std::string text = contentLabel_->text();
    if (text.empty())
        return 1;
    const auto font = ui::Font::systemFontOfSize(kContentFontSize);
    const double lineHeight = font.lineHeight();
    const double textHeight =
        UILabelQBAdditions::calculateHeightWithText(text, font, std::max(1.0, contentLabel_->frame().width()));
    // A hair of slack, so that a measured line a fraction short of the line height still counts.
    const double lines = std::clamp(std::floor(textHeight / lineHeight + 0.01), 1.0, 2.0);
    return lines * lineHeight + 1;
}

void MVPodcastCell::adjustContentLabelFrame() {
    MV_CHECK_MAIN_LOOP();
    // The height is kept in a member because later layout passes place the label with it and don't
    // measure the text again.
    contentLabelHeight_ = contentHeight();
    auto frame = contentLabel_->frame();
    contentLabel_->setFrame({frame.origin.x, frame.origin.y, frame.width(), contentLabelHeight_});
    heightToFit();
}

void MVPodcastCell::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::layoutSubviews();
    layoutForWidth(bounds().width());
}

// Places all views from the given width and the members set while filling the row. The height is
// taken from cellHeight, not from the current bounds.
void MVPodcastCell::layoutForWidth(double width) {
    const double height = cellHeight();
    const double side = photoImageViewWidth_;
    avatarImageView_->setFrame({avatarImageViewLeading_, kMargin, avatarImageViewWidth_, avatarImageViewWidth_});
    const double photoLeft = width - kMargin - side;
    photoImageView_->setFrame({photoLeft, kMargin, side, side});
    // Button and spinner share the picture's centre. With a side of 60 the button is inset by (60
    // - 26) / 2 = 17 and the spinner by 20.
    bnPlay_->setFrame({photoLeft + (side - kRowPlayButtonSide) / 2, kMargin + (side - kRowPlayButtonSide) / 2,
                       kRowPlayButtonSide, kRowPlayButtonSide});
    loadingImageView_->setFrame({photoLeft + (side - kRowSpinnerSide) / 2, kMargin + (side - kRowSpinnerSide) / 2,
                                 kRowSpinnerSide, kRowSpinnerSide});

    // On a row 375 wide with a 60-point picture, photoLeft is 375 - 15 - 60 = 300, which leaves
    // 300 - 10 - 60 = 230 for the text beside an avatar. A very narrow row gives 0, never a
    // negative width.
    const double textWidth = std::max(0.0, photoLeft - 10 - titleLabelLeft_);
    titleLabel_->setFrame({titleLabelLeft_, kMargin, textWidth, 20});
    contentLabel_->setFrame({titleLabelLeft_, kMargin + 26, textWidth, contentLabelHeight_});

    const double factsY = height - kMargin - kFactsHeight;
    timeLabel_->sizeToFit();
    timeLabel_->setFrame({titleLabelLeft_, factsY, timeLabel_->frame().width(), kFactsHeight});
    countLabel_->sizeToFit();
    // x runs from right to left: comment count, its icon, play count, its icon. Each label is
    // sized before x moves, since its width shifts everything further left. With photoLeft at 300
    // and labels 14 and 20 wide, x goes 276, 260, 228, 212.
    double x = photoLeft - 10 - countLabel_->frame().width();
    countLabel_->setFrame({x, factsY, countLabel_->frame().width(), kFactsHeight});
    x -= kCountIconSide + 4;
    countImageView_->setFrame({x, factsY + 2, kCountIconSide, kCountIconSide});
    playTimesLabel_->sizeToFit();
    x -= 12 + playTimesLabel_->frame().width();
    playTimesLabel_->setFrame({x, factsY, playTimesLabel_->frame().width(), kFactsHeight});
    x -= kCountIconSide + 4;
    playNumImageView_->setFrame({x, factsY + 2, kCountIconSide, kCountIconSide});
}

// Changes only the flag and the picture and leaves the player alone. Both control states get the
// same picture, so it stays the same while pressed.
void MVPodcastCell::setIsPlaying(bool isPlaying) {
    MV_CHECK_MAIN_LOOP();
    isPlaying_ = isPlaying;
    auto image = rowSkinImage(isPlaying ? kStopImage : kPlayImage);
    bnPlay_->setImage(image, ui::ControlStateNormal);
    bnPlay_->setImage(image, ui::ControlStateHighlighted);
}

void MVPodcastCell::showSpinner(bool spinning) {
    auto& layer = loadingImageView_->layer();
    if (!spinning) {
        loadingImageView_->setHidden(true);
        return;
    }
    loadingImageView_->setHidden(false);
    // A repeated call while spinning starts over from an upright picture instead of adding a
    // second rotation to the first.
    layer.removeAllAnimations();
    loadingImageView_->setTransform(ui::AffineTransform::identity());
    auto rotate = ui::Animation::basic("transform.rotation.z");
    // A full turn ends at the angle it began with, so at linear speed the endless repeat shows no
    // jump.
    rotate->toValue = 2 * std::numbers::pi;
    rotate->duration = 1;
    rotate->cumulative = true;
    rotate->repeatCount = ui::Animation::kRepeatForever;
    rotate->timingFunction = ui::TimingFunction::Linear;
    rotate->removedOnCompletion = false;
    rotate->fillMode = ui::FillMode::Forwards;
    layer.addAnimation(rotate, "rotateAnimation");
}

// Buffering shows the spinner together with the stop picture; playing shows the stop picture
// alone. Everything else, including a missing player or one loaded with another podcast, falls
// back to the play picture. The player's state is read only after loaded has proved that the
// player exists.
void MVPodcastCell::audioPlayerStateChanged() {
    MV_CHECK_MAIN_LOOP();
    auto player = MVAudioPlayer::sharedInstance();
    const bool loaded = podcast_ && player && MVPodcastPlayback::isLoaded(*player, *podcast_);
    if (loaded && player->state() == QBLAudioPlayerStateBuffering) {
        showSpinner(true);
        setIsPlaying(true);
        return;
    }
    showSpinner(false);
    setIsPlaying(loaded && player->state() == QBLAudioPlayerStatePlaying);
}

void MVPodcastCell::reportPlayAndTellHost() {
    // The row is held weakly so that a pending report doesn't keep it alive. The podcast is held
    // strongly, so the pointer comparison can't match a new podcast placed at a freed address.
    auto weak = weakFrom(this);
    auto podcast = podcast_;
    MVPodcastPlayback::reportPlay(podcast, [weak, podcast] {
        // The row may show another podcast by now.
        if (auto self = weak.lock(); self && self->podcast_ == podcast)
            self->playPodcast();
    });
    if (auto host = delegate_.lock())
        host->playClickedAtPodcastCell(*this);
}

void MVPodcastCell::onPlay() {
    MV_CHECK_MAIN_LOOP();
    // Held, with its podcast: the host may refill or drop the row from its callback.
    auto self = weakFrom(this).lock();
    auto podcast = podcast_;
    if (!podcast)
        return;
    switch (podcast->type()) {
    case MVPodcastTypeVideo: {
        // Each tap on a video counts as a play, without the start test used for audio, since it
        // opens the playback screen and doesn't toggle anything.
        reportPlayAndTellHost();
        const std::string url = podcast->videoUrl.value_or("");
        auto screen = MVScreenRegistry::makeScreen(kPlaybackScreen,
                                                   {{"videoUrl", url}, {MVVideoPosterView::kPlaybackVideoUrlKey, url}});
        // The row has no navigation controller of its own, so the one of the controller now in
        // front is used. If there is none, nothing is pushed.
        auto front = QBViewControllerUtils::currentViewController();
        auto navigation = front ? front->navigationController() : nullptr;
        if (screen && navigation) {
            screen->setHidesBottomBarWhenPushed(true);
            navigation->pushViewController(screen, true);
        }
        break;
    }
    case MVPodcastTypeAudio: {
        auto player = MVAudioPlayer::sharedInstance();
        if (!player)
            return;
        // Asked before the player is toggled, because the answer depends on the state that the
        // toggle changes. A tap that pauses is neither reported nor told to the host.
        if (MVPodcastPlayback::tapStartsPlay(*player, *podcast))
            reportPlayAndTellHost();
        player->playOrPausePodcast(MVPodcastPlayback::playerItem(*podcast));
        break;
    }
    // The button is hidden for this type, but onPlay is public and can still be called, so the
    // case is a plain no-op.
    case MVPodcastTypeNone:
        break;
    }
}

void MVPodcastCell::avatarClicked() {
    MV_CHECK_MAIN_LOOP();
    // Does nothing once the host is gone. The user passed on is null when the row has no podcast
    // or the podcast has no user.
    if (auto host = delegate_.lock())
        host->avatarClickedAtPodcastCell(*this, podcast_ ? podcast_->user : nullptr);
}
