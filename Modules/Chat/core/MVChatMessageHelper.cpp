/*
 * Reads the two nested objects of a check-in share, the check-in itself and its user, returning
 * null when the message is missing, has another type or has unreadable content.
 */
#include "Chat/MVChatMessageHelper.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Chat/MVChatMessage.h"
#include "Chat/MVCheckInShareModel.h"

std::shared_ptr<MVCheckInShareModel>
MVChatMessageHelper::checkInShareWithMessage(const std::shared_ptr<MVChatMessage>& message) {
    if (!message || message->messageType != MVChatMessageTypeCheckInShare)
        return nullptr;
    auto content = message->chatContent();
    if (!content)
        return nullptr;
    auto model = MVCheckInShareModel::modelFromResponseJSONDictionary(dictionaryValueForKey(*content, "check_in"));
    // Once the content is readable the caller gets a model, an empty one if need be; null is left
    // to mean that this is no usable check-in share.
    return model ? model : MVCheckInShareModel::create();
}

std::shared_ptr<MVUserModel>
MVChatMessageHelper::checkInShareUserWithMessage(const std::shared_ptr<MVChatMessage>& message) {
    if (!message || message->messageType != MVChatMessageTypeCheckInShare)
        return nullptr;
    auto content = message->chatContent();
    if (!content)
        return nullptr;
    return MVUserModel::modelFromResponseJSONDictionary(dictionaryValueForKey(*content, "user"));
}
