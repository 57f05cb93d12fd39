/*
 * Declares a reusable grid tile that shows a photo given as an image or as an address, with
 * optional marks on top. The grid sets the content and the avatar flag and handles taps, while the
 * tile only displays them.
 */
#pragma once

#include "Interface/ImageView/MVImageView.h"

#include "ui/Button.h"
#include "ui/CollectionViewCell.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <memory>
#include <optional>
#include <string>

// A photo of a user's album: the picture, the avatar tip over its foot, and a select button for choosing mode
// that leaves taps to the grid.
class MVPhotoCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kAvatarTipText = "编辑头像";
    static constexpr double kTipHeight = 20;
    static constexpr double kSelectSide = 30;

    MVPhotoCell();

    const std::shared_ptr<MVImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::View>& avatarTipView() const { return avatarTipView_; }
    const std::shared_ptr<ui::Label>& avatarTipLabel() const { return avatarTipLabel_; }
    const std::shared_ptr<ui::Button>& bnSelect() const { return bnSelect_; }

    // Returns what setImage was last given; a picture loaded through setUrl is not reflected here.
    const ui::ImageRef& image() const { return image_; }
    void setImage(ui::ImageRef image);
    const std::optional<std::string>& url() const { return url_; }
    // Passing nullopt after a real address clears the picture.
    void setUrl(const std::optional<std::string>& url);
    bool isAvatar() const { return isAvatar_; }
    void setIsAvatar(bool isAvatar);

    void layoutSubviews() override;

private:
    std::shared_ptr<MVImageView> imageView_;
    std::shared_ptr<ui::View> avatarTipView_;
    std::shared_ptr<ui::Label> avatarTipLabel_;
    std::shared_ptr<ui::Button> bnSelect_;
    ui::ImageRef image_;
    std::optional<std::string> url_;
    // Mirrors the visibility of the tip band; setIsAvatar changes both together.
    bool isAvatar_ = false;
};
