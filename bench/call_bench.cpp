// Calls through a real Janus (started by the benchmark on a free loopback port, as the tests do), two engines in
// this process: join to first remote sound, mouth-to-ear latency of tone bursts (p95 of 50), CPU per member for
// audio and for audio with video, and resident memory over a long call (MORAVIN_BENCH_CALL_SECONDS, default 60;
// 600 for the ten-minute figure). The CPU figures are set beside the same elements and settings run bare, as
// gst-launch-1.0 would run them, in turns within the same run. Each member's engine is given a video service, as the
// application's is: without one no member's video reaches the media server. Run from the source folder, or with
// MORAVIN_TEST_RESOURCES naming Resources.
#include "support/JanusServer.h"

#include "platform/RunLoop.h"
#include "platform/media/AudioRecorder.h"
#include "platform/rtc/JanusRooms.h"
#include "platform/rtc/JanusRtcEngine.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using platform::rtc::JanusEngineOptions;

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024;
    return 0;
}

testing_support::JanusServer& server() {
    if (!std::getenv("MORAVIN_TEST_RESOURCES"))
        setenv("MORAVIN_TEST_RESOURCES", (std::filesystem::current_path() / "Resources").c_str(), 0);
    static testing_support::JanusServer janus;
    static const std::string failure = janus.start();
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        std::abort();
    }
    return janus;
}

uint64_t nextRoom() {
    static uint64_t room = static_cast<uint64_t>(getpid()) * 1000;
    return ++room;
}

// Silence with 100 ms bursts of 1 kHz every 300 ms; notes the steady time each burst was "spoken".
struct Spoken {
    std::mutex mutex;
    std::vector<double> times;
};

class BurstInput final : public platform::AudioInput {
public:
    explicit BurstInput(std::shared_ptr<Spoken> spoken) : spoken_(std::move(spoken)) {}
    bool start(const platform::AudioFormat& format, std::string&) override {
        rate_ = format.sampleRate;
        return true;
    }
    void take(double elapsed, std::vector<int16_t>& out) override {
        if (origin_ == 0)
            origin_ = steadyNow() - elapsed;
        const auto due = static_cast<int64_t>(elapsed * rate_);
        const int64_t period = rate_ * 3 / 10, length = rate_ / 10;
        for (; given_ < due; ++given_) {
            const int64_t within = given_ % period;
            if (within == 0) {
                std::lock_guard lock(spoken_->mutex);
                spoken_->times.push_back(origin_ + static_cast<double>(given_) / rate_);
            }
            out.push_back(within < length ? static_cast<int16_t>(16000 * std::sin(2 * M_PI * 1000 * given_ / rate_))
                                          : int16_t{0});
        }
    }

private:
    std::shared_ptr<Spoken> spoken_; // outlives the input, which the engine drops at its leave
    int rate_ = 48000;
    int64_t given_ = 0;
    double origin_ = 0;
};

// Notes when sound starts after silence: the arrival of the first loud piece after at least 50 ms of quiet.
struct OnsetDetector {
    std::mutex mutex;
    std::vector<double> onsets;
    double quietSince = 0;
    bool loud = false;
    double firstSound = 0;
    void add(const int16_t* samples, size_t count) {
        int peak = 0;
        for (size_t i = 0; i < count; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        const double now = steadyNow();
        std::lock_guard lock(mutex);
        if (peak > 3000) {
            if (firstSound == 0)
                firstSound = now;
            if (!loud && now - quietSince > 0.05)
                onsets.push_back(now);
            loud = true;
        } else {
            if (loud)
                quietSince = now;
            loud = false;
        }
    }
};

// What the service does for a member with the call's video, as the demo service does behind its video paths: it
// publishes the member's video in the member's own room and forwards it only the peer's, with the rooms' secrets
// and the admin key that the engine never holds. The engine asks it through its options, as the application's does.
class ServiceVideo final : public platform::rtc::JanusVideoService {
public:
    ServiceVideo(uint64_t room, int64_t member, int64_t peer) : room_(room), member_(member), peer_(peer) {}
    void publish(uint64_t room, std::function<void(platform::Result<Address>)> answer) override {
        if (room != room_)
            return answer(platform::failure("not this member's call"));
        auto published = rooms().publishVideo(room, "pin", member_);
        if (!published)
            return answer(platform::failure(published.error()));
        answer(Address{published.value().ip, published.value().port});
    }
    void forward(uint64_t room, uint16_t port, std::function<void(platform::Result<bool>)> answer) override {
        if (room != room_)
            return answer(platform::failure("not this member's call"));
        auto forwarded = rooms().forwardVideo(room, "pin", peer_, "127.0.0.1", port);
        answer(forwarded ? platform::Result<bool>(forwarded.value()) : platform::failure(forwarded.error()));
    }

private:
    static platform::rtc::JanusRooms rooms() {
        platform::rtc::JanusRooms::Config config;
        config.url = server().url();
        config.adminKey = server().adminKey();
        return platform::rtc::JanusRooms(config);
    }
    uint64_t room_;
    int64_t member_;
    int64_t peer_;
};

struct Member {
    std::unique_ptr<platform::rtc::JanusRtcEngineFactory> factory;
    std::shared_ptr<platform::rtc::RtcEngine> engine;
    std::shared_ptr<std::atomic<int>> joined = std::make_shared<std::atomic<int>>(0);

