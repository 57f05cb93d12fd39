// The room requests: what each sends and what each callback receives, the heartbeats' parameters, the copies into
// the live passed in, the codes callers may read, and what reaches the log.

#include "Modules/ShellTest.h"

#include "Live/MVLiveRequest.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::ReceivedRequest;

namespace {

// Drives the room requests against a fake service and checks both ends: the parameters that go out
// and what comes back through the callbacks. The widest test runs a table in which each row pairs
// a call with the expected parameters, a canned reply and the one text the callback should yield,
// with a single live shared by the rows. The remaining tests cover what a table row cannot show:
// changes to the live passed in, error types, time-outs, missing input and the captured log. They
// share a pattern: register the reply first, make the call, turn the loop until the callback or
// the request has been seen, then check.
class LiveRequestTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The signed-in account's id. The nearest-live rows expect it back as "owner" 3100, since
        // that call takes no id of its own.
        account->midValue = 3100;
    }

    // Strips the parameters that every request carries, so a test can compare the rest for exact
    // equality and notice an extra key as well as a missing one. Removal is by key alone: an
    // operation's parameter that shared a name with a common one would vanish here too.
    static json ownParameters(const ReceivedRequest& request) {
        // A request without a JSON body counts as one with no parameters, so the comparison fails
        // with a readable difference instead of the read of an empty optional.
        json own = request.json.value_or(json::object());
        const json common = MVHttpRequest::requestHeader();
        for (const auto& [key, value] : common.items())
            own.erase(key);
        return own;
    }

    // Builds a live with just the two fields that the heartbeats are made from. Status 1 is the
    // living state; the tests start from 2 or 100 where they need a live that is not living.
    static std::shared_ptr<MVLiveModel> liveWith(int64_t id, int64_t status) {
        auto live = MVLiveModel::create();
        live->liveId = id;
        live->status = status;
        return live;
    }
};

using Report = std::function<void(std::string)>;

// A marker that the log test puts into the push address. It has to be distinctive, because the
// test searches the whole captured log for it and a common word could match by chance.
const char kSecretKey[] = "k3y-0f-th3-br0adcast";

// Builds a channel as the replies carry it: "data" holds a string that is itself JSON, not a
// nested object. Hence the dump() here; passing the inner object directly would test a different
// reply shape.
json channel(const std::string& push, const std::string& pull) {
    return {{"data", json{{"live_push", push}, {"live_pull", pull}}.dump()}};
}

// Flattens a channel into text the table can compare. A null channel reads "no channel", which
// differs from a channel with two empty addresses, "push  pull ". The row for entering without a
// channel expects the latter, so success hands over an object even when the reply has none.
std::string describe(const MVLiveRequest::Channel& channel) {
    if (!channel)
        return "no channel";
    return "push " + channel->streamURLString() + " pull " + channel->playURLString();
}

} // namespace

