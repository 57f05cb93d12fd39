/*
 * Turns each API call into one HTTP request on a curl handle of its own and sorts the outcome into
 * a value or a JanusError. Requests go through post(), which stamps a transaction, sends the body
 * with transfer(), reads the reply with parse() and checks that it answers that transaction;
 * poll() uses transfer() and parse() directly, since it only fetches. Failures found here carry
 * code 0 and errors reported by the server or a plugin another code, so callers can tell the two
 * apart. What changes after construction is the abort flag and the transaction counter, both
 * atomic.
 */
#include "platform/rtc/JanusApi.h"

#include "platform/Json.h"

#include <curl/curl.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <random>

namespace platform::rtc {

namespace {

// Both curl callbacks get this struct as their user pointer, so it has to outlive
// curl_easy_perform(). aborted must be set before the transfer starts: checkAbort() reads through
// it without a null test.
struct ReplyBuffer {
    std::string text;
    int64_t cap = 0;
    const std::atomic<bool>* aborted = nullptr;
    bool overflow = false;
};

// Taking fewer bytes than offered makes curl fail the transfer, so a reply over the cap stops at
// once instead of filling memory. With a cap of 1048576 and 1048000 bytes held, a piece of 576
// still fits and one of 577 does not.
size_t collectReply(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<ReplyBuffer*>(user);
    const size_t bytes = size * count;
    if (static_cast<int64_t>(reply->text.size() + bytes) > reply->cap) {
        reply->overflow = true;
        return 0;
    }
    reply->text.append(data, bytes);
    return bytes;
}

// Curl calls this while a transfer runs, idle waiting included, and a non-zero return ends it.
// That is how abort() on another thread reaches a long-poll with no data coming.
int checkAbort(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<ReplyBuffer*>(user)->aborted->load() ? 1 : 0;
}

// 0 stands for a missing or malformed id, which createSession() and attach() turn into a failure.
uint64_t idOf(const nlohmann::json& reply) {
    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_object())
        return 0;
    const auto id = data->find("id");
    return id != data->end() && id->is_number_unsigned() ? id->get<uint64_t>() : 0;
}

std::string textOf(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int codeOf(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<int>() : 0;
}

// The reply's own error ({"janus":"error","error":{"code","reason"}}), if it is one.
std::optional<JanusError> replyError(const nlohmann::json& reply) {
    if (textOf(reply, "janus") != "error")
        return std::nullopt;
    const auto error = reply.find("error");
    if (error == reply.end() || !error->is_object())
        return JanusError{-1, "error without details"};
    // Code 0 is kept for transport failures, so an error whose code is absent, no integer or 0
    // becomes -1 and transport() stays false for it.
    const int code = codeOf(*error, "code");
    return JanusError{code != 0 ? code : -1, textOf(*error, "reason")};
}

// Plain HTTP carries the room key in clear: only to this machine, or where the setting allows plain HTTP.
bool plainAllowed(std::string_view url, bool allowPlainHttp) {
    constexpr std::string_view http = "http://";
    if (url.size() < http.size() || !std::equal(http.begin(), http.end(), url.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        }))
        return true; // https, or a scheme the transfer policy refuses anyway
    if (allowPlainHttp)
        return true;
    const std::string_view rest = url.substr(http.size());
    const std::string_view host = rest.substr(0, rest.find_first_of(":/?#"));
    return host == "localhost" || host.rfind("127.", 0) == 0 || host == "[::1]";
}

} // namespace

// Paths are appended with a slash of their own, so trailing ones go: a base ending in "/janus//"
// becomes "/janus", and session 5 is asked at "/janus/5".
JanusApi::JanusApi(std::string base, CurlTransferPolicy policy) : base_(std::move(base)), policy_(std::move(policy)) {
    while (!base_.empty() && base_.back() == '/')
        base_.pop_back();
    // Transactions only need to be unique per session; a random start keeps two clients' apart in the logs.
    std::random_device seed;
    // The 20 zero bits below the seed leave 1048576 numbers before the count reaches the next
    // seed's range. A seed of 1 gives 0x100000, and the first transaction is then "t100001".
    transactions_ = (static_cast<uint64_t>(seed()) << 20);
}

std::string JanusApi::nextTransaction() {
    return fmt::format("t{:x}", ++transactions_);
}

// A POST when body is given, otherwise a GET. Blocks until the reply is complete, the timeout
// passes or abort() is called; the body must live until then, as curl keeps only a pointer to it.
JanusResult<std::string> JanusApi::transfer(const std::string& url, const std::string* body, double timeout) {
    if (aborted_)
        return failure(JanusError{0, "stopped"});
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy)
        return failure(JanusError{0, "no transfer handle"});
    if (!plainAllowed(url, policy_.allowPlainHttp))
        return failure(JanusError{0, "plain HTTP to another machine is not allowed (setting allow_plain_http)"});
    // Copied because the limits below belong to this one transfer: post() passes 10 seconds and
    // poll() 45, possibly at the same time on different threads.
    CurlTransferPolicy policy = policy_;
    // The API answers where it is asked; a redirect would re-send the room key elsewhere.
    policy.maxRedirects = 0;
    policy.maxBytes = kMaxReplyBytes;
    policy.timeoutSeconds = timeout;
    policy.apply(easy.get(), url);
    ReplyBuffer reply;
    reply.cap = kMaxReplyBytes;
    reply.aborted = &aborted_;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
    // Set after the policy, so where both touch an option the value given here is the one curl
    // uses.
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT_MS, 3000L);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &collectReply);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &reply);
    // Curl leaves the progress callback off by default; without this line checkAbort() would not
    // run and abort() could not end a transfer in flight.
    curl_easy_setopt(easy.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFOFUNCTION, &checkAbort);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFODATA, &reply);
    if (body) {
        headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
        curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, body->c_str());
        curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    const CURLcode code = curl_easy_perform(easy.get());
    // Curl reports a capped reply as a mere write error, so the overflow flag supplies the real
    // reason.
    if (code != CURLE_OK)
        return failure(JanusError{0, reply.overflow ? "reply too large" : curl_easy_strerror(code)});
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        return failure(JanusError{0, fmt::format("HTTP status {}", status)});
    return std::move(reply.text);
}

