/*
 * Presents one program as a table row and lets its button play it, with the button's picture
 * following the shared audio player. The factory wakes the row, which attaches the subviews and
 * registers one tap action and two observers. Setting a program stores it, picks pictures and
 * spacing by type, and syncs the button with the player. A tap branches on the program's type,
 * reporting the play and opening a video or link, or toggling the audio. Player state changes then
 * come back by notification, so the tap itself never changes the button's picture directly.
 */
#include "ProgramUI/MVProgramCell.h"

#include "ProgramUI/MVProgramPlayback.h"
#include "ProgramUI/MVProgramStyle.h"

#include "Program/MVProgramPlayCount.h"

#include "Base/MVUtils.h"
#include "Funtion/Audio/QBLAudioPlayer.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCellHeight = 88;
constexpr double kCellMargin = 15;
constexpr double kCellPhotoSide = 58;
constexpr double kCellPlaySide = 36;
constexpr double kCellSpinnerSide = 20;
constexpr double kCellTitleHeight = 20;
constexpr double kCellAlbumHeight = 16;
constexpr double kCellFactsHeight = 16;
constexpr double kCellIconSide = 14;

// The text's natural width, rounded up so that a fraction is not cut off: 41.2 becomes 42.
double fittingWidthInCell(const ui::Label& label) {
    return std::ceil(label.sizeThatFits({0, 0}).width);
}

} // namespace

std::shared_ptr<MVProgramCell> MVProgramCell::cell() {
    MV_CHECK_MAIN_LOOP();
    auto cell = ui::View::create<MVProgramCell>();
    // Follows creation because buildUI takes a weak reference to the row, which needs a shared
    // owner.
    cell->awakeFromNib();
    return cell;
}

// The subviews exist from construction, but they are attached and given their fixed pictures only
// in buildUI.
MVProgramCell::MVProgramCell() {
    using MVCellLayout::label;
    programTitleLabel_ = label(15, MVCellLayout::kTitleColor);
    programAlbumTitleLabel_ = label(12, MVCellLayout::kSubtitleColor);
    timeLabel_ = label(11, MVCellLayout::kDetailColor);
    playImageView_ = ui::View::create<ui::ImageView>();
    playCountLabel_ = label(11, MVCellLayout::kDetailColor);
    reviewImageView_ = ui::View::create<ui::ImageView>();
    reviewCountLabel_ = label(11, MVCellLayout::kDetailColor);
    photoImageView_ = ui::View::create<MVImageView>();
    bnPlay_ = ui::View::create<ui::Button>();
    loadingImageView_ = ui::View::create<ui::ImageView>();
}

MVProgramCell::~MVProgramCell() = default;

double MVProgramCell::cellHeight() {
    MV_CHECK_MAIN_LOOP();
    return kCellHeight;
}

void MVProgramCell::awakeFromNib() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVProgramCell::buildUI() {
    // Keeps a second awakeFromNib from adding another tap action, which would make one tap act
    // twice.
    if (built_)
        return;
    built_ = true;
    setContentViewNormalColor(ui::Color::whiteColor());
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(true);
    auto* skin = QBSkin::sharedManager().get();
    photoImageView_->setBackgroundColor(MVProgramStyle::kPhotoBackground);
    photoImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    photoImageView_->setClipsToBounds(true);
    bnPlay_->setImage(skin->imageForKey("icon_post_play_small"), ui::ControlStateNormal);
    // Both states share a picture, so pressing does not change it; setIsPlaying keeps them equal
    // later.
    bnPlay_->setImage(skin->imageForKey("icon_post_play_small"), ui::ControlStateHighlighted);
    loadingImageView_->setImage(skin->imageForKey("icon_loading_grey"));
    loadingImageView_->setHidden(true);
    // The spinner lies over the middle of the play button, and taps there must still reach the
    // button.
    loadingImageView_->setUserInteractionEnabled(false);
    reviewImageView_->setImage(skin->imageForKey("icon_note_review"));
    // Later views lie above earlier ones, so the photo must come before the button and the button
    // before the spinner.
    for (const ui::ViewRef& part : std::initializer_list<ui::ViewRef>{
             photoImageView_, bnPlay_, loadingImageView_, programTitleLabel_, programAlbumTitleLabel_, timeLabel_,
             playImageView_, playCountLabel_, reviewImageView_, reviewCountLabel_})
        contentView()->addSubview(part);

    // Shared by the tap action and both observers, so that none of them keeps the row alive.
    auto weak = weakFrom(this);
    bnPlay_->addAction(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onPlay();
        },
        ui::ControlEventTouchUpInside);
    auto& center = platform::NotificationCenter::defaultCenter();
    // The player is shared, so a state change reaches each built row, and each works out for
    // itself whether its own program is concerned.
    stateToken_ =
        center.addObserver(kQBLAudioPlayerStateChangedNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->refreshPlayState();
        });
    // Whichever program was played, every row shows its own count again, as a plain number.
    playToken_ = center.addObserver(kGlobalNotificationPlayProgram, nullptr, [weak](const platform::Notification&) {
        auto self = weak.lock();
        if (self && self->program_)
            self->playCountLabel_->setText(std::to_string(self->program_->playCount));
    });
}

