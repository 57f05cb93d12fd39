/*
 * Handles the conversation with one peer, and also defines the content helpers that the group and
 * live-room sessions use. Outgoing text and cards are built at once; voice and images are built in
 * blocks that turn the cached model into a JSON string through those helpers.
 */
#include "Chat/MVChatSessionSingle.h"

#include "Chat/MVChatSessionContents.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBAdditions/QBJSONAdditions.h"
#include "Base/Services/QBAccountService.h"
#include "Media/MVVoiceModel.h"

namespace mv_chat_contents {

std::optional<std::string> voiceContent(const MVVoiceModel& voice) {
    // A model without a dictionary gives the text of an empty object, not of a JSON null.
    return toJsonString(voice.propertyJSONDictionary().value_or(nlohmann::json::object()));
}

std::optional<std::string> imageContent(const MVImageModel& image) {
    auto form = image.responseJSONDictionary().value_or(nlohmann::json::object());
    // Written last, so it replaces any "isLocal" the server form already has.
    form["isLocal"] = image.isLocal();
    return toJsonString(form);
}

int64_t myId() {
    return QBAccountService::shared()->mid();
}

} // namespace mv_chat_contents

using namespace mv_chat_contents;

bool MVChatSessionSingle::isSessionMessage(const MVChatMessage& message) const {
    // Without a user no message matches, and chatId() is 0.
    return user && message.chatType == MVChatTypeSingle && message.peerId == user->mid;
}

std::shared_ptr<MVChatMessage> MVChatSessionSingle::messageWithType(int64_t messageType,
                                                                    std::optional<std::string> content) const {
    return MVChatMessage::initSingleMessageWithPeerUser(user, myId(), messageType, std::move(content));
}

void MVChatSessionSingle::sendTextWithContent(const std::string& content, bool isFromCall,
                                              const std::vector<std::shared_ptr<MVUserModel>>&) {
    sendTextMessage(messageWithType(MVChatMessageTypeText, content), isFromCall);
}

void MVChatSessionSingle::sendVoiceWithLocalUrl(const std::string& localUrl, int64_t duration, bool isFromCall) {
    // The block shares ownership of the peer, so the message still goes to this person if the
    // session's user is replaced or the session ends meanwhile.
    auto peer = user;
    const int64_t me = myId();
    MVChatSessionBase::sendVoiceWithLocalUrl(
        localUrl, duration, isFromCall, [peer, me](const std::shared_ptr<MVVoiceModel>& voice) {
            return MVChatMessage::initSingleMessageWithPeerUser(peer, me, MVChatMessageTypeVoice, voiceContent(*voice));
        });
}

void MVChatSessionSingle::sendImagesWithAssetArray(const Assets& assets, bool isFromCall, Completion completion) {
    // Runs on the image queue: the peer and my id are taken now, on the main loop.
    auto peer = user;
    const int64_t me = myId();
    MVChatSessionBase::sendImagesWithAssetArray(
        assets, isFromCall,
        [peer, me](const std::shared_ptr<MVImageModel>& image) {
            return MVChatMessage::initSingleMessageWithPeerUser(peer, me, MVChatMessageTypeImage, imageContent(*image));
        },
        std::move(completion));
}

void MVChatSessionSingle::sendShareContent(const MVChatShareContent& content) {
    // The card's JSON object is turned into a string because a message carries its content as
    // text.
    sendTextMessage(messageWithType(content.chatMessageType(), toJsonString(content.chatContent())), false);
}
