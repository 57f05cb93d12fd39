/*
 * Builds the audio strip in code, registers that builder under a nib name and fills the strip from
 * the shared player. audioBarView registers, loads and then sizes the bar to the screen, while
 * awakeFromNib prepares the equaliser frames and the close button. The bar keeps no playback
 * state: updateInfo reads title, cover and state from the player each time it is called, and
 * onStop acts on the player directly.
 */
#include "MediaUI/MVAudioBarView.h"

#include "MediaUI/MVAudioPlayer.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

#include "ui/Font.h"
#include "ui/Nib.h"
#include "ui/Screen.h"

#include "platform/SharedFrom.h"

#include <string>
#include <vector>

namespace {

constexpr double kEqualiserSide = 15;
constexpr double kAvatarSide = 25;
constexpr double kCloseSide = 35;

} // namespace

// Stands in for a layout file: as a friend of the bar it can fill the private view members, which
// awakeFromNib later expects to find set.
struct MVAudioBarViewParts {
    static std::vector<std::shared_ptr<ui::View>> build(ui::NibContext&) {
        // A working width only, since audioBarView sets the real one. The autoresizing masks then
        // stretch the title and keep the close button at the right edge.
        const double width = 375;
        const double height = MVAudioBarView::kHeight;
        const double margin = MVPalette::kMargin;
        auto bar = ui::View::create<MVAudioBarView>(ui::Rect{0, 0, width, height});
        bar->setBackgroundColor(MVPalette::kSectionBackground);
        bar->flagImageView_ = ui::View::create<ui::ImageView>(
            ui::Rect{margin, (height - kEqualiserSide) / 2, kEqualiserSide, kEqualiserSide});
        bar->flagImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
        // Each x builds on the one before: with a margin of m the avatar starts at m + 25 and the
        // title at m + 60. The title ends at 335, just where the close button begins (375 - 35 -
        // 5).
        const double avatarX = margin + kEqualiserSide + 10;
        bar->avatarImageView_ = ui::View::create<MVAvatarImageView>(
            ui::Rect{avatarX, (height - kAvatarSide) / 2, kAvatarSide, kAvatarSide});
        const double titleX = avatarX + kAvatarSide + 10;
        bar->titleLabel_ = ui::View::create<ui::Label>(ui::Rect{titleX, 0, width - titleX - kCloseSide - 5, height});
        bar->titleLabel_->setFont(ui::Font::systemFontOfSize(14));
        bar->titleLabel_->setTextColor(MVPalette::kTextDark);
        bar->titleLabel_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
        bar->closeButton_ = ui::View::create<ui::Button>(ui::Rect{width - kCloseSide - 5, 0, kCloseSide, height});
        bar->closeButton_->setImage(skinImage("nav_button_dismiss"), ui::ControlStateNormal);
        bar->closeButton_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
        for (const auto& view : std::vector<std::shared_ptr<ui::View>>{bar->flagImageView_, bar->avatarImageView_,
                                                                       bar->titleLabel_, bar->closeButton_})
            bar->addSubview(view);
        return {bar};
    }
};

void MVAudioBarView::registerNib() {
    // Makes repeated calls harmless, as audioBarView registers on every load.
    if (!ui::Nib::hasNib(kNibName))
        MVNib::registerNib(kNibName, &MVAudioBarViewParts::build);
}

std::shared_ptr<MVAudioBarView> MVAudioBarView::audioBarView() {
    registerNib();
    auto bar = ui::Nib::loadLast<MVAudioBarView>(kNibName);
    if (bar)
        bar->setFrame(ui::Rect{0, 0, ui::Screen::main().bounds().size.width, kHeight});
    return bar;
}

void MVAudioBarView::awakeFromNib() {
    ui::View::awakeFromNib();
    if (flagImageView_) {
        std::vector<ui::ImageRef> frames;
        for (int i = 0; i < kEqualiserFrames; ++i)
            frames.push_back(skinImage("icon_audio_play_eq_" + std::to_string(i)));
        // The first frame doubles as the still picture. It must be taken before the next line
        // moves the vector away.
        flagImageView_->setImage(frames.front());
        flagImageView_->setAnimationImages(std::move(frames));
        flagImageView_->setAnimationDuration(1);
        flagImageView_->stopAnimating();
    }
    if (closeButton_) {
        // The close button belongs to the bar and keeps this action, so a strong capture would tie
        // the two in a cycle.
        std::weak_ptr<MVAudioBarView> weakSelf = sharedFrom(this);
        closeButton_->addAction(
            [weakSelf](ui::Control&, const ui::Event*) {
                if (auto bar = weakSelf.lock())
                    bar->onStop();
            },
            ui::ControlEventTouchUpInside);
    }
}

void MVAudioBarView::updateInfo() {
    auto player = MVAudioPlayer::sharedInstance();
    const auto& title = player->titleForApp();
    const auto state = player->state();
    // Paused and stopped players are skipped along with untitled items, so nothing below runs for
    // them.
    if (!title || title->empty() || (state != QBLAudioPlayerStateBuffering && state != QBLAudioPlayerStatePlaying))
        return;
    if (avatarImageView_) {
        // A ready image wins over an address; the address is used only when there is no image and
        // it is not empty.
        if (player->coverImage())
            avatarImageView_->setImage(player->coverImage());
        else if (const auto& url = player->coverImageUrl(); url && !url->empty())
            avatarImageView_->setAvatarUrl(url);
    }
    if (titleLabel_)
        titleLabel_->setText(*title);
    if (flagImageView_)
        flagImageView_->startAnimating();
}

void MVAudioBarView::onStop() {
    MVAudioPlayer::sharedInstance()->pause();
    // Both events are reported on each close; no check of the user's role is made here.
    MVAnalyticsHelper::studentEvent(kStudentEvent, kStudentTag);
    MVAnalyticsHelper::teacherEvent(kTeacherEvent, kTeacherTag);
}
