/*
 * Checks signing, common body fields, failure reporting and HTTPS of MVHttpRequest by sending real
 * requests to a fake service on this machine. Parameters are merged with fields read from the
 * account and config, the resulting JSON text is signed with a salt from the settings, and the
 * signature travels in the address. The service recomputes it for what arrived, so most tests need
 * only look at signatureAccepted. Replies come back through the event loop, which a test must turn
 * before it looks at an outcome. Settings, the HTTP client and the default time zone are shared by
 * the whole process, so a change to one of them reaches later requests too.
 */
#include "RequestFixture.h"
#include "support/LogCapture.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/MVUrlManager.h"
#include "Base/QBHttpRequest/QBHttpRequestManagerProvider.h"

#include "platform/Calendar.h"
#include "platform/Files.h"
#include "platform/Md5.h"
#include "platform/SharedInstances.h"
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <set>
#include <thread>

using nlohmann::json;
using request_tests::Outcome;
using testing_support::FakeReply;
using testing_support::FakeService;
using testing_support::LogCapture;

namespace {

// Kept as std::string so that the expected event lists can append " with error" to the names.
const std::string kRefresh = kHttpRequestNeedRefreshTokenNotification;
const std::string kNetwork = kHttpRequestNetworkErrorNotification;

class MVHttpRequestTest : public request_tests::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        service->setSignatureCheck(request_tests::signatureMatches);
    }

    void TearDown() override {
        // The default time zone outlives the fixture, so the Asia/Shanghai set by one test has to
        // be undone here.
        platform::Calendar::setDefaultTimeZone("");
        RequestTest::TearDown();
    }

    // Sends one signed POST and returns what the service received.
    testing_support::ReceivedRequest sendAndReceive(const json& parameters, const std::string& suffix = "x/y") {
        service->on(apiPath(suffix), FakeReply::envelope());
        // Clearing the log makes the count of 1 below hold for this send, even when a test calls
        // the helper twice.
        service->clearLog();
        Outcome outcome;
        MVHttpRequest::postWithSuffix(suffix, parameters, successInto(outcome), failureInto(outcome));
        // EXPECT, as the function returns a value. The wait also keeps outcome alive until the
        // callback that writes to it has run.
        EXPECT_TRUE(loop().runUntil([&] { return outcome.calls > 0; }));
        auto received = service->requests();
        EXPECT_EQ(received.size(), 1u);
        EXPECT_TRUE(received.at(0).signatureAccepted);
        EXPECT_FALSE(outcome.error);
        return received.at(0);
    }

    static std::set<std::string> keysOf(const json& object) {
        std::set<std::string> keys;
        for (const auto& [key, value] : object.items())
            keys.insert(key);
        return keys;
    }
};

