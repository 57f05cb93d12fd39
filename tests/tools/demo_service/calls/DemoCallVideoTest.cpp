// The call's video as the service does it for the members: published in the asker's own room, the peer's forwarded
// only to the asker's address, once the call is answered and while it runs; anyone else, a closed call, a port out
// of range or an address that is not the asker's is refused. Then the same against a real Janus, where the
// members' key can do none of it.

#include "DemoAccounts.h"
#include "DemoCalls.h"
#include "DemoRequestSource.h"

#include "support/JanusServer.h"
#include "support/PlatformTest.h"

#include "platform/Md5.h"
#include "platform/Settings.h"
#include "platform/rtc/JanusApi.h"
#include "platform/rtc/JanusRooms.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;

namespace call_video_test {

// Drives the call handlers through a table of paths, as requests would reach them, with the
// caller's mid and address chosen by each test. The fixture installs the handlers over a room
// maker; call() rings Lily from the student and yields the room that later requests name. Two
// tests use a recording maker, so what reached the media server can be compared entry by entry,
// and the third uses a running Janus and reads the result back from it. The salt below goes both
// into the service's options and into the key that call() reckons, and the two must agree.
constexpr char kCallSalt[] = "97531";
constexpr int64_t kLily = demo::DemoAccounts::kDemoTeacherMid;

// A media server that notes what it is asked and answers as told.
class VideoRoomMaker : public demo::DemoCallRoomMaker {
public:
    // Publish, forward and destroy requests in the order they arrive. Room creation is left out,
    // so a test that counts entries need not allow for the one call() causes.
    std::vector<std::string> journal;
    // Makes publishing and forwarding fail. The request is noted before this is looked at, so a
    // failed one still leaves its journal entry.
    bool down = false;
    // What a forward answers when the server is up. False is a successful answer, not a failure:
    // the peer has nothing to send yet.
    bool peerPublishes = true;
    std::optional<std::string> createRoom(int64_t, const std::string&, const std::vector<int64_t>&) override {
        // The tests count on rtc/call succeeding with this answer, so an empty optional here
        // stands for a room made without trouble.
        return std::nullopt;
    }
    void destroyRoom(int64_t roomId, const std::string&, const std::vector<int64_t>&) override {
        journal.push_back("destroy " + std::to_string(roomId));
    }
    platform::Result<VideoAddress> publishVideo(int64_t roomId, const std::string&, int64_t member) override {
        journal.push_back("publish " + std::to_string(roomId) + " " + std::to_string(member));
        if (down)
            return platform::failure("media server: down");
        // A fixed address, which the first test expects to find unchanged in the reply to the
        // member.
        return VideoAddress{"127.0.0.1", 20002};
    }
    platform::Result<bool> forwardVideo(int64_t roomId, const std::string&, int64_t member, const std::string& host,
                                        uint16_t port) override {
        journal.push_back("forward " + std::to_string(roomId) + " " + std::to_string(member) + " to " + host + ":" +
                          std::to_string(port));
        if (down)
            return platform::failure("media server: down");
        return peerPublishes;
    }
};

class DemoCallVideoTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        accounts = std::make_unique<demo::DemoAccounts>(state.path() / "state.json");
        // The two accounts share an area and phone and differ in the last argument. The refusal
        // cases need the stranger's mid to be neither the student's nor Lily's.
        student = accounts->phoneAccount(demo::DemoAccounts::kDemoArea, demo::DemoAccounts::kDemoPhone, 1)->mid;
        stranger = accounts->phoneAccount(demo::DemoAccounts::kDemoArea, demo::DemoAccounts::kDemoPhone, 2)->mid;
    }
    void TearDown() override {
        // The Janus test puts its server's URL and admin key into the shared settings; they are
        // dropped here so that they do not outlast that server.
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }
    // Must run before ask() or call(), since it fills the handler table they use. Tests with a
    // recording maker keep their own pointer to it, so they can read its journal and switch its
    // answers after the service has it.
    void install(std::shared_ptr<demo::DemoCallRoomMaker> maker) {
        demo::DemoCallsOptions options;
        // A plain pointer: the accounts must live as long as the calls object made below.
        options.accounts = accounts.get();
        options.callKeySalt = kCallSalt;
        // Reads the fixture's field at each use, so changing that field would move the service's
        // time without a new install.
        options.clock = [this] { return now; };
        options.roomMaker = std::move(maker);
        calls = demo::installCallHandlers(handlers, uploads, fixtures, options);
    }

    // What a request from that address is answered.
    demo::DemoReply ask(const std::string& path, const json& body, int64_t mid,
                        const std::string& source = "127.0.0.1") {
        // The handler is passed only the body and the mid, so the asker's address reaches it
        // through this object, which has to stay in scope until the handler has returned.
        const demo::DemoRequestSource from(source);
        auto it = handlers.find(path);
        EXPECT_NE(it, handlers.end()) << path;
        // An unknown path has already failed the expectation above; a made-up error is returned so
        // that the end iterator is not called through.
        return it == handlers.end() ? demo::DemoReply::error(-1, "none") : it->second(body, mid);
    }

    // A call from the student to Lily, rung and, when asked, answered.
    int64_t call(bool answer) {
        // The caller proves herself with the MD5 of three texts joined in this order: password
        // hash, salt, mid. A student with mid 12 would hash the password hash followed by 9753112.
        const std::string key = platform::md5Hex(demo::DemoAccounts::passwordHashOf(demo::DemoAccounts::kDemoPassword) +
                                                 kCallSalt + std::to_string(student));
        auto started = ask("rtc/call",
                           {{"endpoint", {{"ver", "1"}, {"sdks", {{{"stype", "agora"}, {"ver", "4.0"}}}}}},
                            {"callee", kLily},
                            {"calltype", 1},
                            {"key", key}},
                           student);
        EXPECT_EQ(started.ret, 1) << started.msg;
        const int64_t room = started.data["room"].value("id", int64_t{0});
        // Kept for the Janus test, which derives the video secret from it and also tries it as a
        // secret by itself.
        roomKey = started.data["room"].value("key", "");
        if (answer)
            EXPECT_EQ(ask("rtc/answer", {{"roomid", room}}, kLily).ret, 1);
        return room;
    }

    testing_support::TempDir state;
    double now = 1000;
    std::unique_ptr<demo::DemoAccounts> accounts;
    int64_t student = 0;
    int64_t stranger = 0;
    std::string roomKey;
    std::map<std::string, json> fixtures;
    std::map<std::string, demo::DemoHandler> handlers;
    std::map<std::string, demo::DemoUploadHandler> uploads;
    // Declared last and so destroyed first, while the accounts it was given a pointer to still
    // exist.
    std::shared_ptr<demo::DemoCalls> calls;
};