void MVProgramCell::setCellWithProgram(const std::shared_ptr<MVProgramModel>& program, int type) {
    MV_CHECK_MAIN_LOOP();
    // An empty program replaces null, so the rest of the method can read it freely.
    program_ = program ? program : MVProgramModel::create();
    const auto& item = *program_;
    programTitleLabel_->setText(item.title.value_or(""));
    const bool listLayout = type == kTypeList;
    // In a row 88 high, the list layout puts the title at 10, the album line at 10 + 20 + 2 = 32
    // and the facts at 88 - 10 - 16 = 62. The other layout hides the album line and draws the rest
    // closer together, with the title at 18 and the facts at 54.
    programTitleLabelTopCt_ = listLayout ? 10 : 18;
    timeLabelBottomCt_ = listLayout ? 10 : 18;
    programAlbumTitleLabel_->setHidden(!listLayout);
    const std::string albumTitle = item.programAlbum ? item.programAlbum->title.value_or("") : std::string();
    programAlbumTitleLabel_->setText(platform::fillPlaceholders("%@ · %@", {platform::localized("专辑"), albumTitle}));
    timeLabel_->setText(MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(item.createdTime)));
    playCountLabel_->setText(MVUtils::readableNumberWithNumber(item.playCount));
    reviewCountLabel_->setText(MVUtils::readableNumberWithNumber(item.replyCount));

    auto* skin = QBSkin::sharedManager().get();
    // A video shows its own picture. Other types show the thumbnail of their first image, or a
    // default picture when there is none. Links share the video's count icon.
    if (item.type == MVProgramTypeVideo) {
        photoImageView_->setImageUrl(item.videoImageUrl);
        playImageName_ = "icon_play_video_num";
    } else {
        playImageName_ = item.type == MVProgramTypeLink ? "icon_play_video_num" : "icon_play_num";
        if (!item.mvImages.empty() && item.mvImages.front()) {
            // A reused row may still hold the default picture, so it is cleared before the new
            // address is set.
            photoImageView_->setImage(nullptr);
            photoImageView_->setImageUrl(item.mvImages.front()->thumbUrl);
        } else {
            // The previous program's address is dropped first, so that the default picture is the
            // last thing applied.
            photoImageView_->setImageUrl(std::nullopt);
            photoImageView_->setImage(skin->imageForKey("icon_podcast_default_image"));
        }
    }
    playImageView_->setImage(skin->imageForKey(playImageName_));
    // Has to come after program_ is replaced; otherwise a reused row would keep the button state
    // of its former program.
    refreshPlayState();
    setNeedsLayout();
}

void MVProgramCell::report() {
    auto weak = weakFrom(this);
    // The callback holds the program itself, because the row may show another one by the time the
    // report completes.
    auto program = program_;
    MVProgramPlayCount::reportPlay(program, [weak, program] {
        // Only the row still showing that program shows its new count.
        auto self = weak.lock();
        if (self && self->program_ == program)
            self->playCountLabel_->setText(MVUtils::readableNumberWithNumber(program->playCount));
    });
    // Told as soon as reportPlay returns, without waiting for its callback. The delegate is held
    // weakly and may be gone.
    if (auto listener = delegate_.lock())
        listener->playClickedAtProgramCell(*this);
}

void MVProgramCell::onPlay() {
    MV_CHECK_MAIN_LOOP();
    if (!program_)
        return;
    // A local owner is needed because report() calls the delegate, which could give this row
    // another program before the video, audio or link is opened.
    auto program = program_;
    switch (program->type) {
    case MVProgramTypeVideo:
        report();
        MVProgramPlayback::openVideo(program->videoUrl);
        break;
    case MVProgramTypeAudio:
        // Asked before the player is toggled, since toggling may change the answer. When the
        // player is already active for this program, the tap is treated as a pause or resume and
        // reports no new play.
        if (!MVProgramPlayback::playerIsActiveFor(*program))
            report();
        MVAudioPlayer::sharedInstance()->playOrPauseProgram(MVProgramPlayback::audioOf(*program));
        break;
    case MVProgramTypeLink:
        report();
        MVProgramPlayback::openLink(program->link);
        break;
    // For other types a tap neither reports nor opens anything.
    default:
        break;
    }
}

