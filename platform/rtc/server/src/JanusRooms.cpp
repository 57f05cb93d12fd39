#include "platform/rtc/JanusRooms.h"

#include "platform/Settings.h"
#include "platform/rtc/JanusApi.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <spdlog/spdlog.h>

#include <set>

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
        if (session)
            (void)api.destroySession(session);
    }
};

// The rooms' requests are answered at once: an acknowledgement alone counts as no answer.
JanusResult<nlohmann::json> answered(JanusResult<JanusMessageReply> reply) {
    if (!reply)
        return failure(std::move(reply).error());
    if (!reply.value().data)
        return failure(JanusError{0, "request acknowledged without an answer"});
    return std::move(*reply.value().data);
}

} // namespace

JanusRooms::JanusRooms(Config config) : config_(std::move(config)) {
    if (config_.adminKey.empty()) {
        unsigned char bytes[32];
        if (RAND_bytes(bytes, sizeof bytes) == 1)
            fallbackSecret_.assign(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
}

std::string JanusRooms::audioSecret(uint64_t room, const std::string& key) const {
    const std::string& secret = config_.adminKey.empty() ? fallbackSecret_ : config_.adminKey;
    const std::string message = fmt::format("audio room {} {}", room, key);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (secret.empty() || !HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
                                reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &size))
        return {};
    std::string hex;
    for (unsigned int i = 0; i < size; ++i)
        hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

JanusRooms::Config JanusRooms::Config::fromSettings() {
    const auto& settings = Settings::shared();
    Config config;
    config.url = settings.string("rtc_janus_url");
    config.adminKey = settings.string("rtc_janus_admin_key");
    config.policy = CurlTransferPolicy::fromSettings();
    return config;
}

namespace {

constexpr uint64_t kMemberRooms = uint64_t{1} << 52;
constexpr const char* kAudioPlugin = "janus.plugin.audiobridge";
constexpr const char* kVideoPlugin = "janus.plugin.videoroom";

// The rooms a call has on the server: its audio room, then each member's video room.
std::vector<std::pair<const char*, uint64_t>> roomsOf(uint64_t room, const std::vector<int64_t>& members) {
    std::vector<std::pair<const char*, uint64_t>> rooms = {{kAudioPlugin, room}};
    for (int64_t member : members)
        rooms.emplace_back(kVideoPlugin, JanusRooms::videoRoomOf(room, member));
    return rooms;
}

} // namespace

uint64_t JanusRooms::videoRoomOf(uint64_t room, int64_t member) {
    // splitmix64 of the pair: members of one call, and calls, land apart.
    uint64_t x = room * 0x9e3779b97f4a7c15ULL ^ (static_cast<uint64_t>(member) + 0x632be59bd9b4e019ULL);
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return kMemberRooms | (x & (kMemberRooms - 1));
}

Result<void> JanusRooms::createRoom(uint64_t room, const std::string& key, const std::vector<int64_t>& members) {
    if (config_.url.empty())
        return failure("no media server configured");
    if (room == 0 || room >= kMemberRooms)
        return failure(fmt::format("no call room can be numbered {}", room));
    JanusApi api(config_.url, config_.policy);
    AdminSession admin{api};
    auto session = api.createSession();
    if (!session)
        return failure("media server: " + session.error().message);
    admin.session = session.value();
    for (const auto& [plugin, id] : roomsOf(room, members)) {
        const bool audio = plugin == kAudioPlugin;
        auto handle = api.attach(admin.session, plugin);
        if (!handle)
            return failure("media server: " + handle.error().message);
        const std::string secret = audio ? audioSecret(room, key) : key;
        if (secret.empty())
            return failure("no secret for the audio room");
        nlohmann::json create = {{"request", "create"},
                                 {"room", id},
                                 {"pin", key},
                                 {"secret", secret},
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
            create["publishers"] = 1;
            create["bitrate"] = 800000;
        }
        auto created = answered(api.message(admin.session, handle.value(), create));
        if (!created && created.error().code == (audio ? kAudioRoomExists : kVideoRoomExists)) {
            // A room left behind under the same key is taken as it is; one of another key stays its owner's.
            nlohmann::json edit = {
                {"request", "edit"}, {"room", id}, {"secret", secret}, {"new_pin", key}, {"permanent", true}};
            created = answered(api.message(admin.session, handle.value(), edit));
        }
        if (!created)
            return failure(fmt::format("media server refused the {} room: {} {}", audio ? "audio" : "video",
                                       created.error().code, created.error().message));
    }
    spdlog::info("rtc: rooms {} created", room);
    return {};
}

Result<void> JanusRooms::destroyRoom(uint64_t room, const std::string& key, const std::vector<int64_t>& members) {
    if (config_.url.empty())
        return failure("no media server configured");
    JanusApi api(config_.url, config_.policy);
    AdminSession admin{api};
    auto session = api.createSession();
    if (!session)
        return failure("media server: " + session.error().message);
    admin.session = session.value();
    auto rooms = roomsOf(room, members);
    // A shared video room of the call's own number, as earlier servers kept them, goes too.
    rooms.emplace_back(kVideoPlugin, room);
    for (const auto& [plugin, id] : rooms) {
        const bool audio = plugin == kAudioPlugin;
        auto handle = api.attach(admin.session, plugin);
        if (!handle)
            return failure("media server: " + handle.error().message);
        nlohmann::json destroy = {{"request", "destroy"},
                                  {"room", id},
                                  {"secret", audio ? audioSecret(room, key) : key},
                                  {"permanent", true}};
        auto destroyed = answered(api.message(admin.session, handle.value(), destroy));
        if (!destroyed && destroyed.error().code != kNoSuchAudioRoom && destroyed.error().code != kNoSuchVideoRoom)
            return failure(
                fmt::format("media server kept room {}: {} {}", id, destroyed.error().code, destroyed.error().message));
    }
    spdlog::info("rtc: rooms {} destroyed", room);
    return {};
}

Result<std::vector<uint64_t>> JanusRooms::listRooms() {
    if (config_.url.empty())
        return failure("no media server configured");
    JanusApi api(config_.url, config_.policy);
    AdminSession admin{api};
    auto session = api.createSession();
    if (!session)
        return failure("media server: " + session.error().message);
    admin.session = session.value();
    std::set<uint64_t> rooms;
    for (const char* plugin : {kAudioPlugin, kVideoPlugin}) {
        auto handle = api.attach(admin.session, plugin);
        if (!handle)
            return failure("media server: " + handle.error().message);
        nlohmann::json list = {{"request", "list"}};
        if (!config_.adminKey.empty())
            list["admin_key"] = config_.adminKey;
        auto listed = answered(api.message(admin.session, handle.value(), list));
        if (!listed)
            return failure(
                fmt::format("media server did not list its rooms: {} {}", listed.error().code, listed.error().message));
        if (auto it = listed.value().find("list"); it != listed.value().end() && it->is_array())
            for (const auto& entry : *it)
                if (auto id = entry.find("room");
                    id != entry.end() && id->is_number_unsigned() && id->get<uint64_t>() < kMemberRooms)
                    rooms.insert(id->get<uint64_t>());
    }
    return std::vector<uint64_t>(rooms.begin(), rooms.end());
}

} // namespace platform::rtc
