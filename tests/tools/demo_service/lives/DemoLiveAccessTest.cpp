// Who the demo service lets watch a live and who publish it: play addresses only for those a live lets watch, each
// with a key of that viewer's own that the streaming server's check takes; a publish key for one broadcast; lives
// announced in the app as rooms like the fixture's.

#include "DemoAccounts.h"
#include "DemoLiveStream.h"
#include "DemoService.h"
#include "DemoStreaming.h"

#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include "platform/Json.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

using nlohmann::json;

namespace live_access_test {

constexpr char kAccessSalt[] = "Ac7rT2vLm4Nx6Wc0Yb3e";
constexpr int64_t kFreeLive = 8001;     // Emma's
constexpr int64_t kPaidLive = 8002;     // Lily's, on the air, made to cost 3.00 here
constexpr int64_t kPaidPlayback = 8003; // over with a playback, made to cost 3.00 here

using Who = testing_support::DemoAccount;

// Binding to port 0 lets the system pick a free port, and getsockname reads which one it was. The
// socket is closed before returning so that the service can bind the port itself. Returns 0 when
// either call fails.
uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// The address's query arguments by name.
std::map<std::string, std::string> argumentsOf(const std::string& url) {
    // Values are kept as they stand in the address, without percent-decoding. "a?viewer=5&key=ab"
    // gives viewer 5 and key ab; an address without a query gives an empty map.
    std::map<std::string, std::string> out;
    const auto query = url.find('?');
    if (query == std::string::npos)
        return out;
    size_t at = query + 1;
    while (at < url.size()) {
        // For the last pair find returns npos, which min turns into the end of the text; the step
        // to end + 1 then ends the loop.
        const auto end = std::min(url.find('&', at), url.size());
        const auto pair = url.substr(at, end - at);
        const auto equals = pair.find('=');
        if (equals != std::string::npos)
            out[pair.substr(0, equals)] = pair.substr(equals + 1);
        at = end + 1;
    }
    return out;
}

// Runs the demo service on a state folder and a fixture copy of its own. A test plays both sides:
// post asks as one of the app's accounts, and check asks the service's publish check as the
// streaming server would. Play and publish keys travel from the replies of the first into the
// second.
class DemoLiveAccessTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        // The demo's lives are free; a copy of the fixtures puts a price on two of them.
        fixtures = folder.path() / "fixtures";
        std::filesystem::copy(MORAVIN_DEMO_FIXTURES_DIR, fixtures, std::filesystem::copy_options::recursive);
        const auto livesFile = fixtures / "api/ugc/livecast/demo_lives.json";
        // The stream is a temporary that closes at the end of this statement, before the same file
        // is truncated and written below.
        json lives = json::parse(std::ifstream(livesFile));
        for (auto& live : lives["lives"])
            if (live["lid"] == kPaidLive || live["lid"] == kPaidPlayback)
                live["price"] = 300;
        std::ofstream(livesFile, std::ios::trunc) << lives.dump();
        checkPort = freePort();
        // Set before the service starts, so that it is there to be read at the start; check()
        // posts to the same port.
        platform::Settings::shared().set("live_check_port", static_cast<int64_t>(checkPort));
        start();
        lily = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
        student = signIn(demo::DemoAccounts::kDemoPhone, 1);
        guest = registerGuest();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // account that was not made.
        ASSERT_GT(lily.mid, 0);
        ASSERT_GT(student.mid, 0);
        ASSERT_GT(guest.mid, 0);
    }

    void TearDown() override {
        // The service stops first, while its settings and its folder are still there.
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // The same folder, fixtures and salt each time, so stopping and calling this again is a
    // restart on the kept state.
    void start() { service.start(folder.path() / "state", fixtures, kAccessSalt); }

    // An answer as the tests read it: data is empty when the service refused, and ret then tells
    // why. 1 is success, 2 stands for a viewer removed from the room, 3 for a live not yet
    // enrolled in or paid for.
    struct Outcome {
        std::optional<json> data;
        int64_t ret = 1;
    };
    Outcome post(const Who& who, const std::string& suffix, const json& parameters = json::object()) {
        const auto reply = testing_support::demoPostAs(*account, who, suffix, parameters);
        // No answer at all is reported here, so that it is not mistaken for a refusal by a test
        // that expects one.
        EXPECT_TRUE(reply.data || reply.error) << suffix << ": no answer";
        return {reply.data, reply.ret()};
    }

    // cate is 2 for the teacher and 1 for the student.
    Who signIn(const char* phone, int cate) { return testing_support::demoAccountOf(phone, cate); }
    Who registerGuest() { return testing_support::demoGuestOf(1); }

    // The address of that kind a reply's channel carries ("" when none).
    static std::string addressIn(const Outcome& reply, const char* kind) {
        if (!reply.data)
            return {};
        // The channel's data is JSON text inside the JSON reply and so is parsed a second time.
        // "ent" is read from a const value and has to be present in a reply with data; a missing
        // channel ends as "".
        const json channel = (*reply.data)["ent"].value("channel", json::object());
        const json data = platform::parseJson(channel.value("data", std::string("{}")));
        return data.is_object() ? data.value(kind, std::string()) : std::string();
    }

    // What the streaming server would hear from the service's check, asked as nginx asks it.
    int check(const std::string& call, int64_t live, const std::map<std::string, std::string>& arguments) {
        // The stream's name is built from the live's id, as in live_8001. The result is the HTTP
        // status, or 0 when nothing answered, which matches neither the 200 nor the 403 the tests
        // expect.
        httplib::Client client("127.0.0.1", checkPort);
        httplib::Params form = {{"call", call}, {"app", "live"}, {"name", "live_" + std::to_string(live)}};
        for (const auto& [name, value] : arguments)
            form.emplace(name, value);
        auto reply = client.Post(demo::DemoPublishCheck::kPath, form);
        return reply ? reply->status : 0;
    }

    // The mids of those in the live's room, asked as the teacher. A refused request gives an empty
    // list too.
    std::vector<int64_t> livers(int64_t live) {
        std::vector<int64_t> out;
        auto info = post(lily, "ugc/livecast/get/info", {{"lid", live}});
        if (info.data)
            for (const auto& mid : (*info.data)["ent"]["livers"])
                out.push_back(mid.get<int64_t>());
        return out;
    }

    // Declared before the service, so it is destroyed after it: members go in reverse order.
    testing_support::TempDir folder;
    std::filesystem::path fixtures;
    uint16_t checkPort = 0;
    testing_support::DemoServiceRun service;
    std::shared_ptr<testing_support::FakeAccountService> account;
    Who lily, student, guest;
};

