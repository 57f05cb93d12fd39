#pragma once

#include "platform/Result.h"

#include <string>
#include <string_view>

namespace host {

// What an edition program is asked to do on its command line.
struct ProgramOptions {
    bool headless = false;
    std::string walkPath;     // --walk FILE (headless)
    std::string outputFolder; // --out DIR (headless)
    double scale = 1;         // --scale N (window): window pixels per point
    std::string sandbox;      // --sandbox DIR: the application's folders (empty: the program's default)
    bool help = false;        // --help
};

inline constexpr double kMinScale = 0.25;
inline constexpr double kMaxScale = 4;

// Options take their value as the next argument or after '=' (--walk=start.json). Anything unknown, a missing
// value, a scale that is no number in [kMinScale, kMaxScale], and a headless run without both a walk and an
// output folder are refused with a message naming the fault.
platform::Result<ProgramOptions> parseProgramOptions(int argc, const char* const* argv);

std::string usage(std::string_view program);

} // namespace host
