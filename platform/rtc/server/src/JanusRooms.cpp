#include "platform/rtc/JanusRooms.h"

#include "platform/Settings.h"
#include "platform/rtc/JanusApi.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace platform::rtc {

namespace {

constexpr int kAudioRoomExists = 486; // the room id is taken
constexpr int kVideoRoomExists = 427;
constexpr int kNoSuchAudioRoom = 485; // the audio bridge's "no such room"
constexpr int kNoSuchVideoRoom = 426; // the video room's

// A session with one handle on each plugin for the length of one call; destroyed on every way out.
struct AdminSession {
    JanusApi& api;
    uint64_t session = 0;
    ~AdminSession() {
        JanusError ignored;
        if (session)
            api.destroySession(session, ignored);
    }
};

} // namespace

JanusRooms::Config JanusRooms::Config::fromSettings() {
    const auto& settings = Settings::shared();
    Config config;
    config.url = settings.string("rtc_janus_url");
    config.adminKey = settings.string("rtc_janus_admin_key");
    config.policy = CurlTransferPolicy::fromSettings();
    return config;
}

std::optional<std::string> JanusRooms::createRoom(uint64_t room, const std::string& key) {
    if (config_.url.empty())
        return std::string("no media server configured");
    JanusApi api(config_.url, config_.policy);
    JanusError error;
    AdminSession admin{api};
    auto session = api.createSession(error);
    if (!session)
        return "media server: " + error.message;
    admin.session = *session;
    for (const char* plugin : {"janus.plugin.audiobridge", "janus.plugin.videoroom"}) {
        const bool audio = plugin[13] == 'a';
        auto handle = api.attach(*session, plugin, error);
        if (!handle)
            return "media server: " + error.message;
        nlohmann::json create = {{"request", "create"},
                                 {"room", room},
                                 {"pin", key},
                                 {"secret", key},
                                 {"is_private", true},
                                 // kept in the server's configuration, so a restarted server has it again
                                 {"permanent", true}};
        if (!config_.adminKey.empty())
            create["admin_key"] = config_.adminKey;
        if (audio) {
            create["sampling_rate"] = 48000;
            create["allow_rtp_participants"] = true;
        } else {
            create["videocodec"] = "vp8";
            create["publishers"] = 4;
            create["bitrate"] = 800000;
        }
        auto created = api.message(*session, *handle, create, error);
        if (!created && error.code == (audio ? kAudioRoomExists : kVideoRoomExists)) {
            // A room left behind under the same key is taken as it is; one of another key stays its owner's.
            nlohmann::json edit = {
                {"request", "edit"}, {"room", room}, {"secret", key}, {"new_pin", key}, {"permanent", true}};
            created = api.message(*session, *handle, edit, error);
        }
        if (!created)
            return fmt::format("media server refused the {} room: {} {}", audio ? "audio" : "video", error.code,
                               error.message);
    }
    spdlog::info("rtc: rooms {} created", room);
    return std::nullopt;
}

std::optional<std::string> JanusRooms::destroyRoom(uint64_t room, const std::string& key) {
    if (config_.url.empty())
        return std::string("no media server configured");
    JanusApi api(config_.url, config_.policy);
    JanusError error;
    AdminSession admin{api};
    auto session = api.createSession(error);
    if (!session)
        return "media server: " + error.message;
    admin.session = *session;
    for (const char* plugin : {"janus.plugin.audiobridge", "janus.plugin.videoroom"}) {
        auto handle = api.attach(*session, plugin, error);
        if (!handle)
            return "media server: " + error.message;
        nlohmann::json destroy = {{"request", "destroy"}, {"room", room}, {"secret", key}, {"permanent", true}};
        if (!api.message(*session, *handle, destroy, error) && error.code != kNoSuchAudioRoom &&
            error.code != kNoSuchVideoRoom)
            return fmt::format("media server kept room {}: {} {}", room, error.code, error.message);
    }
    spdlog::info("rtc: rooms {} destroyed", room);
    return std::nullopt;
}

} // namespace platform::rtc