TEST_F(DemoLiveAccessTest, WhoNeitherEnrolledNorPaidGetsNoPlayAddressAndIsNotInTheRoom) {
    struct Case {
        const char* path;
        int64_t live;
    };
    // One body serves all three paths. Each must refuse with 3 and hand out nothing, since an
    // address in a refusal would already let the student watch.
    for (const Case& c : {Case{"ugc/livecast/enter", kPaidLive}, Case{"ugc/livecast/heartuser", kPaidLive},
                          Case{"ugc/livecast/playback", kPaidPlayback}}) {
        auto reply = post(student, c.path, {{"lid", c.live}, {"state", 1}});
        EXPECT_EQ(reply.ret, 3) << c.path;
        // The message is only built when the expectation fails, which is when data holds a value,
        // so the dereference is sound.
        EXPECT_FALSE(reply.data) << c.path << " " << reply.data->dump();
    }
    // The refused enter and beat must not have put the student in the room.
    EXPECT_TRUE(livers(kPaidLive).empty());

    // Paid for: the room and its play address, and the playback.
    ASSERT_TRUE(post(student, "ugc/livecast/enroll", {{"lid", kPaidLive}, {"refer", 0}}).data);
    // The beat alone, with no enter before it, brings the student into the room and carries the
    // play address.
    auto beat = post(student, "ugc/livecast/heartuser", {{"lid", kPaidLive}, {"state", 1}});
    ASSERT_TRUE(beat.data);
    EXPECT_EQ(argumentsOf(addressIn(beat, "live_pull"))["viewer"], std::to_string(student.mid));
    EXPECT_EQ(livers(kPaidLive), std::vector<int64_t>{student.mid});
    // The playback belongs to another live, so the enrolment above does not cover it and it is
    // paid for separately.
    ASSERT_TRUE(post(student, "ugc/livecast/pay/playback", {{"lid", kPaidPlayback}}).data);
    auto playback = post(student, "ugc/livecast/playback", {{"lid", kPaidPlayback}});
    ASSERT_TRUE(playback.data);
    EXPECT_FALSE((*playback.data)["ent"]["playinfo"].empty());
    // A free live is anyone's to watch.
    auto free = post(guest, "ugc/livecast/enter", {{"lid", kFreeLive}});
    ASSERT_TRUE(free.data);
    EXPECT_EQ(argumentsOf(addressIn(free, "live_pull"))["viewer"], std::to_string(guest.mid));
}

