// Lives through a real nginx RTMP server (started by the benchmark on a free loopback port with the demo
// service's publish check, as the tests do), publisher and player in this process: publish start to the first
// picture a player shows, glass-to-glass latency of the test pattern's clock (median and p95), and CPU of the
// publisher alone and of one player, in percent of one core, each beside the ffmpeg command line doing the same
// job with the same settings (when `ffmpeg` is on the PATH). Run from the source folder, or with
// MORAVIN_TEST_RESOURCES naming Resources.
#include "support/RtmpServer.h"

#include "DemoStreaming.h"
#include "platform/RunLoop.h"
#include "platform/live/FfmpegLiveEngines.h"
#include "platform/media/AudioRecorder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The one viewer the benchmarks play as; its play key is made with its address.
constexpr int64_t kBenchViewer = 1001;

using namespace platform::live;

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of each of this process's threads, by thread id: /proc/self/task/<tid>/schedstat (nanoseconds on a
// processor), or the clock ticks of its stat where schedstat is missing.
std::map<int, double> threadCpuSeconds() {
    std::map<int, double> threads;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string name = entry.path().filename().string();
        const int tid = std::atoi(name.c_str());
        if (tid <= 0)
            continue;
        double onCpuNs = -1;
        if (std::ifstream in(entry.path() / "schedstat"); in >> onCpuNs) {
            threads[tid] = onCpuNs / 1e9;
            continue;
        }
        std::ifstream in(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The name may hold blanks and parentheses: the fields start after the last ')'.
        const size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::atof(field.c_str());
            if (i == 15)
                stime = std::atof(field.c_str());
        }
        threads[tid] = (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return threads;
}

std::set<int> threadIds() {
    std::set<int> ids;
    for (const auto& [tid, seconds] : threadCpuSeconds())
        ids.insert(tid);
    return ids;
}

// CPU of one window split by whose threads spent it, in percent of one core: the publisher's and the player's
// own threads (those each one started), the rest of the process that lived through the window (the main loop,
// the publish check), and what threads made or ended within the window spent (the whole process's count less
// the threads seen at both ends).
struct CpuSplit {
    double publisher = 0, player = 0, rest = 0, unattributed = 0, process = 0;
};

class CpuWindow {
public:
    void start() {
        threads_ = threadCpuSeconds();
        process_ = cpuSeconds();
        wall_ = steadyNow();
    }
    CpuSplit finish(const std::set<int>& publisher, const std::set<int>& player) const {
        const auto after = threadCpuSeconds();
        const double processSpent = cpuSeconds() - process_;
        const double wall = steadyNow() - wall_;
        CpuSplit split;
        double seen = 0;
        for (const auto& [tid, seconds] : after) {
            auto before = threads_.find(tid);
            if (before == threads_.end())
                continue;
            const double spent = std::max(0.0, seconds - before->second);
            seen += spent;
            (publisher.count(tid) ? split.publisher : player.count(tid) ? split.player : split.rest) += spent;
        }
        split.unattributed = std::max(0.0, processSpent - seen);
        split.process = processSpent;
        for (double* figure : {&split.publisher, &split.player, &split.rest, &split.unattributed, &split.process})
            *figure = *figure / wall * 100;
        return split;
    }

private:
    std::map<int, double> threads_;
    double process_ = 0;
    double wall_ = 0;
};

std::set<int> newSince(const std::set<int>& before) {
    std::set<int> added;
    for (int tid : threadIds())
        if (!before.count(tid))
            added.insert(tid);
    return added;
}

int64_t wallMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// CPU seconds of a whole other process: its threads' schedstat summed, so threads it made and ended between two
// readings are missed the same way as in this process; nothing once it has gone.
std::optional<double> processCpuSeconds(pid_t pid) {
    std::error_code error;
    double total = 0;
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        double onCpuNs = 0;
        if (std::ifstream in(entry.path() / "schedstat"); in >> onCpuNs) {
            total += onCpuNs / 1e9;
            any = true;
        }
    }
    if (error || !any)
        return std::nullopt;
    return total;
}

// One ffmpeg command-line process, its output thrown away and its progress written to a file of its own; killed
// when it goes out of scope.
class FfmpegCli {
public:
    static bool available() {
        const char* path = std::getenv("PATH");
        std::istringstream folders(path ? path : "");
        for (std::string folder; std::getline(folders, folder, ':');)
            if (!folder.empty() && access((std::filesystem::path(folder) / "ffmpeg").c_str(), X_OK) == 0)
                return true;
        return false;
    }

