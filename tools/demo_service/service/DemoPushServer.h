#pragma once

#include "DemoPki.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace demo {

// The push connection over TLS: answers a SYN with a SYN-ACK carrying a new client id, a heartbeat with a
// heartbeat, records ACKs, and sends business packets of notices on request. Runs on a thread of its own.
class DemoPushServer {
public:
    // Answers which account a client id is bound to (through "push/bind").
    using ClientMid = std::function<std::optional<int64_t>(const std::string& clientId)>;

    DemoPushServer(const DemoCertificates& certificates, const std::string& host, uint16_t port, ClientMid clientMid);
    ~DemoPushServer();
    DemoPushServer(const DemoPushServer&) = delete;
    DemoPushServer& operator=(const DemoPushServer&) = delete;

    uint16_t port() const;
    // Accepts that failed so far; the server accepts on after each.
    size_t acceptErrors() const;
    // Tests: the next accepts fail as they do when the process has no descriptor left, the connections waiting
    // meanwhile left in the queue.
    void failAccepts(size_t count);

    struct Sent {
        uint64_t messageId = 0;
        size_t connections = 0; // how many ready connections it went to
    };
    // A notice (a JSON object) as a business packet of data type 2 to every ready connection bound to mid, or to
    // every ready connection when mid is 0.
    Sent sendNotice(int64_t mid, const nlohmann::json& notice, bool gzip);

    // Connections and acknowledged message ids, for the control endpoint.
    nlohmann::json describe() const;

    void stop();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace demo
