// From the student's send to the row on the teacher's screen, on loopback against the demo service: the teacher
// program runs headless with Lily's chat with the student open, its walk waiting for each message in turn and
// marking the moment it shows; this process sends as the student and times each message from the send to the
// mark. The median and the slowest of fifty are reported as counters.
#include "DemoAccounts.h"
#include "DemoService.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountService.h"

#include "platform/Reachability.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/net/HttpClient.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// One value goes to the service's options, this process's settings and the teacher program's
// environment, so all three hold the same salt.
constexpr char kSalt[] = "Bn5kW8qRz2Lp7Xv4Tc9m";
// Sets both how many messages the walk waits for and how many iterations are registered. An
// iteration beyond the walk's last message would find no mark and end in the error after its wait.
constexpr int kMessages = 50;

// Starts signed out, with mid 0 and no token. The benchmark keeps its own pointer to the installed
// object and fills it in from the login reply, so later requests find the student signed in.
class BenchAccount : public QBAccountService {
public:
    int64_t mid() const override { return midValue; }
    std::optional<std::string> name() const override { return std::nullopt; }
    std::optional<std::string> token() const override { return tokenValue; }
    bool isUserSignIn() const override { return midValue != 0; }

    int64_t midValue = 0;
    std::optional<std::string> tokenValue;
};

// Turns the callback request into a blocking call by running the main loop until either callback
// fires or ten seconds pass. A failure and a timeout both come back as nothing.
std::optional<json> post(const std::string& suffix, const json& parameters) {
    std::optional<json> reply;
    bool done = false;
    MVHttpRequest::postWithSuffix(
        suffix, parameters,
        [&](const json& data, const std::optional<std::string>&) {
            reply = data;
            done = true;
        },
        [&](const QBError&) { done = true; });
    platform::RunLoop::main().runUntil([&] { return done; }, 10);
    return reply;
}

// The walk and the sender both take the message's words from here; the walk's wait finds the row
// only while the two agree.
std::string text(int i) {
    return "Screen bench message " + std::to_string(i);
}

// Lily signs in, opens her conversation with the student from the messages tab and marks "ready"; then waits for
// each message and marks it as it shows.
std::string teacherWalk() {
    json steps = json::array({
        {{"wait", 20}, {"for", {{"text", "登录"}, {"class", "Button"}}}},
        {{"tap", {{"text", "登录"}, {"class", "Button"}}}},
        {{"wait", 20}, {"for", "请输入手机号"}},
        {{"type", demo::DemoAccounts::kDemoTeacherPhone}, {"into", "请输入手机号"}},
        {{"type", demo::DemoAccounts::kDemoPassword}, {"into", "请输入密码"}},
        {{"tap", {{"text", "登录"}, {"class", "Button"}}}},
        {{"wait", 30}, {"for", {{"class", "TabBar"}}}},
        {{"tab", 1}},
        {{"wait", 30}, {"for", "演示学生"}},
        {{"tap", "演示学生"}},
        {{"wait", 20}, {"for", {{"class", "QBLInputTextView"}}}},
        {{"mark", "ready"}},
    });
    // Counts from 1, as the sender does by raising its counter before use. For i = 1 the walk
    // waits for "Screen bench message 1", then marks "seen-1"; fifty messages add 100 steps to the
    // twelve above.
    for (int i = 1; i <= kMessages; ++i) {
        steps.push_back({{"wait", 30}, {"for", text(i)}});
        steps.push_back({{"mark", "seen-" + std::to_string(i)}});
    }
    return steps.dump();
}

// When the file the walk marks with appears, looked for every millisecond or so while this side's replies are
// taken; nothing when the program ended or the seconds passed first.
std::optional<Clock::time_point> waitForFile(const std::filesystem::path& path, double seconds, pid_t program) {
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto there = [&] {
        // With an error code, a path that can't be looked at counts as not there yet instead of
        // throwing.
        std::error_code error;
        return std::filesystem::exists(path, error);
    };
    while (Clock::now() < deadline) {
        // Looked for before the program's end is checked, so a mark already written counts even if
        // the program has since exited.
        if (there())
            return Clock::now();
        // WNOHANG gives 0 while the program runs and its pid once, when it is reaped. A crash
        // therefore ends the wait at once instead of using up the seconds.
        if (waitpid(program, nullptr, WNOHANG) == program)
            return std::nullopt;
        // Serves the main loop for up to a millisecond between looks, so the time returned can
        // trail the mark by about that much.
        platform::RunLoop::main().runUntil(there, 0.001);
    }
    return std::nullopt;
}