TEST_F(LiveRequestTest, EachOperationSendsItsParametersAndHandsOnItsReply) {
    struct Case {
        const char* name;
        // Relative path, passed through apiPath twice: once to register the reply and once to look
        // up what was sent.
        const char* path;
        std::function<void(Report)> call;
        // The operation's own parameters, as left by ownParameters. The match is exact, so any
        // further key fails the row.
        json parameters;
        FakeReply reply;
        // Nothing for operations without callbacks.
        std::optional<std::string> received;
    };
    // Needs more than 32 bits: 1099511627776 + 7 = 1099511627783. An id cut to 32 bits would
    // arrive as 7, and one sent as text or as a floating-point number would miss the digits
    // searched for in the body.
    const int64_t big = (int64_t{1} << 40) + 7;
    // One live serves all the rows, in order, so a call that altered its status would upset later
    // heartbeat rows, which expect state 1. The viewer tick's reply says state 2 and the rows
    // after it still expect 1: the tick gives the state to its callback and leaves the live alone.
    auto living = liveWith(big, 1);
    // Three ways to turn a failure into text, chosen by what a row has to prove. This one keeps
    // the message alone, for operations where the wording is what matters.
    auto message = [](Report r) { return [r](const QBError& e) { r("failure: " + e.errMessage.value_or("")); }; };
    // Adds the raw errorCode, so a refusal with code 7 and message "x" becomes "failure: 7 x".
    auto error = [](Report r) {
        return
            [r](const QBError& e) { r("failure: " + std::to_string(e.errorCode) + " " + e.errMessage.value_or("")); };
    };
    // Goes through serviceCode instead of reading errorCode. The difference shows in the row
    // answered with HTTP status 403, which has to read "code 0": a transport status must not pass
    // for one of the service's refusals.
    auto coded = [](Report r) {
        return [r](const QBError& e) {
            r("failure: code " + std::to_string(MVLiveRequest::serviceCode(e)) + " " + e.errMessage.value_or(""));
        };
    };
    // Dumps the payload that success receives. An envelope without content gives "{}", and one
    // holding n = 1 gives {"n":1}, so the envelope's own result fields are not part of what is
    // handed on.
    auto reply = [](Report r) {
        return [r](const json& data, const std::optional<std::string>&) { r("success: " + data.dump()); };
    };
    auto done = [](Report r) { return [r] { r("success"); }; };
    // Adapts an operation without callbacks to the table's signature by dropping the reporter.
    // Nothing can then be received, and the loop below waits for the request instead.
    auto silent = [](std::function<void()> call) { return [call](Report) { call(); }; };

    // The lambdas capture by value, so each holds its own reference to the live and its own copy
    // of the helpers.
    auto anchorEnter = [=](Report r) {
        MVLiveRequest::getChannelWithLive(
            living, 2, "1.4.0", [r](const auto& c) { r("success: " + describe(c)); }, message(r));
    };
    // Success takes three numbers in a fixed order: enrolled, rewarded, income. The row uses 3, 2
    // and 1500, all different, so that swapped arguments would show.
    auto stop = [=](Report r) {
        MVLiveRequest::reportAnchorStopLiveWithLive(
            living,
            [r](int64_t enrolled, int64_t rewarded, int64_t income) {
                r("success: " + std::to_string(enrolled) + " " + std::to_string(rewarded) + " " +
                  std::to_string(income));
            },
            message(r));
    };
    // Calls the general heartbeat directly with a reason of its own. The named heartbeats have no
    // callbacks, so this is where the anchor heartbeat's reply and failure are checked.
    auto tick = [=](Report r) {
        MVLiveRequest::pri_reportAnchorTickWithLive(living, {{"reason", "Custom"}}, reply(r), error(r));
    };
    // Returns a call for either direction, since naming and withdrawing differ just in "action".
    // The user's id is big + 1, one off the live's, so exchanging the two ids would fail the row.
    auto assistant = [=](bool on) {
        return [=](Report r) { MVLiveRequest::anchorSetAssistantWithLiveId(big, big + 1, on, reply(r), message(r)); };
    };
    // The picture already has a web address, so that same address is what gets posted and what
    // success receives.
    auto board = [=](Report r) {
        MVLiveRequest::anchorSetWhiteBoardWithLiveId(
            big, MVImageModel::initWithLocalUrl("https://cdn/board.jpg"),
            [r](const std::string& url) { r("success: " + url); }, error(r));
    };
    // Removal posts to the same path as setting. What tells the two apart is the missing "url"
    // key, which the exact parameter match enforces.
    auto unboard = [=](Report r) { MVLiveRequest::anchorRemoveWhiteBoardWithLiveId(big, done(r), error(r)); };
    auto kick = [=](Report r) { MVLiveRequest::removeUserWithLiveId(big, 42, done(r), message(r)); };
    // Success combines two parts of the reply: the channel and tip come from "ent", the followed
    // flag from "ext". The refusal rows use coded, because callers tell "must buy" (3) from
    // "removed" (2) by that code.
    auto enter = [=](Report r) {
        MVLiveRequest::reportSpectatorEnterRoomLive(
            living, 2, "1.4.0",
            [r](const auto& c, int64_t tip, bool followed) {
                r("success: " + describe(c) + " tip " + std::to_string(tip) +
                  (followed ? " followed" : " not followed"));
            },
            coded(r));
    };
    // This heartbeat takes a success callback alone and passes on the state the service reports, 2
    // in the row, although the live sent state 1.
    auto viewerTick = [=](Report r) {
        MVLiveRequest::reportSpectatorTickWithLive(living, [r](int64_t state, const auto& c) {
            r("success: state " + std::to_string(state) + " " + describe(c));
        });
    };
    // With no extras the heartbeat still carries the live's id and state, so the row expects the
    // plain heartbeat parameters.
    auto viewerPrivateTick = [=](Report r) {
        MVLiveRequest::pri_reportSpectatorTickWithLive(living, json::object(), reply(r), error(r));
    };
    auto reward = [=](Report r) { MVLiveRequest::reportSpectatorSendRewardWithLiveId(big, 500, reply(r), coded(r)); };
    auto report = [=](Report r) { MVLiveRequest::reportReportLive(living, done(r), message(r)); };
    // Joins the addresses in the order received. The reply's list holds "a", an empty address, a
    // bare string, a numeric address and "b"; "success: a b followed" shows that the three
    // unusable entries are skipped without failing the whole reply.
    auto playback = [=](Report r) {
        MVLiveRequest::getLivePlaybackResourceWithLiveId(
            big,
            [r](const std::vector<std::string>& urls, bool followed) {
                std::string text = "success:";
                for (const auto& url : urls)
                    text += " " + url;
                r(text + (followed ? " followed" : ""));
            },
            message(r));
    };
    // Takes no live and no failure callback. The start is a double, which std::to_string prints
    // with six decimals, hence "1700000000.000000". An empty list still calls success, with 0, and
    // of the two items in the other row the second one's start, 5, is not the one reported.
    auto nearest = [](Report r) {
        MVLiveRequest::refreshRecentLiveSuccessBlock([r](double start) { r("success: " + std::to_string(start)); });
    };
    const json heartbeat = {{"lid", big}, {"state", 1}};
    // Copies the plain heartbeat and adds the reason, so each named heartbeat is checked for its
    // id and state as well as for its reason.
    auto withReason = [&](const char* reason) {
        json p = heartbeat;
        p["reason"] = reason;
        return p;
    };

    // Several rows reuse a path with a different reply. That works because the loop registers a
    // row's reply just before its call, so a row must not count on a reply set up by an earlier
    // one.
    const Case cases[] = {
        {"anchor enter",
         "ugc/livecast/anchor/enter",
         anchorEnter,
         {{"lid", big}, {"party", 2}, {"ver", "1.4.0"}},
         FakeReply::envelope({{"ent", {{"channel", channel("rtmp://h/live/9?key=x", "rtmp://h/live/9")}}}}),
         "success: push rtmp://h/live/9?key=x pull rtmp://h/live/9"},
        {"anchor enter without a channel",
         "ugc/livecast/anchor/enter",
         anchorEnter,
         {{"lid", big}, {"party", 2}, {"ver", "1.4.0"}},
         FakeReply::envelope(),
         "success: push  pull "},
        {"anchor enter refused",
         "ugc/livecast/anchor/enter",
         anchorEnter,
         {{"lid", big}, {"party", 2}, {"ver", "1.4.0"}},
         FakeReply::envelope({}, 5, "不是你的直播"),
         "failure: 不是你的直播"},
        {"start",
         "ugc/livecast/start",
         silent([=] { MVLiveRequest::reportAnchorStartLiveWithLive(living); }),
         {{"lid", big}},
         FakeReply::envelope(),
         std::nullopt},
        {"stop",
         "ugc/livecast/stop",
         stop,
         {{"lid", big}},
         FakeReply::envelope({{"ent", {{"enrollcn", 3}, {"rewardcn", 2}, {"income", 1500}}}}),
         "success: 3 2 1500"},
        {"stop refused", "ugc/livecast/stop", stop, {{"lid", big}}, FakeReply::envelope({}, 3, "忙"), "failure: 忙"},
        {"anchor tick", "ugc/livecast/heartanchor", silent([=] { MVLiveRequest::reportAnchorTickWithLive(living); }),
         heartbeat, FakeReply::envelope(), std::nullopt},
        {"anchor started", "ugc/livecast/heartanchor",
         silent([=] { MVLiveRequest::reportAnchorDidStartLiveWithLive(living); }), withReason("AnchorDidStartLive"),
         FakeReply::envelope(), std::nullopt},
        {"anchor bad network", "ugc/livecast/heartanchor",
         silent([=] { MVLiveRequest::reportAnchorBadNetworkingWithLive(living); }), withReason("AnchorBadNetworking"),
         FakeReply::envelope(), std::nullopt},
        {"anchor background", "ugc/livecast/heartanchor",
         silent([=] { MVLiveRequest::reportAnchorDidEnterBackgroundWithLive(living); }),
         withReason("AnchorDidEnterBackground"), FakeReply::envelope(), std::nullopt},
        {"anchor foreground", "ugc/livecast/heartanchor",
         silent([=] { MVLiveRequest::reportAnchorWillEnterForegroundWithLive(living); }),
         withReason("AnchorWillEnterForeground"), FakeReply::envelope(), std::nullopt},
        {"anchor private tick", "ugc/livecast/heartanchor", tick, withReason("Custom"), FakeReply::envelope({{"n", 1}}),
         "success: {\"n\":1}"},
        {"anchor private tick refused", "ugc/livecast/heartanchor", tick, withReason("Custom"),
         FakeReply::envelope({}, 7, "x"), "failure: 7 x"},
        {"name an assistant",
         "ugc/livecast/setassistant",
         assistant(true),
         {{"lid", big}, {"opuid", big + 1}, {"action", true}},
         FakeReply::envelope(),
         "success: {}"},
        {"withdraw an assistant refused",
         "ugc/livecast/setassistant",
         assistant(false),
         {{"lid", big}, {"opuid", big + 1}, {"action", false}},
         FakeReply::envelope({}, 3, "无权限"),
         "failure: 无权限"},
        {"whiteboard of a picture on the service",
         "ugc/livecast/whiteboard/set",
         board,
         {{"lid", big}, {"url", "https://cdn/board.jpg"}},
         FakeReply::envelope(),
         "success: https://cdn/board.jpg"},
        {"whiteboard removed",
         "ugc/livecast/whiteboard/set",
         unboard,
         {{"lid", big}},
         FakeReply::envelope(),
         "success"},
        {"whiteboard removal refused",
         "ugc/livecast/whiteboard/set",
         unboard,
         {{"lid", big}},
         FakeReply::envelope({}, 3, "忙"),
         "failure: 3 忙"},
        {"remove a user", "ugc/livecast/kick", kick, {{"lid", big}, {"opuid", 42}}, FakeReply::envelope(), "success"},
        {"viewer enter",
         "ugc/livecast/enter",
         enter,
         {{"lid", big}, {"party", 2}, {"ver", "1.4.0"}},
         FakeReply::envelope(
             {{"ent", {{"tip", 300}, {"channel", channel("", "rtmp://h/live/9")}}}, {"ext", {{"isfollowed", true}}}}),
         "success: push  pull rtmp://h/live/9 tip 300 followed"},
        {"viewer must buy",
         "ugc/livecast/enter",
         enter,
         {{"lid", big}, {"party", 2}, {"ver", "1.4.0"}},
         FakeReply::envelope({}, 3, "请先购买"),
         "failure: code 3 请先购买"},
        {"viewer removed",
         "ugc/livecast/enter",
         enter,
         {{"lid", big}, {"party", 2}, {"ver", "1.4.0"}},
         FakeReply::envelope({}, 2, "你已被移出直播间"),
         "failure: code 2 你已被移出直播间"},
        {"a transport status is no refusal code",
         "ugc/livecast/enter",
         enter,
         {{"lid", big}, {"party", 2}, {"ver", "1.4.0"}},
         FakeReply::text("x").withStatus(403),
         "failure: code 0 服务器处理失败: 403"},
        {"viewer tick", "ugc/livecast/heartuser", viewerTick, heartbeat,
         FakeReply::envelope({{"ent", {{"state", 2}, {"channel", channel("", "rtmp://h/live/9")}}}}),
         "success: state 2 push  pull rtmp://h/live/9"},
        {"viewer watched", "ugc/livecast/heartuser",
         silent([=] { MVLiveRequest::reportSpectatorDidWatchLiveWithLive(living); }),
         withReason("SpectatorDidWatchLive"), FakeReply::envelope(), std::nullopt},
        {"viewer background", "ugc/livecast/heartuser",
         silent([=] { MVLiveRequest::reportSpectatorDidEnterBackgroundWithLive(living); }),
         withReason("SpectatorDidEnterBackground"), FakeReply::envelope(), std::nullopt},
        {"viewer foreground", "ugc/livecast/heartuser",
         silent([=] { MVLiveRequest::reportSpectatorWillEnterForegroundWithLive(living); }),
         withReason("SpectatorWillEnterForeground"), FakeReply::envelope(), std::nullopt},
        {"viewer private tick", "ugc/livecast/heartuser", viewerPrivateTick, heartbeat, FakeReply::envelope(),
         "success: {}"},
        {"pay sheet shown",
         "ugc/livecast/popfee",
         silent([=] { MVLiveRequest::reportSpectatorShowBuyViewLive(living); }),
         {{"lid", big}},
         FakeReply::envelope(),
         std::nullopt},
        {"reward",
         "ugc/livecast/reward",
         reward,
         {{"lid", big}, {"amount", 500}},
         FakeReply::envelope(),
         "success: {}"},
        {"reward with too little balance",
         "ugc/livecast/reward",
         reward,
         {{"lid", big}, {"amount", 500}},
         FakeReply::envelope({}, 4, "余额不足"),
         "failure: code 4 余额不足"},
        {"report", "ugc/livecast/report", report, {{"lid", big}}, FakeReply::envelope(), "success"},
        {"leave",
         "ugc/livecast/exit",
         silent([=] { MVLiveRequest::reportLeaveRoomWithLive(living); }),
         {{"lid", big}},
         FakeReply::envelope(),
         std::nullopt},
        {"playback drops empty addresses",
         "ugc/livecast/playback",
         playback,
         {{"lid", big}},
         FakeReply::envelope(
             {{"ent", {{"playinfo", {{{"url", "a"}}, {{"url", ""}}, "junk", {{"url", 5}}, {{"url", "b"}}}}}},
              {"ext", {{"isfollowed", true}}}}),
         "success: a b followed"},
        {"playback refused",
         "ugc/livecast/playback",
         playback,
         {{"lid", big}},
         FakeReply::envelope({}, 2, "无回放"),
         "failure: 无回放"},
        {"nearest live",
         "ugc/livecast/get/near/list",
         nearest,
         {{"owner", 3100}, {"limit", 1}},
         FakeReply::envelope({{"ent", {{"items", {{{"lid", 1}, {"beginst", 1700000000}}, {{"beginst", 5}}}}}}}),
         "success: 1700000000.000000"},
        {"no nearest live",
         "ugc/livecast/get/near/list",
         nearest,
         {{"owner", 3100}, {"limit", 1}},
         FakeReply::envelope({{"ent", {{"items", json::array()}}}}),
         "success: 0.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the earlier rows' requests; the wait for a request count of 1 and the check for
        // one request sent both depend on starting from zero.
        service->clearLog();
        service->on(apiPath(c.path), c.reply);
        std::vector<std::string> received;
        // Collects into a list, not a single string, so that a callback run twice is noticed.
        c.call([&](std::string text) { received.push_back(std::move(text)); });
        // A row with a callback waits for it; one without can wait just for its request to reach
        // the service.
        if (c.received)
            ASSERT_TRUE(loop().runUntil([&] { return !received.empty(); }));
        else
            ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 1; }));
        // Lets anything still queued run before the counts are checked, so a second callback or a
        // repeated request is caught here. It also matters for lifetime: the reporter holds a
        // reference to this pass's list.
        runUntilIdle();
        EXPECT_EQ(received, c.received ? std::vector<std::string>{*c.received} : std::vector<std::string>{});
        auto sent = service->requestsTo(apiPath(c.path));
        // Stops the test on a wrong count, because the lines below index the first request.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(ownParameters(sent[0]), c.parameters);
        // Live ids go out as 64-bit numbers.
        if (c.parameters.contains("lid"))
            EXPECT_NE(sent[0].body.find("\"lid\":1099511627783"), std::string::npos) << sent[0].body;
    }
}

