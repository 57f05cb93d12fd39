#include "DemoService.h"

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
#include "DemoDiscovery.h"
#include "DemoEvaluations.h"
#include "DemoGroupAvatars.h"
#include "DemoGroups.h"
#include "DemoGroupsJoin.h"
#include "DemoHome.h"
#include "DemoJson.h"
#include "DemoLivePurchases.h"
#include "DemoLives.h"
#include "DemoMessages.h"
#include "DemoMoneyStore.h"
#include "DemoNoteComments.h"
#include "DemoNotes.h"
#include "DemoOwnCounts.h"
#include "DemoOwnFiles.h"
#include "DemoPeople.h"
#include "DemoPki.h"
#include "DemoPodcasts.h"
#include "DemoProfile.h"
#include "DemoPrograms.h"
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

#include "Account/MVAccountRequests.h"

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Md5.h"
#include "platform/Settings.h"

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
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
// One picture or voice clip, and all of them in the state folder together.
constexpr size_t kMaxUploadBytes = 4 * 1024 * 1024;
constexpr uintmax_t kMaxStoredUploadBytes = 256 * 1024 * 1024;
constexpr char kUploadsFolder[] = "uploads";
// Where the teacher account Lily stands among the roster's teachers: on the grid's first page.
constexpr size_t kDemoTeacherRosterPlace = 21;
constexpr char kReplyType[] = "text/plain; charset=utf-8";

std::string path(MVAccountRequest request) {
    return std::string(accountRoute(request).path);
}

// A nonce travels back as the service sent it; accept its text either way.
std::string textOrNumber(const json& body, const char* key) {
    if (auto text = demoText(body, key))
        return *text;
    const auto number = demoInteger(body, key, kDemoWholeNumbers);
    return number ? std::to_string(*number) : std::string();
}

bool isLoopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

// Placeholders in fixtures: "{base}" is this service's address, "{md5:NAME}" the digest of files/NAME and
// "{ago:SECONDS}" the time that many seconds before now (seconds since 1970), so the demo's dates are recent.
// In place: a reply or a fixture is walked once, not copied at every level.
void substituteIn(json& value, const std::string& base, const std::map<std::string, std::string>& files,
                  std::optional<int64_t> now = std::nullopt) {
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

json substitute(json value, const std::string& base, const std::map<std::string, std::string>& files) {
    substituteIn(value, base, files);
    return value;
}

// The host of "host[:port]" (an IPv6 host in its brackets); nothing when what follows the host is no port.
std::optional<std::string_view> hostOf(std::string_view authority) {
    const bool bracketed = authority.starts_with('[');
    size_t end = bracketed ? authority.find(']') : authority.find(':');
    if (end == std::string_view::npos)
        return bracketed ? std::nullopt : std::optional(authority);
    if (bracketed)
        ++end;
    const auto port = authority.substr(end);
    if (!port.empty() && (port[0] != ':' || port.size() < 2 || port.size() > 6 ||
                          !std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; })))
        return std::nullopt;
    return authority.substr(0, end);
}

bool isUploadName(std::string_view name) {
    const auto dot = name.find('.');
    if (dot != 32)
        return false;
    const auto extension = name.substr(dot);
    return std::all_of(name.begin(), name.begin() + 32,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }) &&
           (extension == ".jpg" || extension == ".wav" || extension == ".m4a" || extension == ".aac" ||
            extension == ".bin");
}

// A baseline or progressive JPEG's size from its frame header; nothing for anything else.
std::optional<std::pair<int, int>> jpegSize(const std::string& bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return std::nullopt;
    size_t i = 2;
    while (i + 4 <= n) {
        if (b[i] != 0xFF)
            return std::nullopt;
        const unsigned char marker = b[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        const size_t length = size_t(b[i + 2]) << 8 | b[i + 3];
        if (length < 2)
            return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7 || i + 9 > n)
                return std::nullopt;
            const int height = b[i + 5] << 8 | b[i + 6];
            const int width = b[i + 7] << 8 | b[i + 8];
            if (width == 0 || height == 0)
                return std::nullopt;
            return std::pair{width, height};
        }
        i += 2 + length;
    }
    return std::nullopt;
}

// A voice clip's extension from its first bytes, so it is served as what it is.
std::string audioExtension(const std::string& bytes) {
    if (bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WAVE") == 0)
        return ".wav";
    if (bytes.size() >= 8 && bytes.compare(4, 4, "ftyp") == 0)
        return ".m4a";
    // The recorders' AAC in ADTS frames: a 12-bit sync word, layer 0.
    if (bytes.size() >= 7 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        (static_cast<unsigned char>(bytes[1]) & 0xF6) == 0xF0)
        return ".aac";
    return ".bin";
}

// A live's detail counts its teacher's courses as her course list holds them (a page at a time, as the page
// asks for them), so the count over the list is the list's own.
void countLiveHostsCourses(std::map<std::string, DemoHandler>& handlers) {
    auto info = handlers.find("ugc/livecast/get/info");
    auto courses = handlers.find("ugc/curriculum/get");
    if (info == handlers.end() || courses == handlers.end())
        return;
    info->second = [original = info->second, list = courses->second](const json& body, int64_t mid) {
        auto reply = original(body, mid);
        if (reply.ret != 1)
            return reply;
        const json ent = reply.data.value("ent", json::object());
        const int64_t owner = demoInteger(ent.value("info", json::object()), "uid", kDemoIds, 0);
        int64_t count = 0;
        json ask = {{"owner", owner}, {"offset", 0}};
        constexpr int kMaxPages = 100;
        for (int pages = 0; owner > 0 && pages < kMaxPages; ++pages) {
            const auto listed = list(ask, mid);
            if (listed.ret != 1)
                break;
            const json page = listed.data.value("ent", json::object());
            count += static_cast<int64_t>(page.value("items", json::array()).size());
            const int64_t next = demoInteger(page, "offset", kDemoCounts, 0);
            if (!page.value("more", false) || next <= demoInteger(ask, "offset", kDemoCounts, 0))
                break;
            ask["offset"] = next;
        }
        reply.data["ext"]["curriculumcn"] = count;
        return reply;
    };
}

} // namespace

