#include "DemoService.h"
#include "DemoServiceImpl.h"

#include "DemoAccounts.h"
#include "DemoAlbums.h"
#include "DemoBookings.h"
#include "DemoCalls.h"
#include "DemoCatalogue.h"
#include "DemoCatalogueGroups.h"
#include "DemoChat.h"
#include "DemoClock.h"
#include "DemoComments.h"
#include "DemoCourseTab.h"
#include "DemoCourses.h"
#include "DemoEvaluations.h"
#include "DemoGroups.h"
#include "DemoJson.h"
#include "DemoLives.h"
#include "DemoMessages.h"
#include "DemoMoneyStore.h"
#include "DemoOwnFiles.h"
#include "DemoPeople.h"
#include "DemoPki.h"
#include "DemoProfile.h"
#include "DemoPushServer.h"
#include "DemoRatings.h"
#include "DemoRecords.h"
#include "DemoRequestGuard.h"
#include "DemoRequestSource.h"
#include "DemoSignature.h"
#include "DemoSocial.h"
#include "DemoStateFolder.h"
#include "DemoStreaming.h"
#include "DemoTags.h"
#include "DemoTargets.h"
#include "DemoTransfers.h"
#include "DemoWallet.h"

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Md5.h"

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <tuple>
#include <variant>

namespace demo {

using nlohmann::json;

namespace {

// Uploads (avatars, photos, voice clips) are the largest requests.
constexpr size_t kMaxRequestBytes = 8 * 1024 * 1024;
constexpr size_t kLogKept = 2000;
// Where the teacher account Lily stands among the roster's teachers: on the grid's first page.
constexpr size_t kDemoTeacherRosterPlace = 21;

} // namespace

// Placeholders in fixtures: "{base}" is this service's address, "{md5:NAME}" the digest of files/NAME and
// "{ago:SECONDS}" the time that many seconds before now (seconds since 1970), so the demo's dates are recent.
// In place: a reply or a fixture is walked once, not copied at every level.
void DemoService::Impl::substituteIn(json& value, const std::string& base,
                                     const std::map<std::string, std::string>& files, std::optional<int64_t> now) {
    if (value.is_string()) {
        std::string& s = value.get_ref<std::string&>();
        for (size_t at = s.find("{base}"); at != std::string::npos; at = s.find("{base}", at + base.size()))
            s.replace(at, 6, base);
        if (s.rfind("{md5:", 0) == 0 && s.back() == '}') {
            auto it = files.find(s.substr(5, s.size() - 6));
            value = it == files.end() ? json("") : json(platform::md5Hex(it->second));
            return;
        }
        if (now && s.rfind("{ago:", 0) == 0 && s.back() == '}') {
            int64_t ago = 0;
            const auto digits = std::string_view(s).substr(5, s.size() - 6);
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ago);
            if (error == std::errc() && end == digits.data() + digits.size())
                value = *now - ago;
        }
        return;
    }
    if (value.is_object() || value.is_array())
        for (auto& item : value)
            substituteIn(item, base, files, now);
}

json DemoService::Impl::substitute(json value, const std::string& base,
                                   const std::map<std::string, std::string>& files) {
    substituteIn(value, base, files);
    return value;
}

std::function<double()> DemoService::Impl::callClock() {
    if (!options.callClockControl)
        return options.clock;
    return [this, base = options.clock] { return demoSteadySeconds(base) + callClockOffset.load(); };
}

std::string DemoService::Impl::baseUrl() const {
    std::string host = options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
    return "https://" + host + ":" + std::to_string(apiPort);
}

void DemoService::Impl::record(const httplib::Request& req, const std::string& signature, int status,
                               std::optional<int> ret) {
    // Path and outcome only: bodies and queries carry tokens, password hashes and signatures.
    json entry = {{"method", req.method}, {"path", req.path}, {"signature", signature}, {"status", status}};
    entry["ret"] = ret ? json(*ret) : json(nullptr);
    spdlog::info("demo service: {} {} signature {} -> {}{}", req.method, req.path, signature, status,
                 ret ? " ret " + std::to_string(*ret) : "");
    std::lock_guard lock(logMutex);
    log.push_back(std::move(entry));
    if (log.size() > kLogKept)
        log.pop_front();
}

