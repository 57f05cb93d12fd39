#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

namespace testing_support {

// A streaming server of a test program's own: nginx with its RTMP module, run by scripts/live-server on a free
// loopback port (chosen when it is made) in a temporary folder, asking the publish check at the address given to
// start(), which waits until it takes connections.
class RtmpServer {
public:
    RtmpServer();
    ~RtmpServer();
    RtmpServer(const RtmpServer&) = delete;
    RtmpServer& operator=(const RtmpServer&) = delete;

    // Empty when it listens, else why it did not start (with the end of its output and log).
    std::string start(const std::string& checkUrl);
    // SIGKILL, as a crash would.
    void kill();
    bool running() const { return pid_ > 0; }
    uint16_t port() const { return port_; }
    // rtmp://127.0.0.1:<port>/live
    std::string applicationUrl() const;

private:
    std::filesystem::path folder_;
    std::string checkUrl_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string log_;
    bool ended_ = false;
};

} // namespace testing_support
