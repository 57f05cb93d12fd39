#pragma once

#include "People/MVTeacherModel.h"

#include "Interface/ImageView/MVAvatarImageView.h"
#include "Interface/ImageView/MVImageView.h"
#include "Interface/ImageView/MVOnlineStatusView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <memory>

inline constexpr char kGlobalNotificationFollowStatusUpdate[] = "GlobalNotificationFollowStatusUpdate";

// What the teacher page does with the header's taps. Each operation answers whether this delegate takes it: a
// tap the delegate does not take does nothing.
class MVTeacherDetailViewDelegate {
public:
    virtual ~MVTeacherDetailViewDelegate() = default;
    virtual bool crownClicked() { return false; }
    virtual bool avatarClicked() { return false; }
    virtual bool chatButtonClicked() { return false; }
    virtual bool followAction() { return false; }
    virtual bool unFollowAction() { return false; }
    virtual bool enterFollowerPage() { return false; }
};

// The top of the teacher page that students see: background, avatar with its status mark, the hat or a
// promotional colour bar, the title, three figures, the photo count, and the follow and chat buttons. It draws
// only what the page hands it; following is the one thing it does by itself (at once, undone on failure).
class MVTeacherDetailView : public ui::View {
public:
    static constexpr double kPhoneHeight = 260;
    static constexpr double kPadHeight = 300;

    // A new header with its elements prepared; use this rather than the constructor.
    static std::shared_ptr<MVTeacherDetailView> detailView();
    static double viewHeight();

    MVTeacherDetailView();

    void setViewWithDelegate(const std::shared_ptr<MVTeacherDetailViewDelegate>& delegate,
                             const std::shared_ptr<MVTeacherModel>& teacher);

    void onFollow(ui::Control& sender);
    void onChat(ui::Control& sender);
    void onFollowerPage(ui::Control& sender);
    void onAvatar();
    void onCrown();

    void layoutSubviews() override;

    std::shared_ptr<MVTeacherDetailViewDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<MVTeacherModel>& teacher() const { return teacher_; }

    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::ImageView>& avatarMaskImageView() const { return avatarMaskImageView_; }
    const std::shared_ptr<MVImageView>& crownImageView() const { return crownImageView_; }
    const std::shared_ptr<MVOnlineStatusView>& statusView() const { return statusView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& priceLabel() const { return priceLabel_; }
    const std::shared_ptr<ui::Label>& priceTitleLabel() const { return priceTitleLabel_; }
    const std::shared_ptr<ui::Label>& followerLabel() const { return followerLabel_; }
    const std::shared_ptr<ui::Label>& followerTitleLabel() const { return followerTitleLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& timeTitleLabel() const { return timeTitleLabel_; }
    const std::shared_ptr<ui::Button>& bnPhotoCount() const { return bnPhotoCount_; }
    const std::shared_ptr<ui::Button>& colorBarButton() const { return colorBarButton_; }
    const std::shared_ptr<ui::Button>& followButton() const { return followButton_; }
    const std::shared_ptr<ui::Button>& chatButton() const { return chatButton_; }
    const std::shared_ptr<ui::Button>& followerButton() const { return followerButton_; }
    double titleInset() const { return titleInset_; }
    double captionBottomGap() const { return captionBottomGap_; }

private:
    void prepare();
    void showFollowerCount();
    // Posts the follow state the button shows.
    static void postFollowStatus(bool following);
    void followFinished(bool following, bool succeeded, const std::string& message);

    std::weak_ptr<MVTeacherDetailViewDelegate> delegate_;
    std::shared_ptr<MVTeacherModel> teacher_;
    double titleInset_ = 0;
    double captionBottomGap_ = 0;

    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::ImageView> avatarMaskImageView_;
    std::shared_ptr<MVImageView> crownImageView_;
    std::shared_ptr<MVOnlineStatusView> statusView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> priceLabel_;
    std::shared_ptr<ui::Label> priceTitleLabel_;
    std::shared_ptr<ui::Label> followerLabel_;
    std::shared_ptr<ui::Label> followerTitleLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> timeTitleLabel_;
    std::shared_ptr<ui::Button> bnPhotoCount_;
    std::shared_ptr<ui::Button> colorBarButton_;
    std::shared_ptr<ui::Button> followButton_;
    std::shared_ptr<ui::Button> chatButton_;
    // Covers the followers figure and its caption: the tap that opens the follower page.
    std::shared_ptr<ui::Button> followerButton_;
};
