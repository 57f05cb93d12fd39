#include "DemoOwnCounts.h"
#include "DemoJson.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace demo {

using nlohmann::json;

namespace {

// A list walked to its end bounds the pages it reads, so a list that keeps saying "more" cannot hold the profile.
constexpr int kMaxPages = 100;

// The items a list answers for the caller, over all its pages; nothing when it is not served or refuses.
std::optional<int64_t> countListed(const DemoHandler& list, json ask, int64_t mid) {
    if (!list)
        return std::nullopt;
    int64_t count = 0;
    for (int pages = 0; pages < kMaxPages; ++pages) {
        const auto listed = list(ask, mid);
        if (listed.ret != 1)
            return pages == 0 ? std::nullopt : std::optional<int64_t>(count);
        const json page = listed.data.value("ent", json::object());
        const json items = page.value("items", json::array());
        count += items.is_array() ? static_cast<int64_t>(items.size()) : 0;
        const int64_t next = demoInteger(page, "offset", kDemoCounts, 0);
        if (!page.value("more", false) || next <= demoInteger(ask, "offset", kDemoCounts, 0))
            break;
        ask["offset"] = next;
    }
    return count;
}

DemoHandler handlerOf(const std::map<std::string, DemoHandler>& handlers, const char* path) {
    auto it = handlers.find(path);
    return it == handlers.end() ? DemoHandler() : it->second;
}

// The profile's answer with each count its list makes of the caller.
struct Count {
    const char* key;
    DemoHandler list;
    bool byOwner;
    // The request's key naming the person the profile is of; none: the caller's own.
    const char* subjectKey = nullptr;
};

void countOver(std::map<std::string, DemoHandler>& handlers, const char* path, std::vector<Count> counts) {
    auto profile = handlers.find(path);
    if (profile == handlers.end())
        return;
    profile->second = [original = profile->second, counts = std::move(counts)](const json& body, int64_t mid) {
        auto reply = original(body, mid);
        if (reply.ret != 1 || mid <= 0 || !reply.data.is_object())
            return reply;
        for (const auto& count : counts) {
            json ask = {{"offset", 0}};
            const int64_t owner = count.subjectKey ? demoInteger(body, count.subjectKey, kDemoIds, 0) : mid;
            if (owner <= 0)
                continue;
            if (count.byOwner)
                ask["owner"] = owner;
            if (auto listed = countListed(count.list, std::move(ask), mid))
                reply.data[count.key] = *listed;
        }
        return reply;
    };
}

} // namespace

void countOwnProfiles(std::map<std::string, DemoHandler>& handlers) {
    countOver(handlers, "profile/teacher/me",
              {{"livecastcn", handlerOf(handlers, "ugc/livecast/get/list"), true},
               {"reservedcn", handlerOf(handlers, "reserve/detail"), true},
               {"curriculumcn", handlerOf(handlers, "ugc/curriculum/get"), true},
               {"groupcn", handlerOf(handlers, "im/group/create/ext"), true}});
    countOver(handlers, "profile/stu/me", {{"reserving", handlerOf(handlers, "reserve/my"), false}});
    // Another teacher's page counts her lives as her lives list shows them to the caller.
    countOver(handlers, "profile/teacher/other",
              {{"livecastcn", handlerOf(handlers, "ugc/livecast/get/list"), true, "user_id"}});
}

} // namespace demo
