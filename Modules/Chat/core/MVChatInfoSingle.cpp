#include "Chat/MVChatInfoSingle.h"

#include "People/MVUserInfoManager.h"
#include "platform/Localized.h"

std::shared_ptr<MVChatInfoSingle> MVChatInfoSingle::initWithChatId(int64_t chatId) {
    auto info = create();
    info->chatId = chatId;
    info->chatType = MVChatTypeSingle;
    return info;
}

void MVChatInfoSingle::takeUser(const MVUserModel& user) {
    avatarUrl = user.avatarThumbUrl.value_or("");
    name = user.nickname();
    specialTypeImageUrl = user.authTypeImageUrl();
}

void MVChatInfoSingle::updateWithMessage(const MVChatMessage& message) {
    MVChatInfoBase::updateWithMessage(message);
    setHasAtMe(false);
    if (auto user = MVUserInfoManager::sharedManager()->userWithUserId(message.peerId))
        takeUser(*user);
    contentPrefix.clear();
    content = contentWithMessage(message);
}

void MVChatInfoSingle::rewordPreviewWithMessage(const MVChatMessage& message) {
    content = contentWithMessage(message);
}

void MVChatInfoSingle::updateWithDraft(const std::string& text, const std::shared_ptr<MVUserModel>& userInfo) {
    MVChatInfoBase::updateWithDraft(text, userInfo);
    // Without a person the entry keeps the name and avatar it shows.
    if (!userInfo)
        return;
    MVUserInfoManager::sharedManager()->updateUser(*userInfo);
    takeUser(*userInfo);
}

std::string MVChatInfoSingle::contentWithMessage(const MVChatMessage& message) const {
    auto text = message.contentForList();
    if (!message.isSend() || message.messageType == MVChatMessageTypeTip)
        return text;
    return platform::fillPlaceholders(platform::localized("我：%@"), {text});
}
