#pragma once

// The Janus media server's HTTP API, spoken in blocking calls from a thread of the caller's own (never the main
// run loop): sessions, plugin handles, plugin requests and the session's long-poll of events.

#include "platform/Result.h"
#include "platform/net/CurlTransferPolicy.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::rtc {

struct JanusError {
    // Janus's own code (458 no such session, a plugin's 489 unauthorized ...), or 0 for a transport failure or a
    // reply that is not the API's.
    int code = 0;
    std::string message;
    bool transport() const { return code == 0; }
};

template <class T> using JanusResult = Result<T, JanusError>;

// A plugin request's answer: the plugin's "data" of a synchronous reply, or, for an asynchronous one (acknowledged
// first), no data and the transaction its event will carry.
struct JanusMessageReply {
    std::optional<nlohmann::json> data;
    std::string transaction;
};

// One Janus server. Each call blocks for at most the request time-out; abort() makes every call in flight and
// every later one fail at once (the engine going away, a long-poll to end).
class JanusApi {
public:
    // base: "http://host:port/janus". The policy's web-only schemes, redirect and reply-size rules apply.
    explicit JanusApi(std::string base, CurlTransferPolicy policy = {});
    JanusApi(const JanusApi&) = delete;
    JanusApi& operator=(const JanusApi&) = delete;

    const std::string& base() const { return base_; }
    void abort() { aborted_ = true; }
    bool aborted() const { return aborted_; }

    // Succeeds when the server answers its information request (it is up and takes API calls).
    JanusResult<void> info();
    // The new session's id.
    JanusResult<uint64_t> createSession();
    JanusResult<uint64_t> attach(uint64_t session, const std::string& plugin);
    JanusResult<void> destroySession(uint64_t session);
    JanusResult<void> keepAlive(uint64_t session);
    JanusResult<JanusMessageReply> message(uint64_t session, uint64_t handle, const nlohmann::json& body);
    // Waits up to the server's long-poll period for the session's events; an empty list when none came.
    JanusResult<std::vector<nlohmann::json>> poll(uint64_t session);

    // A plugin reply's data carries an error ("error_code"/"error"): its code and text.
    static std::optional<JanusError> pluginError(const nlohmann::json& data);

    static constexpr double kRequestTimeout = 10;
    static constexpr double kPollTimeout = 45; // the server answers an idle long-poll after 30 s
    static constexpr int64_t kMaxReplyBytes = 1 << 20;

private:
    // The reply to a request made with that transaction, checked to answer it and not to be an error.
    JanusResult<nlohmann::json> post(const std::string& path, nlohmann::json body, const std::string& transaction);
    JanusResult<nlohmann::json> post(const std::string& path, nlohmann::json body);
    JanusResult<std::string> transfer(const std::string& url, const std::string* body, double timeout);
    static JanusResult<nlohmann::json> parse(const std::string& text);
    std::string nextTransaction();

    std::string base_;
    CurlTransferPolicy policy_;
    std::atomic<bool> aborted_{false};
    std::atomic<uint64_t> transactions_{0};
};

} // namespace platform::rtc
