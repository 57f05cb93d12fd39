#pragma once

#include "DemoAccounts.h"
#include "DemoCalls.h"
#include "DemoDiscovery.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

struct DemoEvaluationsOptions {
    // Where the pending and given evaluations are kept, so a restart keeps them; empty: in memory only.
    std::filesystem::path stateFile;
    // The students of the pending list.
    DemoAccounts* accounts = nullptr;
    // Seconds since 1970; empty: the system clock.
    std::function<int64_t()> now;
};

// The teachers' evaluations of their students after level-test calls.
class DemoEvaluations {
public:
    virtual ~DemoEvaluations() = default;
    // A settled level-test call waits for its teacher's evaluation; other calls do not.
    virtual void keep(const DemoSettledCall& call) = 0;
};

// "comment/unevalu/list" lists the signed-in teacher's level-test calls not evaluated yet, newest first, with
// their students and incomes; "comment/evalu" takes one evaluation per order, from the call's teacher only, with
// a score of 0 to 10 for each category the configuration lists ("evalu_scores") and a comment. The teacher's own
// profile ("profile/teacher/me", already installed) is wrapped so its "evalucn" is her pending count.
std::shared_ptr<DemoEvaluations> installEvaluationHandlers(std::map<std::string, DemoHandler>& handlers,
                                                           const std::map<std::string, nlohmann::json>& fixtures,
                                                           DemoEvaluationsOptions options);

} // namespace demo