    std::shared_ptr<std::atomic<uint16_t>> port = std::make_shared<std::atomic<uint16_t>>(0);

    Member(std::function<std::unique_ptr<platform::AudioInput>()> input,
           std::function<void(const int16_t*, size_t)> played,
           std::shared_ptr<platform::rtc::JanusVideoService> video = nullptr) {
        JanusEngineOptions options;
        options.serverUrl = server().url();
        options.output = JanusEngineOptions::Output::NullSink;
        options.camera = JanusEngineOptions::Camera::TestPattern;
        options.audioInput = std::move(input);
        options.playedAudio = std::move(played);
        options.audioPortOpened = [port = port](uint16_t value) { *port = value; };
        options.videoService = std::move(video);
        factory = std::make_unique<platform::rtc::JanusRtcEngineFactory>(options);
        engine = factory->sharedEngine();
    }
    void join(uint64_t room, int64_t uid) {
        engine->joinChannel("pin", std::to_string(room), "bench", uid,
                            [joined = joined](const std::string&, int64_t) { ++*joined; });
    }
};

// The call room with the video rooms of its two members (uids 1 and 2): a member publishes in its own.
uint64_t makeRoom() {
    platform::rtc::JanusRooms::Config config;
    config.url = server().url();
    config.adminKey = server().adminKey();
    const uint64_t room = nextRoom();
    if (!platform::rtc::JanusRooms(config).createRoom(room, "pin", {1, 2}))
        std::abort();
    return room;
}

// What a member received over a measured call: sound (on a media thread) and the peer's first picture (on the
// main loop). A call that carried nothing would measure an idle engine.
class Received final : public platform::rtc::RtcEngineEvents {
public:
    std::atomic<int64_t> soundPieces{0};
    int firstFrames = 0;

