#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testing_support {

// Where screenshot tests leave the pictures meant to be looked at: the folder MORAVIN_KEEP_SCREENSHOTS names,
// else "screenshots" beside the test program, in the build tree.
inline std::string screenshotPath(const std::string& name) {
    std::error_code error;
    std::filesystem::path folder;
    if (const char* keep = std::getenv("MORAVIN_KEEP_SCREENSHOTS")) {
        folder = keep;
    } else {
        auto program = std::filesystem::read_symlink("/proc/self/exe", error);
        folder = (error ? std::filesystem::current_path() : program.parent_path()) / "screenshots";
    }
    std::filesystem::create_directories(folder, error);
    return (folder / name).string();
}

} // namespace testing_support
