// The demo service's lives: who may do what in a room, who hears its control messages through the chat sync, the
// silent leaving the room, the publish key, and what is kept across a restart.

#include "DemoLives.h"
#include "DemoAccounts.h"
#include "DemoLiveStream.h"
#include "DemoService.h"

#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include "platform/Json.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

constexpr char kLivesSalt[] = "Zq8rT2vLm4Np6Wx0Yb3c";
constexpr int64_t kLilysLive = 8002;

using Who = testing_support::DemoAccount;

// Each test gets a service on its own state folder, a teacher who owns live 8002 (lily), a student
// and a fresh guest (other). Tests act through post and then read what each account was told with
// roomMessages. Time stands still unless a test moves now, so timeouts can be tested without
// waiting.
class DemoLivesTest : public testing_support::PlatformTest {
protected:
    // The service has to run before the accounts are made, as their identities and tokens are used
    // in the requests that follow.
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        start();
        lily = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
        student = signIn(demo::DemoAccounts::kDemoPhone, 1);
        other = registerGuest();
    }

    void TearDown() override {
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // Kept apart from SetUp so that a test can stop the service and start it again on the same
    // state folder, which is how a restart is played out.
    void start() {
        demo::DemoServiceOptions options;
        // The lambda reads now at each call, so a change made by a test takes effect without a
        // restart. It captures the fixture, which must therefore outlive the service's use of the
        // clock.
        options.clock = [this] { return now.load(); };
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kLivesSalt, std::move(options));
    }

    struct Outcome {
        std::optional<json> data;
        int64_t ret = 1;
        std::string message;
    };
    // A refusal leaves data empty and fills ret and message. No answer at all is recorded as a
    // failure without ending the test, so callers still check data.
    Outcome post(const Who& who, const std::string& suffix, const json& parameters = json::object()) {
        const auto reply = testing_support::demoPostAs(*account, who, suffix, parameters);
        EXPECT_TRUE(reply.data || reply.error) << suffix << ": no answer";
        return {reply.data, reply.ret(), reply.message()};
    }

    Who signIn(const char* phone, int cate) {
        const auto who = testing_support::demoAccountOf(phone, cate);
        EXPECT_GT(who.mid, 0) << phone;
        return who;
    }
    Who registerGuest() { return testing_support::demoGuestOf(1); }

    // The live-room messages the account's sync hands it now: "type room content".
    std::vector<std::string> roomMessages(const Who& who) {
        // Reading uses the messages up: each call moves the account's mark forward, so a second
        // call returns just what came in between. Tests call it once beforehand to discard earlier
        // chat.
        std::vector<std::string> out;
        // An account not seen before gets a mark of 0 from the map, which asks for its messages
        // from the beginning.
        auto reply = post(who, "im/sync_msgs", {{"max_msgid", lastSeen[who.mid]}});
        EXPECT_TRUE(reply.data);
        if (!reply.data)
            return out;
        for (const auto& message : (*reply.data)["ent"]["msgs"]) {
            // The mark moves before the filter below, so ordinary chat is not fetched again
            // either. Taking the maximum keeps it from falling back: ids 5 then 3 leave it at 5.
            lastSeen[who.mid] = std::max(lastSeen[who.mid], message.value("msgid", int64_t{0}));
            // Lines of a live room come with ctype 21; other chat is skipped.
            if (message.value("ctype", 0) != 21)
                continue;
            // Whom a message is meant for must not be passed on to those who receive it.
            EXPECT_FALSE(message.contains("audience")) << message.dump();
            // For example "1103 8002 {\"livecn\":1}": the message type, the live's id, then the
            // content as sent.
            out.push_back(std::to_string(message.value("mtype", 0)) + " " +
                          std::to_string(message.value("dialogid", int64_t{0})) + " " +
                          message.value("content", std::string()));
        }
        return out;
    }

    // Seconds, moved by hand. It is atomic so that the service may read it from another thread
    // while a test writes it.
    std::atomic<double> now{1000};
    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
    std::shared_ptr<testing_support::FakeAccountService> account;
    // The highest message id read so far, by account id.
    std::map<int64_t, int64_t> lastSeen;
    Who lily, student, other;
};

