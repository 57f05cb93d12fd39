/*
 * Draws an album header as wide as the screen and keeps its play count up to date for as long as
 * the view lives. The factory creates the view first and builds it second, since the play observer
 * needs a weak reference to an object that already has a shared owner. The setter copies the
 * album's title, picture address and count into the subviews, and layout then stacks the texts
 * upward from the bottom edge. Setter and observer share one album model: a reported play changes
 * the model, and the label is rewritten from it.
 */
#include "ProgramUI/MVProgramAlbumDetailView.h"

#include "ProgramUI/MVProgramStyle.h"

#include "Program/MVProgramPlayCount.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"
#include "ui/Layer.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kAlbumDetailViewMargin = 15;
constexpr double kAlbumDetailViewIconSide = 14;

} // namespace

std::shared_ptr<MVProgramAlbumDetailView> MVProgramAlbumDetailView::programAlbumDetailView() {
    MV_CHECK_MAIN_LOOP();
    auto header =
        ui::View::create<MVProgramAlbumDetailView>(ui::Rect{0, 0, ui::Screen::main().size().width, viewHeight()});
    // Must run exactly once per view, because a second run would add another veil over the
    // picture.
    header->build();
    return header;
}

MVProgramAlbumDetailView::MVProgramAlbumDetailView() : MVProgramAlbumDetailView(ui::Rect{}) {}

MVProgramAlbumDetailView::MVProgramAlbumDetailView(const ui::Rect& frame) : ui::View(frame) {
    coverImageView_ = ui::View::create<MVImageView>();
    titleLabel_ = MVCellLayout::label(18, MVProgramStyle::kTextOnPicture);
    titleLabel_->setFont(ui::Font::boldSystemFontOfSize(18));
    playNumImageView_ = ui::View::create<ui::ImageView>();
    playNumLabel_ = MVCellLayout::label(12, MVProgramStyle::kTextOnPicture);
}

double MVProgramAlbumDetailView::viewHeight() {
    MV_CHECK_MAIN_LOOP();
    // A width of 375 gives 160; a width of 414 gives 176.64, which becomes 177.
    return std::ceil(ui::Screen::main().size().width * 160 / 375);
}

void MVProgramAlbumDetailView::build() {
    coverImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    coverImageView_->setBackgroundColor(MVProgramStyle::kPhotoBackground);
    // Sized before the veil is made, because the veil copies its first frame from these bounds.
    coverImageView_->setFrame(bounds());
    // The veil keeps the white texts readable on a light picture.
    auto veil = ui::Layer::create();
    veil->setBackgroundColor(MVProgramStyle::kHeaderVeil);
    veil->setFrame(coverImageView_->bounds());
    coverImageView_->layer().addSublayer(veil);
    coverImageView_->setClipsToBounds(true);
    playNumImageView_->setImage(QBSkin::sharedManager()->imageForKey("icon_play_video_num"));
    playNumImageView_->layer().setShadowColor(MVProgramStyle::kCountIconShadow);
    playNumImageView_->layer().setShadowOffset({0, 100});
    for (const ui::ViewRef& part :
         std::initializer_list<ui::ViewRef>{coverImageView_, titleLabel_, playNumImageView_, playNumLabel_})
        addSubview(part);
    // Captured weakly so that the observer does not keep the header alive.
    auto weak = weakFrom(this);
    playToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kGlobalNotificationPlayProgram, nullptr, [weak](const platform::Notification& notification) {
            auto self = weak.lock();
            if (self && MVProgramPlayCount::raiseAlbumOnNotification(notification, self->programAlbum_.get())) {
                // The count is read back from the model after it was raised. A new layout pass has
                // to follow, because the label's width is measured from its text.
                self->playNumLabel_->setText(MVUtils::readableNumberWithNumber(self->programAlbum_->playCount));
                self->setNeedsLayout();
            }
        });
}

void MVProgramAlbumDetailView::setViewWithProgramAlbum(const std::shared_ptr<MVProgramAlbumModel>& programAlbum) {
    MV_CHECK_MAIN_LOOP();
    programAlbum_ = programAlbum;
    // A null album empties the header: blank title, no picture address and a count of 0.
    titleLabel_->setText(programAlbum ? programAlbum->title.value_or("") : std::string());
    coverImageView_->setImageUrl(programAlbum ? programAlbum->backgroundImageUrl : std::nullopt);
    playNumLabel_->setText(MVUtils::readableNumberWithNumber(programAlbum ? programAlbum->playCount : 0));
    setNeedsLayout();
}

void MVProgramAlbumDetailView::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    ui::View::layoutSubviews();
    const auto box = bounds();
    coverImageView_->setFrame(box);
    // The header stretches as the page is pulled down; the veil follows at once (free layers do not animate).
    for (const auto& sublayer : coverImageView_->layer().sublayers())
        sublayer->setFrame(coverImageView_->bounds());
    const double width = std::max(0.0, box.width() - 2 * kAlbumDetailViewMargin);
    // Positions are measured from the bottom. At a height of 160 the count starts at 130, its icon
    // at 131, and the title at 130 - 6 - 24 = 100, which leaves 6 points between the two lines.
    const double countTop = box.height() - 14 - 16;
    const double countWidth = std::ceil(playNumLabel_->sizeThatFits({0, 0}).width);
    playNumImageView_->setFrame(
        {kAlbumDetailViewMargin, countTop + 1, kAlbumDetailViewIconSide, kAlbumDetailViewIconSide});
    playNumLabel_->setFrame({kAlbumDetailViewMargin + kAlbumDetailViewIconSide + 4, countTop, countWidth, 16});
    titleLabel_->setFrame({kAlbumDetailViewMargin, countTop - 6 - 24, width, 24});
}
