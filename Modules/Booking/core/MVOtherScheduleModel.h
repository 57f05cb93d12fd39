#pragma once

#include "Booking/MVReserveModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Base/QBModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The slots one teacher has published for students, by local calendar day: one entry per day that has a slot,
// days in order, each day earliest first. A teacher's day seen from another zone may split over two local days.
// One object serves one load; it is never saved. Main run loop only.
class MVOtherScheduleModel : public QBModelOf<MVOtherScheduleModel, QBModel, "MVOtherScheduleModel"> {
public:
    using Reserves = std::vector<std::shared_ptr<MVReserveModel>>;
    using Success = std::function<void()>;

    std::vector<Reserves> dayList;
    int64_t userId = 0;
    // The service's suggested message to the teacher, for a teacher without slots.
    std::optional<std::string> defaultMessageString;

    static std::shared_ptr<MVOtherScheduleModel> initWithUserId(int64_t userId);

    const std::vector<Reserves>& days() const { return dayList; }

    // "reserve/pub/v2" of the teacher. Nothing changes on failure.
    std::shared_ptr<QBRequestHandle> getOtherScheduleWithSuccess(Success success, MVErrorFailure failure);
};