// The play address a channel carries, and nothing else.
std::string pullIn(const json& channel) {
    // The channel's data is JSON text inside a JSON reply, so it has to be parsed a second time.
    // Exactly one entry means that no publish address came along.
    const json addresses = platform::parseJson(channel["data"].get<std::string>());
    EXPECT_EQ(addresses.size(), 1u) << addresses.dump();
    return addresses.value("live_pull", "");
}

// Builds the same text the service should send, for comparing whole messages as strings.
std::string pullOnly(const std::string& pull) {
    return json{{"live_pull", pull}}.dump();
}

} // namespace

TEST_F(DemoLivesTest, TheRoomsMessagesGoToThoseInItThroughTheSync) {
    ASSERT_NE(student.mid, 0);
    // Lily's live is on before anyone comes in; everyone's earlier chat is read first.
    ASSERT_TRUE(post(lily, "ugc/livecast/start", {{"lid", kLilysLive}}).data);
    roomMessages(student);
    roomMessages(lily);

    auto entered = post(student, "ugc/livecast/enter", {{"lid", kLilysLive}, {"party", 1}, {"ver", "t"}});
    ASSERT_TRUE(entered.data);
    // A play address of the student's own.
    const std::string studentPull = pullIn((*entered.data)["ent"]["channel"]);
    // A search from the end that may match only at position 0 is a test for a prefix. The key
    // after it differs from run to run, so it is not compared.
    EXPECT_EQ(
        studentPull.rfind("rtmp://127.0.0.1:1935/live/live_8002?viewer=" + std::to_string(student.mid) + "&key=", 0),
        0u)
        << studentPull;
    // Lily started the live and is in the room, yet the count is 1: the anchor is not counted
    // among the viewers.
    EXPECT_EQ((*entered.data)["ent"]["info"]["livecn"], 1);
    auto anchor = post(lily, "ugc/livecast/anchor/enter", {{"lid", kLilysLive}, {"party", 1}, {"ver", "t"}});
    ASSERT_TRUE(anchor.data);
    const json addresses = platform::parseJson((*anchor.data)["ent"]["channel"]["data"].get<std::string>());
    const std::string push = addresses.value("live_push", "");
    // The publish address names no viewer, unlike the play addresses.
    ASSERT_EQ(push.rfind("rtmp://127.0.0.1:1935/live/live_8002?key=", 0), 0u) << push;
    const std::string lilysPull = addresses.value("live_pull", "");
    EXPECT_EQ(lilysPull.rfind("rtmp://127.0.0.1:1935/live/live_8002?viewer=" + std::to_string(lily.mid) + "&key=", 0),
              0u);

    // The four requests from here leave three messages: 1102 for the stop, 1101 for the start,
    // none for the repeated start, and 1105 for the whiteboard.
    EXPECT_TRUE(post(lily, "ugc/livecast/stop", {{"lid", kLilysLive}}).data);
    EXPECT_TRUE(post(lily, "ugc/livecast/start", {{"lid", kLilysLive}}).data);
    // A second start while broadcasting says nothing new.
    EXPECT_TRUE(post(lily, "ugc/livecast/start", {{"lid", kLilysLive}}).data);
    EXPECT_TRUE(post(lily, "ugc/livecast/whiteboard/set", {{"lid", kLilysLive}, {"url", "https://cdn/b.jpg"}}).data);
    // Each hears the start with the play address of their own.
    auto started = [](const std::string& pull) {
        return "1101 8002 {\"channel\":{\"data\":" + json(pullOnly(pull)).dump() + "}}";
    };
    // The first start is not in the list, as it was made before the student entered. The 1103
    // comes from the student's own entry, and the whiteboard message carries no picture address.
    const std::vector<std::string> expected = {"1103 8002 {\"livecn\":1}", "1102 8002 {}", started(studentPull),
                                               "1105 8002 {}"};
    EXPECT_EQ(roomMessages(student), expected);
    // The anchor, in her room since she started it, hears all of it; someone outside the room hears nothing.
    EXPECT_EQ(roomMessages(lily), (std::vector<std::string>{"1103 8002 {\"livecn\":1}", "1102 8002 {}",
                                                            started(lilysPull), "1105 8002 {}"}));
    EXPECT_TRUE(roomMessages(other).empty());

    // The publish key is the anchor's alone, and no viewer's key is another's.
    const std::string publishKey = push.substr(push.find("?key=") + 5);
    // The key is what follows "?key=", which is 5 characters long. It may not turn up anywhere in
    // the student's address.
    EXPECT_EQ(studentPull.find(publishKey), std::string::npos);
    // Only the key parts are compared, since the whole addresses differ by viewer id anyway.
    EXPECT_NE(studentPull.substr(studentPull.find("&key=")), lilysPull.substr(lilysPull.find("&key=")));
    // Everything was read above, and a message is not handed out twice.
    EXPECT_EQ(roomMessages(student).size(), 0u);
}