void DemoService::Impl::answer(httplib::Response& res, const DemoReply& reply) {
    json envelope = {{"ret", reply.ret}, {"msg", reply.msg}, {"data", reply.data}};
    res.status = 200;
    res.set_content(envelope.dump(-1, ' ', false, json::error_handler_t::replace), kReplyType);
}

void DemoService::Impl::loadFixtures() {
    const auto root = options.fixturesDir;
    if (!std::filesystem::is_directory(root / "api"))
        throw std::runtime_error("no fixtures folder " + (root / "api").string());
    if (std::filesystem::is_directory(root / "files"))
        for (const auto& entry : std::filesystem::directory_iterator(root / "files")) {
            if (!entry.is_regular_file())
                continue;
            auto bytes = platform::readFile(entry.path());
            if (!bytes)
                throw std::runtime_error("cannot read fixture " + entry.path().string());
            files[entry.path().filename().string()] = std::move(*bytes);
        }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "api")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json")
            continue;
        auto bytes = platform::readFile(entry.path());
        json value = bytes ? platform::parseJson(*bytes) : json(json::value_t::discarded);
        if (value.is_discarded() || !value.is_object())
            throw std::runtime_error("fixture " + entry.path().string() + " is not a JSON object");
        auto relative = std::filesystem::relative(entry.path(), root / "api");
        relative.replace_extension();
        if (relative == kRoutesFile)
            continue;
        substituteIn(value, baseUrl(), files, startSeconds);
        fixtures[relative.generic_string()] = std::move(value);
    }
    // A fixture named for what it answers rather than by its path: "routes.json" maps the path to it.
    if (auto bytes = platform::readFile(root / "api" / (std::string(kRoutesFile) + ".json"))) {
        json routes = platform::parseJson(*bytes);
        if (!routes.is_object())
            throw std::runtime_error("fixture routes are not a JSON object");
        for (const auto& [path, name] : routes.items()) {
            auto it = name.is_string() ? fixtures.find(name.get<std::string>()) : fixtures.end();
            if (it == fixtures.end())
                throw std::runtime_error("fixture route " + path + " names no fixture");
            fixtures[path] = it->second;
        }
    }
}

// The signed API: POST /mrapi/<path>?sign=...&v=1, the body (or the "json" part of an upload) signed.
void DemoService::Impl::handleApi(const httplib::Request& req, httplib::Response& res) {
    const std::string suffix = req.matches.size() > 1 ? req.matches[1].str() : std::string();
    const std::string bodyText = req.is_multipart_form_data()
                                     ? (req.has_file("json") ? req.get_file_value("json").content : std::string())
                                     : req.body;
    const bool signedRight =
        req.get_param_value("v") == "1" && signatureValid(bodyText, options.salt, req.get_param_value("sign"));
    // An upload's files by part name, the signed "json" part aside (nothing for other requests).
    std::map<std::string, std::string> files;
    if (req.is_multipart_form_data())
        for (const auto& [name, part] : req.files)
            if (name != "json")
                files.emplace(name, part.content);
    std::string language; // the client's, as the request names it
    DemoReply reply = [&] {
        if (!signedRight)
            return DemoReply::error(kRetBadSignature, "签名错误");
        json body = platform::parseJson(bodyText);
        if (body.is_discarded() || !body.is_object())
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        language = demoText(body, "h_lc").value_or("");
        const DemoRequestSource source(req.remote_addr);
        return dispatch(suffix, body, files);
    }();
    reply.msg = demoMessageFor(reply.msg, language);
    reply.data = demoTagsFor(std::move(reply.data), language);
    answer(res, reply);
    record(req, signedRight ? "valid" : "invalid", res.status, reply.ret);
}

