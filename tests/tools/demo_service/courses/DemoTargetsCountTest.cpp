// A settled call counts toward its student's open targets once, even when a restart of the service tells the same
// order again (killed after the targets were kept, before the call's room was).

#include "DemoAccounts.h"
#include "DemoAreaState.h"
#include "DemoCalls.h"
#include "DemoTargets.h"

#include "support/PlatformTest.h"

#include "platform/Files.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using nlohmann::json;

namespace targets_count_test {

class DemoTargetsCountTest : public testing_support::PlatformTest {
protected:
    void start() {
        handlers.clear();
        targets = demo::installTargetHandlers(
            handlers, fixtures, {state.path() / "targets.json", accounts.get(), [] { return 1700000000; }});
    }

    // Seconds counted toward each of the student's targets, by target.
    std::map<int64_t, int64_t> used() const {
        std::map<int64_t, int64_t> found;
        const json kept = demo::DemoStateStore::readArea(state.path(), "targets").value_or(json::object());
        for (const auto& t : kept.value("targets", json::array()))
            if (t.value("uid", int64_t{0}) == student)
                found[t.value("tid", int64_t{0})] = t.value("used", int64_t{0});
        return found;
    }

    demo::DemoSettledCall call(int64_t order, int64_t seconds) const {
        demo::DemoSettledCall settled;
        settled.orderId = order;
        settled.caller = settled.student = student;
        settled.callee = settled.teacher = demo::DemoAccounts::kDemoTeacherMid;
        settled.duration = seconds;
        settled.cents = 150;
        settled.callType = 1;
        settled.roomId = 880001;
        return settled;
    }

    testing_support::TempDir state;
    std::unique_ptr<demo::DemoAccounts> accounts = std::make_unique<demo::DemoAccounts>(state.path() / "state.json");
    int64_t student =
        accounts->phoneAccount(demo::DemoAccounts::kDemoArea, demo::DemoAccounts::kDemoPhone, 1).value().mid;
    std::map<std::string, json> fixtures;
    std::map<std::string, demo::DemoHandler> handlers;
    std::shared_ptr<demo::DemoTargets> targets;
};

TEST_F(DemoTargetsCountTest, AnOrderToldAgainCountsOnceAcrossARestart) {
    start();
    const auto before = used();
    ASSERT_FALSE(before.empty());

    targets->keep(call(990001, 40));
    auto once = before;
    for (auto& [id, seconds] : once)
        if (seconds < 10 * 3600) // the seeded finished target is full
            seconds += 40;
    EXPECT_EQ(used(), once);

    // Told again, in this run and after a restart on the same state (with a later duration, as a retried close has).
    targets->keep(call(990001, 40));
    EXPECT_EQ(used(), once);
    targets.reset();
    start();
    targets->keep(call(990001, 42));
    EXPECT_EQ(used(), once);

    // Another call counts.
    targets->keep(call(990002, 5));
    for (auto& [id, seconds] : once)
        if (seconds < 10 * 3600)
            seconds += 5;
    EXPECT_EQ(used(), once);
}

} // namespace targets_count_test
