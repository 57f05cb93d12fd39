/*
 * An absent message and an empty one both end in the same localized fallback text.
 */
#include "People/MVFailureText.h"

#include "platform/Localized.h"

std::string failureText(const std::string& message) {
    return message.empty() ? platform::localized("操作失败，请稍后再试") : message;
}

std::string failureText(const std::optional<std::string>& message) {
    return failureText(message.value_or(""));
}
