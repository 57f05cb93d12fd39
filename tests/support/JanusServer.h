#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

namespace testing_support {

// A Janus media server of a test program's own, run by scripts/janus-server on a free loopback port with a fresh
// admin key, in a temporary folder. start() waits until its HTTP API listens.
class JanusServer {
public:
    JanusServer();
    ~JanusServer();
    JanusServer(const JanusServer&) = delete;
    JanusServer& operator=(const JanusServer&) = delete;

    // Empty when it listens, else why it did not start (with the end of its log).
    std::string start();
    // SIGKILL, as a crash would; the port and folder stay for a start() again.
    void kill();
    bool running() const { return pid_ > 0; }

    std::string url() const;
    const std::string& adminKey() const { return adminKey_; }
    uint16_t port() const { return port_; }

private:
    std::filesystem::path folder_;
    uint16_t port_ = 0;
    std::string range_;
    std::string adminKey_;
    pid_t pid_ = -1;
    // Its output, read to the end by a thread of its own so the server never blocks on a full pipe.
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string log_;
    bool ended_ = false;
};

} // namespace testing_support