    void rtcEngineWarning(platform::rtc::RtcWarning) override {}
    void rtcEngineError(platform::rtc::RtcError) override {}
    void rtcEngineConnectionLost() override {}
    void rtcEngineUserJoined(int64_t) override {}
    void rtcEngineRejoined(int64_t) override {}
    void rtcEngineNetworkQuality(int) override {}
    void rtcEngineFirstRemoteVideoFrame(int64_t) override { ++firstFrames; }
};

std::function<void(const int16_t*, size_t)> countSound(const std::shared_ptr<Received>& received) {
    return [received](const int16_t* samples, size_t count) {
        if (std::any_of(samples, samples + count, [](int16_t s) { return std::abs(s) > 3000; }))
            ++received->soundPieces;
    };
}

// The main run loop as the application runs it (asleep between events), for that long.
void runFor(double seconds) {
    auto& loop = platform::RunLoop::main();
    loop.dispatchAfter(seconds, [&loop] { loop.stop(); });
    loop.run();
}

void BM_JoinToFirstRemoteAudio(benchmark::State& state) {
    platform::RunLoop::resetMain(std::make_shared<platform::SystemClock>());
    std::vector<double> delays;
    for (auto _ : state) {
        const uint64_t room = makeRoom();
        Member speaker([] { return std::make_unique<platform::ToneAudioInput>(1000, 0.5); }, {});
        auto ear = std::make_shared<OnsetDetector>();
        Member listener([] { return std::make_unique<platform::ToneAudioInput>(600, 0); },
                        [ear](const int16_t* s, size_t n) { ear->add(s, n); });
        speaker.join(room, 1);
        platform::RunLoop::main().runUntil([&] { return speaker.joined->load() == 1; }, 10);
        const double start = steadyNow();
        listener.join(room, 2);
        platform::RunLoop::main().runUntil(
            [&] {
                std::lock_guard lock(ear->mutex);
                return ear->firstSound > 0;
            },
            10);
        const double delay = ear->firstSound > 0 ? ear->firstSound - start : 10;
        delays.push_back(delay);
        state.SetIterationTime(delay);
        speaker.engine->leaveChannel({});
        listener.engine->leaveChannel({});
    }
    std::sort(delays.begin(), delays.end());
    state.counters["median_ms"] = delays[delays.size() / 2] * 1000;
    state.counters["max_ms"] = delays.back() * 1000;
}
BENCHMARK(BM_JoinToFirstRemoteAudio)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_MouthToEar(benchmark::State& state) {
    platform::RunLoop::resetMain(std::make_shared<platform::SystemClock>());
    for (auto _ : state) {
        const uint64_t room = makeRoom();
        auto spoken = std::make_shared<Spoken>();
        Member speaker([spoken] { return std::make_unique<BurstInput>(spoken); }, {});
        auto ear = std::make_shared<OnsetDetector>();
        Member listener([] { return std::make_unique<platform::ToneAudioInput>(600, 0); },
                        [ear](const int16_t* s, size_t n) { ear->add(s, n); });
        speaker.join(room, 1);
        listener.join(room, 2);
        // Past the first bursts, while the jitter buffers settle, then 50 more.
        runFor(2 + 50 * 0.3 + 1);
        speaker.engine->leaveChannel({});
        listener.engine->leaveChannel({});
        std::vector<double> latencies;
        const auto& times = spoken->times;
        for (double onset : ear->onsets) {
            // The burst spoken last before it was heard.
            auto it = std::upper_bound(times.begin(), times.end(), onset);
            if (it != times.begin() && onset > 2 + times.front())
                latencies.push_back(onset - *(it - 1));
        }
        if (latencies.size() > 50)
            latencies.resize(50);
        std::sort(latencies.begin(), latencies.end());
        if (latencies.empty()) {
            state.SkipWithError("no burst was heard");
            break;
        }
        state.counters["bursts"] = static_cast<double>(latencies.size());
        state.counters["p50_ms"] = latencies[latencies.size() / 2] * 1000;
        state.counters["p95_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)] * 1000;
        state.SetIterationTime(latencies[latencies.size() / 2]);
    }
}
BENCHMARK(BM_MouthToEar)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// One member's media with none of our code, as gst-launch-1.0 would run it: the elements and settings of the
// engine's pipelines, its sound (and pictures) sent over loopback UDP to its own receiving half.
std::string barePipeline(bool video, uint16_t audioPort, uint16_t videoPort) {
    std::string text = "audiotestsrc is-live=true wave=sine freq=1000 volume=0.5 samplesperbuffer=960 "
                       "! audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved "
                       "! opusenc bitrate=32000 frame-size=20 audio-type=voice complexity=3 ! rtpopuspay pt=111 "
                       "! udpsink host=127.0.0.1 port=" +
                       std::to_string(audioPort) +
                       " sync=false async=false "
                       "udpsrc address=127.0.0.1 port=" +
                       std::to_string(audioPort) +
                       " caps=\"application/x-rtp,media=audio,clock-rate=48000,encoding-name=OPUS,payload=111\" "
                       "! rtpjitterbuffer latency=40 drop-on-latency=true ! rtpopusdepay ! opusdec plc=true "
                       "! audio/x-raw,format=S16LE,rate=48000,channels=1 ! fakesink name=heard sync=false async=false ";
    if (video)
        text += "videotestsrc is-live=true pattern=ball "
                "! video/x-raw,format=BGRA,width=640,height=480,framerate=15/1 ! tee name=t "
                "t. ! queue max-size-buffers=2 leaky=downstream ! videoconvert "
                "! vp8enc deadline=1 cpu-used=8 target-bitrate=600000 keyframe-max-dist=30 "
                "error-resilient=partitions lag-in-frames=0 ! rtpvp8pay pt=96 mtu=1200 "
                "! udpsink host=127.0.0.1 port=" +
                std::to_string(videoPort) +
                " sync=false async=false "
                "t. ! queue max-size-buffers=1 leaky=downstream ! fakesink sync=false async=false "
                "udpsrc address=127.0.0.1 port=" +
                std::to_string(videoPort) +
                " caps=\"application/x-rtp,media=video,clock-rate=90000,encoding-name=VP8,payload=96\" "
                "! rtpjitterbuffer latency=80 drop-on-latency=true ! rtpvp8depay ! vp8dec ! videoconvert "
                "! video/x-raw,format=BGRA ! fakesink name=seen sync=false async=false";
    return text;
}

uint16_t freeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

bool sinkGotSomething(GstElement* pipeline, const char* name) {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), name);
    if (!sink)
        return false;
    GstSample* sample = nullptr;
    g_object_get(sink, "last-sample", &sample, nullptr);
    gst_object_unref(sink);
    if (!sample)
        return false;
    gst_sample_unref(sample);
    return true;
}

