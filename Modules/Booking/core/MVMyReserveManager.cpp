/*
 * Keeps the teacher's booked slots in memory and on disk and tells observers when they may have
 * changed. The list is filled from the account's file first and then replaced by "reserve/detail",
 * which callers ask for and which a booking notice also sets off. First creation, an account
 * reload and a successful load all end in handleUpdate(), which posts the change notification. The
 * request for the nearest booking stands apart: it neither reads nor changes the list.
 */
#include "Booking/MVMyReserveManager.h"

#include "Push/Xpns/MVPushMessage.h"
#include "Push/Xpns/MVXpnsManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountService.h"

#include "platform/Dispatch.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

std::shared_ptr<MVMyReserveManager> MVMyReserveManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVMyReserveManager>::get([] {
        auto manager = modelFromDisk();
        std::weak_ptr<MVMyReserveManager> weak = manager;
        // Queued, not called directly, because an observer that answers the notification with
        // sharedManager() would otherwise come back in while this factory is still running.
        platform::DispatchQueue::mainQueue()->async(platform::weakCall(weak, &MVMyReserveManager::handleUpdate));
        return manager;
    });
}

void MVMyReserveManager::describeProperties(QBPropertyTable<MVMyReserveManager>& table) {
    MV_CHECK_MAIN_LOOP();
    using List = std::vector<std::shared_ptr<MVReserveModel>>;
    // The list needs its own stored form because its elements are models: writing turns each into
    // a property dictionary, and reading builds the models again from those dictionaries.
    table.property("list", &MVMyReserveManager::list,
                   QBPropertyOptions<MVMyReserveManager, List>{
                       .storedForm = {.write = [](const MVMyReserveManager& manager) -> std::optional<nlohmann::json> {
                                          return QBModel::propertyJSONDictionaryArrayWithModels(manager.list);
                                      },
                                      // A list that is not an array reads as none; a slot that is no
                                      // dictionary is left out.
                                      .read =
                                          [](MVMyReserveManager& manager, const nlohmann::json& value) {
                                              // Clearing comes before the type check, so a value
                                              // that is not an array leaves an empty list and not
                                              // the bookings held until then. It also keeps a
                                              // repeated read from appending to the earlier one.
                                              manager.list.clear();
                                              if (!value.is_array())
                                                  return;
                                              for (const auto& slot : value)
                                                  if (slot.is_object())
                                                      manager.list.push_back(
                                                          MVReserveModel::modelFromPropertyJSONDictionary(slot));
                                          }}});
}

void MVMyReserveManager::init() {
    MV_CHECK_MAIN_LOOP();
    QBModel::init();
    observeAccountChanges();
    // The observer gets a weak pointer, so the registration does not keep the manager alive.
    std::weak_ptr<MVMyReserveManager> weak = sharedFrom(this);
    // A notice the dispatcher handed on is already the signed-in account's own.
    noticeToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kMVXpnsManagerDidReceivePushMessageForChatNotification, nullptr,
        platform::weakCall(weak, [](MVMyReserveManager& self, const platform::Notification& notification) {
            // The cast is not checked at run time: whoever posts this notification must pass an
            // MVPushMessage, or null, as its object.
            auto message = std::static_pointer_cast<MVPushMessage>(notification.object);
            // Other notice types share this notification and are ignored here. Both blocks may be
            // null because the request tests them before calling; observers learn of the new list
            // through the change notification.
            if (message && message->type == kMVReserveChangedNoticeType)
                self.getMyReserveWithSuccess(nullptr, nullptr);
        }));
}

std::shared_ptr<QBRequestHandle> MVMyReserveManager::getMyReserveWithSuccess(Success success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // The same id serves twice: it is sent as "owner", and it is what the answer is checked
    // against when it arrives.
    const int64_t account = QBAccountService::shared()->mid();
    std::weak_ptr<MVMyReserveManager> weak = sharedFrom(this);
    return MVHttpRequest::postWithSuffix(
        "reserve/detail", {{"owner", account}},
        [weak, account, success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            auto self = weak.lock();
            // Another account's bookings never land in this account's list or file.
            if (!self || QBAccountService::shared()->mid() != account)
                return;
            self->list =
                MVReserveModel::reservesFromItems(arrayValueForKey(dictionaryValueForKey(data, "ent"), "items"),
                                                  arrayValueForKey(dictionaryValueForKey(data, "ext"), "users"));
            // The order matters to observers: by the time the notification is posted the new list
            // is in place and has been handed to the save, and the caller's success block runs
            // after the observers.
            self->saveToDisk();
            self->handleUpdate();
            if (success)
                success();
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

std::shared_ptr<QBRequestHandle>
MVMyReserveManager::refreshRecentReserveSuccessBlock(std::function<void(double stamp)> block) {
    MV_CHECK_MAIN_LOOP();
    if (!block)
        return nullptr;
    // The manager itself is not captured, so the answer is delivered even if the manager has gone.
    // The block stays uncalled after a failure or a change of account, so a caller must not wait
    // for it.
    const int64_t account = QBAccountService::shared()->mid();
    return MVHttpRequest::postWithSuffix(
        "reserve/detail/near", {{"owner", account}, {"limit", 1}},
        [account, block = std::move(block)](const nlohmann::json& data, const std::optional<std::string>&) {
            if (QBAccountService::shared()->mid() != account)
                return;
            const auto items = arrayValueForKey(dictionaryValueForKey(data, "ent"), "items");
            // Stays 0 for an empty answer. With "limit" 1 the first item is the one asked for: an
            // item with "stamp" 5000 gives the block 5000.
            double stamp = 0;
            if (!items.empty())
                stamp = doubleValueForKey(items.front(), "stamp");
            block(stamp);
        },
        [](const QBError&) {});
}

void MVMyReserveManager::handleUpdate() {
    MV_CHECK_MAIN_LOOP();
    platform::NotificationCenter::defaultCenter().post(kMVMyReserveManagerDataChangedNotification);
}
