/*
 * Runs the MVCommonRequest calls against a fake HTTP service and checks both what the service
 * received and what the callbacks were given. A test sets the reply for a path, makes the call,
 * then turns the event loop until a request or a callback shows up, because the calls return
 * before their result is known. The service, account and config come from the fixture and keep
 * their state through a test, so request counts run on until clearLog is called.
 */
#include "RequestFixture.h"

#include "Base/QBHttpRequest/MVCommonRequest.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

class MVCommonRequestTest : public request_tests::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        service->setSignatureCheck(request_tests::signatureMatches);
    }

    // Waits for the one request to the path and returns its body.
    json receivedBody(const std::string& path) {
        // EXPECT is used because the ASSERT macros need a function that returns void. If the wait
        // runs out, the list is empty and at(0) below throws, which fails the test instead of
        // reading past the end.
        EXPECT_TRUE(loop().runUntil([&] { return !service->requestsTo(path).empty(); }));
        auto received = service->requestsTo(path);
        EXPECT_EQ(received.size(), 1u);
        EXPECT_TRUE(received.at(0).signatureAccepted);
        return received.at(0).json.value_or(json());
    }
};

TEST_F(MVCommonRequestTest, EachReportPostsItsKeysToItsPath) {
    using Send = std::function<void(MVCommonRequest::Success, MVCommonRequest::Failure)>;
    // The std::function type of send gives the generic lambdas in the table their concrete
    // callback types.
    struct Case {
        std::string suffix;
        Send send;
        json parameters;
    };
    // The from value 2 is not an argument of its row's call, so it pins a value the call adds
    // itself. The id 4000000000 is above 2147483647, so narrowing it to a signed 32-bit integer
    // would show as a wrong lid.
    const std::vector<Case> cases = {
        {"share/success",
         [](auto s, auto f) { MVCommonRequest::reportShareTeacherWhenEvaluatedWithShareId(77, "wx", s, f); },
         {{"shareid", 77}, {"sharetype", "wx"}}},
        {"recommend/filtlabels/first",
         [](auto s, auto f) {
             MVCommonRequest::reportFirstFilterTeacherWithFilterLabels({1, 5}, s, f);
         },
         {{"labels", {1, 5}}}},
        {"rtcrecord/audioplay",
         [](auto s, auto f) { MVCommonRequest::reportPlayLessionRecordWithEvaluate(901, s, f); },
         {{"roomid", 901}, {"from", 2}}},
        {"ugc/live/play",
         [](auto s, auto f) { MVCommonRequest::reportPlayPodcastRecordWithEvaluate(31, s, f); },
         {{"lid", 31}}},
        {"account/play/record",
         [](auto s, auto f) { MVCommonRequest::reportPlayUserAudioBriefWithUser(5, s, f); },
         {{"owner", 5}}},
        {"ugc/note/play",
         [](auto s, auto f) { MVCommonRequest::reportShowNoteDetailWithNoteId(8, s, f); },
         {{"lid", 8}}},
        {"ugc/prog/play",
         [](auto s, auto f) { MVCommonRequest::reportPlayProgramWithProgramId(4000000000LL, s, f); },
         {{"lid", 4000000000LL}}},
        {"im/opensinglechat",
         [](auto s, auto f) { MVCommonRequest::reportEnterSingleChatPageWithUserId(12, s, f); },
         {{"touid", 12}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        service->on(apiPath(c.suffix), FakeReply::envelope());
        int succeeded = 0;
        c.send([&] { ++succeeded; }, [](const QBError&) { ADD_FAILURE() << "failed"; });
        auto body = receivedBody(apiPath(c.suffix));
        // Compares the listed keys alone, since the body also carries common fields that are not
        // this test's concern.
        for (const auto& [key, value] : c.parameters.items())
            EXPECT_EQ(body.value(key, json()), value) << key;
        // Waiting here also keeps succeeded alive until the callback that refers to it has run.
        ASSERT_TRUE(loop().runUntil([&] { return succeeded == 1; }));
        // Absent callbacks are fine.
        c.send(nullptr, nullptr);
        // The log is not cleared between the two sends, so the second one brings the count to 2.
        // With null callbacks, its arrival at the service is what can be waited for.
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath(c.suffix)).size() == 2; }));
    }
}

