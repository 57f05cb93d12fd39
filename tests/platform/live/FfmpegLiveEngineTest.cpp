/*
 * Runs live capture and playback end to end over real sockets. A generated tone and a drawn
 * picture go through the capture to an RTMP server, and a player or a plain libavformat probe
 * reads the stream back. Events from the capture and the player land in a recorder guarded by a
 * mutex, while the test body turns the main run loop until the wanted event is there or a time
 * limit passes. Further tests put the player and the capture against a scripted socket peer,
 * refuse unusable addresses, and check the publish rule without a network.
 */
#include "support/PlatformTest.h"
#include "support/RtmpServer.h"

#include "DemoStreaming.h"
#include "platform/RunLoop.h"
#include "platform/live/FfmpegLiveEngines.h"
#include "platform/media/AudioRecorder.h"

#include "ui/View.h"
#include "ui/ViewFrameSink.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace platform::live;
using testing_support::RtmpServer;

// What one capture or player told, from whichever thread.
class Heard final : public LiveCaptureEvents, public LivePlayerEvents {
public:
    void liveCaptureDidStart() override { add("started"); }
    void liveCaptureDidFinish() override { add("finished"); }
    void liveCaptureBadNetwork() override { add("bad network"); }
    void livePlayerPrepared() override { add("prepared"); }
    // The state itself is dropped, so a test can tell that the load state changed but not to what.
    void livePlayerLoadStateChanged(LivePlayerLoadState) override { add("load state"); }
    void livePlayerPlaybackStateChanged(LivePlaybackState) override {}
    void livePlayerHardwareDecoderOpened() override {}
    void livePlayerFirstVideoFrameShown() override { add("first frame"); }
    // The error's details are stored first and the event is added last, so a test that sees
    // "ended" or "failed" can already read them. The inner block releases the mutex before add,
    // which locks the same non-recursive mutex and would otherwise deadlock.
    void livePlayerFinished(LivePlayerFinishReason reason, LiveErrorRef error) override {
        {
            std::lock_guard lock(mutex_);
            // A finish without an error is kept as code 0, the same value as before anything
            // finished, so the event list is what tells the two apart.
            finishError_ = error ? error->code : 0;
            if (error)
                finishMessage_ = error->message;
        }
        // A reason other than Ended is recorded as "failed".
        add(reason == LivePlayerFinishReason::Ended ? "ended" : "failed");
    }
    void livePlayerReleaseFinished() override { add("release finished"); }
    // The code is kept before the event is told, so whoever waits for the event reads its code.
    void error(const LiveErrorRef& e) {
        {
            std::lock_guard lock(mutex_);
            errorCode_ = e ? e->code : 0;
        }
        add("error");
    }

    // Counts exact matches over the whole history. Events are not removed, so a second run on the
    // same recorder has to be recognised by its count and not by has.
    size_t count(const std::string& event) const {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        for (const auto& e : events_)
            n += e == event;
        return n;
    }
    bool has(const std::string& event) const { return count(event) > 0; }
    // Hands out a copy made under the lock, so a test can print it while other threads go on
    // adding events.
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    int errorCode() const {
        std::lock_guard lock(mutex_);
        return errorCode_;
    }
    int finishError() const {
        std::lock_guard lock(mutex_);
        return finishError_;
    }
    std::string finishMessage() const {
        std::lock_guard lock(mutex_);
        return finishMessage_;
    }

private:
    // The single place where the list grows. It takes the mutex itself, so a caller must not hold
    // it.
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    // Mutable, so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    int errorCode_ = 0;
    int finishError_ = 0;
    std::string finishMessage_;
};

FfmpegCaptureOptions toneCapture() {
    FfmpegCaptureOptions options;
    // A generated tone stands in for a microphone, and each call of the factory makes a new input.
    options.audioInput = [] { return std::make_unique<platform::ToneAudioInput>(440); };
    // The pattern, whose clock the tests read back, even where a camera is plugged in.
    options.videoSource = [] { return nullptr; };
    return options;
}

class FfmpegLiveEngineTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // A real server runs in real time.
        platform::RunLoop::resetMain(std::make_shared<platform::SystemClock>());
    }
    // Turns the main loop while waiting, so work queued on that loop can run. The result tells
    // whether the condition was met, and the limit is in seconds.
    bool waitFor(const std::function<bool()>& done, double seconds) {
        return platform::RunLoop::main().runUntil(done, seconds);
    }
    void pause(double seconds) {
        const auto due = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        waitFor([&] { return std::chrono::steady_clock::now() >= due; }, seconds + 1);
    }
    // Makes a capture that reports to the given recorder, wired up before it is returned so that
    // nothing told after a start is missed. A refused address gives null, which callers have to
    // check. The handler's lambda shares ownership of the recorder, which therefore lives as long
    // as the handler does.
    std::shared_ptr<LiveCapture> capture(const std::string& url, const std::shared_ptr<Heard>& heard) {
        auto made = captureEngine.makeCapture(url, LiveStreamParameters{});
        if (made) {
            made->setEventReceiver(heard);
            made->setErrorHandler([heard](LiveErrorRef error) { heard->error(error); });
        }
        return made;
    }

    FfmpegLiveCaptureEngine captureEngine{toneCapture()};
};

// Opens the address as a plain viewer would and describes its streams as text. Video is put before
// audio whatever their order in the container, so the result can be compared with a fixed string.
// An empty result means that the open or the stream analysis failed, or that no audio or video was
// found; the error text is set just for a failed open.
std::string probeStreams(const std::string& url, std::string& error) {
    AVFormatContext* format = nullptr;
    AVDictionary* options = nullptr;
    // Both options are in microseconds, so 10000000 is ten seconds.
    av_dict_set(&options, "rw_timeout", "10000000", 0);
    // A viewer's pictures begin at the next key frame, which a loaded machine may make late.
    av_dict_set(&options, "analyzeduration", "10000000", 0);
    int code = avformat_open_input(&format, url.c_str(), nullptr, &options);
    // The open call leaves the entries it did not use in the dictionary, so it is freed here,
    // before the branch, for success and failure alike.
    av_dict_free(&options);
    // A failed avformat_open_input has already freed the context, so there is nothing to close on
    // this path.
    if (code < 0) {
        error = "open failed";
        return {};
    }
    code = avformat_find_stream_info(format, nullptr);
    std::string video, audio;
    // A failed analysis skips the loop through its condition and still reaches the close below.
    for (unsigned i = 0; code >= 0 && i < format->nb_streams; ++i) {
        const AVStream* s = format->streams[i];
        const AVCodecParameters* p = s->codecpar;
        // Adding 0.5 before the cast rounds the rate to the nearest whole number: 14.99 becomes
        // 15, where a bare cast would give 14.
        if (p->codec_type == AVMEDIA_TYPE_VIDEO)
            video += std::string("video ") + avcodec_get_name(p->codec_id) + " " + std::to_string(p->width) + "x" +
                     std::to_string(p->height) + " " +
                     std::to_string(static_cast<int>(av_q2d(s->avg_frame_rate) + 0.5)) + " fps;";
        else if (p->codec_type == AVMEDIA_TYPE_AUDIO)
            audio += std::string("audio ") + avcodec_get_name(p->codec_id) + " " + std::to_string(p->sample_rate) +
                     " Hz " + std::to_string(p->ch_layout.nb_channels) + " ch;";
    }
    avformat_close_input(&format);
    return video + audio;
}

