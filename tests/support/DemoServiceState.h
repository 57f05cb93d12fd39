#pragma once

#include "DemoAreaState.h"

#include "platform/Files.h"
#include "platform/Json.h"

#include <filesystem>
#include <string>

namespace testing_support {

// A demo service's state of one area as its state file holds it ("state.json", "chat.json", ...), or, for the areas
// kept as records in the folder's database, as those records join into it; null when there is neither.
inline nlohmann::json demoServiceState(const std::filesystem::path& folder, const std::string& fileName) {
    const auto file = folder / fileName;
    if (std::filesystem::exists(file)) {
        auto bytes = platform::readFile(file);
        return bytes ? platform::parseJson(*bytes) : nlohmann::json();
    }
    return demo::DemoStateStore::readArea(folder, std::filesystem::path(fileName).stem().string())
        .value_or(nlohmann::json());
}

} // namespace testing_support
