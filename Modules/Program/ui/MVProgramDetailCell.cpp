/*
 * Draws the program page's top row and keeps it in step with the one shared audio player. Filling
 * the row picks the audio bar or the poster by program type and stores that choice as a few sizes,
 * from which both the row height and the frames are worked out. Player notifications flow in and
 * make the row read the player's state again, while taps and slider moves flow out as a counted
 * play followed by a player command. The views are wired up once, after construction, because the
 * callbacks need an object that is already shared.
 */
#include "ProgramUI/MVProgramDetailCell.h"

#include "ProgramUI/MVProgramPlayback.h"
#include "ProgramUI/MVProgramStyle.h"

#include "Program/MVProgramPlayCount.h"

#include "MediaUI/MVAudioPlayer.h"

#include "Base/MVUtils.h"
#include "Funtion/Audio/QBLAudioPlayer.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {

// fittedHeight and layoutSubviews both add up these distances. A gap changed in only one of them
// makes the row too short or leaves a blank strip.
constexpr double kDetailCellMargin = 15;
constexpr double kDetailCellTop = 15;
constexpr double kDetailCellFactsGap = 8;
constexpr double kDetailCellFactsHeight = 16;
constexpr double kDetailCellBottom = 12;
constexpr double kDetailCellIconSide = 14;
constexpr double kDetailCellPlaySide = 36;
constexpr double kDetailCellSpinnerSide = 20;
// The width is fixed, so the slider's ends do not move as the digits of the times change.
constexpr double kDetailCellTimeWidth = 52;
// Equals the starting value of videoPosterViewTopCt_ in the header; keep the two the same.
constexpr double kDetailCellPosterTop = 12;

} // namespace

// awakeFromNib runs after create, not in the constructor, because buildUI takes shared and weak
// handles to the cell, and those need an owner that already exists.
std::shared_ptr<MVProgramDetailCell> MVProgramDetailCell::cell() {
    MV_CHECK_MAIN_LOOP();
    auto cell = ui::View::create<MVProgramDetailCell>();
    cell->awakeFromNib();
    return cell;
}

// Creates the views without connecting them. progressSlider_ alone stays null until buildUI, which
// is why its uses test for null.
MVProgramDetailCell::MVProgramDetailCell() {
    using MVCellLayout::label;
    titleLabel_ = label(17, MVCellLayout::kTitleColor);
    timeLabel_ = label(12, MVCellLayout::kDetailColor);
    playImageView_ = ui::View::create<ui::ImageView>();
    playCountLabel_ = label(12, MVCellLayout::kDetailColor);
    bnPlay_ = ui::View::create<ui::Button>();
    loadingImageView_ = ui::View::create<ui::ImageView>();
    progressSliderContainer_ = ui::View::create<ui::View>();
    currentLabel_ = label(11, MVCellLayout::kDetailColor);
    durationLabel_ = label(11, MVCellLayout::kDetailColor);
    durationLabel_->setTextAlignment(ui::TextAlignment::Right);
    audioPlayerContainer_ = ui::View::create<ui::View>();
    videoPosterView_ = ui::View::create<MVVideoPosterView>();
}

MVProgramDetailCell::~MVProgramDetailCell() = default;

void MVProgramDetailCell::awakeFromNib() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVProgramDetailCell::buildUI() {
    // A second pass would add a second tap action, and one tap would then call onPlay twice,
    // starting and at once pausing.
    if (built_)
        return;
    built_ = true;
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(true);
    setEnforceFrameLayout(true);
    // Zero lifts the line limit, so a long title wraps and titleHeight measures all of its lines.
    titleLabel_->setNumberOfLines(0);
    auto* skin = QBSkin::sharedManager().get();
    bnPlay_->setImage(skin->imageForKey("icon_post_play"), ui::ControlStateNormal);
    bnPlay_->setImage(skin->imageForKey("icon_post_play_hl"), ui::ControlStateHighlighted);
    loadingImageView_->setImage(skin->imageForKey("icon_loading_grey"));
    loadingImageView_->setHidden(true);
    // The spinner lies over the middle of the play button, so it must let touches through or the
    // button could not be pressed while buffering.
    loadingImageView_->setUserInteractionEnabled(false);
    // This frame only gives the slider a real size to stretch from; layoutSubviews sets the final
    // one.
    progressSliderContainer_->setFrame({0, 0, 200, 30});
    progressSlider_ = MVPlaySlider::playerSliderWithFrame(progressSliderContainer_->bounds());
    if (progressSlider_) {
        // The slider reports back through progressChanging and progressChanged.
        progressSlider_->setDelegate(std::static_pointer_cast<MVPlaySliderDelegate>(sharedFrom(this)));
        progressSlider_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        progressSliderContainer_->addSubview(progressSlider_);
    }
    // The order matters: the spinner comes after the button and so is drawn on top of it.
    for (const ui::ViewRef& part : std::initializer_list<ui::ViewRef>{bnPlay_, loadingImageView_, currentLabel_,
                                                                      progressSliderContainer_, durationLabel_})
        audioPlayerContainer_->addSubview(part);
    for (const ui::ViewRef& part : std::initializer_list<ui::ViewRef>{
             titleLabel_, timeLabel_, playImageView_, playCountLabel_, videoPosterView_, audioPlayerContainer_})
        contentView()->addSubview(part);

    // The button belongs to the cell, so an action holding the cell strongly would form a cycle
    // and keep it alive for good. The same weak handle serves the two observers.
    auto weak = weakFrom(this);
    bnPlay_->addAction(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onPlay();
        },
        ui::ControlEventTouchUpInside);
    auto& center = platform::NotificationCenter::defaultCenter();
    // The observers ignore the notification's content and ask the shared player instead, so news
    // about another program also brings this row up to date.
    stateToken_ =
        center.addObserver(kQBLAudioPlayerStateChangedNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->refreshPlayState();
        });
    progressToken_ =
        center.addObserver(kQBLAudioPlayerProgressChangedNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->refreshProgress();
        });
}

