/*
 * Builds the RTMP addresses at which a live's stream is published and played, and tells whether a
 * name and key presented for one are good. Publish keys are kept by live, with a second map noting
 * the key that went on the air; play keys are kept by live and viewer. The maps are held in memory
 * only, under one mutex. A key exists once publishUrl or playUrl has made it; startBroadcast then
 * marks the publish key as used, and endBroadcast or the next entry retires it.
 */
#include "DemoLiveStream.h"

#include "DemoAccounts.h"

#include "platform/Settings.h"

#include <openssl/crypto.h>

#include <charconv>
#include <string_view>

namespace demo {

DemoLiveStreamConfig DemoLiveStreamConfig::fromSettings() {
    DemoLiveStreamConfig config;
    const auto& settings = platform::Settings::shared();
    config.host = settings.string("live_rtmp_host", config.host);
    config.port = static_cast<int>(settings.integer("live_rtmp_port", config.port));
    config.application = settings.string("live_rtmp_app", config.application);
    return config;
}

DemoLiveStream::DemoLiveStream(DemoLiveStreamConfig config) : config_(std::move(config)) {}

std::string DemoLiveStream::streamName(int64_t liveId) {
    return "live_" + std::to_string(liveId);
}

std::string DemoLiveStream::streamUrl(int64_t liveId) const {
    const std::string host = config_.host.find(':') != std::string::npos ? "[" + config_.host + "]" : config_.host;
    return "rtmp://" + host + ":" + std::to_string(config_.port) + "/" + config_.application + "/" + streamName(liveId);
}

std::string DemoLiveStream::publishUrl(int64_t liveId) {
    std::string key;
    {
        std::lock_guard lock(mutex_);
        auto& kept = keys_[liveId];
        if (kept.empty())
            kept = randomHex(16);
        key = kept;
    }
    return streamUrl(liveId) + "?key=" + key;
}

std::string DemoLiveStream::publishUrlForEntry(int64_t liveId) {
    {
        std::lock_guard lock(mutex_);
        auto air = onAir_.find(liveId);
        auto kept = keys_.find(liveId);
        // Only a key that has been on the air is replaced, so entering twice before the start
        // gives the same address. The onAir_ entry stays, for a late endBroadcast to compare with.
        if (air != onAir_.end() && kept != keys_.end() && kept->second == air->second)
            keys_.erase(kept);
    }
    // The lock is let go by now: publishUrl takes the same mutex, which is not recursive.
    return publishUrl(liveId);
}

void DemoLiveStream::startBroadcast(int64_t liveId) {
    std::lock_guard lock(mutex_);
    if (auto kept = keys_.find(liveId); kept != keys_.end())
        onAir_[liveId] = kept->second;
}

void DemoLiveStream::endBroadcast(int64_t liveId) {
    std::lock_guard lock(mutex_);
    auto air = onAir_.find(liveId);
    auto kept = keys_.find(liveId);
    // With key A on the air and B handed to a later entry, the late stop finds A against B: B
    // stays and only the mark of A goes.
    if (kept != keys_.end() && (air == onAir_.end() || air->second == kept->second))
        keys_.erase(kept);
    if (air != onAir_.end())
        onAir_.erase(air);
}

std::string DemoLiveStream::playUrl(int64_t liveId, int64_t viewer) {
    std::string key;
    {
        std::lock_guard lock(mutex_);
        auto& kept = playKeys_[{liveId, viewer}];
        if (kept.empty())
            kept = randomHex(16);
        key = kept;
    }
    return streamUrl(liveId) + "?viewer=" + std::to_string(viewer) + "&key=" + key;
}

void DemoLiveStream::revokePlay(int64_t liveId, int64_t viewer) {
    std::lock_guard lock(mutex_);
    playKeys_.erase({liveId, viewer});
}

std::optional<int64_t> DemoLiveStream::liveOf(const std::string& name) const {
    constexpr std::string_view kPrefix = "live_";
    // Nineteen digits are the most an int64_t can hold, so a longer name is refused before it is
    // parsed.
    if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + 19 || name.compare(0, kPrefix.size(), kPrefix))
        return std::nullopt;
    int64_t id = 0;
    const char* first = name.data() + kPrefix.size();
    auto [end, error] = std::from_chars(first, name.data() + name.size(), id);
    // Only the name this service writes: no sign, no leading zero, nothing after the digits.
    if (error != std::errc() || end != name.data() + name.size() || id <= 0 || *first == '0')
        return std::nullopt;
    return id;
}

namespace {

// Compared in constant time: the key is the only thing between a stranger and the stream.
bool streamKeyMatches(const std::string& given, const std::string& kept) {
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides.
    return !given.empty() && given.size() == kept.size() && CRYPTO_memcmp(given.data(), kept.data(), kept.size()) == 0;
}

} // namespace

bool DemoLiveStream::checkPublish(const std::string& name, const std::string& key) const {
    const auto live = liveOf(name);
    std::lock_guard lock(mutex_);
    auto it = live ? keys_.find(*live) : keys_.end();
    return it != keys_.end() && streamKeyMatches(key, it->second);
}

bool DemoLiveStream::checkPlay(const std::string& name, const std::string& viewer, const std::string& key) const {
    const auto live = liveOf(name);
    int64_t mid = 0;
    auto [end, error] = std::from_chars(viewer.data(), viewer.data() + viewer.size(), mid);
    // The whole text has to be one number above zero: "12x", "-3" and an empty text are all
    // refused.
    if (!live || viewer.empty() || error != std::errc() || end != viewer.data() + viewer.size() || mid <= 0)
        return false;
    std::lock_guard lock(mutex_);
    auto it = playKeys_.find({*live, mid});
    return it != playKeys_.end() && streamKeyMatches(key, it->second);
}

} // namespace demo
