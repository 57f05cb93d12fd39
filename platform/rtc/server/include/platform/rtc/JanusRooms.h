#pragma once

// What the service side does with the media server: one audio room and one video room per call room, both named
// by the room id and joined only with its pin, the call's room key; destroyed when the call closes. The audio
// room is edited, destroyed and forwarded only with a secret its members never see (derived from the plugins'
// admin key, the room and its key), and forwarding its mix takes the admin key too (the server locks it), so a
// member can neither send the room's audio elsewhere nor change its pin. The video room's secret is the room key:
// a member's plain-RTP video publishes itself and forwards the peer's feed to itself with it. The plugins' admin
// key is the setting "rtc_janus_admin_key"; the server's address is "rtc_janus_url".

#include "platform/Result.h"
#include "platform/net/CurlTransferPolicy.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::rtc {

class JanusRooms {
public:
    struct Config {
        std::string url;
        std::string adminKey;
        CurlTransferPolicy policy;
        // Read from the settings.
        static Config fromSettings();
    };

    explicit JanusRooms(Config config);

    // Blocking; call from a thread of the caller's own. Success, or why not. Creating a room that exists already
    // with the same key keeps it (another key cannot take it over); destroying one that does not exist succeeds.
    Result<void> createRoom(uint64_t room, const std::string& key);
    Result<void> destroyRoom(uint64_t room, const std::string& key);
    // The rooms on the server, private ones included (the admin key shows them), each id once; why not when the
    // server cannot be asked.
    Result<std::vector<uint64_t>> listRooms();
    // The audio room's secret for that room and key (hex); what members hold never yields it.
    std::string audioSecret(uint64_t room, const std::string& key) const;

private:
    Config config_;
    // What the audio secrets are made with when no admin key is configured: this process's own.
    std::string fallbackSecret_;
};

} // namespace platform::rtc
