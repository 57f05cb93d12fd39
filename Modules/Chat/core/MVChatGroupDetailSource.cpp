#include "Chat/MVChatGroupDetailSource.h"

#include "platform/MainLoopChecker.h"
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
    MV_CHECK_MAIN_LOOP();
    installed().detail = std::move(handler);
}

void MVChatGroupDetailSource::setTransferHandler(TransferHandler handler) {
    MV_CHECK_MAIN_LOOP();
    installed().transfer = std::move(handler);
}

MVChatGroupDetailSummary MVChatGroupDetailSource::getChatGroupDetailWithDialogId(int64_t dialogId) {
    MV_CHECK_MAIN_LOOP();
    // A copy: the handler may install another while it runs.
    auto run = installed().detail;
    if (!run)
        return {dialogId, {}, {}};
    return run(dialogId);
}

void MVChatGroupDetailSource::transferChatGroupDetail(const nlohmann::json& detail) {
    MV_CHECK_MAIN_LOOP();
    auto run = installed().transfer;
    if (run && detail.is_object())
        run(detail);
}
