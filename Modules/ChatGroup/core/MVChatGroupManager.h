#pragma once

#include "ChatGroup/MVChatGroupAskModel.h"
#include "ChatGroup/MVChatGroupBriefModel.h"
#include "ChatGroup/MVChatGroupDetailModel.h"
#include "ChatGroup/MVChatGroupNotifications.h"
#include "ChatGroup/MVChatGroupRequest.h"

#include "Chat/MVChatMessage.h"

#include "Base/QBModel.h"
#include "platform/NotificationCenter.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// "MVChatGroupManagerChatGroupUpdatedNotification" (kMVChatGroupManagerChatGroupUpdatedNotification) is the chat
// core's: its object is the group's MVChatGroupDetailSummary, which every observer reads; the whole detail is
// getChatGroupDetailWithDialogId of its dialog id.

// The signed-in account's chat groups: memberships and pending join requests (the file "MVChatGroupManager"
// followed by the account id), and a detail of every group met, one object per dialog id from memory and one file
// per group ("MVChatGroupDetailModel_<account>_<dialog id>"). Applies the group control messages of the chat sync,
// fetches groups it has not met lazily, once at a time per group, and counts the join requests for the chat badge.
// Every account change resets it and reads the new account's file; a reply to a request sent for an earlier
// account changes nothing here (its callback gets a failure). Main run loop only.
class MVChatGroupManager : public QBModelOf<MVChatGroupManager, QBModel, "MVChatGroupManager"> {
public:
    using MetaHooks = QBAccountSaveKey<QBModel::MetaHooks>;
    using Done = MVChatGroupRequest::Done;
    using Failure = MVChatGroupRequest::Failure;
    using DetailSuccess = MVChatGroupRequest::DetailSuccess;
    using DetailFailure = MVChatGroupRequest::DetailFailure;
    using ImageSuccess = MVChatGroupRequest::ImageSuccess;

    std::vector<int64_t> chatGroupDialogIds;
    std::vector<std::shared_ptr<MVChatGroupAskModel>> chatGroupAskList;

    // Made on first use from the signed-in account's file.
    static std::shared_ptr<MVChatGroupManager> sharedManager();
    // Connects the chat core's group hooks (control messages, memberships, details, the badge's count, older data)
    // to the shared manager, whichever it is when a hook runs.
    static void installChatHooks();

    static void describeProperties(QBPropertyTable<MVChatGroupManager>& table);
    void init() override;
    // Also the reset of an account change: the details in memory and the fetches under way are forgotten.
    void setDefaultValues() override;

    bool isChatGroupMemberWithDialogId(int64_t dialogId) const;
    // Never empty-handed: the stored detail, else a blank one for the id that a lazy fetch fills in. A detail without
    // its group number is fetched again when asked for, at most once a minute; it is never saved. Dialog id 0 has
    // a blank detail that is never kept, saved or fetched.
    std::shared_ptr<MVChatGroupDetailModel> getChatGroupDetailWithDialogId(int64_t dialogId);
    // Saves the manager; posts nothing (the callers do).
    void setChatGroupMembershipWithDialogId(int64_t dialogId, bool isMember);

    // Success gets the fetched detail, merged into the held one; when the service took a change of the group after
    // the request left, the reply may be older than it and success gets the held detail unchanged instead.
    void updateChatGroupDetailWithDialogId(int64_t dialogId, DetailSuccess success, DetailFailure failure);
    void quitChatGroupMemberWithDialogId(int64_t dialogId, Done success, Failure failure);
    void setQuietWithDialogId(int64_t dialogId, bool isQuiet, Done success, Failure failure);
    void deleteChatGroupMemberWithDialogId(int64_t dialogId, int64_t userId, Done success, Failure failure);
    // By position in chatGroupAskList; a position outside it fails with no message and sends nothing.
    void acceptAskWithIndex(int64_t index, Done success, Failure failure);
    void ignoreAskWithIndex(int64_t index, Done success, Failure failure);
    void changeChatGroupNameWithDialogId(int64_t dialogId, const std::string& name, Done success, Failure failure);
    void changeChatGroupSignWithDialogId(int64_t dialogId, const std::string& sign, Done success, Failure failure);
    void changeChatGroupAvatarWithDialogId(int64_t dialogId, const ui::ImageRef& image, ImageSuccess success,
                                           Failure failure);
    void createChatGroupWithName(const std::string& name, const std::string& sign, const ui::ImageRef& image,
                                 bool isCheckInGroup, DetailSuccess success, Failure failure);
    // Replaces the join requests; a failure keeps the old ones and is not reported.
    void getChatGroupAskList();

