#include "ChatGroup/MVChatGroupBaseModel.h"

#include "Chat/MVChatMessage.h"

#include "Base/Services/QBAccountService.h"
#include "platform/Hex.h"
#include "platform/Localized.h"

#include <functional>

void MVChatGroupBaseModel::describeProperties(QBPropertyTable<MVChatGroupBaseModel>& table) {
    describeBaseProperties(table, "");
}

bool MVChatGroupBaseModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    // Exactly the same class: a brief and a detail of one group are different things.
    if (&objectClass() != &other.objectClass())
        return false;
    return static_cast<const MVChatGroupBaseModel&>(other).dialogId == dialogId;
}

size_t MVChatGroupBaseModel::hash() const {
    return std::hash<int64_t>()(dialogId);
}

int64_t MVChatGroupBaseModel::chatMessageType() const {
    return chatType == MVChatGroupKindNormal ? MVChatMessageTypeGroupInvite : MVChatMessageTypeCheckInGroupInvite;
}

nlohmann::json MVChatGroupBaseModel::chatContent() const {
    auto base = chatGrouplWithChatGroup<MVChatGroupBaseModel>(*this);
    return base->responseJSONDictionary().value_or(nlohmann::json::object());
}

std::string MVChatGroupBaseModel::shareUrlWithBaseUrl(const std::string& baseUrl) const {
    // The name is the person's own text: encoded, so a "&" or "#" in it cannot add or cut query parameters.
    const auto name = QBAccountService::shared()->name().value_or("");
    return baseUrl + "/vosel/web/share/moravin003/moravin003.html?id=" + std::to_string(dialogId) +
           "&name=" + platform::percentEncode(name);
}

std::string MVChatGroupBaseModel::shareTitle() const {
    return platform::localized("邀请加入群");
}

std::string MVChatGroupBaseModel::shareDescription() const {
    return platform::fillPlaceholders(platform::localized("%@分享群\"%@\"给你，点击查看"),
                                      {QBAccountService::shared()->name().value_or(""), name});
}
