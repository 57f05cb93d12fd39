/*
 * Builds and fills the row for a student evaluation that is still to be done. The layout function
 * creates the controls and connects them by name to the outlets bound in the constructor;
 * awakeFromNib then finishes the one-time setup. After that setCellWithEvaluate can be called for
 * one item after another. Taps on the avatar and the audio button are passed to a weakly held
 * delegate together with the current item's data, and the audio state shown comes from the shared
 * player.
 */
#include "ReviewUI/MVTeacherUnEvaluateCell.h"

#include "MediaUI/MVAudioPlayer.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/MVPalette.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"

namespace {

using A = ui::LayoutAttribute;
using namespace MVCellLayout;

constexpr double kPendingAvatarSide = 50;
constexpr double kPendingGap = 10;
constexpr double kPendingAudioWidth = 120;
constexpr double kPendingAudioHeight = 32;

// Stands in for a nib: it creates the views, pins them and connects them. The audio button and the
// duration label take the same spot, and setCellWithEvaluate shows one of the two.
std::vector<ui::ViewRef> buildPendingLayout(ui::NibContext& context) {
    auto cell = row<MVTeacherUnEvaluateCell>(MVTeacherUnEvaluateCell::cellHeight());
    const auto& content = cell->contentView();

    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, kPendingAvatarSide, kPendingAvatarSide});
    add(content, avatar);
    pin(avatar, A::Left, content, A::Left, kMargin);
    pin(avatar, A::Top, content, A::Top, 15);
    fix(avatar, A::Width, kPendingAvatarSide);
    fix(avatar, A::Height, kPendingAvatarSide);

    auto hint = label(13, MVPalette::kOrange);
    add(content, hint);
    // Right and bottom constants are negative because they count from the far edge back into the
    // row.
    pin(hint, A::Right, content, A::Right, -kMargin);
    pin(hint, A::Top, avatar, A::Top, 2);

    auto name = label(15, kTitleColor);
    add(content, name);
    pin(name, A::Left, avatar, A::Right, kPendingGap);
    pin(name, A::Top, avatar, A::Top, 2);
    // A long name gives way to the hint.
    auto beforeHint = ui::LayoutConstraint::constraintWithItem(name, A::Right, ui::LayoutRelation::LessThanOrEqual,
                                                               hint, A::Left, 1, -kPendingGap);
    // The inequality leaves a short name at its own width and only stops a long one 10 before the
    // hint. It has no effect until it is made active.
    beforeHint->setActive(true);

    auto time = label(12, kDetailColor);
    add(content, time);
    pin(time, A::Left, name, A::Left);
    pin(time, A::Top, name, A::Bottom, 6);

    auto audio = ui::View::create<MVAudioButton>();
    // The button is created in code, so no nib loader makes this call for it.
    audio->awakeFromNib();
    add(content, audio);
    pin(audio, A::Left, name, A::Left);
    pin(audio, A::Bottom, content, A::Bottom, -12);
    fix(audio, A::Width, kPendingAudioWidth);
    fix(audio, A::Height, kPendingAudioHeight);

    auto duration = label(13, kSubtitleColor);
    add(content, duration);
    pin(duration, A::Left, name, A::Left);
    pin(duration, A::CenterY, audio, A::CenterY);

    // Each name here must match one bound in the constructor, or that control will not reach its
    // member.
    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "nameLabel", name);
    context.connectOutlet(*cell, "timeLabel", time);
    context.connectOutlet(*cell, "hintLabel", hint);
    context.connectOutlet(*cell, "durationLabel", duration);
    context.connectOutlet(*cell, "audioButton", audio);
    return {cell};
}

} // namespace

std::shared_ptr<MVTeacherUnEvaluateCell> MVTeacherUnEvaluateCell::cell() {
    MV_CHECK_MAIN_LOOP();
    return MVCellLayout::load<MVTeacherUnEvaluateCell>(kClassName, buildPendingLayout);
}

