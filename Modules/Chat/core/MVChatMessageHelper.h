#pragma once

#include <memory>

class MVChatMessage;
class MVCheckInShareModel;
class MVUserModel;

// Readers of a check-in share message (type 17).
class MVChatMessageHelper {
public:
    MVChatMessageHelper() = delete;

    // A blank model when the content has no check-in; nothing for another type or an unreadable content.
    static std::shared_ptr<MVCheckInShareModel> checkInShareWithMessage(const std::shared_ptr<MVChatMessage>& message);
    static std::shared_ptr<MVUserModel> checkInShareUserWithMessage(const std::shared_ptr<MVChatMessage>& message);
};
