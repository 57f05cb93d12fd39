#pragma once

#include "People/MVUserModel.h"

#include "Base/QBModel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One rating a teacher or course received after a paid call; its identity is the rated call's order. Never saved.
class MVEvaluateModel : public QBModelOf<MVEvaluateModel, QBModel, "MVEvaluateModel"> {
public:
    int64_t evaluateId = 0;
    // Seconds since 1970.
    int64_t time = 0;
    std::optional<std::string> text;
    int64_t score = 0;
    // Seconds.
    int64_t duration = 0;
    int64_t receiveUserId = 0;
    // Who rated, and the rated teacher.
    std::shared_ptr<MVUserModel> user;
    std::shared_ptr<MVUserModel> teacher;
    std::optional<std::string> audioUrl;
    int64_t playTimes = 0;
    bool isVip = false;

    static void describeProperties(QBPropertyTable<MVEvaluateModel>& table);
    // Server form to model only; anything but a dictionary leaves the person empty.
    static QBValueTransformer<std::shared_ptr<MVUserModel>> personJSONTransformer();

    int64_t roomId() const { return roomId_; }
    // "M'S''", neither padded: 125 seconds read 2'5''.
    std::string durationString() const;

    // The same object, or exactly this class with the same order id.
    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;

private:
    int64_t roomId_ = 0;
};