// The student home's recommended lives show Lily's as the anchor room leaves it: on once she starts, planned before
// that and after she stops; the planned ones by their start, hers the sooner.
TEST_F(DemoLivesTest, TheRecommendedLivesFollowTheAnchorsStartAndStop) {
    using Lives = std::vector<std::pair<int64_t, int64_t>>; // id and state, in the list's order
    // Asks the service afresh at each call. A refused request gives an empty list, which fails the
    // comparisons below.
    auto recommended = [&] {
        Lives lives;
        auto reply = post(student, "ugc/livecast/get/recomm", {{"offset", 0}});
        if (reply.data) {
            // The count stays 2 whatever state the lives are in.
            EXPECT_EQ((*reply.data)["ent"]["count"], 2);
            for (const auto& live : (*reply.data)["ent"]["items"])
                lives.emplace_back(live["lid"].get<int64_t>(), live["state"].get<int64_t>());
        }
        return lives;
    };
    constexpr int64_t kEmmasPlanned = 8001;
    // State 2 is planned and 1 is on.
    EXPECT_EQ(recommended(), (Lives{{kLilysLive, 2}, {kEmmasPlanned, 2}}));
    ASSERT_TRUE(post(lily, "ugc/livecast/anchor/enter", {{"lid", kLilysLive}, {"party", 1}, {"ver", "t"}}).data);
    ASSERT_TRUE(post(lily, "ugc/livecast/start", {{"lid", kLilysLive}}).data);
    EXPECT_EQ(recommended(), (Lives{{kLilysLive, 1}, {kEmmasPlanned, 2}}));
    ASSERT_TRUE(post(lily, "ugc/livecast/stop", {{"lid", kLilysLive}}).data);
    // A stop takes the live back to planned, not to ended, so it can be started again.
    EXPECT_EQ(recommended(), (Lives{{kLilysLive, 2}, {kEmmasPlanned, 2}}));
}