// CPU per member, in percent of one core, of two bare members for that long; a negative figure when the
// pipelines carried nothing.
double bareCost(bool video, double seconds) {
    gst_init(nullptr, nullptr);
    std::vector<GstElement*> members;
    for (int i = 0; i < 2; ++i) {
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(barePipeline(video, freeUdpPort(), freeUdpPort()).c_str(), &error);
        if (error || !pipeline) {
            std::fprintf(stderr, "bare pipeline: %s\n", error ? error->message : "not built");
            std::abort();
        }
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        members.push_back(pipeline);
    }
    runFor(1);
    const double cpu = cpuSeconds(), wall = steadyNow();
    runFor(seconds);
    const double perMember = (cpuSeconds() - cpu) / (steadyNow() - wall) / 2 * 100;
    bool carried = true;
    for (GstElement* pipeline : members) {
        carried = carried && sinkGotSomething(pipeline, "heard") && (!video || sinkGotSomething(pipeline, "seen"));
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
    return carried ? perMember : -1;
}

// CPU of this process (both members, no server) over a call, per member, in percent of one core; carried is
// false when a member heard nothing, or saw no picture of a video call.
struct CallCost {
    double perMember = 0;
    double rssStart = 0, rssEnd = 0, rssPeak = 0;
    double wall = 0;
    bool carried = false;
};

CallCost ourCost(bool video, double seconds) {
    CallCost cost;
    const uint64_t room = makeRoom();
    auto heardByA = std::make_shared<Received>(), heardByB = std::make_shared<Received>();
    Member a([] { return std::make_unique<platform::ToneAudioInput>(1000, 0.5); }, countSound(heardByA),
             std::make_shared<ServiceVideo>(room, 1, 2));
    Member b([] { return std::make_unique<platform::ToneAudioInput>(600, 0.5); }, countSound(heardByB),
             std::make_shared<ServiceVideo>(room, 2, 1));
    a.engine->setEventReceiver(heardByA, "pin");
    b.engine->setEventReceiver(heardByB, "pin");
    if (video) {
        a.engine->enableVideo();
        b.engine->enableVideo();
    }
    a.join(room, 1);
    b.join(room, 2);
    runFor(3);
    const int64_t heardBefore = heardByA->soundPieces + heardByB->soundPieces;
    const double cpu = cpuSeconds(), wall = steadyNow();
    cost.rssStart = cost.rssPeak = residentMegabytes();
    for (double done = 0; done < seconds; done += 10) {
        runFor(std::min(10.0, seconds - done));
        cost.rssPeak = std::max(cost.rssPeak, residentMegabytes());
    }
    cost.wall = steadyNow() - wall;
    cost.perMember = (cpuSeconds() - cpu) / cost.wall / 2 * 100;
    cost.rssEnd = residentMegabytes();
    // Both heard the other during the measured time, and each saw the other's picture.
    cost.carried = heardByA->soundPieces > 0 && heardByB->soundPieces > 0 &&
                   heardByA->soundPieces + heardByB->soundPieces > heardBefore &&
                   (!video || (heardByA->firstFrames > 0 && heardByB->firstFrames > 0));
    a.engine->leaveChannel({});
    b.engine->leaveChannel({});
    return cost;
}

// Ours and the bare pipelines in turns, twice each, so a change in the machine's load falls on both alike.
void callCost(benchmark::State& state, bool video) {
    platform::RunLoop::resetMain(std::make_shared<platform::SystemClock>());
    for (auto _ : state) {
        double ours = 0, bare = 0, wall = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const CallCost cost = ourCost(video, 10);
            if (!cost.carried) {
                state.SkipWithError(video ? "our call carried no sound or no pictures" : "our call carried no sound");
                return;
            }
            ours += cost.perMember / 2;
            wall += cost.wall;
            const double bareTurn = bareCost(video, 10);
            if (bareTurn < 0) {
                state.SkipWithError("the bare pipelines carried nothing");
                return;
            }
            bare += bareTurn / 2;
        }
        state.counters["cpu_pct_per_member"] = ours;
        state.counters["bare_cpu_pct_per_member"] = bare;
        state.counters["vs_bare"] = ours / bare;
        state.SetIterationTime(wall);
    }
}

