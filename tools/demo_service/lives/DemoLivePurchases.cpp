/*
 * Puts a charge in front of the handlers that enrol a viewer in a live or sell its playback. A
 * wrapped handler looks up the live, charges its price under a key of live and viewer, runs the
 * original step, and takes a new charge back if the step refuses. At installation, paid operations
 * in the money store are compared with the lives' own enrolments, and steps that were paid for but
 * not recorded are run again.
 */
#include "DemoLivePurchases.h"
#include "DemoJson.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdint>
#include <utility>

namespace demo {

using nlohmann::json;

namespace demo_live_purchases {

// The path is not part of the key, so enrolling and paying for the playback share one charge. Live
// 7 and viewer 42 end the key with ":7:42".
std::string keyOf(int64_t live, int64_t mid) {
    return std::string(kLedgerKindLive) + ":" + std::to_string(live) + ":" + std::to_string(mid);
}

// An enrolment the lives refused after its charge was kept: the charge, its line and its key are taken back
// together, so nothing shows it and a later enrolment is charged again.
void takeBack(DemoMoneyStore& money, int64_t lid, int64_t mid) {
    money.run([&](DemoMoneyStore::Transaction& t) -> std::optional<json> {
        t.exec("DELETE FROM operations WHERE key = ?", {keyOf(lid, mid)});
        if (!t.withdraw(mid, kLedgerKindLive, lid))
            return std::nullopt;
        return json::object();
    });
}

// The store is captured by reference, so it must outlive the returned handler.
DemoHandler charging(DemoHandler info, DemoHandler step, const std::string& path, DemoMoneyStore& money,
                     DemoWallClock now) {
    return [info = std::move(info), step = std::move(step), path, &money, now](const json& body, int64_t mid) {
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
        const int64_t price = demoInteger(*live, "price", kDemoWholeNumbers, 0);
        const int64_t lid = demoInteger(*live, "lid", kDemoWholeNumbers, 0);
        const int64_t owner = demoInteger(*live, "uid", kDemoWholeNumbers, 0);
        // Free lives, viewers already enrolled, the live's owner and requests without an account
        // go straight to the step, uncharged.
        if (price <= 0 || live->value("isenroll", false) || owner == mid || mid <= 0)
            return step(body, mid);
        auto charged =
            money.once(keyOf(lid, mid), kLedgerKindLive, [&](DemoMoneyStore::Transaction& t) -> std::optional<json> {
                if (!t.move(mid, {kLedgerKindLive, -price, demoWallSeconds(now), lid, owner}))
                    return std::nullopt;
                // Kept with the operation; installLivePurchaseHandlers() reads the path, viewer
                // and live back to repeat the step.
                return json{{"lid", lid}, {"mid", mid}, {"path", path}, {"price", price}};
            });
        if (!charged)
            return DemoReply::error(kRetLiveBalanceTooLow, "余额不足");
        DemoReply reply = step(body, mid);
        // Only a charge made by this very request is undone. When the key was already there, the
        // earlier payment stands even if the step refuses.
        if (reply.ret != 1 && charged.outcome == DemoMoneyStore::Outcome::Done)
            takeBack(money, lid, mid);
        return reply;
    };
}

} // namespace demo_live_purchases

void installLivePurchaseHandlers(std::map<std::string, DemoHandler>& handlers, DemoMoneyStore& money,
                                 DemoWallClock now) {
    auto info = handlers["ugc/livecast/get/info"];
    std::map<std::string, DemoHandler> steps;
    for (const char* path : {"ugc/livecast/enroll", "ugc/livecast/pay/playback"}) {
        // The plain step is saved before wrapping, because the loop below must repeat it without
        // passing through the charge.
        steps[path] = handlers[path];
        handlers[path] = demo_live_purchases::charging(info, handlers[path], path, money, now);
    }
    // Enrolments paid for whose own record a kill overtook.
    for (const auto& paid : money.operations(kLedgerKindLive)) {
        const std::string path = paid.value("path", std::string());
        auto step = steps.find(path);
        if (step == steps.end() || !step->second)
            continue;
        const int64_t mid = demoInteger(paid, "mid", kDemoWholeNumbers, 0);
        const int64_t lid = demoInteger(paid, "lid", kDemoWholeNumbers, 0);
        const json body = {{"lid", lid}};
        DemoReply seen = info ? info(body, mid) : DemoReply::error(kRetNotServed, "");
        // The lives already show this viewer as enrolled, so there is nothing to repeat.
        if (seen.ret == 1 && seen.data.value("/ent/info/isenroll"_json_pointer, false))
            continue;
        if (step->second(body, mid).ret != 1) {
            spdlog::warn("demo lives: a paid enrolment of live {} cannot be made again; its charge is taken back", lid);
            demo_live_purchases::takeBack(money, lid, mid);
        }
    }
}

} // namespace demo
