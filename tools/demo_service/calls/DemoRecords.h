#pragma once

#include "DemoAccounts.h"
#include "DemoCalls.h"
#include "DemoDiscovery.h"
#include "DemoMoneyStore.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

struct DemoRecordsOptions {
    // The people of the records.
    DemoAccounts* accounts = nullptr;
    // Seconds since 1970; empty: the system clock. Tests fix it.
    std::function<int64_t()> now;
    // Where the records and the partner orders answered are kept; none: a store in memory of their own.
    DemoMoneyStore* store = nullptr;
};

// The tutoring records of settled calls.
class DemoRecords {
public:
    virtual ~DemoRecords() = default;
    // Keeps the record of a call that settled with an order, with a stored clip as its recording; once per order,
    // however often the settlement is told.
    virtual void keep(const DemoSettledCall& call) = 0;
};

// The records' paths ("order/getmylist", "order/setrecordstatus", "order/audio/del") and the partner orders'
// ("thirdparty/tencentexpert/..."). A record is kept for each settled call and listed to both of its people,
// newest first; its student may show it on the teacher's page or hide it again, and delete its recording,
// after which the record leaves the student's list and the teacher's keeps it without the recording. The demo
// teacher Lily has a few unfinished partner orders; she may have her phone rung for one, complete it or cancel
// it, after which it leaves her list. Records and the orders answered are kept in the store, across restarts.
std::shared_ptr<DemoRecords> installRecordHandlers(std::map<std::string, DemoHandler>& handlers,
                                                   const std::map<std::string, nlohmann::json>& fixtures,
                                                   DemoRecordsOptions options);

} // namespace demo