    explicit FfmpegCli(std::vector<std::string> arguments) {
        static int made = 0;
        progress_ = std::filesystem::temp_directory_path() /
                    ("moravin-live-bench-" + std::to_string(getpid()) + "-" + std::to_string(++made) + ".progress");
        std::filesystem::remove(progress_);
        std::vector<std::string> all = {"ffmpeg",    "-hide_banner",     "-nostdin",      "-loglevel", "error",
                                        "-progress", progress_.string(), "-stats_period", "0.2"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "ffmpeg", &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~FfmpegCli() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code error;
        std::filesystem::remove(progress_, error);
    }
    FfmpegCli(const FfmpegCli&) = delete;
    FfmpegCli& operator=(const FfmpegCli&) = delete;

    pid_t pid() const { return pid_; }
    // Pictures it has handled so far, from the last "frame=" of its progress.
    int64_t frames() const {
        std::ifstream in(progress_);
        int64_t last = 0;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("frame=", 0) == 0)
                last = std::atoll(line.c_str() + 6);
        return last;
    }
    // Waits, on the main loop as the application runs it, until it has handled a picture or has gone.
    bool waitForFrames(double realTimeout) const {
        return platform::RunLoop::main().runUntil([this] { return pid_ <= 0 || frames() > 0; }, realTimeout) &&
               frames() > 0;
    }

private:
    pid_t pid_ = -1;
    std::filesystem::path progress_;
};

// What the capture engine publishes with the default stream parameters (640x480 at 15 pictures a second, H.264 at
// 500 kb/s by libx264 veryfast/zerolatency with two threads, no B pictures, a key picture every two seconds, AAC
// mono 44.1 kHz at 64 kb/s), made from ffmpeg's own test source and tone at the stream's rate. Without the
// skin-smoothing filter the engine runs by default, which has no command-line equal: its share is in the engine's
// figure only.
std::vector<std::string> cliPublishArguments(const std::string& url) {
    return {"-re",      "-f",      "lavfi",       "-i",       "testsrc2=size=640x480:rate=15",
            "-re",      "-f",      "lavfi",       "-i",       "sine=frequency=440:sample_rate=44100",
            "-ac",      "1",       "-c:v",        "libx264",  "-preset",
            "veryfast", "-tune",   "zerolatency", "-b:v",     "500k",
            "-maxrate", "500k",    "-bufsize",    "500k",     "-g",
            "30",       "-bf",     "0",           "-threads", "2",
            "-pix_fmt", "yuv420p", "-c:a",        "aac",      "-b:a",
            "64k",      "-f",      "flv",         url};
}

// What the player does with the Null output: decode both streams and turn each picture into BGRA.
std::vector<std::string> cliPlayArguments(const std::string& url) {
    return {"-i", url, "-vf", "format=bgra", "-f", "null", "-"};
}

// CPU of a process over a window, in percent of one core; negative when it went before the window ended.
class ProcessWindow {
public:
    explicit ProcessWindow(pid_t pid) : pid_(pid), start_(processCpuSeconds(pid).value_or(-1)), wall_(steadyNow()) {}
    double finishPercent() const {
        const auto end = processCpuSeconds(pid_);
        if (!end || start_ < 0)
            return -1;
        return (*end - start_) / (steadyNow() - wall_) * 100;
    }

private:
    pid_t pid_;
    double start_;
    double wall_;
};

struct Streaming {
    testing_support::RtmpServer server;
    std::shared_ptr<demo::DemoLiveStream> stream;
    std::unique_ptr<demo::DemoPublishCheck> check;

    static Streaming& shared() {
        static Streaming s;
        return s;
    }

private:
    Streaming() {
        if (!std::getenv("MORAVIN_TEST_RESOURCES"))
            setenv("MORAVIN_TEST_RESOURCES", (std::filesystem::current_path() / "Resources").c_str(), 0);
        stream = std::make_shared<demo::DemoLiveStream>(demo::DemoLiveStreamConfig{"127.0.0.1", server.port(), "live"});
        check = std::make_unique<demo::DemoPublishCheck>(stream);
        const std::string failure = check->start() ? server.start(check->url()) : "the publish check cannot listen";
        if (!failure.empty()) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            std::abort();
        }
    }
};