std::string MVProgramDetailCell::stringWithTime(int64_t seconds) const {
    MV_CHECK_MAIN_LOOP();
    return MVProgramPlayback::timeText(seconds);
}

// Texts and sizes are set before the height is computed, since the height depends on both. The row
// keeps the caller's object rather than a copy, so later changes to its counts show at the next
// fill.
void MVProgramDetailCell::setCellWithProgram(const std::shared_ptr<MVProgramModel>& program) {
    MV_CHECK_MAIN_LOOP();
    // A null program becomes an empty one, so the rest of the method can read it freely.
    program_ = program ? program : MVProgramModel::create();
    const auto& item = *program_;
    titleLabel_->setText(item.title.value_or(""));
    timeLabel_->setText(MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(item.createdTime)));
    playCountLabel_->setText(MVUtils::readableNumberWithNumber(item.playCount));
    currentLabel_->setText(stringWithTime(0));
    durationLabel_->setText(stringWithTime(item.audioDuration));
    // The program may already be playing when the row is filled, so the button and slider are
    // taken from the player and not simply reset.
    refreshPlayState();
    refreshProgress();

    auto* skin = QBSkin::sharedManager().get();
    // Every other type, including that of an empty program, gets the audio bar.
    const bool poster = item.type == MVProgramTypeVideo || item.type == MVProgramTypeLink;
    if (poster) {
        // Taken from the screen because the row may not be laid out yet. On a screen 375 points
        // wide the poster gets 375 - 2 * 15 = 345.
        const double width = ui::Screen::main().size().width - 2 * kDetailCellMargin;
        videoPosterView_->setHidden(false);
        audioPlayerContainer_->setHidden(true);
        // Zero also removes the 6 point gap above the bar, in fittedHeight and in layoutSubviews.
        audioPlayerHeightCt_ = 0;
        // A page opened by id draws the empty program (the audio bar) first: the poster gets its gap back.
        videoPosterViewTopCt_ = kDetailCellPosterTop;
        videoPosterView_->setBackgroundColor(MVProgramStyle::kPosterBackground);
        videoPosterView_->setContentMode(ui::ContentMode::ScaleAspectFit);
        videoPosterViewWidthCt_ = width;
        videoPosterViewHeightCt_ = MVVideoPosterView::preferedNaturalHeightWithWidth(width);
        auto weak = weakFrom(this);
        if (item.type == MVProgramTypeVideo) {
            videoPosterView_->setVideoPath(item.videoUrl.value_or(""), item.videoImageUrl);
            // The poster view has the path already, so this block only counts the play. It holds
            // the cell weakly because the cell owns the poster view.
            videoPosterView_->setVideoPlayBlock([weak](const std::string&) {
                if (auto self = weak.lock())
                    self->increatePlayCountAndReport();
            });
        } else {
            // The first entry of a filled list can itself be null, so both are tested before it is
            // read.
            const bool hasPicture = !item.mvImages.empty() && item.mvImages.front();
            videoPosterView_->setVideoPath("", hasPicture ? item.mvImages.front()->thumbUrl : std::nullopt);
            videoPosterView_->setVideoPlayBlock([weak](const std::string&) {
                auto self = weak.lock();
                if (!self || !self->program_)
                    return;
                // The link is read at the time of the tap, so after a refill the block follows the
                // program now shown.
                MVProgramPlayback::openLink(self->program_->link);
                self->increatePlayCountAndReport();
            });
        }
        playImageName_ = "icon_play_video_num";
    } else {
        playImageName_ = "icon_play_num";
        videoPosterView_->setHidden(true);
        // Drops the block of an earlier poster fill, together with what it captured.
        videoPosterView_->setVideoPlayBlock(nullptr);
        audioPlayerContainer_->setHidden(false);
        audioPlayerHeightCt_ = kAudioBarHeight;
        // Without a poster its gap and size go to zero, and the audio bar moves up under the facts
        // line.
        videoPosterViewTopCt_ = 0;
        videoPosterViewWidthCt_ = 0;
        videoPosterViewHeightCt_ = 0;
    }
    playImageView_->setImage(skin->imageForKey(playImageName_));
    // Must follow the title text and all the sizes above, because fittedHeight reads them.
    setCellHeight(fittedHeight());
    setNeedsLayout();
}

