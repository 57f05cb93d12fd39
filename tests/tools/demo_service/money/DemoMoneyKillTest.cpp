// The demo service killed with SIGKILL after each write of each request that moves money, started again on the
// same state and asked again as the client would: every account's ledger adds up to its balance, nothing is
// credited or charged twice, and no charge lacks its line. A call's close is one such request, against a Janus of
// the test's own: its rooms there are shut once the close is kept, by the restart when a kill came first.

#include "DemoAccounts.h"
#include "DemoAreaState.h"
#include "DemoSignature.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "support/DemoApiClient.h"
#include "support/DemoServiceState.h"
#include "support/FakeServices.h"
#include "support/JanusServer.h"
#include "support/PlatformTest.h"

#include "platform/Json.h"
#include "platform/Md5.h"
#include "platform/rtc/JanusRooms.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using nlohmann::json;

namespace money_kill_test {

constexpr char kSalt[] = "Kq3rT2vLm4Np6Wx0Yb9e";
constexpr int64_t kLily = demo::DemoAccounts::kDemoTeacherMid;
constexpr int64_t kPaidLive = 8001;
constexpr int64_t kLivePrice = 1200;
constexpr int64_t kCoursePrice = 900; // Lily's course 5002
constexpr char kCallSalt[] = "135791";
// Room states as the service keeps them: 4 is closed.
constexpr int64_t kRoomClosed = 4;

// The calls' media server: one of the suite's own, as every state here starts its room ids at the same number and
// another program's demo service on a shared server would start its own there too.
testing_support::JanusServer& janus() {
    static testing_support::JanusServer server;
    return server;
}

// One run of the service program on a state folder.
class ServiceProcess {
public:
    // killAfter: the write after which it kills itself; 0 for none.
    // settings: more "MORAVIN_SETTING_…=value" entries for its environment.
    ServiceProcess(const std::filesystem::path& state, const std::filesystem::path& fixtures, int64_t killAfter,
                   const std::filesystem::path& log, const std::vector<std::string>& settings = {}) {
        int out[2];
        if (pipe(out) != 0)
            return;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("MORAVIN_", 0) != 0)
                env.emplace_back(*e);
        env.push_back(std::string("MORAVIN_SETTING_SIGN_SALT=") + kSalt);
        env.push_back("MORAVIN_SANDBOX=" + (state.parent_path() / "sandbox").string());
        env.insert(env.end(), settings.begin(), settings.end());
        // No media server unless the test gives one: the shipped setting names a host on the internet.
        if (std::none_of(settings.begin(), settings.end(),
                         [](const std::string& e) { return e.rfind("MORAVIN_SETTING_RTC_JANUS_URL=", 0) == 0; }))
            env.push_back("MORAVIN_SETTING_RTC_JANUS_URL=");
        if (killAfter > 0)
            env.push_back("MORAVIN_DEMO_KILL_AFTER_WRITE=" + std::to_string(killAfter));
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = {MORAVIN_DEMO_SERVICE_PROGRAM, "--state", state.string(), "--fixtures",
                                         fixtures.string()};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            pid_ = -1;
            close(out[0]);
            return;
        }
        // The ready line, or the end of the output when it could not start.
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        auto ready = platform::parseJson(line);
        if (ready.is_object()) {
            port_ = ready.value("api_port", 0);
            caFile_ = ready.value("ca_file", std::string());
        }
    }
    ~ServiceProcess() { stop(); }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    bool ready() const { return port_ > 0; }

    std::unique_ptr<httplib::SSLClient> client() const {
        auto c = testing_support::demoConnection(static_cast<uint16_t>(port_), caFile_);
        // A reply that is only slow must not pass for a kill: only the process's end tells that.
        c->set_connection_timeout(60);
        c->set_read_timeout(300);
        c->set_write_timeout(60);
        return c;
    }

    // Waits for it to end by itself; whether SIGKILL ended it.
    bool waitKilled() {
        if (pid_ <= 0)
            return false;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    void stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string caFile_;
};

using Who = testing_support::DemoAccount;

class DemoMoneyKillTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        // The demo's lives are free; a copy of the fixtures puts a price on one.
        fixtures = folder.path() / "fixtures";
        std::filesystem::copy(MORAVIN_DEMO_FIXTURES_DIR, fixtures, std::filesystem::copy_options::recursive);
        const auto livesFile = fixtures / "api/ugc/livecast/demo_lives.json";
        json lives = json::parse(std::ifstream(livesFile));
        for (auto& live : lives["lives"])
            if (live["lid"] == kPaidLive)
                live["price"] = kLivePrice;
        std::ofstream(livesFile, std::ios::trunc) << lives.dump();
        log = folder.path() / "service.log";
    }

    // The envelope, or null unless the service answered 200; what came instead is kept for a failure's message.
    json post(const ServiceProcess& service, const Who& who, const std::string& suffix, const json& parameters) {
        lastFailure.clear();
        const std::string text = testing_support::demoSignedBody(parameters, who).dump();
        auto result =
            service.client()->Post(testing_support::demoSignedPath(suffix, text, kSalt), text, "application/json");
        if (!result)
            lastFailure = suffix + ": no answer (" + httplib::to_string(result.error()) + ")";
        else if (result->status != 200)
            lastFailure = suffix + ": status " + std::to_string(result->status);
        return testing_support::demoEnvelope(result);
    }

    Who signIn(const ServiceProcess& service, const char* phone, int cate) {
        return testing_support::demoSignInSigned(*service.client(), kSalt, phone, cate);
    }

    // A PayPal order paid on its page; its id.
    int64_t paidOrder(const ServiceProcess& service, json parameters) {
        auto order = post(service, student, "order/requiredepositorder", parameters);
        const int64_t id = order["data"].value("order_id", int64_t{0});
        auto para = platform::parseJson(order["data"].value("para_str", std::string("{}")));
        std::smatch token;
        const std::string url = para.is_object() ? para.value("approval_url", std::string()) : std::string();
        EXPECT_TRUE(std::regex_search(url, token, std::regex("token=([0-9a-f]{32})"))) << order.dump();
        auto paid = service.client()->Get("/pay/paypal/pay?token=" + token[1].str());
        EXPECT_TRUE(paid && paid->status == 200);
        return id;
    }

    static json wallet(const ServiceProcess& service) {
        auto reply = service.client()->Get("/control/wallet");
        return reply && reply->status == 200 ? platform::parseJson(reply->body) : json();
    }

    // The lines of an account of one kind (and order, when given).
    static std::vector<json> linesOf(const json& state, int64_t mid, const std::string& kind, int64_t order = 0) {
        std::vector<json> found;
        auto account = state["accounts"].find(std::to_string(mid));
        if (account == state["accounts"].end())
            return found;
        for (const auto& line : (*account)["ledger"])
            if (line.value("kind", "") == kind && (order == 0 || line.value("order_id", int64_t{0}) == order))
                found.push_back(line);
        return found;
    }

    static int64_t balanceIn(const json& state, int64_t mid, int64_t fallback) {
        auto account = state["accounts"].find(std::to_string(mid));
        return account == state["accounts"].end() ? fallback : (*account).value("balance", int64_t{-1});
    }

    // Every account's lines add up to its balance.
    static void expectLedgersAddUp(const json& state) {
        ASSERT_TRUE(state.is_object() && state["accounts"].is_object()) << state.dump();
        for (const auto& [mid, account] : state["accounts"].items()) {
            int64_t sum = 0;
            for (const auto& line : account["ledger"])
                sum += line.value("amount", int64_t{0});
            EXPECT_EQ(sum, account.value("balance", int64_t{-1})) << mid << ": " << account.dump();
        }
    }

    // Kills the service after each write of the named movement in turn, each time on a copy of one state.
    void killAfterEachWriteOf(const std::string& only);
    // The same for the close of a running call between the student and Lily, reported by one side.
    void killAfterEachWriteOfTheClose(bool studentCloses);

    static std::vector<std::string> callSettings() {
        return {"MORAVIN_SETTING_RTC_JANUS_URL=" + janus().url(),
                "MORAVIN_SETTING_RTC_JANUS_ADMIN_KEY=" + janus().adminKey(),
                std::string("MORAVIN_SETTING_CALL_KEY_SALT=") + kCallSalt};
    }

    static platform::rtc::JanusRooms mediaRooms() {
        platform::rtc::JanusRooms::Config config;
        config.url = janus().url();
        config.adminKey = janus().adminKey();
        return platform::rtc::JanusRooms(config);
    }

    static bool mediaHas(platform::rtc::JanusRooms& media, int64_t room) {
        auto listed = media.listRooms();
        EXPECT_TRUE(listed) << (listed ? std::string() : listed.error());
        return listed && std::count(listed.value().begin(), listed.value().end(), static_cast<uint64_t>(room)) > 0;
    }

    json callBody() const {
        const std::string key = testing_support::demoCallKey(kCallSalt, student.mid);
        return {
            {"endpoint",
             {{"ver", "3.2.0"}, {"sdks", json::array({json{{"stype", "agora"}, {"ver", "4.0"}, {"video", true}}})}}},
            {"callee", kLily},
            {"calltype", 1},
            {"key", key},
            {"openvideo", false},
            {"wifi", true}};
    }

    // The state a room has in the service's kept rooms; 0 when it is not there.
    static int64_t keptRoomState(const std::filesystem::path& state, int64_t room) {
        const json kept = demo::DemoStateStore::readArea(state, "calls").value_or(json::object());
        if (kept.is_object())
            for (const auto& r : kept.value("rooms", json::array()))
                if (r.value("id", int64_t{0}) == room)
                    return r.value("state", int64_t{0});
        return 0;
    }

    // The service's last log lines: the folder, and the log in it, are gone once the test ends.
    std::string logTail() const {
        std::ifstream file(log);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        constexpr size_t kTail = 4000;
        return text.size() > kTail ? text.substr(text.size() - kTail) : text;
    }

    testing_support::TempDir folder;
    std::filesystem::path fixtures;
    std::filesystem::path log;
    Who student;
    // What the last request got instead of an envelope: its status, or why there was no answer.
    std::string lastFailure;
};

