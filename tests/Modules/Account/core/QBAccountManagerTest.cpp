/*
 * Exercises the account's sign-in life cycle: signing in and out, guest sign-up, token renewal and
 * the account file. The notifications recorded in `seen` carry the mid held in memory and the mid
 * in the file at the moment of posting, so order and persistence can be checked together. A
 * renewal takes two requests, first a nonce and then the token, and concurrent triggers share one
 * run of it. Replies pass through the run loop, so tests can start several operations before an
 * answer arrives, or hold a reply back and release it after the signed-in account has changed.
 */
#include "AccountTest.h"

#include "Base/QBHttpRequest/QBHttpRequest.h"

#include "platform/Log.h"
#include "support/LogCapture.h"

#include <sys/stat.h>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

using Names = std::vector<std::string>;

// In the shortened form that names() returns. The specific name comes before the general "Account"
// one, first both "Will" and then both "Did"; "Can UpdateData" closes the sequence once an account
// is in place.
const Names kGuestSignUp = {"Guest Will SignUp",  "Account Will SignIn", "Guest Did SignUp",
                            "Account Did SignIn", "Account Did Changed", "Can UpdateData"};
// Five names against the six of a sign-in: a sign-out has no "Can UpdateData", as nobody is signed
// in after it.
const Names kGuestSignOut = {"Guest Will SignOut", "Account Will SignOut", "Guest Did SignOut", "Account Did SignOut",
                             "Account Did Changed"};
const Names kUserSignOut = {"User Will SignOut", "Account Will SignOut", "User Did SignOut", "Account Did SignOut",
                            "Account Did Changed"};
const Names kUserSignIn = {"User Will SignIn",   "Account Will SignIn", "User Did SignIn",
                           "Account Did SignIn", "Account Did Changed", "Can UpdateData"};