// An empty title takes no height. Rounding up keeps the last line from losing a fraction of a
// point.
double MVProgramDetailCell::titleHeight(double width) const {
    if (titleLabel_->text().empty())
        return 0;
    return std::ceil(titleLabel_->sizeThatFits({width, 0}).height);
}

// Mirrors the vertical sums of layoutSubviews. With a title 21 high, an audio row is 15 + 21 + 8 +
// 16 + 0 = 60 down to the facts, then 6 + 50 + 12 more, 128 in all. A poster 194 high gives 60 +
// 12 + 194 + 12 = 278, with no bar and no gap.
double MVProgramDetailCell::fittedHeight() const {
    const double width = ui::Screen::main().size().width;
    const double posterTop = kDetailCellTop + titleHeight(width - 2 * kDetailCellMargin) + kDetailCellFactsGap +
                             kDetailCellFactsHeight + videoPosterViewTopCt_;
    return std::ceil(posterTop + videoPosterViewHeightCt_ + (audioPlayerHeightCt_ > 0 ? 6 : 0) + audioPlayerHeightCt_ +
                     kDetailCellBottom);
}

void MVProgramDetailCell::increatePlayCountAndReport() {
    MV_CHECK_MAIN_LOOP();
    auto weak = weakFrom(this);
    auto program = program_;
    // The program is captured strongly so that it outlives the report. If the row has been filled
    // with another program by the time of the callback, the label is left alone, as it would show
    // the wrong count.
    MVProgramPlayCount::reportPlay(program, [weak, program] {
        auto self = weak.lock();
        if (self && self->program_ == program)
            self->playCountLabel_->setText(MVUtils::readableNumberWithNumber(program->playCount));
    });
}

void MVProgramDetailCell::onPlay() {
    MV_CHECK_MAIN_LOOP();
    if (!program_)
        return;
    // Asked before the player is commanded, since afterwards the player would already be on this
    // program. A tap that pauses it finds it active and adds no play.
    if (!MVProgramPlayback::playerIsActiveFor(*program_))
        increatePlayCountAndReport();
    MVAudioPlayer::sharedInstance()->playOrPauseProgram(MVProgramPlayback::audioOf(*program_));
}

// Changes only the look and the flag; the player is not touched. Both button states are set
// together, or a press would flash the old icon.
void MVProgramDetailCell::setIsPlaying(bool isPlaying) {
    MV_CHECK_MAIN_LOOP();
    isPlaying_ = isPlaying;
    auto* skin = QBSkin::sharedManager().get();
    bnPlay_->setImage(skin->imageForKey(isPlaying ? "icon_post_stop" : "icon_post_play"), ui::ControlStateNormal);
    bnPlay_->setImage(skin->imageForKey(isPlaying ? "icon_post_stop_hl" : "icon_post_play_hl"),
                      ui::ControlStateHighlighted);
}

void MVProgramDetailCell::refreshPlayState() {
    MV_CHECK_MAIN_LOOP();
    // The player is shared, so this is also the path when another program takes it over: the row
    // falls back to stopped, with slider and elapsed time at zero.
    if (!program_ || !MVProgramPlayback::playerHoldsAudioOf(*program_)) {
        loadingImageView_->setHidden(true);
        setIsPlaying(false);
        if (progressSlider_)
            progressSlider_->setProgress(0);
        currentLabel_->setText(stringWithTime(0));
        return;
    }
    const int64_t state = MVAudioPlayer::sharedInstance()->state();
    if (state == QBLAudioPlayerStateBuffering) {
        MVProgramPlayback::spin(*loadingImageView_);
        // Buffering counts as playing, so the button offers stop while the spinner turns.
        setIsPlaying(true);
        return;
    }
    // In the remaining states, such as paused, the slider and the elapsed time stay where they
    // are.
    loadingImageView_->setHidden(true);
    setIsPlaying(state == QBLAudioPlayerStatePlaying);
}

