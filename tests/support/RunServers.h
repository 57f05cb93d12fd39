#pragma once

#include <map>
#include <optional>
#include <string>

namespace testing_support {

// The Janus and nginx servers one ctest run shares among its programs (tests/support/test-servers, CTest's
// "test_servers" fixture), as its keeper wrote them into $MORAVIN_TEST_SERVERS/servers.txt.
struct RunServers {
    std::string folder;
    std::map<std::string, std::string> values;
    // Why there are none although the variable names a folder (its set-up failed); empty when they are there.
    std::string problem;

    // Nothing when the program runs outside the fixture (no MORAVIN_TEST_SERVERS): it starts servers of its own.
    static std::optional<RunServers> find();
    std::string value(const std::string& key) const;
    // For a failure's message: which servers the keeper saw die, and the end of that server's output.
    std::string report(const std::string& server) const;
    // Whether a server of the run died since it started (the keeper notes it, with the stacks of a crash).
    bool died() const;
};

} // namespace testing_support
