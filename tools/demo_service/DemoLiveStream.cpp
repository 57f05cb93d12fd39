/*
 * Builds the play and publish addresses of a live and checks the key a publisher presents. Keys
 * are made on demand, one per live, and kept in a mutex-guarded map for as long as the object
 * exists.
 */
#include "DemoLiveStream.h"

#include "DemoAccounts.h"

#include "platform/Settings.h"

#include <openssl/crypto.h>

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

std::string DemoLiveStream::playUrl(int64_t liveId) const {
    const std::string host = config_.host.find(':') != std::string::npos ? "[" + config_.host + "]" : config_.host;
    return "rtmp://" + host + ":" + std::to_string(config_.port) + "/" + config_.application + "/" + streamName(liveId);
}

std::string DemoLiveStream::publishUrl(int64_t liveId) {
    std::string key;
    {
        std::lock_guard lock(mutex_);
        // The lookup adds an empty entry for a new live, and empty means no key yet. Later calls
        // return the same key, so an address handed out earlier keeps working.
        auto& kept = keys_[liveId];
        if (kept.empty())
            kept = randomHex(16);
        key = kept;
    }
    return playUrl(liveId) + "?key=" + key;
}

bool DemoLiveStream::checkPublish(const std::string& name, const std::string& key) const {
    std::lock_guard lock(mutex_);
    // A live whose publish address was never asked for has no entry, so its name is refused with
    // any key.
    for (const auto& [liveId, kept] : keys_)
        if (streamName(liveId) == name)
            // Compared in constant time: the key is the only thing between a stranger and the stream.
            return !key.empty() && key.size() == kept.size() && CRYPTO_memcmp(key.data(), kept.data(), key.size()) == 0;
    return false;
}

} // namespace demo