TEST_F(LiveRequestTest, AHeartbeatTellsWhatTheDeviceBelievesAndItsExtraKeysCannotReplaceTheLiveOrItsState) {
    struct Case {
        int64_t status;
        int64_t state;
    };
    // Status 1 is the one value reported as state 1. The others, 0 and the negative one included,
    // become 2, so the raw status is not what goes out: 100 is sent as 2.
    const Case cases[] = {{1, 1}, {2, 2}, {100, 2}, {0, 2}, {-1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(MVLiveRequest::heartbeatParameters(*liveWith(9, c.status), json::object()),
                  json({{"lid", 9}, {"state", c.state}}));
    }
    // The extras try to set lid 1 and state 5, and the live's own 9 and 1 win. Keys that do not
    // clash pass through unchanged.
    EXPECT_EQ(MVLiveRequest::heartbeatParameters(*liveWith(9, 1),
                                                 {{"reason", "R"}, {"lid", 1}, {"state", 5}, {"extra", true}}),
              json({{"reason", "R"}, {"lid", 9}, {"state", 1}, {"extra", true}}));
    // Extras that are not a dictionary add nothing.
    EXPECT_EQ(MVLiveRequest::heartbeatParameters(*liveWith(9, 2), json::array({1, 2})),
              json({{"lid", 9}, {"state", 2}}));

    // Repeats one case through a real send, status 100 going out as state 2, to show that the
    // heartbeat uses the parameters checked above. No reason is expected, as the plain tick adds
    // none.
    service->on(apiPath("ugc/livecast/heartanchor"), FakeReply::envelope());
    MVLiveRequest::reportAnchorTickWithLive(liveWith(9, 100));
    ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 1; }));
    EXPECT_EQ(ownParameters(service->requests()[0]), json({{"lid", 9}, {"state", 2}}));
}

