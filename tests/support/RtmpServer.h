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
// Made with Sharing::RunsIfAny, it is the server of the ctest run when the program runs under its fixture
// (support/RunServers): the object holds one of its applications for as long as it lives (application() names it;
// the streams' addresses must use it), start() names the publish check of that application, and it cannot be
// killed. When every application is taken it is a server of its own after all.
class RtmpServer {
public:
    enum class Sharing { Own, RunsIfAny };
    explicit RtmpServer(Sharing sharing = Sharing::Own);
    ~RtmpServer();
    RtmpServer(const RtmpServer&) = delete;
    RtmpServer& operator=(const RtmpServer&) = delete;

    // Empty when it listens, else why it did not start (with the end of its output and log).
    std::string start(const std::string& checkUrl);
    // SIGKILL, as a crash would.
    void kill();
    bool running() const { return pid_ > 0 || (shared_ && started_); }
    bool shared() const { return shared_; }
    uint16_t port() const { return port_; }
    // "live", or the run's server's application this object holds.
    const std::string& application() const { return application_; }
    // rtmp://127.0.0.1:<port>/<application>
    std::string applicationUrl() const;

private:
    std::filesystem::path folder_;
    std::string checkUrl_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
    std::string application_ = "live";
    bool shared_ = false;
    bool started_ = false;
    int slotLock_ = -1; // held while the application is this object's
    std::filesystem::path slotCheck_;
    std::string sharedProblem_;
    std::string sharedReport_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string log_;
    bool ended_ = false;
};

} // namespace testing_support
