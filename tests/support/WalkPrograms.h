#pragma once
// The edition programs run as child processes on headless walks: start, log, marks passed between walks, the
// pictures a walk names.

#include "platform/Json.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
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

} // namespace testing_support
