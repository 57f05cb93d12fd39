#pragma once

#include "Chat/MVChatSessionBase.h"

// The one-to-one conversation with one person; the chat id is the peer's user id.
class MVChatSessionSingle : public MVChatSessionBase {
public:
    explicit MVChatSessionSingle(std::shared_ptr<MVUserModel> user) : user(std::move(user)) {}
    static std::shared_ptr<MVChatSessionSingle> initWithUser(std::shared_ptr<MVUserModel> user) {
        return std::make_shared<MVChatSessionSingle>(std::move(user));
    }

    std::shared_ptr<MVUserModel> user;

    // Both directions belong here: the peer is compared, not the sender.
    bool isSessionMessage(const MVChatMessage& message) const override;
    int64_t chatId() const override { return user ? user->mid : 0; }
    int64_t chatType() const override { return MVChatTypeSingle; }
    // Mentions are a group's; here they are ignored.
    void sendTextWithContent(const std::string& content, bool isFromCall,
                             const std::vector<std::shared_ptr<MVUserModel>>& atUsers) override;
    void sendVoiceWithLocalUrl(const std::string& localUrl, int64_t duration, bool isFromCall) override;
    void sendImagesWithAssetArray(const Assets& assets, bool isFromCall, Completion completion) override;
    void sendShareContent(const MVChatShareContent& content) override;

private:
    std::shared_ptr<MVChatMessage> messageWithType(int64_t messageType, std::optional<std::string> content) const;
};
