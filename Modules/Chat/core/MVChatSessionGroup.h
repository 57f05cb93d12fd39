/*
 * Ties the base session to a single dialog id, from which the membership test, the reported chat
 * id and the address of outgoing messages all follow. The list, the paging and the uploads are
 * inherited unchanged.
 */
#pragma once

#include "Chat/MVChatSessionBase.h"

// The conversation of one chat group (check-in groups included); the chat id is the dialog id.
class MVChatSessionGroup : public MVChatSessionBase {
public:
    explicit MVChatSessionGroup(int64_t dialogId) : dialogId(dialogId) {}
    // Create sessions through here: the base hands out weak pointers to itself, and these are
    // empty unless a shared_ptr owns the object.
    static std::shared_ptr<MVChatSessionGroup> initWithDialogId(int64_t dialogId) {
        return std::make_shared<MVChatSessionGroup>(dialogId);
    }

    // Voice and image sends copy this when they start, so a later change does not redirect them.
    int64_t dialogId = 0;

    bool isSessionMessage(const MVChatMessage& message) const override;
    int64_t chatId() const override { return dialogId; }
    int64_t chatType() const override { return MVChatTypeGroup; }
    void sendTextWithContent(const std::string& content, bool isFromCall,
                             const std::vector<std::shared_ptr<MVUserModel>>& atUsers) override;
    void sendVoiceWithLocalUrl(const std::string& localUrl, int64_t duration, bool isFromCall) override;
    void sendImagesWithAssetArray(const Assets& assets, bool isFromCall, Completion completion) override;
    void sendShareContent(const MVChatShareContent& content) override;

private:
    std::shared_ptr<MVChatMessage> messageWithType(int64_t messageType, std::optional<std::string> content,
                                                   std::vector<std::shared_ptr<MVUserModel>> atUsers = {}) const;
};
