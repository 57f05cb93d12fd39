#pragma once

#include "DemoAreaState.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

// An address of one of this service's own files as a client sends it: "http(s)://HOST[:PORT]/FOLDER/NAME" with HOST
// one of the service's names (at any port: the port changes from run to run), FOLDER a single segment and NAME a
// plain file name; no query, fragment, user or further segments.
struct DemoOwnFileAddress {
    std::string folder;
    std::string name;
};
std::optional<DemoOwnFileAddress> demoOwnFileAddress(std::string_view url, const std::vector<std::string>& hostNames);

// Who uploaded each voice clip the service keeps, so a clip is only ever used by the account that recorded it.
// Kept in the state folder's store; a clip whose record is missing (a kill between the file and its record) is
// nobody's. Any thread.
class DemoUploadOwners {
public:
    // Empty: memory only.
    explicit DemoUploadOwners(std::filesystem::path stateFile);

    // False when the record could not be kept.
    bool keep(const std::string& name, int64_t owner);
    std::optional<int64_t> ownerOf(const std::string& name) const;

private:
    DemoAreaState area_;
    mutable std::mutex mutex_;
    std::map<std::string, int64_t> owners_;
};

} // namespace demo
