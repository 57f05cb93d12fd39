#pragma once

// The Janus media server's HTTP API, spoken in blocking calls from a thread of the caller's own (never the main
// run loop): sessions, plugin handles, plugin requests and the session's long-poll of events.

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

    // True when the server answers its information request (it is up and takes API calls).
    bool info(JanusError& error);
    // The new session's id.
    std::optional<uint64_t> createSession(JanusError& error);
    std::optional<uint64_t> attach(uint64_t session, const std::string& plugin, JanusError& error);
    bool destroySession(uint64_t session, JanusError& error);
    bool keepAlive(uint64_t session, JanusError& error);
    // A plugin request: the plugin's "data" of a synchronous reply, or, for an asynchronous one (acknowledged
    // first), nothing with no error; the transaction id is written to transaction.
    std::optional<nlohmann::json> message(uint64_t session, uint64_t handle, const nlohmann::json& body,
                                          JanusError& error, std::string* transaction = nullptr);
    // Waits up to the server's long-poll period for the session's events; an empty list when none came.
    std::optional<std::vector<nlohmann::json>> poll(uint64_t session, JanusError& error);

    // A plugin reply's data carries an error ("error_code"/"error"): its code and text.
    static std::optional<JanusError> pluginError(const nlohmann::json& data);

    static constexpr double kRequestTimeout = 10;
    static constexpr double kPollTimeout = 45; // the server answers an idle long-poll after 30 s
    static constexpr int64_t kMaxReplyBytes = 1 << 20;

private:
    std::optional<nlohmann::json> post(const std::string& path, nlohmann::json body, JanusError& error);
    std::optional<std::string> transfer(const std::string& url, const std::string* body, double timeout,
                                        JanusError& error);
    std::optional<nlohmann::json> parse(const std::string& text, JanusError& error) const;
    std::string nextTransaction();

    std::string base_;
    CurlTransferPolicy policy_;
    std::atomic<bool> aborted_{false};
    std::atomic<uint64_t> transactions_{0};
};

} // namespace platform::rtc
