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
// Made with Sharing::RunsIfAny, it is the server of the ctest run when the program runs under its fixture
// (support/RunServers): rooms then must be named apart from other programs' (a process's own numbers), and it
// cannot be killed.
class JanusServer {
public:
    enum class Sharing { Own, RunsIfAny };
    explicit JanusServer(Sharing sharing = Sharing::Own);
    ~JanusServer();
    JanusServer(const JanusServer&) = delete;
    JanusServer& operator=(const JanusServer&) = delete;

    // Empty when it listens, else why it did not start (with the end of its log).
    std::string start();
    // SIGKILL, as a crash would; the port and folder stay for a start() again.
    void kill();
    bool running() const { return pid_ > 0 || (shared_ && started_); }
    bool shared() const { return shared_; }

    std::string url() const;
    const std::string& adminKey() const { return adminKey_; }
    uint16_t port() const { return port_; }

private:
    std::filesystem::path folder_;
    uint16_t port_ = 0;
    std::string range_;
    std::string adminKey_;
    pid_t pid_ = -1;
    bool shared_ = false;
    bool started_ = false;
    std::string sharedProblem_;
    std::string sharedReport_;
    // Its output, read to the end by a thread of its own so the server never blocks on a full pipe.
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string log_;
    bool ended_ = false;
};

} // namespace testing_support
