#pragma once

#include "Chat/MVChatGroupDetailSource.h"
#include "Chat/MVChatInfoBase.h"

// The conversation entry of a chat group: its avatar and name come from the group's stored detail, and a
// message mentioning me marks the entry until the conversation is read.
class MVChatInfoGroup : public QBModelOf<MVChatInfoGroup, MVChatInfoBase, "MVChatInfoGroup"> {
public:
    static std::shared_ptr<MVChatInfoGroup> initWithChatId(int64_t chatId);

    // An older entry's "chatGroupDetail" goes to the chat-group manager before the other keys are read.
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;

    void updateWithMessage(const MVChatMessage& message) override;
    void updateWithDraft(const std::string& draft, const std::shared_ptr<MVUserModel>& userInfo) override;
    void rewordPreviewWithMessage(const MVChatMessage& message) override;
    // The group's avatar and name; an entry made by a draft takes its time now.
    void updateChatGroupDetail(const MVChatGroupDetailSummary& detail);
    // Already marked, or the message mentions the signed-in account.
    bool hasAtMeWithMessage(const MVChatMessage& message) const;
    // The message's list preview, after the sender's shown name when another member wrote it (tips excepted).
    std::string contentWithMessage(const MVChatMessage& message) const;
    std::string contentPrefixWithMessage(const MVChatMessage& message) const;
    int64_t dialogId() const { return chatId; }
};
