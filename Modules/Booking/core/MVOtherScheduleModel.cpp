/*
 * Loads one teacher's published slots and leaves them grouped by local calendar day.
 * MVReserveModel builds the slots from the reply's items and people, a map keyed by
 * normalizedDay() collects them, and sortReserves orders a day before it joins dayList. The
 * caller's success runs last, so it finds dayList and defaultMessageString already filled.
 */
#include "Booking/MVOtherScheduleModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"

#include <map>

std::shared_ptr<MVOtherScheduleModel> MVOtherScheduleModel::initWithUserId(int64_t userId) {
    MV_CHECK_MAIN_LOOP();
    auto model = create();
    model->userId = userId;
    return model;
}

std::shared_ptr<QBRequestHandle> MVOtherScheduleModel::getOtherScheduleWithSuccess(Success success,
                                                                                   MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // The success callback keeps this pointer, so the model outlives a caller that drops its own
    // before the reply arrives.
    auto self = sharedFrom(this);
    return MVHttpRequest::postWithSuffix(
        "reserve/pub/v2", {{"owner", userId}},
        [self, success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            const auto ext = dictionaryValueForKey(data, "ext");
            auto reserves = MVReserveModel::reservesFromItems(
                arrayValueForKey(dictionaryValueForKey(data, "ent"), "items"), arrayValueForKey(ext, "users"));
            self->defaultMessageString = stringValueForKey(ext, "imnotify");
            // The fixed-width day keys sort as text in calendar order.
            std::map<std::string, Reserves> days;
            for (auto& reserve : reserves)
                days[reserve->normalizedDay()].push_back(std::move(reserve));
            for (auto& [key, day] : days) {
                MVReserveModel::sortReserves(day);
                // Days are appended to what dayList already holds; a second load on the same
                // object would list them after the first.
                self->dayList.push_back(std::move(day));
            }
            if (success)
                success();
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}
