#pragma once

#include "People/MVStudentModel.h"

#include "Interface/ImageView/MVAvatarImageView.h"
#include "Interface/ImageView/MVImageView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <memory>

// What the student page does with the header's taps. Each operation answers whether this delegate takes it: a
// tap the delegate does not take does nothing.
class MVStudentDetailViewDelegate {
public:
    virtual ~MVStudentDetailViewDelegate() = default;
    virtual bool avatarClicked() { return false; }
    virtual bool chatButtonClicked() { return false; }
    virtual bool followingButtonClicked() { return false; }
};

// The top of a student's page: background, avatar, the verified flag with its text, the photo count, the chat
// button and three figures (check-ins in a row, practice hours, teachers followed). It only draws what the page
// hands it and passes the taps on.
class MVStudentDetailView : public ui::View {
public:
    static constexpr double kHeight = 240;

    // A new header with its elements prepared; use this rather than the constructor.
    static std::shared_ptr<MVStudentDetailView> detailView();
    static double viewHeight() { return kHeight; }

    MVStudentDetailView();

    void setViewWithDelegate(const std::shared_ptr<MVStudentDetailViewDelegate>& delegate,
                             const std::shared_ptr<MVStudentModel>& student);

    void onChat(ui::Control& sender);
    void onRight(ui::Control& sender);
    void onAvatar();

    void layoutSubviews() override;

    std::shared_ptr<MVStudentDetailViewDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<MVStudentModel>& student() const { return student_; }

    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::ImageView>& avatarMaskImageView() const { return avatarMaskImageView_; }
    const std::shared_ptr<MVImageView>& signedFlagImageView() const { return signedFlagImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Button>& bnPhotoCount() const { return bnPhotoCount_; }
    const std::shared_ptr<ui::Button>& bnChat() const { return bnChat_; }
    const std::shared_ptr<ui::Label>& leftLabel() const { return leftLabel_; }
    const std::shared_ptr<ui::Label>& midLabel() const { return midLabel_; }
    const std::shared_ptr<ui::Label>& rightLabel() const { return rightLabel_; }
    const std::shared_ptr<ui::Label>& leftTitleLabel() const { return leftTitleLabel_; }
    const std::shared_ptr<ui::Label>& midTitleLabel() const { return midTitleLabel_; }
    const std::shared_ptr<ui::Label>& rightTitleLabel() const { return rightTitleLabel_; }
    const std::shared_ptr<ui::Button>& bnRight() const { return bnRight_; }

private:
    void prepare();

    std::weak_ptr<MVStudentDetailViewDelegate> delegate_;
    std::shared_ptr<MVStudentModel> student_;

    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::ImageView> avatarMaskImageView_;
    std::shared_ptr<MVImageView> signedFlagImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Button> bnPhotoCount_;
    std::shared_ptr<ui::Button> bnChat_;
    std::shared_ptr<ui::Label> leftLabel_;
    std::shared_ptr<ui::Label> midLabel_;
    std::shared_ptr<ui::Label> rightLabel_;
    std::shared_ptr<ui::Label> leftTitleLabel_;
    std::shared_ptr<ui::Label> midTitleLabel_;
    std::shared_ptr<ui::Label> rightTitleLabel_;
    // Covers the right figure and its caption.
    std::shared_ptr<ui::Button> bnRight_;
};