// The signed text is the JSON text followed by the salt, with its first and last 10 UTF-16 units
// swapped around the middle. This test uses literals, so it does not depend on the fixture's own
// signing helper.
TEST_F(MVHttpRequestTest, SignatureTextMatchesHandRearrangedVectors) {
    struct Case {
        json body;
        std::string expected; // rearranged by hand: last 10 units, middle, first 10 units
    };
    // First row: the 9 units of {"k":"v"} and the salt abcdefghij0123456789 make 29 units. The
    // first 10 are the JSON and "a", the last 10 are the digits, and bcdefghij stays in the
    // middle.
    const std::vector<Case> cases = {
        {{{"k", "v"}}, R"(0123456789bcdefghij{"k":"v"}a)"},
        // The cuts fall between Chinese characters: bytes would cut them apart.
        {{{"k", "中文中文中文中文"}}, R"(0123456789中文中文"}abcdefghij{"k":"中文中文)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MVHttpRequest::signWithParameters(c.body), c.expected);
        EXPECT_EQ(MVHttpRequest::signedAddress("http://h/mrapi/p", c.body),
                  "http://h/mrapi/p?sign=" + platform::md5Hex(c.expected) + "&v=1");
    }
    // Ties the fixture's signing helper to the same literal, because the other tests compare
    // against that helper.
    EXPECT_EQ(platform::md5Hex(R"(0123456789bcdefghij{"k":"v"}a)"), request_tests::handSignature(R"({"k":"v"})"));
}

TEST_F(MVHttpRequestTest, SignatureCutsCountUtf16UnitsAlsoThroughSurrogatePairs) {
    // Cut points counted over the UTF-8 text must give what cutting the UTF-16 text gives, also where a cut
    // falls inside a character outside the BMP (each lone half becomes U+FFFD) or a salt byte is not UTF-8.
    const std::vector<json> bodies = {
        {{"k", "v"}},
        {{"a😀😀😀😀", 1}}, // the head cut splits the fourth pair
        {{"k", "😀😀😀😀😀😀😀😀😀😀😀"}},
        {{"k", "中文中文中文中文"}},
    };
    // In the third salt the last 10 units are 12345678 and the emoji, 8 + 2 units but 12 bytes, so
    // counting bytes would cut elsewhere. The last salt is written as two literals because a hex
    // escape takes in all hex digits that follow, and "abcdef" would become part of \xfe.
    const std::vector<std::string> salts = {
        "abcdefghij0123456789",
        "😀abcdefgh😀😀😀😀😀",
        "abcdefghij012345678😀",
        "ab😀cdefghij😀klmnop",
        "\xff\xfe"
        "abcdefghij01234567",
    };
    auto& settings = platform::Settings::shared();
    for (const auto& salt : salts) {
        settings.set("sign_salt", salt);
        for (const auto& body : bodies) {
            SCOPED_TRACE(body.dump() + " " + salt);
            // This is the exact text that must be signed. A different spacing or escaping of the
            // same JSON would give another signature.
            auto text = QBHttpRequestManager::jsonText(body);
            EXPECT_EQ(MVHttpRequest::signWithParameters(body), request_tests::handSignatureText(text, salt));
            // signBody returns text and signature together. Both are checked, since the signature
            // holds only for that exact text.
            auto signedBody = MVHttpRequest::signBody(body);
            EXPECT_EQ(signedBody.text, text);
            EXPECT_EQ(signedBody.signature, request_tests::handSignature(text, salt));
        }
    }
}

// The salt is kept between requests: every way the setting can change must reach the next signature, also one
// made on a thread that signed before the change.
TEST_F(MVHttpRequestTest, SigningFollowsEveryChangeOfTheSalt) {
    const json body = {{"k", "v"}};
    const std::string text = QBHttpRequestManager::jsonText(body);
    // Asks both entry points after a change, so that neither can go on using an earlier salt.
    auto signsWith = [&](const std::string& salt) {
        EXPECT_EQ(MVHttpRequest::signBody(body).signature, request_tests::handSignature(text, salt)) << salt;
        EXPECT_EQ(MVHttpRequest::signWithParameters(body), request_tests::handSignatureText(text, salt)) << salt;
    };
    auto& settings = platform::Settings::shared();
    // Signs once before any change, so that there is a kept salt which could go stale.
    signsWith(request_tests::kSalt);

    settings.set("sign_salt", "overridden0123456789");
    signsWith("overridden0123456789");

    // Back to the files once the override goes: the sandbox's file, read again on reload.
    ASSERT_TRUE(
        platform::writeFileAtomically(sandboxRoot() / "Settings.json", R"({"sign_salt": "sandbox0123456789ab"})"));
    // The override still hides the file after the reload. The file's salt takes effect once
    // clearOverrides has run, and nothing is signed in between.
    settings.reload();
    settings.clearOverrides();
    signsWith("sandbox0123456789ab");
    ASSERT_TRUE(
        platform::writeFileAtomically(sandboxRoot() / "Settings.json", R"({"sign_salt": "rewritten0123456789"})"));
    // No override is left at this point, so the reload alone has to bring the rewritten salt into
    // use.
    settings.reload();
    signsWith("rewritten0123456789");

    // A fresh shared instance starts from the files again, not from what the old one was told.
    platform::Settings::shared().set("sign_salt", "before-reset-salt-00");
    signsWith("before-reset-salt-00");
    // The reference settings was bound to the instance from before this reset, so the code below
    // calls shared() again instead of using it.
    platform::Shared<platform::Settings>::reset();
    signsWith("rewritten0123456789");

    // One thread signs, the salt changes on this one, the same thread signs again.
    std::promise<std::string> first, second;
    // The promises fix the order: the thread signs, this thread changes the salt, and the other
    // signs again. Without them the second signature could be made before the change.
    std::promise<void> changed;
    std::thread signer([&] {
        first.set_value(MVHttpRequest::signBody(body).signature);
        changed.get_future().wait();
        second.set_value(MVHttpRequest::signBody(body).signature);
    });
    // get() waits until the thread has signed once. The checks from here to join() are EXPECTs
    // because an ASSERT would return early and destroy a thread that is still joinable, which ends
    // the process.
    EXPECT_EQ(first.get_future().get(), request_tests::handSignature(text, "rewritten0123456789"));
    platform::Settings::shared().set("sign_salt", "changed-elsewhere-01");
    changed.set_value();
    EXPECT_EQ(second.get_future().get(), request_tests::handSignature(text, "changed-elsewhere-01"));
    signer.join();
}

TEST_F(MVHttpRequestTest, CertificateFailuresLogTheTransportsReasonBesideTheUsersText) {
    struct Case {
        FakeService::Transport transport;
        const char* reason;
    };
    // Both failures give the user the same text, so the reason in the log is what tells them
    // apart.
    const std::vector<Case> cases = {
        {FakeService::Transport::TlsWrongHost, "host name"},
        {FakeService::Transport::TlsUnknownCa, "unable to get local issuer certificate"},
    };
    config->chinese = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        startService(c.transport);
        // With the test CA known to the client, the wrong-host certificate is refused for its name
        // and the other one for its issuer.
        platform::HttpClient::shared()->setCaFile(testing_support::TestPki::instance().caFile);
        // Created before the request, so that the lines logged by its failure are captured.
        LogCapture log;
        Outcome outcome;
        MVHttpRequest::postWithSuffix("rtc/call", true, json::object(), successInto(outcome), failureInto(outcome));
        waitFor(outcome);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->errMessage, "Cannot make a secure connection. Please try again later.");
        EXPECT_TRUE(log.contains("errMsg: Cannot make a secure connection. Please try again later., code: "
                                 "NSURLErrorDomain(-1202), reason: "))
            << log.text();
        // Looks for a fragment, because the full wording comes from the TLS library.
        EXPECT_TRUE(log.contains(c.reason)) << log.text();
    }
}

