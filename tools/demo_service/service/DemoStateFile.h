#pragma once

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace demo {

// One area's state as a JSON object in a file of the state folder, so a restart keeps it. Written to a temporary
// name and renamed, owner-only from the start.
class DemoStateFile {
public:
    // An empty path keeps nothing: the state lives as long as the service.
    explicit DemoStateFile(std::filesystem::path file = {});

    // The object the file holds; nothing when there is no file yet. A file that cannot be read as an object
    // throws (and is left as it is) rather than being replaced by an empty state.
    std::optional<nlohmann::json> load() const;
    // Logs a failure: the service goes on with what it has in memory.
    void save(const nlohmann::json& state) const;

    const std::filesystem::path& path() const { return file_; }

private:
    std::filesystem::path file_;
};

} // namespace demo
