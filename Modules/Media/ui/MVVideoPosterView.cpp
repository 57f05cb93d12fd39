/*
 * Shows a video's still picture, works out a frame for it and opens playback on a tap. After
 * construction has built the play button, setVideoPath stores the address and gets a picture by
 * one of two routes: a load that ends in a completion block, or a frame taken from the video file
 * at once. Both routes report through the same poster block, and a tap reads whatever address is
 * stored at that moment.
 */
#include "MediaUI/MVVideoPosterView.h"

#include "Funtion/Photos/QBLAsset.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"

#include "ui/NavigationController.h"

#include "platform/SharedFrom.h"

#include <spdlog/spdlog.h>

MVVideoPosterView::MVVideoPosterView() {
    buildUI();
}

MVVideoPosterView::MVVideoPosterView(const ui::Rect& frame) : MVImageView(frame) {
    buildUI();
}

void MVVideoPosterView::buildUI() {
    spdlog::info("MVVideoPosterView buildUI");
    setUserInteractionEnabled(true);
    setContentMode(ui::ContentMode::ScaleAspectFill);
    setClipsToBounds(true);
    auto skin = QBSkin::sharedManager();
    playButton_ = ui::View::create<ui::Button>();
    auto normal = skin->imageForKey("icon_live_play_gray");
    playButton_->setImage(normal, ui::ControlStateNormal);
    playButton_->setImage(skin->imageForKey("icon_live_play_gray_hl"), ui::ControlStateHighlighted);
    // Without a picture there is no size to take, so the button keeps the bounds it had.
    if (normal)
        playButton_->setBounds(ui::Rect{{0, 0}, normal->size()});
    // Made before the view is shared, so the action knows the view through the button's own superview, which is
    // gone with the view.
    playButton_->addAction(
        [this](ui::Control& sender, const ui::Event*) {
            if (sender.superview().get() == this)
                onPlay();
        },
        ui::ControlEventTouchUpInside);
    addSubview(playButton_);
}

void MVVideoPosterView::layoutSubviews() {
    MVImageView::layoutSubviews();
    const ui::Rect bounds = this->bounds();
    // Moving only the centre leaves the size set in buildUI alone, whatever the size of the view.
    playButton_->setCenter(ui::Point{bounds.size.width / 2, bounds.size.height / 2});
}

void MVVideoPosterView::setVideoPath(const std::string& videoPath, const std::optional<std::string>& posterUrl) {
    videoUrl_ = videoPath;
    if (posterUrl) {
        // This view keeps the block, so a strong pointer inside it would be a cycle that never
        // frees the view.
        std::weak_ptr<MVVideoPosterView> weakSelf = sharedFrom(this);
        // Set before the address, so that even a load that ends at once finds its block. A failed
        // load is reported too, with a null picture.
        setCompletedBlock([weakSelf](bool loaded, const ui::ImageRef& image) {
            auto self = weakSelf.lock();
            if (self && self->videoPosterLoadedBlock_)
                self->videoPosterLoadedBlock_(loaded ? image : nullptr);
        });
        setImageUrl(posterUrl);
        return;
    }
    // A reused view: no earlier poster's load may report over the frame shown now.
    setCompletedBlock(nullptr);
    auto frame = QBLAsset::thumbVideoWithAssetPath(videoPath);
    setImage(frame);
    // This runs inside setVideoPath, so a block set only afterwards misses the local frame.
    if (videoPosterLoadedBlock_)
        videoPosterLoadedBlock_(frame);
}

ui::Rect MVVideoPosterView::preferredLocationMaxWidth(double maxWidth, const ui::ImageRef& image) {
    if (image) {
        const ui::Size size = image->size();
        // Only a strictly wider picture counts as landscape; a square one is laid out as portrait.
        // At a maxWidth of 300 a 1280 by 720 picture gets 300 by about 170, by the fixed ratio and
        // not by its own.
        if (size.width > size.height)
            return ui::Rect{0, 0, maxWidth, maxWidth * kAspect};
    }
    // A maxWidth of 300 gives the fixed 187 by 330, while 170 gives 170 by 300.
    if (maxWidth > kPortraitWidth)
        return ui::Rect{0, 0, kPortraitWidth, kPortraitHeight};
    return ui::Rect{0, 0, maxWidth, maxWidth / kAspect};
}

ui::Rect MVVideoPosterView::preferredLocationWithMaxWidth(double maxWidth) const {
    return preferredLocationMaxWidth(maxWidth, image());
}

double MVVideoPosterView::preferredHeightWithImage(const ui::ImageRef& image) {
    // Splits landscape from portrait as preferredLocationMaxWidth does, and a null picture counts
    // as portrait. The two heights are related by kAspect: 330 * 17 / 30 = 187.
    return image && image->size().width > image->size().height ? 187 : 330;
}

double MVVideoPosterView::preferedNaturalHeightWithWidth(double width) {
    return width * 3 / 4;
}

void MVVideoPosterView::onPlay() {
    // A copy, so the block below gets the address that was tapped even if something on the way
    // sets a new one.
    const std::string url = videoUrl_;
    if (!url.empty()) {
        auto screen = MVScreenRegistry::makeScreen(kPlaybackScreen, {{kPlaybackVideoUrlKey, url}});
        auto current = QBViewControllerUtils::currentViewController();
        auto navigation = current ? current->navigationController() : nullptr;
        if (screen && navigation) {
            screen->setHidesBottomBarWhenPushed(true);
            navigation->pushViewController(screen, true);
        }
    }
    // Called whether or not a screen was pushed, and with an empty string when no address has been
    // set.
    if (videoPlayBlock_)
        videoPlayBlock_(url);
}
