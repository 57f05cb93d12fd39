#include "Podcast/MVPodcastHasNewManager.h"

#include "Podcast/MVPodcastListModel.h"

#include "Chat/MVChatManager.h"
#include "Chat/MVChatMessage.h"
#include "Chat/MVChatNoticeOwners.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBAdditions/QBJSONAdditions.h"
#include "Base/Services/QBAccountService.h"
#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Asks the shared entry of the moment, so an account change or a fresh test never leaves a stale owner.
class PodcastNoticeOwner : public MVChatPodcastNoticeOwner {
public:
    void itemHasNewWithChatMessage(const MVChatMessage& message, bool isRead) override {
        MVPodcastHasNewManager::sharedManager()->itemHasNewWithChatMessage(message, isRead);
    }
    int64_t unreadCount() const override {
        // A count read from a file must not wrap the badge it is added into.
        return std::clamp<int64_t>(MVPodcastHasNewManager::sharedManager()->unReadCount, 0, INT32_MAX);
    }
};

int64_t entryAccount() {
    return QBAccountService::shared()->mid();
}

} // namespace

std::shared_ptr<MVPodcastHasNewManager> MVPodcastHasNewManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVPodcastHasNewManager>::get([] {
        auto manager = modelFromDisk();
        platform::RunLoop::main().post(
            platform::weakCall(std::weak_ptr<MVPodcastHasNewManager>(manager), &MVPodcastHasNewManager::handleUpdate));
        return manager;
    });
}

void MVPodcastHasNewManager::installChatHooks() {
    MV_CHECK_MAIN_LOOP();
    sharedManager();
    MVChatNoticeOwners::setPodcastOwner(std::make_shared<PodcastNoticeOwner>());
}

void MVPodcastHasNewManager::describeProperties(QBPropertyTable<MVPodcastHasNewManager>& table) {
    MV_CHECK_MAIN_LOOP();
    using M = MVPodcastHasNewManager;
    table.property("content", &M::content)
        .property("time", &M::time)
        .property("unReadCount", &M::unReadCount)
        .property("showInMessage", &M::showInMessage);
}

void MVPodcastHasNewManager::init() {
    MV_CHECK_MAIN_LOOP();
    QBListModel::init();
    observeAccountChanges();
}

std::shared_ptr<QBRequestHandle> MVPodcastHasNewManager::postWithParameters(nlohmann::json parameters,
                                                                            ResponseBlock successBlock,
                                                                            FailureBlock failureBlock) {
    MV_CHECK_MAIN_LOOP();
    const int64_t account = entryAccount();
    // A page asked for one account never lands in another's list or file; the caller still hears an end.
    auto guarded = [account, successBlock = std::move(successBlock), failureBlock](const nlohmann::json& data) {
        if (entryAccount() != account) {
            if (failureBlock)
                failureBlock(QBError{});
            return;
        }
        if (successBlock)
            successBlock(data);
    };
    // The base sends the offset alone, and so does this page.
    return MVPostPodcastPage("ugc/live/getfans", parameters, std::move(guarded), failureBlock);
}

std::vector<std::shared_ptr<QBModel>>
MVPodcastHasNewManager::dealEntity(const std::optional<nlohmann::json>& /*entity*/,
                                   const std::optional<nlohmann::json>& extend,
                                   std::vector<std::shared_ptr<QBModel>> list) {
    MV_CHECK_MAIN_LOOP();
    return MVPodcastPageItems(list_, std::move(list), extend);
}

void MVPodcastHasNewManager::handleListUpdate() {
    MV_CHECK_MAIN_LOOP();
    QBListModel::handleListUpdate();
    saveToDiskImmediately();
}

void MVPodcastHasNewManager::itemHasNewWithChatMessage(const MVChatMessage& message, bool isRead) {
    MV_CHECK_MAIN_LOOP();
    const auto notice = dictionaryWithJsonString(message.content.value_or("")).value_or(nlohmann::json::object());
    showInMessage = true;
    // No upper bound but the type's own.
    if (!isRead && unReadCount < std::numeric_limits<int64_t>::max())
        unReadCount = std::max<int64_t>(unReadCount, 0) + 1;
    // A missing name or title is an empty part of the line.
    content = (message.peerUser ? message.peerUser->nickname() : std::string()) +
              stringValueForKey(notice, "title").value_or("");
    time = message.createTime;
    saveToDisk();
    handleUpdate();
}

void MVPodcastHasNewManager::clearUnReadCount() {
    MV_CHECK_MAIN_LOOP();
    unReadCount = 0;
    saveToDisk();
    handleUpdate();
    MVChatManager::sharedManager()->updateBadge();
}

void MVPodcastHasNewManager::setShowInMessage(bool show) {
    MV_CHECK_MAIN_LOOP();
    showInMessage = show;
    if (!show)
        unReadCount = 0;
    saveToDisk();
    handleUpdate();
    MVChatManager::sharedManager()->updateBadge();
}

void MVPodcastHasNewManager::handleUpdate() {
    MV_CHECK_MAIN_LOOP();
    platform::NotificationCenter::defaultCenter().post(kDataChangedNotification);
}

std::vector<std::shared_ptr<MVPodcastModel>> MVPodcastHasNewManager::podcasts() const {
    MV_CHECK_MAIN_LOOP();
    std::vector<std::shared_ptr<MVPodcastModel>> typed;
    for (const auto& item : list_)
        if (auto podcast = std::dynamic_pointer_cast<MVPodcastModel>(item))
            typed.push_back(std::move(podcast));
    return typed;
}
