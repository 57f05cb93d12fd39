#pragma once

#include "DemoAccounts.h"
#include "DemoClock.h"
#include "DemoComments.h"
#include "DemoDiscovery.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

struct DemoProgramsOptions {
    // The play counts, kept across restarts; empty: memory only.
    std::filesystem::path stateFile;
    // The publisher of the programs as a person.
    DemoAccounts* accounts = nullptr;
    // The programs' comment counts ("replycn"); none: 0.
    std::shared_ptr<DemoComments> comments;
    // Seconds since 1970; empty: the system clock.
    DemoWallClock now;
    // Who publishes the curated programs.
    int64_t publisher = 0;
};

// The code "ugc/prog/detail", "withcate" and "play" answer for a program or an album that does not exist.
inline constexpr int kRetProgramMissing = 2;

// The curated programs ("ugc/prog/..."): a few albums of audio, video and web-page programs made of the demo
// clips. Every program, hot (most played first) or new ("getall" with "stype" 2 or 1) with the albums' titles in
// "ext"."cates"; the albums, hot or new ("catelist"); one album's programs with the album ("withcate"); one program
// with its publisher and album ("detail"); and play reports ("play", signed-in callers only), which raise the program's
// and its album's counts. The catalogue is read-only: nobody publishes, changes or deletes here.
void installProgramHandlers(std::map<std::string, DemoHandler>& handlers, DemoProgramsOptions options);

} // namespace demo