struct DemoService::Impl {
    using Handler = std::function<DemoReply(const json& body, int64_t mid)>;

    DemoServiceOptions options;
    DemoCertificates certificates;
    // Before the accounts, which take their ids from its counter.
    std::unique_ptr<DemoMoneyStore> money;
    std::shared_ptr<DemoStateStore> records;
    std::unique_ptr<DemoAccounts> accounts;
    std::shared_ptr<DemoGroups> groups;
    std::unique_ptr<DemoTransfers> transfers;
    std::unique_ptr<DemoWallet> wallet;
    std::unique_ptr<DemoSocial> social;
    std::unique_ptr<DemoPushServer> push;
    std::shared_ptr<DemoCalls> calls;
    std::unique_ptr<DemoPublishCheck> publishCheck;
    // Outlives the server, whose workers it runs.
    std::unique_ptr<DemoRequestGuard> guard;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    std::atomic<bool> listenEnded{false};
    uint16_t apiPort = 0;
    std::map<std::string, json> fixtures; // by path, after the API prefix
    // Each account's own profile changes, once the profile paths are installed.
    std::function<json(int64_t mid)> readOwnChanges;
    std::map<std::string, std::string> files;                // by name
    std::map<std::string, Handler> handlers;                 // by path
    std::map<std::string, DemoUploadHandler> uploadHandlers; // requests with files, by path
    std::set<std::string> openPaths;                         // answered whatever token comes with them
    // The names this service answers to: an upload address on any of them, at any port, is its own.
    std::vector<std::string> hostNames;
    // When the service started (seconds since 1970): the fixtures' dates are counted back from it.
    int64_t startSeconds = 0;
    // Uploaded pictures and voice clips kept in the state folder, and their bytes together.
    std::mutex uploadMutex;
    uintmax_t uploadBytes = 0;
    // Who recorded each voice clip.
    std::unique_ptr<DemoUploadOwners> voiceOwners;

    mutable std::mutex logMutex;
    std::deque<json> log;
    // What POST /control/clock moved the calls' clock on by.
    std::atomic<double> callClockOffset{0};

    std::function<double()> callClock() {
        if (!options.callClockControl)
            return options.clock;
        return [this, base = options.clock] { return demoSteadySeconds(base) + callClockOffset.load(); };
    }

    std::string baseUrl() const {
        std::string host = options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
        return "https://" + host + ":" + std::to_string(apiPort);
    }

