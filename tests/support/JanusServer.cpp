/*
 * Runs a Janus server as a child process, or connects to the one a test run already shares, and
 * reports when it answers requests. The constructor only picks port, key and folder; start()
 * spawns the script, and a reader thread collects its output under the mutex and signals the
 * condition variable. start() waits first for the readiness line in that log, then for a reply of
 * the API. kill() ends the child and joins the reader, after which start() may run again with the
 * same port, key and folder.
 */
#include "support/JanusServer.h"
#include "support/RunServers.h"

#include "platform/rtc/JanusApi.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

extern char** environ;

namespace testing_support {

namespace {

std::string randomText(size_t length) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::string text;
    // The size of the array counts its closing NUL, so one is taken off to draw from the 62
    // letters and digits only.
    for (size_t i = 0; i < length; ++i)
        text += alphabet[seed() % (sizeof alphabet - 1)];
    return text;
}

// Binds to port 0, which makes the kernel pick a free port, reads the choice back with
// getsockname, and closes the socket so that the server can bind the port itself.
uint16_t freeTcpPort() {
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

std::filesystem::path sourceRoot() {
    // Tests know the resources folder; the scripts sit beside it.
    if (const char* resources = std::getenv("MORAVIN_TEST_RESOURCES"))
        return std::filesystem::path(resources).parent_path();
    // Without the variable the program has to be started from the folder that holds scripts.
    return std::filesystem::current_path();
}

} // namespace

JanusServer::JanusServer(Sharing sharing) {
    if (sharing == Sharing::RunsIfAny) {
        // A shared server brings its own port and key, and no folder or media range is made for
        // it. A problem of the run is kept here and returned by start().
        if (auto run = RunServers::find()) {
            shared_ = true;
            sharedProblem_ = run->problem;
            sharedReport_ = run->report("janus");
            port_ = static_cast<uint16_t>(std::atoi(run->value("janus_port").c_str()));
            adminKey_ = run->value("janus_admin_key");
            return;
        }
    }
    folder_ = std::filesystem::temp_directory_path() / ("moravin-janus-" + randomText(10));
    port_ = freeTcpPort();
    // A media port range of this process's own among the loopback's ephemeral-free ports.
    std::random_device seed;
    // Gives one of 80 blocks of 500 ports: a remainder of 3 makes 21500-21999, the highest, 79,
    // makes 59500-59999.
    const int first = 20000 + static_cast<int>(seed() % 80) * 500;
    range_ = std::to_string(first) + "-" + std::to_string(first + 499);
    adminKey_ = randomText(24);
}

JanusServer::~JanusServer() {
    // Has to come before kill(), which aborts the program on a shared server.
    if (shared_)
        return;
    // The server is ended first so that it no longer uses the folder while it is removed; without
    // a running child this does nothing.
    kill();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string JanusServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/janus";
}

std::string JanusServer::start() {
    if (shared_) {
        if (!sharedProblem_.empty())
            return sharedProblem_;
        // It runs already; a few seconds to answer, else it is gone.
        platform::rtc::JanusApi api(url());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            if (api.info()) {
                started_ = true;
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "Janus does not answer at " + url() + ": " + sharedReport_;
    }
    // A second call while the child is held spawns nothing; kill() sets pid_ back to -1 and so
    // allows a new start.
    if (pid_ > 0)
        return {};
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return "no pipe";
    const std::string script = (sourceRoot() / "scripts/janus-server").string();
    const std::string folder = folder_.string();
    const std::string port = std::to_string(port_);
    std::vector<std::string> environment;
    // Settings of this family inherited from the caller are left out, so the script sees just the
    // key added below.
    for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).rfind("MORAVIN_JANUS_", 0) != 0)
            environment.emplace_back(*entry);
    environment.push_back("MORAVIN_JANUS_ADMIN_KEY=" + adminKey_);
    std::vector<char*> envp;
    // These pointers lead into the strings of environment, which must not change or grow from here
    // until the spawn.
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // The server dies with this process even when a crash or a time-out skips the destructor.
    std::vector<char*> argv = {const_cast<char*>("setpriv"),
                               const_cast<char*>("--pdeathsig"),
                               const_cast<char*>("KILL"),
                               const_cast<char*>("bash"),
                               const_cast<char*>(script.c_str()),
                               const_cast<char*>(folder.c_str()),
                               const_cast<char*>(port.c_str()),
                               range_.data(),
                               nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe's own descriptors close on exec, but the copies made by dup2 do not, so the child
    // keeps the pipe only as its stdout and stderr.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "setpriv", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // With this write end left open, the reader would never see the end of the output, and the
    // join in kill() would hang.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return "could not run scripts/janus-server";
    }
    pid_ = pid;
    {
        // Cleared before the reader starts, or a restart would find the readiness line of the
        // previous run.
        std::lock_guard lock(mutex_);
        log_.clear();
        ended_ = false;
    }
    // The thread gets its own copy of the descriptor and is the one to close it.
    reader_ = std::thread([this, fd = out[0]] {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(fd, buffer, sizeof buffer)) > 0) {
            // The size is checked before appending, so the log can pass the limit by part of one
            // buffer: 65535 + 4096 = 69631 bytes at most. Later output is read and dropped.
            std::lock_guard lock(mutex_);
            // Only the start is of interest (the readiness line, or why it failed).
            if (log_.size() < 65536)
                log_.append(buffer, static_cast<size_t>(got));
            cv_.notify_all();
        }
        close(fd);
        std::lock_guard lock(mutex_);
        ended_ = true;
        cv_.notify_all();
    });
    std::unique_lock lock(mutex_);
    // The end of the output also wakes the wait, so a failed start is reported at once and not
    // after 20 seconds; a server that printed the line and then ended counts as failed too.
    const bool ready = cv_.wait_for(lock, std::chrono::seconds(20), [this] {
        return ended_ || log_.find("HTTP webserver started") != std::string::npos;
    }) && !ended_;
    const std::string log = log_;
    // kill() joins the reader, which needs this mutex to set ended_, so holding it further would
    // deadlock.
    lock.unlock();
    if (!ready) {
        kill();
        return "Janus did not start (scripts/janus-server " + folder + " " + port +
               "): " + log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    }
    // The transport says it listens a moment before the server takes requests through it: ask until it answers.
    platform::rtc::JanusApi api(url());
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (api.info())
            return {};
        std::unique_lock wait(mutex_);
        // Serves as a 50 ms pause that is cut short when the server ends; 100 rounds make about 5
        // seconds besides the time of the requests.
        if (cv_.wait_for(wait, std::chrono::milliseconds(50), [this] { return ended_; }))
            break;
    }
    kill();
    return "Janus started but does not answer at " + url();
}

void JanusServer::kill() {
    if (shared_) {
        // Other programs of the run talk to it: a test that kills its server makes one of its own.
        std::fprintf(stderr, "JanusServer: the run's shared server cannot be killed\n");
        std::abort();
    }
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Reaps the child, so that no zombie stays behind and its id is no longer in use by the time
    // pid_ is reset.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // The reader must be joined before start() assigns a new thread, since assigning over a
    // joinable std::thread terminates the program.
    if (reader_.joinable())
        reader_.join();
}

} // namespace testing_support
