#pragma once
// Requests to the demo service in-process, as one of its accounts, for tests that drive the real service.

#include "DemoAccounts.h"
#include "DemoService.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "support/FakeServices.h"

#include "platform/Json.h"
#include "platform/Md5.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace testing_support {

// The demo service run in-process on a state folder of the test's, with this client pointed at it (its address, its
// certificate authority, its signing salt); the client lets go of it when this stops or ends.
class DemoServiceRun {
public:
    DemoServiceRun() = default;
    DemoServiceRun(const std::filesystem::path& stateDir, const std::filesystem::path& fixturesDir,
                   const std::string& salt, demo::DemoServiceOptions options = {}) {
        start(stateDir, fixturesDir, salt, std::move(options));
    }
    ~DemoServiceRun() { stop(); }
    DemoServiceRun(const DemoServiceRun&) = delete;
    DemoServiceRun& operator=(const DemoServiceRun&) = delete;

    // A running service stops first, so a test restarts it on the same state folder to see what it kept.
    void start(const std::filesystem::path& stateDir, const std::filesystem::path& fixturesDir, const std::string& salt,
               demo::DemoServiceOptions options = {}) {
        stop();
        options.stateDir = stateDir;
        options.fixturesDir = fixturesDir;
        options.salt = salt;
        // A slow network for the whole suite when asked for.
        if (options.replyDelayMaxMs == 0 && !demo::replyDelayFromEnvironment(options))
            throw std::runtime_error("MORAVIN_REPLY_DELAY_MS is MIN-MAX milliseconds (0 to 10000)");
        auto& settings = platform::Settings::shared();
        settings.set("sign_salt", salt);
        service_ = std::make_unique<demo::DemoService>(options);
        settings.set("api_host", "127.0.0.1:" + std::to_string(service_->apiPort()));
        settings.set("api_scheme", "https");
        platform::HttpClient::shared()->setCaFile(service_->caFile());
    }
    void stop() {
        if (!service_)
            return;
        service_.reset();
        platform::HttpClient::shared()->setCaFile({});
    }

    explicit operator bool() const { return service_ != nullptr; }
    demo::DemoService* operator->() const { return service_.get(); }
    demo::DemoService& operator*() const { return *service_; }

private:
    std::unique_ptr<demo::DemoService> service_;
};

// Who signed in: the id and token a test switches the account service to.
struct DemoAccount {
    int64_t mid = 0;
    std::string token;
};

struct DemoOutcome {
    std::optional<nlohmann::json> data;
    std::optional<QBError> error;
    explicit operator bool() const { return data.has_value(); }
    // The service's code: 1 unless the request failed.
    int64_t ret() const { return error ? error->errorCode : 1; }
    std::string message() const { return error ? error->errMessage.value_or("") : std::string(); }
    // Nothing when the service took the request, else its message.
    std::optional<std::string> refusal() const {
        if (!error)
            return std::nullopt;
        return message();
    }
};

// Posts as whoever the account service names and waits for the answer.
inline DemoOutcome demoPost(const std::string& suffix, const nlohmann::json& parameters = nlohmann::json::object(),
                            double realSeconds = 20) {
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
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return done; }, realSeconds)) << suffix << ": no answer";
    return outcome;
}

// Uploads the bytes as that file part, as whoever the account service names, and waits for the answer.
inline DemoOutcome demoUpload(const std::string& suffix, const std::optional<std::string>& bytes,
                              const std::string& part, const std::string& fileName, const std::string& mimeType,
                              const nlohmann::json& parameters = nlohmann::json::object(), double realSeconds = 20) {
    DemoOutcome outcome;
    bool done = false;
    MVHttpRequest::uploadWithSuffix(
        suffix, bytes, part, fileName, mimeType, parameters,
        [&](const nlohmann::json& data, const std::optional<std::string>&) {
            outcome.data = data;
            done = true;
        },
        [&](const QBError& error) {
            outcome.error = error;
            done = true;
        });
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return done; }, realSeconds)) << suffix << ": no answer";
    return outcome;
}

