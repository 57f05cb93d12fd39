#include "PeopleUI/MVUserBriefCell.h"

#include "Base/QBAdditions/QBLabelAdditions.h"
#include "Funtion/Audio/QBLAudioPlayer.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "MediaUI/MVAudioPlayer.h"
#include "platform/SharedFrom.h"
#include "platform/StringTable.h"
#include "ui/Font.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

ui::Font briefFont() {
    return ui::Font::systemFontOfSize(MVUserBriefCell::kFontSize);
}

double textWidth() {
    return ui::Screen::main().bounds().size.width - 30;
}

} // namespace

std::shared_ptr<MVUserBriefCell> MVUserBriefCell::cell() {
    auto cell = ui::View::create<MVUserBriefCell>();
    cell->prepare();
    return cell;
}

MVUserBriefCell::MVUserBriefCell() : MVTableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
    const auto& content = contentView();
    audioButton_ = ui::View::create<MVAudioButton>();
    audioButton_->awakeFromNib();
    content->addSubview(audioButton_);
    briefLabel_ = ui::View::create<ui::Label>();
    briefLabel_->setFont(briefFont());
    briefLabel_->setTextColor(MVPalette::kTextBody);
    briefLabel_->setNumberOfLines(0);
    content->addSubview(briefLabel_);
    showAllLabel_ = ui::View::create<ui::Label>();
    showAllLabel_->setFont(ui::Font::systemFontOfSize(13));
    showAllLabel_->setTextColor(MVPalette::kGreen);
    content->addSubview(showAllLabel_);
    playFlagImageView_ = ui::View::create<ui::ImageView>();
    content->addSubview(playFlagImageView_);
    playTimesLabel_ = ui::View::create<ui::Label>();
    playTimesLabel_->setFont(ui::Font::systemFontOfSize(12));
    playTimesLabel_->setTextColor(MVPalette::kTextLight);
    content->addSubview(playTimesLabel_);
}

void MVUserBriefCell::prepare() {
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    setSeparatorsHidden(true);
    audioButton_->setDelegate(sharedFrom(this));
    showAllLabel_->setText(platform::StringTable::shared().localizedString(kShowAllText));
    playFlagImageView_->setImage(QBSkin::sharedManager()->imageForKey("icon_play_times"));
    auto weak = weakFrom(this);
    playerToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kQBLAudioPlayerStateChangedNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->refreshAudioState();
        });
}

bool MVUserBriefCell::hasAudioBrief(const MVUserModel& user) {
    return user.audioBriefDuration > 0 && !user.audioBriefUrl.value_or("").empty();
}

double MVUserBriefCell::briefLabelHeightWithText(const std::string& text) {
    return UILabelQBAdditions::calculateHeightWithText(text, briefFont(), textWidth());
}

bool MVUserBriefCell::isLongWithText(const std::string& text) {
    // The measured height is rounded up to whole points, so five full lines must be compared with five line
    // heights rounded the same way, or a text of exactly five lines would fold with nothing left to show.
    return briefLabelHeightWithText(text) > std::ceil(kFoldLines * briefFont().lineHeight());
}

bool MVUserBriefCell::isBriefLongWithUser(const std::shared_ptr<MVUserModel>& user) {
    return user && isLongWithText(user->sign.value_or(""));
}

double MVUserBriefCell::cellHeightWithUser(const std::shared_ptr<MVUserModel>& user, bool isShowAll) {
    double height = kBottomGap;
    if (!user)
        return height;
    if (hasAudioBrief(*user))
        height += kVoiceHeight + kVoiceGap;
    const auto sign = user->sign.value_or("");
    if (!sign.empty()) {
        if (isShowAll || !isLongWithText(sign))
            height += std::ceil(briefLabelHeightWithText(sign));
        else
            height += std::ceil(kFoldLines * briefFont().lineHeight()) + 8 + 18;
    }
    return height;
}

