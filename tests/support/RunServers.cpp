/*
 * Reads what the servers' keeper left in a folder: find() takes the folder from the environment
 * and parses the key=value lines of servers.txt once. died() and report() read the death note and
 * logs afresh at each call, so they also see what happened after find() returned.
 */
#include "support/RunServers.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace {

// A file that cannot be opened reads as empty text, which died() and report() take as no death
// noted. With last = 2000, a text of 5000 bytes loses its first 3000.
std::string readText(const std::string& path, size_t last) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string all = text.str();
    return all.size() > last ? all.substr(all.size() - last) : all;
}

} // namespace

std::optional<RunServers> RunServers::find() {
    const char* folder = std::getenv("MORAVIN_TEST_SERVERS");
    if (!folder || !*folder)
        return std::nullopt;
    RunServers servers;
    servers.folder = folder;
    std::ifstream file(servers.folder + "/servers.txt");
    std::string line;
    // The first '=' splits the line, so a=b=c stores b=c under a; a repeated key keeps its last
    // value.
    while (std::getline(file, line))
        if (const auto equals = line.find('='); equals != std::string::npos)
            servers.values[line.substr(0, equals)] = line.substr(equals + 1);
    // A missing servers.txt ends here too, since the loop above then stores nothing.
    if (servers.value("janus_url").empty() || servers.value("rtmp_port").empty())
        servers.problem = "MORAVIN_TEST_SERVERS names " + servers.folder +
                          ", which holds no servers of the run (did the fixture servers.start fail?) " +
                          readText(servers.folder + "/keeper.log", 2000);
    return servers;
}

std::string RunServers::value(const std::string& key) const {
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

bool RunServers::died() const {
    return !readText(folder + "/died", 1).empty();
}

std::string RunServers::report(const std::string& server) const {
    std::string text = "the run's " + server + " (" + folder + ")";
    if (const auto died = readText(folder + "/died", 1000); !died.empty())
        text +=
            "; died during the run: " + died + " (the keeper's log: " + readText(folder + "/keeper.log", 8000) + ")";
    return text + "; its output ends: " + readText(folder + "/" + server + ".log", 2000);
}

} // namespace testing_support