    void record(const httplib::Request& req, const std::string& signature, int status, std::optional<int> ret) {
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

    static void answer(httplib::Response& res, const DemoReply& reply) {
        json envelope = {{"ret", reply.ret}, {"msg", reply.msg}, {"data", reply.data}};
        res.status = 200;
        res.set_content(envelope.dump(-1, ' ', false, json::error_handler_t::replace), kReplyType);
    }

    void loadFixtures() {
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
    static constexpr const char* kRoutesFile = "routes";

    // The signed API: POST /mrapi/<path>?sign=...&v=1, the body (or the "json" part of an upload) signed.
    void handleApi(const httplib::Request& req, httplib::Response& res) {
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

    DemoReply dispatch(const std::string& suffix, const json& body, const std::map<std::string, std::string>& files) {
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
    static DemoReply signedInOnly(int64_t mid, const std::function<DemoReply()>& run) {
        if (mid == 0)
            return DemoReply::error(kRetAccount, "请先登录");
        return run();
    }

    // The account paths, each a named function of the accounts; installAccountHandlers() says which path is which.
    using AccountHandler = DemoReply (*)(DemoAccounts& a, const json& body, int64_t mid);

    static DemoReply guestSignUp(DemoAccounts& a, const json& body, int64_t) {
        return a.registerGuest(demoInteger(body, "cate", kDemoCodes, 0), device(body));
    }
    static DemoReply tokenNonce(DemoAccounts& a, const json& body, int64_t) {
        return a.tokenNonce(demoInteger(body, "mid", kDemoIds, 0));
    }
    static DemoReply renewToken(DemoAccounts& a, const json& body, int64_t) {
        return a.renewToken(demoInteger(body, "mid", kDemoIds, 0), demoText(body, "key").value_or(""),
                            textOrNumber(body, "nonce"), demoText(body, "loginident"), device(body));
    }
    static DemoReply verifyCode(DemoAccounts& a, const json& body, int64_t) {
        return a.verifyCode(demoText(body, "area").value_or(""), demoText(body, "phone").value_or(""),
                            demoText(body, "vtype").value_or(""), demoInteger(body, "cate", kDemoCodes, 0));
    }
    static DemoReply phoneSignIn(DemoAccounts& a, const json& body, int64_t) {
        return a.signIn(demoText(body, "area").value_or(""), demoText(body, "phone").value_or(""),
                        demoInteger(body, "cate", kDemoCodes, 0), demoText(body, "pw").value_or(""), device(body));
    }
    static DemoReply phoneSignUp(DemoAccounts& a, const json& body, int64_t) {
        return a.registerUser(demoInteger(body, "mid", kDemoIds, 0), demoText(body, "token").value_or(""), body,
                              device(body));
    }
    static DemoReply resetPassword(DemoAccounts& a, const json& body, int64_t) {
        return a.resetPassword(demoText(body, "area").value_or(""), demoText(body, "phone").value_or(""),
                               demoInteger(body, "cate", kDemoCodes, 0), demoText(body, "code").value_or(""),
                               demoText(body, "pw").value_or(""), device(body));
    }
    // One profile field, as sent, under its own key; the accounts check its value.
    static DemoReply updateField(DemoAccounts& a, const char* key, const json& body, int64_t mid) {
        return signedInOnly(mid, [&] {
            auto it = body.find(key);
            json change = json::object();
            if (it != body.end())
                change[key] = *it;
            return a.updateProfile(mid, change);
        });
    }
    static DemoReply updateName(DemoAccounts& a, const json& body, int64_t mid) {
        return updateField(a, "name", body, mid);
    }
    static DemoReply updateGender(DemoAccounts& a, const json& body, int64_t mid) {
        return updateField(a, "gender", body, mid);
    }
    static DemoReply updateBirthday(DemoAccounts& a, const json& body, int64_t mid) {
        return updateField(a, "birthday", body, mid);
    }
    static DemoReply updateSign(DemoAccounts& a, const json& body, int64_t mid) {
        return updateField(a, "sign", body, mid);
    }
    static DemoReply updateTitle(DemoAccounts& a, const json& body, int64_t mid) {
        return signedInOnly(mid, [&] {
            auto title = demoText(body, "title").value_or("");
            auto reply = a.updateProfile(mid, {{"title", title}});
            if (reply.ret == 1)
                reply.data = {{"ent", {{"info", {{"title", title}, {"verify", 0}}}}}};
            return reply;
        });
    }
    static DemoReply updatePassword(DemoAccounts& a, const json& body, int64_t mid) {
        return signedInOnly(mid, [&] {
            return a.changePassword(mid, demoText(body, "pw").value_or(""), demoText(body, "old_pw").value_or(""));
        });
    }
    static DemoReply bindPush(DemoAccounts& a, const json& body, int64_t mid) {
        auto clientId = demoText(body, "clientid", 64);
        if (mid != 0 && clientId && !clientId->empty())
            a.bindPushClient(*clientId, mid);
        return DemoReply::ok();
    }
    static DemoReply unbindPush(DemoAccounts& a, const json& body, int64_t) {
        if (auto clientId = demoText(body, "clientid"))
            a.unbindPushClient(*clientId);
        return DemoReply::ok();
    }

    void installAccountHandlers() {
        using R = MVAccountRequest;
        openPaths = {
            path(R::GuestSignUp),      path(R::TokenNonce),    path(R::TokenRenewal),     path(R::SignInWithPhone),
            path(R::SignUpWithPhone),  path(R::ResetPassword), path(R::SignUpVerifyCode), "appconfig/get",
            "appconfig/version_check", "push/unbind"};
        const std::pair<std::string, AccountHandler> table[] = {{path(R::GuestSignUp), &guestSignUp},
                                                                {path(R::TokenNonce), &tokenNonce},
                                                                {path(R::TokenRenewal), &renewToken},
                                                                {path(R::SignUpVerifyCode), &verifyCode},
                                                                {path(R::SignInWithPhone), &phoneSignIn},
                                                                {path(R::SignUpWithPhone), &phoneSignUp},
                                                                {path(R::ResetPassword), &resetPassword},
                                                                {path(R::UpdateName), &updateName},
                                                                {path(R::UpdateGender), &updateGender},
                                                                {path(R::UpdateBirthday), &updateBirthday},
                                                                {path(R::UpdateSign), &updateSign},
                                                                {path(R::UpdateTitle), &updateTitle},
                                                                {path(R::UpdatePassword), &updatePassword},
                                                                {"push/bind", &bindPush},
                                                                {"push/unbind", &unbindPush}};
        for (const auto& [route, entry] : table)
            handlers[route] = [&a = *accounts, handler = entry](const json& body, int64_t mid) {
                return handler(a, body, mid);
            };
    }

    // What one part of the installation hands the parts after it.
    struct Wiring {
        DemoChatServicePost postToChat;
        // The lives are installed after the chat (they send through it): the chat asks them through this slot.
        std::shared_ptr<DemoLiveRoomPeople> liveRooms = std::make_shared<DemoLiveRoomPeople>();
        std::shared_ptr<DemoRelations> relations;
        DemoChangeOwnProfile changeOwnProfile;
        // The targets are installed after the calls that settle into them: the calls reach them through this slot.
        std::shared_ptr<std::shared_ptr<DemoTargets>> targetCalls = std::make_shared<std::shared_ptr<DemoTargets>>();
    };

    // Every path the service answers, in the order the parts build on each other: a later part wraps or reads what
    // an earlier one installed.
    void installHandlers() {
        installAccountHandlers();
        Wiring wiring;
        installPeopleHandlers(wiring);
        installLessonHandlers(wiring);
        installLiveAndContentHandlers(wiring);
    }

    // Whether a program signed in as that account holds a ready push connection.
    bool pushConnected(int64_t mid) const {
        if (!push || mid <= 0)
            return false;
        const auto described = push->describe();
        for (const auto& connection : described.value("connections", json::array()))
            if (connection.value("ready", false) && demoInteger(connection, "mid", kDemoIds, 0) == mid)
                return true;
        return false;
    }

    // Discovery, groups, chat, people, albums, home and profiles.
    void installPeopleHandlers(Wiring& wiring) {
        auto& a = *accounts;
        // The demo accounts start with lessons behind them (records, courses, a ledger); an account registered
        // here has had none, so it is offered the free evaluation.
        installDiscoveryHandlers(
            handlers, fixtures, [this](int64_t mid) { return teacherPrice(mid); },
            [&a](int64_t mid) {
                auto account = a.account(mid);
                return account && !account->guest && !a.isDemoAccount(mid);
            },
            [this](int64_t mid) { return pushConnected(mid); });
        groups = std::make_shared<DemoGroups>(groupOptions());
        auto chat = chatOptions();
        // Weakly: the groups hold the chat's road for their control messages.
        chat.groupMembers = [weak = std::weak_ptr<DemoGroups>(groups)](int64_t dialogId) {
            auto kept = weak.lock();
            return kept ? kept->membersOf(dialogId) : std::nullopt;
        };
        chat.seedGroupMessages = groups->seedMessages();
        chat.liveRoomPeople = [liveRooms = wiring.liveRooms](int64_t dialogId) {
            return *liveRooms ? (*liveRooms)(dialogId) : std::nullopt;
        };
        wiring.postToChat = installChatHandlers(handlers, fixtures, chat);
        groups->setChatPost(wiring.postToChat);
        groups->installHandlers(handlers);
        installGroupJoinTips(handlers, groups, wiring.postToChat, accounts.get());
        wiring.relations = installPeopleDemoHandlers(handlers, fixtures, peopleOptions());
        installAlbumHandlers(handlers, fixtures, albumOptions());
        installHomeHandlers(handlers, fixtures);
        wiring.changeOwnProfile =
            installProfileHandlers(handlers, uploadHandlers, fixtures, profileOptions(wiring.relations));
    }

    // Money, courses, the catalogue, transfers, the wallet, and the lessons: records, ratings, evaluations, calls
    // and bookings.
    void installLessonHandlers(Wiring& wiring) {
        auto courseBook = std::make_shared<DemoCourseBook>(options.stateDir / "authored_courses.json");
        std::function<int64_t(int64_t)> coursePins;
        auto ledger = installCourseHandlers(handlers, fixtures,
                                            {options.stateDir / "courses.json", accounts.get(), wiring.changeOwnProfile,
                                             money.get(), courseBook, options.wallClock,
                                             [&coursePins](auto reader) { coursePins = std::move(reader); }});
        installCatalogueHandlers(handlers, fixtures, [courseBook] { return courseBook->newCourseIds(); });
        installCatalogueGroupListHandler(handlers, fixtures);
        installCourseAuthoringHandlers(handlers, fixtures, courseBook, accounts.get(), options.wallClock,
                                       [this](const std::string& url) { return servicePicture(url); });
        installCourseTabHandlers(handlers, coursePins);
        transfers = std::make_unique<DemoTransfers>(DemoTransfersOptions{
            options.stateDir / "transfers.json", accounts.get(), money.get(), wiring.postToChat, options.wallClock});
        transfers->installHandlers(handlers);
        wallet = std::make_unique<DemoWallet>(DemoWalletOptions{
            money.get(), accounts.get(), rewardTiers(), DemoWalletOptions{}.weChatAppId,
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

    // Lives, comments, social sharing, notes, targets, podcasts and programs.
    void installLiveAndContentHandlers(Wiring& wiring) {
        const auto& postToChat = wiring.postToChat;
        auto liveStream = std::make_shared<DemoLiveStream>(DemoLiveStreamConfig::fromSettings());
        *wiring.liveRooms = installLiveHandlers(handlers, fixtures,
                                                {options.stateDir / "lives.json", accounts.get(), postToChat,
                                                 liveStream, options.clock, options.wallClock});
        installLivePurchaseHandlers(handlers, *money, options.wallClock);
        countLiveHostsCourses(handlers);
        auto comments = installCommentHandlers(handlers, commentOptions(postToChat));
        countOwnProfiles(handlers);
        DemoSocialOptions socialOptions;
        socialOptions.accounts = accounts.get();
        socialOptions.stateFile = options.stateDir / "social.json";
        socialOptions.clock = options.clock;
        social = std::make_unique<DemoSocial>(std::move(socialOptions));
        social->installHandlers(handlers);
        openPaths.insert("account/thirdparty");
        installGroupAvatarUpload(uploadHandlers, profileOptions(wiring.relations).store);
        installNoteHandlers(handlers,
                            {options.stateDir / "notes.json", accounts.get(),
                             [this](const std::string& url) { return servicePicture(url); }, options.wallClock});
        installNoteCommentCounts(handlers, comments);
        *wiring.targetCalls = installTargetHandlers(
            handlers, fixtures, {options.stateDir / "targets.json", accounts.get(), options.wallClock});
        installPodcastHandlers(
            handlers, uploadHandlers,
            {options.stateDir / "podcasts.json", accounts.get(), wiring.relations,
             profileOptions(wiring.relations).store, [this](const std::string& url) { return uploadedFile(url); },
             [this] { return baseUrl(); }, postToChat, options.wallClock, DemoAccounts::kDemoTeacherMid});
        installProgramHandlers(handlers, {options.stateDir / "programs.json", accounts.get(), comments,
                                          options.wallClock, DemoAccounts::kDemoTeacherMid});
        installCommentedObjectChecks(handlers);
        // The streaming server asks here before it takes a stream (scripts/run gives the port).
        if (const auto checkPort = platform::Settings::shared().integer("live_check_port", 0);
            checkPort > 0 && checkPort < 65536) {
            publishCheck = std::make_unique<DemoPublishCheck>(liveStream);
            if (!publishCheck->start(static_cast<uint16_t>(checkPort)))
                spdlog::warn("demo: the publish check cannot listen on 127.0.0.1:{}", checkPort);
        }
    }

    // The top-up tiers the recharge screen is sent: what each earns is credited with the top-up.
    std::vector<std::pair<int64_t, int64_t>> rewardTiers() const {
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

    // The owner of a commented object from its detail as the commenter sees it: a live's as installed now, a
    // note's, an audio post's and a program's (its publisher) as installed after the comments.
    DemoCommentsOptions commentOptions(DemoChatServicePost post) {
        DemoCommentsOptions comments{
            options.stateDir / "comments.json", accounts.get(), {}, {}, std::move(post), options.wallClock};
        auto found = handlers.find("ugc/livecast/get/info");
        DemoHandler info = found == handlers.end() ? DemoHandler() : found->second;
        comments.ownerOf = [this, info](DemoCommentKind kind, int64_t id, int64_t viewer) -> std::optional<int64_t> {
            DemoHandler detail = info;
            if (kind != DemoCommentKind::Live) {
                const char* path = kind == DemoCommentKind::Note      ? "ugc/note/detail"
                                   : kind == DemoCommentKind::Podcast ? "ugc/live/detail"
                                                                      : "ugc/prog/detail";
                auto later = handlers.find(path);
                detail = later == handlers.end() ? DemoHandler() : later->second;
            }
            const DemoReply reply = detail ? detail({{"lid", id}}, viewer) : DemoReply::error(kRetNotServed, "");
            const json host = reply.ret == 1 ? reply.data.value("ent", json::object()).value("info", json()) : json();
            if (!host.is_object() || !host.value("uid", json()).is_number_integer())
                return std::nullopt;
            return host.value("uid", int64_t{0});
        };
        comments.uploadedVoice = [this](const std::string& url, int64_t mid) { return ownVoice(url, mid); };
        return comments;
    }

    // The device a request comes from, as the client names it.
    static std::string device(const json& body) { return demoText(body, "h_did").value_or(""); }

    DemoProfileOptions profileOptions(const std::shared_ptr<DemoRelations>& relations) {
        DemoProfileOptions profile;
        profile.accounts = accounts.get();
        profile.store = [this](const std::optional<std::string>& bytes, DemoFileKind kind) {
            return keepUpload(kind == DemoFileKind::Picture, bytes);
        };
        profile.uploadedFile = [this](const std::string& url) { return uploadedFile(url); };
        profile.stateFile = options.stateDir / "profiles.json";
        profile.ownChangesReader = [this](std::function<json(int64_t)> reader) { readOwnChanges = std::move(reader); };
        profile.follows = [relations](int64_t mid) {
            return json{{"following", relations->following(mid).size()},
                        {"followers", relations->followers(mid).size()}};
        };
        return profile;
    }

    DemoPeopleOptions peopleOptions() {
        DemoPeopleOptions people;
        people.stateFile = options.stateDir / "people.json";
        people.teacherPrice = [this](int64_t mid) { return teacherPrice(mid); };
        people.account = [this](int64_t mid) -> std::optional<json> {
            auto a = accounts->account(mid);
            if (!a || a->guest)
                return std::nullopt;
            return demoPerson(*a);
        };
        if (auto student = accounts->phoneAccount(DemoAccounts::kDemoArea, DemoAccounts::kDemoPhone, 1))
            people.demoStudent = student->mid;
        for (const char* phone : {DemoAccounts::kDemoPhone, DemoAccounts::kDemoTeacherPhone})
            if (auto teacher = accounts->phoneAccount(DemoAccounts::kDemoArea, phone, 2))
                people.demoTeachers.push_back(teacher->mid);
        return people;
    }

    DemoAlbumOptions albumOptions() {
        DemoAlbumOptions album;
        album.stateFile = options.stateDir / "albums.json";
        album.isDemoAccount = [this](int64_t mid) { return accounts->isDemoAccount(mid); };
        album.keptPath = [this](const std::string& path) { return keptAddresses(path); };
        return album;
    }

    // The demo accounts chat with each other: the second teacher greets the demo student, and a new message is
    // announced to its recipient's push connections.
    // Lily's group, with the demo student among its members.
    DemoGroupsOptions groupOptions() {
        DemoGroupsOptions group;
        group.stateFile = options.stateDir / "groups.json";
        group.accounts = accounts.get();
        const auto student = accounts->phoneAccount(DemoAccounts::kDemoArea, DemoAccounts::kDemoPhone, 1);
        if (accounts->account(DemoAccounts::kDemoTeacherMid) && student) {
            group.owner = DemoAccounts::kDemoTeacherMid;
            group.members = {student->mid};
        }
        group.keptPath = [this](const std::string& path) { return keptAddresses(path); };
        group.now = options.wallClock;
        return group;
    }

    DemoChatOptions chatOptions() {
        DemoChatOptions chat;
        chat.stateFile = options.stateDir / "chat.json";
        chat.announce = [this](int64_t mid, const json& notice) {
            push->sendNotice(mid, substitute(notice, baseUrl(), files), false);
        };
        const auto student = accounts->phoneAccount(DemoAccounts::kDemoArea, DemoAccounts::kDemoPhone, 1);
        const auto teacher = accounts->account(DemoAccounts::kDemoTeacherMid);
        for (const auto& a : {student, teacher})
            if (a)
                chat.people.push_back(demoPerson(*a));
        if (student && teacher) {
            chat.greeter = teacher->mid;
            chat.greeted = student->mid;
        }
        chat.cateOf = [this](int64_t mid) {
            auto a = accounts->account(mid);
            return a ? a->cate : int64_t{0};
        };
        chat.keptContent = [this](const std::string& content) { return keptAddresses(content); };
        chat.maxPerSender = options.chatMessagesPerSender;
        chat.maxPerConversation = options.chatMessagesPerConversation;
        chat.now = options.wallClock;
        return chat;
    }

    // A teacher's one per-minute price: her own change, else, for the demo teacher, her profile's; her own
    // profile, her page, the lists and the charge all read this. The roster's other teachers keep the roster's.
    std::optional<double> teacherPrice(int64_t mid) const {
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
    void addDemoTeacherToRoster() {
        auto roster = fixtures.find("recommend/demo_teachers");
        const auto teacher = accounts->account(DemoAccounts::kDemoTeacherMid);
        if (!options.demoTeacherInRoster || roster == fixtures.end() || !teacher ||
            !roster->second.contains("teachers") || !roster->second["teachers"].is_array())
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
    void countCheckIns(const std::shared_ptr<DemoRatings>& ratings) {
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

    // The teacher's own tags: the demo accepts a change of any tag id and keeps nothing; the lists are fixtures.
    void installLabelHandlers() {
        for (const char* labelAction : {"label/add", "label/del", "label/firstlabels/set"}) {
            handlers[labelAction] = [](const json& body, int64_t mid) {
                return signedInOnly(mid, [&] {
                    const auto label = demoText(body, "label").value_or("");
                    if (label.empty() || label.size() > 64)
                        return DemoReply::error(kRetBadRequest, "请求格式错误");
                    return DemoReply::ok();
                });
            };
        }
    }

    // The folder's files checked together before any is opened, the money opened, and both databases given the
    // folder's identity.
    void openStateFolder() {
        const auto plan = checkDemoStateFolder(options.stateDir);
        money = std::make_unique<DemoMoneyStore>(options.stateDir / DemoMoneyStore::kFileName);
        records = DemoStateStore::at(options.stateDir);
        stampDemoStateFolder(plan, *money, *records);
    }

    // Ids from a counter of the money, at least the one given: what the money is keyed by (accounts, call rooms)
    // is never handed out again, however far the records fell behind it. Nothing when it cannot be kept.
    std::function<std::optional<int64_t>(int64_t)> idsOf(const char* counter) {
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

    std::filesystem::path uploadsDir() const { return options.stateDir / kUploadsFolder; }

    // A picture (a JPEG) or voice clip, kept under a name of the service's own making and served back at
    // "/uploads/<name>"; its address names the service as "{base}".
    std::variant<DemoStoredFile, DemoReply> keepUpload(bool picture, const std::optional<std::string>& file) {
        if (!file || file->empty() || file->size() > kMaxUploadBytes)
            return DemoReply::error(kRetBadRequest, "文件为空或太大");
        std::optional<std::pair<int, int>> size;
        if (picture && !(size = jpegSize(*file)))
            return DemoReply::error(kRetBadRequest, "图片格式不正确");
        const std::string name = randomHex(16) + (picture ? ".jpg" : audioExtension(*file));
        {
            std::lock_guard lock(uploadMutex);
            if (uploadBytes + file->size() > kMaxStoredUploadBytes)
                return DemoReply::error(kRetBadRequest, "演示服务的存储已满");
            if (!platform::writeFileAtomically(uploadsDir() / name, *file, 0600))
                return DemoReply::error(kRetBadRequest, "文件保存失败");
            uploadBytes += file->size();
        }
        DemoStoredFile stored{std::string("{base}/") + kUploadsFolder + "/" + name};
        if (size)
            std::tie(stored.width, stored.height) = *size;
        return stored;
    }

    // A chat picture or voice clip: its address, and a picture's size.
    DemoReply storeUpload(bool picture, const std::optional<std::string>& file) {
        auto kept = keepUpload(picture, file);
        if (auto* refused = std::get_if<DemoReply>(&kept))
            return *refused;
        const auto& stored = std::get<DemoStoredFile>(kept);
        if (!picture)
            return DemoReply::ok({{"url", stored.url}, {"uri", stored.url}});
        json image = {{"w", stored.width}, {"h", stored.height}, {"url", stored.url}};
        return DemoReply::ok({{"tiny", image}, {"origin", image}});
    }

    // The stored form of an upload's address as this service handed it out, when that upload is kept.
    std::optional<std::string> uploadedFile(const std::string& url) const {
        const std::string prefix = baseUrl() + "/" + kUploadsFolder + "/";
        if (url.rfind(prefix, 0) != 0)
            return std::nullopt;
        const std::string name = url.substr(prefix.size());
        if (!std::regex_match(name, kUploadName))
            return std::nullopt;
        std::error_code error;
        if (!std::filesystem::is_regular_file(uploadsDir() / name, error))
            return std::nullopt;
        return std::string("{base}/") + kUploadsFolder + "/" + name;
    }
    inline static const std::regex kUploadName{R"([0-9a-f]{32}\.(?:jpg|wav|m4a|aac|bin))"};

    // A picture of this service's own as kept: a JPEG it took as an upload, or a picture of its fixtures; nothing
    // for any other address.
    std::optional<std::string> servicePicture(const std::string& url) const {
        const auto file = demoOwnFileAddress(url, hostNames);
        if (!file)
            return std::nullopt;
        std::error_code error;
        if (file->folder == kUploadsFolder && file->name.ends_with(".jpg") &&
            std::regex_match(file->name, kUploadName) &&
            std::filesystem::is_regular_file(uploadsDir() / file->name, error))
            return std::string("{base}/") + kUploadsFolder + "/" + file->name;
        if (file->folder == "files" && (file->name.ends_with(".png") || file->name.ends_with(".jpg")) &&
            files.count(file->name))
            return "{base}/files/" + file->name;
        return std::nullopt;
    }

    // A voice clip the account itself uploaded here, as kept; nothing for another's clip, a picture or any other
    // address.
    std::optional<std::string> ownVoice(const std::string& url, int64_t mid) const {
        const auto file = demoOwnFileAddress(url, hostNames);
        if (mid <= 0 || !file || file->folder != kUploadsFolder || !std::regex_match(file->name, kUploadName) ||
            !(file->name.ends_with(".wav") || file->name.ends_with(".m4a") || file->name.ends_with(".aac")) ||
            voiceOwners->ownerOf(file->name) != mid)
            return std::nullopt;
        std::error_code error;
        if (!std::filesystem::is_regular_file(uploadsDir() / file->name, error))
            return std::nullopt;
        return std::string("{base}/") + kUploadsFolder + "/" + file->name;
    }

    // Records the uploader of the clip a voice upload's reply names.
    bool keepVoiceOwner(const json& data, int64_t mid) {
        const std::string url = demoText(data, "url").value_or("");
        const std::string prefix = std::string("{base}/") + kUploadsFolder + "/";
        return url.starts_with(prefix) && voiceOwners->keep(url.substr(prefix.size()), mid);
    }

    // A client's text with this service's own upload addresses ("https://HOST:PORT/uploads/NAME" on any of its
    // names, at any port: the port changes from run to run) as the "{base}/uploads/NAME" the state keeps, so a
    // picture sent in an earlier run is served at today's address. Anything else is left as it is.
    std::string keptAddresses(const std::string& text) const {
        static constexpr std::string_view kFolder = "/uploads/";
        const auto authorityChar = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                   c == ':' || c == '[' || c == ']';
        };
        std::string out;
        size_t copied = 0;
        bool changed = false;
        for (size_t at = text.find(kFolder); at != std::string::npos; at = text.find(kFolder, at + 1)) {
            if (text.size() - (at + kFolder.size()) < 36 ||
                !isUploadName(std::string_view(text).substr(at + kFolder.size(), 36)))
                continue;
            size_t hostStart = at;
            while (hostStart > copied && authorityChar(text[hostStart - 1]))
                --hostStart;
            const std::string_view before = std::string_view(text).substr(copied, hostStart - copied);
            const size_t schemeLength = before.ends_with("https://") ? 8 : before.ends_with("http://") ? 7 : 0;
            if (schemeLength == 0)
                continue;
            const auto host = hostOf(std::string_view(text).substr(hostStart, at - hostStart));
            if (!host)
                continue;
            const bool ours = std::any_of(hostNames.begin(), hostNames.end(), [&](const std::string& name) {
                return *host == name || (name.find(':') != std::string::npos && *host == "[" + name + "]");
            });
            if (!ours)
                continue;
            out.append(text, copied, hostStart - schemeLength - copied);
            out += "{base}";
            copied = at;
            changed = true;
        }
        if (!changed)
            return text;
        out.append(text, copied, std::string::npos);
        return out;
    }

    void prepareUploads() {
        std::error_code error;
        std::filesystem::create_directories(uploadsDir(), error);
        std::filesystem::permissions(uploadsDir(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
        if (!std::filesystem::is_directory(uploadsDir()))
            throw std::runtime_error("cannot make the folder " + uploadsDir().string());
        std::vector<std::filesystem::path> unfinished;
        for (const auto& entry : std::filesystem::directory_iterator(uploadsDir(), error)) {
            if (!entry.is_regular_file(error))
                continue;
            // What a kill left half-written is no upload: it would count against the store's room for ever.
            if (entry.path().extension() == ".tmp")
                unfinished.push_back(entry.path());
            else
                uploadBytes += entry.file_size(error);
        }
        for (const auto& file : unfinished)
            std::filesystem::remove(file, error);
    }

    void handleUploadFile(const httplib::Request& req, httplib::Response& res) {
        // The pattern admits only names this service makes: nothing else of the state folder is reachable.
        const std::string name = req.matches.size() > 1 ? req.matches[1].str() : std::string();
        auto bytes = name.empty() ? std::nullopt : platform::readFile(uploadsDir() / name);
        if (!bytes) {
            res.status = 404;
            res.set_content("not found", "text/plain");
        } else {
            const std::string extension = name.substr(name.rfind('.'));
            const char* type = extension == ".jpg"   ? "image/jpeg"
                               : extension == ".wav" ? "audio/wav"
                               : extension == ".m4a" ? "audio/mp4"
                               : extension == ".aac" ? "audio/aac"
                                                     : "application/octet-stream";
            res.set_content(std::move(*bytes), type);
        }
        record(req, "none", res.status, std::nullopt);
    }

    void handlePayPage(const httplib::Request& req, httplib::Response& res) {
        std::map<std::string, std::string> query;
        for (const auto& [key, value] : req.params)
            query.emplace(key, value);
        auto page = wallet->page(req.matches[1].str(), req.matches.size() > 2 ? req.matches[2].str() : "", query);
        res.status = page.status;
        res.set_content(page.html, "text/html; charset=utf-8");
        record(req, "none", res.status, std::nullopt);
    }

    // The push route: a bare JSON object, unsigned.
    void handleRoute(const httplib::Request& req, httplib::Response& res) {
        json route = {
            {"heart", options.heartSeconds}, {"ip", options.host}, {"port", push->port()}, {"connect", "tls"}};
        res.set_content(route.dump(), kReplyType);
        record(req, "none", 200, std::nullopt);
    }

    void handleFile(const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches.size() > 1 ? req.matches[1].str() : std::string();
        // Only the files loaded at start: the name never reaches the file system.
        auto it = files.find(name);
        if (it == files.end()) {
            res.status = 404;
            res.set_content("not found", "text/plain");
        } else {
            // Clips say what they are (the player reads them in byte ranges either way).
            const auto dot = name.rfind('.');
            const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
            const char* type = extension == ".m4a"   ? "audio/mp4"
                               : extension == ".aac" ? "audio/aac"
                               : extension == ".mp3" ? "audio/mpeg"
                               : extension == ".mp4" ? "video/mp4"
                               : extension == ".png" ? "image/png"
                                                     : "application/octet-stream";
            res.set_content(it->second, type);
        }
        record(req, "none", res.status, std::nullopt);
    }

    bool refuseRemote(const httplib::Request& req, httplib::Response& res) {
        if (isLoopback(req.remote_addr))
            return false;
        res.status = 403;
        res.set_content("control endpoints answer loopback callers only", "text/plain");
        return true;
    }

    void handleControlPush(const httplib::Request& req, httplib::Response& res) {
        if (refuseRemote(req, res))
            return;
        json body = platform::parseJson(req.body);
        auto notice = body.is_object() ? body.find("notice") : body.end();
        if (!body.is_object() || notice == body.end() || !notice->is_object()) {
            res.status = 400;
            res.set_content(R"({"error":"expected {\"mid\":..,\"notice\":{..}}"})", "application/json");
            return;
        }
        const int64_t mid = demoInteger(body, "mid", kDemoIds, 0);
        json message = *notice;
        // The client drops notices meant for another account.
        if (mid != 0 && !message.contains("mid"))
            message["mid"] = mid;
        auto sent = push->sendNotice(mid, message, demoFlag(body, "gzip").value_or(false));
        res.set_content(json{{"msgid", sent.messageId}, {"sent", sent.connections}}.dump(), "application/json");
    }

    // A forced sign-out: the account's sign-in ends here, and its phone hears of it through notice 3001.
    void handleControlSignOut(const httplib::Request& req, httplib::Response& res) {
        if (refuseRemote(req, res))
            return;
        json body = platform::parseJson(req.body);
        const int64_t mid = body.is_object() ? demoInteger(body, "mid", kDemoIds, 0) : 0;
        auto ended = mid != 0 ? accounts->endSignIn(mid) : std::nullopt;
        if (!ended) {
            res.status = 404;
            res.set_content(R"({"error":"no such account"})", "application/json");
            return;
        }
        // One notice per sign-in ended: each device knows its own identity only.
        DemoPushServer::Sent sent;
        for (const auto& ident : *ended) {
            json notice = {
                {"type", 3001},
                {"mid", mid},
                {"data", {{"loginident", ident}, {"msg", demoText(body, "msg").value_or("您的账号已在其他设备登录")}}}};
            auto one = push->sendNotice(mid, notice, false);
            sent.messageId = one.messageId;
            sent.connections += one.connections;
        }
        res.set_content(json{{"msgid", sent.messageId}, {"sent", sent.connections}}.dump(), "application/json");
    }

    // A test's hand on a call: {"roomid", "close": true} makes the room's next tick answer "close".
    void handleControlCall(const httplib::Request& req, httplib::Response& res) {
        if (refuseRemote(req, res))
            return;
        json body = platform::parseJson(req.body);
        const int64_t room = body.is_object() ? demoInteger(body, "roomid", kDemoIds, 0) : 0;
        if (!body.is_object() || demoFlag(body, "close") != true || !calls->closeAtNextTick(room)) {
            res.status = 404;
            res.set_content(R"({"error":"no such room"})", "application/json");
            return;
        }
        res.set_content(R"({"close":true})", "application/json");
    }

    // A test's hand on the calls' clock: {"advance": seconds} moves it on, never back.
    void handleControlClock(const httplib::Request& req, httplib::Response& res) {
        if (refuseRemote(req, res))
            return;
        json body = platform::parseJson(req.body);
        const auto advance = demoDecimal(body, "advance");
        if (!options.callClockControl || !advance || !(*advance >= 0 && *advance <= 86400)) {
            res.status = 400;
            res.set_content(R"({"error":"expected {\"advance\": 0 to 86400 seconds} with the clock under control"})",
                            "application/json");
            return;
        }
        const double offset = callClockOffset.fetch_add(*advance) + *advance;
        res.set_content(json{{"offset", offset}}.dump(), "application/json");
    }

    int64_t wallNow() const { return demoWallSeconds(options.wallClock); }

    // The client's paths: the signed API, the push route, uploads, files and the web pages.
    void routeClientPaths() {
        server->Post(R"(/mrapi/([a-z0-9_/]{1,128}))",
                     [this](const httplib::Request& req, httplib::Response& res) { handleApi(req, res); });
        server->Get("/mrapi/route/route",
                    [this](const httplib::Request& req, httplib::Response& res) { handleRoute(req, res); });
        server->Get(R"(/uploads/([0-9a-f]{32}\.(?:jpg|wav|m4a|aac|bin)))",
                    [this](const httplib::Request& req, httplib::Response& res) { handleUploadFile(req, res); });
        server->Get(R"(/files/([A-Za-z0-9_.-]{1,64}))",
                    [this](const httplib::Request& req, httplib::Response& res) { handleFile(req, res); });
        // Help, rule and share pages: one page of our own stands for all of them.
        server->Get("/vosel/web/.*", [this](const httplib::Request& req, httplib::Response& res) {
            auto it = files.find("web_page.html");
            res.set_content(it == files.end() ? std::string() : it->second, "text/html; charset=utf-8");
            record(req, "none", res.status, std::nullopt);
        });
        // The payment pages stand for the payment applications' own screens.
        server->Get(R"(/pay/(wechat|alipay|paypal)(?:/(pay|cancel))?)",
                    [this](const httplib::Request& req, httplib::Response& res) { handlePayPage(req, res); });
    }

    // The social applications' pages and services that this service stands for.
    void routeSocialPaths() {
        // WeChat's pages and its OAuth2 token interface stand for the WeChat application and WeChat's service.
        server->Get(R"(/social/((?:wechat|qq|weibo)/(?:share|auth|auth/allow)))",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        std::map<std::string, std::string> query(req.params.begin(), req.params.end());
                        auto page = social->page(req.matches[1].str(), query);
                        res.status = page.status;
                        res.set_content(page.body, page.contentType);
                        record(req, "none", res.status, std::nullopt);
                    });
        server->Post("/social/wechat/message", [this](const httplib::Request& req, httplib::Response& res) {
            auto page = social->message(req.body);
            res.status = page.status;
            res.set_content(page.body, page.contentType);
            record(req, "none", res.status, std::nullopt);
        });
        server->Post("/social/qq/message", [this](const httplib::Request& req, httplib::Response& res) {
            auto page = social->qqMessage(req.body);
            res.status = page.status;
            res.set_content(page.body, page.contentType);
            record(req, "none", res.status, std::nullopt);
        });
        server->Get("/sns/oauth2/access_token", [this](const httplib::Request& req, httplib::Response& res) {
            std::map<std::string, std::string> query(req.params.begin(), req.params.end());
            auto page = social->accessToken(query);
            res.status = page.status;
            res.set_content(page.body, page.contentType);
            record(req, "none", res.status, std::nullopt);
        });
    }

    // A test's or a script's hands on the service: loopback callers only.
    void routeControlPaths() {
        server->Post("/control/wallet", [this](const httplib::Request& req, httplib::Response& res) {
            if (refuseRemote(req, res))
                return;
            auto [status, answer] = wallet->control(platform::parseJson(req.body));
            res.status = status;
            res.set_content(answer.dump(), "application/json");
        });
        server->Get("/control/wallet", [this](const httplib::Request& req, httplib::Response& res) {
            if (!refuseRemote(req, res))
                res.set_content(wallet->describe().dump(), "application/json");
        });
        server->Post("/control/push",
                     [this](const httplib::Request& req, httplib::Response& res) { handleControlPush(req, res); });
        server->Post("/control/signout",
                     [this](const httplib::Request& req, httplib::Response& res) { handleControlSignOut(req, res); });
        server->Get("/control/push", [this](const httplib::Request& req, httplib::Response& res) {
            if (!refuseRemote(req, res))
                res.set_content(push->describe().dump(), "application/json");
        });
        server->Post("/control/call",
                     [this](const httplib::Request& req, httplib::Response& res) { handleControlCall(req, res); });
        server->Post("/control/clock",
                     [this](const httplib::Request& req, httplib::Response& res) { handleControlClock(req, res); });
        server->Get("/control/call", [this](const httplib::Request& req, httplib::Response& res) {
            if (!refuseRemote(req, res))
                res.set_content(calls->describe().dump(), "application/json");
        });
        server->Get("/control/log", [this](const httplib::Request& req, httplib::Response& res) {
            if (!refuseRemote(req, res))
                res.set_content(logCopy().dump(), "application/json");
        });
    }

    // The HTTPS server with its limits; its routes come after.
    void makeServer() {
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
        // Short, so a stop does not wait long on a client's idle connection.
        server->set_keep_alive_timeout(1);
        // A reply goes out in several writes: without this each waits on the client's delayed acknowledgement.
        server->set_tcp_nodelay(true);
    }

    void start() {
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

    json logCopy() const {
        std::lock_guard lock(logMutex);
        return json(std::vector<json>(log.begin(), log.end()));
    }

    void stop() {
        if (server && thread.joinable()) {
            server->stop();
            thread.join();
        }
        if (push)
            push->stop();
    }
};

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