void BM_SendToTheTeachersScreen(benchmark::State& state) {
    spdlog::set_level(spdlog::level::warn);
    const auto root = std::filesystem::temp_directory_path() / "moravin-chat-screen-bench";
    // A "seen-1" left by an earlier run would be taken for this run's mark at once.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "teacher");
    platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
    auto account = std::make_shared<BenchAccount>();
    QBAccountService::install(account);

    demo::DemoServiceOptions options;
    options.stateDir = root / "service";
    options.fixturesDir = MORAVIN_DEMO_FIXTURES_DIR;
    options.salt = kSalt;
    demo::DemoService service(options);
    auto& settings = platform::Settings::shared();
    settings.set("sign_salt", kSalt);
    // The port is known only once the service is constructed, so these settings come after it and
    // before the first request.
    settings.set("api_host", "127.0.0.1:" + std::to_string(service.apiPort()));
    settings.set("api_scheme", "https");
    platform::HttpClient::shared()->setCaFile(service.caFile());

    auto signedIn =
        post("account/login", {{"phone", demo::DemoAccounts::kDemoPhone},
                               {"area", demo::DemoAccounts::kDemoArea},
                               {"cate", 1},
                               {"pw", demo::DemoAccounts::passwordHashOf(demo::DemoAccounts::kDemoPassword)}});
    if (!signedIn) {
        state.SkipWithError("the student did not sign in");
        return;
    }
    account->midValue = signedIn->value("mid", int64_t{0});
    account->tokenValue = signedIn->value("token", std::string());

    const auto walk = root / "teacher.json";
    // The stream is a temporary, closed at the end of this statement, so the whole walk is on disk
    // before the fork.
    std::ofstream(walk) << teacherWalk();
    const auto out = root / "teacher" / "out";
    const std::string host = "127.0.0.1:" + std::to_string(service.apiPort());
    const std::string ca = service.caFile().string();
    pid_t program = fork();
    if (program == 0) {
        // The setting outlives the exec, so the teacher program gets SIGTERM if this process dies
        // before reaching stop().
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (!freopen((root / "teacher.log").c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout))
            _exit(126);
        for (auto [name, value] : {std::pair<const char*, std::string>{"MORAVIN_SETTING_API_HOST", host},
                                   {"MORAVIN_SETTING_WEB_HOST", host},
                                   {"MORAVIN_SETTING_PUSH_HOST", "127.0.0.1"},
                                   {"MORAVIN_SETTING_API_SCHEME", "https"},
                                   {"MORAVIN_SETTING_WEB_SCHEME", "https"},
                                   {"MORAVIN_SETTING_API_CA_FILE", ca},
                                   {"MORAVIN_SETTING_PUSH_CA_FILE", ca},
                                   {"MORAVIN_SETTING_SIGN_SALT", kSalt},
                                   {"no_proxy", "127.0.0.1,localhost"}})
            setenv(name, value.c_str(), 1);
        // The final 0 keeps a MORAVIN_RESOURCES already set by the caller; the variables above are
        // overwritten.
        setenv("MORAVIN_RESOURCES", MORAVIN_APP_RESOURCES, 0);
        execl(MORAVIN_APP_TEACHER, MORAVIN_APP_TEACHER, "--headless", "--walk", walk.c_str(), "--out", out.c_str(),
              "--sandbox", (root / "teacher" / "sandbox").c_str(), static_cast<char*>(nullptr));
        // Reached only when the exec fails. _exit skips the exit handlers and buffered output
        // copied from the parent, which sees the child end and stops waiting for "ready".
        _exit(127);
    }
    // Signals only a child that is still running. If waitForFile has already reaped it, waitpid
    // gives -1 and the old pid is left alone.
    auto stop = [&] {
        if (program > 0 && waitpid(program, nullptr, WNOHANG) == 0) {
            kill(program, SIGTERM);
            waitpid(program, nullptr, 0);
        }
    };
    // A failed fork gives -1 and is caught first, since waitpid would read -1 as any child.
    if (program <= 0 || !waitForFile(out / "ready", 120, program)) {
        stop();
        state.SkipWithError("the teacher program did not open the chat (see teacher.log)");
        return;
    }

    std::vector<double> latencies;
    // Raised before each send, so no two messages share a localid.
    int64_t localId = 1950000000000;
    int i = 0;
    for (auto _ : state) {
        ++i;
        const auto start = Clock::now();
        bool sent = false;
        MVHttpRequest::postWithSuffix(
            "im/sinchat",
            {{"touser", demo::DemoAccounts::kDemoTeacherMid},
             {"localid", ++localId},
             {"mtype", 1},
             {"content", text(i)},
             {"scene", 1}},
            [&](const json&, const std::optional<std::string>&) { sent = true; }, [&](const QBError&) {});
        // The send's reply is taken while the row is waited for; the clock runs from the send.
        auto shown = waitForFile(out / ("seen-" + std::to_string(i)), 30, program);
        // The row can show before the send's own reply arrives. This extra wait stays out of the
        // latency, which uses the time waitForFile returned.
        platform::RunLoop::main().runUntil([&] { return sent; }, 10);
        if (!shown || !sent) {
            state.SkipWithError("a message did not reach the teacher's screen (see teacher.log)");
            break;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(*shown - start).count());
    }
    // The program is ended and reaped before the folder it writes into is removed.
    stop();
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        // With fifty sorted values this is index 25, the 26th smallest: the upper of the two
        // middle ones, not their mean.
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["max_ms"] = latencies.back();
    }
    std::filesystem::remove_all(root);
}
// Fifty messages, as the goal counts them.
BENCHMARK(BM_SendToTheTeachersScreen)->Iterations(kMessages)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
