/*
 * Creates, lists and destroys a call's rooms on the media server, and publishes and forwards the
 * members' video in them. Each method that talks to the server opens a session, attaches to a
 * plugin, sends its messages and drops the session on the way out, so only the configuration and
 * the fallback secret are kept between calls. Room numbers and secrets are computed anew from
 * room, member and key, which is why later calls need the same values createRoom() was given. The
 * order is createRoom(), publishVideo(), forwardVideo(); a forward asked for before the member
 * publishes answers false.
 */
#include "platform/rtc/JanusRooms.h"

#include "platform/Settings.h"
#include "platform/rtc/JanusApi.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <spdlog/spdlog.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <set>
#include <thread>

namespace platform::rtc {

namespace {

constexpr int kAudioRoomExists = 486; // the room id is taken
constexpr int kVideoRoomExists = 427;
constexpr int kNoSuchAudioRoom = 485; // the audio bridge's "no such room"
constexpr int kNoSuchVideoRoom = 426; // the video room's

// A session with one handle on each plugin for the length of one call; destroyed on every way out.
struct AdminSession {
    // An AdminSession must be declared after the JanusApi it refers to: locals are destroyed in
    // reverse order, so the session is ended while the api still exists.
    JanusApi& api;
    uint64_t session = 0;
    ~AdminSession() {
        // session is 0 until createSession() has succeeded, and then there is nothing to destroy.
        // The result is dropped because a destructor has no way to report it and an early return
        // already carries its own reason.
        if (session)
            (void)api.destroySession(session);
    }
};

// The rooms' requests are answered at once: an acknowledgement alone counts as no answer.
JanusResult<nlohmann::json> answered(JanusResult<JanusMessageReply> reply) {
    if (!reply)
        return failure(std::move(reply).error());
    // Given code 0, so it matches none of the room codes the callers test for and comes out as a
    // plain failure.
    if (!reply.value().data)
        return failure(JanusError{0, "request acknowledged without an answer"});
    return std::move(*reply.value().data);
}

} // namespace

JanusRooms::JanusRooms(Config config) : config_(std::move(config)) {
    // Without an admin key the secrets are made with 32 random bytes held by this object, so
    // another object, or the program started again, derives different secrets for the same rooms.
    // If the generator fails the string stays empty, secretOf() yields nothing and createRoom()
    // refuses.
    if (config_.adminKey.empty()) {
        unsigned char bytes[32];
        if (RAND_bytes(bytes, sizeof bytes) == 1)
            fallbackSecret_.assign(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
}

std::string JanusRooms::audioSecret(uint64_t room, const std::string& key) const {
    // The leading words keep audio and video secrets of one room apart, and the key comes last
    // because it is free text and the numbers are not.
    return secretOf(fmt::format("audio room {} {}", room, key));
}

std::string JanusRooms::videoSecret(uint64_t room, int64_t member, const std::string& key) const {
    // The spaces matter: without them room 1 with member 23 and room 12 with member 3 would both
    // read "123" and share a secret under one key.
    return secretOf(fmt::format("video room {} {} {}", room, member, key));
}

// HMAC-SHA256 of the message, its 32 bytes written as 64 hex digits. Room, member and key alone do
// not give the result, as the secret is needed too. Empty text means there was no secret or the
// HMAC failed.
std::string JanusRooms::secretOf(const std::string& message) const {
    const std::string& secret = config_.adminKey.empty() ? fallbackSecret_ : config_.adminKey;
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
    // Read once: a JanusRooms keeps the Config it was built with, so a setting changed later
    // reaches only objects built from a fresh Config.
    const auto& settings = Settings::shared();
    Config config;
    config.url = settings.string("rtc_janus_url");
    config.adminKey = settings.string("rtc_janus_admin_key");
    config.policy = CurlTransferPolicy::fromSettings();
    return config;
}

namespace {

// The border between the two kinds of room number: createRoom() takes call rooms below it,
// videoRoomOf() gives numbers from it upwards, and listRooms() leaves those out.
constexpr uint64_t kMemberRooms = uint64_t{1} << 52;
// The loops below tell the plugins apart by comparing these pointers, not the text, so a room list
// has to hold these very constants.
constexpr const char* kAudioPlugin = "janus.plugin.audiobridge";
constexpr const char* kVideoPlugin = "janus.plugin.videoroom";

// The rooms a call has on the server: its audio room, then each member's video room.
std::vector<std::pair<const char*, uint64_t>> roomsOf(uint64_t room, const std::vector<int64_t>& members) {
    std::vector<std::pair<const char*, uint64_t>> rooms = {{kAudioPlugin, room}};
    for (int64_t member : members)
        rooms.emplace_back(kVideoPlugin, JanusRooms::videoRoomOf(room, member));
    return rooms;
}

// The member whose video room of the call that is; 0 for none.
int64_t memberOf(uint64_t videoRoom, uint64_t room, const std::vector<int64_t>& members) {
    // A room number cannot be turned back into its member, so each member's number is computed
    // again and compared. As 0 is the answer for none, member ids are expected to be other than 0.
    for (int64_t member : members)
        if (JanusRooms::videoRoomOf(room, member) == videoRoom)
            return member;
    return 0;
}

constexpr int kNoSuchFeed = 428;
constexpr int kPublisherExists = 436;
// How long the server is given to settle a feed it has just been told of (it does so on threads of its own, slower
// on a busy machine), asked again every 10 ms.
constexpr auto kFeedPatience = std::chrono::seconds(5);

// Whether there is time left to ask again; waits the 10 ms before the next ask.
bool waitToAskAgain(std::chrono::steady_clock::time_point since) {
    // The time is tested first and the sleep follows only when another ask is allowed. Callers put
    // this call last in their conditions, because of that sleep.
    if (std::chrono::steady_clock::now() - since >= kFeedPatience)
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

// Whether a video room's participants, as listed, hold that member's publisher.
bool publishes(const nlohmann::json& listed, int64_t member) {
    const auto participants = listed.find("participants");
    if (participants == listed.end() || !participants->is_array())
        return false;
    // A missing id reads as null and matches no member. Parsed ids are unsigned and member is
    // signed, but the JSON library compares such integers by value.
    for (const auto& participant : *participants)
        if (participant.is_object() && participant.value("id", nlohmann::json()) == nlohmann::json(member))
            return true;
    return false;
}

// The server's IPv4 address as the URL names it, for the publishers' sockets to bind to.
std::optional<std::string> serverAddressOf(const std::string& url) {
    const size_t start = url.find("://") == std::string::npos ? 0 : url.find("://") + 3;
    const size_t end = url.find_first_of(":/", start);
    const std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    in_addr numeric{};
    if (inet_pton(AF_INET, host.c_str(), &numeric) == 1)
        return host;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing each address once per type; the first
    // address found is used.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // Written into text before freeaddrinfo(), which releases the memory address points into.
    const bool named = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    freeaddrinfo(found);
    return named ? std::optional<std::string>(text) : std::nullopt;
}

} // namespace

// The number is worked out again wherever it is needed and stored nowhere, so changing a constant
// here would cut later calls off from rooms already on the server. The arithmetic is unsigned and
// wraps at 2^64.
uint64_t JanusRooms::videoRoomOf(uint64_t room, int64_t member) {
    // splitmix64 of the pair: members of one call, and calls, land apart.
    uint64_t x = room * 0x9e3779b97f4a7c15ULL ^ (static_cast<uint64_t>(member) + 0x632be59bd9b4e019ULL);
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    x ^= x >> 31;
    // Keeps the low 52 bits and sets bit 52, so results run from 4503599627370496 (2^52) to
    // 9007199254740991 (2^53 - 1): never 0, and never a number createRoom() accepts for a call.
    return kMemberRooms | (x & (kMemberRooms - 1));
}

// Makes the rooms one after another and returns at the first failure, leaving those already made.
// Asking again with the same key can carry on from there, since existing rooms are taken over by
// the edit below, and destroyRoom() removes them.
Result<void> JanusRooms::createRoom(uint64_t room, const std::string& key, const std::vector<int64_t>& members) {
    if (config_.url.empty())
        return failure("no media server configured");
    // A call room numbered in the members' range could collide with a video room and would be
    // missing from listRooms().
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
        const std::string secret = audio ? audioSecret(room, key) : videoSecret(room, memberOf(id, room, members), key);
        // A room made without a secret could be edited or destroyed by those who merely reach the
        // plugin, so none is made.
        if (secret.empty())
            return failure("no secret for the call's rooms");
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
            // The rate is that of AudioChannel::kRate. Plain-RTP participants have to be allowed
            // because AudioChannel sends its Opus as RTP over an RtpLink.
            create["sampling_rate"] = 48000;
            create["allow_rtp_participants"] = true;
        } else {
            // The codec VideoChannel encodes and publishVideo() announces. The limit of one
            // publisher is why publishVideo() removes the old one before it adds another.
            create["videocodec"] = "vp8";
            create["publishers"] = 1;
            create["bitrate"] = 800000;
        }
        auto created = answered(api.message(admin.session, handle.value(), create));
        if (!created && created.error().code == (audio ? kAudioRoomExists : kVideoRoomExists)) {
            // A room left behind under the same key is taken as it is; one of another key stays its owner's.
            nlohmann::json edit = {
                {"request", "edit"}, {"room", id}, {"secret", secret}, {"new_pin", key}, {"permanent", true}};
            // The edit doubles as the test of ownership: its secret is made from this key, so
            // under another key it does not match the room's. Its answer replaces the first one
            // and is what the check below judges.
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
        // The shared room of earlier servers had the key as its secret.
        const int64_t member = memberOf(id, room, members);
        // The shared room's number lies below 2^52 and no member's does, so memberOf() gives 0 for
        // it and the bare key is chosen. Audio is tested first because the audio room has that
        // same number.
        const std::string secret = audio ? audioSecret(room, key) : member ? videoSecret(room, member, key) : key;
        nlohmann::json destroy = {{"request", "destroy"}, {"room", id}, {"secret", secret}, {"permanent", true}};
        auto destroyed = answered(api.message(admin.session, handle.value(), destroy));
        // A room already gone counts as destroyed, so after a failure partway the whole call can
        // be repeated with the same arguments.
        if (!destroyed && destroyed.error().code != kNoSuchAudioRoom && destroyed.error().code != kNoSuchVideoRoom)
            return failure(
                fmt::format("media server kept room {}: {} {}", id, destroyed.error().code, destroyed.error().message));
    }
    spdlog::info("rtc: rooms {} destroyed", room);
    return {};
}

Result<JanusRooms::VideoAddress> JanusRooms::publishVideo(uint64_t room, const std::string& key, int64_t member) {
    if (config_.url.empty())
        return failure("no media server configured");
    // Resolved before a session is opened, so a name that cannot be resolved fails without a
    // request to the media server.
    const auto address = serverAddressOf(config_.url);
    if (!address)
        return failure("the media server's address cannot be resolved");
    JanusApi api(config_.url, config_.policy);
    AdminSession admin{api};
    auto session = api.createSession();
    if (!session)
        return failure("media server: " + session.error().message);
    admin.session = session.value();
    auto handle = api.attach(admin.session, kVideoPlugin);
    if (!handle)
        return failure("media server: " + handle.error().message);
    const uint64_t videoRoom = videoRoomOf(room, member);
    const std::string secret = videoSecret(room, member, key);
    // The doubled braces make "streams" a list holding one object. Its mid "0" is the name under
    // which forwardVideo() asks for the stream, so the two must agree. Kept in a variable because
    // it may be sent several times.
    const nlohmann::json publish = {{"request", "add_remote_publisher"},
                                    {"room", videoRoom},
                                    {"id", member},
                                    {"secret", secret},
                                    {"iface", *address},
                                    {"streams", {{{"type", "video"}, {"mindex", 0}, {"mid", "0"}, {"codec", "vp8"}}}}};
    auto published = answered(api.message(admin.session, handle.value(), publish));
    if (!published && published.error().code == kPublisherExists) {
        // Its publisher of an earlier entry goes first: the room never holds two. The server lets the old one go
        // on a thread of its own after answering, so its id may stay taken a moment longer: waited for a while.
        const nlohmann::json remove = {
            {"request", "remove_remote_publisher"}, {"room", videoRoom}, {"id", member}, {"secret", secret}};
        (void)answered(api.message(admin.session, handle.value(), remove));
        // The removal's own answer is not looked at: if the old publisher is still there, this
        // comes back with 436 again and the loop below goes on asking.
        published = answered(api.message(admin.session, handle.value(), publish));
        const auto since = std::chrono::steady_clock::now();
        // The wait stands last, so the 10 ms pass only when another try is due. Success, another
        // error or the end of the 5 s leaves the loop, and the last answer is the one reported.
        while (!published && published.error().code == kPublisherExists && waitToAskAgain(since))
            published = answered(api.message(admin.session, handle.value(), publish));
    }
    if (!published)
        return failure(fmt::format("media server refused the publisher: {} {}", published.error().code,
                                   published.error().message));
    const auto port = published.value().find("port");
    const auto ip = published.value().find("ip");
    // The range is tested on the 64-bit value before it is narrowed: 70000 cast to uint16_t would
    // become 4464, and the pictures would go to the wrong port.
    if (port == published.value().end() || !port->is_number_unsigned() || port->get<uint64_t>() == 0 ||
        port->get<uint64_t>() > 65535 || ip == published.value().end() || !ip->is_string() ||
        ip->get<std::string>().empty())
        return failure("media server published without a media address");
    return VideoAddress{ip->get<std::string>(), static_cast<uint16_t>(port->get<uint64_t>())};
}

// Works from the server's own list of forwards and not from anything remembered, so it can be
// repeated with the same address: a forward found there is kept and no second one is made.
Result<bool> JanusRooms::forwardVideo(uint64_t room, const std::string& key, int64_t member, const std::string& host,
                                      uint16_t port) {
    if (config_.url.empty())
        return failure("no media server configured");
    in_addr numeric{};
    // Names are not resolved here. The address has to be numeric, and its text is later compared
    // with what the server lists.
    if (port == 0 || inet_pton(AF_INET, host.c_str(), &numeric) != 1)
        return failure("no forward to " + host);
    JanusApi api(config_.url, config_.policy);
    AdminSession admin{api};
    auto session = api.createSession();
    if (!session)
        return failure("media server: " + session.error().message);
    admin.session = session.value();
    auto handle = api.attach(admin.session, kVideoPlugin);
    if (!handle)
        return failure("media server: " + handle.error().message);
    const uint64_t videoRoom = videoRoomOf(room, member);
    const std::string secret = videoSecret(room, member, key);
    // Takes the request by value and adds the room, its secret and the admin key that forwarding
    // is locked with. Without a configured admin key the field is left out rather than sent empty.
    auto withKeys = [&](nlohmann::json request) {
        request["room"] = videoRoom;
        request["secret"] = secret;
        if (!config_.adminKey.empty())
            request["admin_key"] = config_.adminKey;
        return request;
    };
    auto listed = answered(api.message(admin.session, handle.value(), withKeys({{"request", "listforwarders"}})));
    if (!listed)
        return failure(
            fmt::format("media server did not list the forwards: {} {}", listed.error().code, listed.error().message));
    // The forwards of the member's feed: the one to this address stays, every other ends.
    bool kept = false;
    const auto publishers = listed.value().find("publishers");
    if (publishers != listed.value().end() && publishers->is_array())
        for (const auto& publisher : *publishers) {
            if (!publisher.is_object() || publisher.value("publisher_id", nlohmann::json()) != nlohmann::json(member))
                continue;
            const auto forwarders = publisher.find("forwarders");
            if (forwarders == publisher.end() || !forwarders->is_array())
                continue;
            for (const auto& forwarder : *forwarders) {
                if (!forwarder.is_object())
                    continue;
                // Testing !kept lets only the first match stay. With forwards to A, A and B, each
                // with a stream id, asking for A keeps the first and stops the other two; asking
                // for C stops all three before C is started.
                const bool same = !kept && forwarder.value("host", nlohmann::json()) == nlohmann::json(host) &&
                                  forwarder.value("port", nlohmann::json()) == nlohmann::json(port);
                if (same) {
                    kept = true;
                    continue;
                }
                const auto stream = forwarder.find("stream_id");
                if (stream == forwarder.end() || !stream->is_number_unsigned())
                    continue;
                auto stopped = answered(api.message(
                    admin.session, handle.value(),
                    withKeys({{"request", "stop_rtp_forward"}, {"publisher_id", member}, {"stream_id", *stream}})));
                // Returning here, before a new forward is requested, avoids adding another copy
                // beside the one that would not stop.
                if (!stopped)
                    return failure(fmt::format("media server kept a forward: {} {}", stopped.error().code,
                                               stopped.error().message));
            }
        }
    if (kept)
        return true;
    const nlohmann::json forward = withKeys({{"request", "rtp_forward"},
                                             {"publisher_id", member},
                                             {"host", host},
                                             {"host_family", "ipv4"},
                                             {"streams", {{{"mid", "0"}, {"port", port}}}}});
    auto forwarded = answered(api.message(admin.session, handle.value(), forward));
    // A publisher just added is listed some milliseconds before its feed can be forwarded: waited for a while.
    const auto since = std::chrono::steady_clock::now();
    // The server gives this code both for a member who publishes nothing and for a feed it has not
    // finished adding; the participant list tells the two apart.
    while (!forwarded && forwarded.error().code == kNoSuchFeed) {
        auto listed = answered(
            api.message(admin.session, handle.value(), {{"request", "listparticipants"}, {"room", videoRoom}}));
        // A member who is not listed gets false at once, without the 5 s of patience; those are
        // spent only on one whose publisher is already listed. The wait comes last so that it
        // sleeps only ahead of a real retry.
        if (!listed || !publishes(listed.value(), member) || !waitToAskAgain(since))
            return false;
        forwarded = answered(api.message(admin.session, handle.value(), forward));
    }
    if (!forwarded && forwarded.error().code == kNoSuchFeed)
        return false;
    if (!forwarded)
        return failure(
            fmt::format("media server refused the forward: {} {}", forwarded.error().code, forwarded.error().message));
    // An answer that names no forwarder counts as false even though the request itself succeeded.
    const auto made = forwarded.value().find("forwarders");
    return made != forwarded.value().end() && made->is_array() && !made->empty();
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
    // A set, because an audio room and a shared video room of the same number, the kind
    // destroyRoom() also clears, belong to one call. It also gives the result in ascending order.
    std::set<uint64_t> rooms;
    for (const char* plugin : {kAudioPlugin, kVideoPlugin}) {
        auto handle = api.attach(admin.session, plugin);
        if (!handle)
            return failure("media server: " + handle.error().message);
        nlohmann::json list = {{"request", "list"}};
        if (!config_.adminKey.empty())
            list["admin_key"] = config_.adminKey;
        auto listed = answered(api.message(admin.session, handle.value(), list));
        // One plugin failing fails the whole listing, since a partial list would look as if the
        // other plugin's rooms were gone.
        if (!listed)
            return failure(
                fmt::format("media server did not list its rooms: {} {}", listed.error().code, listed.error().message));
        // Entries without an unsigned room number are skipped, and the comparison with
        // kMemberRooms drops the members' video rooms.
        if (auto it = listed.value().find("list"); it != listed.value().end() && it->is_array())
            for (const auto& entry : *it)
                if (auto id = entry.find("room");
                    id != entry.end() && id->is_number_unsigned() && id->get<uint64_t>() < kMemberRooms)
                    rooms.insert(id->get<uint64_t>());
    }
    return std::vector<uint64_t>(rooms.begin(), rooms.end());
}

} // namespace platform::rtc
