/*
 * Drives the call engine against a Janus server, playing both sides in one process: members with
 * engines of their own, and the service that holds the admin key. Members send tones of different
 * frequency; what each plays is kept in Heard and measured, and what its engine reports lands in
 * Recorder as text. Reports arrive on the main run loop, so tests wait with waitFor(), which keeps
 * it turning. A call test creates a room, joins, checks, leaves and destroys the room. Cases about
 * broken HTTP replies use a fake service instead.
 */
#include "support/FakeService.h"
#include "support/JanusServer.h"
#include "support/PlatformTest.h"
#include "support/RunServers.h"

#include "platform/Files.h"
#include "platform/RunLoop.h"
#include "platform/media/AudioRecorder.h"
#include "platform/rtc/JanusApi.h"
#include "platform/rtc/JanusRooms.h"
#include "platform/rtc/JanusRtcEngine.h"
#include "platform/rtc/NetworkQuality.h"

#include "ui/Layer.h"
#include "ui/View.h"
#include "ui/ViewFrameSink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::rtc::JanusEngineOptions;
using platform::rtc::JanusRtcEngineFactory;
using platform::rtc::RtcEngine;
using testing_support::JanusServer;

// The program's one server, started at first use: the ctest run's when there is one.
JanusServer& sharedServer() {
    // Both statics are set once, so a start that failed is not tried again; the kept reason is
    // reported as a failure in each test that asks for the server.
    static JanusServer server(JanusServer::Sharing::RunsIfAny);
    static const std::string failure = server.start();
    if (!failure.empty())
        ADD_FAILURE() << failure;
    return server;
}

