#pragma once

// What the service side does with the media server: one audio room and one video room per call room, both named
// by the room id, joined only with its pin and edited only with its secret, both the call's room key, so that a
// member of one call can publish and forward its own room's media and touch no other room; destroyed when the call
// closes. The plugins' admin key is the setting "rtc_janus_admin_key"; the server's address is "rtc_janus_url".

#include "platform/net/CurlTransferPolicy.h"

#include <cstdint>
#include <optional>
#include <string>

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

    explicit JanusRooms(Config config) : config_(std::move(config)) {}

    // Blocking; call from a thread of the caller's own. Nothing on success, else why. Creating a room that exists
    // already with the same key keeps it (another key cannot take it over); destroying one that does not exist
    // succeeds.
    std::optional<std::string> createRoom(uint64_t room, const std::string& key);
    std::optional<std::string> destroyRoom(uint64_t room, const std::string& key);

private:
    Config config_;
};

} // namespace platform::rtc