DemoReply DemoService::Impl::dispatch(const std::string& suffix, const json& body,
                                      const std::map<std::string, std::string>& files) {
    const int64_t mid = demoInteger(body, "h_m", kDemoIds, 0);
    const std::string token = demoText(body, "token").value_or("");
    const bool open = openPaths.count(suffix) || suffix.rfind("stat/", 0) == 0;
    if (!open && mid != 0 && !accounts->authenticate(mid, token))
        return DemoReply::error(kRetTokenRefused, "登录已过期，请重新登录");
    if (suffix == "upload/oncepic" || suffix == "upload/onceaudio") {
        auto file = files.find("data");
        auto reply = signedInOnly(mid, [&] {
            return storeUpload(suffix == "upload/oncepic",
                               file == files.end() ? std::nullopt : std::optional<std::string>(file->second));
        });
        if (reply.ret == 1 && suffix == "upload/onceaudio" && !keepVoiceOwner(reply.data, mid))
            return DemoReply::error(kRetBadRequest, "文件保存失败");
        substituteIn(reply.data, baseUrl(), this->files);
        return reply;
    }
    if (auto it = uploadHandlers.find(suffix); it != uploadHandlers.end()) {
        auto reply = it->second(body, mid, files);
        substituteIn(reply.data, baseUrl(), this->files);
        return reply;
    }
    if (auto it = handlers.find(suffix); it != handlers.end()) {
        // Stored addresses name the service as the fixtures do.
        DemoReply reply;
        try {
            reply = it->second(body, mid);
        } catch (const std::runtime_error& e) {
            // A state that cannot be written (the money store rolled its transaction back): refused, not lost.
            spdlog::error("demo service: {} failed: {}", suffix, e.what());
            return DemoReply::error(kRetBadRequest, "服务暂时不可用，请稍后再试");
        }
        substituteIn(reply.data, baseUrl(), this->files);
        return reply;
    }
    if (auto it = fixtures.find(suffix); it != fixtures.end())
        return DemoReply::ok(it->second);
    return DemoReply::error(kRetNotServed, "演示服务暂不支持此功能");
}

// The account of a request that changes it: a signed-in person, checked by dispatch().
DemoReply DemoService::Impl::signedInOnly(int64_t mid, const std::function<DemoReply()>& run) {
    if (mid == 0)
        return DemoReply::error(kRetAccount, "请先登录");
    return run();
}

// Every path the service answers, in the order the parts build on each other: a later part wraps or reads what
// an earlier one installed.
void DemoService::Impl::installHandlers() {
    installAccountHandlers();
    Wiring wiring;
    installPeopleHandlers(wiring);
    installLessonHandlers(wiring);
    installLiveAndContentHandlers(wiring);
}

// Whether a program signed in as that account holds a ready push connection.
bool DemoService::Impl::pushConnected(int64_t mid) const {
    if (!push || mid <= 0)
        return false;
    const auto described = push->describe();
    for (const auto& connection : described.value("connections", json::array()))
        if (connection.value("ready", false) && demoInteger(connection, "mid", kDemoIds, 0) == mid)
            return true;
    return false;
}

// Money, courses, the catalogue, transfers, the wallet, and the lessons: records, ratings, evaluations, calls
// and bookings.
void DemoService::Impl::installLessonHandlers(Wiring& wiring) {
    auto courseBook = std::make_shared<DemoCourseBook>(options.stateDir / "authored_courses.json");
    std::function<int64_t(int64_t)> coursePins;
    DemoCourseWalk courseWalk;
    auto ledger = installCourseHandlers(handlers, fixtures,
                                        {options.stateDir / "courses.json", accounts.get(), wiring.changeOwnProfile,
                                         money.get(), courseBook, options.wallClock,
                                         [&coursePins](auto reader) { coursePins = std::move(reader); },
                                         [&courseWalk](auto walk) { courseWalk = std::move(walk); }});
    installCatalogueHandlers(handlers, fixtures, std::move(courseWalk));
    installCatalogueGroupListHandler(handlers, fixtures);
    installCourseAuthoringHandlers(handlers, fixtures, courseBook, accounts.get(), options.wallClock,
                                   [this](const std::string& url) { return servicePicture(url); });
    installCourseTabHandlers(handlers, coursePins);
    transfers = std::make_unique<DemoTransfers>(DemoTransfersOptions{
        options.stateDir / "transfers.json", accounts.get(), money.get(), wiring.postToChat, options.wallClock});
    transfers->installHandlers(handlers);
    wallet = std::make_unique<DemoWallet>(
        DemoWalletOptions{money.get(), accounts.get(), rewardTiers(), DemoWalletOptions{}.weChatAppId,
                          [t = transfers.get()](int64_t order, int64_t payer, int64_t payee, int64_t cents) {
                              t->transferred(order, payer, payee, cents);
                          },
                          [t = transfers.get()](int64_t mid) { return t->withdrawAccountOf(mid); }, options.wallClock});
    wallet->installHandlers(handlers);
    auto records = installRecordHandlers(handlers, fixtures, {accounts.get(), options.wallClock, money.get()});
    auto ratings = installRatingHandlers(handlers, fixtures,
                                         {options.stateDir / "ratings.json", accounts.get(), options.wallClock});
    auto evaluations = installEvaluationHandlers(
        handlers, fixtures, {options.stateDir / "evaluations.json", accounts.get(), options.wallClock});
    calls = installCallHandlers(
        handlers, uploadHandlers, fixtures,
        {accounts.get(), ledger, options.callKeySalt,
         // A notice names people and files as the replies do: their addresses are this service's.
         [this](int64_t mid, const json& notice) {
             push->sendNotice(mid, substitute(notice, baseUrl(), files), false);
         },
         callClock(), options.callRooms, options.stateDir / "call-logs",
         [records, ratings, evaluations, targetCalls = wiring.targetCalls](const DemoSettledCall& call) {
             records->keep(call);
             ratings->keep(call);
             evaluations->keep(call);
             if (*targetCalls)
                 (*targetCalls)->keep(call);
         },
         options.stateDir / "calls.json", [this](int64_t mid) { return teacherPrice(mid); }, idsOf("call_room")});
    countCheckIns(ratings);
    installBookingHandlers(
        handlers, fixtures,
        {options.stateDir / "bookings.json", accounts.get(), chatOptions().announce, options.wallClock});
}

