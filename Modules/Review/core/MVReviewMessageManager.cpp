/*
 * Keeps the comment notices of one review type and one account in memory and on disk. A store is
 * loaded from the path of the account signed in at that moment and holds on to that path, so its
 * later saves stay with that account after another signs in. Adding and clearing change the list
 * and the unread count, then ask for a debounced save, which flushPendingSave can bring forward
 * before the store is replaced.
 */
#include "Review/MVReviewMessageManager.h"

#include "Base/Services/QBAccountService.h"
#include "platform/MainLoopChecker.h"
#include "platform/Sandbox.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <system_error>

namespace {

// The older file becomes the type-1 file in one rename, which replaces a file there; it is gone only once moved.
// A failed move leaves both as they were, and the next launch tries again.
void migrateLagencyPodcastMessages(const std::filesystem::path& to) {
    const auto from = MVReviewMessageManager::olderPodcastPath();
    std::error_code error;
    if (!std::filesystem::is_regular_file(from, error))
        return;
    std::filesystem::rename(from, to, error);
    spdlog::info("migrateLagencyPodcastMessages: {}", error ? 0 : 1);
    if (error)
        spdlog::warn("the older audio-post comment notices stay in {}: {}", from.string(), error.message());
}

} // namespace

void MVReviewMessageManager::describeProperties(QBPropertyTable<MVReviewMessageManager>& table) {
    MV_CHECK_MAIN_LOOP();
    using M = MVReviewMessageManager;
    table.property("type", &M::type, {.defaultValue = MVReviewMessageModel::kTypeNone, .transient = true})
        .property("list", &M::list)
        .property("unReadCount", &M::unReadCount);
}

// With account 42, type 1 gives "ReviewMessages_1_42". The account is looked up on each call, so a
// store must save through path_ and not through a fresh call.
std::filesystem::path MVReviewMessageManager::savePathWithType(int64_t type) {
    MV_CHECK_MAIN_LOOP();
    return platform::Sandbox::documents() /
           fmt::format("{}_{}_{}", "ReviewMessages", type, QBAccountService::shared()->mid());
}

std::filesystem::path MVReviewMessageManager::olderPodcastPath() {
    MV_CHECK_MAIN_LOOP();
    return platform::Sandbox::documents() /
           fmt::format("{}{}", "MVPodcastReviewManager", QBAccountService::shared()->mid());
}

std::shared_ptr<MVReviewMessageManager> MVReviewMessageManager::managerWithReviewType(int64_t type,
                                                                                      bool takeOverOlderFile) {
    MV_CHECK_MAIN_LOOP();
    const auto path = savePathWithType(type);
    if (type == MVReviewMessageModel::kTypePodcast && takeOverOlderFile)
        migrateLagencyPodcastMessages(path);
    // The move above has to come before this read, or the store would start without the older
    // notices and its next save would write over them.
    auto store = modelFromDiskWithPath(path);
    store->path_ = path;
    store->type = type;
    // Notices of an older file carry no type of their own.
    std::erase(store->list, nullptr);
    // Null entries have to be gone by now: this loop and the duplicate check in addReviewMessage
    // dereference every notice.
    for (const auto& notice : store->list)
        notice->type = type;
    return store;
}

std::optional<std::shared_ptr<MVReviewMessageModel>>
MVReviewMessageManager::addReviewMessage(const std::shared_ptr<MVReviewMessageModel>& notice, bool isRead,
                                         bool* added) {
    MV_CHECK_MAIN_LOOP();
    if (added)
        *added = false;
    if (!notice)
        return std::nullopt;
    // Equality includes the type, so a repeated notice is recognised after a reload only because
    // loading stamped the type on the held ones.
    if (std::any_of(list.begin(), list.end(), [&](const auto& held) { return held->isEqual(*notice); }))
        return std::nullopt;
    list.insert(list.begin(), notice);
    if (!isRead)
        ++unReadCount;
    if (added)
        *added = true;
    std::optional<std::shared_ptr<MVReviewMessageModel>> dropped;
    // With 200 notices held, the insert makes 201 and the one at the back, the first to arrive,
    // goes. The new one sits at the front and stays.
    if (list.size() > kMaxCount) {
        dropped = list.back();
        list.pop_back();
    }
    saveToDisk();
    return dropped;
}

void MVReviewMessageManager::deleteAll() {
    MV_CHECK_MAIN_LOOP();
    list.clear();
    unReadCount = 0;
    saveToDisk();
}

void MVReviewMessageManager::clearUnReadCount() {
    MV_CHECK_MAIN_LOOP();
    unReadCount = 0;
    saveToDisk();
}

void MVReviewMessageManager::saveToDisk() {
    MV_CHECK_MAIN_LOOP();
    // Only flushPendingSave clears this flag, so a flush after the debounced save has run writes
    // the file once more.
    savePending_ = true;
    saveToDiskWithPath(path_);
}

void MVReviewMessageManager::flushPendingSave() {
    MV_CHECK_MAIN_LOOP();
    if (!savePending_)
        return;
    savePending_ = false;
    // The debounced save still runs later and writes the same text to the same file.
    saveToDiskImmediatelyWithPath(path_);
}