MVTeacherUnEvaluateCell::MVTeacherUnEvaluateCell() {
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("nameLabel", nameLabel_);
    bindOutlet("timeLabel", timeLabel_);
    bindOutlet("hintLabel", hintLabel_);
    bindOutlet("durationLabel", durationLabel_);
    bindOutlet("audioButton", audioButton_);
}

void MVTeacherUnEvaluateCell::awakeFromNib() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVTeacherUnEvaluateCell::buildUI() {
    // A second run would add another tap target to the avatar, and one tap would then be reported
    // twice.
    if (built_)
        return;
    built_ = true;
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(true);
    // The avatar belongs to the cell and keeps the handler, so a strong reference would keep the
    // cell alive for good.
    auto weak = weakFrom(this);
    if (avatarImageView_)
        avatarImageView_->addTarget([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock())
                self->avatarClicked();
        });
    // Needs a shared_ptr that already owns the cell, which is why this is done here and not in the
    // constructor.
    if (audioButton_)
        audioButton_->setDelegate(std::static_pointer_cast<MVAudioButtonDelegate>(sharedFrom(this)));
    if (hintLabel_)
        hintLabel_->setText(platform::localized("待评测 >"));
}

// The player is shared by all rows, so a row counts as active only if the player's URL is its own.
// Any player state other than buffering or playing reads as stopped.
int64_t MVTeacherUnEvaluateCell::audioStateFor(const MVEvaluateForStudentModel& evaluate) {
    MV_CHECK_MAIN_LOOP();
    auto player = MVAudioPlayer::sharedInstance();
    // The empty test comes first, so a row without audio reads as stopped even when the player has
    // no URL either.
    if (evaluate.audioUrl.value_or("").empty() || player->audioUrl() != evaluate.audioUrl)
        return MVAudioButton::kStateStopped;
    if (player->state() == QBLAudioPlayerStateBuffering)
        return MVAudioButton::kStateLoading;
    if (player->state() == QBLAudioPlayerStatePlaying)
        return MVAudioButton::kStatePlaying;
    return MVAudioButton::kStateStopped;
}

void MVTeacherUnEvaluateCell::setCellWithEvaluate(const std::shared_ptr<MVEvaluateForStudentModel>& evaluate,
                                                  const std::shared_ptr<MVTeacherUnEvaluateCellDelegate>& delegate) {
    MV_CHECK_MAIN_LOOP();
    // A null item is replaced by a new model, so every control is still written and nothing of the
    // item shown before remains.
    evaluate_ = evaluate ? evaluate : MVEvaluateForStudentModel::create();
    delegate_ = delegate;
    const auto& item = *evaluate_;
    if (avatarImageView_)
        avatarImageView_->setAvatarUrl(item.student ? item.student->avatarThumbUrl : std::nullopt);
    if (nameLabel_)
        nameLabel_->setText(item.student ? item.student->nickname() : std::string());
    if (timeLabel_)
        timeLabel_->setText(MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(item.time)));
    // Decides which of the two overlapping controls is visible: with a URL the audio button,
    // without one the plain duration text.
    const bool hasAudio = !item.audioUrl.value_or("").empty();
    if (audioButton_) {
        audioButton_->setHidden(!hasAudio);
        audioButton_->setDuration(item.duration);
        // Read from the player at each fill, so a row filled again during playback shows the right
        // state.
        audioButton_->setAudioState(audioStateFor(item));
    }
    if (durationLabel_) {
        durationLabel_->setHidden(hasAudio);
        durationLabel_->setText(item.durationString());
    }
    setNeedsLayout();
}

// Does nothing once the delegate is gone. The student passed on is null if the item has none or
// the cell was not filled yet.
void MVTeacherUnEvaluateCell::avatarClicked() {
    MV_CHECK_MAIN_LOOP();
    if (auto d = delegate_.lock())
        d->avatarClickedAtCell(*this, evaluate_ ? evaluate_->student : nullptr);
}

// Only reports the tap; starting or stopping playback is left to the delegate, and the button's
// state is not changed here.
void MVTeacherUnEvaluateCell::audioButtonClicked() {
    MV_CHECK_MAIN_LOOP();
    if (auto d = delegate_.lock())
        d->audioClickedAtCell(*this, evaluate_);
}
