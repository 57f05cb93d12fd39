/*
 * Keeps two replaceable handlers in one shared instance, so that code can ask for a group's
 * details, or pass them on, without knowing who supplies or receives them.
 */
#include "Chat/MVChatGroupDetailSource.h"

#include "platform/SharedInstances.h"

#include <utility>

namespace {

struct InstalledHandlers {
    MVChatGroupDetailSource::DetailHandler detail;
    MVChatGroupDetailSource::TransferHandler transfer;
};

InstalledHandlers& installed() {
    return *platform::Shared<InstalledHandlers>::get();
}

} // namespace

void MVChatGroupDetailSource::setDetailHandler(DetailHandler handler) {
    installed().detail = std::move(handler);
}

void MVChatGroupDetailSource::setTransferHandler(TransferHandler handler) {
    installed().transfer = std::move(handler);
}

MVChatGroupDetailSummary MVChatGroupDetailSource::getChatGroupDetailWithDialogId(int64_t dialogId) {
    // A copy: the handler may install another while it runs.
    auto run = installed().detail;
    // With no handler installed the caller still gets a summary, holding just the dialog id.
    if (!run)
        return {dialogId, {}, {}};
    return run(dialogId);
}

void MVChatGroupDetailSource::transferChatGroupDetail(const nlohmann::json& detail) {
    auto run = installed().transfer;
    // Anything but a JSON object is dropped.
    if (run && detail.is_object())
        run(detail);
}