TEST_F(LiveRequestTest, EnteringCopiesTheRoomIntoTheLiveBeforeSuccessRuns) {
    // Each field has a role: state and livecn differ from the live's values, title must not be
    // copied, and the assistants include the text "6", which is dropped to leave 5 and 7.
    const json info = {{"lid", 9}, {"state", 1}, {"livecn", 31}, {"title", "changed"}, {"assistant", {5, "6", 7}}};
    service->on(apiPath("ugc/livecast/enter"),
                FakeReply::envelope({{"ent", {{"info", info}, {"channel", channel("", "rtmp://h/live/9")}}}}));
    service->on(apiPath("ugc/livecast/anchor/enter"),
                FakeReply::envelope({{"ent", {{"info", info}, {"channel", channel("rtmp://p", "rtmp://h/live/9")}}}}));

    // Starts at status 2, so becoming a living one can be due to the reply alone.
    auto viewed = liveWith(9, 2);
    viewed->title = "kept";
    // Read inside the callback, because a check made after the loop would also pass if the copy
    // came after success. The optional separates "not called yet" from "called while not living".
    std::optional<bool> livingInSuccess;
    MVLiveRequest::reportSpectatorEnterRoomLive(
        viewed, 2, "v", [&](const auto&, int64_t, bool) { livingInSuccess = viewed->isLiving(); }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return livingInSuccess.has_value(); }));
    EXPECT_TRUE(*livingInSuccess);
    EXPECT_EQ(viewed->inLiveCount, 31);
    EXPECT_EQ(viewed->assistants, (std::vector<int64_t>{5, 7}));
    EXPECT_EQ(viewed->title, "kept");

    // The anchor's entry leaves the broadcast status to the anchor.
    auto anchored = liveWith(9, 2);
    bool entered = false;
    MVLiveRequest::getChannelWithLive(
        anchored, 2, "v", [&](const auto&) { entered = true; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return entered; }));
    EXPECT_EQ(anchored->status, 2);
    EXPECT_EQ(anchored->inLiveCount, 31);
    EXPECT_EQ(anchored->assistants, (std::vector<int64_t>{5, 7}));

    // A reply without the live leaves the live as it was.
    service->on(apiPath("ugc/livecast/enter"), FakeReply::envelope({{"ent", {{"tip", 0}}}}));
    bool again = false;
    MVLiveRequest::reportSpectatorEnterRoomLive(
        viewed, 2, "v", [&](const auto&, int64_t, bool) { again = true; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return again; }));
    EXPECT_EQ(viewed->status, 1);
    EXPECT_EQ(viewed->inLiveCount, 31);

    // A failure changes nothing either.
    service->on(apiPath("ugc/livecast/enter"), FakeReply::envelope({}, 3, "请先购买"));
    std::optional<QBError> refused;
    // Success is null here and failure was null above: a caller may leave out the callback it has
    // no use for.
    MVLiveRequest::reportSpectatorEnterRoomLive(viewed, 2, "v", nullptr, [&](const QBError& e) { refused = e; });
    ASSERT_TRUE(loop().runUntil([&] { return refused.has_value(); }));
    EXPECT_TRUE(MVLiveRequest::isEnterMustBuy(*refused));
    EXPECT_FALSE(MVLiveRequest::isEnterRemoved(*refused));
    EXPECT_EQ(viewed->status, 1);
}