// What one member's engine reported, in order, on the main run loop (joined on the engine's thread).
struct Recorder : platform::rtc::RtcEngineEvents {
    // Short texts such as "user 502" or "frame 701", so a test can look one up with has() or
    // compare the whole list to prove that nothing else was reported.
    std::vector<std::string> events;
    // Kept apart from events, so that quality reports do not upset the tests that compare the
    // event list exactly.
    std::vector<int> qualities;
    // Atomic because the join callback adds to it off the main thread while tests poll it from
    // there.
    std::atomic<int> joinedCount{0};
    void rtcEngineWarning(platform::rtc::RtcWarning) override { events.push_back("warning lost"); }
    void rtcEngineError(platform::rtc::RtcError error) override {
        using platform::rtc::RtcError;
        // An error other than the three named here is recorded as "error join rejected".
        events.push_back(error == RtcError::InvalidKey      ? "error invalid key"
                         : error == RtcError::NoSuchChannel ? "error no such channel"
                         : error == RtcError::MediaEngine   ? "error media engine"
                                                            : "error join rejected");
    }
    void rtcEngineConnectionLost() override { events.push_back("lost"); }
    void rtcEngineUserJoined(int64_t uid) override { events.push_back("user " + std::to_string(uid)); }
    void rtcEngineRejoined(int64_t uid) override { events.push_back("rejoined " + std::to_string(uid)); }
    void rtcEngineNetworkQuality(int quality) override { qualities.push_back(quality); }
    void rtcEngineFirstRemoteVideoFrame(int64_t uid) override { events.push_back("frame " + std::to_string(uid)); }
    void rtcEngineUserOffline(int64_t uid) override { events.push_back("offline " + std::to_string(uid)); }
    // The match is on the whole text, so has("lost") is not satisfied by "warning lost".
    bool has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

// The sound a member played, kept for analysis (written on a media thread).
struct Heard {
    // Guards samples: the media thread appends while the test's thread copies the tail or clears
    // it.
    std::mutex mutex;
    std::vector<int16_t> samples;
    void add(const int16_t* data, size_t count) {
        std::lock_guard lock(mutex);
        samples.insert(samples.end(), data, data + count);
    }
    // The last `seconds` of what was heard.
    std::vector<int16_t> tail(double seconds) {
        std::lock_guard lock(mutex);
        // Counts at 48,000 samples a second, so half a second is 24,000. With less than that heard
        // the result is empty, which measure() rates as 0 Hz at -200 dB; isTone() therefore cannot
        // succeed on too short a stretch.
        const size_t want = static_cast<size_t>(seconds * 48000);
        if (samples.size() < want)
            return {};
        return {samples.end() - static_cast<std::ptrdiff_t>(want), samples.end()};
    }
    // Called after a disturbance, so that the next hearsTone() has to wait for half a second of
    // newly played sound and cannot pass on what was heard before.
    void clear() {
        std::lock_guard lock(mutex);
        samples.clear();
    }
};

struct ToneFigures {
    double frequency = 0;  // from zero crossings
    double levelDb = -200; // RMS, dB below full scale
};

// A sine crosses zero twice a period, so half the crossings divided by the duration is the
// frequency: 24,000 samples with 1,000 crossings give 1000 / 2 / 0.5 s = 1000 Hz. The level is the
// RMS against 32768; a sine of half amplitude has an RMS of about 0.354, which is -9 dB.
ToneFigures measure(const std::vector<int16_t>& samples) {
    ToneFigures figures;
    // With fewer than two samples there is no crossing to count, and an empty list would divide by
    // zero; the defaults stand for silence.
    if (samples.size() < 2)
        return figures;
    double energy = 0;
    int crossings = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        energy += static_cast<double>(samples[i]) * samples[i];
        // Zero counts as positive, so a wave going -1, 0, 1 makes one crossing and not two.
        if (i > 0 && (samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    }
    const double rms = std::sqrt(energy / samples.size()) / 32768.0;
    // Digital silence has an RMS of 0, whose logarithm is minus infinity; it gets the same -200 as
    // no sound at all, which keeps comparisons simple.
    figures.levelDb = rms > 0 ? 20 * std::log10(rms) : -200;
    figures.frequency = crossings / 2.0 / (samples.size() / 48000.0);
    return figures;
}

// Allows 2 % either way, so 980 to 1020 Hz passes for 1000 and 588 to 612 for 600, which keeps the
// members' tones apart. The level must lie between -15 and -4 dB, around the -9 dB sent, so that
// neither a faint remnant nor a much louder mix counts.
bool isTone(const ToneFigures& figures, double frequency) {
    return std::fabs(figures.frequency - frequency) < frequency * 0.02 && figures.levelDb > -15 && figures.levelDb < -4;
}

// What the demo service does for a member with the call's video: publish it, and forward it only the peer's feed,
// with the secrets and the admin key that only the service holds. It may be told to refuse, and counts the asks.
class ServiceVideo : public platform::rtc::JanusVideoService {
public:
    // Makes its own JanusRooms client from the server's URL and admin key. The member is the one
    // whose video is published and the peer the one whose video is forwarded, so the two ends of a
    // call need one object each with the two ids swapped.
    ServiceVideo(const JanusServer& server, uint64_t room, std::string key, int64_t member, int64_t peer)
        : rooms_(config(server)), room_(room), key_(std::move(key)), member_(member), peer_(peer) {}
    void publish(uint64_t room, std::function<void(platform::Result<Address>)> answer) override {
        // Counted before the refusal is decided, so refused asks are included; a test relies on
        // this to see the engine asking again.
        ++asks;
        // A room other than the one this object was made for is turned down just as if refuse were
        // set.
        if (refuse || room != room_)
            return answer(platform::failure("不是你的通话"));
        // The server is asked right here and the answer is given before this method returns, on
        // the thread that asked.
        auto published = rooms_.publishVideo(room, key_, member_);
        if (!published)
            return answer(platform::failure(published.error()));
        answer(Address{published.value().ip, published.value().port});
    }
    void forward(uint64_t room, uint16_t port, std::function<void(platform::Result<bool>)> answer) override {
        ++asks;
        if (refuse || room != room_)
            return answer(platform::failure("不是你的通话"));
        // It is the peer's feed that goes to the port, not the member's own. The answer has three
        // outcomes: true for forwarded, false when the peer publishes nothing yet, and a failure
        // with its reason.
        auto forwarded = rooms_.forwardVideo(room, key_, peer_, "127.0.0.1", port);
        answer(forwarded ? platform::Result<bool>(forwarded.value()) : platform::failure(forwarded.error()));
    }
    static platform::rtc::JanusRooms::Config config(const JanusServer& server) {
        platform::rtc::JanusRooms::Config config;
        config.url = server.url();
        config.adminKey = server.adminKey();
        return config;
    }

    // Atomic so that a test can flip it while an engine, which works on a thread of its own, may
    // be asking.
    std::atomic<bool> refuse{false};
    std::atomic<int> asks{0};

private:
    platform::rtc::JanusRooms rooms_;
    uint64_t room_;
    std::string key_;
    int64_t member_;
    int64_t peer_;
};

// One participant of a call: an engine with a generated tone as its microphone, a test pattern as
// its camera and a null sink as its speaker, so no device is needed. Whatever the engine reports
// or plays can be read from recorder and heard, even after a test has dropped the engine itself.
class Member {
public:
    Member(const std::string& url, double frequency, int64_t uid,
           std::shared_ptr<platform::rtc::JanusVideoService> video = nullptr)
        : uid(uid) {
        JanusEngineOptions options;
        options.serverUrl = url;
        options.output = JanusEngineOptions::Output::NullSink;
        options.camera = JanusEngineOptions::Camera::TestPattern;
        // The frequency is what identifies the sender: a tone found in another member's Heard
        // shows whose sound crossed the server. The second figure is the amplitude, half of full
        // scale.
        options.audioInput = [frequency] { return std::make_unique<platform::ToneAudioInput>(frequency, 0.5); };
        // The captures copy the shared pointers and not the Member, so a callback on a media
        // thread writes to live memory even while the Member is being destroyed.
        options.playedAudio = [heard = heard](const int16_t* data, size_t count) { heard->add(data, count); };
        // Makes the member's audio port known to the test that floods it with datagrams.
        options.audioPortOpened = [port = port](uint16_t value) { *port = value; };
        // Tests that wait for repeated asks or for a rejoin depend on retries coming well within
        // their timeouts.
        options.retryInterval = 0.3;
        options.videoService = std::move(video);
        factory = std::make_unique<JanusRtcEngineFactory>(options);
        engine = factory->sharedEngine();
        // Set before a join can begin, so that no event of the first entry goes unrecorded.
        engine->setEventReceiver(recorder, "");
    }
    // The return value tells only whether the attempt was taken up: 0 even for a wrong pin,
    // negative for a room name that is not a number. The outcome comes later, as a step of
    // joinedCount or as an event in the recorder.
    int join(const std::string& room, const std::string& pin) {
        return engine->joinChannel(pin, room, "test", uid,
                                   [recorder = recorder](const std::string&, int64_t) { ++recorder->joinedCount; });
    }
    void leave() { engine->leaveChannel({}); }

    int64_t uid;
    // These three are declared before factory and engine, so they are destroyed after them and are
    // still there while the engine shuts down.
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    std::shared_ptr<std::atomic<uint16_t>> port = std::make_shared<std::atomic<uint16_t>>(0);
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::unique_ptr<JanusRtcEngineFactory> factory;
    std::shared_ptr<RtcEngine> engine;
};

// Rooms of the run's shared server outlive the program that made them, and process ids come round again within a
// run: a random first number keeps this program's rooms clear of earlier programs' and of the demo service's.
uint64_t nextRoom() {
    // The random part lies between 1,000,000 and 1,000,999,999 and is multiplied by 1000, which
    // gives each program a block of ids: a draw of 5 starts at 1,000,005,001. Programs with
    // neighbouring draws would meet only after a thousand rooms. The counter is atomic and counts
    // up, so a number does not come twice within one program.
    static std::atomic<uint64_t> room{(std::random_device{}() % 1'000'000'000ULL + 1'000'000ULL) * 1000 + 1};
    return room++;
}

// A room call's outcome, with the server's reason when it failed.
testing::AssertionResult done(const platform::Result<void>& result) {
    return result.ok() ? testing::AssertionSuccess() : testing::AssertionFailure() << result.error();
}

// Fixture for the tests that need a real server. It puts the main run loop on the system clock,
// and lends the tests their way of waiting and a client with the service's rights.
class JanusCallTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // A real server runs in real time.
        platform::RunLoop::resetMain(std::make_shared<platform::SystemClock>());
    }
    void TearDown() override {
        // A test that finds the run's server gone says why, not only what it then missed.
        if (auto run = testing_support::RunServers::find(); run && run->died())
            ADD_FAILURE() << run->report("janus");
        PlatformTest::TearDown();
    }
    // Runs the main loop until the condition holds or the time is up, and returns whether it held.
    // Sleeping instead would leave the engines' events undelivered, since they arrive on this same
    // loop.
    bool waitFor(const std::function<bool()>& done, double seconds) {
        return platform::RunLoop::main().runUntil(done, seconds);
    }
    // A client with the admin key, as the service has it. A new one is made at each call; that
    // works because the rooms live on the server, so one client can destroy what another created.
    platform::rtc::JanusRooms rooms(const JanusServer& server) {
        platform::rtc::JanusRooms::Config config;
        config.url = server.url();
        config.adminKey = server.adminKey();
        return platform::rtc::JanusRooms(config);
    }
    // Measures the last half second again and again until it is the wanted tone. Older sound drops
    // out of that window, so a rough start does no harm, but a tone heard earlier can satisfy it
    // at once: clear the samples first where only new sound may count.
    bool hearsTone(Member& member, double frequency, double seconds) {
        return waitFor([&] { return isTone(measure(member.heard->tail(0.5)), frequency); }, seconds);
    }
};

TEST(NetworkQuality, LossAndJitterMapToTheScale) {
    using platform::rtc::ReceiveStats;
    struct Case {
        uint64_t received, expected;
        double jitterMs;
        bool everReceived;
        int quality;
    };
    // Quality runs from 1, the best, to 6, the worst, and 0 means that nothing was ever received.
    // When an interval brings nothing, everReceived decides between 0 and 6. The rows with 98 down
    // to 60 received vary the loss alone; those with 30 and 500 ms vary the jitter alone.
    const Case cases[] = {
        {0, 0, 0, false, 0},     {0, 0, 0, true, 6},       {100, 100, 5, true, 1}, {98, 100, 5, true, 2},
        {100, 100, 30, true, 2}, {95, 100, 5, true, 3},    {90, 100, 5, true, 4},  {80, 100, 5, true, 5},
        {60, 100, 5, true, 6},   {100, 100, 500, true, 6},
    };
    for (const auto& c : cases) {
        // The rating depends on the difference between two snapshots, so both start from 1000 to
        // show that the totals do not matter. For the 95 of 100 row the counters go from 1000 to
        // 1095 received and 1000 to 1100 expected: 5 % lost, quality 3. Jitter is passed in
        // seconds, so 5 ms becomes 0.005.
        ReceiveStats before{1000, 0, 1000, 0, 1};
        ReceiveStats after{1000 + c.received, 0, 1000 + c.expected, c.jitterMs / 1000, 2};
        EXPECT_EQ(platform::rtc::qualityOf(before, after, c.everReceived), c.quality)
            << c.received << "/" << c.expected << " jitter " << c.jitterMs;
    }
}

class JanusApiTest : public testing_support::PlatformTest {};

TEST_F(JanusApiTest, RepliesThatAreNotTheServersFailWithAReason) {
    testing_support::FakeService service;
    // A parser that recurses for each bracket could run out of stack on 100,000 of them; the reply
    // has to end in an ordinary error.
    const std::string deep(100000, '[');
    // Each reply spoils one thing. The one with another transaction is otherwise a proper success
    // with a session id, so it checks that replies are matched to their request. The large one is
    // two mebibytes of spaces before a valid object, so it is well-formed JSON that is turned down
    // all the same.
    const std::vector<std::pair<std::string, testing_support::FakeReply>> replies = {
        {"not JSON", testing_support::FakeReply::text("<html>hello</html>")},
        {"bytes that are not UTF-8", testing_support::FakeReply::bytes(std::string("\xff\xfe{\x80", 4))},
        {"deep nesting", testing_support::FakeReply::text(deep)},
        {"too large", testing_support::FakeReply::text(std::string(2 << 20, ' ') + "{}")},
        {"server error", testing_support::FakeReply::text("{}").withStatus(500)},
        {"another transaction",
         testing_support::FakeReply::json({{"janus", "success"}, {"transaction", "x"}, {"data", {{"id", 5}}}})},
        {"an error", testing_support::FakeReply::json({{"janus", "error"}, {"error", {{"code", 403}}}})},
        {"a number", testing_support::FakeReply::text("12")},
        {"dropped", testing_support::FakeReply::closeConnection()},
    };
    for (const auto& [what, reply] : replies) {
        service.on("/janus", reply);
        platform::rtc::JanusApi api(service.url("/janus"));
        auto session = api.createSession();
        ASSERT_FALSE(session) << what;
        // A reason may be a message or a code, so this fails only when both are absent.
        EXPECT_FALSE(session.error().message.empty() && session.error().code == 0) << what;
    }
}

TEST_F(JanusApiTest, ARedirectIsNotFollowed) {
    testing_support::FakeService service;
    testing_support::FakeService elsewhere;
    elsewhere.on("/janus", testing_support::FakeReply::json({{"janus", "success"}, {"data", {{"id", 5}}}}));
    // Status 307 asks the client to repeat the same request at the new address, so one that
    // followed it would send the whole request to the second server.
    service.on("/janus",
               testing_support::FakeReply::text("").withStatus(307).withHeader("Location", elsewhere.url("/janus")));
    platform::rtc::JanusApi api(service.url("/janus"));
    EXPECT_FALSE(api.createSession());
    // The failed session could have other causes; the empty request list is what shows that the
    // second server was not contacted.
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(JanusApiTest, PlainHttpGoesOnlyToThisMachineUnlessAllowed) {
    // Names under .invalid are reserved and do not resolve. The wording checked below therefore
    // shows that the refusal came from the rule about plain HTTP and not from a failed lookup.
    platform::rtc::JanusApi remote("http://rtc.invalid/janus");
    auto refused = remote.createSession();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("plain HTTP"), std::string::npos);
    // Loopback is this machine: allowed (the fake answers garbage, so only the reason differs).
    testing_support::FakeService service;
    service.on("/janus", testing_support::FakeReply::text("x"));
    platform::rtc::JanusApi local(service.url("/janus"));
    auto garbage = local.createSession();
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error().message.find("plain HTTP"), std::string::npos);
}

TEST_F(JanusCallTest, RoomsAreCreatedWithThePinAndDestroyed) {
    auto& server = sharedServer();
    auto admin = rooms(server);
    const uint64_t room = nextRoom();
    EXPECT_TRUE(done(admin.createRoom(room, "pin-1")));
    // Again with its key: kept; another key can neither take it over nor shut it.
    EXPECT_TRUE(done(admin.createRoom(room, "pin-1")));
    EXPECT_FALSE(admin.createRoom(room, "pin-2").ok());
    EXPECT_FALSE(admin.destroyRoom(room, "pin-2").ok());
    EXPECT_TRUE(done(admin.destroyRoom(room, "pin-1")));
    // Destroying a room that is already gone counts as success, so a cleanup can be repeated.
    EXPECT_TRUE(done(admin.destroyRoom(room, "pin-1")));
    // A wrong admin key cannot create rooms.
    platform::rtc::JanusRooms::Config config;
    config.url = server.url();
    config.adminKey = "wrong";
    // A fresh room number is used so that the refusal cannot come from a room that already exists.
    EXPECT_FALSE(platform::rtc::JanusRooms(config).createRoom(nextRoom(), "pin").ok());
}

TEST_F(JanusCallTest, TwoMembersHearEachOtherThroughTheServer) {
    auto& server = sharedServer();
    const uint64_t room = nextRoom();
    ASSERT_TRUE(done(rooms(server).createRoom(room, "key-1")));
    Member student(server.url(), 1000, 501);
    Member teacher(server.url(), 600, 502);
    ASSERT_EQ(student.join(std::to_string(room), "key-1"), 0);
    ASSERT_EQ(teacher.join(std::to_string(room), "key-1"), 0);
    // Both directions are awaited, because each engine learns of the other on its own and the two
    // events need not come together.
    ASSERT_TRUE(waitFor([&] { return student.recorder->has("user 502") && teacher.recorder->has("user 501"); }, 10));
    EXPECT_EQ(student.recorder->joinedCount, 1);
    EXPECT_EQ(teacher.recorder->joinedCount, 1);
    // Each hears the other's tone, at its frequency and about its level (-9 dBFS sent).
    EXPECT_TRUE(hearsTone(teacher, 1000, 10)) << measure(teacher.heard->tail(0.5)).frequency;
    EXPECT_TRUE(hearsTone(student, 600, 10)) << measure(student.heard->tail(0.5)).frequency;
    const auto figures = measure(teacher.heard->tail(0.5));
    EXPECT_NEAR(figures.levelDb, -9, 3);
    // A clean loopback reports good quality.
    ASSERT_TRUE(waitFor([&] { return !student.recorder->qualities.empty(); }, 5));
    // The figures are those of the scale checked above: 1 for a clean link, 2 for slight loss or
    // jitter, which a busy machine may cause.
    EXPECT_GE(student.recorder->qualities.back(), 1);
    EXPECT_LE(student.recorder->qualities.back(), 2);
    // A muted member sends silence.
    student.engine->muteLocalAudioStream(true);
    // An empty tail would measure -200 dB too, but once the tone checks above have passed Heard
    // holds more than the 0.3 seconds asked for. The level can fall only when the student's tone
    // has been pushed out of that window by silence.
    EXPECT_TRUE(waitFor([&] { return measure(teacher.heard->tail(0.3)).levelDb < -40; }, 5));
    student.engine->muteLocalAudioStream(false);
    EXPECT_TRUE(hearsTone(teacher, 1000, 5));
    // The teacher's engine goes without a leave (the program dropped it): it leaves on its way out, the student
    // hears of it, and nothing was reported lost.
    teacher.engine.reset();
    // The factory hands out the same engine each time it is asked, so it may hold a reference of
    // its own; dropping both makes sure the engine goes.
    teacher.factory.reset();
    EXPECT_TRUE(waitFor([&] { return student.recorder->has("offline 502"); }, 5));
    student.leave();
    EXPECT_FALSE(student.recorder->has("warning lost"));
    EXPECT_FALSE(teacher.recorder->has("warning lost"));
    EXPECT_TRUE(done(rooms(server).destroyRoom(room, "key-1")));
}

// A member holds its own room's key only: with it, another room can be neither edited, forwarded nor destroyed.
TEST_F(JanusCallTest, AMemberOfOneRoomCannotEditOrForwardAnother) {
    auto& server = sharedServer();
    const uint64_t mine = nextRoom();
    const uint64_t other = nextRoom();
    // The list names the members who get a video room. Such a room is separate from the audio
    // room, and videoRoomOf() gives its number from the call's room and the member's id.
    ASSERT_TRUE(done(rooms(server).createRoom(mine, "key-mine", {612})));
    ASSERT_TRUE(done(rooms(server).createRoom(other, "key-other", {611})));
    const uint64_t otherVideo = platform::rtc::JanusRooms::videoRoomOf(other, 611);
    platform::rtc::JanusApi api(server.url());
    auto opened = api.createSession();
    ASSERT_TRUE(opened) << opened.error().message;
    const uint64_t session = opened.value();
    auto attachedVideo = api.attach(session, "janus.plugin.videoroom");
    auto attachedAudio = api.attach(session, "janus.plugin.audiobridge");
    ASSERT_TRUE(attachedVideo && attachedAudio);
    const uint64_t video = attachedVideo.value(), audio = attachedAudio.value();
    // Refused: by the server, or by the plugin in its answer.
    auto refused = [](const platform::rtc::JanusResult<platform::rtc::JanusMessageReply>& reply) {
        // Janus can report a plugin's failure inside a reply that succeeded as a request, so
        // success alone proves nothing: the plugin's own data has to be looked at, and a reply
        // without data counts as refused.
        return !reply || !reply.value().data || platform::rtc::JanusApi::pluginError(*reply.value().data);
    };
    // Each request is aimed at the other call's audio or video room, through the handle of the
    // plugin that runs it. The loop below adds the secret.
    const struct {
        const char* name;
        uint64_t handle;
        nlohmann::json request;
    } attempts[] = {
        {"video edit", video, {{"request", "edit"}, {"room", otherVideo}, {"new_pin", "mine-now"}}},
        {"audio edit", audio, {{"request", "edit"}, {"room", other}, {"new_pin", "mine-now"}}},
        {"forward",
         video,
         {{"request", "rtp_forward"},
          {"room", otherVideo},
          {"publisher_id", 1},
          {"host", "127.0.0.1"},
          {"streams", {{{"mid", "0"}, {"port", 9}}}}}},
        {"audio forward", audio, {{"request", "rtp_forward"}, {"room", other}, {"host", "127.0.0.1"}, {"port", 9}}},
        {"publish",
         video,
         {{"request", "add_remote_publisher"},
          {"room", otherVideo},
          {"id", 77},
          {"streams", {{{"type", "video"}, {"mindex", 0}, {"mid", "0"}, {"codec", "vp8"}}}}}},
        {"destroy", video, {{"request", "destroy"}, {"room", otherVideo}}},
    };
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        auto request = attempt.request;
        // The key of the member's own room stands where the other room's secret belongs.
        request["secret"] = "key-mine";
        EXPECT_TRUE(refused(api.message(session, attempt.handle, request)));
    }
    // The other room is as it was: its members still enter with its key, and it shuts only with it.
    Member member(server.url(), 440, 611);
    ASSERT_EQ(member.join(std::to_string(other), "key-other"), 0);
    // The pin edits tried above would have made "key-other" useless, so a join with it shows that
    // none of them took effect.
    EXPECT_TRUE(waitFor([&] { return member.recorder->joinedCount == 1; }, 10));
    member.leave();
    // Nor its own audio room's pin or mix, whose secret and forwarding the service alone holds.
    const nlohmann::json ownAudio[] = {
        {{"request", "edit"}, {"room", mine}, {"secret", "key-mine"}, {"new_pin", "mine-alone"}},
        {{"request", "rtp_forward"}, {"room", mine}, {"secret", "key-mine"}, {"host", "127.0.0.1"}, {"port", 9}},
        {{"request", "destroy"}, {"room", mine}, {"secret", "key-mine"}},
    };
    // The key that opens the room is sent as its secret and is still refused, because the two
    // differ: audioSecret() gives the service the real one.
    for (const auto& request : ownAudio) {
        EXPECT_TRUE(refused(api.message(session, audio, request))) << request.dump();
    }
    // Even with the room's secret, its mix goes nowhere without the admin key.
    EXPECT_TRUE(refused(api.message(session, audio,
                                    {{"request", "rtp_forward"},
                                     {"room", mine},
                                     {"secret", rooms(server).audioSecret(mine, "key-mine")},
                                     {"host", "127.0.0.1"},
                                     {"port", 9}})));
    // The service finds both rooms on the server, private as they are.
    auto listed = rooms(server).listRooms();
    ASSERT_TRUE(listed) << listed.error();
    const auto& ids = listed.value();
    EXPECT_NE(std::find(ids.begin(), ids.end(), mine), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), other), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), otherVideo), ids.end()) << "a member's video room is no call room";
    EXPECT_TRUE(api.destroySession(session));
    // The member lists given at creation are given again here, as the video rooms exist on the
    // server beside the audio room.
    EXPECT_TRUE(done(rooms(server).destroyRoom(other, "key-other", {611})));
    EXPECT_TRUE(done(rooms(server).destroyRoom(mine, "key-mine", {612})));
}