// The rows run in order against one service and build on each other: the student must be named an
// assistant before removing the guest, and the guest must be removed before the entry and the
// heartbeat are refused. Moving a row can change its expected code.
TEST_F(DemoLivesTest, OnlyTheOwnerRunsTheRoomAndOnlyOwnerOrAssistantsRemoveViewers) {
    struct Case {
        const char* name;
        // Null stands for a caller who is not signed in.
        const Who* who;
        const char* path;
        json parameters;
        // In these rows 1 is success, 5 a caller without the right, 6 an ended live, -3 a
        // parameter that is not accepted and -4 nobody signed in. 2 covers an unknown live, a
        // missing playback and a viewer who was removed.
        int64_t ret;
    };
    const Case cases[] = {
        {"a viewer cannot enter as the anchor", &student, "ugc/livecast/anchor/enter", {{"lid", kLilysLive}}, 5},
        {"nor start", &student, "ugc/livecast/start", {{"lid", kLilysLive}}, 5},
        {"nor name assistants",
         &student,
         "ugc/livecast/setassistant",
         {{"lid", kLilysLive}, {"opuid", student.mid}, {"action", true}},
         5},
        {"nor remove anyone", &student, "ugc/livecast/kick", {{"lid", kLilysLive}, {"opuid", other.mid}}, 5},
        {"an unknown live", &lily, "ugc/livecast/start", {{"lid", 999}}, 2},
        {"an ended live has no anchor", &lily, "ugc/livecast/anchor/enter", {{"lid", 8004}}, 6},
        {"an ended live has no room", &student, "ugc/livecast/enter", {{"lid", 8003}}, 6},
        {"the owner cannot be removed", &lily, "ugc/livecast/kick", {{"lid", kLilysLive}, {"opuid", lily.mid}}, -3},
        {"a whiteboard that is no web picture",
         &lily,
         "ugc/livecast/whiteboard/set",
         {{"lid", kLilysLive}, {"url", "file:///etc/passwd"}},
         -3},
        {"an assistant flag that is no flag",
         &lily,
         "ugc/livecast/setassistant",
         {{"lid", kLilysLive}, {"opuid", student.mid}, {"action", "yes"}},
         -3},
        {"the owner names an assistant",
         &lily,
         "ugc/livecast/setassistant",
         {{"lid", kLilysLive}, {"opuid", student.mid}, {"action", true}},
         1},
        {"an assistant removes a viewer",
         &student,
         "ugc/livecast/kick",
         {{"lid", kLilysLive}, {"opuid", other.mid}},
         1},
        {"the removed viewer cannot come back", &other, "ugc/livecast/enter", {{"lid", kLilysLive}}, 2},
        {"nor beat in the room", &other, "ugc/livecast/heartuser", {{"lid", kLilysLive}, {"state", 1}}, 2},
        {"no playback of a live that has none", &student, "ugc/livecast/playback", {{"lid", kLilysLive}}, 2},
        {"nobody signed in", nullptr, "ugc/livecast/get/recomm", json::object(), -4},
    };
    const Who nobody;
    for (const auto& c : cases) {
        // The loop carries on after a failed row, so the trace is needed to tell which one it was.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(post(c.who ? *c.who : nobody, c.path, c.parameters).ret, c.ret);
    }
}

// Presence is kept by signs of life: the student beats shortly before the limit and the guest does
// not, so only the guest drops out once the clock passes it.
TEST_F(DemoLivesTest, ViewersSilentTooLongHaveLeftTheRoom) {
    roomMessages(student);
    ASSERT_TRUE(post(student, "ugc/livecast/enter", {{"lid", kLilysLive}}).data);
    ASSERT_TRUE(post(other, "ugc/livecast/enter", {{"lid", kLilysLive}}).data);
    // The student hears the count of each entry, including the one made by entering.
    EXPECT_EQ(roomMessages(student),
              (std::vector<std::string>{"1103 8002 {\"livecn\":1}", "1103 8002 {\"livecn\":2}"}));
    // Ten seconds short of the limit, both viewers still count as present.
    now = now + demo::kLiveRoomSilenceSeconds - 10;
    ASSERT_TRUE(post(student, "ugc/livecast/heartuser", {{"lid", kLilysLive}, {"state", 1}}).data);
    // Now the guest has been silent for the limit plus 10 seconds, the student for just 20.
    now = now + 20;
    auto info = post(student, "ugc/livecast/get/info", {{"lid", kLilysLive}});
    ASSERT_TRUE(info.data);
    // Nobody asked to leave; by the time this reply is read, the silent guest is gone from both
    // the count and the list.
    EXPECT_EQ((*info.data)["ent"]["info"]["livecn"], 1);
    EXPECT_EQ((*info.data)["ent"]["livers"], json::array({student.mid}));
    // Dropping out through silence is announced to the room just like an exit.
    EXPECT_EQ(roomMessages(student), std::vector<std::string>{"1103 8002 {\"livecn\":1}"});
    // Leaving tells those still there.
    ASSERT_TRUE(post(other, "ugc/livecast/enter", {{"lid", kLilysLive}}).data);
    ASSERT_TRUE(post(other, "ugc/livecast/exit", {{"lid", kLilysLive}}).data);
    // One message for the guest's return and one for the exit, in that order.
    EXPECT_EQ(roomMessages(student),
              (std::vector<std::string>{"1103 8002 {\"livecn\":2}", "1103 8002 {\"livecn\":1}"}));
}

