#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace demo {

// Where the lives' streams go: the streaming server's host, port and application, from the settings
// "live_rtmp_host", "live_rtmp_port" and "live_rtmp_app" (a local server by default).
struct DemoLiveStreamConfig {
    std::string host = "127.0.0.1";
    int port = 1935;
    std::string application = "live";

    static DemoLiveStreamConfig fromSettings();
};

// The stream addresses of the lives, in one place. The streaming server asks here before it takes a stream and
// before it plays one: a publish address carries the key of one broadcast, which only the live's anchor is handed
// and which publishes no more once that broadcast ends; a play address carries its viewer and a key of that viewer
// for that live, handed only to whom the live lets watch. Any thread.
class DemoLiveStream {
public:
    explicit DemoLiveStream(DemoLiveStreamConfig config = {});

    // "live_<id>": the stream's name on the server.
    static std::string streamName(int64_t liveId);
    // rtmp://host:port/app/live_<id>, which the server neither takes nor plays without a key.
    std::string streamUrl(int64_t liveId) const;
    // The stream with "?key=<the broadcast's key>"; a broadcast's key is made on first use.
    std::string publishUrl(int64_t liveId);
    // The address handed to the anchor entering the room: once the key handed before went on the air, a new one.
    // The anchor's stop of that broadcast may reach the service after this entry (their requests race), and must
    // not end the key this entry publishes with.
    std::string publishUrlForEntry(int64_t liveId);
    // The broadcast went on the air with the current key.
    void startBroadcast(int64_t liveId);
    // The broadcast is over: the key it went on the air with (or, never on the air, the current one) publishes no
    // more, and the next publish address carries a new one. A key handed to a later entry stays.
    void endBroadcast(int64_t liveId);
    // The stream with "?viewer=<mid>&key=<that viewer's key>"; the key is made on first use and kept.
    std::string playUrl(int64_t liveId, int64_t viewer);
    // The viewer may no longer watch (removed from the room): the key plays no more.
    void revokePlay(int64_t liveId, int64_t viewer);
    // Whether a stream of that name may be published with that key: only the current broadcast's.
    bool checkPublish(const std::string& name, const std::string& key) const;
    // Whether that viewer may play a stream of that name with that key: only the key handed to that viewer.
    bool checkPlay(const std::string& name, const std::string& viewer, const std::string& key) const;

private:
    std::optional<int64_t> liveOf(const std::string& name) const;

    DemoLiveStreamConfig config_;
    mutable std::mutex mutex_;
    std::map<int64_t, std::string> keys_;
    std::map<int64_t, std::string> onAir_;
    std::map<std::pair<int64_t, int64_t>, std::string> playKeys_; // live, viewer
};

} // namespace demo
