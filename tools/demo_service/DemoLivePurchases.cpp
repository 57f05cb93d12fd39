/*
 * Puts a payment step in front of the enrolment and playback handlers. Each wrapped call first
 * asks the detail handler for the live, then takes the price from the viewer's balance if one is
 * due, and only then runs the original step. A refused payment ends the request before that step.
 */
#include "DemoLivePurchases.h"
#include "DemoJson.h"

#include <chrono>
#include <cstdint>
#include <utility>

namespace demo {

using nlohmann::json;

namespace demo_live_purchases {

int64_t integerIn(const json& value, const char* key) {
    return demoInteger(value, key, kDemoWholeNumbers, 0);
}

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

DemoHandler charging(DemoHandler info, DemoHandler step, DemoBalances balances) {
    return [info = std::move(info), step = std::move(step), balances = std::move(balances)](const json& body,
                                                                                            int64_t mid) {
        // An entry missing at installation arrives here as an empty function, so the path answers
        // that it is not served.
        if (!info || !step)
            return DemoReply::error(kRetNotServed, "");
        // The live as this viewer sees it: its price, owner and whether the viewer is enrolled already.
        DemoReply seen = info(body, mid);
        if (seen.ret != 1)
            return seen;
        const json* live = nullptr;
        if (auto ent = seen.data.find("ent"); ent != seen.data.end() && ent->is_object())
            if (auto found = ent->find("info"); found != ent->end() && found->is_object())
                live = &*found;
        if (!live)
            return DemoReply::error(kRetNotServed, "");
        const int64_t price = integerIn(*live, "price");
        const bool enrolled = live->value("isenroll", false);
        // Free lives, the owner and enrolled viewers go straight on to the step, as does everyone
        // when no balance mover was given.
        if (price > 0 && !enrolled && integerIn(*live, "uid") != mid && balances.move) {
            DemoMove move;
            move.mid = mid;
            // The amount is negative because money leaves the balance: a price of 990 is written
            // as -990. The live's id and its owner complete the line.
            move.line = {kLedgerKindLive, -price, nowSeconds(), integerIn(*live, "lid"), integerIn(*live, "uid")};
            if (balances.move(move).result == DemoMoveResult::Refused)
                return DemoReply::error(kRetLiveBalanceTooLow, "余额不足");
        }
        return step(body, mid);
    };
}

} // namespace demo_live_purchases

void installLivePurchaseHandlers(std::map<std::string, DemoHandler>& handlers, DemoBalances balances) {
    // Taken as it stands now: a detail handler installed later is not the one asked for the price.
    auto info = handlers["ugc/livecast/get/info"];
    for (const char* path : {"ugc/livecast/enroll", "ugc/livecast/pay/playback"})
        handlers[path] = demo_live_purchases::charging(info, handlers[path], balances);
}

} // namespace demo
