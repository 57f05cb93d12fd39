/*
 * Lets the user pick a movie from the photo library, shows its poster and offers to delete it. The
 * picked path is the single state: when it is empty the add button shows, otherwise the poster and
 * the delete button do. Picking, deleting and setting a path from outside all go through
 * setVideoPath, which updates the views and starts the poster. Only the picker and the delete
 * button also call the owner's blocks, so setting a path in code does not report back as a user's
 * choice.
 */
#include "MediaUI/MVVideoPickerView.h"

#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Skin/QBSkin.h"
#include "MediaUI/MVMediaStyle.h"

#include "ui/Color.h"
#include "ui/Control.h"
#include "ui/Font.h"
#include "ui/Text.h"

#include "platform/SharedFrom.h"

#include <spdlog/spdlog.h>

#include <string_view>
#include <utility>

namespace {

// The picker hands a movie over as a file address; the rest of the application works with plain paths.
std::string filePathOfAddress(const std::string& address) {
    constexpr std::string_view kScheme = "file://";
    if (address.starts_with(kScheme))
        return address.substr(kScheme.size());
    return address;
}

} // namespace

// Creation takes two steps because build needs a shared pointer to the view, which does not exist
// yet inside the constructor. A view made without build has no subviews, and its other methods
// rely on them.
std::shared_ptr<MVVideoPickerView> MVVideoPickerView::make(const ui::Rect& frame) {
    auto view = std::make_shared<MVVideoPickerView>(frame);
    view->build();
    return view;
}

MVVideoPickerView::MVVideoPickerView(const ui::Rect& frame) : ui::View(frame) {}

void MVVideoPickerView::build() {
    // The view owns the buttons and the buttons own their actions, so a strong pointer in an
    // action would keep the view alive for good.
    std::weak_ptr<MVVideoPickerView> weak = sharedFrom(this);
    posterView_ = std::make_shared<MVVideoPosterView>(ui::Rect{});

    deleteButton_ = std::make_shared<ui::Button>();
    deleteButton_->setImage(skinImage(kDeleteImage), ui::ControlStateNormal);
    deleteButton_->setImage(skinImage(kDeleteImage), ui::ControlStateHighlighted);
    deleteButton_->sizeToFit();
    deleteButton_->addAction(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onVideoDelete();
        },
        ui::ControlEventTouchUpInside);

    addVideoLabel_ = std::make_shared<ui::Label>();
    addVideoLabel_->setText(kAddVideoText);
    addVideoLabel_->setTextColor(MVMediaStyle::kAddVideoTitle);
    addVideoLabel_->setFont(ui::Font::systemFontOfSize(12));
    addVideoLabel_->setTextAlignment(ui::TextAlignment::Center);

    addButton_ = std::make_shared<ui::Button>();
    addButton_->setImage(skinImage(kAddImage), ui::ControlStateNormal);
    addButton_->setImage(skinImage(kAddImage), ui::ControlStateHighlighted);
    // The size set here is kept: layoutSubviews reads it back from the frame and only moves the
    // button.
    addButton_->sizeToFit();
    // As a subview of the button, the label is hidden along with it.
    addButton_->addSubview(addVideoLabel_);
    addButton_->addAction(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onAddVideo();
        },
        ui::ControlEventTouchUpInside);

    addSubview(posterView_);
    addSubview(addButton_);
    addSubview(deleteButton_);
    // Starts in the empty state. It must follow the creation of the three views, which
    // setPickedVideoPath uses without checks.
    setVideoPath(std::nullopt, std::nullopt);
    setAutoresizingMask(ui::AutoresizingNone);
}

void MVVideoPickerView::setPickedVideoPath(const std::string& path) {
    pickedVideoPath_ = path;
    const bool hasVideo = !path.empty();
    posterView_->setHidden(!hasVideo);
    addButton_->setHidden(hasVideo);
    deleteButton_->setHidden(!hasVideo);
}

