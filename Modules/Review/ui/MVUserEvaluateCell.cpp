/*
 * Shows one rating in a reusable row and keeps its audio controls in step with the shared player.
 * Filling the row stores the model, sets the views and records gaps and heights that collapse to
 * zero for missing text or audio; the height calculation and the layout both read these values, so
 * they must stay in agreement. Player notifications reach each built row, which compares recording
 * addresses to decide whether they concern it. Taps and drags go to a weakly held delegate, and
 * the row does not command the player itself.
 */
#include "ReviewUI/MVUserEvaluateCell.h"

#include "ReviewUI/MVReviewStyle.h"

#include "AppConfig/MVAppConfigManager.h"
#include "MediaUI/MVAudioPlayer.h"

#include "Base/MVUtils.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

// These vertical measures feed both contentTop and layoutSubviews; a change made in only one of
// the two would make rows overlap or be cut off.
constexpr double kTop = 12;
constexpr double kBottom = 12;
constexpr double kNameHeight = 18;
constexpr double kFactsHeight = 16;
constexpr double kVipWidth = 26;
constexpr double kVipHeight = 14;
constexpr double kPlayTimesIconSide = 14;

double evaluateFittingWidth(const ui::Label& label) {
    // Rounding up keeps a fractional width from clipping the last character: 41.2 becomes 42.
    return std::ceil(label.sizeThatFits({0, 0}).width);
}

std::shared_ptr<ui::Label> makeLabel(double size, ui::Color color) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(ui::Font::systemFontOfSize(size));
    label->setTextColor(color);
    return label;
}

} // namespace

// Creation and setup are two steps because buildUI needs weak and shared references to the cell,
// which do not exist while its constructor is running.
std::shared_ptr<MVUserEvaluateCell> MVUserEvaluateCell::cell() {
    MV_CHECK_MAIN_LOOP();
    auto cell = ui::View::create<MVUserEvaluateCell>();
    cell->awakeFromNib();
    return cell;
}

double MVUserEvaluateCell::avatarWidth() {
    MV_CHECK_MAIN_LOOP();
    return ui::Screen::main().isPad() ? 45 : 35;
}

MVUserEvaluateCell::MVUserEvaluateCell() {
    avatarImageView_ = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, 35, 35});
    nameLabel_ = makeLabel(14, MVReviewStyle::kRaterName);
    vipFlagImageView_ = ui::View::create<ui::ImageView>();
    durationLabel_ = makeLabel(12, MVReviewStyle::kRatingFacts);
    timeLabel_ = makeLabel(12, MVReviewStyle::kRatingFacts);
    contentLabel_ = makeLabel(14, MVReviewStyle::kRatingText);
    // Zero means no limit on lines, so the text wraps to its full height.
    contentLabel_->setNumberOfLines(0);
    audioButton_ = ui::View::create<MVAudioButton>();
    playTimesLabel_ = makeLabel(12, MVReviewStyle::kRatingFacts);
    playTimesFlagImageView_ = ui::View::create<ui::ImageView>();
    audioSliderView_ = ui::View::create<MVAudioSliderView>();
}

void MVUserEvaluateCell::awakeFromNib() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVUserEvaluateCell::buildUI() {
    // A second pass would add the targets and the player observers again, so the flag makes
    // repeated calls harmless.
    if (built_)
        return;
    built_ = true;
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(true);
    audioButton_->awakeFromNib();
    audioButton_->setTitle(platform::localized("上课录音"), ui::ControlStateNormal);
    audioSliderView_->awakeFromNib();
    audioSliderView_->setHidden(true);
    auto* skin = QBSkin::sharedManager().get();
    playTimesFlagImageView_->setImage(skin->imageForKey("icon_play_times"));
    for (const ui::ViewRef& part : std::initializer_list<ui::ViewRef>{
             avatarImageView_, nameLabel_, vipFlagImageView_, durationLabel_, timeLabel_, contentLabel_, audioButton_,
             playTimesLabel_, playTimesFlagImageView_, audioSliderView_})
        contentView()->addSubview(part);

    // The cell owns the views that keep these closures, so a strong capture would form a cycle and
    // the cell would never be released.
    auto weak = weakFrom(this);
    avatarImageView_->addTarget([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock())
            self->avatarClicked();
    });
    audioButton_->setDelegate(std::static_pointer_cast<MVAudioButtonDelegate>(sharedFrom(this)));
    audioSliderView_->setDelegate(std::static_pointer_cast<MVAudioSliderViewDelegate>(sharedFrom(this)));
    // The observers are registered once per cell, not per rating, and therefore survive reuse; the
    // handlers look at the current evaluate_ each time.
    auto& center = platform::NotificationCenter::defaultCenter();
    stateToken_ =
        center.addObserver(kQBLAudioPlayerStateChangedNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->audioPlayerStateChanged();
        });
    progressToken_ =
        center.addObserver(kQBLAudioPlayerProgressChangedNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->audioPlayerProgressChanged();
        });
}

bool MVUserEvaluateCell::hasAudio() const {
    // A missing address and an empty one both mean there is no recording.
    return evaluate_ && !evaluate_->audioUrl.value_or("").empty();
}