// Posts expecting the service to take it: the reply's data, or null (and a failure naming the request) when refused.
inline nlohmann::json demoAccepted(const std::string& suffix,
                                   const nlohmann::json& parameters = nlohmann::json::object()) {
    auto outcome = demoPost(suffix, parameters);
    if (outcome.error)
        ADD_FAILURE() << suffix << ": " << outcome.message();
    return outcome.data.value_or(nlohmann::json());
}

// Posts as that account (the account service names it from now on) and waits for the answer.
inline DemoOutcome demoPostAs(FakeAccountService& account, const DemoAccount& who, const std::string& suffix,
                              const nlohmann::json& parameters = nlohmann::json::object(), double realSeconds = 20) {
    account.midValue = who.mid;
    account.tokenValue = who.token;
    return demoPost(suffix, parameters, realSeconds);
}

// The service's message when it refused the request; nothing when it took it.
inline std::optional<std::string> demoRefusal(const std::string& suffix,
                                              const nlohmann::json& parameters = nlohmann::json::object()) {
    return demoPost(suffix, parameters).refusal();
}

// As that account (the account service names it from now on), expecting the service to take the request.
inline nlohmann::json demoAcceptedAs(FakeAccountService& account, const DemoAccount& who, const std::string& suffix,
                                     const nlohmann::json& parameters = nlohmann::json::object()) {
    account.midValue = who.mid;
    account.tokenValue = who.token;
    return demoAccepted(suffix, parameters);
}

// The id and token of a reply that signs someone in; a blank account for none.
inline DemoAccount demoAccountIn(const DemoOutcome& reply) {
    if (!reply.data)
        return {};
    return {reply.data->value("mid", int64_t{0}), reply.data->value("token", std::string())};
}

// A new guest account of that kind (1: a student); a blank account when refused.
inline DemoAccount demoGuestOf(int cate) {
    return demoAccountIn(demoPost("account/register_guest", {{"cate", cate}}));
}

// Signs in with the demo password; a blank account when refused.
inline DemoAccount demoAccountOf(const char* phone, int cate) {
    const auto reply =
        demoPost("account/login", {{"phone", phone},
                                   {"area", demo::DemoAccounts::kDemoArea},
                                   {"cate", cate},
                                   {"pw", demo::DemoAccounts::passwordHashOf(demo::DemoAccounts::kDemoPassword)}});
    return demoAccountIn(reply);
}

// Signs in with the demo password, failing the test when refused.
inline DemoAccount demoSignedIn(const char* phone, int cate) {
    auto who = demoAccountOf(phone, cate);
    EXPECT_GT(who.mid, 0) << phone << " was not let in";
    return who;
}

// The key a call from that account carries: the demo password's hash, the service's call salt and the caller.
inline std::string demoCallKey(const std::string& callSalt, int64_t caller) {
    return platform::md5Hex(demo::DemoAccounts::passwordHashOf(demo::DemoAccounts::kDemoPassword) + callSalt +
                            std::to_string(caller));
}

// Signs in with the demo password and makes the account service name that account; false when refused.
inline bool demoSignIn(FakeAccountService& account, const char* phone, int cate) {
    const auto who = demoAccountOf(phone, cate);
    if (who.mid <= 0)
        return false;
    account.midValue = who.mid;
    account.tokenValue = who.token;
    account.userSignIn = true;
    return true;
}

// The account service names that account and tells the program its account changed.
inline void demoBecome(FakeAccountService& account, const DemoAccount& who) {
    account.tokenValue = who.token;
    account.switchTo(who.mid);
}

// Signs in with the demo password and switches the account service to that account; false when refused.
inline bool demoSwitchTo(FakeAccountService& account, const char* phone, int cate) {
    const auto who = demoAccountOf(phone, cate);
    if (who.mid <= 0)
        return false;
    demoBecome(account, who);
    return true;
}

// Lily puts her live on, as her program's start button does; the account stays hers.
inline bool demoStartLilysLive(FakeAccountService& account, int64_t liveId) {
    return demoSignIn(account, demo::DemoAccounts::kDemoTeacherPhone, 2) &&
           demoPost("ugc/livecast/start", {{"lid", liveId}}).data.has_value();
}

} // namespace testing_support