void MVVideoPickerView::setVideoPath(const std::optional<std::string>& path,
                                     const std::optional<std::string>& posterUrl) {
    // A missing path and an empty one mean the same: the poster is hidden and not given a new
    // path.
    setPickedVideoPath(path.value_or(""));
    if (pickedVideoPath_.empty())
        return;
    std::weak_ptr<MVVideoPickerView> weak = sharedFrom(this);
    // Set before the path, so a poster that is ready at once is still reported. The owner's block
    // is looked up when the poster arrives, so it can be set after this call.
    posterView_->setVideoPosterLoadedBlock([weak](const ui::ImageRef& poster) {
        auto self = weak.lock();
        if (self && self->posterLoadedBlock_)
            self->posterLoadedBlock_(poster);
    });
    posterView_->setVideoPath(pickedVideoPath_, posterUrl);
}

ui::Rect MVVideoPickerView::preferredLocationWithMaxWidth(double maxWidth) const {
    // The poster is measured in the width left between the insets, and the insets are then added
    // back on both sides.
    const ui::Rect poster = posterView_->preferredLocationWithMaxWidth(maxWidth - 2 * kInset);
    return {0, 0, poster.size.width + 2 * kInset, poster.size.height + 2 * kInset};
}

void MVVideoPickerView::layoutSubviews() {
    ui::View::layoutSubviews();
    const ui::Rect b = bounds();
    const ui::Rect preferred = posterView_->preferredLocationWithMaxWidth(b.size.width - 2 * kInset);
    posterView_->setFrame({kInset, kInset, preferred.size.width, preferred.size.height});
    spdlog::debug("posterView {}", preferred.size.width);
    const ui::Rect poster = posterView_->frame();
    const ui::Size del = deleteButton_->frame().size;
    // The delete button overlaps the poster's top right corner by 5 points each way. With the
    // poster's right edge at 210 and its top at 30, a 20 by 20 button goes to (205, 15) and ends
    // at y = 35.
    deleteButton_->setFrame(
        {poster.origin.x + poster.size.width - 5, poster.origin.y - del.height + 5, del.width, del.height});
    const ui::Size add = addButton_->frame().size;
    addButton_->setFrame({b.origin.x + kInset, b.origin.y, add.width, add.height});
    // In the button's own coordinates, this is its bottom 20 points: a button 80 high puts the
    // label at y = 60.
    addVideoLabel_->setFrame({0, add.height - 20, add.width, 20});
}

void MVVideoPickerView::onAddVideo() {
    auto picker = std::make_shared<platform::ImagePickerController>();
    picker->setSourceType(platform::ImagePickerSourceType::PhotoLibrary);
    picker->setMediaTypes({platform::kImagePickerMediaTypeMovie});
    picker->setAllowsEditing(false);
    picker->setVideoQuality(platform::ImagePickerQualityType::IFrame960x540);
    picker->setDelegate(sharedFrom(this));
    if (auto top = QBViewControllerUtils::topViewController())
        top->presentViewController(picker, true);
}

void MVVideoPickerView::imagePickerControllerDidFinishPickingMediaWithInfo(platform::ImagePickerController&,
                                                                           const platform::ImagePickerInfo& info) {
    spdlog::info("info: {} {}", info.mediaType, info.mediaURL.value_or(""));
    // Anything but a movie with an address leaves the current video as it is; the picker is
    // dismissed either way.
    if (info.mediaType == platform::kImagePickerMediaTypeMovie && info.mediaURL && !info.mediaURL->empty()) {
        const std::string path = filePathOfAddress(*info.mediaURL);
        // The view is updated before the block runs, so the owner already finds the new video in
        // place.
        setVideoPath(path, std::nullopt);
        if (videoPickedBlock_)
            videoPickedBlock_(path);
    }
    if (auto top = QBViewControllerUtils::topViewController())
        top->dismissViewControllerAnimated(true);
}

void MVVideoPickerView::imagePickerControllerDidCancel(platform::ImagePickerController&) {
    if (auto top = QBViewControllerUtils::topViewController())
        top->dismissViewControllerAnimated(true);
}

void MVVideoPickerView::onVideoDelete() {
    // Cleared before the owner is told, so the block sees the empty state and may set another
    // video at once.
    setVideoPath(std::nullopt, std::nullopt);
    if (videoDeletedBlock_)
        videoDeletedBlock_();
}