bool MVUserEvaluateCell::playerHoldsThis() const {
    // The hasAudio test comes first, so a rating without a recording cannot match a player that
    // holds nothing. The match is by address alone: two rows with the same recording would both
    // follow the player.
    return hasAudio() && MVAudioPlayer::sharedInstance()->audioUrl() == evaluate_->audioUrl;
}

void MVUserEvaluateCell::setCellWithEvaluate(const std::shared_ptr<MVEvaluateModel>& evaluate,
                                             const std::shared_ptr<MVUserEvaluateCellDelegate>& delegate) {
    MV_CHECK_MAIN_LOOP();
    // A null rating is replaced by a fresh model, so the code below can dereference it and a
    // reused row loses its earlier content.
    evaluate_ = evaluate ? evaluate : MVEvaluateModel::create();
    delegate_ = delegate;
    const auto& item = *evaluate_;
    avatarImageView_->setAvatarUrl(item.user ? item.user->avatarThumbUrl : std::nullopt);
    nameLabel_->setText(item.user ? item.user->nickname() : std::string());
    vipFlagImageView_->setImage(
        QBSkin::sharedManager()->imageForKey(MVAppConfigManager::isChineseLanguage() ? "icon_vip" : "icon_vip_en"));
    vipFlagImageView_->setHidden(!item.isVip);
    durationLabel_->setText(item.durationString());
    timeLabel_->setText(MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(item.time)));
    contentLabel_->setText(item.text.value_or(""));
    // The gap above the text exists only with text, otherwise the row would keep 10 points of
    // blank space.
    contentTopGap_ = contentLabel_->text().empty() ? 0 : kTextGap;

    const bool audio = hasAudio();
    audioButtonTop_ = audio ? kAudioGap : 0;
    audioButtonHeight_ = audio ? kAudioHeight : 0;
    audioButton_->setHidden(!audio);
    playTimesLabel_->setHidden(!audio);
    playTimesFlagImageView_->setHidden(!audio);
    playTimesLabel_->setText(std::to_string(item.playTimes));
    // Hidden first because a reused row may still show the slider of its previous rating;
    // audioPlayerStateChanged brings it back only if the player holds this recording.
    audioSliderView_->setHidden(true);
    if (audio) {
        audioButton_->setDuration(item.duration);
        audioPlayerStateChanged();
        audioPlayerProgressChanged();
    }
    setNeedsLayout();
}

// The increment is made on the model, not just on the label, so the new count is still there when
// the same model is shown again.
void MVUserEvaluateCell::playTimesIncrease() {
    MV_CHECK_MAIN_LOOP();
    // The count comes from the service: one near 2^63 stays where it is rather than wrap.
    if (!evaluate_ || evaluate_->playTimes == std::numeric_limits<int64_t>::max())
        return;
    ++evaluate_->playTimes;
    playTimesLabel_->setText(std::to_string(evaluate_->playTimes));
    // The count is right-aligned by its measured width, so going from 9 to 10 needs a new layout.
    setNeedsLayout();
}

void MVUserEvaluateCell::audioPlayerStateChanged() {
    MV_CHECK_MAIN_LOOP();
    if (!hasAudio()) {
        audioSliderView_->setHidden(true);
        return;
    }
    // When the player moves on to another recording, this branch resets the row that was playing
    // before.
    if (!playerHoldsThis()) {
        audioButton_->setAudioState(MVAudioButton::kStateStopped);
        audioSliderView_->setHidden(true);
        return;
    }
    switch (MVAudioPlayer::sharedInstance()->state()) {
    case QBLAudioPlayerStateBuffering:
        audioButton_->setAudioState(MVAudioButton::kStateLoading);
        audioSliderView_->setAudioState(MVAudioSliderView::kStateLoading);
        break;
    case QBLAudioPlayerStatePlaying:
        audioButton_->setAudioState(MVAudioButton::kStatePlaying);
        audioSliderView_->setAudioState(MVAudioSliderView::kStatePlaying);
        break;
    // The button has no paused look here and shows stopped, while the slider keeps a paused state
    // of its own.
    case QBLAudioPlayerStatePaused:
        audioButton_->setAudioState(MVAudioButton::kStateStopped);
        audioSliderView_->setAudioState(MVAudioSliderView::kStatePaused);
        break;
    default:
        audioButton_->setAudioState(MVAudioButton::kStateStopped);
        audioSliderView_->setAudioState(MVAudioSliderView::kStateStopped);
        break;
    }
    // Reached in each state, stopped included, as long as the player still holds this recording.
    audioSliderView_->setHidden(false);
}

void MVUserEvaluateCell::audioPlayerProgressChanged() {
    MV_CHECK_MAIN_LOOP();
    // Progress of another row's recording is dropped here; without this test each row with a
    // slider would move.
    if (!playerHoldsThis())
        return;
    auto player = MVAudioPlayer::sharedInstance();
    audioSliderView_->setProgress(player->progress(), std::floor(player->duration()));
}