TEST_F(DemoCallVideoTest, EachMemberPublishesItselfAndHasOnlyThePeersVideoSentToItsOwnAddress) {
    auto maker = std::make_shared<VideoRoomMaker>();
    install(maker);
    // Left unanswered, so that publishing can be seen to work while the call rings and forwarding
    // to be refused.
    const int64_t room = call(false);
    const std::string id = std::to_string(room);
    auto published = ask("rtc/video/publish", {{"roomid", room}}, student);
    ASSERT_EQ(published.ret, 1) << published.msg;
    EXPECT_EQ(published.data, (json{{"ip", "127.0.0.1"}, {"port", 20002}}));
    // Nothing of the callee goes anywhere before she answered.
    auto early = ask("rtc/video/forward", {{"roomid", room}, {"port", 40000}}, student);
    EXPECT_EQ(early.ret, 3);
    EXPECT_EQ(early.msg, "对方尚未接听");
    ASSERT_EQ(ask("rtc/answer", {{"roomid", room}}, kLily).ret, 1);
    // A host the member names is not where the video goes: the address its request came from is.
    auto forwarded = ask("rtc/video/forward", {{"roomid", room}, {"port", 40000}, {"host", "203.0.113.9"}}, student,
                         "::ffff:127.0.0.1");
    ASSERT_EQ(forwarded.ret, 1) << forwarded.msg;
    EXPECT_EQ(forwarded.data, (json{{"forwarding", true}}));
    EXPECT_EQ(ask("rtc/video/forward", {{"roomid", room}, {"port", 40004}}, kLily, "10.1.2.3").ret, 1);
    // Lily's publisher is made again (she came back from a lost connection): her video goes on to the student.
    ASSERT_EQ(ask("rtc/video/publish", {{"roomid", room}}, kLily).ret, 1);
    EXPECT_EQ(maker->journal,
              (std::vector<std::string>{"publish " + id + " " + std::to_string(student),
                                        "forward " + id + " " + std::to_string(kLily) + " to 127.0.0.1:40000",
                                        "forward " + id + " " + std::to_string(student) + " to 10.1.2.3:40004",
                                        "publish " + id + " " + std::to_string(kLily),
                                        "forward " + id + " " + std::to_string(kLily) + " to 127.0.0.1:40000"}));
    // A peer with nothing published yet: asked again later.
    maker->peerPublishes = false;
    EXPECT_EQ(ask("rtc/video/forward", {{"roomid", room}, {"port", 40000}}, student).data,
              (json{{"forwarding", false}}));
    // The media server down is the service's failure, said as such.
    maker->down = true;
    for (const char* path : {"rtc/video/publish", "rtc/video/forward"}) {
        auto refused = ask(path, {{"roomid", room}, {"port", 40000}}, student);
        EXPECT_EQ(refused.ret, 3) << path;
        // The member reads a general message, not the maker's own failure text.
        EXPECT_EQ(refused.msg, "通话服务暂不可用，请稍后再试") << path;
    }
}

