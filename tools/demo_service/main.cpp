// The local demo service: `demo_service --state DIR [--port N] [--push-port N] [--host 127.0.0.1]
// [--fixtures DIR] [--heart SECONDS]`. Prints one JSON line {"api_port", "push_port", "ca_file", "host"} on
// stdout once it answers, logs to stderr, and runs until SIGINT or SIGTERM.

#include "DemoCalls.h"
#include "DemoMoneyStore.h"
#include "DemoService.h"

#include "platform/Settings.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

void usage() {
    std::cerr << "usage: demo_service --state DIR [--port N] [--push-port N] [--host 127.0.0.1] [--fixtures DIR]"
                 " [--heart SECONDS] [--call-clock steady|controlled]\n"
                 "The signing salt is the setting \"sign_salt\" (Resources/Settings.json, the sandbox's Settings.json"
                 " or MORAVIN_SETTING_SIGN_SALT).\n"
                 "MORAVIN_REPLY_DELAY_MS=MIN-MAX holds every reply a random MIN to MAX milliseconds: a slow network.\n";
}

// Reads the whole text as a decimal number within low and high, both included. "80" gives 80,
// while "80a" stops before its end and gives nothing, as do an empty text, a leading "+" and a
// number too large for an int.
std::optional<int> number(std::string_view text, int low, int high) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

// Returns 2 for bad arguments or settings, 1 when the service throws and 0 after help or a stop by
// signal.
int main(int argc, char** argv) {
    // spdlog's default logger writes to stdout, where log lines would mix with the JSON line the
    // caller reads.
    spdlog::set_default_logger(spdlog::stderr_color_mt("demo_service"));

    demo::DemoServiceOptions options;
    options.fixturesDir = MORAVIN_DEMO_FIXTURES_DIR;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        // Every option but help takes a value, so this is checked before the name is looked at: an
        // unknown option standing last is reported as needing a value.
        if (i + 1 >= argc) {
            std::cerr << "demo_service: " << arg << " needs a value\n";
            usage();
            return 2;
        }
        std::string_view value = argv[++i];
        if (arg == "--state") {
            options.stateDir = std::string(value);
        } else if (arg == "--fixtures") {
            options.fixturesDir = std::string(value);
        } else if (arg == "--host") {
            options.host = std::string(value);
        } else if (arg == "--port" || arg == "--push-port") {
            // The range makes the cast to uint16_t below lossless. 0 is allowed, while 65536 is
            // refused rather than wrapped round to 0.
            auto port = number(value, 0, 65535);
            if (!port) {
                std::cerr << "demo_service: bad port " << value << "\n";
                return 2;
            }
            (arg == "--port" ? options.apiPort : options.pushPort) = static_cast<uint16_t>(*port);
        } else if (arg == "--heart") {
            auto heart = number(value, 10, 3600);
            if (!heart) {
                std::cerr << "demo_service: bad heartbeat period " << value << " (10 to 3600 s)\n";
                return 2;
            }
            options.heartSeconds = *heart;
        } else if (arg == "--call-clock") {
            if (value != "steady" && value != "controlled") {
                std::cerr << "demo_service: --call-clock is steady or controlled\n";
                return 2;
            }
            options.callClockControl = value == "controlled";
        } else {
            std::cerr << "demo_service: unknown option " << arg << "\n";
            usage();
            return 2;
        }
    }
    // The state folder has no default, so a start without one ends here.
    if (options.stateDir.empty()) {
        usage();
        return 2;
    }
    if (!demo::replyDelayFromEnvironment(options)) {
        std::cerr << "demo_service: MORAVIN_REPLY_DELAY_MS is MIN-MAX milliseconds (0 to 10000), not \""
                  << std::getenv("MORAVIN_REPLY_DELAY_MS") << "\"\n";
        return 2;
    }
    // Settings are read only after the arguments have passed. An empty "sign_salt" stops the start
    // below; an empty "call_key_salt" is not checked here.
    options.salt = platform::Settings::shared().string("sign_salt");
    options.callKeySalt = platform::Settings::shared().string("call_key_salt");
    options.callRooms = demo::janusCallRoomMakerFromSettings();
    if (options.salt.empty()) {
        std::cerr << "demo_service: no signing salt: the setting \"sign_salt\" is empty\n";
        return 2;
    }

    // Blocked before any thread starts, so every thread leaves them to sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit the mask of the thread that makes them, so this has to come before the
    // service is built. Left unblocked, either signal would end the process by its default action
    // and service.stop() would never run.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        demo::DemoService service(options);
        // std::endl flushes, so a parent process reading through a pipe gets the line at once and
        // not when a buffer fills.
        std::cout << service.readyLine().dump() << std::endl;
        // Tests kill the service between two of its writes; armed only once it answers.
        if (const char* kill = std::getenv("MORAVIN_DEMO_KILL_AFTER_WRITE")) {
            // The count starts from here, so writes made while the service was being built are not
            // part of it. A bad value ends the run although the ready line is already out.
            auto writes = number(kill, 1, 1000000);
            if (!writes) {
                std::cerr << "demo_service: bad MORAVIN_DEMO_KILL_AFTER_WRITE " << kill << "\n";
                return 2;
            }
            demo::armKillAfterWrites(*writes);
        }
        int received = 0;
        // The main thread sleeps here for the whole life of the service, until one of the two
        // signals is pending.
        sigwait(&stopSignals, &received);
        spdlog::info("demo service: stopping on signal {}", received);
        service.stop();
    } catch (const std::exception& e) {
        std::cerr << "demo_service: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