// The call's key lets a member into its video rooms and no further: publishing, forwarding (the peer's feed to
// anywhere), editing and destroying them are the service's, whose secret it never sees; forwarding takes the admin
// key even with that secret.
TEST_F(JanusCallTest, TheCallsKeyNeitherPublishesForwardsNorEditsItsVideoRooms) {
    auto& server = sharedServer();
    const uint64_t room = nextRoom();
    ASSERT_TRUE(done(rooms(server).createRoom(room, "key", {621, 622})));
    const uint64_t mineVideo = platform::rtc::JanusRooms::videoRoomOf(room, 621);
    const uint64_t peerVideo = platform::rtc::JanusRooms::videoRoomOf(room, 622);
    // The peer publishes through the service, so there is a feed to steal.
    ASSERT_TRUE(rooms(server).publishVideo(room, "key", 622).ok());
    platform::rtc::JanusApi api(server.url());
    auto opened = api.createSession();
    ASSERT_TRUE(opened) << opened.error().message;
    const uint64_t session = opened.value();
    auto attached = api.attach(session, "janus.plugin.videoroom");
    ASSERT_TRUE(attached);
    auto refused = [](const platform::rtc::JanusResult<platform::rtc::JanusMessageReply>& reply) {
        return !reply || !reply.value().data || platform::rtc::JanusApi::pluginError(*reply.value().data);
    };
    const nlohmann::json streams = {{{"type", "video"}, {"mindex", 0}, {"mid", "0"}, {"codec", "vp8"}}};
    // Complete but for the secret, and aimed at the publisher made above, so that it is the lack
    // of rights that decides and not a field left out. It is used again below with the room's real
    // secret.
    const nlohmann::json forward = {{"request", "rtp_forward"}, {"room", peerVideo},
                                    {"publisher_id", 622},      {"host", "127.0.0.1"},
                                    {"host_family", "ipv4"},    {"streams", {{{"mid", "0"}, {"port", 9}}}}};
    const struct {
        const char* name;
        nlohmann::json request;
    } attempts[] = {
        {"forward the peer's feed", forward},
        {"publish", {{"request", "add_remote_publisher"}, {"room", mineVideo}, {"id", 621}, {"streams", streams}}},
        {"remove the peer", {{"request", "remove_remote_publisher"}, {"room", peerVideo}, {"id", 622}}},
        {"edit", {{"request", "edit"}, {"room", mineVideo}, {"new_pin", "mine-alone"}}},
        {"edit the peer's", {{"request", "edit"}, {"room", peerVideo}, {"new_pin", "mine-alone"}}},
        {"list the forwards", {{"request", "listforwarders"}, {"room", peerVideo}}},
        {"destroy", {{"request", "destroy"}, {"room", peerVideo}}},
    };
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        // Each attempt is made twice, with the call's key as the secret and then with no secret
        // field at all. The pin is the right one both times, so the refusals cannot be put down to
        // that.
        for (const char* secret : {"key", ""}) {
            auto request = attempt.request;
            request["pin"] = "key";
            if (*secret)
                request["secret"] = secret;
            EXPECT_TRUE(refused(api.message(session, attached.value(), request))) << request.dump();
        }
    }
    // Forwarding is locked: the room's own secret is not enough without the admin key.
    auto withSecret = forward;
    withSecret["secret"] = rooms(server).videoSecret(room, 622, "key");
    EXPECT_TRUE(refused(api.message(session, attached.value(), withSecret)));
    // Joining as a subscriber is all the key is for.
    auto listed = api.message(session, attached.value(), {{"request", "listparticipants"}, {"room", peerVideo}});
    ASSERT_TRUE(listed && listed.value().data);
    // Listing works without a secret, unlike the attempts above. The one participant is the peer
    // published at the start, which also shows that the attempts to remove it and to destroy its
    // room did nothing.
    EXPECT_EQ(listed.value().data->value("participants", nlohmann::json::array()).size(), 1u);
    EXPECT_TRUE(api.destroySession(session));
    EXPECT_TRUE(done(rooms(server).destroyRoom(room, "key", {621, 622})));
}

