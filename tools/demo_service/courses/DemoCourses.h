#pragma once

#include "DemoAccounts.h"
#include "DemoCourseAuthoring.h"
#include "DemoDiscovery.h"
#include "DemoMoneyStore.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

// Each course the catalogue lists (neither deleted nor paused by its owner), in the catalogue's order and as kept
// (before its sales), until visit() answers false. Any thread; visit() runs under the courses' lock and must not
// ask the courses' paths.
using DemoCourseWalk = std::function<void(const std::function<bool(const nlohmann::json& course)>& visit)>;

struct DemoCoursesOptions {
    // Purchases, favourites, balances and the owners' changes kept across restarts; empty: memory only.
    std::filesystem::path stateFile;
    // Buyers and the demo teacher as people; the demo student's purchase is seeded into a new state.
    DemoAccounts* accounts = nullptr;
    // Merges a change into an account's own profile (the balance after a purchase).
    std::function<void(int64_t mid, const nlohmann::json& patch)> changeOwnProfile;
    // Where the money and the purchases are kept; none: a store in memory of the courses' own.
    DemoMoneyStore* money = nullptr;
    // The courses teachers made or changed; none: the fixture's alone.
    std::shared_ptr<DemoCourseBook> authored;
    // Seconds since 1970; empty: the system clock.
    std::function<int64_t()> now;
    // Handed, once the courses are installed, the reader of the owners' pins as kept: a course's pin (the later pin
    // the higher), 0 when it is not pinned. Any thread.
    std::function<void(std::function<int64_t(int64_t kid)>)> pinsReader;
    // Handed, once the courses are installed, the walk of the courses the catalogue lists.
    std::function<void(DemoCourseWalk)> walkReader;
};

// What a finished call moves: a per-minute call takes cents from the student's balance to the teacher's; a course
// call spends the purchase's class time instead, and the teacher earns what that time was bought for.
struct DemoCallCharge {
    int64_t student = 0;
    int64_t teacher = 0;
    // Per-minute calls; no more than the balance holds is taken.
    int64_t cents = 0;
    // Course calls: the purchase and the seconds spent (no more than it has left).
    int64_t purchaseId = 0;
    int64_t seconds = 0;
    // The room: a room's charge is made once, however often it is asked for; 0 moves each time.
    int64_t roomId = 0;
    // The order the charge is made under, when it moves money.
    int64_t orderId = 0;
};

// What a call's charge moved: the cents the teacher earned and the order (0 when nothing moved); a room settled
// before answers its first settlement.
struct DemoCallSettlement {
    int64_t cents = 0;
    int64_t orderId = 0;
};

// The service's money and class time as the calls see them, kept in the money store: the balances purchases and
// calls move (a teacher's is the income) and the purchases course calls spend. Any thread.
class DemoLedger {
public:
    virtual ~DemoLedger() = default;
    // Cents; a demo account not yet moved has its own-profile fixture's balance, an account registered here none.
    virtual int64_t balance(int64_t mid) const = 0;
    virtual std::optional<nlohmann::json> purchase(int64_t sid) const = 0;
    // Moves the charge and keeps it in one transaction; nothing when it could not be kept (and then nothing moved).
    virtual std::optional<DemoCallSettlement> settleCall(const DemoCallCharge& charge) = 0;
};

// The courses' paths ("ugc/curriculum/..."): a small catalogue from the fixture "ugc/curriculum/demo_catalogue"
// (teacher-made courses of the demo teacher Lily and of roster teachers, official courses with levels and their
// teachers, subjects, groups, the customer-service account) with the detail, the buy and free trial, the level
// and teacher choice, favourites, the purchase, buyer, teacher and course lists, and the owner's pin, pause and
// delete. A purchase takes its price from the buyer's balance once per request, refused with code 4 when the
// balance is too low; the own profile then shows the new balance. Teachers come from the roster fixture
// "recommend/demo_teachers", or else from the accounts; their list prices are sent in cents per minute. A
// purchase, its charge and its ledger line are one transaction of the money store. Answers the ledger the calls
// settle through.
std::shared_ptr<DemoLedger> installCourseHandlers(std::map<std::string, DemoHandler>& handlers,
                                                  const std::map<std::string, nlohmann::json>& fixtures,
                                                  DemoCoursesOptions options);

} // namespace demo
