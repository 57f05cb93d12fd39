#pragma once

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBHttpRequestOperation.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Base/Services/QBAccountNotifications.h"

#include "platform/Files.h"
#include "platform/NotificationCenter.h"
#include "platform/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The own profile and the badge queue against the loopback service, with a signed-in user on the fake account.
class ProfileTest : public ShellTest {
protected:
    static constexpr int64_t kUserA = 5001;
    static constexpr int64_t kUserB = 5002;

    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kUserA;
        account->userSignIn = true;
        service->on(apiPath("settle/marker"), testing_support::FakeReply::envelope());
    }

    static void post(const char* name) { platform::NotificationCenter::defaultCenter().post(name); }

    // Every request started before this call has reached the service and its reply has been handled: one more
    // request is sent after them and the loop runs until its reply was processed.
    void settleRequests() {
        bool done = false;
        MVHttpRequest::postWithSuffix(
            "settle/marker", nlohmann::json::object(),
            [&](const nlohmann::json&, const std::optional<std::string>&) { done = true; },
            [&](const QBError&) { done = true; });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
        runUntilIdle();
    }

    // Runs the loop until the request's reply has been handled.
    void finish(const std::shared_ptr<QBRequestHandle>& handle) {
        ASSERT_TRUE(handle);
        ASSERT_TRUE(loop().runUntil([&] { return handle->operation() && handle->operation()->isFinished(); }));
    }
    // Runs the loop until the service has received the number of requests to the suffix, then lets the rest in
    // flight arrive.
    void waitForRequests(const std::string& suffix, size_t count) {
        EXPECT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath(suffix)).size() >= count; }))
            << suffix << " " << count;
        settleRequests();
    }

    std::vector<nlohmann::json> bodiesTo(const std::string& suffix) const {
        std::vector<nlohmann::json> bodies;
        for (const auto& request : service->requestsTo(apiPath(suffix)))
            bodies.push_back(request.json.value_or(nlohmann::json()));
        return bodies;
    }

    static std::optional<nlohmann::json> storedFile(const std::string& name) {
        auto text = platform::readFile(platform::Sandbox::documents() / name);
        if (!text)
            return std::nullopt;
        return nlohmann::json::parse(*text, nullptr, false);
    }
    static void writeFile(const std::string& name, const nlohmann::json& value) {
        ASSERT_TRUE(platform::writeFileAtomically(platform::Sandbox::documents() / name, value.dump()));
    }

    // The account changes as the real one announces it.
    void signOut() {
        post(kNotificationAccountUserWillSignOut);
        account->switchTo(0, false);
    }
    void signIn(int64_t mid) {
        account->midValue = mid;
        account->userSignIn = true;
        post(kNotificationAccountUserDidSignIn);
        post(kNotificationAccountAccountDidChanged);
        post(kNotificationAccountCanUpdateData);
    }
};
