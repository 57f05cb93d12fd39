#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

// What a conversation entry shows of a chat group.
struct MVChatGroupDetailSummary {
    int64_t dialogId = 0;
    std::string name;
    std::string avatarThumbUrl;
};

// The road from the conversation entries to the chat-group manager, which sits above the chat core and
// installs its handlers when it starts. Until then a group reads as a blank detail carrying only its dialog id,
// and a detail handed over from an older entry is dropped. Handlers are dropped between tests with the shared
// instances. Main run loop only.
class MVChatGroupDetailSource {
public:
    // Never fails: a group with no stored detail answers a blank one.
    using DetailHandler = std::function<MVChatGroupDetailSummary(int64_t dialogId)>;
    // A group detail kept by an older version inside a conversation entry, in its property form.
    using TransferHandler = std::function<void(const nlohmann::json& detail)>;

    static void setDetailHandler(DetailHandler handler);
    static void setTransferHandler(TransferHandler handler);

    static MVChatGroupDetailSummary getChatGroupDetailWithDialogId(int64_t dialogId);
    static void transferChatGroupDetail(const nlohmann::json& detail);
};
