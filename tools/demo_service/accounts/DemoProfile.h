#pragma once

#include "DemoDiscovery.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace demo {

// A file an upload carried, as the service keeps it: its address ("{base}/uploads/<name>") and, for a picture,
// its size in pixels.
struct DemoStoredFile {
    std::string url;
    int width = 0;
    int height = 0;
};

enum class DemoFileKind { Picture, Voice };

// Keeps an upload's file (checked, capped, under a name of the service's own making) or answers why it will not.
using DemoFileStore =
    std::function<std::variant<DemoStoredFile, DemoReply>(const std::optional<std::string>& bytes, DemoFileKind)>;
// The stored form ("{base}/uploads/<name>") of an address this service handed out for a kept upload, as the
// client sends it back; nothing for any other address.
using DemoUploadedFile = std::function<std::optional<std::string>(const std::string& url)>;
// A request that carries files: its body, the caller (0: nobody signed in) and its file parts by name.
using DemoUploadHandler =
    std::function<DemoReply(const nlohmann::json& body, int64_t mid, const std::map<std::string, std::string>& files)>;

struct DemoProfileOptions {
    DemoAccounts* accounts = nullptr;
    DemoFileStore store;
    DemoUploadedFile uploadedFile;
    // Where each account's changes to its own profile (prices, the video setting, the automatic reply) are kept
    // across restarts; empty: memory only.
    std::filesystem::path stateFile;
    // What the account's follows make of its own profile ({"following": n, "followers": n}), over the fixture's.
    std::function<nlohmann::json(int64_t mid)> follows;
    // Given the reader of each account's own changes (an empty object for none), for what the rest of the
    // service shows of them (a teacher's price).
    std::function<void(std::function<nlohmann::json(int64_t mid)>)> ownChangesReader;
};

// The longest voice introduction or automatic reply the service takes, in seconds.
inline constexpr int64_t kMaxVoiceSeconds = 300;

// The own profile: "profile/stu/me" and "profile/teacher/me" answer the fixture of that name for a demo account
// and "profile/stu/me_new" or "profile/teacher/me_new" (no balance, no notes or bookings) for an account
// registered here, with the account's own changes and follows over it; prices are checked for being positive,
// status reports accepted. Its uploads: the avatar ("account/set_avatar", part "image") and the voice
// introduction ("account/set_audio_brief", part "audio", with "audiolength"), both kept in the account; album
// photos ("upload/photo") and high-quality clips ("upload/liveaudio"), whose addresses the album and the
// automatic reply ("im/set/autoreply", which takes only an address of this service's uploads) then keep.
// Answers how to merge a change into an account's own profile from elsewhere in the service (a purchase moving
// the balance), kept as the account's own changes are.
using DemoChangeOwnProfile = std::function<void(int64_t mid, const nlohmann::json& patch)>;
DemoChangeOwnProfile installProfileHandlers(std::map<std::string, DemoHandler>& handlers,
                                            std::map<std::string, DemoUploadHandler>& uploads,
                                            const std::map<std::string, nlohmann::json>& fixtures,
                                            DemoProfileOptions options);

} // namespace demo
