#pragma once

// What the service side does with the media server: one audio room and one video room per call room, both named
// by the room id and joined only with its pin (the call's room key), destroyed when the call closes. The plugins'
// admin key and the rooms' secret are settings ("rtc_janus_admin_key", "rtc_janus_room_secret"); the server's
// address is "rtc_janus_url".

#include "platform/CurlTransferPolicy.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::rtc {

class JanusRooms {
public:
    struct Config {
        std::string url;
        std::string adminKey;
        std::string roomSecret;
        CurlTransferPolicy policy;
        // Read from the settings.
        static Config fromSettings();
    };

    explicit JanusRooms(Config config) : config_(std::move(config)) {}

    // Blocking; call from a thread of the caller's own. Nothing on success, else why. Creating a room that exists
    // already sets its pin anew; destroying one that does not exist succeeds.
    std::optional<std::string> createRoom(uint64_t room, const std::string& pin);
    std::optional<std::string> destroyRoom(uint64_t room);

private:
    Config config_;
};

} // namespace platform::rtc
