/*
 * Joins the four per-type stores into one merged, time-sorted list and one unread count, and
 * routes comment notices from the chat sync into them. The merged list is a cache built on first
 * use; adding a notice updates cache and store together, while deleting everything or changing the
 * account discards the cache. Changes are announced by a notification, and clearing, deleting or
 * switching accounts also refreshes the chat badge. The pin is saved apart from the notices and
 * survives an account change.
 */
#include "Review/MVReviewMessageManagers.h"

#include "Chat/MVChatManager.h"
#include "Chat/MVChatNoticeOwners.h"

#include "Base/Services/QBAccountNotifications.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int64_t kReviewTypes[] = {MVReviewMessageModel::kTypePodcast, MVReviewMessageModel::kTypeNote,
                                    MVReviewMessageModel::kTypeProgram, MVReviewMessageModel::kTypeLive};

// Asks the shared stores of the moment, so an account change or a fresh test never leaves a stale owner.
class ReviewNoticeOwner : public MVChatReviewNoticeOwner {
public:
    bool addItemWithChatMessage(const MVChatMessage& message, bool isRead) override {
        return MVReviewMessageManagers::sharedManager()->addItemWithChatMessage(message, isRead);
    }
    int64_t unreadCount() const override { return MVReviewMessageManagers::sharedManager()->unReadCount(); }
};

void updateChatBadge() {
    MVChatManager::sharedManager()->updateBadge();
}

} // namespace

void MVReviewMessageManagers::describeProperties(QBPropertyTable<MVReviewMessageManagers>& table) {
    MV_CHECK_MAIN_LOOP();
    using M = MVReviewMessageManagers;
    // Only the pin belongs in this table. The stores and the merged list stay out, as each store
    // saves its notices to its own file.
    table.property("isUp", &M::isUp).property("upTime", &M::upTime);
}

std::shared_ptr<MVReviewMessageManagers> MVReviewMessageManagers::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVReviewMessageManagers>::get([] {
        auto manager = modelFromDisk();
        manager->start();
        return manager;
    });
}

void MVReviewMessageManagers::installChatHooks() {
    MV_CHECK_MAIN_LOOP();
    // Called for its effect: the stores are loaded and the account observer is in place before the
    // chat code can hand over a notice.
    sharedManager();
    MVChatNoticeOwners::setReviewOwner(std::make_shared<ReviewNoticeOwner>());
}

// Runs once, from the factory in sharedManager, and not from a constructor, because
// shared_from_this needs an object already owned by a shared_ptr. The handler captures a bare
// this, so the observation must not outlast the object.
void MVReviewMessageManagers::start() {
    accountToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kNotificationAccountAccountDidChanged, nullptr, [this](const platform::Notification&) { accountDidChanged(); });
    loadStores(true);
    std::weak_ptr<MVReviewMessageManagers> weak = std::static_pointer_cast<MVReviewMessageManagers>(shared_from_this());
    // Posted through the run loop because sharedManager has not returned yet: an observer asking
    // for the shared object right here would come back into its factory. The weak pointer keeps
    // the waiting call from extending the object's life.
    platform::RunLoop::main().post(platform::weakCall(weak, &MVReviewMessageManagers::postChanged));
}

void MVReviewMessageManagers::loadStores(bool takeOverOlderFile) {
    // New objects, never a reload in place: a save still waiting on an old store can only ever write the
    // account it was loaded for.
    messageManagers.clear();
    for (const auto type : kReviewTypes)
        messageManagers.push_back(MVReviewMessageManager::managerWithReviewType(type, takeOverOlderFile));
}

void MVReviewMessageManagers::postChanged() {
    platform::NotificationCenter::defaultCenter().post(kDataChangedNotification, shared_from_this());
}

void MVReviewMessageManagers::sortList(std::vector<std::shared_ptr<MVReviewMessageModel>>& notices) {
    std::stable_sort(notices.begin(), notices.end(),
                     [](const auto& a, const auto& b) { return a->createdTime > b->createdTime; });
}