double MVUserEvaluateCell::contentTop() const {
    // The text starts below the taller of the avatar and the two header lines. The lines end at 12
    // + 18 + 4 + 16 = 50; a 35 avatar ends at 47, so 50 wins, while a 45 avatar ends at 57 and
    // wins. With text, the gap of 10 gives 60 or 67.
    const double facts = kTop + kNameHeight + 4 + kFactsHeight;
    return std::max(kTop + avatarWidth(), facts) + contentTopGap_;
}

double MVUserEvaluateCell::contentHeight(double width) const {
    if (contentLabel_->text().empty())
        return 0;
    // This must equal the label width set in layoutSubviews, or the measured height would belong
    // to different line breaks. At width 320 with a 35 avatar it is 320 - 60 - 15 = 245. A very
    // narrow row is clamped to zero.
    const double textWidth = std::max(0.0, width - (kMargin + avatarWidth() + 10) - kMargin);
    return std::ceil(contentLabel_->sizeThatFits({textWidth, 0}).height);
}

// Valid only after setCellWithEvaluate, since it measures the filled label and the stored gaps.
// With a 35 avatar, no text and no audio it gives 50 + 12 = 62; a recording adds 10 + 30, making
// 102.
double MVUserEvaluateCell::heightWithWidth(double width) const {
    MV_CHECK_MAIN_LOOP();
    return contentTop() + contentHeight(width) + audioButtonTop_ + audioButtonHeight_ + kBottom;
}

void MVUserEvaluateCell::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    const double avatar = avatarWidth();
    avatarImageView_->setFrame({kMargin, kTop, avatar, avatar});
    const double left = kMargin + avatar + 10;
    const double right = width - kMargin;

    // The time is placed first at its full width, and the name then takes what is left.
    const double timeWidth = evaluateFittingWidth(*timeLabel_);
    timeLabel_->setFrame({right - timeWidth, kTop, timeWidth, kNameHeight});
    const double vipRoom = vipFlagImageView_->isHidden() ? 0 : kVipWidth + 5;
    const double nameWidth =
        std::max(0.0, std::min(evaluateFittingWidth(*nameLabel_), timeLabel_->frame().minX() - 10 - vipRoom - left));
    nameLabel_->setFrame({left, kTop, nameWidth, kNameHeight});
    vipFlagImageView_->setFrame({left + nameWidth + 5, kTop + (kNameHeight - kVipHeight) / 2, kVipWidth, kVipHeight});
    // The 60 points held back leave room for the play count at the right end of the same line.
    durationLabel_->setFrame({left, kTop + kNameHeight + 4, std::max(0.0, right - left - 60), kFactsHeight});

    const double textTop = contentTop();
    const double textHeight = contentHeight(width);
    contentLabel_->setFrame({left, textTop, std::max(0.0, right - left), textHeight});

    // The same sum as in heightWithWidth, so the button ends exactly kBottom above the computed
    // row height.
    const double audioTop = textTop + textHeight + audioButtonTop_;
    audioButton_->setFrame({left, audioTop, kAudioWidth, audioButtonHeight_});
    // The play count sits under the time, so the slider has the rest of the button's line.
    const double countWidth = evaluateFittingWidth(*playTimesLabel_);
    const double factsTop = kTop + kNameHeight + 4;
    playTimesLabel_->setFrame({right - countWidth, factsTop, countWidth, kFactsHeight});
    playTimesFlagImageView_->setFrame({playTimesLabel_->frame().minX() - 4 - kPlayTimesIconSide,
                                       factsTop + (kFactsHeight - kPlayTimesIconSide) / 2, kPlayTimesIconSide,
                                       kPlayTimesIconSide});
    // At width 320 with a 35 avatar the button ends at 160, so the slider runs from 170 to 305 and
    // is 135 wide.
    const double sliderX = audioButton_->frame().maxX() + 10;
    audioSliderView_->setFrame({sliderX, audioTop, std::max(0.0, right - sliderX), audioButtonHeight_});
}

void MVUserEvaluateCell::avatarClicked() {
    MV_CHECK_MAIN_LOOP();
    // A host that is gone fails the lock and the tap is dropped. Before the first fill there is no
    // model, so the user passed is null.
    if (auto d = delegate_.lock())
        d->avatarClickedAtCell(*this, evaluate_ ? evaluate_->user : nullptr);
}

void MVUserEvaluateCell::audioButtonClicked() {
    MV_CHECK_MAIN_LOOP();
    if (auto d = delegate_.lock())
        d->audioClickedAtCell(*this, evaluate_);
}

// The slider's play and pause both take the path of the button, so the host gets one kind of event
// and has to tell from the player which of the two is meant.
void MVUserEvaluateCell::playClicked() {
    MV_CHECK_MAIN_LOOP();
    audioButtonClicked();
}

void MVUserEvaluateCell::pauseClicked() {
    MV_CHECK_MAIN_LOOP();
    audioButtonClicked();
}

// The position goes out together with the rating, so the host can tell which recording the drag
// was for.
void MVUserEvaluateCell::progressChanged(double progress) {
    MV_CHECK_MAIN_LOOP();
    if (auto d = delegate_.lock())
        d->audioProgressChangedAtCell(*this, evaluate_, progress);
}