TEST_F(DemoLiveAccessTest, TheStreamingServersPlayCheckTakesOnlyTheKeyHandedToThatViewerForThatLive) {
    auto mine = argumentsOf(addressIn(post(student, "ugc/livecast/enter", {{"lid", kFreeLive}}), "live_pull"));
    auto theirs = argumentsOf(addressIn(post(guest, "ugc/livecast/enter", {{"lid", kFreeLive}}), "live_pull"));
    ASSERT_TRUE(post(student, "ugc/livecast/enroll", {{"lid", kPaidLive}, {"refer", 0}}).data);
    auto paid = argumentsOf(addressIn(post(student, "ugc/livecast/enter", {{"lid", kPaidLive}}), "live_pull"));
    const auto push =
        argumentsOf(addressIn(post(lily, "ugc/livecast/anchor/enter", {{"lid", kPaidLive}}), "live_push"));
    // Checked before the table: with empty keys the refusals below would pass for the wrong
    // reason.
    ASSERT_EQ(mine["key"].size(), 32u);
    ASSERT_EQ(paid["key"].size(), 32u);
    // The same viewer keeps one key for a live across entries and beats.
    EXPECT_EQ(argumentsOf(addressIn(post(student, "ugc/livecast/heartuser", {{"lid", kFreeLive}, {"state", 1}}),
                                    "live_pull"))["key"],
              mine["key"]);
    const std::string me = std::to_string(student.mid);
    struct Case {
        const char* name;
        const char* call;
        int64_t live;
        std::map<std::string, std::string> arguments;
        int status;
    };
    // The first two rows show that the keys work. The refused ones each bend such a request in one
    // respect: a missing argument, a key of another viewer, live or purpose, or another call. The
    // viewer must be a number as a whole, so a trailing x is refused, and 18446744073709551615 is
    // 2^64 - 1, which would become -1 if it were forced into an int64_t.
    const Case cases[] = {
        {"the viewer's own key", "play", kFreeLive, {{"viewer", me}, {"key", mine["key"]}}, 200},
        {"that viewer's key for the paid live", "play", kPaidLive, {{"viewer", me}, {"key", paid["key"]}}, 200},
        {"no key", "play", kFreeLive, {{"viewer", me}}, 403},
        {"no viewer", "play", kFreeLive, {{"key", mine["key"]}}, 403},
        {"another viewer's key", "play", kFreeLive, {{"viewer", me}, {"key", theirs["key"]}}, 403},
        {"a key under another viewer", "play", kFreeLive, {{"viewer", theirs["viewer"]}, {"key", mine["key"]}}, 403},
        {"the key of another live", "play", kPaidLive, {{"viewer", me}, {"key", mine["key"]}}, 403},
        {"the publish key", "play", kPaidLive, {{"viewer", me}, {"key", push.at("key")}}, 403},
        {"a play key to publish", "publish", kPaidLive, {{"key", paid["key"]}}, 403},
        {"a viewer that is no number", "play", kFreeLive, {{"viewer", me + "x"}, {"key", mine["key"]}}, 403},
        {"a viewer beyond int64_t", "play", kFreeLive, {{"viewer", "18446744073709551615"}, {"key", mine["key"]}}, 403},
        {"a call of another kind", "record", kFreeLive, {{"viewer", me}, {"key", mine["key"]}}, 403},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check(c.call, c.live, c.arguments), c.status) << c.name;

    // Removed from the room, the viewer's key plays no more, and no new one is handed out.
    ASSERT_TRUE(post(lily, "ugc/livecast/kick", {{"lid", kPaidLive}, {"opuid", student.mid}}).data);
    // The table above had this same key accepted, so the refusal comes from the removal.
    EXPECT_EQ(check("play", kPaidLive, paid), 403);
    // 2 and not 3: the student is still enrolled, but removal weighs more than having paid.
    EXPECT_EQ(post(student, "ugc/livecast/enter", {{"lid", kPaidLive}}).ret, 2);
    EXPECT_EQ(post(student, "ugc/livecast/heartuser", {{"lid", kPaidLive}, {"state", 1}}).ret, 2);
}

TEST_F(DemoLiveAccessTest, APublishKeyServesOneBroadcastAndTheNextBroadcastGetsAnother) {
    // Enters as the teacher and returns the publish key from the address, or "" when there is
    // none.
    auto push = [&] {
        return argumentsOf(
            addressIn(post(lily, "ugc/livecast/anchor/enter", {{"lid", kPaidLive}}), "live_push"))["key"];
    };
    const std::string first = push();
    // An empty key would make the comparison below hold without showing anything.
    ASSERT_EQ(first.size(), 32u);
    EXPECT_EQ(push(), first) << "entering again within a broadcast keeps its key";
    EXPECT_EQ(check("publish", kPaidLive, {{"key", first}}), 200);
    // Published again within the broadcast, as after a dropped connection.
    EXPECT_EQ(check("publish", kPaidLive, {{"key", first}}), 200);
    // Stopping ends the broadcast and its key with it; the next entry hands out the key of the
    // following one.
    ASSERT_TRUE(post(lily, "ugc/livecast/stop", {{"lid", kPaidLive}}).data);
    EXPECT_EQ(check("publish", kPaidLive, {{"key", first}}), 403) << "a key reused after its broadcast";
    const std::string second = push();
    EXPECT_NE(second, first);
    EXPECT_EQ(check("publish", kPaidLive, {{"key", second}}), 200);
    // The first key stays refused after the new one has been accepted, so at most one of the two
    // works at a time.
    EXPECT_EQ(check("publish", kPaidLive, {{"key", first}}), 403);
    EXPECT_EQ(check("publish", kFreeLive, {{"key", second}}), 403) << "another live's stream";
}

