#pragma once

#include "DemoAccounts.h"
#include "DemoAreaState.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace demo {

using DemoHandler = std::function<DemoReply(const nlohmann::json& body, int64_t mid)>;

struct DemoPeopleOptions {
    // Where follows, notify-me requests and blocks are kept across restarts; empty: memory only.
    std::filesystem::path stateFile;
    // An account of this service as the lists show a person ({"id", "name", ...}); nothing for no account.
    std::function<std::optional<nlohmann::json>(int64_t mid)> account;
    // A new state starts with the demo student following the teachers of the fixture "ugc/live/follow/list" and
    // the fixture "ugc/live/follower/list"'s students following each demo teacher (0: none).
    int64_t demoStudent = 0;
    std::vector<int64_t> demoTeachers;
    // A teacher's price where the service keeps one: her page shows it as her list price and what a caller pays.
    std::function<std::optional<double>(int64_t mid)> teacherPrice;
};

// What people asked of one another, by account: whom each follows, whom it asked to be told of when they come
// online, whom it blocked. Every operation takes the lock; handlers run on the server's worker threads.
class DemoRelations {
public:
    enum class Kind { Follow, Favorite, Block };
    // Of each kind, per account; past this the oldest goes.
    static constexpr size_t kMaxPerAccount = 2000;

    explicit DemoRelations(std::filesystem::path stateFile = {});
    // Answers false when there was no state to load; a state that cannot be read throws.
    bool load();

    void set(int64_t mid, Kind kind, int64_t person, bool on);
    bool has(int64_t mid, Kind kind, int64_t person) const;
    // Whom the account follows, and who follows it, the newest first.
    std::vector<int64_t> following(int64_t mid) const;
    std::vector<int64_t> followers(int64_t mid) const;

private:
    // The account's relations, written alone.
    void save(int64_t mid) const;

    mutable std::mutex mutex_;
    DemoAreaState area_;
    // Per account and kind, the oldest first.
    std::map<int64_t, std::map<Kind, std::vector<int64_t>>> relations_;
};

// The teacher page's paths: a teacher's profile ("profile/teacher/other") from the fixture "profile/teachers"
// (teachers by id, with tags, introductions and voice clips), else from the home roster "recommend/demo_teachers",
// with the caller's follow, notify-me and block of that teacher; the unfinished-course check before a call (none
// in the demo) and the count of an introduction's plays (accepted, kept nowhere). People's actions: follow and
// unfollow, notify-me, block and unblock are kept; remark names are accepted and kept nowhere. The following
// and follower lists ("owner" asked) come from the follows, in pages, the newest first.
std::shared_ptr<DemoRelations> installPeopleDemoHandlers(std::map<std::string, DemoHandler>& handlers,
                                                         const std::map<std::string, nlohmann::json>& fixtures,
                                                         DemoPeopleOptions options = {});

} // namespace demo
