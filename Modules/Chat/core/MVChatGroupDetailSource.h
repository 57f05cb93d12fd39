#pragma once

#include "Chat/MVChatHooks.h"

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

// The road from the conversation entries to the chat-group manager, which sits above the chat core and
// installs its handlers when it starts. Until then a group reads as a blank detail carrying only its dialog id,
// and a detail handed over from an older entry is dropped. Handlers are dropped between tests with the shared
// instances. Main run loop only.
class MVChatGroupDetailSource {
public:
    using DetailHandler = MVChatGroupDetailHandler;
    using TransferHandler = MVChatGroupTransferHandler;

    static void setDetailHandler(DetailHandler handler);
    static void setTransferHandler(TransferHandler handler);

    static MVChatGroupDetailSummary getChatGroupDetailWithDialogId(int64_t dialogId);
    static void transferChatGroupDetail(const nlohmann::json& detail);
};
