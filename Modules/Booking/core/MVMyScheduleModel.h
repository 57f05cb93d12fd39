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

// The signed-in teacher's own slot table by local weekday (0 Sunday … 6 Saturday), each day earliest first, with
// the request that opens and closes slots. One object serves one load; it is never saved. Main run loop only.
class MVMyScheduleModel : public QBModelOf<MVMyScheduleModel, QBModel, "MVMyScheduleModel"> {
public:
    using Reserves = std::vector<std::shared_ptr<MVReserveModel>>;
    using Success = std::function<void()>;

    static constexpr size_t kWeekDays = 7;

    // Always exactly seven days.
    std::vector<Reserves> dayList;

    void setDefaultValues() override;

    // "reserve/table": the slots join the day of their local weekday. Nothing changes on failure.
    std::shared_ptr<QBRequestHandle> getMyScheduleWithSuccess(Success success, MVErrorFailure failure);
    // "reserve/table/edit" with the stamps to open and to close; on success every slot of the table whose stamp
    // is in `open` is opened, else closed when it is in `close` (open wins), before success runs.
    std::shared_ptr<QBRequestHandle> batchSettingScheduleWithOpenArray(const std::vector<int64_t>& open,
                                                                       const std::vector<int64_t>& close,
                                                                       Success success, MVErrorFailure failure);

    // Nothing outside 0 to 6.
    const Reserves* reserveListWithWeekDay(int64_t weekDay) const;
    std::optional<Reserves> openReserveListWithWeekDay(int64_t weekDay) const;
};