// Chains sequences for operations that run one after another: a guest's sign-out and a user's
// sign-in give 5 + 6 = 11 names.
Names joined(std::initializer_list<Names> parts) {
    Names out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The padding blanks are part of each name: "Will" is followed by two and "Did" by three, which
// keeps the columns level. Tidying them away would give a different name.
TEST_F(AccountTest, NotificationNamesKeepTheirBlanks) {
    const std::pair<const char*, const char*> names[] = {
        {kNotificationAccountGuestWillSignUp, "NotificationAccount  Guest    Will  SignUp"},
        {kNotificationAccountGuestDidSignUp, "NotificationAccount  Guest    Did   SignUp"},
        {kNotificationAccountGuestWillSignOut, "NotificationAccount  Guest    Will  SignOut"},
        {kNotificationAccountGuestDidSignOut, "NotificationAccount  Guest    Did   SignOut"},
        {kNotificationAccountUserWillSignIn, "NotificationAccount  User     Will  SignIn"},
        {kNotificationAccountUserDidSignIn, "NotificationAccount  User     Did   SignIn"},
        {kNotificationAccountUserWillSignOut, "NotificationAccount  User     Will  SignOut"},
        {kNotificationAccountUserDidSignOut, "NotificationAccount  User     Did   SignOut"},
        {kNotificationAccountAccountWillSignIn, "NotificationAccount  Account  Will  SignIn"},
        {kNotificationAccountAccountDidSignIn, "NotificationAccount  Account  Did   SignIn"},
        {kNotificationAccountAccountWillSignOut, "NotificationAccount  Account  Will  SignOut"},
        {kNotificationAccountAccountDidSignOut, "NotificationAccount  Account  Did   SignOut"},
        {kNotificationAccountAccountDidChanged, "NotificationAccount  Account  Did   Changed"},
        {kNotificationAccountTokenDidUpdate, "NotificationAccount  Token    Did   Update"},
        {kNotificationAccountCanUpdateData, "NotificationAccount  Can      UpdateData"},
    };
    for (const auto& [constant, text] : names)
        EXPECT_STREQ(constant, text);
}

// Each operation from a stored state, with the notifications every observer sees, the state after it and the
// file written before every "Did" and every summary after one.
TEST_F(AccountTest, NotificationSequences) {
    struct Case {
        const char* name;
        std::optional<json> stored;
        std::function<void(AccountTest&, MVAccountManager&)> act;
        Names expected;
        int64_t midAfter;
        int64_t statusAfter;
    };
    // mid tells who is signed in: 100 the stored guest, 200 the stored user, 300 a new guest, 500
    // the phone sign-in, 0 nobody. Status is 0 for nobody, 1 for a guest and 2 for a user.
    // becomeActive() signs a guest up when no account is stored and renews the token when one is.
    // userSignOut() stops at nobody, while userLogOut() goes on to a new guest. The phone row
    // passes empty callbacks, so the manager must cope with those.
    const Case cases[] = {
        {"first launch", std::nullopt, [](AccountTest&, MVAccountManager&) { becomeActive(); }, kGuestSignUp, 300, 1},
        {"phone sign-in as guest", storedGuest(),
         [](AccountTest&, MVAccountManager& a) { a.userSignInWithPhone("13800000000", "86", 1, "secret1", {}, {}); },
         joined({kGuestSignOut, kUserSignIn}), 500, 2},
        {"user sign-out", storedUser(), [](AccountTest&, MVAccountManager& a) { a.userSignOut(); }, kUserSignOut, 0, 0},
        {"user log-out", storedUser(), [](AccountTest&, MVAccountManager& a) { a.userLogOut(); },
         joined({kUserSignOut, kGuestSignUp}), 300, 1},
        {"guest sign-out with nobody signed in", std::nullopt,
         [](AccountTest&, MVAccountManager& a) { a.guestSignOut(); }, kGuestSignOut, 0, 0},
        {"refused renewal", storedUser(), [](AccountTest&, MVAccountManager&) { becomeActive(); },
         joined({kUserSignOut, kGuestSignUp}), 300, 1},
        {"token update",
         storedGuest(),
         [](AccountTest&, MVAccountManager&) { becomeActive(); },
         {"Token Did Update", "Can UpdateData"},
         100,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // restart() keeps the file, so it is removed here; otherwise the rows without a stored
        // account would load the previous row's.
        std::filesystem::remove(accountFile());
        if (c.stored)
            writeStoredAccount(*c.stored);
        service->clearLog();
        on(MVAccountRequest::GuestSignUp, FakeReply::envelope({{"mid", 300}, {"token", "new-guest"}}));
        on(MVAccountRequest::SignInWithPhone,
           FakeReply::envelope({{"mid", 500}, {"token", "user-token"}, {"loginident", "L5"}}));
        on(MVAccountRequest::TokenNonce, FakeReply::envelope({{"nonce", "n"}}));
        // Chosen by the row's name, so the text here and in the table must stay the same, or the
        // renewal would not be refused.
        const bool refuse = std::string(c.name) == "refused renewal";
        on(MVAccountRequest::TokenRenewal, refuse ? FakeReply::envelope({}, -11, "请重新登录")
                                                  : FakeReply::envelope({{"mid", 100}, {"token", "renewed"}}));
        auto manager = account();
        seen.clear();
        toasts.clear();

        c.act(*this, *manager);
        // At least, not exactly: a surplus notification then reaches the comparison below instead
        // of leaving the wait unmet.
        waitFor([&] { return seen.size() >= c.expected.size(); });

        EXPECT_EQ(names(), c.expected);
        EXPECT_EQ(manager->mid(), c.midAfter);
        EXPECT_EQ(manager->signInStatus(), c.statusAfter);
        for (size_t i = 0; i < seen.size(); ++i) {
            const auto& s = seen[i];
            // At a "Will" the change is still ahead, so memory and file are compared from the
            // "Did" names on.
            if (s.name.find("Will") != std::string::npos)
                continue;
            // Every "Did" and its summaries: the new state is set and already in the file.
            EXPECT_EQ(s.fileMid, s.mid) << i << " " << s.name;
            // A sign-out is complete before a following guest or user starts: observers of "User
            // Did SignOut" see mid 0, not yet 300.
            if (s.name.find("SignOut") != std::string::npos) {
                EXPECT_EQ(s.mid, 0) << s.name;
            }
        }
        auto stored = storedAccount();
        ASSERT_TRUE(stored);
        // The fallback -1 is no mid used here, so a missing key fails even in rows that expect 0.
        EXPECT_EQ(stored->value("mid", int64_t{-1}), c.midAfter);
        if (refuse) {
            EXPECT_EQ(toasts, std::vector<std::string>{"请重新登录"});
            EXPECT_NE(stored->dump().find("new-guest"), std::string::npos);
            // The dump is searched as a whole, so an old token left under another key would be
            // found too.
            EXPECT_EQ(stored->dump().find("user-token"), std::string::npos);
        }
    }
}

TEST_F(AccountTest, SignInCallsSuccessAfterTheLastNotification) {
    writeStoredAccount(storedGuest());
    on(MVAccountRequest::SignInWithPhone, FakeReply::envelope({{"mid", 500}, {"token", "t"}}));
    size_t seenAtSuccess = 0;
    bool done = false;
    // The count is taken inside the callback, since `done` alone would not show how many
    // notifications came before it.
    account()->userSignInWithPhone("13800000000", "86", 1, "secret1", [&] { seenAtSuccess = seen.size(), done = true; },
                                   {});
    waitFor([&] { return done; });
    EXPECT_EQ(seenAtSuccess, 11u);
    EXPECT_EQ(seen.back().name, "Can UpdateData");
}

TEST_F(AccountTest, FailedSignInChangesNothing) {
    writeStoredAccount(storedGuest());
    on(MVAccountRequest::SignInWithPhone, FakeReply::envelope({}, 3, "密码错误"));
    std::optional<std::optional<std::string>> message;
    auto manager = account();
    manager->userSignInWithPhone("13800000000", "86", 1, "bad", {},
                                 [&](const QBError& error) { message = error.errMessage; });
    waitFor([&] { return message.has_value(); });
    EXPECT_EQ(*message, std::optional<std::string>("密码错误"));
    // The guest is signed out only after the service has accepted the sign-in; an earlier sign-out
    // would show here and leave nobody signed in.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(manager->mid(), 100);
    EXPECT_EQ(manager->signInStatus(), QBAccountSignInStatusGuest);
}

TEST_F(AccountTest, StoredPasswordHashComesFromTheReplyOrTheTypedPassword) {
    // The service's hash wins over the typed one. "secret1" hashes to the value in the first row,
    // which is used as the stored hash when the reply has no "pw".
    struct Case {
        const char* name;
        json reply;
        std::optional<std::string> hash;
    } cases[] = {
        {"reply without pw", {{"mid", 500}}, "e52d98c459819a11"},
        {"reply with pw", {{"mid", 500}, {"pw", "fromserver"}}, "fromserver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        writeStoredAccount(storedGuest());
        on(MVAccountRequest::SignInWithPhone, FakeReply::envelope(c.reply));
        bool done = false;
        auto manager = account();
        manager->userSignInWithPhone("13800000000", "86", 1, "secret1", [&] { done = true; }, {});
        waitFor([&] { return done; });
        EXPECT_EQ(manager->passwordHash(), c.hash);
        EXPECT_EQ(manager->signInType(), QBAccountSignInTypePhone);
    }
}

// Fixed results, so a change in how the parts are joined shows. The rows leave out the hash, the
// nonce and both, and take mid through 0 and a negative number. The second key is seen again in
// the renewal after a social sign-in below.
TEST_F(AccountTest, RenewalKey) {
    struct Case {
        std::optional<std::string> hash;
        std::optional<std::string> nonce;
        int64_t mid;
        const char* key;
    } cases[] = {
        {"0123456789abcdef", "n-42", 100, "2557d80e7798361526e115ba79b18236"},
        {std::nullopt, "n-42", 100, "737e3407a5a1767a744cd26aec0353c0"},
        {"0123456789abcdef", std::nullopt, 7, "49de6d9316398a4be7b964d074cf2291"},
        {std::nullopt, std::nullopt, 0, "9e5ec7d98504822a9b2406dae4325e7e"},
        {"abc", "12345", -3, "2054c4893c8eb20d73cbfa02a9f54e9a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QBAccountManager::tokenKey(c.hash, c.nonce, c.mid), c.key) << c.key;
}

// A social sign-in stores no hash, so the next renewal's key starts with "(null)"; a user's renewal carries
// the sign-in's identity.
TEST_F(AccountTest, RenewalRequestsAfterSocialSignIn) {
    writeStoredAccount(storedGuest());
    // The mid stays at the guest's 100, so the key that RenewalKey lists for no hash, "n-42" and
    // 100 applies.
    on(MVAccountRequest::SignInWithPlatform, FakeReply::envelope({{"mid", 100}, {"token", "t"}, {"loginident", "L9"}}));
    on(MVAccountRequest::TokenNonce, FakeReply::envelope({{"nonce", "n-42"}}));
    on(MVAccountRequest::TokenRenewal, FakeReply::envelope({{"mid", 100}, {"token", "t2"}}));
    auto manager = account();
    bool signedIn = false;
    manager->userSignInWithPlatform(QBAccountSignInTypeWeChat, "open", "key", "access", [&] { signedIn = true; }, {});
    waitFor([&] { return signedIn; });
    EXPECT_FALSE(manager->passwordHash());
    EXPECT_EQ(manager->signInType(), QBAccountSignInTypeWeChat);

    bool renewed = false;
    manager->updateTokenWithSuccess([&] { renewed = true; }, {});
    waitFor([&] { return renewed; });
    auto nonce = service->requestsTo(path(MVAccountRequest::TokenNonce));
    ASSERT_EQ(nonce.size(), 1u);
    EXPECT_EQ(nonce[0].json->value("mid", json()), json(100));
    auto renewal = service->requestsTo(path(MVAccountRequest::TokenRenewal));
    ASSERT_EQ(renewal.size(), 1u);
    EXPECT_EQ(renewal[0].json->value("key", json()), json("737e3407a5a1767a744cd26aec0353c0"));
    EXPECT_EQ(renewal[0].json->value("nonce", json()), json("n-42"));
    // "L9" arrived in the sign-in's reply, so the account has to have kept it for this request.
    EXPECT_EQ(renewal[0].json->value("loginident", json()), json("L9"));
    EXPECT_EQ(manager->token(), std::optional<std::string>("t2"));
}

TEST_F(AccountTest, ConcurrentTriggersMakeOneRenewal) {
    writeStoredAccount(storedGuest());
    on(MVAccountRequest::TokenNonce, FakeReply::envelope({{"nonce", "n"}}));
    on(MVAccountRequest::TokenRenewal, FakeReply::envelope({{"mid", 100}, {"token", "renewed"}}));
    auto manager = account();
    int successes = 0;
    // Replies reach the account only through the run loop, so every trigger below finds the renewal under way.
    becomeActive();
    // These two calls bring callbacks; the other three triggers bring none. Each callback must be
    // kept and called although one renewal runs.
    manager->updateTokenWithSuccess([&] { ++successes; }, {});
    platform::NotificationCenter::defaultCenter().post(kHttpRequestNeedRefreshTokenNotification);
    platform::NotificationCenter::defaultCenter().post(kHttpRequestNeedRefreshTokenNotification);
    manager->updateTokenWithSuccess([&] { ++successes; }, {});
    waitFor([&] { return successes == 2; });

    EXPECT_EQ(requestsTo(MVAccountRequest::TokenNonce), 1u);
    EXPECT_EQ(requestsTo(MVAccountRequest::TokenRenewal), 1u);
    // Five triggers end in a single announced update, so observers are not told five times.
    EXPECT_EQ(names(), (Names{"Token Did Update", "Can UpdateData"}));
    EXPECT_EQ(manager->token(), std::optional<std::string>("renewed"));
}

// However the renewal is refused, and however many requests ask for a renewal meanwhile, the account ends as
// exactly one new guest, and the refusal's message is shown once.
TEST_F(AccountTest, RefusedRenewalEndsAsOneNewGuest) {
    // `toast` is the expected text where the service supplies it. For the HTTP status the text is
    // the transport's, so it is left open and only the number of toasts is checked.
    struct Case {
        const char* name;
        FakeReply refusal;
        std::optional<std::string> toast;
    } cases[] = {
        {"ret -11", FakeReply::envelope({}, -11, "登录已失效"), "登录已失效"},
        {"HTTP 401", FakeReply::text("no").withStatus(401), std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        writeStoredAccount(storedUser());
        service->clearLog();
        on(MVAccountRequest::TokenNonce, FakeReply::envelope({{"nonce", "n"}}));
        on(MVAccountRequest::TokenRenewal, c.refusal);
        on(MVAccountRequest::GuestSignUp, FakeReply::envelope({{"mid", 300}, {"token", "g"}}));
        auto manager = account();
        toasts.clear();
        std::optional<std::optional<std::string>> failure;
        // The failure callback runs while the account is being replaced, which makes it the moment
        // where a second guest sign-up could slip in.
        manager->updateTokenWithSuccess({}, [&](const QBError& error) {
            failure = error.errMessage;
            // The new guest is on its way: more triggers join it rather than sign up again.
            becomeActive();
            becomeActive();
        });
        platform::NotificationCenter::defaultCenter().post(kHttpRequestNeedRefreshTokenNotification);
        becomeActive();
        waitFor([&] { return failure.has_value() && manager->mid() == 300; });

        EXPECT_EQ(requestsTo(MVAccountRequest::GuestSignUp), 1u);
        EXPECT_EQ(requestsTo(MVAccountRequest::TokenRenewal), 1u);
        EXPECT_EQ(manager->signInStatus(), QBAccountSignInStatusGuest);
        // The user's hash must go with the user, or the guest's next renewal key would be built
        // from it.
        EXPECT_FALSE(manager->passwordHash());
        EXPECT_TRUE(manager->isSignIn());
        // The error's own message: the server's text for a refusal, the transport's for a status.
        if (c.toast) {
            EXPECT_EQ(*failure, c.toast);
            EXPECT_EQ(toasts, std::vector<std::string>{*c.toast});
        } else {
            EXPECT_EQ(toasts.size(), 1u);
        }
    }
}

// A refused nonce request leaves the account signed in, so the request layer asks for a renewal again: that
// echo starts nothing, and the renewal fails without a message.
TEST_F(AccountTest, RefusedNonceDoesNotRenewForEver) {
    writeStoredAccount(storedUser());
    // The first step is refused, not the renewal itself. The same -11 that ends the sign-in on a
    // renewal must not do so here.
    on(MVAccountRequest::TokenNonce, FakeReply::envelope({}, -11, "无效"));
    auto manager = account();
    std::optional<std::optional<std::string>> failure;
    manager->updateTokenWithSuccess({}, [&](const QBError& error) { failure = error.errMessage; });
    waitFor([&] { return failure.has_value(); });
    // Moves time on and drains the loop, so a renewal started with a delay would be counted below.
    advance(60);
    runUntilIdle();
    EXPECT_EQ(requestsTo(MVAccountRequest::TokenNonce), 1u);
    EXPECT_EQ(*failure, std::nullopt);
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(manager->mid(), 200);
    EXPECT_TRUE(manager->isUserSignIn());

    // A later refusal of another request still starts a renewal.
    platform::NotificationCenter::defaultCenter().post(kHttpRequestNeedRefreshTokenNotification);
    // The echo is ignored for that one refusal and not from then on: the count goes from 1 to 2.
    waitFor([&] { return requestsTo(MVAccountRequest::TokenNonce) == 2; });
}

// A refused token is the service's ret -11 or the transport's status 401. Any other failure of the renewal, the
// service's ret 401 among them, leaves the user signed in, and the caller hears the error's kind and code.
TEST_F(AccountTest, OnlyARefusedTokenEndsTheSignIn) {
    // The first row has the number 401 as the service's own result inside an ordinary reply, which
    // is not the HTTP status 401 that ends a sign-in.
    struct Case {
        const char* name;
        FakeReply reply;
        int64_t errorType;
        int64_t errorCode;
    } cases[] = {
        {"ret 401", FakeReply::envelope({}, 401, "稍后再试"), QBErrorTypeServer, 401},
        {"status 500", FakeReply::text("no").withStatus(500), QBErrorTypeNetwork, 500},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        writeStoredAccount(storedUser());
        on(MVAccountRequest::TokenNonce, FakeReply::envelope({{"nonce", "n"}}));
        on(MVAccountRequest::TokenRenewal, c.reply);
        auto manager = account();
        std::optional<QBError> failure;
        manager->updateTokenWithSuccess({}, [&](const QBError& error) { failure = error; });
        waitFor([&] { return failure.has_value(); });
        // A guest sign-up could start after the failure is reported, so the loop is drained before
        // counting none.
        runUntilIdle();
        EXPECT_EQ(failure->errorType, c.errorType);
        EXPECT_EQ(failure->errorCode, c.errorCode);
        EXPECT_EQ(requestsTo(MVAccountRequest::GuestSignUp), 0u);
        EXPECT_EQ(manager->mid(), 200);
        EXPECT_TRUE(manager->isUserSignIn());
    }
}

// A reply for another account changes nothing and answers a failure without a message.
TEST_F(AccountTest, RenewalReplyForAnotherAccount) {
    // The stored guest is 100: the first reply names 999, the second names nobody. Both bring a
    // token, which must not be taken.
    const json replies[] = {{{"mid", 999}, {"token", "other"}}, {{"token", "nomid"}}};
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.dump());
        restart();
        writeStoredAccount(storedGuest());
        on(MVAccountRequest::TokenNonce, FakeReply::envelope({{"nonce", 5}}));
        on(MVAccountRequest::TokenRenewal, FakeReply::envelope(reply));
        auto manager = account();
        seen.clear();
        bool succeeded = false;
        std::optional<std::optional<std::string>> failure;
        manager->updateTokenWithSuccess([&] { succeeded = true; },
                                        [&](const QBError& error) { failure = error.errMessage; });
        waitFor([&] { return failure.has_value() || succeeded; });
        EXPECT_FALSE(succeeded);
        EXPECT_EQ(*failure, std::nullopt);
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(manager->token(), std::optional<std::string>("guest-token"));
    }
}

// A renewal's reply belongs to the sign-in it was asked for. A refusal left over from before a sign-out does not
// sign out the same user signed in afresh.
TEST_F(AccountTest, AnOldRefusalLeavesAFreshSignInOfTheSameUser) {
    writeStoredAccount(storedUser());
    on(MVAccountRequest::TokenNonce, FakeReply::envelope({{"nonce", "n"}}));
    // Held by the fake service until releaseHeld(), which lets the refusal arrive after the
    // sign-out and the new sign-in.
    on(MVAccountRequest::TokenRenewal, FakeReply::envelope({}, -11, "登录已失效").heldUntilReleased());
    on(MVAccountRequest::GuestSignUp, FakeReply::envelope({{"mid", 300}, {"token", "g"}}));
    // The same mid 200 as before, so comparing mids could not tell the old renewal from the new
    // sign-in.
    on(MVAccountRequest::SignInWithPhone, FakeReply::envelope({{"mid", 200}, {"token", "fresh"}}));
    auto manager = account();
    std::optional<std::optional<std::string>> oldFailure;
    manager->updateTokenWithSuccess({}, [&](const QBError& error) { oldFailure = error.errMessage; });
    // The request has to be out before the sign-out, or there would be no old reply to arrive
    // late.
    waitFor([&] { return requestsTo(MVAccountRequest::TokenRenewal) == 1; });

    manager->userLogOut();
    waitFor([&] { return manager->mid() == 300; });
    bool signedIn = false;
    manager->userSignInWithPhone("13800000000", "86", 1, "secret1", [&] { signedIn = true; }, {});
    waitFor([&] { return signedIn; });
    seen.clear();

    // Releases and runs the loop in turns until the old reply has come through; 200 turns of 0.05
    // seconds bound the wait at about ten seconds, after which the assertion below fails.
    for (int i = 0; i < 200 && !oldFailure; ++i) {
        service->releaseHeld();
        loop().runUntil([&] { return oldFailure.has_value(); }, 0.05);
    }
    ASSERT_TRUE(oldFailure);
    runUntilIdle();
    // The old caller still gets its failure, but without a message, as the refusal no longer
    // concerns the current sign-in.
    EXPECT_EQ(*oldFailure, std::nullopt);
    EXPECT_TRUE(seen.empty()) << "no sign-out";
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(manager->mid(), 200);
    EXPECT_TRUE(manager->isUserSignIn());
    EXPECT_EQ(manager->token(), std::optional<std::string>("fresh"));
    EXPECT_EQ(storedAccount()->value("token", ""), "fresh");
    EXPECT_EQ(requestsTo(MVAccountRequest::GuestSignUp), 1u);
}

// A refresh asked for by a user who has just signed in does not join the renewal still running for the guest
// before: the user's own renewal goes out and its token is kept.
TEST_F(AccountTest, ARefreshAfterSignInDoesNotJoinTheGuestsRenewal) {
    writeStoredAccount(storedGuest());
    on(MVAccountRequest::TokenNonce, FakeReply::envelope({{"nonce", "n"}}));
    // A queued reply is used up by the first renewal, the guest's; the one set with on() then
    // answers the user's.
    service->enqueue(path(MVAccountRequest::TokenRenewal),
                     FakeReply::envelope({{"mid", 100}, {"token", "guest-renewed"}}).heldUntilReleased());
    on(MVAccountRequest::TokenRenewal, FakeReply::envelope({{"mid", 200}, {"token", "user-renewed"}}));
    on(MVAccountRequest::SignInWithPhone, FakeReply::envelope({{"mid", 200}, {"token", "u"}}));
    auto manager = account();
    // Three states: unset, renewed, failed. The late reply is a success on the wire, so the test
    // has to see which callback it leads to.
    std::optional<bool> guestRenewed;
    manager->updateTokenWithSuccess([&] { guestRenewed = true; }, [&](const QBError&) { guestRenewed = false; });
    waitFor([&] { return requestsTo(MVAccountRequest::TokenRenewal) == 1; });

    bool signedIn = false;
    manager->userSignInWithPhone("13800000000", "86", 1, "secret1", [&] { signedIn = true; }, {});
    waitFor([&] { return signedIn; });
    std::optional<bool> userRenewed;
    // The notification starts the user's renewal and the call after it joins, which makes two
    // renewals in all with the guest's.
    platform::NotificationCenter::defaultCenter().post(kHttpRequestNeedRefreshTokenNotification);
    manager->updateTokenWithSuccess([&] { userRenewed = true; }, [&](const QBError&) { userRenewed = false; });
    waitFor([&] { return userRenewed.has_value(); });
    EXPECT_EQ(userRenewed, true);
    EXPECT_EQ(manager->token(), std::optional<std::string>("user-renewed"));
    auto renewals = service->requestsTo(path(MVAccountRequest::TokenRenewal));
    ASSERT_EQ(renewals.size(), 2u);
    // The second request belongs to the user; with the guest's mid 100 the reply for 200 would be
    // turned down.
    EXPECT_EQ(renewals[1].json->value("mid", json()), json(200));

    // The guest's late reply changes nothing.
    for (int i = 0; i < 200 && !guestRenewed; ++i) {
        service->releaseHeld();
        loop().runUntil([&] { return guestRenewed.has_value(); }, 0.05);
    }
    // The service granted "guest-renewed", yet its caller hears a failure, because the guest it
    // was meant for is gone.
    EXPECT_EQ(guestRenewed, false);
    EXPECT_EQ(manager->mid(), 200);
    EXPECT_EQ(manager->token(), std::optional<std::string>("user-renewed"));
    EXPECT_TRUE(toasts.empty());
}

TEST_F(AccountTest, NonceReplyWithoutNonceFailsQuietly) {
    writeStoredAccount(storedUser());
    on(MVAccountRequest::TokenNonce, FakeReply::envelope({{"other", 1}}));
    auto manager = account();
    std::optional<std::optional<std::string>> failure;
    manager->updateTokenWithSuccess({}, [&](const QBError& error) { failure = error.errMessage; });
    waitFor([&] { return failure.has_value(); });
    EXPECT_EQ(*failure, std::nullopt);
    // tokenKey accepts a missing nonce, but the renewal stops before its second request all the
    // same.
    EXPECT_EQ(requestsTo(MVAccountRequest::TokenRenewal), 0u);
    EXPECT_TRUE(manager->isUserSignIn());
}

TEST_F(AccountTest, GuestSignUpsJoinTheOneUnderWay) {
    on(MVAccountRequest::GuestSignUp, FakeReply::envelope({{"mid", 300}, {"token", "g"}}));
    auto manager = account();
    int successes = 0;
    manager->guestSignUpWithSuccess([&] { ++successes; }, {});
    // With no account stored, becoming active asks for a guest too; it joins and brings no
    // callback.
    becomeActive();
    manager->guestSignUpWithSuccess([&] { ++successes; }, {});
    waitFor([&] { return successes == 2; });
    EXPECT_EQ(requestsTo(MVAccountRequest::GuestSignUp), 1u);
    EXPECT_EQ(names(), kGuestSignUp);

    // A failed sign-up leaves nobody signed in; the next one goes out again.
    service->on(path(MVAccountRequest::GuestSignUp), FakeReply::text("down").withStatus(500));
    // Guest 300 is signed out first, so the failed sign-up has to leave nobody signed in rather
    // than the old guest.
    manager->guestSignOut();
    std::optional<std::optional<std::string>> failure;
    manager->guestSignUpWithSuccess({}, [&](const QBError& error) { failure = error.errMessage; });
    waitFor([&] { return failure.has_value(); });
    EXPECT_TRUE(failure->has_value());
    EXPECT_EQ(manager->signInStatus(), QBAccountSignInStatusNone);
}

// The launch's guest sign-up answered only after the person signed in (a slow network): she stays signed in.
TEST_F(AccountTest, AGuestSignUpAnsweredAfterAUserSignedInLeavesHerSignedIn) {
    // Keeps the launch's guest sign-up open while the user signs in; nobody is signed in at the
    // start, as no account is stored.
    on(MVAccountRequest::GuestSignUp, FakeReply::envelope({{"mid", 300}, {"token", "g"}}).heldUntilReleased());
    on(MVAccountRequest::SignInWithPhone, FakeReply::envelope({{"mid", 500}, {"token", "u"}}));
    auto manager = account();
    bool guestDone = false;
    manager->guestSignUpWithSuccess([&] { guestDone = true; }, {});
    waitFor([&] { return requestsTo(MVAccountRequest::GuestSignUp) == 1; });
    bool signedIn = false;
    manager->userSignInWithPhone("1", "86", 1, "secret1", [&] { signedIn = true; }, {});
    waitFor([&] { return signedIn; });
    service->releaseHeld();
    // The guest's caller still hears success, although guest 300 is not put in place.
    waitFor([&] { return guestDone; });
    EXPECT_TRUE(manager->isUserSignIn());
    EXPECT_EQ(manager->mid(), 500);
    EXPECT_EQ(manager->token(), std::optional<std::string>("u"));
    // The late reply could have spared memory and still overwritten the file; after a restart the
    // account comes from the file.
    restart();
    EXPECT_EQ(account()->mid(), 500) << "the stored account is hers too";
}

// The flag tells a sign-in that came from a registration. It outlasts the sign-out and goes with
// clearIsSignInWithRegister(), so code that acts on it once has to clear it.
TEST_F(AccountTest, SignInWithRegisterFlag) {
    writeStoredAccount(storedGuest());
    on(MVAccountRequest::SignInWithPhone, FakeReply::envelope({{"mid", 500}}));
    on(MVAccountRequest::SignUpWithPhone, FakeReply::envelope({{"mid", 501}}));
    auto manager = account();
    bool done = false;
    manager->userSignInWithPhone("1", "86", 1, "secret1", [&] { done = true; }, {});
    waitFor([&] { return done; });
    EXPECT_FALSE(manager->isSignInWithRegister());

    done = false;
    manager->userSignUpWithPhone("1", "86", 1, "secret1", "1234", "Amy", "hi", 0, 1, [&] { done = true; }, {});
    waitFor([&] { return done; });
    EXPECT_TRUE(manager->isSignInWithRegister());
    manager->userSignOut();
    EXPECT_TRUE(manager->isSignInWithRegister());
    manager->clearIsSignInWithRegister();
    EXPECT_FALSE(manager->isSignInWithRegister());
}

// ---- the account file

TEST_F(AccountTest, FileIsOwnerOnlyAndSurvivesARestart) {
    on(MVAccountRequest::GuestSignUp, FakeReply::envelope({{"mid", 300}, {"token", "g"}}));
    bool done = false;
    account()->guestSignUpWithSuccess([&] { done = true; }, {});
    waitFor([&] { return done; });

    struct stat info {};
    ASSERT_EQ(::stat(accountFile().c_str(), &info), 0);
    // The mask leaves the permission bits: read and write for the owner on the file, and the same
    // plus search on its folder, nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(accountFile().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Saving goes through a ".tmp" file next to the real one; none may be left after a successful
    // save.
    EXPECT_FALSE(std::filesystem::exists(accountFile().string() + ".tmp"));

    restart();
    seen.clear();
    auto reloaded = account();
    EXPECT_EQ(reloaded->mid(), 300);
    EXPECT_EQ(reloaded->token(), std::optional<std::string>("g"));
    EXPECT_EQ(reloaded->signInStatus(), QBAccountSignInStatusGuest);
    // Loading posts nothing, and the reloaded account is the one the request layer reads.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(QBAccountService::shared()->mid(), 300);
    EXPECT_EQ(QBAccountService::shared()->token(), std::optional<std::string>("g"));
}

TEST_F(AccountTest, StoredKeysAndWrongKinds) {
    // Text for "mid" and a number for "token" are dropped field by field, to 0 and to none; the
    // rest of the file is still used. The absent identityType comes back as 1.
    writeStoredAccount({{"mid", "not a number"},
                        {"token", 5},
                        {"signInStatus", 2},
                        {"phone", "1380"},
                        {"gender", 2},
                        {"specialType", 515}});
    auto manager = account();
    EXPECT_EQ(manager->mid(), 0);
    EXPECT_FALSE(manager->token());
    EXPECT_EQ(manager->signInStatus(), 2);
    EXPECT_EQ(manager->phone(), std::optional<std::string>("1380"));
    EXPECT_EQ(manager->gender(), 2);
    EXPECT_EQ(manager->identityType(), 1);

    manager->setToken("t");
    ASSERT_TRUE(manager->saveAccountImmediately());
    auto stored = storedAccount();
    ASSERT_TRUE(stored);
    for (const char* key : {"mid", "region", "phone", "passwordHash", "token", "signInIdent", "signInStatus",
                            "signInType", "identityType", "birthday", "gender", "name", "sign", "title",
                            "avatarThumbUrl", "avatarOriUrl", "audioBriefUrl", "audioBriefDuration", "specialType"}) {
        // Optional texts without a value are left out of the file: six named here plus the three
        // ending in "Url". Numbers are written even when 0, and "phone" and "token" are set, so
        // ten of the nineteen keys must be there.
        const bool absentText = std::string(key) == "region" || std::string(key) == "passwordHash" ||
                                std::string(key) == "signInIdent" || std::string(key) == "name" ||
                                std::string(key) == "sign" || std::string(key) == "title" ||
                                std::string(key).find("Url") != std::string::npos;
        EXPECT_EQ(stored->contains(key), !absentText) << key;
    }
}

TEST_F(AccountTest, FailedWriteKeepsTheOldFileAndLogsNoContents) {
    writeStoredAccount(storedUser());
    auto manager = account();
    const auto before = platform::readFile(accountFile());
    // A folder where the temporary file should go makes the write fail.
    std::filesystem::create_directories(accountFile().string() + ".tmp");

    testing_support::LogCapture log;
    manager->setToken("secret-token-value");
    const bool saved = manager->saveAccountImmediately();

    EXPECT_FALSE(saved);
    // A save that wrote straight into the account file would already have changed it.
    EXPECT_EQ(platform::readFile(accountFile()), before);
    const auto lines = log.lines();
    // A failed save must be logged; with no lines the search below would pass without checking
    // anything.
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("secret-token-value"), std::string::npos) << line;
        EXPECT_EQ(line.find("0123456789abcdef"), std::string::npos) << line;
    }
}

// Nothing the account logs during a sign-in and a renewal carries a token, a hash, a nonce or a key.
TEST_F(AccountTest, LogHoldsNoSecrets) {
    writeStoredAccount(storedGuest());
    // The secret values in these replies carry the marker SECRET, so one search finds a leak of
    // any of them.
    on(MVAccountRequest::SignInWithPhone,
       FakeReply::envelope({{"mid", 500}, {"token", "tok-SECRET-1"}, {"pw", "hash-SECRET-2"}, {"loginident", "L"}}));
    on(MVAccountRequest::TokenNonce, FakeReply::envelope({{"nonce", "nonce-SECRET-3"}}));
    on(MVAccountRequest::TokenRenewal, FakeReply::envelope({}, -11, "expired"));
    on(MVAccountRequest::GuestSignUp, FakeReply::envelope({{"mid", 300}, {"token", "tok-SECRET-4"}}));

    // Capturing starts before account(), so lines written while loading are searched too.
    testing_support::LogCapture log;
    auto manager = account();
    bool signedIn = false;
    manager->userSignInWithPhone("13800000000", "86", 1, "secret1", [&] { signedIn = true; }, {});
    waitFor([&] { return signedIn; });
    bool renewalEnded = false;
    manager->updateTokenWithSuccess({}, [&](const QBError&) { renewalEnded = true; });
    waitFor([&] { return renewalEnded && manager->mid() == 300; });

    const auto lines = log.lines();
    EXPECT_FALSE(lines.empty());
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
        // The typed password's hash is computed on the device, so it has no marker and is searched
        // for by value.
        EXPECT_EQ(line.find("e52d98c459819a11"), std::string::npos) << line;
    }
}

TEST_F(AccountTest, LogRedactionCoversAccountKeys) {
    // "x" stays readable, and "code" and "hash_code" are both masked although one name ends in the
    // other.
    EXPECT_EQ(platform::log::redact("pw=a&old_pw=b&nonce=c&key=d&code=1234&hash_code=e&x=1"),
              "pw=***&old_pw=***&nonce=***&key=***&code=***&hash_code=***&x=1");
    // Masking JSON keeps the structure and the type of other values: mid stays the number 1.
    EXPECT_EQ(platform::log::redactJson(json{{"passwordHash", "h"}, {"mid", 1}}),
              (json{{"passwordHash", "***"}, {"mid", 1}}));
}

} // namespace