JanusResult<nlohmann::json> JanusApi::parse(const std::string& text) {
    auto value = parseJson(text);
    // Arrays pass because poll() may get a list of events; post() refuses them itself.
    if (value.is_discarded() || (!value.is_object() && !value.is_array()))
        return failure(JanusError{0, "reply is not the server's JSON"});
    return value;
}

JanusResult<nlohmann::json> JanusApi::post(const std::string& path, nlohmann::json body,
                                           const std::string& transaction) {
    body["transaction"] = transaction;
    const std::string text = body.dump();
    MV_TRY_ASSIGN(const std::string replyText, transfer(base_ + path, &text, kRequestTimeout));
    MV_TRY_ASSIGN(nlohmann::json reply, parse(replyText));
    // Compared before the error is read, so an error reply that does not echo the transaction
    // comes back with code 0 and not with the server's code.
    if (!reply.is_object() || textOf(reply, "transaction") != transaction)
        return failure(JanusError{0, "reply does not answer the request"});
    if (auto error = replyError(reply))
        return failure(std::move(*error));
    return reply;
}

JanusResult<nlohmann::json> JanusApi::post(const std::string& path, nlohmann::json body) {
    return post(path, std::move(body), nextTransaction());
}

JanusResult<void> JanusApi::info() {
    MV_TRY_ASSIGN(const nlohmann::json reply, post("", {{"janus", "info"}}));
    if (textOf(reply, "janus") != "server_info")
        return failure(JanusError{0, "no server information"});
    return {};
}

JanusResult<uint64_t> JanusApi::createSession() {
    MV_TRY_ASSIGN(const nlohmann::json reply, post("", {{"janus", "create"}}));
    if (const uint64_t id = idOf(reply))
        return id;
    return failure(JanusError{0, "session without id"});
}

JanusResult<uint64_t> JanusApi::attach(uint64_t session, const std::string& plugin) {
    MV_TRY_ASSIGN(const nlohmann::json reply,
                  post(fmt::format("/{}", session), {{"janus", "attach"}, {"plugin", plugin}}));
    if (const uint64_t id = idOf(reply))
        return id;
    return failure(JanusError{0, "handle without id"});
}

JanusResult<void> JanusApi::destroySession(uint64_t session) {
    MV_TRY(post(fmt::format("/{}", session), {{"janus", "destroy"}}));
    return {};
}

JanusResult<void> JanusApi::keepAlive(uint64_t session) {
    MV_TRY(post(fmt::format("/{}", session), {{"janus", "keepalive"}}));
    return {};
}

JanusResult<JanusMessageReply> JanusApi::message(uint64_t session, uint64_t handle, const nlohmann::json& body) {
    // Drawn here rather than in the shorter post(), because the event of an asynchronous request
    // arrives later through poll() and the caller needs this value to recognise it.
    const std::string transaction = nextTransaction();
    MV_TRY_ASSIGN(const nlohmann::json reply,
                  post(fmt::format("/{}/{}", session, handle), {{"janus", "message"}, {"body", body}}, transaction));
    const std::string kind = textOf(reply, "janus");
    if (kind == "ack")
        return JanusMessageReply{std::nullopt, transaction};
    const auto pluginData = reply.find("plugindata");
    if (kind != "success" || pluginData == reply.end() || !pluginData->is_object())
        return failure(JanusError{0, "plugin reply without data"});
    const auto data = pluginData->find("data");
    if (data == pluginData->end() || !data->is_object())
        return failure(JanusError{0, "plugin reply without data"});
    // A plugin's refusal travels inside a reply that is itself marked "success", so post() lets it
    // through and it has to be looked for here. JanusRooms depends on the codes this yields, such
    // as 426 or 436.
    if (auto error = pluginError(*data))
        return failure(std::move(*error));
    return JanusMessageReply{*data, transaction};
}

JanusResult<std::vector<nlohmann::json>> JanusApi::poll(uint64_t session) {
    MV_TRY_ASSIGN(const std::string text,
                  transfer(fmt::format("{}/{}?maxev=16", base_, session), nullptr, kPollTimeout));
    MV_TRY_ASSIGN(nlohmann::json reply, parse(text));
    std::vector<nlohmann::json> events;
    // The answer may be a single object or a list of them. No transaction is compared, as the GET
    // sent none.
    if (reply.is_object()) {
        if (auto error = replyError(reply))
            return failure(std::move(*error));
        if (textOf(reply, "janus") != "keepalive")
            events.push_back(std::move(reply));
    } else {
        for (auto& event : reply)
            if (event.is_object())
                events.push_back(std::move(event));
    }
    return events;
}

std::optional<JanusError> JanusApi::pluginError(const nlohmann::json& data) {
    // The presence of error_code decides, not its value: a 0 there still makes an error, with code
    // -1.
    if (!data.is_object() || !data.contains("error_code"))
        return std::nullopt;
    const int code = codeOf(data, "error_code");
    return JanusError{code != 0 ? code : -1, textOf(data, "error")};
}

} // namespace platform::rtc
