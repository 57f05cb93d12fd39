/*
 * Gives the account tests a fixture that plays the account manager against the fake service and
 * keeps a log of what it announces. A test typically writes a stored account, calls account() to
 * have the manager made, scripts replies with on(), and then waits with waitFor(). Notifications
 * arrive in record(), which stores them in seen together with the state at that moment, so a test
 * can check the order of events and also whether the file had been written by then. The account
 * file must be in place before account() first runs, because the manager is made from it.
 */
#pragma once

#include "Modules/ShellTest.h"

#include "Account/MVAccountManager.h"
#include "Account/MVAccountRequests.h"

#include "Base/Services/QBNotice.h"

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/NotificationCenter.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The real account on the loopback fake service, with every account notification recorded together with the
// account's id and the id in the account file at the moment it was delivered.
class AccountTest : public ShellTest {
protected:
    // One delivered notification. mid stays 0 when no manager exists at that moment.
    struct Seen {
        std::string name; // short form: "Guest Will SignUp"
        int64_t mid = 0;
        // Also -1 when the file holds something other than an object, or an object without a mid.
        int64_t fileMid = -1; // -1: no file
    };

    void SetUp() override {
        ShellTest::SetUp();
        // Observes without naming a notification; record() sorts out the ones that belong to the
        // account.
        recorder = platform::NotificationCenter::defaultCenter().addObserver(
            "", nullptr, [this](const platform::Notification& notification) { record(notification.name); });
    }

    void TearDown() override {
        // Dropping the token ends the recording before the base class tears down, so nothing
        // posted from there on is written into the log.
        recorder = platform::NotificationToken();
        ShellTest::TearDown();
    }

    static std::filesystem::path accountFile() { return platform::Sandbox::documents() / "MVAccountManager"; }

    // Empty when there is no file. Text that isn't valid JSON doesn't throw but gives a discarded
    // value, so check is_object() before reading fields.
    static std::optional<nlohmann::json> storedAccount() {
        auto text = platform::readFile(accountFile());
        if (!text)
            return std::nullopt;
        return nlohmann::json::parse(*text, nullptr, false);
    }

    static void writeStoredAccount(const nlohmann::json& stored) {
        ASSERT_TRUE(platform::writeFileAtomically(accountFile(), stored.dump()));
    }

    // Differs from storedUser() in its signInStatus, 1 against 2, and in its default mid, 100
    // against 200, so a log entry shows which account was current.
    static nlohmann::json storedGuest(int64_t mid = 100) {
        return {{"mid", mid}, {"token", "guest-token"}, {"signInStatus", 1}, {"signInType", 0}};
    }

    static nlohmann::json storedUser(int64_t mid = 200) {
        return {{"mid", mid},
                {"token", "user-token"},
                {"passwordHash", "0123456789abcdef"},
                {"signInIdent", "L1"},
                {"signInStatus", 2},
                {"signInType", 0},
                {"phone", "13800000000"},
                {"region", "86"},
                {"name", "Amy"}};
    }

    // As after a restart of the process: the next account() is made afresh from the file.
    static void restart() {
        platform::Shared<MVAccountManager>::reset();
        QBAccountService::install(nullptr);
    }

    // The shared account, made now, its toasts recorded.
    std::shared_ptr<MVAccountManager> account() {
        // The recorder is installed before the manager is fetched, so a toast raised while the
        // manager is being made is caught as well.
        QBNotice::install({.showText = [this](const std::string& text) { toasts.push_back(text); }});
        return MVAccountManager::sharedManager();
    }

    // Both on() and requestsTo() build their path here, so a scripted reply and the count of
    // requests refer to the same route.
    static std::string path(MVAccountRequest request) { return apiPath(std::string(accountRoute(request).path)); }

    void on(MVAccountRequest request, testing_support::FakeReply reply) { service->on(path(request), reply); }

    size_t requestsTo(MVAccountRequest request) const { return service->requestsTo(path(request)).size(); }

    // After the condition holds, the loop is run until idle, so that work queued by the same reply
    // is finished before the test looks at the results.
    void waitFor(const std::function<bool()>& done) {
        ASSERT_TRUE(loop().runUntil(done));
        runUntilIdle();
    }

    static void becomeActive() {
        platform::NotificationCenter::defaultCenter().post(platform::Application::DidBecomeActiveNotification);
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& s : seen)
            out.push_back(s.name);
        return out;
    }

    std::vector<Seen> seen;
    std::vector<std::string> toasts;
    // Declared after the two lists, so it is destroyed before them and can't record into a list
    // that is already gone.
    platform::NotificationToken recorder;

private:
    void record(const std::string& name) {
        static const std::map<std::string, std::string> shortNames = {
            {kNotificationAccountGuestWillSignUp, "Guest Will SignUp"},
            {kNotificationAccountGuestDidSignUp, "Guest Did SignUp"},
            {kNotificationAccountGuestWillSignOut, "Guest Will SignOut"},
            {kNotificationAccountGuestDidSignOut, "Guest Did SignOut"},
            {kNotificationAccountUserWillSignIn, "User Will SignIn"},
            {kNotificationAccountUserDidSignIn, "User Did SignIn"},
            {kNotificationAccountUserWillSignOut, "User Will SignOut"},
            {kNotificationAccountUserDidSignOut, "User Did SignOut"},
            {kNotificationAccountAccountWillSignIn, "Account Will SignIn"},
            {kNotificationAccountAccountDidSignIn, "Account Did SignIn"},
            {kNotificationAccountAccountWillSignOut, "Account Will SignOut"},
            {kNotificationAccountAccountDidSignOut, "Account Did SignOut"},
            {kNotificationAccountAccountDidChanged, "Account Did Changed"},
            {kNotificationAccountTokenDidUpdate, "Token Did Update"},
            {kNotificationAccountCanUpdateData, "Can UpdateData"},
        };
        // Keeps names that begin with this prefix. An account notification missing from the table
        // is still logged, marked as unknown, so that it shows up in a comparison of names().
        if (name.rfind("NotificationAccount", 0) != 0)
            return;
        auto it = shortNames.find(name);
        Seen s;
        s.name = it == shortNames.end() ? "unknown: " + name : it->second;
        // The factory gives null, so looking for the manager here doesn't create one as a side
        // effect of recording.
        if (auto manager = platform::Shared<MVAccountManager>::get([] { return std::shared_ptr<MVAccountManager>(); }))
            s.mid = manager->mid();
        // Reads the file afresh during the delivery, which is what shows whether it was saved
        // before or after the notification went out.
        if (auto stored = storedAccount(); stored && stored->is_object())
            s.fileMid = stored->value("mid", int64_t{-1});
        seen.push_back(std::move(s));
    }
};
