#pragma once

#include "host/Program.h"

#include "platform/Result.h"

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

namespace ui {
class Window;
}

namespace moravin_app {

// "teacher", "student" or "kids": the edition the program was built as.
std::string editionName();

// Where the edition keeps its folders unless told otherwise: MORAVIN_SANDBOX, else
// $XDG_DATA_HOME/moravin/<edition>, else ~/.local/share/moravin/<edition>.
platform::Result<std::filesystem::path> defaultSandbox(const std::string& edition);

// The start of an edition program: its sandbox (--sandbox, else the default above) made and chosen, the
// settings read from it, the API's trust anchors from the setting "api_ca_file", the screens registered, and
// the application launched. Answers the key window; nothing, with a message on err, when it
// could not start.
std::shared_ptr<ui::Window> launch(const host::ProgramOptions& options, std::ostream& err);

// --list-screens: launches as far as the screen makers, in a sandbox of its own; then reads class names from in,
// one a line, and writes those that have a maker.
int listScreens(std::istream& in, std::ostream& out, std::ostream& err);

// Drops the launched application (benchmarks launch many times in one process).
void shutDown();

// What runProgram needs: launch() as the start, and the application's terminate call at the end, which writes
// the saves still waiting.
host::ProgramSetup programSetup(std::ostream& err);

} // namespace moravin_app
