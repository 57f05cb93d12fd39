/*
 * Builds the outgoing messages of one chat group and hands them to the base session, which lists,
 * stores and sends them. Text and share cards have their content at once and go straight to
 * sendTextMessage. Voice clips and images pass a block instead, because their content can be
 * written only from the model the base hands back.
 */
#include "Chat/MVChatSessionGroup.h"

#include "Chat/MVChatSessionContents.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBAdditions/QBJSONAdditions.h"
#include "Media/MVVoiceModel.h"

using namespace mv_chat_contents;

// The type is tested as well as the id: a live-room message also carries a dialogId, and an equal
// number there must not bring it into this group.
bool MVChatSessionGroup::isSessionMessage(const MVChatMessage& message) const {
    return message.chatType == MVChatTypeGroup && message.dialogId == dialogId;
}

std::shared_ptr<MVChatMessage>
MVChatSessionGroup::messageWithType(int64_t messageType, std::optional<std::string> content,
                                    std::vector<std::shared_ptr<MVUserModel>> atUsers) const {
    return MVChatMessage::initGroupMessageWithDialogId(dialogId, myId(), messageType, std::move(content),
                                                       std::move(atUsers));
}

void MVChatSessionGroup::sendTextWithContent(const std::string& content, bool isFromCall,
                                             const std::vector<std::shared_ptr<MVUserModel>>& atUsers) {
    // The string becomes a present optional even when it is empty, so an empty text is sent as
    // empty content, not as missing content.
    sendTextMessage(messageWithType(MVChatMessageTypeText, content, atUsers), isFromCall);
}

void MVChatSessionGroup::sendVoiceWithLocalUrl(const std::string& localUrl, int64_t duration, bool isFromCall) {
    const int64_t dialog = dialogId;
    const int64_t me = myId();
    // The class name is required: this override hides the base overload that takes a message
    // block.
    MVChatSessionBase::sendVoiceWithLocalUrl(localUrl, duration, isFromCall,
                                             [dialog, me](const std::shared_ptr<MVVoiceModel>& voice) {
                                                 return MVChatMessage::initGroupMessageWithDialogId(
                                                     dialog, me, MVChatMessageTypeVoice, voiceContent(*voice));
                                             });
}

void MVChatSessionGroup::sendImagesWithAssetArray(const Assets& assets, bool isFromCall, Completion completion) {
    // Both ids are copied before the block is made, because image preparation leaves the main run
    // loop and must not read the session or the account there.
    const int64_t dialog = dialogId;
    const int64_t me = myId();
    MVChatSessionBase::sendImagesWithAssetArray(
        assets, isFromCall,
        [dialog, me](const std::shared_ptr<MVImageModel>& image) {
            return MVChatMessage::initGroupMessageWithDialogId(dialog, me, MVChatMessageTypeImage,
                                                               imageContent(*image));
        },
        std::move(completion));
}

void MVChatSessionGroup::sendShareContent(const MVChatShareContent& content) {
    sendTextMessage(messageWithType(content.chatMessageType(), toJsonString(content.chatContent())), false);
}
