/*
 * Gives a test an RTMP server on loopback, either by claiming one application of the run's shared
 * nginx or by launching a private nginx through a script. The constructor settles which, and
 * start() then makes the server usable, returning an empty string on success or a message saying
 * what failed. In private mode a reader thread collects the child's output under mutex_ until the
 * pipe closes. The destructor releases the claimed application, or ends the private server and
 * removes its folder.
 */
#include "support/RtmpServer.h"
#include "support/RunServers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <vector>

extern char** environ;

namespace testing_support {

namespace {

// The port is left at 0 for bind, so the kernel picks a free one and getsockname reads it back.
// The socket is closed again so that nginx can bind that number.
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

// With the variable set to /src/resources, the script is looked for at /src/scripts/live-server.
std::filesystem::path scriptsRoot() {
    if (const char* resources = std::getenv("MORAVIN_TEST_RESOURCES"))
        return std::filesystem::path(resources).parent_path();
    return std::filesystem::current_path();
}

} // namespace

RtmpServer::RtmpServer(Sharing sharing) {
    if (sharing == Sharing::RunsIfAny) {
        if (auto run = RunServers::find()) {
            // A constructor cannot return the message, so it is kept for start() to hand back.
            if (!run->problem.empty()) {
                shared_ = true;
                sharedProblem_ = run->problem;
                return;
            }
            // An application no other living object holds: its lock goes with this process, crash or not. Each
            // object starts looking past the last one's, so a stream a test left behind meets no later test.
            std::istringstream names(run->value("rtmp_applications"));
            std::vector<std::string> applications{std::istream_iterator<std::string>(names), {}};
            // Seeding with the process id spreads programs that run side by side over different
            // applications. With id 4001 and three applications, the first object tries indexes 2,
            // 0, 1 and the next one begins at 0.
            static std::atomic<size_t> next{static_cast<size_t>(getpid())};
            const size_t first = next++;
            for (size_t i = 0; i < applications.size(); ++i) {
                const std::string& application = applications[(first + i) % applications.size()];
                const std::string lock = run->folder + "/slots/" + application + ".lock";
                const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                if (fd < 0)
                    continue;
                // flock belongs to the open file description, so two objects within one process
                // also exclude each other. LOCK_NB moves on to the next application instead of
                // waiting.
                if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
                    close(fd);
                    continue;
                }
                shared_ = true;
                slotLock_ = fd;
                application_ = application;
                slotCheck_ = run->folder + "/slots/" + application + ".check";
                port_ = static_cast<uint16_t>(std::atoi(run->value("rtmp_port").c_str()));
                sharedReport_ = run->report("nginx");
                return;
            }
        }
    }
    // Reached when sharing was not asked for, no run was found, or no application could be locked.
    // Nothing is launched until start().
    std::random_device seed;
    folder_ = std::filesystem::temp_directory_path() / ("moravin-rtmp-" + std::to_string(seed()));
    port_ = freeRtmpPort();
}

RtmpServer::~RtmpServer() {
    if (shared_) {
        std::error_code ignored;
        // The check file goes before the lock is closed; in the other order, the next holder's new
        // check could be deleted.
        if (!slotCheck_.empty())
            std::filesystem::remove(slotCheck_, ignored);
        if (slotLock_ >= 0)
            close(slotLock_);
        return;
    }
    kill();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string RtmpServer::applicationUrl() const {
    return "rtmp://127.0.0.1:" + std::to_string(port_) + "/" + application_;
}

std::string RtmpServer::start(const std::string& checkUrl) {
    if (shared_) {
        if (!sharedProblem_.empty())
            return sharedProblem_;
        // The run's relay reads the check of this application at each publish.
        const auto written = slotCheck_.string() + ".new";
        {
            std::ofstream file(written, std::ios::trunc);
            file << checkUrl << "\n";
            if (!file.flush())
                return "cannot write " + written;
        }
        std::error_code error;
        std::filesystem::rename(written, slotCheck_, error);
        if (error)
            return "cannot write " + slotCheck_.string() + ": " + error.message();
        // Up to 100 tries with waits of 50 ms, about five seconds. No reader thread runs in shared
        // mode, so the condition variable serves only as a timed sleep.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (takesConnections(port_)) {
                started_ = true;
                return {};
            }
            std::unique_lock lock(mutex_);
            cv_.wait_for(lock, std::chrono::milliseconds(50));
        }
        return "nginx takes no connections on 127.0.0.1:" + std::to_string(port_) + ": " + sharedReport_;
    }
    // A server already running is left as it is, and the new checkUrl is ignored.
    if (pid_ > 0)
        return {};
    checkUrl_ = checkUrl;
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child, except for the copies made below as its
    // standard output and error.
    if (pipe2(out, O_CLOEXEC) != 0)
        return "no pipe";
    const std::string script = (scriptsRoot() / "scripts/live-server").string();
    const std::string folder = folder_.string();
    const std::string port = std::to_string(port_);
    // nginx writes its pid file once it holds the port: a pid file left by an earlier run must not pass for that.
    const auto pidFile = folder_ / "nginx.pid";
    std::error_code stale;
    std::filesystem::remove(pidFile, stale);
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
    // This process must drop its write end, or the reader would never see end of file after the
    // child exits.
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
    // Reading goes on after the log is full, so the child never blocks on a full pipe. The size is
    // tested before appending, so the log can reach 65535 + 4096 bytes.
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
    // Up to 200 waits of 50 ms, about ten seconds, cut short once the output pipe closes, which
    // sets ended_.
    for (int attempt = 0; attempt < 200; ++attempt) {
        // Another program may have taken the port since it was found free: only our nginx's pid file says it is ours.
        if (std::filesystem::exists(pidFile, stale) && takesConnections(port_))
            return {};
        std::unique_lock lock(mutex_);
        if (cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return ended_; }))
            break;
    }
    std::string log;
    {
        // The reader may still be appending, so the log is copied under the lock.
        std::lock_guard lock(mutex_);
        log = log_;
    }
    std::ifstream errors(folder_ / "error.log");
    std::stringstream text;
    text << errors.rdbuf();
    log += text.str();
    kill();
    // Only the last 2000 characters are reported: a log of 5000 is cut from position 3000.
    return "nginx did not start (scripts/live-server " + folder + " " + port + " " + checkUrl_ +
           "): " + log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
}

void RtmpServer::kill() {
    if (shared_) {
        // Other programs of the run stream through it: a test that kills its server makes one of its own.
        std::fprintf(stderr, "RtmpServer: the run's shared server cannot be killed\n");
        std::abort();
    }
    // Makes a repeated call harmless, such as the destructor's after a failed start() has already
    // cleaned up.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Reaps the child so that no zombie remains. Clearing pid_ afterwards lets start() launch
    // again on the same port and folder.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // The join comes after the kill, since the reader ends only when the pipe's write end closes.
    // It must also precede another start(), because assigning to a joinable std::thread terminates
    // the program.
    if (reader_.joinable())
        reader_.join();
}

} // namespace testing_support
