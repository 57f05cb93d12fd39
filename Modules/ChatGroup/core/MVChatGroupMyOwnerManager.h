#pragma once

#include "ChatGroup/MVChatGroupListModel.h"

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <string>

// "MVChatGroupMyOwnerManagerUpdatedNotification": the owned groups changed (a page, a created group, an account
// change); no object.
inline constexpr char kMVChatGroupMyOwnerManagerUpdatedNotification[] = "MVChatGroupMyOwnerManagerUpdatedNotification";

// The groups the signed-in account created ("im/group/create/ext" with its own id), saved per account (the file
// "MVChatGroupMyOwnerManager" followed by the account id). A group the account creates goes in front at once; the
// screen that shows the list fetches its pages, the manager never does on its own. Main run loop only.
class MVChatGroupMyOwnerManager
    : public QBModelOf<MVChatGroupMyOwnerManager, MVChatGroupListModel, "MVChatGroupMyOwnerManager"> {
public:
    using MetaHooks = QBAccountSaveKey<MVChatGroupListModel::MetaHooks>;

    // Made on first use from the signed-in account's file.
    static std::shared_ptr<MVChatGroupMyOwnerManager> sharedManager();

    void init() override;
    // Tells the delegates, saves and posts the updated notification.
    void handleListUpdate() override;
    // The object is the new group's MVChatGroupDetailModel.
    void chatGroupCreated(const platform::Notification& notification);
    // A page asked for one account never lands in another's list: a reply that comes after an account change
    // fails as cancelled.
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;

protected:
    std::string listPath() const override { return "im/group/create/ext"; }
    void addListParameters(nlohmann::json& parameters) const override;
    // An account change swaps in that account's list, which the observers hear of twice.
    void accountDataDidReload() override;

private:
    void postUpdated();

    platform::NotificationToken createdToken_;
    uint64_t generation_ = 0;
};
