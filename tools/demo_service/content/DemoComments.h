#pragma once

#include "DemoAccounts.h"
#include "DemoChat.h"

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

// The commented objects; each has its own path family and its own notice type.
enum class DemoCommentKind { Note, Podcast, Program, Live };

struct DemoCommentsOptions {
    // Where the comments are kept, so a restart keeps them; empty: in memory only.
    std::filesystem::path stateFile;
    // The people of the comments.
    DemoAccounts* accounts = nullptr;
    // The owner of a commented object as the commenter sees it (0: nobody to tell); nothing: no such object.
    // Empty: every object exists and has no owner.
    std::function<std::optional<int64_t>(DemoCommentKind kind, int64_t id, int64_t viewer)> ownerOf;
    // A voice clip's address as kept, when it is a clip the commenter uploaded to this service; nothing refuses it.
    std::function<std::optional<std::string>(const std::string& url, int64_t commenter)> uploadedVoice;
    // The owner's comment notice goes through the chat sync.
    DemoChatServicePost post;
    // Seconds since 1970; empty: the system clock. Tests fix it.
    std::function<int64_t()> now;
    // The comments one author may keep, overall and under one object: past either a new comment is refused, and
    // no one's comments are ever dropped for another's.
    size_t maxPerAuthor = 5000;
    size_t maxPerAuthorOnOne = 500;
};

class DemoComments {
public:
    virtual ~DemoComments() = default;
    // How many comments an object has now.
    virtual int64_t count(DemoCommentKind kind, int64_t id) const = 0;
};

// The comment paths of notes ("ugc/note/reply"), audio posts ("ugc/live/reply"), programs ("ugc/prog/reply") and
// lives ("ugc/livecast/reply"), each with "/get" (newest first, by offset) and "/del" (the author only). A written
// or voice comment, perhaps answering someone, sends the object's owner a comment notice (chat type 10001, message
// types 10003, 10002, 10005 and 10006). The live detail ("ugc/livecast/get/info") already installed is wrapped to
// read its comment count from here: install after it.
std::shared_ptr<DemoComments> installCommentHandlers(std::map<std::string, DemoHandler>& handlers,
                                                     DemoCommentsOptions options);

} // namespace demo
