/*
 * Fills in what the general chat screen leaves open for each kind of conversation: the session,
 * the chat's id and type, the person behind a row, and the way messages and transfers are sent.
 * The answers about group owner and sender names are constants that ignore the message.
 */
#pragma once

#include "ChatUI/MVChatBaseController.h"

#include <memory>

// A one-to-one conversation with the peer given at creation: no sender names, the transfer button and card,
// and the opening reported to the service.
class MVChatSingleController : public MVChatBaseController {
public:
    explicit MVChatSingleController(std::shared_ptr<MVUserModel> peerUser);

    const std::shared_ptr<MVUserModel>& peerUser() const { return peerUser_; }

    std::shared_ptr<MVChatSessionBase> chatSessionFromManager() override;
    int64_t chatId() const override;
    int64_t chatType() const override;
    std::shared_ptr<MVUserModel> peerUserWithMessage(const MVChatMessage& message) override;
    bool isGroupOwnerWithMessage(const MVChatMessage& /*message*/) const override { return false; }
    bool showUserName() const override { return false; }
    void sendText(const std::string& text, const std::shared_ptr<MVChatSessionBase>& session) override;
    void sendVoiceWithLocalUrl(const std::string& localUrl, int64_t duration,
                               const std::shared_ptr<MVChatSessionBase>& session) override;
    void sendImagesWithAssetArray(const MVChatSessionBase::Assets& assets, MVChatSessionBase::Completion completion,
                                  const std::shared_ptr<MVChatSessionBase>& session) override;
    void sendBounusWithinputBarView(MVChatInputBarView& bar) override;
    void transferClickedAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVChatMessage>& message) override;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    // Not null, because the constructor puts a blank model in place of a null one and nothing
    // reassigns the pointer later. The object behind it does change: peerUserWithMessage fills in
    // a missing picture.
    std::shared_ptr<MVUserModel> peerUser_;
};
