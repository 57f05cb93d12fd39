#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

struct DemoServiceOptions {
    // The money ("money.db": balances, ledger, deposit orders, purchases, and the counters of the ids it is keyed
    // by), the accounts and the other areas' records ("state.db": accounts, chat, follows, albums, own-profile
    // changes, notes, calls, ...; an earlier run's "NAME.json", "state.json" among them, is imported once and kept
    // as "NAME.json.imported"), the uploads ("uploads/"), the local CA and the server certificate. Both databases
    // carry the folder's identity: a start refuses files that do not belong together (DemoStateFolder.h).
    std::filesystem::path stateDir;
    // "api/<path>.json" answers the signed request of that path; "files/<name>" is served at "/files/<name>".
    std::filesystem::path fixturesDir;
    std::string host = "127.0.0.1";
    uint16_t apiPort = 0; // 0: a free port
    uint16_t pushPort = 0;
    // The client's signing salt (the setting "sign_salt").
    std::string salt;
    // The call key's salt (the setting "call_key_salt").
    std::string callKeySalt;
    // Opens and shuts the media server's room of each call (main() makes the Janus one of the settings); none: the
    // rooms exist in this service only.
    std::shared_ptr<class DemoCallRoomMaker> callRooms;
    // The heartbeat period the push route hands out.
    int heartSeconds = 120;
    // Connections served at once, and the time a request has to arrive whole (TLS handshake, headers and body)
    // before its connection is shut, so slow senders cannot hold every worker.
    size_t requestWorkers = 64;
    double requestTimeLimit = 10;
    // Seconds on a steady scale for that limit and for nonces; empty: the steady clock. Tests move their own.
    std::function<double()> clock;
    // The calls' clock (how long a room was answered, which bounds the call time charged) also moves by what
    // POST /control/clock adds: for whole programs whose call time runs on clocks of their own (headless walks).
    bool callClockControl = false;
    // The second demo teacher joins the roster fixture's teachers; tests of that fixture alone leave it out.
    bool demoTeacherInRoster = true;
    // How many chat messages one sender keeps, overall and in one conversation, before its own oldest go.
    size_t chatMessagesPerSender = 5000;
    size_t chatMessagesPerConversation = 1000;
    // The service's wall time, seconds since 1970, which every part reads (dates of purchases, messages, ledger
    // lines, the fixtures' "{ago:…}"); empty: the system clock. Tests set the service's day with it.
    std::function<int64_t()> wallClock;
    // A slow network: every reply waits a random time between these, in milliseconds, before it goes out; 0 and 0:
    // at once. Programs and tests take it from MORAVIN_REPLY_DELAY_MS (replyDelayFromEnvironment).
    int replyDelayMinMs = 0;
    int replyDelayMaxMs = 0;
};

// MORAVIN_REPLY_DELAY_MS, "MIN-MAX" or one number of milliseconds (0 to 10000), into the options; false, with the
// options left as they were, when the variable holds something else. Unset or empty: nothing changes.
bool replyDelayFromEnvironment(DemoServiceOptions& options);

class DemoRequestGuard;

// The local demo service: the signed JSON API over HTTPS (and one web page for every page under "/vosel/web/"), the
// push connection over TLS, both with a certificate of a local CA, and control endpoints on the API port for loopback
// callers:
//   POST /control/push {"mid": 0 for all, "notice": {...}, "gzip": false} -> {"msgid", "sent"}
//   POST /control/signout {"mid", "msg"} -> ends the account's sign-ins (one per device) and sends it notice 3001
//        for each {"msgid", "sent"}
//   GET  /control/push -> the push connections and the acknowledged message ids
//   GET  /control/log  -> [{"method", "path", "signature": "valid"|"invalid"|"none", "status", "ret"}]
//   POST /control/wallet, GET /control/wallet -> refusals on demand, and every account's ledger (DemoWallet.h)
//   POST /control/call {"roomid", "close": true} -> the room's next tick answers "close"; GET: the call rooms
//   POST /control/clock {"advance": seconds} -> {"offset"}: moves the calls' clock on (callClockControl only)
// The payment pages the payment kits' stand-ins show are under "/pay/" (DemoWallet.h).
// WeChat's share and authorisation pages and its token interface are under "/social/wechat/" and
// "/sns/oauth2/access_token" (DemoSocial.h).
// Pictures and voice clips uploaded (chat, avatar, album, voice introduction) are kept in the state folder and
// served at "/uploads/<name>"; the state keeps their addresses as paths, so they are served at the service's
// address of the day. A chat message is announced to its recipient's push connections as the chat notice.
// Starts in the constructor and throws std::runtime_error with the reason when it cannot.
class DemoService {
public:
    explicit DemoService(DemoServiceOptions options);
    ~DemoService();
    DemoService(const DemoService&) = delete;
    DemoService& operator=(const DemoService&) = delete;

    uint16_t apiPort() const;
    uint16_t pushPort() const;
    const std::filesystem::path& caFile() const;
    // "https://host:port"
    std::string baseUrl() const;
    // What the program prints once it is ready: {"api_port", "push_port", "ca_file", "host"}.
    nlohmann::json readyLine() const;
    nlohmann::json requestLog() const;
    // What holds slow senders off the API's workers.
    DemoRequestGuard& requestGuard();

    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace demo
