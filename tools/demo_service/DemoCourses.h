#pragma once

#include "DemoAccounts.h"
#include "DemoDiscovery.h"
#include "DemoWallet.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

struct DemoCoursesOptions {
    // Purchases, favourites, balances and the owners' changes kept across restarts; empty: memory only.
    std::filesystem::path stateFile;
    // Buyers and the demo teacher as people; the demo student's purchase is seeded into a new state.
    DemoAccounts* accounts = nullptr;
    // Merges a change into an account's own profile (the balance after a purchase).
    std::function<void(int64_t mid, const nlohmann::json& patch)> changeOwnProfile;
    // Where each purchase writes its line; none keeps no ledger.
    DemoLedger* ledger = nullptr;
};

// The courses' paths ("ugc/curriculum/..."): a small catalogue from the fixture "ugc/curriculum/demo_catalogue"
// (teacher-made courses of the demo teacher Lily and of roster teachers, official courses with levels and their
// teachers, subjects, groups, the customer-service account) with the detail, the buy and free trial, the level
// and teacher choice, favourites, the purchase, buyer, teacher and course lists, and the owner's pin, pause and
// delete. A purchase takes its price from the buyer's balance once per request, refused with code 4 when the
// balance is too low; the own profile then shows the new balance. Teachers come from the roster fixture
// "recommend/demo_teachers", or else from the accounts; their list prices are sent in cents per minute. Answers how
// the balances it keeps are read and moved from elsewhere (the wallet's top-ups and transfers).
DemoBalances installCourseHandlers(std::map<std::string, DemoHandler>& handlers,
                                   const std::map<std::string, nlohmann::json>& fixtures, DemoCoursesOptions options);

} // namespace demo