void MVUserBriefCell::setCellWithUser(const std::shared_ptr<MVUserModel>& user, bool isShowAll,
                                      const std::shared_ptr<MVUserBriefCellDelegate>& delegate) {
    delegate_ = delegate;
    user_ = user;
    const auto sign = user ? user->sign.value_or("") : std::string();
    briefLabel_->setText(sign);
    briefLabel_->setHidden(sign.empty());
    if (user && hasAudioBrief(*user)) {
        audioButton_->setHidden(false);
        audioButton_->setDuration(user->audioBriefDuration);
        voiceButtonBottomGap_ = kVoiceGap;
        voiceButtonHeight_ = kVoiceHeight;
        refreshAudioState();
    } else {
        audioButton_->setHidden(true);
        voiceButtonBottomGap_ = 0;
        voiceButtonHeight_ = 0;
    }
    const bool folded = !isShowAll && !sign.empty() && isLongWithText(sign);
    briefLabelBottom_ = folded ? kFoldedBottomGap : kBottomGap;
    showAllLabel_->setHidden(!folded);
    briefLabel_->setNumberOfLines(folded ? kFoldLines : 0);
    playFlagImageView_->setHidden(true);
    playTimesLabel_->setHidden(true);
    setNeedsLayout();
}

void MVUserBriefCell::showPlayCount(const std::shared_ptr<MVUserModel>& user, int count) {
    const bool show = user && hasAudioBrief(*user);
    playTimesLabel_->setHidden(!show);
    playFlagImageView_->setHidden(!show);
    if (show)
        playTimesLabel_->setText(std::to_string(count));
}

void MVUserBriefCell::setCellWithTeacher(const std::shared_ptr<MVTeacherModel>& teacher, bool isShowAll,
                                         const std::shared_ptr<MVUserBriefCellDelegate>& delegate) {
    setCellWithUser(teacher, isShowAll, delegate);
    showPlayCount(teacher, teacher ? teacher->audioBriefPlayCount : 0);
}

void MVUserBriefCell::setCellWithStudent(const std::shared_ptr<MVStudentModel>& student, bool isShowAll,
                                         const std::shared_ptr<MVUserBriefCellDelegate>& delegate) {
    setCellWithUser(student, isShowAll, delegate);
    showPlayCount(student, student ? student->audioBriefPlayCount : 0);
}

void MVUserBriefCell::playTimesIncrease() {
    if (!user_)
        return;
    int* count = nullptr;
    const auto& user = *user_;
    if (typeid(user) == typeid(MVTeacherModel))
        count = &static_cast<MVTeacherModel&>(*user_).audioBriefPlayCount;
    else if (typeid(user) == typeid(MVStudentModel))
        count = &static_cast<MVStudentModel&>(*user_).audioBriefPlayCount;
    if (!count)
        return;
    *count += 1;
    playTimesLabel_->setText(std::to_string(*count));
}

std::optional<int64_t> MVUserBriefCell::audioStateFor(const std::optional<std::string>& briefUrl,
                                                      const std::optional<std::string>& playerUrl,
                                                      int64_t playerState) {
    if (playerUrl != briefUrl)
        return MVAudioButton::kStateStopped;
    switch (playerState) {
    case QBLAudioPlayerStateBuffering:
        return MVAudioButton::kStateLoading;
    case QBLAudioPlayerStatePlaying:
        return MVAudioButton::kStatePlaying;
    case QBLAudioPlayerStateStopped:
    case QBLAudioPlayerStatePaused:
        return MVAudioButton::kStateStopped;
    default:
        return std::nullopt;
    }
}

void MVUserBriefCell::refreshAudioState() {
    if (!user_ || !hasAudioBrief(*user_))
        return;
    auto player = MVAudioPlayer::sharedInstance();
    if (auto state = audioStateFor(user_->audioBriefUrl, player->audioUrl(), player->state()))
        audioButton_->setAudioState(*state);
}

void MVUserBriefCell::audioButtonClicked() {
    auto user = user_;
    if (auto delegate = delegate_.lock())
        delegate->briefAudioClickedAtCell(*this, user);
}

void MVUserBriefCell::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    const double width = bounds.size.width - 30;
    audioButton_->setFrame({15, 0, 120, voiceButtonHeight_});
    playFlagImageView_->setFrame({145, (voiceButtonHeight_ - 12) / 2, 12, 12});
    playTimesLabel_->setFrame({160, 0, 100, voiceButtonHeight_});
    const double top = voiceButtonHeight_ + voiceButtonBottomGap_;
    briefLabel_->setFrame({15, top, width, std::max(0.0, bounds.size.height - top - briefLabelBottom_)});
    showAllLabel_->setFrame({15, bounds.size.height - briefLabelBottom_ + 8, width, 18});
}
