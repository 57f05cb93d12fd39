#pragma once

#include "Interface/ImageView/MVImageView.h"
#include "ui/GestureRecognizer.h"
#include "ui/LayoutConstraint.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A person's round picture with up to three overlays: a flag band across the bottom of the circle (clipped by
// it), a hat rising above the top and an online-status dot on the lower right of the rim. The hat and the dot
// live in the avatar's superview, so the avatar must be in one before either is first set.
class MVAvatarImageView : public MVImageView {
public:
    static constexpr const char* kDefaultHead = "user_default_head";
    static constexpr double kJackHeightRatio = 0.24285714; // 17 / 70 of the width
    static constexpr double kHatAnchorRatio = 0.875;       // the hat's foot lies an eighth below the top
    static constexpr double kHatHeightRatio = 0.41379312;  // 12 / 29 of the width
    static constexpr double kStatusSide = 12;

    MVAvatarImageView();
    explicit MVAvatarImageView(const ui::Rect& frame);

    const std::optional<std::string>& avatarUrl() const { return avatarUrl_; }
    void setAvatarUrl(const std::optional<std::string>& url);
    void setJackUrl(const std::optional<std::string>& url);
    void setHatUrl(const std::optional<std::string>& url);
    // 0 no dot; 1 online, 2 busy, 3 offline; any other value shows the dot with the image it had.
    void setStatus(int64_t status);
    int64_t status() const { return status_; }

    // Hides or shows the overlays with the avatar; showing brings back only overlays that are in use.
    void setHidden(bool hidden) override;
    void layoutSubviews() override;
    // The hat and the dot are placed by their superview's layout, which must run again when the avatar moves.
    void setFrame(const ui::Rect& frame) override;
    void setBounds(const ui::Rect& bounds) override;
    void setCenter(ui::Point center) override;

    // The avatar takes touches and calls the action on a tap.
    void addTarget(ui::GestureRecognizer::Action action);
    template <class T> void addTarget(const std::shared_ptr<T>& target, void (T::*action)(ui::GestureRecognizer&)) {
        auto tap = prepareTap();
        tap->addTarget(target, action);
    }

    // The centre offset of the dot from the avatar's centre, on both axes: the circle's point at 45 degrees.
    static double statusOffset(double width);

    const std::shared_ptr<MVImageView>& jackImageView() const { return jackImageView_; }
    const std::shared_ptr<MVImageView>& hatImageView() const { return hatImageView_; }
    const std::shared_ptr<ui::View>& hatPlaceholderView() const { return hatPlaceholderView_; }
    const std::shared_ptr<ui::ImageView>& statusImageView() const { return statusImageView_; }
    const ui::LayoutConstraintRef& statusImageViewCenterXCt() const { return statusImageViewCenterXCt_; }
    const ui::LayoutConstraintRef& statusImageViewCenterYCt() const { return statusImageViewCenterYCt_; }

private:
    void buildUI();
    void overlaysFollow();
    std::shared_ptr<ui::TapGestureRecognizer> prepareTap();
    std::shared_ptr<MVImageView> makeJack();
    std::shared_ptr<MVImageView> makeHat();
    std::shared_ptr<ui::ImageView> makeStatusDot();
    // Shows or hides one overlay with its address.
    static void setOverlayUrl(const std::shared_ptr<MVImageView>& overlay, const std::optional<std::string>& url);
    static bool isInUse(const std::shared_ptr<MVImageView>& overlay);

    std::optional<std::string> avatarUrl_;
    int64_t status_ = 0;
    std::shared_ptr<MVImageView> jackImageView_;
    std::shared_ptr<MVImageView> hatImageView_;
    std::shared_ptr<ui::View> hatPlaceholderView_;
    std::shared_ptr<ui::ImageView> statusImageView_;
    ui::LayoutConstraintRef statusImageViewCenterXCt_;
    ui::LayoutConstraintRef statusImageViewCenterYCt_;
};

using MVAvatarImageViewRef = std::shared_ptr<MVAvatarImageView>;