// The service forwards a feed to one place at a time: a repeated ask adds no copy, a new port replaces the old,
// and a member who publishes nothing yet has nothing forwarded.
TEST_F(JanusCallTest, TheServiceForwardsAFeedToOnePlaceAtATime) {
    auto& server = sharedServer();
    auto admin = rooms(server);
    const uint64_t room = nextRoom();
    ASSERT_TRUE(done(admin.createRoom(room, "key", {631, 632})));
    auto early = admin.forwardVideo(room, "key", 632, "127.0.0.1", 40000);
    ASSERT_TRUE(early) << early.error();
    // Not an error: the ask succeeds with false, so the caller can tell a peer who has yet to
    // publish from a forward that failed.
    EXPECT_FALSE(early.value());
    ASSERT_TRUE(admin.publishVideo(room, "key", 632).ok());
    // Published again (a member back from a lost connection): still one publisher.
    auto again = admin.publishVideo(room, "key", 632);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again.value().ip, "127.0.0.1");
    EXPECT_GT(again.value().port, 0);
    platform::rtc::JanusApi api(server.url());
    auto session = api.createSession();
    ASSERT_TRUE(session);
    auto handle = api.attach(session.value(), "janus.plugin.videoroom");
    ASSERT_TRUE(handle);
    const uint64_t videoRoom = platform::rtc::JanusRooms::videoRoomOf(room, 632);
    // Asks the server itself where the feed goes, using the room's secret, and returns the ports
    // of all forwards found. When the listing is refused the result is empty, which then fails the
    // comparison below.
    auto forwards = [&] {
        std::vector<int64_t> ports;
        auto listed = api.message(
            session.value(), handle.value(),
            {{"request", "listforwarders"}, {"room", videoRoom}, {"secret", admin.videoSecret(room, 632, "key")}});
        if (listed && listed.value().data)
            for (const auto& publisher : listed.value().data->value("publishers", nlohmann::json::array()))
                for (const auto& forwarder : publisher.value("forwarders", nlohmann::json::array()))
                    ports.push_back(forwarder.value("port", int64_t{0}));
        return ports;
    };
    // The first round sets up 40000. The second must leave one entry and not {40000, 40000}, and
    // the third must leave {40002} alone, which shows that the old forward was stopped and not
    // just joined by a new one.
    for (uint16_t port : {40000, 40000, 40002}) {
        auto forwarded = admin.forwardVideo(room, "key", 632, "127.0.0.1", port);
        ASSERT_TRUE(forwarded) << forwarded.error();
        EXPECT_TRUE(forwarded.value());
        EXPECT_EQ(forwards(), std::vector<int64_t>{port});
    }
    auto listed = api.message(session.value(), handle.value(), {{"request", "listparticipants"}, {"room", videoRoom}});
    ASSERT_TRUE(listed && listed.value().data);
    // The member was published twice above, so a count of one shows that the second publish took
    // the place of the first.
    EXPECT_EQ(listed.value().data->value("participants", nlohmann::json::array()).size(), 1u);
    // Nowhere that is not an IPv4 address, nor to port 0.
    EXPECT_FALSE(admin.forwardVideo(room, "key", 632, "example.com", 40000));
    // The address is a valid one here, so the port alone is the ground for refusing.
    EXPECT_FALSE(admin.forwardVideo(room, "key", 632, "127.0.0.1", 0));
    EXPECT_TRUE(api.destroySession(session.value()));
    EXPECT_TRUE(done(admin.destroyRoom(room, "key", {631, 632})));
}

