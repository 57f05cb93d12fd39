#include "Chat/MVChatInfoGroup.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/Services/QBAccountService.h"
#include "platform/Localized.h"

#include <initializer_list>

using nlohmann::json;

namespace {

using platform::localized;

} // namespace

std::shared_ptr<MVChatInfoGroup> MVChatInfoGroup::initWithChatId(int64_t chatId) {
    auto info = create();
    info->chatId = chatId;
    info->chatType = MVChatTypeGroup;
    return info;
}

void MVChatInfoGroup::mergeValuesFromPropertyJSONDictionary(const json& dictionary) {
    if (auto detail = dictionaryValueForKey(dictionary, "chatGroupDetail", std::nullopt))
        MVChatGroupDetailSource::transferChatGroupDetail(*detail);
    MVChatInfoBase::mergeValuesFromPropertyJSONDictionary(dictionary);
}

void MVChatInfoGroup::updateWithMessage(const MVChatMessage& message) {
    MVChatInfoBase::updateWithMessage(message);
    const auto detail = MVChatGroupDetailSource::getChatGroupDetailWithDialogId(dialogId());
    hasAtMe_ = hasAtMeWithMessage(message);
    avatarUrl = detail.avatarThumbUrl;
    name = detail.name;
    specialTypeImageUrl.clear();
    contentPrefix = contentPrefixWithMessage(message);
    content = contentWithMessage(message);
}

void MVChatInfoGroup::rewordPreviewWithMessage(const MVChatMessage& message) {
    contentPrefix = contentPrefixWithMessage(message);
    // Another member's message whose sender the store no longer names keeps the preview it had.
    if (message.isSend() || message.messageType == MVChatMessageTypeTip || message.peerUser)
        content = contentWithMessage(message);
}

void MVChatInfoGroup::updateWithDraft(const std::string& text, const std::shared_ptr<MVUserModel>& userInfo) {
    MVChatInfoBase::updateWithDraft(text, userInfo);
    const auto detail = MVChatGroupDetailSource::getChatGroupDetailWithDialogId(dialogId());
    avatarUrl = detail.avatarThumbUrl;
    name = detail.name;
    specialTypeImageUrl.clear();
}

void MVChatInfoGroup::updateChatGroupDetail(const MVChatGroupDetailSummary& detail) {
    avatarUrl = detail.avatarThumbUrl;
    name = detail.name;
    if (time == 0)
        time = nowSeconds();
}

bool MVChatInfoGroup::hasAtMeWithMessage(const MVChatMessage& message) const {
    if (hasAtMe_)
        return true;
    const int64_t me = QBAccountService::shared()->mid();
    for (const auto& user : message.atUsers)
        if (user && user->mid == me)
            return true;
    return false;
}

std::string MVChatInfoGroup::contentWithMessage(const MVChatMessage& message) const {
    auto text = message.contentForList();
    if (message.isSend() || message.messageType == MVChatMessageTypeTip)
        return text;
    const std::string sender = message.peerUser ? message.peerUser->nickname() : std::string();
    return platform::fillPlaceholders(localized("%@：%@"), {sender, text});
}

std::string MVChatInfoGroup::contentPrefixWithMessage(const MVChatMessage&) const {
    return hasAtMe_ ? localized("[有人@我]") : std::string();
}