// Leaves the slider alone when the player holds other audio; putting it back to zero is the work
// of refreshPlayState.
void MVProgramDetailCell::refreshProgress() {
    MV_CHECK_MAIN_LOOP();
    if (!program_ || !MVProgramPlayback::playerHoldsAudioOf(*program_) || !progressSlider_)
        return;
    progressSlider_->setProgress(MVAudioPlayer::sharedInstance()->progress());
}

// Turns a slider position into elapsed time without moving the player. With a duration of 200
// seconds and progress 0.26 it shows 52 seconds.
void MVProgramDetailCell::progressChanging(double progress) {
    MV_CHECK_MAIN_LOOP();
    const double duration = MVAudioPlayer::sharedInstance()->duration();
    // An unknown duration (zero, infinite or not a number) gives 0 seconds.
    const double elapsed = duration > 0 && std::isfinite(duration) ? std::floor(duration * progress) : 0;
    // The upper bound keeps the value inside the range of int64_t, since converting a larger
    // double is undefined.
    currentLabel_->setText(stringWithTime(static_cast<int64_t>(std::clamp(elapsed, 0.0, 1e15))));
}

// Goes to playProgram with the chosen position and not to the play-or-pause call, so moving the
// slider never pauses. As in onPlay, the play is counted before the player changes.
void MVProgramDetailCell::progressChanged(double progress) {
    MV_CHECK_MAIN_LOOP();
    if (!program_)
        return;
    if (!MVProgramPlayback::playerIsActiveFor(*program_))
        increatePlayCountAndReport();
    MVAudioPlayer::sharedInstance()->playProgram(MVProgramPlayback::audioOf(*program_), progress);
}

// The facts line is laid out from the right: count, icon, then the time in what is left. At width
// 375 with a count 30 wide, the count starts at 330, the icon at 313, and the time gets 313 - 8 -
// 15 = 290.
void MVProgramDetailCell::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    const double textWidth = std::max(0.0, width - 2 * kDetailCellMargin);
    const double titleH = titleHeight(textWidth);
    titleLabel_->setFrame({kDetailCellMargin, kDetailCellTop, textWidth, titleH});
    const double factsTop = kDetailCellTop + titleH + kDetailCellFactsGap;
    const double countWidth = std::ceil(playCountLabel_->sizeThatFits({0, 0}).width);
    playCountLabel_->setFrame({width - kDetailCellMargin - countWidth, factsTop, countWidth, kDetailCellFactsHeight});
    playImageView_->setFrame({width - kDetailCellMargin - countWidth - 3 - kDetailCellIconSide,
                              factsTop + (kDetailCellFactsHeight - kDetailCellIconSide) / 2, kDetailCellIconSide,
                              kDetailCellIconSide});
    timeLabel_->setFrame({kDetailCellMargin, factsTop,
                          std::max(0.0, playImageView_->frame().minX() - 8 - kDetailCellMargin),
                          kDetailCellFactsHeight});
    const double posterTop = factsTop + kDetailCellFactsHeight + videoPosterViewTopCt_;
    videoPosterView_->setFrame({kDetailCellMargin, posterTop, videoPosterViewWidthCt_, videoPosterViewHeightCt_});
    // Has to match fittedHeight, including the gap that exists only when there is a bar.
    const double barTop = posterTop + videoPosterViewHeightCt_ + (audioPlayerHeightCt_ > 0 ? 6 : 0);
    audioPlayerContainer_->setFrame({kDetailCellMargin, barTop, textWidth, audioPlayerHeightCt_});
    // With a bar of 50 the middle is 25 and the button starts at 7. In the poster layout the
    // middle is 0, which does no harm because the container is hidden.
    const double barMid = audioPlayerHeightCt_ / 2;
    bnPlay_->setFrame({0, barMid - kDetailCellPlaySide / 2, kDetailCellPlaySide, kDetailCellPlaySide});
    loadingImageView_->setFrame({(kDetailCellPlaySide - kDetailCellSpinnerSide) / 2,
                                 barMid - kDetailCellSpinnerSide / 2, kDetailCellSpinnerSide, kDetailCellSpinnerSide});
    const double timeLeft = kDetailCellPlaySide + 8;
    currentLabel_->setFrame({timeLeft, barMid - 8, kDetailCellTimeWidth, 16});
    durationLabel_->setFrame({textWidth - kDetailCellTimeWidth, barMid - 8, kDetailCellTimeWidth, 16});
    // The slider fills the space between the two times. With a text width of 345 it starts at 36 +
    // 8 + 52 + 4 = 100 and is 345 - 52 - 4 - 100 = 189 wide; on a very narrow row it stops at
    // zero.
    const double sliderLeft = timeLeft + kDetailCellTimeWidth + 4;
    progressSliderContainer_->setFrame(
        {sliderLeft, barMid - 15, std::max(0.0, textWidth - kDetailCellTimeWidth - 4 - sliderLeft), 30});
}
