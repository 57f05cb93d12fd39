#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The application's bundle: its facts ("Info.json" in the resources folder) and its resource files.
// The resources folder is MORAVIN_RESOURCES, else MORAVIN_TEST_RESOURCES, else the first "Resources"
// folder holding an Info.json next to the executable or in a folder above it.
class Bundle {
public:
    static Bundle& main();
    static std::filesystem::path findResourceFolder();

    explicit Bundle(std::filesystem::path resourceFolder);

    // A string fact such as "CFBundleShortVersionString"; nothing when missing or not a string.
    std::optional<std::string> infoValue(const std::string& key) const;
    const nlohmann::json& infoDictionary() const { return info_; }
    std::string bundleIdentifier() const; // empty when missing

    const std::filesystem::path& resourceFolder() const { return folder_; }
    // The path of an existing resource file ("call.aac", "strings/en.json"); nothing when it is missing
    // or the name would leave the resources folder.
    std::optional<std::filesystem::path> resourcePath(const std::string& name) const;
    // The whole resource file, read each time.
    std::optional<std::string> readResource(const std::string& name) const;

private:
    std::filesystem::path folder_;
    nlohmann::json info_ = nlohmann::json::object();
};

} // namespace platform
