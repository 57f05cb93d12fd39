#pragma once

#include "People/MVUserModel.h"

#include "Base/QBModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// One slot of a teacher's grid, and a booking wherever bookings are listed: the teacher, the start, whether the
// teacher opened it, and the student who booked it (none while it is free). The service lays the grid out; the
// phone only reads start times, in its own calendar and time zone.
//
// Screens change a slot in place after a booking, a cancel or an edit, and every list holds the very object it
// was given: two slots are equal only when they are the same object, whatever their fields say.
class MVReserveModel : public QBModelOf<MVReserveModel, QBModel, "MVReserveModel"> {
public:
    int64_t ownerId = 0;
    // Below 1: free.
    int64_t occupyId = 0;
    // Seconds since 1970: an instant, not a wall-clock time.
    int64_t stamp = 0;
    bool isOpen = false;
    // Resolved by the loaders from the reply's people; never in the server form.
    std::shared_ptr<MVUserModel> owner;
    std::shared_ptr<MVUserModel> occupy;

    static void describeProperties(QBPropertyTable<MVReserveModel>& table);
    // The stored people are rebuilt whatever the file holds: a missing or broken person reads as a blank one.
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;

    bool isEqual(const QBModel& other) const override { return this == &other; }
    size_t hash() const override;

    bool isFree() const { return occupyId < 1; }

    // Local hour × 60 + minute (0 to 1439).
    int64_t localMinute() const;
    // 0 Sunday … 6 Saturday.
    int64_t localWeek() const;
    // "yyyymmdd" of the local date: the key that groups slots into days.
    std::string normalizedDay() const;
    // "今天", "明天", "12-31" within this year, else "2019-12-31".
    std::string readableDay() const;
    // "09:30".
    std::string readableHourAndMinute() const;
    // "明天(星期二)".
    std::string readableDayAndWeek() const;
    // "今天 09:30", "12-31 09:30", "2019-12-31 09:30".
    std::string readableDayAndHourAndMinute() const;

    // In place by local minute, earliest first; slots of the same minute keep their order.
    static void sortReserves(std::vector<std::shared_ptr<MVReserveModel>>& reserves);

    // The slots of a reply's items in order, each with its teacher and student found in the reply's people;
    // elements that are not slots are left out.
    static std::vector<std::shared_ptr<MVReserveModel>> reservesFromItems(const nlohmann::json& items,
                                                                          const nlohmann::json& users);
};
