/*
 * Maps the partner's order fields onto a model and turns its two durations and its submit time
 * into display text. Nothing derived is stored, so the texts follow a change to the fields.
 */
#include "Booking/MVOrderModel.h"

#include "Base/MVUtils.h"
#include "platform/Localized.h"

#include <limits>

void MVOrderModel::describeProperties(QBPropertyTable<MVOrderModel>& table) {
    using M = MVOrderModel;
    table.property("orderId", &M::orderId, {.server = {"OrderId"}})
        .property("studentTel", &M::studentTel, {.server = {"UserInfo.UserTel"}})
        .property("submitTime", &M::submitTime, {.server = {"SubmitTime"}})
        .property("totalDuration", &M::totalDuration, {.server = {"TotalTime"}})
        .property("finishedDuration", &M::finishedDuration, {.server = {"Duration"}});
}

int64_t MVOrderModel::remainingDuration() const {
    int64_t remaining = 0;
    // A difference that does not fit is held at the nearer end: total 0 less the lowest int64
    // gives the maximum, -2 less the highest gives the minimum. Ordinary results may be negative,
    // as 600 - 900 = -300.
    if (__builtin_sub_overflow(totalDuration, finishedDuration, &remaining))
        return finishedDuration < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return remaining;
}

std::string MVOrderModel::unFinishedDurationString() const {
    return platform::fillPlaceholders(platform::localized("剩%@分钟"),
                                      {MVUtils::durationByMinuteStringWithDuration(remainingDuration())});
}

std::string MVOrderModel::submitTimeString() const {
    return MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(submitTime));
}