TEST_F(DemoLiveAccessTest, ALiveAnnouncedInTheAppIsARoomLikeTheFixturesAndOutlivesARestart) {
    const json announced = {
        {"title", "Letters with Lily"}, {"beginst", 2000000000}, {"duration", 1800}, {"price", 0}, {"desc", "ABC"},
        {"avatar", "cover-1"}};
    auto created = post(lily, "ugc/livecast/create", announced);
    ASSERT_TRUE(created.data);
    const int64_t live = (*created.data)["ent"]["info"]["lid"].get<int64_t>();
    // A lambda called on the spot copies the announced body and changes only the price, so the two
    // lives differ in nothing else.
    auto paidReply = post(lily, "ugc/livecast/create", [&] {
        json paid = announced;
        paid["price"] = 500;
        return paid;
    }());
    ASSERT_TRUE(paidReply.data);
    const int64_t paid = (*paidReply.data)["ent"]["info"]["lid"].get<int64_t>();

    // Entered, started and watched as any live.
    auto anchor = post(lily, "ugc/livecast/anchor/enter", {{"lid", live}});
    ASSERT_TRUE(anchor.data) << anchor.ret;
    // The publish check takes a live made a moment ago, so it does not depend on the lives in the
    // fixtures.
    EXPECT_EQ(check("publish", live, argumentsOf(addressIn(anchor, "live_push"))), 200);
    ASSERT_TRUE(post(lily, "ugc/livecast/start", {{"lid", live}}).data);
    auto entered = post(student, "ugc/livecast/enter", {{"lid", live}});
    ASSERT_TRUE(entered.data) << entered.ret;
    // State 1 is what start above has set: the live is on the air.
    EXPECT_EQ((*entered.data)["ent"]["info"]["state"], 1);
    EXPECT_EQ(check("play", live, argumentsOf(addressIn(entered, "live_pull"))), 200);
    EXPECT_EQ(livers(live), std::vector<int64_t>{student.mid});
    auto listed = post(student, "ugc/livecast/get/list", {{"owner", lily.mid}, {"offset", 0}, {"limit", 50}});
    ASSERT_TRUE(listed.data);
    int found = 0;
    // Each match adds 1, so the sum also shows a live that is listed twice.
    for (const auto& item : (*listed.data)["ent"]["items"])
        found += item["lid"] == live;
    EXPECT_EQ(found, 1);
    // A paid one asks for the enrolment first.
    EXPECT_EQ(post(student, "ugc/livecast/enter", {{"lid", paid}}).ret, 3);
    EXPECT_EQ(post(student, "ugc/livecast/heartuser", {{"lid", paid}, {"state", 1}}).ret, 3);

    // Only the owner edits.
    EXPECT_NE(post(student, "ugc/livecast/updatedetails", {{"lid", live}, {"title", "Mine now"}}).ret, 1);
    ASSERT_TRUE(post(lily, "ugc/livecast/updatedetails", {{"lid", live}, {"title", "Letters and Sounds"}}).data);
    ASSERT_TRUE(post(student, "ugc/livecast/setnotify", {{"lid", live}}).data);

    // The accounts are not signed in again after this, so the requests below also need their
    // sessions to have outlived the restart.
    service.stop();
    start();
    auto info = post(student, "ugc/livecast/get/info", {{"lid", live}});
    ASSERT_TRUE(info.data) << info.ret;
    EXPECT_EQ((*info.data)["ent"]["info"]["title"], "Letters and Sounds");
    EXPECT_EQ((*info.data)["ent"]["info"]["uid"], lily.mid);
    // The reminder was set by this student before the restart, so it is kept per live along with
    // the edited title.
    EXPECT_EQ((*info.data)["ent"]["isnotify"], true);
    EXPECT_EQ((*post(student, "ugc/livecast/get/info", {{"lid", paid}}).data)["ent"]["info"]["price"], 500);
    // Lives announced after the restart take new ids.
    auto next = post(lily, "ugc/livecast/create", announced);
    ASSERT_TRUE(next.data);
    // paid is the later of the two ids given before the restart, so a greater one shows that
    // numbering went on and no id is used twice.
    EXPECT_GT((*next.data)["ent"]["info"]["lid"].get<int64_t>(), paid);
}

} // namespace live_access_test