TEST_F(JanusCallTest, AWrongKeyIsRefusedByTheServer) {
    auto& server = sharedServer();
    const uint64_t room = nextRoom();
    ASSERT_TRUE(done(rooms(server).createRoom(room, "right")));
    Member member(server.url(), 440, 601);
    // The join is accepted at first, since only the server can judge the key; its verdict comes
    // back as an event.
    ASSERT_EQ(member.join(std::to_string(room), "wrong"), 0);
    ASSERT_TRUE(waitFor([&] { return !member.recorder->events.empty(); }, 10));
    // The whole list is compared, so a wrong key must give one error and no warning of a lost
    // connection beside it.
    EXPECT_EQ(member.recorder->events, std::vector<std::string>{"error invalid key"});
    EXPECT_EQ(member.recorder->joinedCount, 0);
    // A room that does not exist is an error of its own.
    ASSERT_EQ(member.join(std::to_string(nextRoom()), "right"), 0);
    ASSERT_TRUE(waitFor([&] { return member.recorder->events.size() > 1; }, 10));
    EXPECT_EQ(member.recorder->events.back(), "error no such channel");
    member.leave();
    // Not a room id at all.
    EXPECT_LT(member.join("12ab", "right"), 0);
    EXPECT_LT(member.join("", "right"), 0);
    EXPECT_TRUE(done(rooms(server).destroyRoom(room, "right")));
}

