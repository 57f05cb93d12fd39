#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace demo {

// Where the lives' streams go: the streaming server's host, port and application, from the settings
// "live_rtmp_host", "live_rtmp_port" and "live_rtmp_app" (a local server by default).
struct DemoLiveStreamConfig {
    std::string host = "127.0.0.1";
    int port = 1935;
    std::string application = "live";

    static DemoLiveStreamConfig fromSettings();
};

// The stream addresses of the lives, in one place: the play address every viewer gets, and the publish address,
// which carries a key of this run that only the live's anchor is handed and the streaming server checks here
// before it takes a stream. Any thread.
class DemoLiveStream {
public:
    explicit DemoLiveStream(DemoLiveStreamConfig config = {});

    // "live_<id>": the stream's name on the server.
    static std::string streamName(int64_t liveId);
    // rtmp://host:port/app/live_<id>
    std::string playUrl(int64_t liveId) const;
    // The play address with "?key=<the live's key>"; the key is made on first use.
    std::string publishUrl(int64_t liveId);
    // Whether a stream of that name may be published with that key: only the key handed out for it.
    bool checkPublish(const std::string& name, const std::string& key) const;

private:
    DemoLiveStreamConfig config_;
    mutable std::mutex mutex_;
    std::map<int64_t, std::string> keys_;
};

} // namespace demo
