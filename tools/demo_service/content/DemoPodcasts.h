#pragma once

#include "DemoAccounts.h"
#include "DemoChat.h"
#include "DemoDiscovery.h"
#include "DemoPeople.h"
#include "DemoProfile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

struct DemoPodcastsOptions {
    // The podcasts, kept across restarts; empty: memory only.
    std::filesystem::path stateFile;
    // The authors as people; teachers (cate 2) publish.
    DemoAccounts* accounts = nullptr;
    // Who follows whom: a teacher's followers hear of her new podcasts, "getfans" lists the followed ones.
    std::shared_ptr<DemoRelations> relations;
    // Keeps an uploaded file (a video comes as a voice-kind file: its kind is read from its bytes).
    DemoFileStore store;
    // The stored form of an address this service handed out for a kept upload.
    DemoUploadedFile uploadedFile;
    // "https://host:port", what "{base}" stands for in the replies.
    std::function<std::string()> baseUrl;
    // The followers' new-podcast notices go through the chat sync.
    DemoChatServicePost post;
    // Seconds since 1970; empty: the system clock.
    std::function<int64_t()> now;
    // On a fresh state this teacher starts with an audio podcast and a video podcast of the demo clips.
    int64_t seedTeacher = 0;
    // The podcasts one teacher may keep: past it a new one is refused, and no one's podcasts are ever dropped for
    // another's.
    size_t maxPerAuthor = 1000;
};

// The code "ugc/live/detail", "change" and "del" answer for a podcast that does not exist.
inline constexpr int kRetPodcastDeleted = 2;

// The podcasts ("ugc/live/..."): every teacher's, hot (most played first) or new ("getall" with "type" 2 or 1), one
// person's ("get" with "owner"), those of the teachers the caller follows ("getfans"), the detail with its author and
// the caller's follow, publishing ("add": an audio podcast with its recording, its length and up to nine pictures, or
// a video podcast with its video and cover), changing and deleting (the author only), and play reports ("play").
// Recordings, videos, covers and pictures are only this service's own uploads (or, on a change, what the podcast
// already holds). A new podcast sends each follower of its teacher a notice (chat type and message type 10001) through
// the chat sync. Videos come through the large-file upload ("upload/samplecheck", "upload/allcheck", "upload/once",
// "upload/blockinit", "upload/blockdata", "upload/blockcomplete"), held to the file store's limit. The own teacher
// profile ("profile/teacher/me") and a teacher's page ("profile/teacher/other") count the podcasts kept here
// ("livecn"); install after them.
class DemoPodcasts {
public:
    virtual ~DemoPodcasts() = default;
    // How many podcasts the person has published. Any thread.
    virtual int64_t countOf(int64_t owner) const = 0;
};

std::shared_ptr<DemoPodcasts> installPodcastHandlers(std::map<std::string, DemoHandler>& handlers,
                                                     std::map<std::string, DemoUploadHandler>& uploads,
                                                     DemoPodcastsOptions options);

} // namespace demo