TEST_F(LiveRequestTest, OnlyTheServicesOwnRefusalCarriesACode) {
    // Builds an error from type and code alone, so the pairs below can keep the code and vary the
    // type.
    auto error = [](int64_t type, int64_t code) {
        QBError e;
        e.errorType = type;
        e.errorCode = code;
        return e;
    };
    // The same code, 2, gives 2 from the service and 0 from the network. Codes are small numbers
    // that other error types may also use, so the type has to be looked at before the code means
    // anything.
    EXPECT_EQ(MVLiveRequest::serviceCode(error(QBErrorTypeServer, 2)), 2);
    EXPECT_EQ(MVLiveRequest::serviceCode(error(QBErrorTypeNetwork, 2)), 0);
    EXPECT_EQ(MVLiveRequest::serviceCode(error(QBErrorTypeNetwork, 4)), 0);
    EXPECT_EQ(MVLiveRequest::serviceCode(error(QBErrorTypeUpload, 3)), 0);
    // The balance check lives on the model but follows the same rule: code 4 counts when the
    // service sent it and not when the network did. The two entry checks below do likewise for 2
    // and 3.
    EXPECT_TRUE(MVLiveModel::isBalanceTooLow(error(QBErrorTypeServer, 4)));
    EXPECT_FALSE(MVLiveModel::isBalanceTooLow(error(QBErrorTypeNetwork, 4)));
    EXPECT_TRUE(MVLiveRequest::isEnterRemoved(error(QBErrorTypeServer, 2)));
    EXPECT_FALSE(MVLiveRequest::isEnterRemoved(error(QBErrorTypeNetwork, 2)));
    EXPECT_TRUE(MVLiveRequest::isEnterMustBuy(error(QBErrorTypeServer, 3)));
    EXPECT_FALSE(MVLiveRequest::isEnterMustBuy(error(QBErrorTypeUpload, 3)));
}