class LiveServerTest : public FfmpegLiveEngineTest {
protected:
    // The order matters: the stream needs the server's port, the check needs the stream, and the
    // server is started with the check's address. A fatal assertion here keeps the test body from
    // running.
    void SetUp() override {
        FfmpegLiveEngineTest::SetUp();
        // The addresses name the server's port, and the server asks the check that knows their keys.
        server = std::make_unique<RtmpServer>(sharing);
        stream = std::make_shared<demo::DemoLiveStream>(
            demo::DemoLiveStreamConfig{"127.0.0.1", server->port(), server->application()});
        check = std::make_unique<demo::DemoPublishCheck>(stream);
        ASSERT_TRUE(check->start());
        // The start returns a text that is empty on success and otherwise tells what went wrong.
        const std::string failure = server->start(check->url());
        ASSERT_TRUE(failure.empty()) << failure;
    }
    // The server goes before the check it asks, and both go before the base fixture is taken down.
    void TearDown() override {
        server.reset();
        check.reset();
        FfmpegLiveEngineTest::TearDown();
    }

    // The run's server, unless the test kills it.
    RtmpServer::Sharing sharing = RtmpServer::Sharing::RunsIfAny;
    std::unique_ptr<RtmpServer> server;
    std::shared_ptr<demo::DemoLiveStream> stream;
    std::unique_ptr<demo::DemoPublishCheck> check;
};

// For tests that kill the server, which must not be one that other tests share.
class LiveOwnServerTest : public LiveServerTest {
protected:
    // Set in the constructor because SetUp, which runs after construction, passes the value to the
    // server.
    LiveOwnServerTest() { sharing = RtmpServer::Sharing::Own; }
};

