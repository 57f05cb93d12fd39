#pragma once

#include "ChatGroup/MVChatGroupBriefModel.h"

#include "Interface/Base/MVStaticTableViewController.h"
#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <cstdint>
#include <memory>

// One group shown to anybody by its dialog id: avatar, name, member count and introduction, and one button at the
// foot that asks to join for an outsider and enters the group chat for a member. Loads once, when its view loads;
// the membership the service reports is written into the group manager. Main run loop only.
class MVChatGroupBriefController : public MVStaticTableViewController {
public:
    static constexpr const char* kClassName = "MVChatGroupBriefController";
    static constexpr double kButtonHeight = 50;
    static constexpr double kAvatarSide = 60;

    explicit MVChatGroupBriefController(int64_t dialogId);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    int64_t dialogId() const { return dialogId_; }
    const std::shared_ptr<MVChatGroupBriefModel>& chatGroupBrief() const { return chatGroupBrief_; }

    // The button and its line for the membership of the moment (no brief yet: an outsider's).
    void refreshButton();
    void onJoin();

    std::shared_ptr<QBTableViewCell> groupHeadCell() const { return groupHeadCell_.lock(); }
    std::shared_ptr<QBTableViewCell> groupSignCell() const { return groupSignCell_.lock(); }
    std::shared_ptr<MVAvatarImageView> avatarImageView() const { return avatarImageView_.lock(); }
    std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_.lock(); }
    std::shared_ptr<ui::Label> numLabel() const { return numLabel_.lock(); }
    std::shared_ptr<ui::Label> signLabel() const { return signLabel_.lock(); }
    std::shared_ptr<ui::Button> bnJoin() const { return bnJoin_.lock(); }
    std::shared_ptr<ui::View> lineView() const { return lineView_.lock(); }

private:
    void buildTableView();
    void buildButton();
    void loadBrief();
    void showBrief(const std::shared_ptr<MVChatGroupBriefModel>& brief, int64_t askedBy);

    int64_t dialogId_ = 0;
    std::shared_ptr<MVChatGroupBriefModel> chatGroupBrief_;
    std::weak_ptr<QBTableViewCell> groupHeadCell_;
    std::weak_ptr<QBTableViewCell> groupSignCell_;
    std::weak_ptr<MVAvatarImageView> avatarImageView_;
    std::weak_ptr<ui::Label> nameLabel_;
    std::weak_ptr<ui::Label> numLabel_;
    std::weak_ptr<ui::Label> signLabel_;
    std::weak_ptr<ui::Button> bnJoin_;
    std::weak_ptr<ui::View> lineView_;
};