TEST_F(DemoLivesTest, EnrolmentsRemindersAndRemovalsAreKeptAcrossARestart) {
    ASSERT_TRUE(post(student, "ugc/livecast/enroll", {{"lid", 8001}, {"refer", 0}}).data);
    ASSERT_TRUE(post(student, "ugc/livecast/setnotify", {{"lid", 8001}}).data);
    // The guest never entered the room in this test, so a removal also bars someone who was not in
    // it.
    ASSERT_TRUE(post(lily, "ugc/livecast/kick", {{"lid", kLilysLive}, {"opuid", other.mid}}).data);
    // The owner does not enrol in her own live.
    EXPECT_EQ(post(lily, "ugc/livecast/enroll", {{"lid", kLilysLive}, {"refer", 0}}).ret, 5);

    // A real stop and start on the same state folder; whatever is still known afterwards was kept
    // there.
    service.stop();
    start();
    // The student does not sign in again: the account and token from before the restart are still
    // accepted.
    auto info = post(student, "ugc/livecast/get/info", {{"lid", 8001}});
    ASSERT_TRUE(info.data);
    EXPECT_EQ((*info.data)["ent"]["info"]["isenroll"], true);
    EXPECT_EQ((*info.data)["ent"]["isnotify"], true);
    EXPECT_EQ((*info.data)["ent"]["enrollers"], json::array({student.mid}));
    auto enrolled = post(student, "ugc/livecast/get/enrolllist", {{"offset", 0}});
    ASSERT_TRUE(enrolled.data);
    ASSERT_EQ((*enrolled.data)["ent"]["items"].size(), 1u);
    EXPECT_EQ((*enrolled.data)["ent"]["items"][0]["lid"], 8001);
    // The removal still holds, with the same code a removed viewer gets without a restart.
    EXPECT_EQ(post(other, "ugc/livecast/enter", {{"lid", kLilysLive}}).ret, 2);

    // Cancelling takes back the reminder that came through the restart.
    ASSERT_TRUE(post(student, "ugc/livecast/cancelnotify", {{"lid", 8001}}).data);
    EXPECT_EQ((*post(student, "ugc/livecast/get/info", {{"lid", 8001}}).data)["ent"]["isnotify"], false);
}