// Uses the system clock because the result is compared with the wall clock carried in the picture;
// a steady clock counts from another starting point.
int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One long scenario on live 7: publish, probe, refused viewers, a player, a refused second
// publisher, stop, and a second publish. The later steps depend on the earlier ones, as the first
// publisher has to stay up until it is stopped near the end.
TEST_F(LiveServerTest, PublishesThePatternToTheServerAndAPlayerReceivesIt) {
    auto anchor = std::make_shared<Heard>();
    auto preview = ui::View::create();
    auto publisher = capture(stream->publishUrl(7), anchor);
    ASSERT_TRUE(publisher);
    publisher->startPreview(ui::ViewFrameSink::make(preview, ui::ContentsGravity::ResizeAspectFill));
    LiveErrorRef error;
    ASSERT_TRUE(publisher->startLiveStream(error)) << (error ? error->message : "");
    // A second start on a running capture is refused at once, through the return value and the
    // error argument, not through a later event.
    LiveErrorRef busy;
    EXPECT_FALSE(publisher->startLiveStream(busy));
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->code, kLiveErrorBusy);
    // Waiting for either outcome lets a failure end the wait early; the next assertion then tells
    // which one it was.
    ASSERT_TRUE(waitFor([&] { return anchor->has("started") || anchor->has("error"); }, 10));
    ASSERT_TRUE(anchor->has("started")) << anchor->errorCode();
    EXPECT_TRUE(waitFor([&] { return preview->layer().contents() != nullptr; }, 2))
        << "the preview draws into its view";

    // What the server hands a viewer.
    std::string probeError;
    const std::string streams = probeStreams(stream->playUrl(7, 1), probeError);
    EXPECT_EQ(streams, "video h264 640x480 15 fps;audio aac 44100 Hz 1 ch;") << probeError;
    // The server plays the stream to no one without that viewer's key for that live: no key, the key of another
    // viewer, a viewer's key for another live, the anchor's publish key, a key withdrawn.
    const std::string mine = stream->playUrl(7, 1);
    // The text "?key=" is five characters long, so adding 5 to its position leaves just the key.
    const std::string publishKey = stream->publishUrl(7).substr(stream->publishUrl(7).find("?key=") + 5);
    const std::string otherLive = stream->playUrl(8, 1);
    stream->playUrl(7, 3);
    // Viewer 3's address is taken while its key is valid and the key is then revoked, so the probe
    // below presents a key that was once handed out.
    const std::string withdrawn = stream->playUrl(7, 3);
    stream->revokePlay(7, 3);
    for (const std::string& refused :
         {stream->streamUrl(7), stream->streamUrl(7) + "?viewer=2" + mine.substr(mine.find("&key=")),
          stream->streamUrl(7) + "?viewer=1" + otherLive.substr(otherLive.find("&key=")),
          stream->streamUrl(7) + "?viewer=1&key=" + publishKey, withdrawn}) {
        std::string refusal;
        EXPECT_EQ(probeStreams(refused, refusal), "") << refused;
    }

    // Stays at -1 until a clock has been read from a picture, which the check for at least 0
    // relies on. Both values are atomic because the frame callback may run on another thread. They
    // are declared before the engine and the player, so they outlive what holds references to
    // them.
    std::atomic<int64_t> latest{-1};
    std::atomic<int> pictures{0};
    FfmpegPlayerOptions playerOptions;
    playerOptions.output = FfmpegPlayerOptions::Output::Null;
    playerOptions.onFrame = [&](const uint8_t* bgra, int width, int height) {
        ++pictures;
        // The pattern carries the low 40 bits of the wall clock.
        constexpr int64_t kWrap = int64_t{1} << 40;
        // The subtraction is taken modulo 2^40 because the picture holds just the low bits. If the
        // clock reads 2^40 + 50 and the picture says 30, the difference 2^40 + 20 comes down to 20
        // ms. The remainder of a negative number is negative in C++, so kWrap is added and the
        // remainder taken again to keep the result from 0 to kWrap - 1.
        if (auto sent = patternClockMillis(bgra, width, height, width * 4))
            latest = ((nowMillis() - *sent) % kWrap + kWrap) % kWrap;
    };
    FfmpegLivePlayerEngine playerEngine(playerOptions);
    auto viewer = std::make_shared<Heard>();
    auto player = playerEngine.makePlayer(stream->playUrl(7, 2));
    ASSERT_TRUE(player);
    auto shown = ui::View::create();
    // The sink, the receiver and the options are set before prepareToPlay, so the first events and
    // the first picture have somewhere to go.
    player->setVideoSink(ui::ViewFrameSink::make(shown, ui::ContentsGravity::ResizeAspectFill));
    player->setEventReceiver(viewer, kLivePlayerEventAll);
    player->setBuffering(LivePlayerBuffering::Smooth);
    player->setShouldAutoplay(true);
    player->prepareToPlay();
    ASSERT_TRUE(waitFor([&] { return viewer->has("first frame") || viewer->has("failed"); }, 10)) << "no picture";
    ASSERT_TRUE(viewer->has("first frame")) << testing::PrintToString(viewer->events()) << viewer->finishMessage();
    EXPECT_TRUE(viewer->has("prepared"));
    // The picture went to the sink before the event was told: it is in the view at the loop's next turn.
    EXPECT_TRUE(waitFor([&] { return shown->layer().contents() != nullptr; }, 5));

    // A second publisher with a key of its own making is turned away by the server; the first one goes on.
    auto intruder = std::make_shared<Heard>();
    auto second = capture(stream->streamUrl(7) + "?key=0123456789abcdef0123456789abcdef", intruder);
    ASSERT_TRUE(second);
    LiveErrorRef secondError;
    // The start succeeds here even though the server will refuse the key: the connection is made
    // afterwards, and its failure arrives as an error event.
    ASSERT_TRUE(second->startLiveStream(secondError));
    ASSERT_TRUE(waitFor([&] { return intruder->has("error") || intruder->has("started"); }, 15));
    EXPECT_FALSE(intruder->has("started"));
    EXPECT_EQ(intruder->errorCode(), kLiveErrorConnect);
    // A capture that failed to connect still has to answer a stop with its finished event.
    second->stopLiveStream();
    EXPECT_TRUE(waitFor([&] { return intruder->has("finished"); }, 5));
    second.reset();

    // The viewer keeps receiving pictures, however slowly a loaded machine decodes them.
    EXPECT_TRUE(waitFor([&] { return pictures.load() > 1; }, 30)) << pictures.load();
    EXPECT_GE(latest.load(), 0) << "the pattern's clock is read back from the pictures";
    // The delay from drawing a picture to decoding it has to stay under three seconds.
    EXPECT_LT(latest.load(), 3000);
    EXPECT_FALSE(anchor->has("error"));

    // The anchor stops: its finished event, and the viewer's playback ends with the stream.
    publisher->stopLiveStream();
    EXPECT_TRUE(waitFor([&] { return anchor->has("finished"); }, 10));
    EXPECT_TRUE(waitFor([&] { return viewer->has("ended") || viewer->has("failed"); }, 15));
    player->shutdown();
    EXPECT_TRUE(waitFor([&] { return viewer->has("release finished"); }, 10));
    // Checked after the shutdown, so a repeat of either event during the whole playback would show
    // up in the count.
    EXPECT_EQ(viewer->count("first frame"), 1u);
    EXPECT_EQ(viewer->count("release finished"), 1u);

    // From stopped, a start publishes again.
    LiveErrorRef again;
    ASSERT_TRUE(publisher->startLiveStream(again));
    // The first run's "started" is still in the list, so the second one is recognised by a count
    // of 2.
    EXPECT_TRUE(waitFor([&] { return anchor->count("started") == 2; }, 10));
    publisher->stopLiveStream();
    EXPECT_TRUE(waitFor([&] { return anchor->count("finished") == 2; }, 10));
}

