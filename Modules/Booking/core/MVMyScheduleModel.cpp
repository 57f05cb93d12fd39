/*
 * Holds a teacher's week as seven lists of slots and edits which of them are open. The default
 * values lay out the seven days, the load sorts the service's flat list into them, and the edit
 * changes the open flags in place once the service has agreed. The two readers then give out one
 * day, whole or reduced to its open slots.
 */
#include "Booking/MVMyScheduleModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"

#include <algorithm>
#include <unordered_set>

namespace {} // namespace

void MVMyScheduleModel::setDefaultValues() {
    MV_CHECK_MAIN_LOOP();
    QBModel::setDefaultValues();
    // The load checks a weekday against kWeekDays and not against the size of dayList, so these
    // seven entries must exist before an answer arrives.
    dayList.assign(kWeekDays, {});
}

std::shared_ptr<QBRequestHandle> MVMyScheduleModel::getMyScheduleWithSuccess(Success success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // A strong pointer on purpose of lifetime: the pending request keeps the model alive, so the
    // answer can fill it even if the caller has let go of it.
    auto self = sharedFrom(this);
    return MVHttpRequest::postWithSuffix(
        "reserve/table", nlohmann::json::object(),
        [self, success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            auto items = arrayValueForKey(dictionaryValueForKey(data, "ent"), "items");
            // The users array is passed empty, as this table reads only the slots from the answer.
            for (auto& reserve : MVReserveModel::reservesFromItems(items, nlohmann::json::array())) {
                const auto week = reserve->localWeek();
                // A slot the calendar cannot place has no weekday to join.
                if (week < 0 || week >= static_cast<int64_t>(kWeekDays))
                    continue;
                // Slots are appended and the days are not cleared first, which is why one object
                // serves one load: a second would list the same slots again.
                self->dayList[static_cast<size_t>(week)].push_back(std::move(reserve));
            }
            // Sorting waits until the whole answer has been spread over the days, so success
            // already sees them in order.
            for (auto& day : self->dayList)
                MVReserveModel::sortReserves(day);
            if (success)
                success();
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

std::shared_ptr<QBRequestHandle> MVMyScheduleModel::batchSettingScheduleWithOpenArray(const std::vector<int64_t>& open,
                                                                                      const std::vector<int64_t>& close,
                                                                                      Success success,
                                                                                      MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    auto self = sharedFrom(this);
    // The two lists are captured by copy because the parameters are references, which may no
    // longer be valid when the answer comes.
    return MVHttpRequest::postWithSuffix(
        "reserve/table/edit", {{"opened", open}, {"closed", close}},
        [self, open, close, success = std::move(success)](const nlohmann::json&, const std::optional<std::string>&) {
            const std::unordered_set<int64_t> opened(open.begin(), open.end());
            const std::unordered_set<int64_t> closed(close.begin(), close.end());
            for (auto& day : self->dayList)
                for (auto& reserve : day) {
                    if (!reserve)
                        continue;
                    // With open {100, 200} and close {200, 300}, slot 200 is opened, 300 is closed
                    // and 400 keeps its state.
                    if (opened.count(reserve->stamp))
                        reserve->isOpen = true;
                    else if (closed.count(reserve->stamp))
                        reserve->isOpen = false;
                }
            if (success)
                success();
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

// The pointer leads into dayList itself, so it must not outlive the model, and later changes to
// the day show through it.
const MVMyScheduleModel::Reserves* MVMyScheduleModel::reserveListWithWeekDay(int64_t weekDay) const {
    MV_CHECK_MAIN_LOOP();
    if (weekDay < 0 || weekDay >= static_cast<int64_t>(dayList.size()))
        return nullptr;
    return &dayList[static_cast<size_t>(weekDay)];
}

// Returns a new vector that shares the slot objects with the table. A later edit changes isOpen on
// those objects but does not add or remove entries here. A valid day with no open slot gives an
// empty list, unlike a day out of range, which gives nothing.
std::optional<MVMyScheduleModel::Reserves> MVMyScheduleModel::openReserveListWithWeekDay(int64_t weekDay) const {
    MV_CHECK_MAIN_LOOP();
    const auto* day = reserveListWithWeekDay(weekDay);
    if (!day)
        return std::nullopt;
    Reserves open;
    std::copy_if(day->begin(), day->end(), std::back_inserter(open),
                 [](const auto& reserve) { return reserve && reserve->isOpen; });
    return open;
}