TEST_F(MVHttpRequestTest, SignedAddressCarriesOnlySignAndVersion) {
    auto received = sendAndReceive({{"title", "英语 lesson"}}, "appconfig/get");
    EXPECT_EQ(received.path, "/mrapi/appconfig/get");
    // Pins the number of query items, so an extra one fails the test. The body fields must not
    // leak into the address.
    ASSERT_EQ(received.query.size(), 2u);
    auto sign = received.queryValue("sign").value_or("");
    EXPECT_TRUE(std::regex_match(sign, std::regex("[0-9a-f]{32}"))) << sign;
    // Recomputed from the body as received, so text changed after signing, for instance in the
    // escaping of the Chinese title, would not match.
    EXPECT_EQ(sign, request_tests::handSignature(received.body));
    EXPECT_EQ(received.queryValue("v"), "1");
    EXPECT_EQ(MVUrlManager::mainUrlWithSuffix("appconfig/get"),
              "http://127.0.0.1:" + std::to_string(service->port()) + "/mrapi/appconfig/get");
}

TEST_F(MVHttpRequestTest, BodyHoldsTheCommonFieldsOfTheAccountAndEdition) {
    platform::Calendar::setDefaultTimeZone("Asia/Shanghai");
    account->midValue = 7;
    account->tokenValue = "tok";
    config->channelIdValue = "ch";
    config->buildVersionValue = "12";
    auto body = sendAndReceive({{"a", 1}}).json.value_or(json());
    // Compares the complete key set, so a new common field must be added here. This comes before
    // the lookups below because operator[] on a non-const json inserts a missing key as null.
    EXPECT_EQ(keysOf(body), (std::set<std::string>{"a", "h_av", "h_bu", "h_dt", "h_did", "h_nt", "h_ch", "h_p", "h_m",
                                                   "token", "h_lc", "cate", "h_src", "h_ts", "zone"}));
    EXPECT_EQ(body["h_m"], 7);
    EXPECT_EQ(body["token"], "tok");
    EXPECT_EQ(body["h_ch"], "ch");
    EXPECT_EQ(body["h_bu"], "12");
    EXPECT_EQ(body["h_dt"], 1);
    EXPECT_EQ(body["h_src"], 3);
    EXPECT_EQ(body["cate"], 1);
    // The time stamp is in milliseconds and does not fit in 32 bits.
    EXPECT_EQ(body["h_ts"], 1700000000000ULL);
    // The zone is sent as seconds east of UTC: 8 hours * 3600 = 28800.
    EXPECT_EQ(body["zone"], 28800);
    EXPECT_EQ(body["a"], 1);
}