    // A group control message (chat type 101), by its message type: 1001 removed, 1002 the group changed, 1003
    // the join requests changed; any other does nothing.
    void handleControlMessage(const MVChatMessage& message);

    // Data an older version kept in the chat manager's file: each list is taken only while this one is empty.
    // Handed over during a sign-in, before this manager has read the new account's file, it is taken after that.
    void transferChatGroupDialogIds(const std::vector<int64_t>& dialogIds);
    void transferChatGroupAskList(const std::vector<std::shared_ptr<MVChatGroupAskModel>>& askList);
    // Kept only when the group has no detail file yet.
    void transferChatGroupDetail(const std::shared_ptr<MVChatGroupDetailModel>& detail);
    bool hasChatGroupDetailOnDiskWithDialogId(int64_t dialogId) const;

    std::filesystem::path chatGroupDetailPathWithDialogId(int64_t dialogId) const;
    // Whether a lazy fetch of the group is under way.
    bool isGettingChatGroupInfoWithDialogId(int64_t dialogId) const {
        return gettingChatGroupInfoDialogIds_.count(dialogId) > 0;
    }

protected:
    void accountDataDidReload() override;

private:
    void updateChatGroupDetail(const std::shared_ptr<MVChatGroupDetailModel>& detail);
    void saveChatGroupDetail(const std::shared_ptr<MVChatGroupDetailModel>& detail);
    void fetchChatGroupDetailIfNeeded(const std::shared_ptr<MVChatGroupDetailModel>& detail);
    void answerAskWithIndex(int64_t index, bool accept, Done success, Failure failure);
    void postUpdated(const MVChatGroupDetailModel& detail);
    void postChanged();
    // A change the service took, written into the shared detail, saved and told: "updated" with the detail when
    // the group's face changed (name, introduction, avatar), "changed" always.
    void writeDetail(int64_t dialogId, const std::function<void(MVChatGroupDetailModel&)>& change, bool faceChanged);
    void askListChanged();
    uint64_t detailChangesOf(int64_t dialogId) const;
    bool waitsForAccountReload() const;
    // The manager of a reply, when it still lives and holds the account the request left for.
    static std::shared_ptr<MVChatGroupManager> current(const std::weak_ptr<MVChatGroupManager>& weak,
                                                       uint64_t generation);

    std::map<int64_t, std::shared_ptr<MVChatGroupDetailModel>> chatGroupDic_;
    std::set<int64_t> gettingChatGroupInfoDialogIds_;
    // When each group's last lazy fetch started, on the run loop's clock.
    std::map<int64_t, double> fetchStartedAt_;
    // Changes the service took for each group, counted so a refresh sent before one of them is known as older.
    std::map<int64_t, uint64_t> detailChanges_;
    uint64_t generation_ = 0;
    platform::NotificationToken tokenToken_;
    platform::NotificationToken signInToken_;
    // The account whose file the state was last read for, and whether a sign-in awaits its reload: data handed
    // over meanwhile belongs to the account signing in, so it waits in pendingHandOvers_ and is taken after it.
    int64_t loadedAccount_ = 0;
    bool signInPending_ = false;
    std::vector<std::function<void(MVChatGroupManager&)>> pendingHandOvers_;
};
