#pragma once

#include "ChatGroup/MVChatGroupAskModel.h"
#include "ChatGroup/MVChatGroupBriefModel.h"
#include "ChatGroup/MVChatGroupDetailModel.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBHttpRequest/MVErrorFailure.h"

#include "ui/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The "im/group/" requests. Each sends its parameters (ids as JSON numbers) and nothing else beyond the common
// fields, through the client's configured scheme: every request carries the token. Callbacks are optional and run
// on the main run loop; a failure hands on the service's message only. Main run loop only.
class MVChatGroupRequest {
public:
    using Done = std::function<void()>;
    using Failure = MVErrorFailure;
    using DetailSuccess = std::function<void(const std::shared_ptr<MVChatGroupDetailModel>& detail)>;
    // isNotMember tells the service's answer that the signed-in account is not a member; a reply without a detail
    // fails with an error of no code.
    using DetailFailure = MVErrorFailure;
    using BriefSuccess = std::function<void(const std::shared_ptr<MVChatGroupBriefModel>& brief)>;
    using AskListSuccess = std::function<void(const std::vector<std::shared_ptr<MVChatGroupAskModel>>& asks)>;
    using ImageSuccess = std::function<void(const std::shared_ptr<MVImageModel>& image)>;

    // The service's code for a detail asked by someone who is not a member.
    static constexpr int64_t kNotMemberCode = 2;
    // Only the service's own code 2; a transport code that happens to be 2 says nothing of the membership.
    static bool isNotMember(const QBError& error) {
        return error.errorType == QBErrorTypeServer && error.errorCode == kNotMemberCode;
    }

    // "im/group/member" {"dialogid"}.
    static void getChatGroupDetailWithDialogId(int64_t dialogId, DetailSuccess success, DetailFailure failure);
    // "im/group/profileask" {"dialogid"}.
    static void getChatGroupBriefWithDialogId(int64_t dialogId, BriefSuccess success, Failure failure);
    // "im/group/askadd" {"dialogid"}.
    static void applyToJoinChatGroupWithDialogId(int64_t dialogId, Done success, Failure failure);
    // "im/group/exit" {"dialogid"}.
    static void quitChatGroupMemberWithDialogId(int64_t dialogId, Done success, Failure failure);
    // "im/group/asklist" {}: the requests under "asks", in the service's order.
    static void getChatGroupAskListWithSuccess(AskListSuccess success, Failure failure);
    // "im/group/del" {"dialogid", "opuids": [user id]}.
    static void deleteChatGroupMemberWithDialogId(int64_t dialogId, int64_t userId, Done success, Failure failure);
    // "im/group/askop" {"dialogid", "uid", "opuids": [uid], "op": 1 accept or 2 ignore}.
    static void acceptAskWithDialogId(int64_t dialogId, int64_t userId, Done success, Failure failure);
    static void ignoreAskWithDialogId(int64_t dialogId, int64_t userId, Done success, Failure failure);
    // "im/group/setquiet" {"dialogid", "quiet": JSON boolean}.
    static void setQuietWithDialogId(int64_t dialogId, bool isQuiet, Done success, Failure failure);
    // "im/group/chgname" {"dialogid", "name"} and "im/group/chgsign" {"dialogid", "sign"}, texts unchanged.
    static void changeChatGroupNameWithDialogId(int64_t dialogId, const std::string& name, Done success,
                                                Failure failure);
    static void changeChatGroupSignWithDialogId(int64_t dialogId, const std::string& sign, Done success,
                                                Failure failure);
    // The avatar upload, then "im/group/avatar" {"dialogid", "avatar", "origavatar"} with its server paths. A failed
    // upload sends nothing further.
    static void changeChatGroupAvatarWithDialogId(int64_t dialogId, const ui::ImageRef& image, ImageSuccess success,
                                                  Failure failure);
    // The avatar upload, then "im/group/create" {"name", "sign", "ctype": 11 or 2, "avatar", "origavatar"}. The brief
    // handed back is a member's of a group of one, whatever the reply said.
    static void createChatGroupWithName(const std::string& name, const std::string& sign, const ui::ImageRef& image,
                                        bool isCheckInGroup, BriefSuccess success, Failure failure);

    // The pieces the operations are made of, for the image already uploaded.
    static void sendAvatarWithDialogId(int64_t dialogId, const std::shared_ptr<MVImageModel>& image,
                                       ImageSuccess success, Failure failure);
    static void sendCreateWithName(const std::string& name, const std::string& sign,
                                   const std::shared_ptr<MVImageModel>& image, bool isCheckInGroup,
                                   BriefSuccess success, Failure failure);
};