void DemoMoneyKillTest::killAfterEachWriteOf(const std::string& only) {
    // The state every run starts from: both demo accounts signed in, a top-up and a transfer paid on their pages.
    const auto base = folder.path() / "base";
    int64_t topUp = 0;
    int64_t transfer = 0;
    int64_t studentBefore = 0;
    int64_t lilyBefore = 0;
    {
        ServiceProcess service(base, fixtures, 0, log);
        ASSERT_TRUE(service.ready()) << logTail();
        student = signIn(service, demo::DemoAccounts::kDemoPhone, 1);
        ASSERT_GT(student.mid, 0);
        Who lily = signIn(service, demo::DemoAccounts::kDemoTeacherPhone, 2);
        ASSERT_EQ(lily.mid, kLily);
        topUp = paidOrder(service, {{"amount", 5000}, {"pay_method", 3}});
        transfer = paidOrder(service, {{"amount", 777}, {"pay_method", 3}, {"channel", 2}, {"payee", kLily}});
        auto balance = [&](const Who& who) {
            return std::llround(
                post(service, who, "transaction/getuserbalance", json::object())["data"].value("balance", -1.0) * 100);
        };
        studentBefore = balance(student);
        lilyBefore = balance(lily);
        ASSERT_GT(studentBefore, kCoursePrice + kLivePrice);
    }

    struct Operation {
        const char* name;
        std::string path;
        json parameters;
        // What the state must show once the request was answered.
        std::function<void(const json& state, const std::function<json(const std::string&, const json&)>& ask)> check;
    };
    const int64_t mid = student.mid;
    const std::vector<Operation> operations = {
        {"top-up with its bonus",
         "order/checkdepositorder",
         {{"order_id", topUp}, {"pay_method", 3}},
         [&](const json& state, const auto&) {
             EXPECT_EQ(linesOf(state, mid, "recharge", topUp).size(), 1u);
             EXPECT_EQ(linesOf(state, mid, "reward", topUp).size(), 1u);
             EXPECT_EQ(balanceIn(state, mid, studentBefore), studentBefore + 5000 + 500);
         }},
        {"transfer",
         "order/checkdepositorder",
         {{"order_id", transfer}, {"pay_method", 3}},
         [&](const json& state, const auto&) {
             EXPECT_EQ(linesOf(state, kLily, "transfer_in", transfer).size(), 1u);
             EXPECT_EQ(linesOf(state, mid, "transfer_paid", transfer).size(), 1u);
             EXPECT_EQ(linesOf(state, mid, "transfer_out", transfer).size(), 1u);
             EXPECT_EQ(balanceIn(state, kLily, lilyBefore), lilyBefore + 777);
             EXPECT_EQ(balanceIn(state, mid, studentBefore), studentBefore);
         }},
        {"course purchase",
         "ugc/curriculum/buy",
         {{"kid", 5002}, {"refer", 0}, {"channel", 10}, {"ctype", 0}},
         [&](const json& state, const auto& ask) {
             // A retry after a kill may buy again: each purchase has its charge and each charge its purchase.
             auto bought = ask("ugc/curriculum/buylist", {{"owner", mid}, {"limit", 50}});
             std::set<int64_t> purchases;
             for (const auto& p : bought["data"]["ent"]["items"])
                 if (p.value("kid", 0) == 5002)
                     purchases.insert(p.value("sid", int64_t{0}));
             std::set<int64_t> charged;
             for (const auto& line : linesOf(state, mid, "course")) {
                 EXPECT_EQ(line.value("amount", 0), -kCoursePrice);
                 charged.insert(line.value("order_id", int64_t{0}));
             }
             EXPECT_FALSE(purchases.empty());
             EXPECT_EQ(charged, purchases);
             EXPECT_EQ(balanceIn(state, mid, studentBefore),
                       studentBefore - kCoursePrice * static_cast<int64_t>(charged.size()));
         }},
        {"coupon",
         "specialoffer/couponcode",
         {{"coupon_code", "MORAVIN10"}},
         [&](const json& state, const auto&) {
             EXPECT_EQ(linesOf(state, mid, "coupon").size(), 1u);
             EXPECT_EQ(balanceIn(state, mid, studentBefore), studentBefore + 1000);
         }},
        {"paid live enrolment",
         "ugc/livecast/enroll",
         {{"lid", kPaidLive}},
         [&](const json& state, const auto& ask) {
             EXPECT_EQ(linesOf(state, mid, "live").size(), 1u);
             EXPECT_EQ(balanceIn(state, mid, studentBefore), studentBefore - kLivePrice);
             EXPECT_TRUE(ask("ugc/livecast/get/info", {{"lid", kPaidLive}})["data"].value(
                 "/ent/info/isenroll"_json_pointer, false));
         }},
    };

    const auto work = folder.path() / "work";
    bool ran = false;
    for (const auto& operation : operations) {
        if (operation.name != only)
            continue;
        ran = true;
        SCOPED_TRACE(operation.name);
        int kills = 0;
        for (int64_t n = 1;; ++n) {
            SCOPED_TRACE("killed after write " + std::to_string(n));
            ASSERT_LT(n, 100) << "the writes never ended";
            std::filesystem::remove_all(work);
            std::filesystem::copy(base, work, std::filesystem::copy_options::recursive);
            bool killed = false;
            {
                ServiceProcess armed(work, fixtures, n, log);
                ASSERT_TRUE(armed.ready()) << logTail();
                auto reply = post(armed, student, operation.path, operation.parameters);
                if (reply.is_null())
                    killed = armed.waitKilled();
                ASSERT_TRUE(killed || reply.value("ret", 0) == 1) << reply.dump();
            }
            ServiceProcess again(work, fixtures, 0, log);
            ASSERT_TRUE(again.ready()) << logTail();
            auto ask = [&](const std::string& path, const json& parameters) {
                return post(again, student, path, parameters);
            };
            if (killed) {
                ++kills;
                // The client's retry.
                auto retry = ask(operation.path, operation.parameters);
                EXPECT_FALSE(retry.is_null()) << lastFailure << "\n" << logTail();
            }
            const json state = wallet(again);
            expectLedgersAddUp(state);
            operation.check(state, ask);
            if (!killed)
                break;
        }
        EXPECT_GT(kills, 0) << "no write to kill after";
    }
    EXPECT_TRUE(ran) << "no movement named " << only;
}