// The top-up tiers the recharge screen is sent: what each earns is credited with the top-up.
std::vector<std::pair<int64_t, int64_t>> DemoService::Impl::rewardTiers() const {
    std::vector<std::pair<int64_t, int64_t>> tiers;
    auto config = fixtures.find("topup/config");
    if (config == fixtures.end() || !config->second.is_object())
        return tiers;
    if (auto infos = config->second.find("infos"); infos != config->second.end() && infos->is_array())
        for (const auto& info : *infos)
            if (info.is_object() && info.value("amount", json()).is_number_integer() &&
                info.value("reward", json()).is_number_integer())
                tiers.emplace_back(info["amount"].get<int64_t>(), info["reward"].get<int64_t>());
    return tiers;
}

// A teacher's one per-minute price: her own change, else, for the demo teacher, her profile's; her own
// profile, her page, the lists and the charge all read this. The roster's other teachers keep the roster's.
std::optional<double> DemoService::Impl::teacherPrice(int64_t mid) const {
    if (readOwnChanges) {
        const json own = readOwnChanges(mid);
        if (auto price = own.find("price"); price != own.end() && price->is_number())
            return price->get<double>();
    }
    if (mid != DemoAccounts::kDemoTeacherMid)
        return std::nullopt;
    auto profile = fixtures.find("profile/teacher/me");
    if (profile == fixtures.end() || !profile->second.is_object())
        return std::nullopt;
    auto price = profile->second.find("price");
    return price != profile->second.end() && price->is_number() ? std::optional<double>(price->get<double>())
                                                                : std::nullopt;
}

// The second demo teacher stands in the roster on its first page, so the student finds on the home grid the
// teacher it chats with and calls. Her teaching time is her own profile's, so her page and her home agree.
void DemoService::Impl::addDemoTeacherToRoster() {
    auto roster = fixtures.find("recommend/demo_teachers");
    const auto teacher = accounts->account(DemoAccounts::kDemoTeacherMid);
    if (!options.demoTeacherInRoster || roster == fixtures.end() || !teacher || !roster->second.contains("teachers") ||
        !roster->second["teachers"].is_array())
        return;
    int64_t duration = 0;
    if (auto own = fixtures.find("profile/teacher/me"); own != fixtures.end() && own->second.is_object())
        duration = demoInteger(own->second, "duration", kDemoSeconds, 0);
    json user = {
        {"id", teacher->mid}, {"name", teacher->name}, {"gender", teacher->gender}, {"country", "CA"}, {"cate", 2},
        {"gov", 0},           {"sign", teacher->sign}};
    if (!teacher->avatar.empty())
        user["avatar"] = teacher->avatar;
    auto& teachers = roster->second["teachers"];
    const auto place = std::min<size_t>(teachers.size(), kDemoTeacherRosterPlace);
    teachers.insert(teachers.begin() + static_cast<std::ptrdiff_t>(place),
                    json{{"user_info", std::move(user)},
                         {"status", 1},
                         {"assign_price", teacherPrice(teacher->mid).value_or(1.0)},
                         // Her score is her ratings' here, as her page and her own home show it.
                         {"score", 0.0},
                         {"duration", duration},
                         {"label", {{"group", "教学风格"}, {"label", "style_phonics"}, {"name", "自然拼读"}}},
                         {"tags", json::array({"age_3_6", "accent_us", "style_phonics"})}});
}