TEST_F(MVHttpRequestTest, MissingValuesAreLeftOutAndTheAccountIsReadAfresh) {
    // With no user signed in and no channel or build set, those keys are absent rather than null,
    // whereas h_m is still sent as 0.
    auto signedOut = sendAndReceive(json::object()).json.value_or(json());
    EXPECT_FALSE(signedOut.contains("token"));
    EXPECT_FALSE(signedOut.contains("h_ch"));
    EXPECT_FALSE(signedOut.contains("h_bu"));
    EXPECT_EQ(signedOut["h_m"], 0);

    // Changed between two sends without building anything anew, so values remembered from the
    // first request would show up in the second.
    account->midValue = 9;
    account->tokenValue = "new";
    auto signedIn = sendAndReceive(json::object()).json.value_or(json());
    EXPECT_EQ(signedIn["h_m"], 9);
    EXPECT_EQ(signedIn["token"], "new");
    // Same millisecond, same time stamp.
    EXPECT_EQ(signedIn["h_ts"], signedOut["h_ts"]);
}

TEST_F(MVHttpRequestTest, ParametersOverrideCommonFieldsAndNullRemovesThem) {
    account->midValue = 7;
    account->tokenValue = "tok";
    auto body = sendAndReceive({{"h_m", 99}, {"token", "other"}, {"zone", nullptr}, {"extra", {{"n", {1, 2}}}}})
                    .json.value_or(json());
    // The signature (checked by the service) covers the replaced values.
    EXPECT_EQ(body["h_m"], 99);
    EXPECT_EQ(body["token"], "other");
    // contains() is also true for a key that holds null, so this shows that the key itself is
    // gone.
    EXPECT_FALSE(body.contains("zone"));
    EXPECT_EQ(body["extra"], (json{{"n", {1, 2}}}));
}

TEST_F(MVHttpRequestTest, TamperedBodyIsRefusedByTheSignatureCheck) {
    // The check itself must be able to say no, or the other tests prove nothing.
    testing_support::ReceivedRequest forged;
    // The body says 1 but the signature was made for 2, so the check must refuse it. The second
    // half pairs the same body with its own signature, which shows that the refusal came from the
    // mismatch.
    forged.body = R"({"a":1})";
    forged.query = {{"sign", request_tests::handSignature(R"({"a":2})")}, {"v", "1"}};
    EXPECT_FALSE(request_tests::signatureMatches(forged));
    forged.query = {{"sign", request_tests::handSignature(R"({"a":1})")}, {"v", "1"}};
    EXPECT_TRUE(request_tests::signatureMatches(forged));
}

