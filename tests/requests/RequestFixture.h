#pragma once

#include "Base/QBHttpRequest/QBError.h"
#include "Base/QBHttpRequest/QBHttpRequest.h"
#include "support/FakeService.h"
#include "support/FakeServices.h"
#include "support/NotificationRecorder.h"
#include "support/PlatformTest.h"

#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace request_tests {

inline constexpr char kSalt[] = "abcdefghij0123456789";

// What one request ended in.
struct Outcome {
    int calls = 0;
    std::optional<nlohmann::json> data;
    std::optional<std::string> msg;
    std::optional<QBError> error;
};

// A fake service on loopback, the account and configuration fakes, a pinned network state and settings that
// point the API at the fake. Records the two request-layer notifications in order.
class RequestTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        config = testing_support::FakeAppConfigService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        startService(testing_support::FakeService::Transport::Plain);
        observeNotifications();
    }

    void TearDown() override {
        notifications.reset();
        service.reset();
        PlatformTest::TearDown();
    }

    void startService(testing_support::FakeService::Transport transport) {
        service = std::make_unique<testing_support::FakeService>(transport);
        auto& settings = platform::Settings::shared();
        settings.set("api_host", "127.0.0.1:" + std::to_string(service->port()));
        bool plain = transport == testing_support::FakeService::Transport::Plain;
        settings.set("api_scheme", plain ? "http" : "https");
        settings.set("allow_plain_http", plain);
        settings.set("sign_salt", kSalt);
    }

    void observeNotifications() {
        notifications = std::make_unique<testing_support::NotificationRecorder>(
            std::initializer_list<std::string>{kHttpRequestNeedRefreshTokenNotification,
                                               kHttpRequestNetworkErrorNotification},
            [this](const platform::Notification& n) { events.push_back(n.name + (n.object ? " with error" : "")); });
    }

    QBHttpRequestBlocks::Success successInto(Outcome& outcome) {
        return [this, &outcome](const nlohmann::json& data, const std::optional<std::string>& msg) {
            ++outcome.calls;
            outcome.data = data;
            outcome.msg = msg;
            events.push_back("success");
        };
    }
    QBHttpRequestBlocks::Failure failureInto(Outcome& outcome) {
        return [this, &outcome](const QBError& error) {
            ++outcome.calls;
            outcome.error = error;
            events.push_back("failure");
        };
    }

    // Runs the loop until the request has answered, then a little longer so a second answer would show.
    void waitFor(const Outcome& outcome) {
        ASSERT_TRUE(loop().runUntil([&] { return outcome.calls > 0; }));
        runUntilIdle();
    }

    std::string apiPath(const std::string& suffix) const { return "/mrapi/" + suffix; }

    std::shared_ptr<testing_support::FakeAccountService> account;
    std::shared_ptr<testing_support::FakeAppConfigService> config;
    std::unique_ptr<testing_support::FakeService> service;
    std::vector<std::string> events;
    std::unique_ptr<testing_support::NotificationRecorder> notifications;
};

// The signature text of a body text, rearranged by hand in UTF-16 code units.
std::string handSignatureText(const std::string& bodyText, const std::string& salt = kSalt);
// md5 of the hand-made signature text.
std::string handSignature(const std::string& bodyText, const std::string& salt = kSalt);
// A signature check for the fake service: the query's "sign" must be the hand signature of the text sent
// (the body, or the "json" part of an upload) and "v" must be "1".
bool signatureMatches(const testing_support::ReceivedRequest& request);

} // namespace request_tests
