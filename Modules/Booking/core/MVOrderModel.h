#pragma once

#include "Base/QBModel.h"

#include <cstdint>
#include <optional>
#include <string>

// An order relayed from the partner platform: the student's phone number, when it was placed, the total tutoring
// time and the part already served (seconds). The partner's keys are capitalised, unlike the service's own.
// The phone number is the student's: it is shown to the teacher and never written to a log.
class MVOrderModel : public QBModelOf<MVOrderModel, QBModel, "MVOrderModel"> {
public:
    std::optional<std::string> orderId;
    std::optional<std::string> studentTel;
    // Seconds since 1970.
    int64_t submitTime = 0;
    int64_t totalDuration = 0;
    int64_t finishedDuration = 0;

    static void describeProperties(QBPropertyTable<MVOrderModel>& table);

    // Seconds still to serve; the partner's figures are not trusted to fit a subtraction.
    int64_t remainingDuration() const;
    // "剩%@分钟" with the whole minutes left, truncated toward zero.
    std::string unFinishedDurationString() const;
    // "今天 %@", "明天 %@", "MM-dd HH:mm" within this year, else the full date.
    std::string submitTimeString() const;
};