TEST_F(JanusCallTest, VideoOfEachMemberReachesTheOthersView) {
    auto& server = sharedServer();
    const uint64_t room = nextRoom();
    ASSERT_TRUE(done(rooms(server).createRoom(room, "k", {701, 702})));
    // The second id is the one whose feed this member receives, so the pairs are mirrored: 701
    // gets the video of 702 and the other way round.
    Member a(server.url(), 1000, 701, std::make_shared<ServiceVideo>(server, room, "k", 701, 702));
    Member b(server.url(), 600, 702, std::make_shared<ServiceVideo>(server, room, "k", 702, 701));
    auto viewA = std::make_shared<ui::View>(ui::Rect{0, 0, 160, 120});
    auto viewB = std::make_shared<ui::View>(ui::Rect{0, 0, 160, 120});
    auto ownA = std::make_shared<ui::View>(ui::Rect{0, 0, 80, 60});
    for (auto* member : {&a, &b})
        member->engine->enableVideo();
    const auto fill = ui::ContentsGravity::ResizeAspectFill;
    // The local picture is set up under id 0 and not the member's own id, while the remote views
    // name the peer they show.
    a.engine->setupLocalVideo({0, ui::ViewFrameSink::make(ownA, fill), 1});
    a.engine->setupRemoteVideo({702, ui::ViewFrameSink::make(viewA, fill), 1});
    b.engine->setupRemoteVideo({701, ui::ViewFrameSink::make(viewB, fill), 1});
    ASSERT_EQ(a.join(std::to_string(room), "k"), 0);
    ASSERT_EQ(b.join(std::to_string(room), "k"), 0);
    EXPECT_TRUE(waitFor([&] { return a.recorder->has("frame 702") && b.recorder->has("frame 701"); }, 15));
    // Waited for apart from the frame event, as the picture need not have reached the layer when
    // the event is delivered.
    EXPECT_TRUE(waitFor([&] { return viewA->layer().contents() && viewB->layer().contents(); }, 5));
    EXPECT_TRUE(ownA->layer().contents() != nullptr);
    if (auto picture = viewB->layer().contents()) {
        // The layer holds the frame at 640 by 480 although the view is 160 by 120: the picture is
        // not scaled down on its way there.
        EXPECT_EQ(picture->size().width, 640);
        EXPECT_EQ(picture->size().height, 480);
    }
    // Each publishes in a video room of its own: the server's plain-RTP publishers corrupt its memory when two
    // share a room and one leaves.
    platform::rtc::JanusApi api(server.url());
    auto session = api.createSession();
    ASSERT_TRUE(session);
    auto handle = api.attach(session.value(), "janus.plugin.videoroom");
    ASSERT_TRUE(handle);
    for (int64_t uid : {701, 702}) {
        const auto videoRoom = platform::rtc::JanusRooms::videoRoomOf(room, uid);
        auto listed =
            api.message(session.value(), handle.value(), {{"request", "listparticipants"}, {"room", videoRoom}});
        ASSERT_TRUE(listed && listed.value().data);
        std::vector<int64_t> publishers;
        for (const auto& participant : listed.value().data->value("participants", nlohmann::json::array()))
            publishers.push_back(participant.value("id", int64_t{0}));
        // An exact match, so it fails both when the member is not published and when the peer has
        // ended up in the same room.
        EXPECT_EQ(publishers, std::vector<int64_t>{uid});
    }
    EXPECT_TRUE(api.destroySession(session.value()));
    a.leave();
    b.leave();
    EXPECT_TRUE(done(rooms(server).destroyRoom(room, "k", {701, 702})));
}