TEST_F(LiveRequestTest, ARewardIsSentOnceEvenWhenItTimesOut) {
    // The reply is withheld, so the request reaches the service and the caller hears nothing: the
    // case in which sending again could charge the viewer twice.
    service->on(apiPath("ugc/livecast/reward"), FakeReply::envelope().heldUntilReleased());
    std::vector<int64_t> codes;
    MVLiveRequest::reportSpectatorSendRewardWithLiveId(
        9, 100, nullptr, [&](const QBError& e) { codes.push_back(MVLiveRequest::serviceCode(e)); });
    ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 1; }));
    // Moves the clock far enough for the request to time out, which must produce exactly one
    // failure.
    advance(31);
    ASSERT_TRUE(loop().runUntil([&] { return codes.size() == 1; }));
    // A second equal wait gives a delayed retry time to appear. The count of 1 afterwards
    // therefore means that none was sent, not that it was still pending.
    advance(31);
    runUntilIdle();
    EXPECT_EQ(service->requestCount(), 1u);
    // The time-out is the transport's: no refusal code, so never the top-up alert.
    EXPECT_EQ(codes, std::vector<int64_t>{0});
    // Released after the checks, so the late reply cannot influence them.
    service->releaseHeld();
}

TEST_F(LiveRequestTest, AWhiteboardPictureThatCannotBeShownPostsNothing) {
    // Both calls report here, and the wait below is for two entries: each unusable picture has to
    // fail, since a silent return would leave the caller waiting.
    std::vector<std::optional<QBError>> failures;
    auto failure = [&](const QBError& e) { failures.push_back(e); };
    MVLiveRequest::anchorSetWhiteBoardWithLiveId(9, nullptr, nullptr, failure);
    // A picture that names no address is not uploaded nor shown.
    MVLiveRequest::anchorSetWhiteBoardWithLiveId(9, MVImageModel::create(), nullptr, failure);
    ASSERT_TRUE(loop().runUntil([&] { return failures.size() == 2; }));
    // Runs what is left in the queue, so an upload or post started late would still be counted.
    runUntilIdle();
    EXPECT_EQ(service->requestCount(), 0u);
}