// A call's check-in share counts the student's check-ins as her profile does: with this call, after those
// before it.
void DemoService::Impl::countCheckIns(const std::shared_ptr<DemoRatings>& ratings) {
    auto order = handlers.find("order/getorderinfobyroomid");
    if (order == handlers.end())
        return;
    order->second = [inner = std::move(order->second), ratings](const json& body, int64_t mid) {
        DemoReply reply = inner(body, mid);
        if (reply.ret != 1 || !reply.data.is_object() || !reply.data.contains("signcn"))
            return reply;
        const DemoCheckIns checkIns = ratings->checkIns(mid);
        reply.data["signcn"] = checkIns.count;
        reply.data["acc_duration"] = checkIns.seconds;
        reply.data["share_text"] = "坚持练习，第" + std::to_string(checkIns.count) + "次";
        return reply;
    };
}

// The folder's files checked together before any is opened, the money opened, and both databases given the
// folder's identity.
void DemoService::Impl::openStateFolder() {
    const auto plan = checkDemoStateFolder(options.stateDir);
    money = std::make_unique<DemoMoneyStore>(options.stateDir / DemoMoneyStore::kFileName);
    records = DemoStateStore::at(options.stateDir);
    stampDemoStateFolder(plan, *money, *records);
}

// Ids from a counter of the money, at least the one given: what the money is keyed by (accounts, call rooms)
// is never handed out again, however far the records fell behind it. Nothing when it cannot be kept.
std::function<std::optional<int64_t>(int64_t)> DemoService::Impl::idsOf(const char* counter) {
    return [money = money.get(), counter](int64_t atLeast) -> std::optional<int64_t> {
        int64_t id = 0;
        try {
            const auto kept = money->run([&](DemoMoneyStore::Transaction& t) -> std::optional<json> {
                id = t.nextId(counter, atLeast);
                return json::object();
            });
            return kept ? std::optional(id) : std::nullopt;
        } catch (const std::exception& e) {
            spdlog::error("demo service: no {} id: {}", counter, e.what());
            return std::nullopt;
        }
    };
}

// The HTTPS server with its limits; its routes come after.
void DemoService::Impl::makeServer() {
    server = std::make_unique<httplib::SSLServer>(certificates.certificate.c_str(), certificates.key.c_str());
    if (!server->is_valid())
        throw std::runtime_error("the HTTPS server cannot use " + certificates.certificate.string());
    server->set_payload_max_length(kMaxRequestBytes);
    // A reply's header and body go out as separate writes: without this the body waits for the client's
    // delayed acknowledgement of the header, 40 ms a request.
    server->set_tcp_nodelay(true);
    // Decided on the headers, before a byte of the body is read: the payload limit above holds only a stated
    // length, so a body sent in chunks, to the end of the connection or compressed would be read whole and
    // parsed, however large.
    server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        if (const auto refusal = DemoRequestGuard::bodyRefusal(req, kMaxRequestBytes)) {
            res.status = *refusal;
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    guard = std::make_unique<DemoRequestGuard>(options.requestWorkers, options.requestTimeLimit, options.clock);
    server->new_task_queue = [guard = guard.get()] { return guard->newTaskQueue(); };
    guard->watch(server->ssl_context());
    // Every reply, whatever its route, gives the connection's next request a full time limit; counted as the
    // reply is about to go out, so a client that has it already is never cut on the previous request's time.
    server->set_post_routing_handler([guard = guard.get(), low = options.replyDelayMinMs,
                                      high = options.replyDelayMaxMs](const httplib::Request&, httplib::Response&) {
        if (high > 0) {
            thread_local std::mt19937 random{std::random_device{}()};
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(low, high)(random)));
        }
        guard->replied();
    });
    // The server's wait for a connection's next request also runs between the TLS handshake and the first request:
    // shorter than the guard's limit, it dropped the request of a client that a busy machine held up for a second
    // after its handshake, unanswered and unlogged. The guard shuts idle connections on time, and a stop ends them
    // at once (stop()).
    server->set_keep_alive_timeout(static_cast<time_t>(std::ceil(options.requestTimeLimit)) + 1);
    // A reply goes out in several writes: without this each waits on the client's delayed acknowledgement.
    server->set_tcp_nodelay(true);
}