void DemoMoneyKillTest::killAfterEachWriteOfTheClose(bool studentCloses) {
    const std::string janusProblem = janus().start();
    ASSERT_TRUE(janusProblem.empty()) << janusProblem;
    const auto settings = callSettings();
    auto media = mediaRooms();

    // The state every run starts from: the student called Lily, who answered; both joined and talk.
    const auto base = folder.path() / "base";
    Who lily;
    int64_t room = 0;
    std::string roomKey;
    int64_t studentBefore = 0;
    int64_t lilyBefore = 0;
    {
        ServiceProcess service(base, fixtures, 0, log, settings);
        ASSERT_TRUE(service.ready()) << logTail();
        student = signIn(service, demo::DemoAccounts::kDemoPhone, 1);
        ASSERT_GT(student.mid, 0);
        lily = signIn(service, demo::DemoAccounts::kDemoTeacherPhone, 2);
        ASSERT_EQ(lily.mid, kLily);
        auto balance = [&](const Who& who) {
            return std::llround(
                post(service, who, "transaction/getuserbalance", json::object())["data"].value("balance", -1.0) * 100);
        };
        studentBefore = balance(student);
        lilyBefore = balance(lily);
        auto called = post(service, student, "rtc/call", callBody());
        ASSERT_EQ(called.value("ret", 0), 1) << called.dump();
        room = called["data"]["room"].value("id", int64_t{0});
        roomKey = called["data"]["room"].value("key", std::string());
        const json inRoom = {{"roomid", room}, {"caller", student.mid}, {"callee", kLily}};
        for (const auto& [who, path] : std::vector<std::pair<const Who*, const char*>>{{&lily, "rtc/ringack"},
                                                                                       {&lily, "rtc/answer"},
                                                                                       {&student, "rtc/peerin"},
                                                                                       {&lily, "rtc/peerin"},
                                                                                       {&student, "rtc/roomtick"},
                                                                                       {&lily, "rtc/roomtick"}}) {
            json body = inRoom;
            body["sn"] = 1;
            body["elapse"] = 1;
            auto reply = post(service, *who, path, body);
            ASSERT_EQ(reply.value("ret", 0), 1) << path << ": " << reply.dump();
        }
        ASSERT_TRUE(mediaHas(media, room));
    }

    const Who& closer = studentCloses ? student : lily;
    const Who& peer = studentCloses ? lily : student;
    const json close = {{"roomid", room}, {"caller", student.mid}, {"callee", kLily},
                        {"elapse", 30},   {"brokentimes", 0},      {"closeinfo", {{"code", 104}, {"cate", 1}}}};
    const auto work = folder.path() / "work";
    std::optional<int64_t> charged;
    int kills = 0;
    int keptBeforeKill = 0;
    for (int64_t n = 1;; ++n) {
        SCOPED_TRACE("killed after write " + std::to_string(n));
        ASSERT_LT(n, 100) << "the writes never ended";
        std::filesystem::remove_all(work);
        std::filesystem::copy(base, work, std::filesystem::copy_options::recursive);
        // The media server as the base left it: an earlier round shut the call's rooms.
        auto reopened = media.createRoom(static_cast<uint64_t>(room), roomKey);
        ASSERT_TRUE(reopened) << reopened.error();
        bool killed = false;
        {
            ServiceProcess armed(work, fixtures, n, log, settings);
            ASSERT_TRUE(armed.ready()) << logTail();
            auto reply = post(armed, closer, "rtc/roomclose", close);
            if (reply.is_null())
                killed = armed.waitKilled();
            ASSERT_TRUE(killed || reply.value("ret", 0) == 1) << reply.dump();
        }
        // A kill after the close was kept, before its rooms were shut: the restart shuts them.
        const bool closeKept = keptRoomState(work, room) == kRoomClosed;
        ServiceProcess again(work, fixtures, 0, log, settings);
        ASSERT_TRUE(again.ready()) << logTail();
        if (closeKept) {
            EXPECT_FALSE(mediaHas(media, room)) << "the rooms of a call that ended stay on the media server";
            keptBeforeKill += killed;
        }
        if (killed) {
            ++kills;
            // The client's retry.
            auto retry = post(again, closer, "rtc/roomclose", close);
            EXPECT_EQ(retry.value("ret", 0), 1) << retry.dump() << " " << lastFailure << "\n" << logTail();
        }
        // The other side reports its close too, as the ended notice (or its next tick) tells it to.
        auto second = post(again, peer, "rtc/roomclose", close);
        EXPECT_EQ(second.value("ret", 0), 1) << second.dump();

        const json state = wallet(again);
        expectLedgersAddUp(state);
        const auto paid = linesOf(state, student.mid, "call");
        const auto earned = linesOf(state, kLily, "call_income");
        ASSERT_EQ(paid.size(), 1u) << state.dump();
        ASSERT_EQ(earned.size(), 1u) << state.dump();
        const int64_t order = paid[0].value("order_id", int64_t{0});
        const int64_t cents = earned[0].value("amount", int64_t{0});
        EXPECT_GT(order, 0);
        EXPECT_EQ(earned[0].value("order_id", int64_t{0}), order);
        EXPECT_GT(cents, 0);
        EXPECT_EQ(paid[0].value("amount", int64_t{0}), -cents);
        // One started minute, whichever run settled it.
        if (!charged)
            charged = cents;
        EXPECT_EQ(cents, *charged);
        EXPECT_EQ(balanceIn(state, student.mid, studentBefore), studentBefore - cents);
        EXPECT_EQ(balanceIn(state, kLily, lilyBefore), lilyBefore + cents);

        // The call's order, its room and its tutoring record agree with the charge.
        auto lookup = post(again, student, "order/getorderinfobyroomid", {{"room_id", room}, {"cate", 1}});
        EXPECT_EQ(lookup["data"].value("order_id", int64_t{0}), order) << lookup.dump();
        EXPECT_EQ(std::llround(lookup["data"].value("payment", 0.0) * 100), cents) << lookup.dump();
        auto described = again.client()->Get("/control/call");
        ASSERT_TRUE(described && described->status == 200);
        int keptRooms = 0;
        const json rooms = platform::parseJson(described->body).value("rooms", json::array());
        for (const auto& r : rooms)
            if (r.value("id", int64_t{0}) == room) {
                ++keptRooms;
                EXPECT_EQ(r.value("state", int64_t{0}), kRoomClosed);
                EXPECT_EQ(r.value("order_id", int64_t{0}), order);
            }
        EXPECT_EQ(keptRooms, 1);
        for (const Who* who : {&student, &lily}) {
            auto records = post(again, *who, "order/getmylist", {{"offset", 0}});
            int found = 0;
            for (const auto& item : records["data"]["ent"]["items"])
                found += item.value("order_id", int64_t{0}) == order;
            EXPECT_EQ(found, 1) << who->mid << ": " << records.dump();
        }

        // The call's rooms are shut, and the next call opens rooms of its own on the media server.
        EXPECT_FALSE(mediaHas(media, room));
        auto next = post(again, student, "rtc/call", callBody());
        ASSERT_EQ(next.value("ret", 0), 1) << next.dump();
        const int64_t nextRoom = next["data"]["room"].value("id", int64_t{0});
        EXPECT_NE(nextRoom, room);
        EXPECT_TRUE(mediaHas(media, nextRoom));
        // Called off before Lily answers: no charge, and its rooms shut.
        auto calledOff = post(again, student, "rtc/roomclose",
                              {{"roomid", nextRoom}, {"caller", student.mid}, {"callee", kLily}, {"elapse", 0}});
        EXPECT_EQ(calledOff.value("ret", 0), 1) << calledOff.dump();
        EXPECT_FALSE(mediaHas(media, nextRoom));
        EXPECT_EQ(linesOf(wallet(again), student.mid, "call").size(), 1u);
        if (!killed)
            break;
    }
    EXPECT_GT(kills, 0) << "no write to kill after";
    EXPECT_GT(keptBeforeKill, 0) << "no kill came between the close being kept and its rooms being shut";
}