TEST_F(DemoCallVideoTest, StrangersClosedCallsBadPortsAndForeignAddressesAreRefused) {
    auto maker = std::make_shared<VideoRoomMaker>();
    install(maker);
    const int64_t room = call(true);
    // Each case breaks one condition of an otherwise good request. Several bad ports would look
    // valid if cut to the 16 bits forwardVideo takes before being checked: -40000 becomes 25536
    // and 9223372036854775807 becomes 65535. The range has to be tested on the full number.
    const struct {
        const char* what;
        const char* path;
        json body;
        int64_t mid;
        // Given to ask() as the request's origin; the last two cases keep a good port and fail on
        // this alone.
        std::string source;
        int ret;
        const char* message;
    } cases[] = {
        {"a stranger publishing", "rtc/video/publish", {{"roomid", room}}, stranger, "127.0.0.1", 3, "不是你的通话"},
        {"a stranger forwarding",
         "rtc/video/forward",
         {{"roomid", room}, {"port", 40000}},
         stranger,
         "127.0.0.1",
         3,
         "不是你的通话"},
        {"no one signed in",
         "rtc/video/forward",
         {{"roomid", room}, {"port", 40000}},
         0,
         "127.0.0.1",
         demo::kRetAccount,
         "请先登录"},
        {"a call that is not there",
         "rtc/video/publish",
         {{"roomid", room + 1}},
         student,
         "127.0.0.1",
         3,
         "通话不存在"},
        {"port 0",
         "rtc/video/forward",
         {{"roomid", room}, {"port", 0}},
         student,
         "127.0.0.1",
         demo::kRetBadRequest,
         "端口无效"},
        {"a system port",
         "rtc/video/forward",
         {{"roomid", room}, {"port", 1023}},
         student,
         "127.0.0.1",
         demo::kRetBadRequest,
         "端口无效"},
        {"past 65535",
         "rtc/video/forward",
         {{"roomid", room}, {"port", 65536}},
         student,
         "127.0.0.1",
         demo::kRetBadRequest,
         "端口无效"},
        {"near 2^63",
         "rtc/video/forward",
         {{"roomid", room}, {"port", 9223372036854775807LL}},
         student,
         "127.0.0.1",
         demo::kRetBadRequest,
         "端口无效"},
        {"negative",
         "rtc/video/forward",
         {{"roomid", room}, {"port", -40000}},
         student,
         "127.0.0.1",
         demo::kRetBadRequest,
         "端口无效"},
        {"a text",
         "rtc/video/forward",
         {{"roomid", room}, {"port", "40000"}},
         student,
         "127.0.0.1",
         demo::kRetBadRequest,
         "端口无效"},
        {"a fraction",
         "rtc/video/forward",
         {{"roomid", room}, {"port", 40000.5}},
         student,
         "127.0.0.1",
         demo::kRetBadRequest,
         "端口无效"},
        {"no port", "rtc/video/forward", {{"roomid", room}}, student, "127.0.0.1", demo::kRetBadRequest, "端口无效"},
        {"an IPv6 asker",
         "rtc/video/forward",
         {{"roomid", room}, {"port", 40000}},
         student,
         "2001:db8::1",
         demo::kRetBadRequest,
         "无法向该地址转发视频"},
        {"no address",
         "rtc/video/forward",
         {{"roomid", room}, {"port", 40000}},
         student,
         "",
         demo::kRetBadRequest,
         "无法向该地址转发视频"},
    };
    for (const auto& c : cases) {
        auto reply = ask(c.path, c.body, c.mid, c.source);
        EXPECT_EQ(reply.ret, c.ret) << c.what;
        EXPECT_EQ(reply.msg, c.message) << c.what;
    }
    // The edges of the range are ports.
    for (int port : {1024, 65535})
        EXPECT_EQ(ask("rtc/video/forward", {{"roomid", room}, {"port", port}}, student).ret, 1) << port;
    const size_t asked = maker->journal.size();
    // Just the two edge ports got through, so none of the refused cases above reached the media
    // server.
    EXPECT_EQ(asked, 2u);
    // Closed: nothing more is published or forwarded, and what was kept for the room goes with it.
    ASSERT_EQ(ask("rtc/roomclose", {{"roomid", room}, {"elapse", 1}}, kLily).ret, 1);
    for (const char* path : {"rtc/video/publish", "rtc/video/forward"}) {
        // The same student and port would be accepted in an open call, so only the close can be
        // the reason for the refusal.
        auto refused = ask(path, {{"roomid", room}, {"port", 40000}}, student);
        EXPECT_EQ(refused.ret, 3) << path;
        EXPECT_EQ(refused.msg, "通话已结束") << path;
    }
    // Closing adds one entry, the room's destruction, and the two refused requests add none: 2
    // becomes 3.
    EXPECT_EQ(maker->journal.size(), asked + 1);
    EXPECT_EQ(maker->journal.back(), "destroy " + std::to_string(room));
}