// The video waits for the service: refused, it is asked again while the call's sound goes on.
TEST_F(JanusCallTest, VideoTheServiceRefusesIsAskedAgainWhileTheSoundGoesOn) {
    auto& server = sharedServer();
    const uint64_t room = nextRoom();
    ASSERT_TRUE(done(rooms(server).createRoom(room, "k", {711, 712})));
    auto refusing = std::make_shared<ServiceVideo>(server, room, "k", 711, 712);
    // Set before the join, so that the very first ask is already refused.
    refusing->refuse = true;
    Member a(server.url(), 1000, 711, refusing);
    Member b(server.url(), 600, 712, std::make_shared<ServiceVideo>(server, room, "k", 712, 711));
    for (auto* member : {&a, &b})
        member->engine->enableVideo();
    ASSERT_EQ(a.join(std::to_string(room), "k"), 0);
    ASSERT_EQ(b.join(std::to_string(room), "k"), 0);
    // Publish and forward asks share one counter. With two kinds of ask, a count of three means
    // that at least one was made again after its refusal.
    EXPECT_TRUE(waitFor([&] { return refusing->asks >= 3; }, 10));
    EXPECT_TRUE(hearsTone(b, 1000, 10));
    // The other member's feed reaches this one only through this member's own service, which is
    // still refusing to forward it.
    EXPECT_FALSE(a.recorder->has("frame 712"));
    refusing->refuse = false;
    // Neither member has set up a view here: the first-frame event does not depend on one. Both
    // directions hung on the refusing service, which publishes one feed and forwards the other.
    EXPECT_TRUE(waitFor([&] { return a.recorder->has("frame 712") && b.recorder->has("frame 711"); }, 15));
    a.leave();
    b.leave();
    EXPECT_TRUE(done(rooms(server).destroyRoom(room, "k", {711, 712})));
}

// An answer the service sends late, after the member left and joined another room, is dropped.
TEST_F(JanusCallTest, AnAnswerToAnEarlierEntryIsDropped) {
    // Keeps the answers to publish asks instead of giving them, so the test decides when each is
    // given. The mutex is there because the engine asks from its own thread while the test polls
    // held() from the main one.
    struct Holding : platform::rtc::JanusVideoService {
        std::mutex mutex;
        std::vector<std::function<void(platform::Result<Address>)>> answers;
        void publish(uint64_t, std::function<void(platform::Result<Address>)> answer) override {
            std::lock_guard lock(mutex);
            answers.push_back(std::move(answer));
        }
        // Answered at once with false, as for a peer who publishes nothing, so that only the
        // publish answers are left open.
        void forward(uint64_t, uint16_t, std::function<void(platform::Result<bool>)> answer) override { answer(false); }
        size_t held() {
            std::lock_guard lock(mutex);
            return answers.size();
        }
    };
    auto& server = sharedServer();
    const uint64_t room = nextRoom();
    ASSERT_TRUE(done(rooms(server).createRoom(room, "k", {721})));
    auto holding = std::make_shared<Holding>();
    Member a(server.url(), 1000, 721, holding);
    testing_support::TempDir logs;
    const auto log = logs.path() / "engine.log";
    // Which of the answers the engine acted on is not reported as an event; its log is where the
    // test reads it.
    a.engine->setLogFile(log.string());
    a.engine->enableVideo();
    ASSERT_EQ(a.join(std::to_string(room), "k"), 0);
    ASSERT_TRUE(waitFor([&] { return holding->held() == 1; }, 10));
    a.leave();
    // The same room as before, so the room number cannot tell the late answer from the current
    // one; the engine has to know which entry an answer belongs to.
    ASSERT_EQ(a.join(std::to_string(room), "k"), 0);
    ASSERT_TRUE(waitFor([&] { return holding->held() == 2; }, 10));
    // The first entry's answer, then the second's: the engine takes them in order, and only the second.
    holding->answers[0](platform::rtc::JanusVideoService::Address{"127.0.0.1", 9});
    holding->answers[1](platform::rtc::JanusVideoService::Address{"127.0.0.1", 9});
    // Counts how often the phrase stands in the log, searching on from one character past the last
    // hit. A log that cannot be read counts as zero, so polling may begin before it is written.
    auto published = [&] {
        const std::string text = platform::readFile(log).value_or("");
        size_t count = 0;
        for (size_t at = text.find("publishing video"); at != std::string::npos;
             at = text.find("publishing video", at + 1))
            ++count;
        return count;
    };
    ASSERT_TRUE(waitFor([&] { return published() > 0; }, 10));
    // Two would mean that the stale answer had been used as well. As the answers are taken in
    // order, its line would already stand before the one just waited for.
    EXPECT_EQ(published(), 1u);
    a.leave();
    EXPECT_TRUE(done(rooms(server).destroyRoom(room, "k", {721})));
}