// WeChat's authorisation as a person gives it, and the sign-in with what it granted; the sign-in's envelope, null
// when the service went away.
json weChatSignIn(const ServiceProcess& service, const std::function<json(const std::string&, const json&)>& post) {
    const std::string query = "request=0123456789abcdef&appid=wx90c1e67fd2a84c05&state=7";
    auto client = service.client();
    auto auth = client->Get("/social/wechat/auth?" + query + "&scope=snsapi_userinfo");
    auto allowed = client->Get("/social/wechat/auth/allow?" + query);
    std::smatch code;
    const std::string page = allowed ? allowed->body : std::string();
    if (!auth || !std::regex_search(page, code, std::regex("code=([0-9a-f]{32})")))
        return json::object();
    auto token = client->Get("/sns/oauth2/access_token?appid=wx90c1e67fd2a84c05&secret="
                             "e2c94f07a1d836b5c07e49f2d1a86b3c&grant_type=authorization_code&code=" +
                             code[1].str());
    const json grant = token ? platform::parseJson(token->body) : json();
    if (!grant.is_object())
        return json::object();
    return post("account/thirdparty", {{"mid", 0},
                                       {"opentype", 2},
                                       {"openid", grant.value("openid", "")},
                                       {"openkey", ""},
                                       {"access_token", grant.value("access_token", "")}});
}

