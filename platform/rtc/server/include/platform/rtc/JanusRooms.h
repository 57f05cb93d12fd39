#pragma once

// What the service side does with the media server: one audio room per call room, named by the room id, and one
// video room for each member (videoRoomOf), all joined only with the call's room key as pin and destroyed when the
// call closes. A video room holds one publisher only: the server's plain-RTP publishers corrupt its memory when two
// share a room and one goes. Every room is edited, destroyed, published in and forwarded only with a secret its
// members never see (derived from the plugins' admin key, the room and its key), and forwarding takes the admin key
// too (the server locks it in both plugins), so a member can neither send the call's sound or pictures elsewhere nor
// change a pin: the service publishes a member's plain-RTP video and forwards the peer's feed to it (publishVideo,
// forwardVideo). The plugins' admin key is the setting "rtc_janus_admin_key"; the server's address is
// "rtc_janus_url".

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
    // The members' video rooms come and go with the room.
    Result<void> createRoom(uint64_t room, const std::string& key, const std::vector<int64_t>& members = {});
    Result<void> destroyRoom(uint64_t room, const std::string& key, const std::vector<int64_t>& members = {});
    // The call rooms on the server, private ones included (the admin key shows them), each id once (the members'
    // video rooms are not call rooms); why not when the server cannot be asked.
    Result<std::vector<uint64_t>> listRooms();
    // The video room a member publishes in: apart from every call room id (below 2^52) and, in practice, from every
    // other member's, and exact in JSON (below 2^53).
    static uint64_t videoRoomOf(uint64_t room, int64_t member);
    // The audio room's secret for that room and key (hex); what members hold never yields it.
    std::string audioSecret(uint64_t room, const std::string& key) const;
    // A member's video room's secret, made the same way.
    std::string videoSecret(uint64_t room, int64_t member, const std::string& key) const;

    // Where a member sends its plain-RTP video: the server's address and port.
    struct VideoAddress {
        std::string ip;
        uint16_t port = 0;
    };
    // Publishes the member's video in its own room of the call, in place of what it published there before (whose
    // forwards end with it); why not.
    Result<VideoAddress> publishVideo(uint64_t room, const std::string& key, int64_t member);
    // Forwards the member's published video to host:port (IPv4), in place of any other forward of it: a room never
    // sends more than one copy. False while the member publishes nothing.
    Result<bool> forwardVideo(uint64_t room, const std::string& key, int64_t member, const std::string& host,
                              uint16_t port);

private:
    std::string secretOf(const std::string& message) const;

    Config config_;
    // What the audio secrets are made with when no admin key is configured: this process's own.
    std::string fallbackSecret_;
};

} // namespace platform::rtc