TEST_F(DemoLivesTest, ListsPageTheirLives) {
    // There are two playbacks in the list, so pages of one give a first page with more to come and
    // a last page without.
    auto first = post(student, "ugc/livecast/playback/hot/list", {{"offset", 0}, {"limit", 1}});
    ASSERT_TRUE(first.data);
    EXPECT_EQ((*first.data)["ent"]["items"].size(), 1u);
    EXPECT_EQ((*first.data)["ent"]["more"], true);
    // The next page is asked for with the offset the service returned, not with one worked out
    // here.
    auto second =
        post(student, "ugc/livecast/playback/hot/list", {{"offset", (*first.data)["ent"]["offset"]}, {"limit", 1}});
    ASSERT_TRUE(second.data);
    EXPECT_EQ((*second.data)["ent"]["items"].size(), 1u);
    EXPECT_EQ((*second.data)["ent"]["more"], false);
    // The two pages must not show the same live twice.
    EXPECT_NE((*first.data)["ent"]["items"][0]["lid"], (*second.data)["ent"]["items"][0]["lid"]);
    // Offsets and limits from outside are bounded.
    for (const json& page :
         {json{{"offset", -5}, {"limit", 100000}}, json{{"offset", 1 << 30}}, json{{"offset", "x"}}}) {
        // A negative offset, a huge limit, an offset far past the end and an offset that is text
        // are each answered, not refused, with at most the 2 lives there are.
        auto reply = post(student, "ugc/livecast/get/hot/list", page);
        ASSERT_TRUE(reply.data);
        EXPECT_LE((*reply.data)["ent"]["items"].size(), 2u);
    }
    // What is on leads the hot list.
    ASSERT_TRUE(post(lily, "ugc/livecast/start", {{"lid", kLilysLive}}).data);
    auto hot = post(student, "ugc/livecast/get/hot/list", {{"offset", 0}});
    ASSERT_TRUE(hot.data);
    EXPECT_EQ((*hot.data)["ent"]["items"][0]["lid"], kLilysLive);
    // Every owner comes with the people.
    for (const auto& live : (*hot.data)["ent"]["items"]) {
        // The list holds owner ids alone; the people themselves come once beside it, in ext.users,
        // and are matched by id.
        const auto owner = live["uid"];
        const auto& users = (*hot.data)["ext"]["users"];
        EXPECT_TRUE(std::any_of(users.begin(), users.end(), [&](const json& u) { return u["id"] == owner; })) << owner;
    }
}

// Keys are tested directly on the class, with no service running. A key belongs to one live of one
// instance, and checkPublish accepts it just for that stream name.
TEST(DemoLiveStreamTest, OnlyTheKeyHandedToTheAnchorPublishesThatLive) {
    demo::DemoLiveStream stream({"::1", 1935, "live"});
    // An IPv6 host needs square brackets in an address, or its colons would run into the port.
    EXPECT_EQ(stream.streamUrl(8), "rtmp://[::1]:1935/live/live_8");
    // Nothing is published before a key was handed out.
    EXPECT_FALSE(stream.checkPublish("live_8", ""));
    const std::string publish = stream.publishUrl(8);
    const std::string key = publish.substr(publish.find("?key=") + 5);
    EXPECT_EQ(publish, "rtmp://[::1]:1935/live/live_8?key=" + key);
    EXPECT_EQ(key.size(), 32u);
    // Asking again gives the same address, so a repeated request does not make the first key
    // useless.
    EXPECT_EQ(stream.publishUrl(8), publish);
    EXPECT_TRUE(stream.checkPublish("live_8", key));
    EXPECT_FALSE(stream.checkPublish("live_8", ""));
    // Part of a key is not enough; here the first character is missing.
    EXPECT_FALSE(stream.checkPublish("live_8", key.substr(1)));
    // The key of live 8 does not open live 9.
    EXPECT_FALSE(stream.checkPublish("live_9", key));
    EXPECT_NE(stream.publishUrl(9), "rtmp://[::1]:1935/live/live_9?key=" + key);
    // Another run hands out other keys.
    demo::DemoLiveStream again({"::1", 1935, "live"});
    EXPECT_NE(again.publishUrl(8), publish);
}

