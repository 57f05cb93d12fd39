/*
 * Checks what a password change sends as proof of the current password and what the account keeps
 * when the service refuses. Each row starts afresh from its own stored account, makes one change
 * and reads "pw" and "old_pw" from the single request the fake service logged. Replies arrive
 * through the run loop, so each test waits for a callback before it looks.
 */
#include "AccountTest.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// "old_pw" and "pw" as the service received them for a change with the current password typed, or not.
struct PasswordChangeCase {
    const char* name;
    json stored;
    std::optional<std::string> typedCurrent;
    std::optional<std::string> oldPw; // none: not sent
};

TEST_F(AccountTest, PasswordChangeSendsTheTypedCurrentPassword) {
    // A stored account without a password hash: with nothing typed there is no old password to
    // prove, so "old_pw" must be left out altogether.
    json social = storedUser();
    social.erase("passwordHash");
    social["signInType"] = 2;
    const PasswordChangeCase cases[] = {
        // What was typed, not what the phone keeps, so the service checks the person.
        {"typed", storedUser(), std::string("secret1"), MVAccountManager::passwordHashWithPassword("secret1")},
        {"typed wrong", storedUser(), std::string("guess12"), MVAccountManager::passwordHashWithPassword("guess12")},
        // Nothing typed: the stored hash, as the three-argument form sends.
        {"not typed", storedUser(), std::nullopt, std::string("0123456789abcdef")},
        {"no password yet", social, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        writeStoredAccount(c.stored);
        service->clearLog();
        on(MVAccountRequest::UpdatePassword, FakeReply::envelope({{"mid", 200}}));
        bool done = false;
        account()->updatePasswordWithPassword("newpass1", c.typedCurrent, [&] { done = true; }, {});
        waitFor([&] { return done; });
        auto requests = service->requestsTo(path(MVAccountRequest::UpdatePassword));
        ASSERT_EQ(requests.size(), 1u);
        ASSERT_TRUE(requests[0].json);
        EXPECT_EQ(stringValueForKey(*requests[0].json, "pw"), MVAccountManager::passwordHashWithPassword("newpass1"));
        // The lookup gives an optional, so an absent key compares equal to the row's nullopt.
        EXPECT_EQ(stringValueForKey(*requests[0].json, "old_pw"), c.oldPw);
    }
}

TEST_F(AccountTest, RefusedPasswordChangeKeepsTheStoredHash) {
    writeStoredAccount(storedUser());
    on(MVAccountRequest::UpdatePassword, FakeReply::envelope({}, 5, "原密码错误"));
    auto manager = account();
    std::optional<std::optional<std::string>> failure;
    manager->updatePasswordWithPassword(
        "newpass1", std::string("guess12"), [] { ADD_FAILURE() << "refused change reported as done"; },
        [&](const QBError& error) { failure = error.errMessage; });
    waitFor([&] { return failure.has_value(); });
    EXPECT_EQ(*failure, std::optional<std::string>("原密码错误"));
    // "newpass1" was hashed for the request, but that hash must not replace the stored one on a
    // refusal.
    EXPECT_EQ(manager->passwordHash(), std::optional<std::string>("0123456789abcdef"));
}

} // namespace
