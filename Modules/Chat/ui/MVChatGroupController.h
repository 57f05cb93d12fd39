#pragma once

#include "ChatUI/MVChatBaseController.h"

#include "ChatGroup/MVSelectReplyControllerDelegate.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A chat group's conversation: sender names and the owner mark, three ways to mention a member, and the
// group-information button while I am a member.
class MVChatGroupController : public MVChatBaseController, public MVSelectReplyControllerDelegate {
public:
    // What the screen knows of the group: the stored detail, overlaid with what the opener passed.
    struct Group {
        int64_t dialogId = 0;
        std::string name;
        int64_t createrId = 0;
    };
    // Whether I am a member of the group; until the group manager answers, a screen counts me as one.
    using MembershipCheck = std::function<bool(int64_t dialogId)>;
    static void setMembershipCheck(MembershipCheck check);
    static bool isChatGroupMemberWithDialogId(int64_t dialogId);

    // The opener's group: the service's form ("dialogid", "uid" the creator, "name", ...), a stored model's
    // form ("dialogId", "createrId") or the id alone under "dialog_id".
    explicit MVChatGroupController(const nlohmann::json& groupBase);
    ~MVChatGroupController() override;

    const Group& chatGroupDetail() const { return chatGroupDetail_; }
    const std::shared_ptr<ui::Button>& bnGroup() const { return bnGroup_; }
    const std::vector<std::shared_ptr<MVUserModel>>& atUsers() const { return atUsers_; }

    std::shared_ptr<MVChatSessionBase> chatSessionFromManager() override;
    int64_t chatId() const override { return chatGroupDetail_.dialogId; }
    int64_t chatType() const override;
    std::shared_ptr<MVUserModel> peerUserWithMessage(const MVChatMessage& message) override;
    bool isGroupOwnerWithMessage(const MVChatMessage& message) const override;
    bool showUserName() const override { return true; }
    void sendText(const std::string& text, const std::shared_ptr<MVChatSessionBase>& session) override;
    void sendVoiceWithLocalUrl(const std::string& localUrl, int64_t duration,
                               const std::shared_ptr<MVChatSessionBase>& session) override;
    void sendImagesWithAssetArray(const MVChatSessionBase::Assets& assets, MVChatSessionBase::Completion completion,
                                  const std::shared_ptr<MVChatSessionBase>& session) override;
    void inputedAtWithinputBarView(MVChatInputBarView& bar) override;

    // The member picker's answers. A person without a name of their own is no mention: nothing to write.
    void controllerSelectedUser(const std::shared_ptr<MVUserModel>& user) override;
    void cancelClickedWithController() override;
    std::shared_ptr<ui::ViewController> picker() const { return picker_.lock(); }

    void avatarLongPressAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVUserModel>& user) override;
    void atUserAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVUserModel>& user) override;
    void atUser(const std::shared_ptr<MVUserModel>& user);
    void onDetail();
    void chatGroupUpdated(int64_t dialogId);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void updateGroupButton();
    void dismissPicker();

    Group chatGroupDetail_;
    std::shared_ptr<ui::Button> bnGroup_;
    std::vector<std::shared_ptr<MVUserModel>> atUsers_;
    std::weak_ptr<ui::ViewController> picker_;
    platform::NotificationToken groupToken_;
};