void DemoService::Impl::start() {
    startSeconds = wallNow();
    std::vector<std::string> names = {options.host};
    for (std::string local : {"127.0.0.1", "localhost"})
        if (local != options.host)
            names.push_back(local);
    certificates = prepareCertificates(options.stateDir, names);
    hostNames = names;
    openStateFolder();
    accounts = std::make_unique<DemoAccounts>(options.stateDir / "state.json", options.clock, idsOf("account"));
    push = std::make_unique<DemoPushServer>(
        certificates, options.host, options.pushPort,
        [accounts = accounts.get()](const std::string& clientId) { return accounts->pushClientMid(clientId); });
    makeServer();
    routeClientPaths();
    routeSocialPaths();
    routeControlPaths();
    if (options.apiPort == 0) {
        int port = server->bind_to_any_port(options.host);
        if (port <= 0)
            throw std::runtime_error("cannot listen on " + options.host);
        apiPort = static_cast<uint16_t>(port);
    } else {
        if (!server->bind_to_port(options.host, options.apiPort))
            throw std::runtime_error("cannot listen on " + options.host + ":" + std::to_string(options.apiPort));
        apiPort = options.apiPort;
    }
    prepareUploads();
    voiceOwners = std::make_unique<DemoUploadOwners>(options.stateDir / "upload_owners.json");
    // The handlers read the fixtures as they start (the demo accounts' first follows among them).
    loadFixtures();
    addDemoTeacherToRoster();
    installHandlers();
    installLabelHandlers();
    thread = std::thread([this] {
        server->listen_after_bind();
        listenEnded = true;
    });
    while (!server->is_running() && !listenEnded)
        std::this_thread::yield();
    if (!server->is_running())
        throw std::runtime_error("the HTTPS server stopped at once");
}

json DemoService::Impl::logCopy() const {
    std::lock_guard lock(logMutex);
    return json(std::vector<json>(log.begin(), log.end()));
}

void DemoService::Impl::stop() {
    if (server && thread.joinable()) {
        server->stop();
        // Workers waiting for a kept connection's next request would wait out its keep-alive.
        if (guard)
            guard->endConnections();
        thread.join();
    }
    if (push)
        push->stop();
}

bool replyDelayFromEnvironment(DemoServiceOptions& options) {
    const char* text = std::getenv("MORAVIN_REPLY_DELAY_MS");
    if (!text || !*text)
        return true;
    auto number = [](std::string_view part) -> std::optional<int> {
        int value = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (ec != std::errc() || end != part.data() + part.size() || value < 0 || value > 10000)
            return std::nullopt;
        return value;
    };
    const std::string_view all = text;
    const auto dash = all.find('-');
    const auto low = number(all.substr(0, dash));
    const auto high = dash == std::string_view::npos ? low : number(all.substr(dash + 1));
    if (!low || !high || *low > *high)
        return false;
    options.replyDelayMinMs = *low;
    options.replyDelayMaxMs = *high;
    return true;
}

DemoService::DemoService(DemoServiceOptions options) : impl_(std::make_unique<Impl>()) {
    // Writing to a client that has gone must fail, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    impl_->options = std::move(options);
    try {
        impl_->start();
    } catch (...) {
        impl_->stop();
        throw;
    }
}

DemoService::~DemoService() {
    stop();
}

void DemoService::stop() {
    impl_->stop();
}

uint16_t DemoService::apiPort() const {
    return impl_->apiPort;
}

uint16_t DemoService::pushPort() const {
    return impl_->push->port();
}

const std::filesystem::path& DemoService::caFile() const {
    return impl_->certificates.caFile;
}

std::string DemoService::baseUrl() const {
    return impl_->baseUrl();
}

nlohmann::json DemoService::readyLine() const {
    return {{"api_port", apiPort()},
            {"push_port", pushPort()},
            {"ca_file", std::filesystem::absolute(caFile()).string()},
            {"host", impl_->options.host}};
}

nlohmann::json DemoService::requestLog() const {
    return impl_->logCopy();
}

DemoRequestGuard& DemoService::requestGuard() {
    return *impl_->guard;
}

} // namespace demo