void MVProgramCell::setIsPlaying(bool isPlaying) {
    MV_CHECK_MAIN_LOOP();
    isPlaying_ = isPlaying;
    const auto image =
        QBSkin::sharedManager()->imageForKey(isPlaying ? "icon_post_stop_small" : "icon_post_play_small");
    // Both states are replaced together, or a pressed button would briefly show the old picture.
    bnPlay_->setImage(image, ui::ControlStateNormal);
    bnPlay_->setImage(image, ui::ControlStateHighlighted);
}

void MVProgramCell::refreshPlayState() {
    MV_CHECK_MAIN_LOOP();
    // The player's state alone says nothing about this row. If another program is playing, holds
    // is false, so this row hides its spinner and shows the play picture.
    const bool holds = program_ && MVProgramPlayback::playerHoldsAudioOf(*program_);
    const int64_t state = MVAudioPlayer::sharedInstance()->state();
    if (holds && state == QBLAudioPlayerStateBuffering) {
        MVProgramPlayback::spin(*loadingImageView_);
        // Buffering counts as playing for the button, so it shows the stop picture beneath the
        // spinner. The early return avoids the line below that hides the spinner again.
        setIsPlaying(true);
        return;
    }
    loadingImageView_->setHidden(true);
    setIsPlaying(holds && state == QBLAudioPlayerStatePlaying);
}

void MVProgramCell::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    // At a height of 88 the photo starts at (88 - 58) / 2 = 15 and its centre is at 44 on both
    // axes. The button then starts at 26 and the spinner at 34, both around that centre.
    const double photoTop = (bounds.height() - kCellPhotoSide) / 2;
    photoImageView_->setFrame({kCellMargin, photoTop, kCellPhotoSide, kCellPhotoSide});
    const double centreX = kCellMargin + kCellPhotoSide / 2;
    const double centreY = photoTop + kCellPhotoSide / 2;
    bnPlay_->setFrame({centreX - kCellPlaySide / 2, centreY - kCellPlaySide / 2, kCellPlaySide, kCellPlaySide});
    loadingImageView_->setFrame(
        {centreX - kCellSpinnerSide / 2, centreY - kCellSpinnerSide / 2, kCellSpinnerSide, kCellSpinnerSide});
    const double left = kCellMargin + kCellPhotoSide + 12;
    // Texts start at 15 + 58 + 12 = 85, so a width of 375 leaves 275. Very narrow rows get 0
    // rather than a negative width.
    const double width = std::max(0.0, bounds.width() - left - kCellMargin);
    programTitleLabel_->setFrame({left, programTitleLabelTopCt_, width, kCellTitleHeight});
    programAlbumTitleLabel_->setFrame({left, programTitleLabelTopCt_ + kCellTitleHeight + 2, width, kCellAlbumHeight});
    const double factsTop = bounds.height() - timeLabelBottomCt_ - kCellFactsHeight;
    // Counts from the right: comments last, plays before them.
    double right = bounds.width() - kCellMargin;
    const double reviewWidth = fittingWidthInCell(*reviewCountLabel_);
    reviewCountLabel_->setFrame({right - reviewWidth, factsTop, reviewWidth, kCellFactsHeight});
    // From here right is the left edge of what has been placed so far. With a width of 375 and a
    // comment count 10 wide, the number starts at 350 and its icon at 360 - 10 - 3 - 14 = 333.
    // After the gap of 12, a play count 20 wide starts at 301 and its icon at 284.
    right -= reviewWidth + 3 + kCellIconSide;
    reviewImageView_->setFrame(
        {right, factsTop + (kCellFactsHeight - kCellIconSide) / 2, kCellIconSide, kCellIconSide});
    right -= 12;
    const double playWidth = fittingWidthInCell(*playCountLabel_);
    playCountLabel_->setFrame({right - playWidth, factsTop, playWidth, kCellFactsHeight});
    right -= playWidth + 3 + kCellIconSide;
    playImageView_->setFrame({right, factsTop + (kCellFactsHeight - kCellIconSide) / 2, kCellIconSide, kCellIconSide});
    // The time takes what the counts leave, less a gap of 8: with the icon at 284 that is 284 - 8
    // - 85 = 191. Wide counts can shrink it to 0, so it gives way before they do.
    timeLabel_->setFrame({left, factsTop, std::max(0.0, right - 8 - left), kCellFactsHeight});
}
