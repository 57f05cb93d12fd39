#pragma once

#include "People/MVUserModel.h"

#include "Base/QBModel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One call whose student the teacher has not evaluated yet; its identity is the call's order. The length,
// recording, income and student are joined from the page the call came in. Never saved.
class MVEvaluateForStudentModel : public QBModelOf<MVEvaluateForStudentModel, QBModel, "MVEvaluateForStudentModel"> {
public:
    int64_t evaluateId = 0;
    int64_t roomId = 0;
    int64_t teacherId = 0;
    int64_t studentId = 0;
    // Seconds since 1970.
    int64_t time = 0;
    // Seconds.
    int64_t duration = 0;
    std::optional<std::string> audioUrl;
    // The teacher's income from the call, yuan.
    double payment = 0;
    std::shared_ptr<MVUserModel> student;

    static void describeProperties(QBPropertyTable<MVEvaluateForStudentModel>& table);

    // "M'S''", neither padded.
    std::string durationString() const;

    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;
};