TEST_F(MVHttpRequestTest, RefusedTokenIsReportedAfterTheFailure) {
    struct Case {
        const char* name;
        FakeReply reply;
        int64_t mid;
        std::vector<std::string> events;
        int64_t errorType;
        int64_t errorCode;
        std::string message;
    };
    // A refresh is asked for when the token is refused and the account has an id: with 42 it
    // follows the failure, with 0 it is missing. An HTTP 401 also raises the network notification,
    // with or without an account, while a reply with code -11 does not.
    const std::vector<Case> cases = {
        {"ret -11",
         FakeReply::envelope({}, -11, "token expired"),
         42,
         {"failure", kRefresh},
         QBErrorTypeServer,
         -11,
         "token expired"},
        {"ret -11 without account",
         FakeReply::envelope({}, -11, "token expired"),
         0,
         {"failure"},
         QBErrorTypeServer,
         -11,
         "token expired"},
        {"HTTP 401",
         FakeReply::text("no").withStatus(401),
         42,
         {"failure", kRefresh + " with error", kNetwork + " with error"},
         QBErrorTypeNetwork,
         401,
         "server error: 401"},
        {"HTTP 401 without account",
         FakeReply::text("no").withStatus(401),
         0,
         {"failure", kNetwork + " with error"},
         QBErrorTypeNetwork,
         401,
         "server error: 401"},
    };
    config->chinese = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's event list carries over from one case to the next, so it is emptied before
        // each request.
        events.clear();
        account->midValue = c.mid;
        service->on(apiPath("x/y"), c.reply);
        Outcome outcome;
        MVHttpRequest::postWithSuffix("x/y", json::object(), successInto(outcome), failureInto(outcome));
        waitFor(outcome);
        // Compares the whole list in order: the caller's failure callback has to run before the
        // notifications go out.
        EXPECT_EQ(events, c.events);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->errorType, c.errorType);
        EXPECT_EQ(outcome.error->errorCode, c.errorCode);
        EXPECT_EQ(outcome.error->errMessage, c.message);
    }
}

TEST_F(MVHttpRequestTest, OlderFormGetsCodeMessageAndData) {
    service->on(apiPath("reserve/cancel"), FakeReply::envelope({{"fee", 5}}, 3, "confirm"));
    std::vector<std::tuple<int64_t, std::optional<std::string>, std::optional<json>>> failures;
    auto older = [&](int64_t code, const std::optional<std::string>& msg, const std::optional<json>& data) {
        failures.emplace_back(code, msg, data);
    };
    MVHttpRequest::postWithSuffixParametersSuccessFailure("reserve/cancel", json::object(), nullptr, older);
    ASSERT_TRUE(loop().runUntil([&] { return failures.size() == 1; }));
    // The data of a refused reply is passed on too, so a caller can read the fee that comes with
    // code 3.
    EXPECT_EQ(failures[0], std::make_tuple(int64_t{3}, std::optional<std::string>("confirm"),
                                           std::optional<json>(json{{"fee", 5}})));

    // The reply is held back so that the request is still under way when it is cancelled.
    service->on(apiPath("slow"), FakeReply::envelope().heldUntilReleased());
    auto handle = MVHttpRequest::postWithSuffixParametersSuccessFailure("slow", json::object(), nullptr, older);
    // Cancelling after the request has reached the service tests a running transfer, not one that
    // never started.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("slow")).size() == 1; }));
    handle->cancel();
    runUntilIdle();
    // A cancelled request still reports once through the failure callback. The size is asserted
    // because failures[1] is read next.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(std::get<0>(failures[1]), -999);
    EXPECT_EQ(std::get<1>(failures[1]), "网络错误: NSURLErrorDomain(-999)");
    service->releaseHeld();
}

