/*
 * Loads the signed-in account's bookings with a single request and turns the answer into reserve
 * models. The account id is noted when the request goes out and compared again when the answer
 * comes, for success and failure alike.
 */
#include "Booking/MVMyReserveListModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountService.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"

std::shared_ptr<QBRequestHandle> MVMyReserveListModel::getMyReserveWithSuccess(Success success,
                                                                               MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    const int64_t account = QBAccountService::shared()->mid();
    // Held weakly so that a pending request does not keep the model alive. Once the model is gone
    // success no longer runs, while failure, which does not need the model, still can.
    std::weak_ptr<MVMyReserveListModel> weak = sharedFrom(this);
    return MVHttpRequest::postWithSuffix(
        "reserve/my", nlohmann::json::object(),
        [weak, account, success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            auto self = weak.lock();
            // One account's bookings never show under another's.
            if (!self || QBAccountService::shared()->mid() != account)
                return;
            self->list =
                MVReserveModel::reservesFromItems(arrayValueForKey(dictionaryValueForKey(data, "ent"), "items"),
                                                  arrayValueForKey(dictionaryValueForKey(data, "ext"), "users"));
            if (success)
                success();
        },
        [account, failure = std::move(failure)](const QBError& error) {
            if (failure && QBAccountService::shared()->mid() == account)
                failure(error);
        });
}
