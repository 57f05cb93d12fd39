// From one demo account's send to the message in the other's sync, on loopback against the demo service: the
// student sends, the service announces it over the teacher's push connection, the teacher syncs. The screens
// are left out; the median and the slowest of the messages are reported as counters.
#include "DemoAccounts.h"
#include "DemoService.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountService.h"
#include "Push/PushService/QBPushService.h"

#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/net/HttpClient.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Given to both the service's options and the client's sign_salt setting, so the two sides work
// from one value.
constexpr char kSalt[] = "Zq8rT2vLm4Np6Wx0Yb3c";

// One installed account that plays both people in turn; use() switches it. An id of 0 means signed
// out.
class BenchAccount : public QBAccountService {
public:
    int64_t mid() const override { return midValue; }
    std::optional<std::string> name() const override { return std::nullopt; }
    std::optional<std::string> token() const override { return tokenValue; }
    bool isUserSignIn() const override { return midValue != 0; }

    int64_t midValue = 0;
    std::optional<std::string> tokenValue;
};

// What a login leaves behind, kept so that the benchmark can change sides without signing in
// again.
struct SignedIn {
    int64_t mid = 0;
    std::string token;
};

// Makes the asynchronous request blocking by running the main loop until a callback sets done or
// the limit passes. Failure and timeout both give an empty reply, which is why done is a separate
// flag.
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

std::optional<SignedIn> signIn(BenchAccount& account, const char* phone, int cate) {
    // The login is sent as a signed-out user, whoever was active before. The account stays signed
    // out afterwards; the caller applies the result with use().
    account.midValue = 0;
    account.tokenValue.reset();
    auto reply = post("account/login", {{"phone", phone},
                                        {"area", demo::DemoAccounts::kDemoArea},
                                        {"cate", cate},
                                        {"pw", demo::DemoAccounts::passwordHashOf(demo::DemoAccounts::kDemoPassword)}});
    if (!reply)
        return std::nullopt;
    // A reply without these fields gives id 0 and an empty token rather than an exception.
    return SignedIn{reply->value("mid", int64_t{0}), reply->value("token", std::string())};
}

void use(BenchAccount& account, const SignedIn& who) {
    account.midValue = who.mid;
    account.tokenValue = who.token;
}

void BM_SendToTeachersSync(benchmark::State& state) {
    spdlog::set_level(spdlog::level::warn);
    const auto root = std::filesystem::temp_directory_path() / "moravin-chat-exchange-bench";
    // The directory has a fixed name, so state left by an interrupted run is cleared before the
    // service starts.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // Everything runs on loopback, so the machine's real network state must not decide whether
    // requests are sent.
    platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
    auto account = std::make_shared<BenchAccount>();
    QBAccountService::install(account);

    demo::DemoServiceOptions options;
    options.stateDir = root / "service";
    options.fixturesDir = MORAVIN_DEMO_FIXTURES_DIR;
    options.salt = kSalt;
    // Must be running before the settings below, which take its port and certificate file.
    demo::DemoService service(options);
    auto& settings = platform::Settings::shared();
    settings.set("sign_salt", kSalt);
    settings.set("api_host", "127.0.0.1:" + std::to_string(service.apiPort()));
    settings.set("api_scheme", "https");
    settings.set("push_ca_file", service.caFile().string());
    // The HTTP client gets the service's certificate authority here, while the push connection has
    // its own setting above.
    platform::HttpClient::shared()->setCaFile(service.caFile());

    auto teacher = signIn(*account, demo::DemoAccounts::kDemoTeacherPhone, 2);
    auto student = signIn(*account, demo::DemoAccounts::kDemoPhone, 1);
    if (!teacher || !student) {
        state.SkipWithError("the demo accounts did not sign in");
        return;
    }

    // The teacher's push connection, bound to its account.
    use(*account, *teacher);
    // Filled by the observer below while the main loop runs.
    std::optional<std::string> clientId;
    size_t notices = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Both observers are registered before the push service starts, so an early client id or
    // notice is not missed.
    auto idToken =
        center.addObserver(kPushServiceRequestedClientIdNotification, nullptr, [&](const platform::Notification& n) {
            if (auto* id = platform::userInfoValue<std::string>(n.userInfo, "clientId"))
                clientId = *id;
        });
    // Counts every notice without looking at which message it announces; the sync is what checks
    // the message itself.
    auto noticeToken = center.addObserver(kPushServiceReceivedNoticeMessageNotification, nullptr,
                                          [&](const platform::Notification&) { ++notices; });
    auto push = QBPushService::sharedInstance();
    push->start();
    platform::RunLoop::main().runUntil([&] { return clientId.has_value(); }, 10);
    // The bind is sent only once there is a client id, and as the teacher, whose account is active
    // at this point.
    if (!clientId || !post("push/bind", {{"clientid", *clientId}, {"itoken", ""}})) {
        state.SkipWithError("the teacher's push connection did not come up");
        return;
    }

    std::vector<double> latencies;
    int64_t localId = 1900000000000;
    // The highest record id the teacher has synced; sending it back keeps each sync to what is
    // new.
    int64_t seen = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        use(*account, *student);
        // Read before sending, because the notice can arrive while post() is still running the
        // loop for its reply. Read afterwards, it could already include that notice, and the wait
        // below would run to its limit.
        const size_t before = notices;
        auto sent = post("im/sinchat", {{"touser", teacher->mid},
                                        {"localid", ++localId},
                                        {"mtype", 1},
                                        {"content", "bench " + std::to_string(localId)},
                                        {"scene", 1}});
        // 0 stands for a failed send or a reply without an id, and counts as not arrived.
        const int64_t msgid = sent ? sent->value("msgid", int64_t{0}) : 0;
        platform::RunLoop::main().runUntil([&] { return notices > before; }, 10);
        // The teacher takes over only after the send has finished and the wait for the notice has
        // ended, since requests go out under the active account.
        use(*account, *teacher);
        bool arrived = false;
        if (msgid != 0 && notices > before) {
            auto sync = post("im/sync_msgs", {{"max_msgid", seen}, {"bmsgid", 0}, {"beenget", 0}});
            // The conditional yields a copy of the list, which lives as long as the loop. If the
            // reply has no list, the loop runs zero times.
            for (const auto& m : sync ? (*sync)["ent"]["msgs"] : json::array())
                arrived = arrived || m.value("msgid", int64_t{0}) == msgid;
            if (sync)
                seen = (*sync)["ent"].value("max_record_msgid", seen);
        }
        // One lost message ends the run with an error, so no wait that ran out enters the
        // latencies.
        if (!arrived) {
            state.SkipWithError("a message did not reach the teacher's sync");
            break;
        }
        // Covers the whole path: the send and its reply, the notice, and the teacher's sync with
        // the search through it.
        latencies.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // Closed while the service, a local of this function, still exists.
    push->close();
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        // With 50 sorted values this is index 25, the upper of the two middle ones; they are not
        // averaged.
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["max_ms"] = latencies.back();
    }
    std::filesystem::remove_all(root);
}
// Fifty messages, as the goal counts them.
BENCHMARK(BM_SendToTeachersSync)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