// Both ends are running when the server dies. Each has to report it within its limit and still
// finish an ordinary stop or shutdown.
TEST_F(LiveOwnServerTest, AServerThatDiesMidPublishEndsInErrorsNotACrash) {
    auto anchor = std::make_shared<Heard>();
    auto publisher = capture(stream->publishUrl(8), anchor);
    ASSERT_TRUE(publisher);
    LiveErrorRef error;
    ASSERT_TRUE(publisher->startLiveStream(error));
    ASSERT_TRUE(waitFor([&] { return anchor->has("started"); }, 10));
    FfmpegPlayerOptions playerOptions;
    playerOptions.output = FfmpegPlayerOptions::Output::Null;
    // Three seconds without data end the playback, well inside the ten-second wait for the viewer
    // further down.
    playerOptions.stallTimeoutSeconds = 3;
    FfmpegLivePlayerEngine playerEngine(playerOptions);
    auto viewer = std::make_shared<Heard>();
    auto player = playerEngine.makePlayer(stream->playUrl(8, 1));
    player->setEventReceiver(viewer, kLivePlayerEventAll);
    player->setBuffering(LivePlayerBuffering::Smooth);
    player->setShouldAutoplay(true);
    player->prepareToPlay();
    ASSERT_TRUE(waitFor([&] { return viewer->has("first frame"); }, 10))
        << testing::PrintToString(viewer->events()) << viewer->finishMessage();

    server->kill();
    // Either event will do, since the capture may notice the loss as a failed connection or as a
    // bad network.
    EXPECT_TRUE(waitFor([&] { return anchor->has("error") || anchor->has("bad network"); }, 20));
    EXPECT_TRUE(waitFor([&] { return viewer->has("failed") || viewer->has("ended"); }, 10));
    publisher->stopLiveStream();
    EXPECT_TRUE(waitFor([&] { return anchor->has("finished"); }, 15));
    player->shutdown();
    EXPECT_TRUE(waitFor([&] { return viewer->has("release finished"); }, 10));
}

