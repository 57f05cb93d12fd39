#pragma once

#include "People/MVUserModel.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Label.h"

#include <memory>
#include <string>

// What a transfer card says when tapped: who sent how much, and where the money went.
class MVTransferDetailController : public MVViewController {
public:
    static constexpr const char* kClassName = "MVTransferDetailController";
    static constexpr double kAvatarSize = 60;

    // The sender, the amount as the card carries it (shown unchanged) and whether the signed-in user sent it.
    MVTransferDetailController(std::shared_ptr<MVUserModel> user, std::string amount, bool isSend);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& amountLabel() const { return amountLabel_; }
    const std::shared_ptr<ui::Label>& detailLabel() const { return detailLabel_; }
    const std::shared_ptr<MVUserModel>& user() const { return user_; }
    const std::string& amount() const { return amount_; }
    bool isSend() const { return isSend_; }

private:
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> amountLabel_;
    std::shared_ptr<ui::Label> detailLabel_;
    std::shared_ptr<MVUserModel> user_;
    std::string amount_;
    bool isSend_ = false;
};