TEST_F(LiveRequestTest, NoLiveSendsNothing) {
    // A null live is accepted by heartbeats, leaving and entering alike. Those that return
    // something return a value that tests false, which is how a caller learns that nothing was
    // started; the callbacks are null too, so nothing may rely on them.
    std::shared_ptr<MVLiveModel> none;
    MVLiveRequest::reportAnchorTickWithLive(none);
    MVLiveRequest::reportLeaveRoomWithLive(none);
    EXPECT_FALSE(MVLiveRequest::getChannelWithLive(none, 0, "", nullptr, nullptr));
    EXPECT_FALSE(MVLiveRequest::reportSpectatorEnterRoomLive(none, 0, "", nullptr, nullptr));
    EXPECT_FALSE(MVLiveRequest::reportSpectatorTickWithLive(none, nullptr));
    runUntilIdle();
    EXPECT_EQ(service->requestCount(), 0u);
}

TEST_F(LiveRequestTest, ThePushAddressNeverReachesTheLog) {
    // Has to exist before the first request, or lines written earlier would be missed and the
    // search would prove nothing about them.
    testing_support::LogCapture log;
    // The marker goes into the push address alone. The same channel is then returned by three
    // successful operations and one failing one, to cover each path by which it could be written
    // out.
    const json pushed = channel(std::string("rtmp://h/live/9?key=") + kSecretKey, "rtmp://h/live/9");
    service->on(apiPath("ugc/livecast/anchor/enter"), FakeReply::envelope({{"ent", {{"channel", pushed}}}}));
    service->on(apiPath("ugc/livecast/enter"), FakeReply::envelope({{"ent", {{"channel", pushed}}}}));
    service->on(apiPath("ugc/livecast/heartuser"), FakeReply::envelope({{"ent", {{"state", 1}, {"channel", pushed}}}}));
    // A failing reply is logged by the transport: it must not carry the address either.
    service->on(apiPath("ugc/livecast/heartanchor"), FakeReply::json({{"ret", 1}, {"data", pushed}}).withStatus(500));
    auto live = liveWith(9, 1);
    // The callbacks use the channel without a null check; that holds because each of the three
    // successful replies carries one.
    std::vector<std::string> pushes;
    MVLiveRequest::getChannelWithLive(
        live, 2, "v", [&](const auto& c) { pushes.push_back(c->streamURLString()); }, nullptr);
    MVLiveRequest::reportSpectatorEnterRoomLive(
        live, 2, "v", [&](const auto& c, int64_t, bool) { pushes.push_back(c->streamURLString()); }, nullptr);
    MVLiveRequest::reportSpectatorTickWithLive(live,
                                               [&](int64_t, const auto& c) { pushes.push_back(c->streamURLString()); });
    // The failing heartbeat gets a flag of its own, as it delivers no channel. All four calls are
    // in progress together, and the wait ends once each has answered.
    bool failed = false;
    MVLiveRequest::pri_reportAnchorTickWithLive(live, {{"reason", "AnchorBadNetworking"}}, nullptr,
                                                [&](const QBError&) { failed = true; });
    ASSERT_TRUE(loop().runUntil([&] { return pushes.size() == 3 && failed; }));
    // Shows that the key did reach the callers. Without this, a reply that lost its address on the
    // way would make the log check pass for the wrong reason.
    for (const auto& push : pushes)
        EXPECT_NE(push.find(kSecretKey), std::string::npos);
    EXPECT_EQ(log.text().find(kSecretKey), std::string::npos) << log.text();
    // The operations and the heartbeats' reasons are logged.
    EXPECT_NE(log.text().find("getChannelWithLive"), std::string::npos) << log.text();
    // Together with the check above it, this proves that the capture works: an empty log would
    // also contain no key.
    EXPECT_NE(log.text().find("AnchorBadNetworking"), std::string::npos) << log.text();
}
