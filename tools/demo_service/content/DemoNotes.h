#pragma once

#include "DemoAccounts.h"
#include "DemoDiscovery.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

struct DemoNotesOptions {
    // The notes, kept across restarts; empty: memory only.
    std::filesystem::path stateFile;
    // The authors as people.
    DemoAccounts* accounts = nullptr;
    // A picture's address as it is kept ("{base}/..."), when it is one of this service's own pictures; nothing
    // refuses it. Empty: every picture is refused.
    std::function<std::optional<std::string>(const std::string&)> picture;
    // Seconds since 1970; empty: the system clock.
    std::function<int64_t()> now;
    // The notes one author may keep: past it a new note is refused, and no one's notes are ever dropped for
    // another's.
    size_t maxPerAuthor = 1000;
};

// The code "ugc/note/detail", "ugc/note/change" and "ugc/note/del" answer for a note that does not exist.
inline constexpr int kRetNoteDeleted = 2;

// The study notes ("ugc/note/..."): publishing ("add"), changing and deleting one's own notes (only the author),
// the detail with its author, a person's notes newest first ("get" with "owner"), and view reports ("play"). Texts
// and picture lists are held to their limits. The own student profile ("profile/stu/me") and another student's
// ("profile/stu/other") count the notes kept here; install after them. Pictures are this service's own files.
class DemoNotes {
public:
    virtual ~DemoNotes() = default;
    // How many notes the person has published. Any thread.
    virtual int64_t countOf(int64_t owner) const = 0;
};

std::shared_ptr<DemoNotes> installNoteHandlers(std::map<std::string, DemoHandler>& handlers, DemoNotesOptions options);

} // namespace demo
