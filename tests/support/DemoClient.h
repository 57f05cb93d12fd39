#pragma once
// Requests to the demo service in-process, as one of its accounts, for tests that drive the real service.

#include "DemoAccounts.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "support/FakeServices.h"

#include "platform/Json.h"
#include "platform/RunLoop.h"

#include <optional>
#include <string>

namespace testing_support {

struct DemoOutcome {
    std::optional<nlohmann::json> data;
    std::optional<QBError> error;
    explicit operator bool() const { return data.has_value(); }
};

// Posts as whoever the account service names and waits for the answer.
inline DemoOutcome demoPost(const std::string& suffix, const nlohmann::json& parameters, double realSeconds = 20) {
    DemoOutcome outcome;
    bool done = false;
    MVHttpRequest::postWithSuffix(
        suffix, parameters,
        [&](const nlohmann::json& data, const std::optional<std::string>&) {
            outcome.data = data;
            done = true;
        },
        [&](const QBError& error) {
            outcome.error = error;
            done = true;
        });
    platform::RunLoop::main().runUntil([&] { return done; }, realSeconds);
    return outcome;
}

// Signs in with the demo password and makes the account service name that account; false when refused.
inline bool demoSignIn(FakeAccountService& account, const char* phone, int cate) {
    const auto reply =
        demoPost("account/login", {{"phone", phone},
                                   {"area", demo::DemoAccounts::kDemoArea},
                                   {"cate", cate},
                                   {"pw", demo::DemoAccounts::passwordHashOf(demo::DemoAccounts::kDemoPassword)}});
    if (!reply.data)
        return false;
    account.midValue = reply.data->value("mid", int64_t{0});
    account.tokenValue = reply.data->value("token", std::string());
    account.userSignIn = true;
    return account.midValue > 0;
}

// Lily puts her live on, as her program's start button does; the account stays hers.
inline bool demoStartLilysLive(FakeAccountService& account, int64_t liveId) {
    return demoSignIn(account, demo::DemoAccounts::kDemoTeacherPhone, 2) &&
           demoPost("ugc/livecast/start", {{"lid", liveId}}).data.has_value();
}

} // namespace testing_support
