#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace testing_support {

// Where screenshot tests leave the pictures meant to be looked at: "screenshots" beside the test program,
// in the build tree.
inline std::string screenshotPath(const std::string& name) {
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    auto folder = (error ? std::filesystem::current_path() : program.parent_path()) / "screenshots";
    std::filesystem::create_directories(folder, error);
    return (folder / name).string();
}

} // namespace testing_support
