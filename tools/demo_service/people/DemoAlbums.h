#pragma once

#include "DemoDiscovery.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

struct DemoAlbumOptions {
    // Where the albums changed are kept across restarts; empty: memory only.
    std::filesystem::path stateFile;
    // A demo account's album starts from the fixture and a demo teacher has the fixture's students; an account
    // registered here starts with neither. Empty: every account is a demo account.
    std::function<bool(int64_t mid)> isDemoAccount;
    // A photo's path as kept (this service's own upload addresses as "{base}" paths).
    std::function<std::string(const std::string& path)> keptPath;
};

// The people pages' paths: photo albums (a demo account's starts from the fixture "media/demo_album"; additions
// and deletions are kept per account), the teacher's students with their prices ("order/demo_students", in
// pages) and another student's profile ("profile/stu/demo_student" under the asked id). Badges are a plain
// fixture.
void installAlbumHandlers(std::map<std::string, DemoHandler>& handlers,
                          const std::map<std::string, nlohmann::json>& fixtures, DemoAlbumOptions options = {});

} // namespace demo