void BM_AudioCallCpu(benchmark::State& state) {
    callCost(state, false);
}
BENCHMARK(BM_AudioCallCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_AudioVideoCallCpu(benchmark::State& state) {
    callCost(state, true);
}
BENCHMARK(BM_AudioVideoCallCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_LongCallMemory(benchmark::State& state) {
    platform::RunLoop::resetMain(std::make_shared<platform::SystemClock>());
    const char* seconds = std::getenv("MORAVIN_BENCH_CALL_SECONDS");
    for (auto _ : state) {
        const CallCost cost = ourCost(true, seconds ? std::max(10.0, std::atof(seconds)) : 60);
        if (!cost.carried) {
            state.SkipWithError("the call carried no sound or no pictures");
            return;
        }
        state.counters["cpu_pct_per_member"] = cost.perMember;
        state.counters["rss_start_mb"] = cost.rssStart;
        state.counters["rss_end_mb"] = cost.rssEnd;
        state.counters["rss_peak_mb"] = cost.rssPeak;
        state.SetIterationTime(cost.wall);
    }
}
BENCHMARK(BM_LongCallMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// 10,000 datagrams a second for 10 s at a member's port from a stranger (half of them RTP-looking); the call goes
// on. Reported: the listener's CPU share while flooded, and whether the tone was still heard afterwards.
void BM_FloodAtMemberPort(benchmark::State& state) {
    platform::RunLoop::resetMain(std::make_shared<platform::SystemClock>());
    for (auto _ : state) {
        const uint64_t room = makeRoom();
        Member speaker([] { return std::make_unique<platform::ToneAudioInput>(1000, 0.5); }, {});
        auto ear = std::make_shared<OnsetDetector>();
        Member listener([] { return std::make_unique<platform::ToneAudioInput>(600, 0); },
                        [ear](const int16_t* s, size_t n) { ear->add(s, n); });
        speaker.join(room, 1);
        listener.join(room, 2);
        runFor(2);
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(listener.port->load());
        inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
        std::vector<uint8_t> packet(1200, 0x5a);
        const double cpu = cpuSeconds(), start = steadyNow();
        int sent = 0;
        auto& loop = platform::RunLoop::main();
        while (steadyNow() - start < 10) {
            for (int i = 0; i < 100; ++i, ++sent) {
                packet[0] = sent % 2 ? 0x80 : 0x00;
                packet[1] = 111;
                packet[3] = static_cast<uint8_t>(sent);
                sendto(fd, packet.data(), 40 + sent % 1000, 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
            }
            const double due = start + sent / 10000.0;
            loop.dispatchAfter(std::max(0.0, due - steadyNow()), [&loop] { loop.stop(); });
            loop.run();
        }
        close(fd);
        const double wall = steadyNow() - start;
        state.counters["sent_per_s"] = sent / wall;
        state.counters["cpu_pct_process"] = (cpuSeconds() - cpu) / wall * 100;
        {
            std::lock_guard lock(ear->mutex);
            ear->firstSound = 0;
        }
        runFor(1.5);
        std::lock_guard lock(ear->mutex);
        state.counters["heard_after"] = ear->firstSound > 0 ? 1 : 0;
        state.SetIterationTime(wall);
    }
}
BENCHMARK(BM_FloodAtMemberPort)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