// Datagrams from anywhere at a member's port: garbage, RTP-looking packets from a stranger, and a flood of
// 10,000 a second. The call goes on hearing its peer.
TEST_F(JanusCallTest, HostileDatagramsAtTheMemberPortChangeNothing) {
    auto& server = sharedServer();
    const uint64_t room = nextRoom();
    ASSERT_TRUE(done(rooms(server).createRoom(room, "k")));
    Member a(server.url(), 1000, 801);
    Member b(server.url(), 600, 802);
    ASSERT_EQ(a.join(std::to_string(room), "k"), 0);
    ASSERT_EQ(b.join(std::to_string(room), "k"), 0);
    ASSERT_TRUE(hearsTone(b, 1000, 10));
    // The port stays 0 until the engine has reported the one it opened, and a flood sent to port 0
    // would test nothing.
    ASSERT_NE(b.port->load(), 0);
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(b.port->load());
    inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
    // A fixed seed gives the same sequence of sizes and bytes in each run.
    std::mt19937 random(7);
    std::vector<uint8_t> packet(1400);
    const auto start = std::chrono::steady_clock::now();
    int sent = 0;
    // One second of 10,000 packets a second: RTP headers with random payloads, and plain noise.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
        for (int i = 0; i < 100; ++i, ++sent) {
            // Sizes run from 1 to 1400 bytes, so packets too short for an RTP header are among
            // them.
            const size_t size = 1 + random() % packet.size();
            for (auto& byte : packet)
                byte = static_cast<uint8_t>(random());
            // Every second packet, if it has the 12 bytes of a fixed RTP header, gets a first byte
            // that says RTP version 2 with no extras, and payload type 111. Sequence number,
            // timestamp and source stay random, so it looks like RTP from an unknown sender.
            if (sent % 2 == 0 && size >= 12)
                packet[0] = 0x80, packet[1] = 111;
            sendto(fd, packet.data(), size, 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
        }
        // Ten packets are due per millisecond, so the first hundred may take 10 ms and the
        // thousandth is due at 100 ms. Counting from the start and not from the last batch keeps
        // small delays from adding up.
        const auto due = start + std::chrono::milliseconds(sent / 10);
        // Pace the flood; the run loop keeps delivering meanwhile.
        platform::RunLoop::main().runUntil([&] { return std::chrono::steady_clock::now() >= due; }, 1);
    }
    close(fd);
    b.heard->clear();
    // The samples were cleared once the flood had ended, so the tone has to be in sound played
    // since then.
    EXPECT_TRUE(hearsTone(b, 1000, 5));
    EXPECT_FALSE(b.recorder->has("warning lost"));
    a.leave();
    b.leave();
    EXPECT_TRUE(done(rooms(server).destroyRoom(room, "k")));
}

TEST_F(JanusCallTest, AKilledServerIsAWarningThenARejoinOnceItIsBack) {
    // A server of this test's own, because it gets killed, which would end the calls of others on
    // the shared one.
    JanusServer server;
    ASSERT_EQ(server.start(), "");
    const uint64_t room = nextRoom();
    ASSERT_TRUE(done(rooms(server).createRoom(room, "k")));
    Member a(server.url(), 1000, 901);
    Member b(server.url(), 600, 902);
    // The long period keeps both engines trying while the server is down; with a short one they
    // could give up before it is back.
    for (auto* member : {&a, &b})
        member->engine->setParameters("{\"rtc.connection_lost_period\":20000}");
    ASSERT_EQ(a.join(std::to_string(room), "k"), 0);
    ASSERT_EQ(b.join(std::to_string(room), "k"), 0);
    ASSERT_TRUE(hearsTone(b, 1000, 10));
    server.kill();
    EXPECT_TRUE(waitFor([&] { return a.recorder->has("warning lost") && b.recorder->has("warning lost"); }, 8));
    // The members go on using the URL they were built with, so they can come back only if the
    // restarted server answers at the same address.
    ASSERT_EQ(server.start(), "");
    // The rooms were kept in the server's configuration; both members get back in and hear each other again.
    EXPECT_TRUE(waitFor([&] { return a.recorder->has("rejoined 901") && b.recorder->has("rejoined 902"); }, 15));
    // The samples from before the kill would pass the check at once, so they are dropped to make
    // the tone prove the new connection.
    b.heard->clear();
    EXPECT_TRUE(hearsTone(b, 1000, 10));
    EXPECT_FALSE(a.recorder->has("lost"));
    a.leave();
    b.leave();
    EXPECT_TRUE(done(rooms(server).destroyRoom(room, "k")));
    // Killed for good: after the connection-lost period the member is told it is lost, once.
    Member c(server.url(), 1000, 903);
    c.engine->setParameters("{\"rtc.connection_lost_period\":1500}");
    // The room was destroyed above, and its number can be used again after that.
    ASSERT_TRUE(done(rooms(server).createRoom(room, "k")));
    ASSERT_EQ(c.join(std::to_string(room), "k"), 0);
    // The member must be in before the server goes, or this would test a join that fails and not a
    // connection that is lost.
    ASSERT_TRUE(waitFor([&] { return c.recorder->joinedCount == 1; }, 10));
    server.kill();
    EXPECT_TRUE(waitFor([&] { return c.recorder->has("lost"); }, 10));
    // The whole list is compared: one warning, then one loss, with no rejoin and no repeated
    // warning from the retries between them.
    EXPECT_EQ(c.recorder->events, (std::vector<std::string>{"warning lost", "lost"}));
    c.leave();
}

TEST_F(JanusCallTest, AServerAnsweringGarbageEndsInALoss) {
    testing_support::FakeService service;
    // A success reply cut off in the middle: the HTTP exchange works, but the body is not complete
    // JSON, so no session comes of it.
    service.on("/janus", testing_support::FakeReply::text("{\"janus\":\"success\",\"data\":"));
    Member member(service.url("/janus"), 440, 1001);
    member.engine->setParameters("{\"rtc.connection_lost_period\":1000}");
    // The room is a number, so the join is taken up. The bad replies are then treated like a
    // server that is away, with a warning and retries until the lost period ends, and not as a
    // refused join.
    ASSERT_EQ(member.join("123", "k"), 0);
    EXPECT_TRUE(waitFor([&] { return member.recorder->has("lost"); }, 10));
    EXPECT_EQ(member.recorder->events, (std::vector<std::string>{"warning lost", "lost"}));
    // The loss came without an entry, so the join callback must not have run at all.
    EXPECT_EQ(member.recorder->joinedCount, 0);
    member.leave();
}

} // namespace