// Through a real Janus of the suite's own (its room ids are every fresh state's): the service publishes and
// forwards what the members' key cannot.
TEST_F(DemoCallVideoTest, OnARealServerTheServiceForwardsWhatTheMembersKeyCannot) {
    testing_support::JanusServer janus;
    const std::string problem = janus.start();
    ASSERT_EQ(problem, "");
    // Both settings have to be in place before the maker is made from them below.
    platform::Settings::shared().set("rtc_janus_url", janus.url());
    platform::Settings::shared().set("rtc_janus_admin_key", janus.adminKey());
    install(demo::janusCallRoomMakerFromSettings());
    const int64_t room = call(true);
    // Lily publishes first because a real server has nothing to forward until she does; the
    // recording maker answers yes regardless.
    auto published = ask("rtc/video/publish", {{"roomid", room}}, kLily);
    ASSERT_EQ(published.ret, 1) << published.msg;
    EXPECT_EQ(published.data.value("ip", ""), "127.0.0.1");
    // The server picks the port, so only its presence is checked; a missing field reads as 0 and
    // fails.
    EXPECT_GT(published.data.value("port", 0), 0);
    auto forwarded = ask("rtc/video/forward", {{"roomid", room}, {"port", 40010}}, student);
    ASSERT_EQ(forwarded.ret, 1) << forwarded.msg;
    EXPECT_EQ(forwarded.data, (json{{"forwarding", true}}));
    // Asked again, and after Lily publishes again: still one forward, to the student's port.
    EXPECT_EQ(ask("rtc/video/forward", {{"roomid", room}, {"port", 40010}}, student).data.value("forwarding", false),
              true);
    ASSERT_EQ(ask("rtc/video/publish", {{"roomid", room}}, kLily).ret, 1);
    platform::rtc::JanusRooms::Config config;
    config.url = janus.url();
    config.adminKey = janus.adminKey();
    // Built with the same URL and admin key as the service's maker, so that it derives the same
    // video secret and the test can look into Lily's room.
    platform::rtc::JanusRooms rooms(config);
    const uint64_t lilyVideo = platform::rtc::JanusRooms::videoRoomOf(static_cast<uint64_t>(room), kLily);
    platform::rtc::JanusApi api(janus.url());
    auto session = api.createSession();
    ASSERT_TRUE(session);
    auto handle = api.attach(session.value(), "janus.plugin.videoroom");
    ASSERT_TRUE(handle);
    auto listed = api.message(session.value(), handle.value(),
                              {{"request", "listforwarders"},
                               {"room", lilyVideo},
                               {"secret", rooms.videoSecret(static_cast<uint64_t>(room), kLily, roomKey)}});
    ASSERT_TRUE(listed && listed.value().data);
    const auto publishers = listed.value().data->value("publishers", json::array());
    // A second entry here would mean that Lily's earlier publisher was left behind when she
    // published again.
    ASSERT_EQ(publishers.size(), 1u);
    const auto forwards = publishers[0].value("forwarders", json::array());
    // The student asked twice and Lily published again in between looks, yet one forward must
    // remain; a leftover would send the same video twice.
    ASSERT_EQ(forwards.size(), 1u);
    EXPECT_EQ(forwards[0].value("host", ""), "127.0.0.1");
    EXPECT_EQ(forwards[0].value("port", 0), 40010);
    // The student's own key (the call's, which she holds) forwards Lily's feed nowhere.
    auto stolen = api.message(session.value(), handle.value(),
                              {{"request", "rtp_forward"},
                               {"room", lilyVideo},
                               {"publisher_id", kLily},
                               {"secret", roomKey},
                               {"host", "127.0.0.1"},
                               {"streams", {{{"mid", "0"}, {"port", 40012}}}}});
    // Any form of refusal passes: no answer, an answer without plugin data, or a plugin error.
    // Only a clean success from the plugin fails the test.
    EXPECT_FALSE(stolen && stolen.value().data && !platform::rtc::JanusApi::pluginError(*stolen.value().data));
    // Asked while the call is still open, so the refusal is about membership and not about a
    // closed call.
    EXPECT_EQ(ask("rtc/video/forward", {{"roomid", room}, {"port", 40010}}, stranger).msg, "不是你的通话");
    EXPECT_TRUE(api.destroySession(session.value()));
    ASSERT_EQ(ask("rtc/roomclose", {{"roomid", room}, {"elapse", 1}}, kLily).ret, 1);
}

} // namespace call_video_test
