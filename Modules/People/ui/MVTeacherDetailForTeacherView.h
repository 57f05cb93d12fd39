/*
 * Declares a header view of fixed height and the interface through which it reports taps. The view
 * shares ownership of its child views but holds the delegate weakly, so whoever sets the delegate
 * must keep it alive. The fill call receives the delegate alone and no teacher model. prepare() is
 * private, so code that calls the public constructor directly cannot run it and should go through
 * detailView() instead.
 */
#pragma once

#include "PeopleUI/MVOnlineButton.h"

#include "Interface/ImageView/MVAvatarImageView.h"
#include "Interface/ImageView/MVImageView.h"
#include "Interface/ImageView/MVOnlineStatusView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <cstdint>
#include <memory>

// What the teacher's home tab does with the own header's taps. Each operation answers whether the delegate
// takes it; a tap the delegate does not take does nothing.
class MVTeacherDetailForTeacherViewDelegate {
public:
    virtual ~MVTeacherDetailForTeacherViewDelegate() = default;
    // The default bodies answer false, so a delegate overrides just the taps it wants and the rest
    // count as not taken.
    virtual bool crownClicked() { return false; }
    virtual bool avatarClicked() { return false; }
    virtual bool rateDetailClicked() { return false; }
    virtual bool followerClicked() { return false; }
    // This tap carries a value; the parameter name is commented out because the default body
    // ignores it.
    virtual bool onlineButtonClickedWithAction(int64_t /*action*/) { return false; }
};

// The signed-in teacher's own header: avatar, badge, online dot, title or its review state, teaching hours,
// rating, followers, photo count and the start/stop-taking-calls button. It holds no data: every fill reads
// the own profile and the account again.
class MVTeacherDetailForTeacherView : public ui::View {
public:
    // viewHeight() returns this without looking at the device, so the header is equally tall on
    // phone and iPad.
    static constexpr double kHeight = 320;
    static constexpr double kEnabledButtonWidth = 120;
    static constexpr double kDisabledButtonWidth = 240;

    static std::shared_ptr<MVTeacherDetailForTeacherView> detailView();
    static double viewHeight() { return kHeight; }

    MVTeacherDetailForTeacherView();

    void setViewWithDelegate(const std::shared_ptr<MVTeacherDetailForTeacherViewDelegate>& delegate);

    void onRateDetail(ui::Control& sender);
    void onFollower(ui::Control& sender);
    void onOnline(ui::Control& sender);
    void onAvatar();
    void onCrown();

    void layoutSubviews() override;

    // Null if no delegate was set or it is already gone; a non-null result keeps the delegate
    // alive while the caller holds it.
    std::shared_ptr<MVTeacherDetailForTeacherViewDelegate> delegate() const { return delegate_.lock(); }
    // These getters return a reference to the header's own pointer: callers can change the child
    // view but not swap it, and must copy the pointer if it is to outlive the header.
    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<MVImageView>& crownImageView() const { return crownImageView_; }
    const std::shared_ptr<ui::ImageView>& avatarMaskImageView() const { return avatarMaskImageView_; }
    const std::shared_ptr<MVOnlineStatusView>& statusView() const { return statusView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Button>& bnPhotoCount() const { return bnPhotoCount_; }
    const std::shared_ptr<ui::Label>& leftLabel() const { return leftLabel_; }
    const std::shared_ptr<ui::Label>& leftTitleLabel() const { return leftTitleLabel_; }
    const std::shared_ptr<ui::Label>& middleLabel() const { return middleLabel_; }
    const std::shared_ptr<ui::Label>& middleTitleLabel() const { return middleTitleLabel_; }
    const std::shared_ptr<ui::Label>& rightLabel() const { return rightLabel_; }
    const std::shared_ptr<ui::Label>& rightTitleLabel() const { return rightTitleLabel_; }
    const std::shared_ptr<MVOnlineButton>& onlineButton() const { return onlineButton_; }
    const std::shared_ptr<ui::Button>& rateButton() const { return rateButton_; }
    const std::shared_ptr<ui::Button>& followerButton() const { return followerButton_; }
    double onlineButtonWidth() const { return onlineButtonWidth_; }
    double titleMargin() const { return titleMargin_; }

private:
    void prepare();

    // Weak so that a delegate which owns this header does not form a cycle that keeps both alive.
    std::weak_ptr<MVTeacherDetailForTeacherViewDelegate> delegate_;
    // Starts at the enabled width, 120, so the getter has a usable value before the first fill.
    double onlineButtonWidth_ = kEnabledButtonWidth;
    double titleMargin_ = 0;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<MVImageView> crownImageView_;
    std::shared_ptr<ui::ImageView> avatarMaskImageView_;
    std::shared_ptr<MVOnlineStatusView> statusView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> bnPhotoCount_;
    std::shared_ptr<ui::Label> leftLabel_;
    std::shared_ptr<ui::Label> leftTitleLabel_;
    std::shared_ptr<ui::Label> middleLabel_;
    std::shared_ptr<ui::Label> middleTitleLabel_;
    std::shared_ptr<ui::Label> rightLabel_;
    std::shared_ptr<ui::Label> rightTitleLabel_;
    // Cover the rating and the followers figures: their taps.
    std::shared_ptr<ui::Button> rateButton_;
    std::shared_ptr<ui::Button> followerButton_;
    std::shared_ptr<MVOnlineButton> onlineButton_;
};