TEST_F(MVHttpRequestTest, DataFormGetsTheReplysDataOrTheErrorsMessage) {
    service->on(apiPath("course/a"), FakeReply::envelope({{"n", 1}}));
    service->on(apiPath("course/b"), FakeReply::envelope({}, 3, "refused"));
    // Both requests are under way at the same time and may finish in either order, so replies and
    // errors go into separate lists and the wait counts their sum.
    std::vector<json> data;
    std::vector<QBError> errors;
    for (const char* suffix : {"course/a", "course/b"})
        MVHttpRequest::postForData(
            suffix, json::object(), [&](const json& reply) { data.push_back(reply); },
            [&](const QBError& error) { errors.push_back(error); });
    ASSERT_TRUE(loop().runUntil([&] { return data.size() + errors.size() == 2; }));
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0], (json{{"n", 1}}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].errMessage, "refused");
    // The refusal keeps its kind and code, which callers act on.
    EXPECT_EQ(errors[0].errorType, QBErrorTypeServer);
    EXPECT_EQ(errors[0].errorCode, 3);
}

TEST_F(MVHttpRequestTest, InstanceFormUsesItsOwnTimeoutAndResendLimit) {
    service->on(apiPath("topup/order"), FakeReply::envelope().heldUntilReleased());
    MVHttpRequest request;
    // A limit of 0 means the request is not sent again after it times out, which the final count
    // of 1 confirms.
    request.setTryTimes(0);
    request.setTimeoutInterval(60);
    Outcome outcome;
    request.sendPostWithSuffix("topup/order", {{"amount", 100}}, successInto(outcome), failureInto(outcome));
    // The request must have arrived before the clock is moved, or the 60 seconds could pass before
    // it was sent.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 1; }));
    EXPECT_TRUE(service->requests()[0].signatureAccepted);
    // Tests both sides of the limit: nothing has been reported at 59 seconds, and one more second
    // brings the time-out, code -1001.
    advance(59);
    EXPECT_EQ(outcome.calls, 0);
    advance(1);
    runUntilIdle();
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->errorCode, -1001);
    EXPECT_EQ(service->requestCount(), 1u);
    service->releaseHeld();
}

TEST_F(MVHttpRequestTest, UploadSignsTheJsonPart) {
    account->midValue = 3;
    service->on(apiPath("upload/photo"), FakeReply::envelope({{"uri", "p"}}));
    Outcome outcome;
    // Here "data" names the part that holds the file, and the parameters travel in a separate part
    // named json. The common fields, such as h_m, are merged into that part.
    MVHttpRequest::uploadWithSuffix("upload/photo", std::string("jpegbytes"), "data", "photo.jpg", "image/jpeg",
                                    {{"busstype", "moravin_photo"}}, successInto(outcome), failureInto(outcome));
    waitFor(outcome);
    EXPECT_FALSE(outcome.error);
    auto received = service->requestsTo(apiPath("upload/photo"));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].signatureAccepted);
    const auto* part = received[0].part("json");
    ASSERT_NE(part, nullptr);
    // Asserted before the dereference below, because the parsed JSON of a part may be absent.
    ASSERT_TRUE(part->json);
    EXPECT_EQ((*part->json)["busstype"], "moravin_photo");
    EXPECT_EQ((*part->json)["h_m"], 3);
    ASSERT_NE(received[0].part("data"), nullptr);
    EXPECT_EQ(received[0].part("data")->content, "jpegbytes");
}

