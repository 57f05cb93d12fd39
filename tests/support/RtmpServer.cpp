#include "support/RtmpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

extern char** environ;

namespace testing_support {

namespace {

uint16_t freeRtmpPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

bool takesConnections(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

std::filesystem::path scriptsRoot() {
    if (const char* resources = std::getenv("MORAVIN_TEST_RESOURCES"))
        return std::filesystem::path(resources).parent_path();
    return std::filesystem::current_path();
}

} // namespace

RtmpServer::RtmpServer() {
    std::random_device seed;
    folder_ = std::filesystem::temp_directory_path() / ("moravin-rtmp-" + std::to_string(seed()));
    port_ = freeRtmpPort();
}

RtmpServer::~RtmpServer() {
    kill();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string RtmpServer::applicationUrl() const {
    return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live";
}

std::string RtmpServer::start(const std::string& checkUrl) {
    if (pid_ > 0)
        return {};
    checkUrl_ = checkUrl;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return "no pipe";
    const std::string script = (scriptsRoot() / "scripts/live-server").string();
    const std::string folder = folder_.string();
    const std::string port = std::to_string(port_);
    // The server dies with this process even when a crash or a time-out skips the destructor.
    std::vector<char*> argv = {const_cast<char*>("setpriv"),
                               const_cast<char*>("--pdeathsig"),
                               const_cast<char*>("KILL"),
                               const_cast<char*>("bash"),
                               const_cast<char*>(script.c_str()),
                               const_cast<char*>(folder.c_str()),
                               const_cast<char*>(port.c_str()),
                               checkUrl_.data(),
                               nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "setpriv", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return "could not run scripts/live-server";
    }
    pid_ = pid;
    {
        std::lock_guard lock(mutex_);
        log_.clear();
        ended_ = false;
    }
    reader_ = std::thread([this, fd = out[0]] {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(fd, buffer, sizeof buffer)) > 0) {
            std::lock_guard lock(mutex_);
            if (log_.size() < 65536)
                log_.append(buffer, static_cast<size_t>(got));
        }
        close(fd);
        std::lock_guard lock(mutex_);
        ended_ = true;
        cv_.notify_all();
    });
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (takesConnections(port_))
            return {};
        std::unique_lock lock(mutex_);
        if (cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return ended_; }))
            break;
    }
    std::string log;
    {
        std::lock_guard lock(mutex_);
        log = log_;
    }
    std::ifstream errors(folder_ / "error.log");
    std::stringstream text;
    text << errors.rdbuf();
    log += text.str();
    kill();
    return "nginx did not start (scripts/live-server " + folder + " " + port + " " + checkUrl_ +
           "): " + log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
}

void RtmpServer::kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (reader_.joinable())
        reader_.join();
}

} // namespace testing_support
