#pragma once

#include "Target/MVTargetModel.h"

#include "Booking/MVReserveModel.h"
#include "Course/MVCourseDealInfoModel.h"

#include "Base/QBModel.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

// A target with what the service lists beside it: the student's purchases and bookings and the number of
// unfinished purchases. Built from the detail reply only; never saved.
class MVTargetDetailModel : public QBModelOf<MVTargetDetailModel, QBModel, "MVTargetDetailModel"> {
public:
    std::shared_ptr<MVTargetModel> target;
    std::vector<std::shared_ptr<MVCourseDealInfoModel>> purchasedCourses;
    std::vector<std::shared_ptr<MVReserveModel>> reserves;
    int64_t unfinishedCoursesCount = 0;

    static void describeProperties(QBPropertyTable<MVTargetDetailModel>& table);

    // The detail from the reply's data dictionary ("ent" and "ext"); missing parts give empty ones.
    static std::shared_ptr<MVTargetDetailModel> detailFromResponse(const nlohmann::json& data);
};