// The message type picks the store: 10003 goes to the type-2 store, while an unmapped type finds
// none and returns false. A notice already held returns true without a save or a notification, so
// that no other owner takes it.
bool MVReviewMessageManagers::addItemWithChatMessage(const MVChatMessage& message, bool isRead) {
    MV_CHECK_MAIN_LOOP();
    auto store = findReviewMessageManager(message.messageType);
    if (!store)
        return false;
    auto notice = MVReviewMessageModel::initWithChatMessage(message);
    // The merged list must be fetched before the store gets the notice. Built afterwards, it would
    // already contain the notice, which would then pass for a duplicate. The cast edits the cache
    // in place and spares a rebuild from all stores.
    auto& merged = const_cast<std::vector<std::shared_ptr<MVReviewMessageModel>>&>(list());
    if (std::any_of(merged.begin(), merged.end(), [&](const auto& held) { return held->isEqual(*notice); }))
        return true;
    // Appending before the stable sort puts the newcomer behind notices of equal time: 100 joining
    // 120, 100, 90 lands third, after the held 100.
    merged.push_back(notice);
    sortList(merged);
    // A notice the store drops at its cap leaves the merged list too, so the screen never shows what is gone.
    if (auto dropped = store->addReviewMessage(notice, isRead))
        std::erase(merged, *dropped);
    postChanged();
    return true;
}

// An unset list_ means not built yet, whereas an empty vector is a finished result. The reference
// dies when deleteAll or accountDidChanged resets the cache, so callers must not keep it across
// those.
const std::vector<std::shared_ptr<MVReviewMessageModel>>& MVReviewMessageManagers::list() {
    MV_CHECK_MAIN_LOOP();
    if (!list_) {
        list_.emplace();
        for (const auto& store : messageManagers)
            list_->insert(list_->end(), store->list.begin(), store->list.end());
        sortList(*list_);
    }
    return *list_;
}

int64_t MVReviewMessageManagers::unReadCount() const {
    MV_CHECK_MAIN_LOOP();
    // Counts come from files: a wild one must not wrap the badge.
    int64_t total = 0;
    // Each count is limited before it is added, and the sum after: 3, -5, 2 and 0 give 5, and two
    // counts of INT32_MAX give INT32_MAX.
    for (const auto& store : messageManagers)
        total = std::min(total + std::clamp<int64_t>(store->unReadCount, 0, INT32_MAX), int64_t{INT32_MAX});
    return total;
}

void MVReviewMessageManagers::clearUnReadCount() {
    MV_CHECK_MAIN_LOOP();
    for (const auto& store : messageManagers)
        store->clearUnReadCount();
    postChanged();
    updateChatBadge();
}

void MVReviewMessageManagers::deleteAll() {
    MV_CHECK_MAIN_LOOP();
    list_.reset();
    for (const auto& store : messageManagers)
        store->deleteAll();
    // Comes after the stores are emptied, so an observer that calls list() or unReadCount() gets
    // the empty state.
    postChanged();
    updateChatBadge();
}

void MVReviewMessageManagers::up() {
    MV_CHECK_MAIN_LOOP();
    // unUp sets this too, so it holds the time of the last pin change in either direction. The
    // false below leaves the notice files alone, as no notice changed.
    upTime = platform::RunLoop::main().now();
    isUp = true;
    saveToDiskShouldSaveMessages(false);
    postChanged();
}

void MVReviewMessageManagers::unUp() {
    MV_CHECK_MAIN_LOOP();
    upTime = platform::RunLoop::main().now();
    isUp = false;
    saveToDiskShouldSaveMessages(false);
    postChanged();
}

// Relies on the type stamped at load, since a store's type is not saved. An unknown type gives
// null.
std::shared_ptr<MVReviewMessageManager> MVReviewMessageManagers::managerWithReviewType(int64_t type) const {
    MV_CHECK_MAIN_LOOP();
    for (const auto& store : messageManagers)
        if (store->type == type)
            return store;
    return nullptr;
}

std::shared_ptr<MVReviewMessageManager> MVReviewMessageManagers::findReviewMessageManager(int64_t messageType) const {
    MV_CHECK_MAIN_LOOP();
    const auto type = MVReviewMessageModel::fromChatMessageType(messageType);
    return type == MVReviewMessageModel::kTypeNone ? nullptr : managerWithReviewType(type);
}

void MVReviewMessageManagers::saveToDiskShouldSaveMessages(bool shouldSaveMessages) {
    MV_CHECK_MAIN_LOOP();
    saveToDisk();
    if (shouldSaveMessages)
        for (const auto& store : messageManagers)
            store->saveToDisk();
}

// The order matters: waiting saves are flushed while the old stores still exist, because
// loadStores drops them. The flush is right even though the new account is already signed in, as
// each store writes to the path it was loaded with.
void MVReviewMessageManagers::accountDidChanged() {
    MV_CHECK_MAIN_LOOP();
    for (const auto& store : messageManagers)
        store->flushPendingSave();
    list_.reset();
    // Loaded as at launch, so every notice carries its store's type; the older audio-post file waits for a
    // launch with its account signed in.
    loadStores(false);
    postChanged();
    // The chat core may have counted the previous account's notices before this swap.
    updateChatBadge();
}
