#include "Chat/MVChatInfoBase.h"

#include "Chat/MVChatInfoGroup.h"
#include "Chat/MVChatInfoSingle.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "platform/RunLoop.h"
#include "platform/StringTable.h"

#include <cmath>

using nlohmann::json;

void MVChatInfoBase::describeProperties(QBPropertyTable<MVChatInfoBase>& table) {
    using M = MVChatInfoBase;
    table.property<int64_t>("badge", &M::badge)
        .property<int64_t>("chatId", &M::chatId)
        .property<int64_t>("chatType", &M::chatType)
        .property<int64_t>("time", &M::time)
        .property<int64_t>("draftTime", &M::draftTime)
        .property<int64_t>("upTime", &M::upTime)
        .property<bool>("isUp", &M::isUp)
        .property<bool>("lastMessageIsSend", &M::lastMessageIsSend)
        .property<bool>("hasAtMe", &M::hasAtMe_)
        .property<std::string>("draft", &M::draft)
        .property<std::string>("contentPrefix", &M::contentPrefix)
        .property<std::string>("content", &M::content)
        .property<std::string>("avatarUrl", &M::avatarUrl)
        .property<std::string>("name", &M::name)
        .property<std::string>("specialTypeImageUrl", &M::specialTypeImageUrl);
}

const QBModelClass& MVChatInfoBase::MetaHooks::classForParsingPropertyJSONDictionary(const json* dictionary) const {
    if (!dictionary)
        return *this;
    const auto lastMessage = dictionaryValueForKey(*dictionary, "lastMessage", std::nullopt);
    const int64_t chatType =
        lastMessage ? int64ValueForKey(*lastMessage, "chatType") : int64ValueForKey(*dictionary, "chatType");
    if (chatType == MVChatTypeGroup)
        return MVChatInfoGroup::modelClass();
    if (chatType == MVChatTypeSingle)
        return MVChatInfoSingle::modelClass();
    return MVChatInfoBase::modelClass();
}

void MVChatInfoBase::mergeValuesFromPropertyJSONDictionary(const json& dictionary) {
    QBModel::mergeValuesFromPropertyJSONDictionary(dictionary);
    // The older form kept the whole last message; the entry is rebuilt from it.
    if (auto stored = dictionaryValueForKey(dictionary, "lastMessage", std::nullopt)) {
        auto message = MVChatMessage::modelFromPropertyJSONDictionary(*stored);
        if (message) {
            chatId = message->chatId();
            chatType = message->chatType;
            updateWithMessage(*message);
        }
    }
}

std::shared_ptr<MVChatInfoBase> MVChatInfoBase::initWithChatId(int64_t chatId, int64_t chatType) {
    auto info = create();
    info->chatId = chatId;
    info->chatType = chatType;
    return info;
}

int64_t MVChatInfoBase::nowSeconds() {
    return static_cast<int64_t>(std::floor(platform::RunLoop::main().now()));
}

void MVChatInfoBase::updateWithMessage(const MVChatMessage& message) {
    time = message.createTime;
    lastMessageIsSend = message.isSend();
}

void MVChatInfoBase::updateWithDraft(const std::string& text, const std::shared_ptr<MVUserModel>&) {
    draft = text;
    draftTime = text.empty() ? 0 : nowSeconds();
}

void MVChatInfoBase::setHasAtMe(bool hasAtMe) {
    hasAtMe_ = hasAtMe;
    if (!hasAtMe)
        contentPrefix.clear();
}

MVChatInfoBase::Preview MVChatInfoBase::preview() const {
    if (draft.empty())
        return {contentPrefix, content};
    const auto word = platform::StringTable::shared().localizedString("草稿");
    return {"[" + word + "] ", draft};
}

bool MVChatInfoBase::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    if (&objectClass() != &other.objectClass())
        return false;
    const auto& entry = static_cast<const MVChatInfoBase&>(other);
    return chatId == entry.chatId && chatType == entry.chatType;
}

size_t MVChatInfoBase::hash() const {
    return std::hash<int64_t>()(chatId) ^ (std::hash<int64_t>()(chatType) << 1);
}