// The anchor leaves a broadcast and enters again at once: her stop and her new entry race to the service. Whichever
// comes first, the key the new entry was handed publishes, and the one the stopped broadcast went on the air with
// does not.
TEST(DemoLiveStreamTest, AStopThatComesAfterTheNextEntryEndsOnlyTheBroadcastItStops) {
    // The stream must tell the key that is on the air from the one handed out for the next entry.
    // startBroadcast ties the current key to the broadcast, and endBroadcast ends that key while
    // leaving a newer one alone.
    demo::DemoLiveStream stream({"127.0.0.1", 1935, "live"});
    auto keyOf = [](const std::string& publish) { return publish.substr(publish.find("?key=") + 5); };
    // Both orders run on the same stream. The second round starts clean because the first one ends
    // with its last key used up.
    for (bool stopFirst : {true, false}) {
        SCOPED_TRACE(stopFirst ? "the stop first" : "the entry first");
        const std::string first = keyOf(stream.publishUrlForEntry(8));
        // From here the first key is the one on the air, so a further entry has to be given
        // another.
        stream.startBroadcast(8);
        std::string second;
        if (stopFirst) {
            stream.endBroadcast(8);
            second = keyOf(stream.publishUrlForEntry(8));
        } else {
            // The entry arrives while the old broadcast still runs. The late stop must then end
            // the first key and not the one just handed out.
            second = keyOf(stream.publishUrlForEntry(8));
            stream.endBroadcast(8);
        }
        EXPECT_NE(second, first);
        EXPECT_TRUE(stream.checkPublish("live_8", second));
        EXPECT_FALSE(stream.checkPublish("live_8", first));
        // The second broadcast goes on the air and stops: its key is over too.
        stream.startBroadcast(8);
        stream.endBroadcast(8);
        EXPECT_FALSE(stream.checkPublish("live_8", second));
    }
    // An entry that never went on the air keeps its key for the next entry; a stop without a start ends it.
    const std::string handed = keyOf(stream.publishUrlForEntry(9));
    // No broadcast started in between, so the key is not yet used and is handed out again.
    EXPECT_EQ(keyOf(stream.publishUrlForEntry(9)), handed);
    stream.endBroadcast(9);
    EXPECT_FALSE(stream.checkPublish("live_9", handed));
}

