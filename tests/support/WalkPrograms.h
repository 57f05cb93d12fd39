#pragma once
// The edition programs run as child processes on headless walks: start, log, marks passed between walks, the
// pictures a walk names.

#include "platform/Json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
// Starts the program with its output going to a file; the child dies with this test should CTest end it.
inline pid_t spawn(const std::vector<std::string>& arguments, const std::filesystem::path& output, int* stdoutPipe) {
    int pipeEnds[2] = {-1, -1};
    if (stdoutPipe && pipe(pipeEnds) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        FILE* log = freopen(output.c_str(), "w", stderr);
        if (!log)
            _exit(126);
        if (stdoutPipe) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        } else {
            dup2(STDERR_FILENO, STDOUT_FILENO);
        }
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (stdoutPipe) {
        close(pipeEnds[1]);
        *stdoutPipe = pipeEnds[0];
    }
    return child;
}
// One program's headless walk: which program, which walk, and where its pictures, sandbox and output go.
struct WalkRun {
    std::string edition;
    std::string program;
    std::string walk;
    std::filesystem::path out;
    std::string phone; // the account the walk signs in with
    pid_t pid = -1;
    int status = -1;

    std::filesystem::path log() const { return out.parent_path() / (out.filename().string() + ".log"); }
    std::filesystem::path sandbox() const { return out / "sandbox"; }
    bool succeeded() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

    void start() {
        std::filesystem::remove_all(out);
        pid = spawn({program, "--headless", "--walk", walk, "--out", out.string(), "--sandbox", sandbox().string()},
                    log(), nullptr);
    }
    void wait() {
        if (pid > 0 && waitpid(pid, &status, 0) != pid)
            status = -1;
    }
    // How the program ended and what it wrote, for a failure message.
    std::string report() const {
        std::string how = status == -1          ? "was not waited for"
                          : WIFEXITED(status)   ? "exited with " + std::to_string(WEXITSTATUS(status))
                          : WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                                : "did not end";
        return edition + " " + how + ":\n" + readFile(log());
    }
};
// Whether every run of a group ended well. Each that did not is reported: the first to fail is often not the
// first in the list, as a failing walk ends the others that wait for it.
inline bool allSucceeded(const std::vector<const WalkRun*>& runs) {
    bool all = true;
    for (const auto* run : runs)
        if (!run->succeeded()) {
            ADD_FAILURE() << run->report();
            all = false;
        }
    return all;
}
// The pictures a walk names, in order.
inline std::vector<std::string> shotsOf(const std::string& walk) {
    std::vector<std::string> shots;
    auto steps = platform::parseJson(readFile(walk));
    if (steps.is_array())
        for (const auto& step : steps)
            if (step.is_object() && step.contains("shot") && step.at("shot").is_string())
                shots.push_back(step.at("shot").get<std::string>());
    return shots;
}

// What one walk marks for another ("to-<edition>.<name>") appears in that walk's folder as "from-<edition>.<name>",
// as scripts/run relays it.
inline void relayMarks(const std::vector<WalkRun*>& runs) {
    for (const auto* from : runs) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(from->out, error)) {
            const auto name = entry.path().filename().string();
            const auto dot = name.find('.');
            if (!name.starts_with("to-") || dot == std::string::npos)
                continue;
            for (const auto* to : runs)
                if (to->edition == name.substr(3, dot - 3)) {
                    const auto relayed = to->out / ("from-" + from->edition + name.substr(dot));
                    if (!std::filesystem::exists(relayed, error))
                        std::ofstream(relayed) << "";
                }
        }
    }
}

// How a group of walks is watched while it runs.
struct WalkWatch {
    std::chrono::milliseconds every{100};
    // The walks bound their own waits; this bound only keeps a hung program from holding the test.
    std::chrono::seconds atMost{300};
    // Whether the marks one walk leaves for another are passed on.
    bool relay = true;
    // Whether one walk failing ends the others, which would wait for it.
    bool failureEndsOthers = true;
    // Runs on every look, before the marks are passed on, to act on the walks' marks.
    std::function<void()> each;
    // Told of each walk as it ends.
    std::function<void(WalkRun&)> ended;
};