class Events final : public LiveCaptureEvents, public LivePlayerEvents {
public:
    std::atomic<bool> started{false}, finished{false}, firstFrame{false}, released{false};
    std::atomic<double> firstFrameAt{0};
    void liveCaptureDidStart() override { started = true; }
    void liveCaptureDidFinish() override { finished = true; }
    void liveCaptureBadNetwork() override {}
    void livePlayerPrepared() override {}
    void livePlayerLoadStateChanged(LivePlayerLoadState) override {}
    void livePlayerPlaybackStateChanged(LivePlaybackState) override {}
    void livePlayerHardwareDecoderOpened() override {}
    void livePlayerFirstVideoFrameShown() override {
        firstFrameAt = steadyNow();
        firstFrame = true;
    }
    void livePlayerFinished(LivePlayerFinishReason, LiveErrorRef) override {}
    void livePlayerReleaseFinished() override { released = true; }
};

// The main run loop as the application runs it (asleep between events), for that long.
void runFor(double seconds) {
    auto& loop = platform::RunLoop::main();
    loop.dispatchAfter(seconds, [&loop] { loop.stop(); });
    loop.run();
}

FfmpegCaptureOptions toneOptions() {
    FfmpegCaptureOptions options;
    options.audioInput = [] { return std::make_unique<platform::ToneAudioInput>(440); };
    return options;
}

struct Latencies {
    std::mutex mutex;
    std::vector<double> millis;
};

FfmpegPlayerOptions measuringPlayer(const std::shared_ptr<Latencies>& latencies) {
    FfmpegPlayerOptions options;
    options.output = FfmpegPlayerOptions::Output::Null;
    options.onFrame = [latencies](const uint8_t* bgra, int width, int height) {
        constexpr int64_t kWrap = int64_t{1} << 40;
        if (auto sent = patternClockMillis(bgra, width, height, width * 4)) {
            std::lock_guard lock(latencies->mutex);
            latencies->millis.push_back(static_cast<double>(((wallMillis() - *sent) % kWrap + kWrap) % kWrap));
        }
    };
    return options;
}

int64_t nextLive() {
    static int64_t live = 1000;
    return ++live;
}