// A peer that answers with what it likes, once, on a loopback port.
class HostilePeer {
public:
    // Sends `reply` to the first connection, then holds it open for `hold` seconds (or until the peer is dropped).
    HostilePeer(std::string reply, double hold) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in the address is still zero, so the system picks a free one, and getsockname
        // below reads back which.
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 4);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // The socket is already listening when the thread starts, so a client can connect as soon
        // as the constructor returns, even before accept is reached.
        thread_ = std::thread([this, reply = std::move(reply), hold] {
            const int client = accept(fd_, nullptr, nullptr);
            // The destructor's shutdown of the listening socket also ends up here when no client
            // ever came.
            if (client < 0)
                return;
            char buffer[4096];
            // 200000 microseconds, or 0.2 seconds: the client's first bytes are read if they come,
            // but a client that sends nothing does not hold up the reply.
            timeval wait{0, 200000};
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            (void)!recv(client, buffer, sizeof buffer, 0);
            size_t sent = 0;
            // One send may take just part of the reply, so the loop goes on from what was sent.
            // MSG_NOSIGNAL turns a connection closed by the client into an error result instead of
            // a SIGPIPE that would end the test process.
            while (sent < reply.size()) {
                const ssize_t n = send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(hold);
            // A hold of 0 closes the connection straight after the reply. A longer hold looks at
            // the flag every 20 ms, so dropping a peer with a 30-second hold does not take 30
            // seconds.
            while (!done_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            close(client);
        });
    }
    // The flag ends a hold in progress and the shutdown wakes a thread still waiting in accept.
    // The join comes last because the thread uses this object's members.
    ~HostilePeer() {
        done_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// A xorshift generator with a fixed seed, so each run sends the same bytes and a failure can be
// repeated. The state must not start at zero, as shifts and exclusive-ors would keep it there.
std::string garbage(size_t size) {
    std::string bytes(size, '\0');
    uint32_t x = 2463534242u;
    for (auto& b : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<char>(x);
    }
    return bytes;
}

// The length is given because the text holds zero bytes, at the first of which a string built from
// a plain literal would stop.
std::string flvHeader() {
    return std::string("FLV\x01\x05\x00\x00\x00\x09\x00\x00\x00\x00", 13);
}

// Each reply has to end the playback without a picture, and the release has to finish afterwards.
// Failed and ended are both accepted; what counts is that the player stops within eight seconds.
TEST_F(FfmpegLiveEngineTest, HostileStreamsEndInAnErrorWithinBounds) {
    const std::string http = "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nConnection: close\r\n\r\n";
    // A video tag that claims 16 MB and a picture of 65535 × 65535 in its metadata, then nothing.
    std::string absurd = flvHeader();
    absurd += std::string("\x09\xff\xff\xff\x00\x00\x00\x00\x00\x00\x00\x17\x00", 13);
    struct Case {
        const char* name;
        const char* scheme;
        std::string reply;
        double hold;
    };
    // Cases with a hold of 0 end by the peer closing the connection. Those with 30 stay open
    // beyond the eight-second wait, so there the player's own timeouts have to end the playback.
    const Case cases[] = {
        {"rtmp garbage", "rtmp", garbage(8192), 0},
        {"http garbage", "http", http + garbage(65536), 0},
        {"a tag cut off mid-frame", "http", http + absurd, 0},
        {"a server that says nothing", "rtmp", "", 30},
        {"an FLV header and then silence", "http", http + flvHeader(), 30},
    };
    FfmpegPlayerOptions options;
    options.output = FfmpegPlayerOptions::Output::Null;
    // Opening and stalling may take two seconds each, so even one after the other they come to
    // four, half of the wait below.
    options.openTimeoutSeconds = 2;
    options.stallTimeoutSeconds = 2;
    FfmpegLivePlayerEngine engine(options);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer for each case, since a peer serves a single connection. It is declared before
        // the player and so is destroyed after it.
        HostilePeer peer(c.reply, c.hold);
        auto heard = std::make_shared<Heard>();
        auto player =
            engine.makePlayer(std::string(c.scheme) + "://127.0.0.1:" + std::to_string(peer.port()) + "/live/x");
        ASSERT_TRUE(player);
        player->setEventReceiver(heard, kLivePlayerEventAll);
        player->setBuffering(LivePlayerBuffering::Smooth);
        player->setShouldAutoplay(true);
        player->prepareToPlay();
        EXPECT_TRUE(waitFor([&] { return heard->has("failed") || heard->has("ended"); }, 8));
        EXPECT_FALSE(heard->has("first frame"));
        player->shutdown();
        EXPECT_TRUE(waitFor([&] { return heard->has("release finished"); }, 8));
    }
}

// Refusal shows as a null result from the factory, with no events. The lists cover local files,
// nested protocols, an empty address and a line break inside an otherwise usable RTMP address.
TEST_F(FfmpegLiveEngineTest, AddressesOutsideTheLiveSchemesMakeNothing) {
    FfmpegLivePlayerEngine players;
    for (const char* url : {"file:///etc/passwd", "", "concat:a|b", "rtmp://127.0.0.1/live/x\nkey", "subfile:x"})
        EXPECT_FALSE(players.makePlayer(url)) << url;
    // The capture refuses HTTP, which the player accepts in the test above: a stream is published
    // over RTMP.
    for (const char* url : {"http://127.0.0.1/live/x.flv", "file:///tmp/out.flv", ""})
        EXPECT_FALSE(captureEngine.makeCapture(url, LiveStreamParameters{})) << url;
}

TEST_F(FfmpegLiveEngineTest, TheUnreachableServerIsAnErrorAndTheStopStillFinishes) {
    auto anchor = std::make_shared<Heard>();
    // A peer that hangs up before the handshake.
    HostilePeer closed("", 0);
    const uint16_t port = closed.port();
    auto publisher = capture("rtmp://127.0.0.1:" + std::to_string(port) + "/live/live_1?key=x", anchor);
    ASSERT_TRUE(publisher);
    LiveErrorRef error;
    // Succeeds although the peer will hang up, because the connection is tried after the call
    // returns.
    ASSERT_TRUE(publisher->startLiveStream(error));
    EXPECT_TRUE(waitFor([&] { return anchor->has("error"); }, 15));
    EXPECT_EQ(anchor->errorCode(), kLiveErrorConnect);
    publisher->stopLiveStream();
    EXPECT_TRUE(waitFor([&] { return anchor->has("finished"); }, 5));
    // The finished event answers the stop and does not imply that the stream had ever started.
    EXPECT_FALSE(anchor->has("started"));
}

// Covers pictures that carry no clock: an all-zero one, a much smaller one and a null pointer each
// give an empty result and not a time of zero. The small picture reads from the start of the
// larger buffer.
TEST(PatternClock, ReadsBackWhatWasDrawnAndNothingFromOtherPictures) {
    std::vector<uint8_t> blank(640 * 480 * 4, 0);
    EXPECT_FALSE(patternClockMillis(blank.data(), 640, 480, 640 * 4));
    EXPECT_FALSE(patternClockMillis(blank.data(), 64, 48, 64 * 4));
    EXPECT_FALSE(patternClockMillis(nullptr, 640, 480, 640 * 4));
}

// Asks the rule directly with a call, a name and a key, so no server or socket is involved. Of the
// cases, just the exact match of all three gets 200.
TEST(DemoPublishCheck, OnlyTheKeyHandedOutForThatLivePublishes) {
    demo::DemoLiveStream stream({"127.0.0.1", 1935, "live"});
    const std::string push = stream.publishUrl(7);
    const std::string key = push.substr(push.find("?key=") + 5);
    // Hands out live 8 as well, so its case below is refused for the wrong key and not because the
    // live is unknown.
    stream.publishUrl(8);
    struct Case {
        const char* call;
        std::string name, key;
        int status;
    };
    // The second case swaps the last character for "a", or for "b" if it already is "a", so the
    // key is sure to differ. The doubled key shows that a correct beginning is not enough. The
    // name given with length 7 has a zero byte after "live_7", so a comparison that stopped at
    // that byte would wrongly let it through.
    const Case cases[] = {
        {"publish", "live_7", key, 200},
        {"publish", "live_7", key.substr(0, key.size() - 1) + (key.back() == 'a' ? "b" : "a"), 403},
        {"publish", "live_7", "", 403},
        {"publish", "live_8", key, 403}, // another live's stream
        {"publish", "live_9", key, 403}, // a live that was never handed out
        {"play", "live_7", key, 403},
        {"publish", "live_7", key + key, 403},
        {"publish", std::string("live_7\0", 7), key, 403},
    };
    for (const Case& c : cases)
        EXPECT_EQ(demo::DemoPublishCheck::status(stream, c.call, c.name, c.key), c.status) << c.call << " " << c.name;
}

} // namespace