// Each row spoils one field of a valid request, so the message can have come from that field
// alone. The messages are compared word for word.
TEST_F(DemoLivesTest, ACreateOrEditRefusalNamesTheFieldThatIsWrong) {
    const std::string longTitle(300, 'T');
    const std::string longBrief(9000, 'b');
    // The valid request. Its start at 5000 lies after the fixture's clock, which stands at 1000.
    const json good = {{"title", "Phonics"}, {"beginst", 5000},   {"duration", 1800},
                       {"price", 0},         {"desc", "A brief"}, {"avatar", "cover/1"}};
    struct Case {
        const char* name;
        json changes;
        const char* message;
    } cases[] = {
        {"blank title", {{"title", "  "}}, "请添加标题"},
        {"long title", {{"title", longTitle}}, "标题太长"},
        {"long brief", {{"desc", longBrief}}, "简介太长"},
        {"no cover", {{"avatar", ""}}, "请添加封面"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, so that one row's wrong field does not carry over into the
        // next; update replaces just the keys the row names.
        json body = good;
        body.update(c.changes);
        auto created = post(lily, "ugc/livecast/create", body);
        EXPECT_FALSE(created.data) << c.name;
        EXPECT_EQ(created.message, c.message) << c.name;
    }

    // The unchanged request is accepted, which shows that the refusals above came from the
    // changes.
    auto made = post(lily, "ugc/livecast/create", good);
    ASSERT_TRUE(made.data);
    const int64_t lid = (*made.data)["ent"]["info"].value("lid", int64_t{0});
    // An edit keeps the same limits and messages as a creation. In each of the two calls just one
    // field is too long.
    EXPECT_EQ(
        post(lily, "ugc/livecast/updatedetails", {{"lid", lid}, {"title", "Phonics"}, {"desc", longBrief}}).message,
        "简介太长");
    EXPECT_EQ(post(lily, "ugc/livecast/updatedetails", {{"lid", lid}, {"title", longTitle}, {"desc", "b"}}).message,
              "标题太长");
}

// The detail's course count is the teacher's course list, not a fixed number.
TEST_F(DemoLivesTest, TheDetailCountsTheTeachersCourses) {
    auto info = post(student, "ugc/livecast/get/info", {{"lid", kLilysLive}});
    ASSERT_TRUE(info.data);
    // The owner is taken from the reply, so the test does not depend on a fixed account id.
    const int64_t owner = (*info.data)["ent"]["info"].value("uid", int64_t{0});
    ASSERT_GT(owner, 0);
    auto listed = post(student, "ugc/curriculum/get", {{"owner", owner}, {"offset", 0}});
    ASSERT_TRUE(listed.data);
    const auto courses = (*listed.data)["ent"].value("items", json::array()).size();
    // With no courses, a count of zero would prove little.
    EXPECT_GT(courses, 0u);
    // The default of -1 makes a missing count fail rather than pass for a number. The count is
    // compared with the first page of the list, so the teacher's courses have to fit on it.
    EXPECT_EQ((*info.data)["ext"].value("curriculumcn", int64_t{-1}), static_cast<int64_t>(courses));
}

// A line said in a room reaches the others in it as a live-room line (never a conversation); someone outside the
// room cannot say anything there.
TEST_F(DemoLivesTest, ALineSaidInTheRoomReachesTheOthersInIt) {
    // Earlier chat is read away for all three, so later calls return just what this test causes.
    roomMessages(student);
    roomMessages(lily);
    roomMessages(other);
    ASSERT_TRUE(post(student, "ugc/livecast/enter", {{"lid", kLilysLive}, {"party", 1}, {"ver", "t"}}).data);
    ASSERT_TRUE(post(lily, "ugc/livecast/anchor/enter", {{"lid", kLilysLive}, {"party", 1}, {"ver", "t"}}).data);
    // Entering sends messages of its own; they are read here so that only the spoken lines are
    // left to compare.
    roomMessages(student);
    roomMessages(lily);

    // A line in a room uses the group chat request, with the live's id as the dialog id.
    auto said = post(student, "im/group/chat",
                     {{"dialogid", kLilysLive},
                      {"localid", 77},
                      {"mtype", 1},
                      {"content", "Hello Lily!"},
                      {"at", json::array()},
                      {"scene", 1}});
    ASSERT_TRUE(said.data) << said.message;
    // A spoken line has message type 1 and its plain text as content, unlike the JSON of the
    // control messages.
    EXPECT_EQ(roomMessages(lily), (std::vector<std::string>{"1 8002 Hello Lily!"}));
    // The speaker has the line already; a group conversation of the room is made for nobody.
    EXPECT_TRUE(roomMessages(student).empty());
    // Asks from 0 and not from the mark, so everything kept for Lily is searched for a group
    // message (ctype 2) under the live's id.
    auto lilysSync = post(lily, "im/sync_msgs", {{"max_msgid", 0}});
    ASSERT_TRUE(lilysSync.data);
    for (const auto& message : (*lilysSync.data)["ent"]["msgs"])
        EXPECT_FALSE(message.value("ctype", 0) == 2 && message.value("dialogid", int64_t{0}) == kLilysLive)
            << message.dump();

    auto answered = post(lily, "im/group/chat",
                         {{"dialogid", kLilysLive},
                          {"localid", 78},
                          {"mtype", 1},
                          {"content", "Hi!"},
                          {"at", json::array()},
                          {"scene", 1}});
    ASSERT_TRUE(answered.data) << answered.message;
    // It works the other way too: the anchor's line reaches the viewer, and the student's own
    // earlier line is still not sent back.
    EXPECT_EQ(roomMessages(student), (std::vector<std::string>{"1 8002 Hi!"}));

    // The guest is signed in but never entered the room.
    auto outside = post(other, "im/group/chat",
                        {{"dialogid", kLilysLive},
                         {"localid", 79},
                         {"mtype", 1},
                         {"content", "Me too"},
                         {"at", json::array()},
                         {"scene", 1}});
    EXPECT_FALSE(outside.data);
    EXPECT_EQ(outside.message, "你不在直播间");
    // The refused line must not reach the room either.
    EXPECT_TRUE(roomMessages(lily).empty());
}