// A first WeChat sign-in makes the account and links the WeChat user to it: a kill between the two would leave an
// account no sign-in reaches, and the retry would make another.
TEST_F(DemoMoneyKillTest, AFirstWeChatSignInMakesOneAccount) {
    const auto base = folder.path() / "base";
    {
        ServiceProcess service(base, fixtures, 0, log);
        ASSERT_TRUE(service.ready()) << logTail();
    }
    const auto work = folder.path() / "work";
    int kills = 0;
    for (int64_t n = 1;; ++n) {
        SCOPED_TRACE("killed after write " + std::to_string(n));
        ASSERT_LT(n, 100) << "the writes never ended";
        std::filesystem::remove_all(work);
        std::filesystem::copy(base, work, std::filesystem::copy_options::recursive);
        bool killed = false;
        int64_t first = 0;
        {
            ServiceProcess armed(work, fixtures, n, log);
            ASSERT_TRUE(armed.ready()) << logTail();
            auto reply = weChatSignIn(armed, [&](const std::string& path, const json& parameters) {
                return post(armed, {}, path, parameters);
            });
            if (reply.is_null())
                killed = armed.waitKilled();
            ASSERT_TRUE(killed || reply.value("ret", 0) == 1) << reply.dump();
            first = killed ? 0 : reply["data"].value("mid", int64_t{0});
        }
        ServiceProcess again(work, fixtures, 0, log);
        ASSERT_TRUE(again.ready()) << logTail();
        // The person tries again from WeChat's page; a sign-in after a whole one reaches the same account.
        auto retry = weChatSignIn(
            again, [&](const std::string& path, const json& parameters) { return post(again, {}, path, parameters); });
        ASSERT_EQ(retry.value("ret", 0), 1) << retry.dump();
        if (first != 0)
            EXPECT_EQ(retry["data"].value("mid", int64_t{0}), first);
        size_t made = 0;
        for (const auto& account :
             testing_support::demoServiceState(work, "state.json").value("accounts", json::array()))
            made += account.value("name", std::string()) == "小鸥";
        EXPECT_EQ(made, 1u);
        kills += killed;
        if (!killed)
            break;
    }
    EXPECT_GT(kills, 0) << "no write to kill after";
}

// The old files lost or doubled money depending on the write a kill came after; each movement once per case,
// so the cases spread over the suite's shards.
TEST_F(DemoMoneyKillTest, ATopUpWithItsBonus) {
    killAfterEachWriteOf("top-up with its bonus");
}
TEST_F(DemoMoneyKillTest, ATransfer) {
    killAfterEachWriteOf("transfer");
}
TEST_F(DemoMoneyKillTest, ACoursePurchase) {
    killAfterEachWriteOf("course purchase");
}
TEST_F(DemoMoneyKillTest, ACoupon) {
    killAfterEachWriteOf("coupon");
}
TEST_F(DemoMoneyKillTest, APaidLiveEnrolment) {
    killAfterEachWriteOf("paid live enrolment");
}

// A call's settlement, reached by either side's close.
TEST_F(DemoMoneyKillTest, ACallSettlementClosedByTheStudent) {
    killAfterEachWriteOfTheClose(true);
}
TEST_F(DemoMoneyKillTest, ACallSettlementClosedByTheTeacher) {
    killAfterEachWriteOfTheClose(false);
}

} // namespace money_kill_test
