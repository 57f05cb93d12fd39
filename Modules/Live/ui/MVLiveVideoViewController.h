#pragma once

#include "Interface/Base/MVViewController.h"
#include "Interface/ImageView/MVImageView.h"

#include "ui/Geometry.h"
#include "ui/ImageView.h"
#include "ui/Layer.h"
#include "ui/LayoutConstraint.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The bottom layer of a live room: the full-screen view the stream or the camera preview draws in, and the
// whiteboard picture. While a picture is shown the video shrinks into a white-framed thumbnail in the top-left
// corner, cropped to a band of the thumbnail's long side; in landscape the video turns a quarter. The video view
// keeps the size it had when attached: every later change is its transform, its layer mask and its border.
// Main run loop only.
class MVLiveVideoViewController : public MVViewController {
public:
    static constexpr const char* kClassName = "MVLiveVideoViewController";
    static constexpr double kAnimationDuration = 0.3;
    static constexpr double kFrameWidth = 2;
    // The thumbnail's place in portrait, and in landscape (or before the orientation is known).
    static constexpr ui::Rect kPortraitThumbnail{15, 64, 93, 130};
    static constexpr ui::Rect kLandscapeThumbnail{20, 70, 130, 93};

    void viewDidLoad() override;
    // Only the video's transform: none of the base screen's bar styling.
    void viewWillAppear(bool animated) override;
    void viewWillTransitionToSize(ui::Size size, ui::TransitionCoordinator& coordinator) override;
    bool shouldAutorotate() const override { return false; }

    // A child screen of the parent, its view at the back of the superview with its four edges pinned; the video
    // takes the main screen's present size.
    void addViewControllerToParentViewController(const std::shared_ptr<ui::ViewController>& parent,
                                                 const std::shared_ptr<ui::View>& superview);
    // A non-empty address shows that picture and shrinks the video; an empty or missing one takes it away.
    void setWhiteBoardImageWithUrl(const std::optional<std::string>& url);

    // ---- the geometry, from the status bar's orientation

    ui::Rect thumbnailRect() const;
    ui::AffineTransform transformForVideo() const;
    // Moves the video's centre onto the rectangle's centre and scales it so its short side fits the rectangle.
    ui::AffineTransform transformForThumbnailVideo(const ui::Rect& rect, ui::Size originSize) const;
    double scaleForThumbnail(ui::Size size) const;
    // NO crops the video to the band the thumbnail shows and draws its two edge lines; YES undoes both.
    void modifyVideoSizeFullScreen(bool fullScreen);
    // A white 2-point line between the points, in the coordinates of the layer it is added to.
    std::shared_ptr<ui::Layer> linePointA(ui::Point pointA, ui::Point pointB) const;

    // ---- properties

    const std::shared_ptr<MVImageView>& whiteBoardImageView() const { return whiteBoardImageView_; }
    const std::shared_ptr<ui::ImageView>& videoView() const { return videoView_; }
    const std::shared_ptr<ui::LayoutConstraint>& videoWidthCt() const { return videoWidthCt_; }
    const std::shared_ptr<ui::LayoutConstraint>& videoHeightCt() const { return videoHeightCt_; }
    bool showWhiteBoardImage() const { return showWhiteBoardImage_; }
    const std::function<void()>& videoZoomCompleteBlock() const { return videoZoomCompleteBlock_; }
    void setVideoZoomCompleteBlock(std::function<void()> block) { videoZoomCompleteBlock_ = std::move(block); }
    // The band's edge lines while the video is a thumbnail.
    const std::shared_ptr<ui::Layer>& topLineLayer() const { return topLineLayer_; }
    const std::shared_ptr<ui::Layer>& bottomLineLayer() const { return bottomLineLayer_; }

private:
    void buildViews();

    std::shared_ptr<MVImageView> whiteBoardImageView_;
    std::shared_ptr<ui::ImageView> videoView_;
    std::shared_ptr<ui::LayoutConstraint> videoWidthCt_;
    std::shared_ptr<ui::LayoutConstraint> videoHeightCt_;
    std::shared_ptr<ui::Layer> topLineLayer_;
    std::shared_ptr<ui::Layer> bottomLineLayer_;
    std::function<void()> videoZoomCompleteBlock_;
    bool showWhiteBoardImage_ = false;
};