void BM_PublishStartToFirstPicture(benchmark::State& state) {
    platform::RunLoop::resetMain(std::make_shared<platform::SystemClock>());
    auto& streaming = Streaming::shared();
    FfmpegLiveCaptureEngine captures(toneOptions());
    auto latencies = std::make_shared<Latencies>();
    FfmpegLivePlayerEngine players(measuringPlayer(latencies));
    std::vector<double> delays;
    for (auto _ : state) {
        const int64_t live = nextLive();
        auto events = std::make_shared<Events>();
        auto capture = captures.makeCapture(streaming.stream->publishUrl(live), LiveStreamParameters{});
        capture->setEventReceiver(events);
        const double start = steadyNow();
        LiveErrorRef error;
        capture->startLiveStream(error);
        platform::RunLoop::main().runUntil([&] { return events->started.load(); }, 10);
        // The viewer asks as soon as the room says the anchor is on the air.
        auto viewer = std::make_shared<Events>();
        auto player = players.makePlayer(streaming.stream->playUrl(live, kBenchViewer));
        player->setEventReceiver(viewer, kLivePlayerEventAll);
        player->setBuffering(LivePlayerBuffering::Smooth);
        player->setShouldAutoplay(true);
        player->prepareToPlay();
        platform::RunLoop::main().runUntil([&] { return viewer->firstFrame.load(); }, 10);
        const double delay = viewer->firstFrame ? viewer->firstFrameAt - start : 10;
        delays.push_back(delay);
        state.SetIterationTime(delay);
        player->shutdown();
        capture->stopLiveStream();
        platform::RunLoop::main().runUntil([&] { return events->finished && viewer->released; }, 10);
    }
    std::sort(delays.begin(), delays.end());
    state.counters["median_ms"] = delays[delays.size() / 2] * 1000;
    state.counters["max_ms"] = delays.back() * 1000;
}
BENCHMARK(BM_PublishStartToFirstPicture)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// CPU while publishing alone, then with one player besides, each counted on its own threads (a thread belongs to
// the one whose start made it); and the pattern clock's latency while both run.
void BM_PublisherAndPlayerCpu(benchmark::State& state) {
    platform::RunLoop::resetMain(std::make_shared<platform::SystemClock>());
    auto& streaming = Streaming::shared();
    const double seconds = 10;
    for (auto _ : state) {
        const int64_t live = nextLive();
        FfmpegLiveCaptureEngine captures(toneOptions());
        auto latencies = std::make_shared<Latencies>();
        FfmpegLivePlayerEngine players(measuringPlayer(latencies));
        auto events = std::make_shared<Events>();
        const std::set<int> beforePublisher = threadIds();
        auto capture = captures.makeCapture(streaming.stream->publishUrl(live), LiveStreamParameters{});
        capture->setEventReceiver(events);
        LiveErrorRef error;
        capture->startLiveStream(error);
        platform::RunLoop::main().runUntil([&] { return events->started.load(); }, 10);
        runFor(1);
        const std::set<int> publisherThreads = newSince(beforePublisher);
        CpuWindow window;
        window.start();
        runFor(seconds);
        const CpuSplit alone = window.finish(publisherThreads, {});

        const std::set<int> beforePlayer = threadIds();
        auto viewer = std::make_shared<Events>();
        auto player = players.makePlayer(streaming.stream->playUrl(live, kBenchViewer));
        player->setEventReceiver(viewer, kLivePlayerEventAll);
        player->setBuffering(LivePlayerBuffering::Smooth);
        player->setShouldAutoplay(true);
        player->prepareToPlay();
        platform::RunLoop::main().runUntil([&] { return viewer->firstFrame.load(); }, 10);
        runFor(1);
        const std::set<int> playerThreads = newSince(beforePlayer);
        {
            std::lock_guard lock(latencies->mutex);
            latencies->millis.clear();
        }
        window.start();
        runFor(seconds);
        const CpuSplit both = window.finish(publisherThreads, playerThreads);
        state.SetIterationTime(seconds);
        state.counters["publisher_alone_cpu_pct"] = alone.publisher;
        state.counters["publisher_cpu_pct"] = both.publisher;
        state.counters["player_cpu_pct"] = both.player;
        state.counters["main_and_service_cpu_pct"] = both.rest;
        state.counters["unattributed_cpu_pct"] = both.unattributed;
        state.counters["process_cpu_pct"] = both.process;
        state.counters["publisher_threads"] = static_cast<double>(publisherThreads.size());
        state.counters["player_threads"] = static_cast<double>(playerThreads.size());
        {
            std::lock_guard lock(latencies->mutex);
            auto& m = latencies->millis;
            std::sort(m.begin(), m.end());
            state.counters["pictures_shown"] = static_cast<double>(m.size());
            state.counters["latency_median_ms"] = m.empty() ? -1 : m[m.size() / 2];
            state.counters["latency_p95_ms"] = m.empty() ? -1 : m[m.size() * 95 / 100];
        }
        player->shutdown();
        capture->stopLiveStream();
        platform::RunLoop::main().runUntil([&] { return events->finished && viewer->released; }, 10);

        // The same two jobs by the ffmpeg command line, on a live of its own, windows of the same length.
        if (!FfmpegCli::available()) {
            state.SetLabel("no ffmpeg on the PATH: no command-line figures");
            continue;
        }
        const int64_t cliLive = nextLive();
        FfmpegCli publisher(cliPublishArguments(streaming.stream->publishUrl(cliLive)));
        double cliPublisherAlone = -1, cliPublisher = -1, cliPlayer = -1;
        // A viewer starts at a key picture: up to two seconds besides the connection.
        if (publisher.waitForFrames(20)) {
            runFor(1);
            ProcessWindow publisherAlone(publisher.pid());
            runFor(seconds);
            cliPublisherAlone = publisherAlone.finishPercent();
            FfmpegCli cliViewer(cliPlayArguments(streaming.stream->playUrl(cliLive, kBenchViewer)));
            if (cliViewer.waitForFrames(20)) {
                runFor(1);
                ProcessWindow publisherBoth(publisher.pid()), playerBoth(cliViewer.pid());
                runFor(seconds);
                cliPublisher = publisherBoth.finishPercent();
                cliPlayer = playerBoth.finishPercent();
            }
        }
        state.counters["cli_publisher_alone_cpu_pct"] = cliPublisherAlone;
        state.counters["cli_publisher_cpu_pct"] = cliPublisher;
        state.counters["cli_player_cpu_pct"] = cliPlayer;
        state.counters["publisher_vs_cli"] = cliPublisher > 0 ? both.publisher / cliPublisher : -1;
        state.counters["player_vs_cli"] = cliPlayer > 0 ? both.player / cliPlayer : -1;
    }
}
BENCHMARK(BM_PublisherAndPlayerCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
