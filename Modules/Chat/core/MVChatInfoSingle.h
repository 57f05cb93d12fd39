#pragma once

#include "Chat/MVChatInfoBase.h"

// The conversation entry of a one-to-one chat: the peer's avatar, shown name and badge come from the user cache.
class MVChatInfoSingle : public QBModelOf<MVChatInfoSingle, MVChatInfoBase, "MVChatInfoSingle"> {
public:
    static std::shared_ptr<MVChatInfoSingle> initWithChatId(int64_t chatId);

    void updateWithMessage(const MVChatMessage& message) override;
    void updateWithDraft(const std::string& draft, const std::shared_ptr<MVUserModel>& userInfo) override;
    void rewordPreviewWithMessage(const MVChatMessage& message) override;
    // The message's list preview, marked as mine when I sent it (tips excepted).
    std::string contentWithMessage(const MVChatMessage& message) const;

private:
    void takeUser(const MVUserModel& user);
};
