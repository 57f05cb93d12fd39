/*
 * Requests the popular albums or programs and turns the JSON replies into shelf items. The list's
 * kind decides both the request path and the keys an entry is read by, so one class serves both
 * catalogues. postWithParameters sends the request; dealEntity then reads a reply's "items"
 * through itemFromServer and returns those not yet in list_, which it reads but does not change.
 * Entries that cannot be used are skipped one by one, so a bad one does not cost the rest of the
 * page.
 */
#include "DiscoveryUI/MVDiscoveryShelfListModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "platform/MainLoopChecker.h"

#include <unordered_set>

namespace {

// A page longer than this is cut: the page shows three at most, and the service's own pages are 20.
constexpr size_t kMaxItemsPerPage = 200;

// A key that yields no string reads as empty, so callers need only test for emptiness.
std::string text(const nlohmann::json& entry, std::string_view key) {
    return stringValueForKey(entry, key).value_or(std::string());
}

// "cover" counts only when the entry also has a "video". A video without a cover, like a program
// without a video, falls through to the first picture's "tiny"; later pictures are not tried.
std::string programCover(const nlohmann::json& entry) {
    if (auto cover = text(entry, "cover"); !cover.empty() && !text(entry, "video").empty())
        return cover;
    const auto pictures = arrayValueForKey(entry, "pictures");
    if (!pictures.empty() && pictures.front().is_object())
        return text(pictures.front(), "tiny");
    return {};
}

// Takes the first "cates" entry whose id matches, even if its title is empty. Id 0 is turned away
// before the search, so a cate whose id reads as 0 cannot lend its title to a program without an
// album.
std::string albumTitleOf(int64_t albumId, const std::optional<nlohmann::json>& extend) {
    if (!extend || albumId == 0)
        return {};
    for (const auto& cate : arrayValueForKey(*extend, "cates"))
        if (cate.is_object() && int64ValueForKey(cate, "cateid") == albumId)
            return text(cate, "title");
    return {};
}

} // namespace

void MVDiscoveryShelfItem::describeProperties(QBPropertyTable<MVDiscoveryShelfItem>& table) {
    table.property("itemId", &MVDiscoveryShelfItem::itemId)
        .property("title", &MVDiscoveryShelfItem::title)
        .property("coverUrl", &MVDiscoveryShelfItem::coverUrl)
        .property("playCount", &MVDiscoveryShelfItem::playCount)
        .property("programCount", &MVDiscoveryShelfItem::programCount)
        .property("albumTitle", &MVDiscoveryShelfItem::albumTitle)
        .property("createdTime", &MVDiscoveryShelfItem::createdTime);
}

std::shared_ptr<MVDiscoveryShelfItem>
MVDiscoveryShelfItem::itemFromServer(MVDiscoveryShelfKind kind, const nlohmann::json& entry,
                                     const std::optional<nlohmann::json>& extend) {
    if (!entry.is_object())
        return nullptr;
    auto item = create();
    const bool album = kind == MVDiscoveryShelfKind::Album;
    // The key depends on the kind: a program entry carries a "cateid" too, but there it names the
    // album the program belongs to, read below for the album title.
    item->itemId = int64ValueForKey(entry, album ? "cateid" : "lid");
    if (item->itemId <= 0)
        return nullptr;
    item->title = text(entry, "title");
    // A negative count is shown as 0: a "play" of -5 becomes 0, and 12 stays 12.
    item->playCount = std::max<int64_t>(0, int64ValueForKey(entry, "play"));
    if (album) {
        item->coverUrl = text(entry, "avatar");
        item->programCount = std::max<int64_t>(0, int64ValueForKey(entry, "progcn"));
    } else {
        item->coverUrl = programCover(entry);
        item->albumTitle = albumTitleOf(int64ValueForKey(entry, "cateid"), extend);
        item->createdTime = int64ValueForKey(entry, "ct");
    }
    return item;
}

std::shared_ptr<MVDiscoveryShelfListModel> MVDiscoveryShelfListModel::initWithKind(MVDiscoveryShelfKind kind) {
    MV_CHECK_MAIN_LOOP();
    auto list = create();
    list->kind = kind;
    return list;
}

std::string MVDiscoveryShelfListModel::pathOf(MVDiscoveryShelfKind kind) {
    MV_CHECK_MAIN_LOOP();
    return kind == MVDiscoveryShelfKind::Album ? "ugc/prog/catelist" : "ugc/prog/getall";
}

std::shared_ptr<QBRequestHandle> MVDiscoveryShelfListModel::postWithParameters(nlohmann::json parameters,
                                                                               ResponseBlock successBlock,
                                                                               FailureBlock failureBlock) {
    MV_CHECK_MAIN_LOOP();
    // Set after the caller's parameters arrive, so it replaces an "stype" they may already hold.
    parameters["stype"] = kHotListType;
    // Either block may be empty, and its outcome is then dropped. The optional string that comes
    // with a successful reply is not passed on.
    return MVHttpRequest::postWithSuffix(
        pathOf(kind), parameters,
        [success = std::move(successBlock)](const nlohmann::json& data, const std::optional<std::string>&) {
            if (success)
                success(data);
        },
        [failure = std::move(failureBlock)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

std::vector<std::shared_ptr<QBModel>>
MVDiscoveryShelfListModel::dealEntity(const std::optional<nlohmann::json>& entity,
                                      const std::optional<nlohmann::json>& extend,
                                      std::vector<std::shared_ptr<QBModel>> /*list*/) {
    MV_CHECK_MAIN_LOOP();
    std::vector<std::shared_ptr<QBModel>> page;
    if (!entity)
        return page;
    // Seeded with the ids already listed and extended with each item kept, so it catches repeats
    // from earlier pages and within this one. With 7 and 9 listed, a page of 9, 11, 11 returns a
    // single 11.
    std::unordered_set<int64_t> listed;
    for (const auto& model : list_)
        if (auto item = std::dynamic_pointer_cast<MVDiscoveryShelfItem>(model))
            listed.insert(item->itemId);
    for (const auto& entry : arrayValueForKey(*entity, "items")) {
        // The limit counts items kept, not entries read: repeats and unreadable entries do not use
        // it up.
        if (page.size() >= kMaxItemsPerPage)
            break;
        auto item = MVDiscoveryShelfItem::itemFromServer(kind, entry, extend);
        if (item && listed.insert(item->itemId).second)
            page.push_back(std::move(item));
    }
    return page;
}

// Null for an index past the end and for a model of another type, so callers must be ready for
// null.
std::shared_ptr<MVDiscoveryShelfItem> MVDiscoveryShelfListModel::itemAt(size_t index) const {
    MV_CHECK_MAIN_LOOP();
    return index < list_.size() ? std::dynamic_pointer_cast<MVDiscoveryShelfItem>(list_[index]) : nullptr;
}
