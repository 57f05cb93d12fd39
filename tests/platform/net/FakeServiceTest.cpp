/*
 * Checks the scripted HTTP service that the network tests talk to, by sending it real requests
 * through HttpClient and comparing the replies and the request log with the script. The fixture
 * owns one service and one client, and its post helper makes the asynchronous send look like a
 * blocking call by running the main loop until the completion has stored a response. A table test
 * at the end covers the text form of a delay range and the delays drawn from it, with no network
 * involved.
 */
#include "support/FakeService.h"
#include "platform/net/HttpClient.h"
#include "support/PlatformTest.h"

#include <gtest/gtest.h>

using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResponse;
using testing_support::FakeReply;
using testing_support::FakeService;
using testing_support::PlatformTest;
using testing_support::ReceivedRequest;
using json = nlohmann::json;

namespace {

class FakeServiceTest : public PlatformTest {
protected:
    HttpResponse post(const std::string& url, const std::string& body) {
        std::optional<HttpResponse> got;
        auto task =
            client_.send(HttpRequest::post(url, body, "application/json"), [&](const HttpResponse& r) { got = r; });
        EXPECT_TRUE(loop().runUntil([&] { return got.has_value(); }));
        // If the wait ran out, the expectation above has already failed; the default response lets
        // the test go on without reading an empty optional.
        return got.value_or(HttpResponse{});
    }

    FakeService service_;
    HttpClient client_;
};

TEST_F(FakeServiceTest, QueuedRepliesComeFirstThenTheStandingOne) {
    service_.on("/p", FakeReply::envelope({{"n", 0}}));
    // The standing reply was set before these two, yet both must be served ahead of it, in the
    // order they were queued.
    service_.enqueue("/p", FakeReply::envelope({}, -11, "token"));
    service_.enqueue("/p", FakeReply::text("late").withStatus(503));

    std::vector<std::pair<long, std::string>> seen;
    for (int i = 0; i < 3; ++i) {
        auto r = post(service_.url("/p"), "{}");
        seen.emplace_back(r.status, r.body);
    }
    // Compared as exact text, which works because nlohmann::json writes object keys in
    // alphabetical order: data, msg, ret.
    EXPECT_EQ(seen[0], std::make_pair(200L, std::string(R"({"data":{},"msg":"token","ret":-11})")));
    EXPECT_EQ(seen[1], std::make_pair(503L, std::string("late")));
    EXPECT_EQ(seen[2], std::make_pair(200L, std::string(R"({"data":{"n":0},"msg":"","ret":1})")));
    EXPECT_EQ(post(service_.url("/unscripted"), "{}").status, 404);
    // Three scripted posts and the one answered with 404 make four: a request without a script is
    // logged too.
    EXPECT_EQ(service_.requestCount(), 4u);
}

TEST_F(FakeServiceTest, HandlerSeesTheRequestAndSignatureCheckGuardsTheScript) {
    service_.on("/echo", [](const ReceivedRequest& r) { return FakeReply::envelope(r.json.value_or(json())); });
    service_.setSignatureCheck([](const ReceivedRequest& r) { return r.queryValue("sign") == "good"; },
                               FakeReply::envelope(json::object(), -3, "bad sign"));

    auto accepted = post(service_.url("/echo?sign=good"), R"({"x":1})");
    auto refused = post(service_.url("/echo?sign=bad"), R"({"x":2})");

    EXPECT_EQ(json::parse(accepted.body)["data"], json({{"x", 1}}));
    EXPECT_EQ(json::parse(refused.body)["ret"], -3);
    auto log = service_.requestsTo("/echo");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].signatureAccepted);
    EXPECT_FALSE(log[1].signatureAccepted);
    // A refused request stays in the log with its parsed body; only the handler is kept from
    // answering it.
    EXPECT_EQ(log[1].json, json({{"x", 2}}));

    service_.clearLog();
    EXPECT_EQ(service_.requestCount(), 0u);
}

TEST(SlowRepliesTest, ReadsABoundedRangeOfMillisecondsAndNothingElse) {
    using testing_support::SlowReplies;
    struct Case {
        const char* text;
        std::optional<std::pair<int, int>> range;
    };
    // Both ends are inclusive, so 0 and 10000 pass while 10001 does not. The 19-digit number is
    // one more than a signed 64-bit integer can hold, so overflow has to come back as no range.
    const Case cases[] = {
        {"20-300", std::pair{20, 300}}, {"50", std::pair{50, 50}}, {"0-10000", std::pair{0, 10000}},
        {"300-20", std::nullopt},       {"20-", std::nullopt},     {"-20", std::nullopt},
        {"20-300-400", std::nullopt},   {"1-10001", std::nullopt}, {"9223372036854775808", std::nullopt},
        {" 20-300", std::nullopt},      {"20ms", std::nullopt},    {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto slow = SlowReplies::fromText(c.text);
        ASSERT_EQ(slow.has_value(), c.range.has_value());
        if (!slow)
            continue;
        EXPECT_EQ(std::pair(slow->minMilliseconds, slow->maxMilliseconds), *c.range);
        for (int i = 0; i < 20; ++i) {
            const double seconds = slow->nextSeconds();
            // The text is in milliseconds and the draw in seconds: for "20-300" each of the twenty
            // draws must lie between 0.02 and 0.3.
            EXPECT_GE(seconds, c.range->first / 1000.0);
            EXPECT_LE(seconds, c.range->second / 1000.0);
        }
    }
}

} // namespace