TEST_F(MVCommonRequestTest, FailuresReachTheCallerWithTheirMessage) {
    // The two replies fail at different levels: this one arrives normally but carries code 7 and
    // its own message, while the next is an HTTP 502 whose message is made on the client.
    service->on(apiPath("ugc/note/play"), FakeReply::envelope({}, 7, "note gone"));
    service->on(apiPath("share/success"), FakeReply::text("x").withStatus(502));
    // Selects the English wording that the expected "server error: 502" is written in.
    config->chinese = false;
    std::vector<std::optional<std::string>> messages;
    auto failure = [&](const QBError& error) { messages.push_back(error.errMessage); };
    MVCommonRequest::reportShowNoteDetailWithNoteId(1, nullptr, failure);
    ASSERT_TRUE(loop().runUntil([&] { return messages.size() == 1; }));
    // Sent after the first failure has arrived, so the order of messages is fixed.
    MVCommonRequest::reportShareTeacherWhenEvaluatedWithShareId(1, 2, nullptr, failure);
    ASSERT_TRUE(loop().runUntil([&] { return messages.size() == 2; }));
    // Lets pending work finish, so that a resend would be seen in the request count below.
    runUntilIdle();
    EXPECT_EQ(messages, (std::vector<std::optional<std::string>>{"note gone", "server error: 502"}));
    // Not repeated.
    EXPECT_EQ(service->requestCount(), 2u);
}

TEST_F(MVCommonRequestTest, CallTipReadsTheTextOfTheReply) {
    struct Case {
        json data;
        std::string text;
    };
    // A missing text and a text of the wrong type (the number 3) both give an empty tip through
    // the success callback, not a failure.
    const std::vector<Case> cases = {
        {{{"text", "通话前请检查网络"}}, "通话前请检查网络"},
        {json::object(), ""},
        {{{"text", 3}}, ""},
    };
    for (const auto& c : cases) {
        // Without this, requests().at(0) below would still be the request of the first case.
        service->clearLog();
        service->on(apiPath("share/loctext"), FakeReply::envelope(c.data));
        // Optional, so that a callback with an empty string can be told from no callback yet.
        std::optional<std::string> tip;
        MVCommonRequest::getCallTipWithsuccess([&](const std::string& t) { tip = t; }, nullptr);
        ASSERT_TRUE(loop().runUntil([&] { return tip.has_value(); }));
        EXPECT_EQ(*tip, c.text);
        EXPECT_EQ(service->requests().at(0).json.value_or(json()).value("key", ""), "VAXO_TIPS_SHOW");
    }
}

TEST_F(MVCommonRequestTest, DeviceReportCarriesDeviceAndInstallationFacts) {
    service->on(apiPath("stat/report_device_info"), FakeReply::envelope());
    config->channelIdValue = "store";
    platform::Settings::shared().set("app_store_id", "1234567890");
    MVCommonRequest::statDeviceInfoWithSuccess(nullptr, nullptr);
    auto body = receivedBody(apiPath("stat/report_device_info"));
    const json device = body.value("device", json());
    const json setup = body.value("app_setup", json());
    EXPECT_EQ(device.value("os", ""), "iOS");
    EXPECT_TRUE(device.contains("model"));
    // Six decimals, as "%f" writes a single-precision version.
    EXPECT_TRUE(std::regex_match(device.value("os_ver", ""), std::regex("[0-9]+\\.[0-9]{6}")))
        << device.value("os_ver", "");
    EXPECT_EQ(setup.value("app_key", ""), "1234567890");
    EXPECT_EQ(setup.value("app_name", ""), "Moravin");
    EXPECT_EQ(setup.value("app_ver", ""), "1.0.0");
    EXPECT_EQ(setup.value("package", ""), "com.moravin.app");
    EXPECT_EQ(setup.value("channel", ""), "store");
    // The default -1 keeps a missing isreg from passing as 0.
    EXPECT_EQ(setup.value("isreg", -1), 0);

    // After a user signs in the report says so; a missing channel leaves its key out.
    service->clearLog();
    account->userSignIn = true;
    config->channelIdValue.reset();
    MVCommonRequest::statDeviceInfoWithSuccess(nullptr, nullptr);
    auto again = receivedBody(apiPath("stat/report_device_info"));
    EXPECT_EQ(again["app_setup"].value("isreg", -1), 1);
    EXPECT_FALSE(again["app_setup"].contains("channel"));

    // The shipped settings carry a store id of the right form (decimal digits), so the report always has one.
    service->clearLog();
    // Setting null drops the override made above, so the value from the settings files shows
    // through again.
    platform::Settings::shared().set("app_store_id", nullptr);
    MVCommonRequest::statDeviceInfoWithSuccess(nullptr, nullptr);
    auto shipped = receivedBody(apiPath("stat/report_device_info"));
    // The pattern accepts 9 or 10 digits with no leading zero.
    EXPECT_TRUE(std::regex_match(shipped["app_setup"].value("app_key", ""), std::regex("[1-9][0-9]{8,9}")))
        << shipped["app_setup"].dump();
}

} // namespace