// Watches the started walks until all have ended, relaying their marks; any still running at the bound is killed,
// so none outlives its test.
inline void superviseWalks(const std::vector<WalkRun*>& runs, const WalkWatch& watch = {}) {
    const auto deadline = std::chrono::steady_clock::now() + watch.atMost;
    auto anyRunning = [&] {
        for (const auto* run : runs)
            if (run->pid > 0)
                return true;
        return false;
    };
    while (anyRunning() && std::chrono::steady_clock::now() < deadline) {
        if (watch.each)
            watch.each();
        if (watch.relay)
            relayMarks(runs);
        for (auto* run : runs)
            if (run->pid > 0 && waitpid(run->pid, &run->status, WNOHANG) == run->pid) {
                run->pid = -1;
                if (watch.ended)
                    watch.ended(*run);
                if (watch.failureEndsOthers && !run->succeeded())
                    for (const auto* other : runs)
                        if (other->pid > 0)
                            kill(other->pid, SIGTERM);
            }
        usleep(static_cast<useconds_t>(std::chrono::microseconds(watch.every).count()));
    }
    for (auto* run : runs)
        if (run->pid > 0) {
            kill(run->pid, SIGKILL);
            run->wait();
            run->pid = -1;
        }
}

// One demo service program on loopback, with its state in a folder of its own; the programs started after it reach
// it through the settings it exports.
struct WalkService {
    pid_t pid = -1;
    nlohmann::json ready;

    // Ports 0: free ones; a restart passes those of the run before, so the programs find it where it was.
    void start(const std::string& program, const std::filesystem::path& folder, int apiPort = 0, int pushPort = 0,
               const std::vector<std::string>& more = {}) {
        std::filesystem::create_directories(folder);
        int readEnd = -1;
        std::vector<std::string> arguments = {program,
                                              "--state",
                                              (folder / "service").string(),
                                              "--port",
                                              std::to_string(apiPort),
                                              "--push-port",
                                              std::to_string(pushPort)};
        arguments.insert(arguments.end(), more.begin(), more.end());
        pid = spawn(arguments, folder / ("service" + std::string(apiPort ? "-again" : "") + ".log"), &readEnd);
        if (pid <= 0)
            return;
        // The service prints one JSON line once it answers.
        std::string line;
        pollfd wait{readEnd, POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&wait, 1, 30000) > 0) {
            char buffer[512];
            auto got = read(readEnd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            line.append(buffer, static_cast<size_t>(got));
        }
        close(readEnd);
        ready = platform::parseJson(line);
        if (!ready.is_object())
            return;
        const auto host = this->host();
        setenv("MORAVIN_SETTING_API_HOST", address().c_str(), 1);
        setenv("MORAVIN_SETTING_WEB_HOST", address().c_str(), 1);
        setenv("MORAVIN_SETTING_PUSH_HOST", host.c_str(), 1);
        setenv("MORAVIN_SETTING_API_SCHEME", "https", 1);
        setenv("MORAVIN_SETTING_WEB_SCHEME", "https", 1);
        const auto ca = ready.value("ca_file", std::string());
        setenv("MORAVIN_SETTING_API_CA_FILE", ca.c_str(), 1);
        setenv("MORAVIN_SETTING_PUSH_CA_FILE", ca.c_str(), 1);
    }

    bool running() const { return pid > 0 && ready.is_object(); }
    std::string host() const { return ready.value("host", std::string("127.0.0.1")); }
    // Its API's host and port.
    std::string address() const { return host() + ":" + std::to_string(ready.value("api_port", 0)); }

    // Gone at once, as a crash or a pulled plug would end it: nothing is saved on the way out.
    void killOutright() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        for (const char* name : {"MORAVIN_SETTING_API_HOST", "MORAVIN_SETTING_WEB_HOST", "MORAVIN_SETTING_PUSH_HOST",
                                 "MORAVIN_SETTING_API_SCHEME", "MORAVIN_SETTING_WEB_SCHEME",
                                 "MORAVIN_SETTING_API_CA_FILE", "MORAVIN_SETTING_PUSH_CA_FILE"})
            unsetenv(name);
    }
};

} // namespace testing_support
