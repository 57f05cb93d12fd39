// Each edition program walks its default walk headless against the local demo service: from the guide through
// sign-in with the demo account to every tab. The service's request log then shows what the client sent.

#include "platform/HttpClient.h"
#include "platform/Json.h"
#include "platform/RunLoop.h"

#include "support/PlatformTest.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Program {
    const char* edition;
    const char* path;
};

const std::vector<Program> kPrograms = {
    {"teacher", MORAVIN_E2E_TEACHER}, {"student", MORAVIN_E2E_STUDENT}, {"kids", MORAVIN_E2E_KIDS}};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts the program with its output going to a file; the child dies with this test should CTest end it.
pid_t spawn(const std::vector<std::string>& arguments, const std::filesystem::path& output, int* stdoutPipe) {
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

class EndToEndTest : public testing_support::PlatformTest {
protected:
    static void SetUpTestSuite() {
        folder = std::filesystem::path(MORAVIN_E2E_OUT);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        int readEnd = -1;
        service =
            spawn({MORAVIN_E2E_SERVICE, "--state", (folder / "service").string()}, folder / "service.log", &readEnd);
        ASSERT_GT(service, 0);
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
        ASSERT_TRUE(ready.is_object()) << "the demo service did not start: " << readFile(folder / "service.log");
        auto host = ready.value("host", std::string("127.0.0.1"));
        auto port = std::to_string(ready.value("api_port", 0));
        auto ca = ready.value("ca_file", std::string());
        setenv("MORAVIN_SETTING_API_HOST", (host + ":" + port).c_str(), 1);
        setenv("MORAVIN_SETTING_WEB_HOST", (host + ":" + port).c_str(), 1);
        setenv("MORAVIN_SETTING_PUSH_HOST", host.c_str(), 1);
        setenv("MORAVIN_SETTING_API_SCHEME", "https", 1);
        setenv("MORAVIN_SETTING_WEB_SCHEME", "https", 1);
        setenv("MORAVIN_SETTING_API_CA_FILE", ca.c_str(), 1);
        setenv("MORAVIN_SETTING_PUSH_CA_FILE", ca.c_str(), 1);
    }

    static void TearDownTestSuite() {
        if (service > 0) {
            kill(service, SIGTERM);
            waitpid(service, nullptr, 0);
            service = -1;
        }
        for (const char* name : {"MORAVIN_SETTING_API_HOST", "MORAVIN_SETTING_WEB_HOST", "MORAVIN_SETTING_PUSH_HOST",
                                 "MORAVIN_SETTING_API_SCHEME", "MORAVIN_SETTING_WEB_SCHEME",
                                 "MORAVIN_SETTING_API_CA_FILE", "MORAVIN_SETTING_PUSH_CA_FILE"})
            unsetenv(name);
    }

    // The service's request log, fetched over HTTPS with its own CA.
    nlohmann::json requestLog() {
        auto client = platform::HttpClient::shared();
        client->setCaFile(ready.value("ca_file", std::string()));
        std::optional<platform::HttpResponse> reply;
        auto url = "https://" + ready.value("host", std::string("127.0.0.1")) + ":" +
                   std::to_string(ready.value("api_port", 0)) + "/control/log";
        client->send(platform::HttpRequest::get(url), [&](const platform::HttpResponse& r) { reply = r; });
        loop().runUntil([&] { return reply.has_value(); }, 30);
        if (!reply || !reply->succeeded() || reply->status != 200)
            return nullptr;
        return platform::parseJson(reply->body);
    }

    static inline std::filesystem::path folder;
    static inline pid_t service = -1;
    static inline nlohmann::json ready;
};

TEST_F(EndToEndTest, EachEditionWalksFromTheGuideThroughSignInToEveryTabAndSignsOutAgain) {
    ASSERT_GT(service, 0);
    for (const auto& program : kPrograms) {
        SCOPED_TRACE(program.edition);
        auto out = folder / program.edition;
        pid_t child = spawn({program.path, "--headless", "--walk",
                             std::string(MORAVIN_E2E_WALKS) + "/" + program.edition + ".json", "--out", out.string(),
                             "--sandbox", (out / "sandbox").string()},
                            folder / (std::string(program.edition) + ".log"), nullptr);
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << readFile(folder / (std::string(program.edition) + ".log"));
        // The last two: signing out from the settings brings back the guide, where one can sign in again.
        for (const char* shot : {"01-guide", "02-sign-in", "03-home", "04-messages", "05-me", "06-home-again",
                                 "07-settings", "08-guide-after-sign-out"})
            EXPECT_TRUE(std::filesystem::exists(out / (std::string(shot) + ".png"))) << shot;
    }

    // Every signed request the client made carried a valid signature, the sign-in among them.
    auto log = requestLog();
    ASSERT_TRUE(log.is_array()) << "no request log from the demo service";
    size_t signedRequests = 0;
    bool signedIn = false;
    for (const auto& entry : log) {
        auto path = entry.value("path", std::string());
        auto signature = entry.value("signature", std::string());
        EXPECT_NE(signature, "invalid") << entry.dump();
        if (entry.value("method", std::string()) == "POST" && path.starts_with("/mrapi/")) {
            ++signedRequests;
            EXPECT_EQ(signature, "valid") << entry.dump();
            signedIn = signedIn || path.find("login") != std::string::npos;
        }
    }
    EXPECT_GT(signedRequests, 0u);
    EXPECT_TRUE(signedIn) << log.dump();
}

} // namespace