TEST_F(MVHttpRequestTest, FailureLogLineMasksTheSignature) {
    LogCapture log;
    service->on(apiPath("x/y"), FakeReply::text("down").withStatus(503));
    Outcome outcome;
    MVHttpRequest::postWithSuffix("x/y", json::object(), successInto(outcome), failureInto(outcome));
    waitFor(outcome);

    // Takes the signature that was really sent, so the last check searches the log for the value
    // that had to be masked.
    auto sign = service->requests().at(0).queryValue("sign").value_or("");
    // An empty string is found in any text, so the search below would mean nothing without this.
    ASSERT_FALSE(sign.empty());
    EXPECT_TRUE(log.contains("processFailureOperation url: ")) << log.text();
    EXPECT_TRUE(log.contains("/mrapi/x/y?sign=***")) << log.text();
    EXPECT_FALSE(log.contains(sign)) << log.text();
}

TEST_F(MVHttpRequestTest, SchemeIsHttpsUnlessPlainHttpIsAllowedAndAsked) {
    struct Case {
        const char* scheme;
        bool allowPlain;
        bool useHttps;
        const char* expected;
    };
    // Plain HTTP needs three things at once: the scheme set to http, the allowance, and a caller
    // that does not ask for HTTPS. The other rows break one of these, and an unsupported scheme
    // such as ftp ends up as https too.
    const std::vector<Case> cases = {
        {"http", true, false, "http"}, {"http", false, false, "https"}, {"https", true, false, "https"},
        {"http", true, true, "https"}, {"ftp", true, false, "https"},
    };
    auto& settings = platform::Settings::shared();
    settings.set("api_host", "api.example.test");
    for (const auto& c : cases) {
        settings.set("api_scheme", c.scheme);
        settings.set("allow_plain_http", c.allowPlain);
        EXPECT_EQ(MVUrlManager::mainUrlWithSuffix("im/sync_msgs?x=1", c.useHttps),
                  std::string(c.expected) + "://api.example.test/mrapi/im/sync_msgs?x=1")
            << c.scheme << " " << c.allowPlain << " " << c.useHttps;
    }
    // Nothing set: the shipped settings, HTTPS.
    settings.set("api_scheme", nullptr);
    settings.set("allow_plain_http", nullptr);
    EXPECT_EQ(MVUrlManager::apiScheme(), "https");
}

TEST_F(MVHttpRequestTest, HttpsVerifiesTheServiceCertificate) {
    struct Case {
        FakeService::Transport transport;
        bool succeeds;
    };
    const std::vector<Case> cases = {
        {FakeService::Transport::Tls, true},
        {FakeService::Transport::TlsWrongHost, false},
        {FakeService::Transport::TlsUnknownCa, false},
    };
    for (const auto& c : cases) {
        // Cast to int because a scoped enum has no stream output of its own.
        SCOPED_TRACE(static_cast<int>(c.transport));
        startService(c.transport);
        // The first row can succeed because the client is given the CA that issued the service's
        // certificate.
        platform::HttpClient::shared()->setCaFile(testing_support::TestPki::instance().caFile);
        // Set anew for the service just started, as the successful row checks signatureAccepted.
        service->setSignatureCheck(request_tests::signatureMatches);
        service->on(apiPath("rtc/call"), FakeReply::envelope({{"room", 1}}));
        Outcome outcome;
        MVHttpRequest::postWithSuffix("rtc/call", true, json::object(), successInto(outcome), failureInto(outcome));
        waitFor(outcome);
        EXPECT_EQ(outcome.calls, 1);
        if (c.succeeds) {
            EXPECT_EQ(outcome.data, std::optional<json>(json{{"room", 1}}));
            ASSERT_EQ(service->requestCount(), 1u);
            EXPECT_TRUE(service->requests()[0].signatureAccepted);
        } else {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->errorType, QBErrorTypeNetwork);
            EXPECT_EQ(outcome.error->errorCode, -1202);
            // The connection is refused during the handshake, before the HTTP request is written,
            // so neither the body nor its token reaches the service.
            EXPECT_EQ(service->requestCount(), 0u);
        }
    }
}

} // namespace
