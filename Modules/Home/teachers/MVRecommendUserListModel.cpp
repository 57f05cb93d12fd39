/*
 * Loads recommended teachers page by page and keeps the default, unfiltered list on disk. Each
 * request remembers whether it asked for a first page and an unfiltered one, and sets this on the
 * model only while its reply is handled, so that dealEntity knows which list the page belongs to.
 * handleListUpdate then copies an unfiltered list to savedList_, turns its new items into JSON
 * text and queues a write. A filtered or re-sorted list leaves that copy alone. The last labels
 * chosen are kept per account in the same file and sent with later requests.
 */
#include "Discovery/MVRecommendUserListModel.h"

#include "MainStores/MVUserParameterManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Base/QBPendingSaves.h"
#include "Base/Services/QBAccountService.h"
#include "platform/Dispatch.h"
#include "platform/Files.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"

#include <mutex>
#include <unordered_set>

using nlohmann::json;

namespace {

// Separate keys, because a delayed filter save and a queued file write can be pending at the same
// time.
constexpr std::string_view kListFileSave = "MVRecommendUserListModel.save";
constexpr std::string_view kFilterSave = "MVRecommendUserListModel.filterSave";

// The list files are written on a queue of their own. Each write carries the number it was handed over with for
// its file, and one that a newer write of the same file has overtaken before it started is dropped: a page that
// comes while the list is being written leaves one more write, of the newest list, whatever the pages between.
struct RecommendListFileQueue {
    // Serial, so writes run one at a time in the order they were handed over, and waitForListSaves
    // can wait behind them.
    std::shared_ptr<platform::DispatchQueue> queue = platform::DispatchQueue::serial(std::string(kListFileSave));
    std::mutex mutex;
    // Last number given out for each path. Counting by path keeps the kids list and the general
    // list from dropping each other's writes.
    std::map<std::string, uint64_t> newest;

    // A path not seen before starts from zero, so its first write gets 1.
    uint64_t next(const std::string& path) {
        std::lock_guard lock(mutex);
        return ++newest[path];
    }
    // Asked on the worker while next() runs where the model lives, hence the lock in both.
    bool isNewest(const std::string& path, uint64_t number) {
        std::lock_guard lock(mutex);
        return newest[path] == number;
    }
};

// One queue and one set of counters for all models, so two models saving to the same file still
// overtake each other correctly.
std::shared_ptr<RecommendListFileQueue> recommendListFileQueue() {
    return platform::Shared<RecommendListFileQueue>::get();
}

} // namespace

void MVRecommendUserListModel::describeProperties(QBPropertyTable<MVRecommendUserListModel>& table) {
    // Stored through the property table, unlike the list, hasMore and offset, which
    // propertyJSONDictionary and storedFormAroundList put in by hand from the saved copy.
    table.property("lastFilterLabelsDic", &MVRecommendUserListModel::lastFilterLabelsDic_);
}

std::filesystem::path MVRecommendUserListModel::savePathForKids() {
    return platform::Sandbox::documents() / kKidsSaveKey;
}

std::shared_ptr<MVRecommendUserListModel> MVRecommendUserListModel::modelFromDiskForKids(bool kids) {
    auto model = kids ? modelFromDiskWithPath(savePathForKids()) : modelFromDisk();
    // Done after loading, since setDefaultValues leaves a model with the general path and kids_
    // false. Without it a kids model would request the general list and save over its file.
    model->setKids(kids);
    return model;
}

void MVRecommendUserListModel::setDefaultValues() {
    QBListModel::setDefaultValues();
    path_ = kPath;
    kids_ = false;
    hasEvaluationChance_ = false;
    filterLabels_.clear();
    sortRank_ = MVTeacherSortRankDefault;
    savedList_.clear();
    savedTexts_.clear();
    savedHasMore_ = false;
    savedOffset_ = 0;
    // Stays false until a stored list is loaded or a first page of the default list arrives, so
    // nothing is saved before.
    listUnfiltered_ = false;
}

std::optional<json> MVRecommendUserListModel::propertyJSONDictionary() const {
    auto dictionary = QBListModel::propertyJSONDictionary().value_or(json::object());
    // Takes the saved copy, not list_: the list on show may be filtered, and must not end up
    // stored as the default one. hasMore and offset come from the same copy so that paging fits
    // the stored teachers.
    dictionary["list"] = propertyJSONDictionaryArrayWithModels(savedList_);
    dictionary["hasMore"] = savedHasMore_;
    dictionary["offset"] = savedOffset_;
    return dictionary;
}

void MVRecommendUserListModel::mergeValuesFromPropertyJSONDictionary(const json& dictionary) {
    QBListModel::mergeValuesFromPropertyJSONDictionary(dictionary);
    // What was loaded is the unfiltered default list.
    savedList_ = list_;
    savedTexts_.clear();
    // With no previous list to compare, every text is made anew. They are needed at once, as a
    // save that only concerns the labels also writes the list from these texts.
    updateSavedTexts({});
    savedHasMore_ = hasMore_;
    savedOffset_ = offset_;
    listUnfiltered_ = true;
}

// Switches the request path and, through ownSavePath, the file; both have to follow the same flag.
void MVRecommendUserListModel::setKids(bool kids) {
    kids_ = kids;
    path_ = kids ? kKidsPath : kPath;
}

// Leaves out null items and those that are not teachers, so positions match list_ only while it
// holds nothing else.
std::vector<std::shared_ptr<MVTeacherModel>> MVRecommendUserListModel::teachers() const {
    std::vector<std::shared_ptr<MVTeacherModel>> teachers;
    teachers.reserve(list_.size());
    for (const auto& item : list_)
        if (auto teacher = std::dynamic_pointer_cast<MVTeacherModel>(item))
            teachers.push_back(std::move(teacher));
    return teachers;
}

std::shared_ptr<QBRequestHandle> MVRecommendUserListModel::getListAtFirst(bool first, SuccessBlock successBlock,
                                                                          FailureBlock failureBlock) {
    // The base builds the request synchronously; the flag travels with that request's reply.
    requestIsFirst_ = first;
    // Noted before the base rewinds offset_ for a first page. If it was 40 and the refresh fails,
    // the failure handler puts 40 back in place of 0 and the next page goes on from there.
    offsetBeforeRequest_ = offset_;
    return QBListModel::getListAtFirst(first, std::move(successBlock), std::move(failureBlock));
}

std::shared_ptr<QBRequestHandle>
MVRecommendUserListModel::postWithParameters(json parameters, ResponseBlock successBlock, FailureBlock failureBlock) {
    bool filtered = false;
    // The kids list sends neither kind of labels, so only its rank decides whether it counts as
    // unfiltered.
    if (!kids_) {
        if (!filterLabels_.empty()) {
            parameters["labels"] = filterLabels_;
            filtered = true;
            // Comes before last_labels is read below. With labels A set, A is sent under both
            // keys; once the filter is cleared, only last_labels still carries A.
            setLastFilterLabels(filterLabels_);
        }
        if (auto last = getLastFilterLabels())
            parameters["last_labels"] = *last;
    }
    parameters["rank"] = sortRank_;
    parameters["limit"] = kPageLimit;

    // Copied for this request, because another getListAtFirst may change the members before the
    // reply comes.
    const bool first = requestIsFirst_;
    const int64_t offsetBefore = offsetBeforeRequest_;
    // Both conditions are needed: another order without labels is not the list kept on disk
    // either.
    const bool unfiltered = !filtered && sortRank_ == MVTeacherSortRankDefault;
    std::weak_ptr<MVRecommendUserListModel> weak = sharedFrom(this);
    return MVHttpRequest::postWithSuffix(
        path_, parameters,
        [weak, first, unfiltered, successBlock = std::move(successBlock)](const json& data,
                                                                          const std::optional<std::string>&) {
            auto self = weak.lock();
            // A reply that outlives the model is dropped, and the caller's block is not called.
            if (!self)
                return;
            // Valid only while successBlock runs, where dealEntity reads them; both are cleared
            // right after so that they do not reach another reply.
            self->replyIsFirst_ = first;
            self->replyUnfiltered_ = unfiltered;
            if (successBlock)
                successBlock(data);
            self->replyIsFirst_ = false;
            self->replyUnfiltered_ = false;
        },
        [weak, first, offsetBefore, failureBlock = std::move(failureBlock)](const QBError& error) {
            // The base rewinds the offset for a first page before sending; a failed one keeps the old paging.
            if (auto self = weak.lock(); self && first && self->offset_ == 0)
                self->offset_ = offsetBefore;
            // Called even when the model is gone, unlike the success side.
            if (failureBlock)
                failureBlock(error);
        });
}

std::vector<std::shared_ptr<QBModel>> MVRecommendUserListModel::dealEntity(const std::optional<json>& /*entity*/,
                                                                           const std::optional<json>& /*extend*/,
                                                                           std::vector<std::shared_ptr<QBModel>> list) {
    const json data = response_.value_or(json::object());
    // Only a first page sets this; later pages leave the value as it was.
    if (replyIsFirst_)
        hasEvaluationChance_ = boolValueForKey(data, "evalu");
    // A first page decides afresh, and a next page can only keep or end the state. After a
    // filtered first page, an unfiltered next page gives false and true, so the mixed list stays
    // unsaved.
    listUnfiltered_ = replyIsFirst_ ? replyUnfiltered_ : (listUnfiltered_ && replyUnfiltered_);

    const int64_t updateTime = int64ValueForKey(data, "currinotify");
    auto parameters = MVUserParameterManager::sharedManager();
    // Zero, a negative value or a time already noted raises nothing, so one update marks the tab
    // and the cell as new only once.
    if (updateTime > 0 && updateTime != parameters->courseUpdateTime()) {
        parameters->setCourseUpdateTime(updateTime);
        parameters->setCourseTabHasNew(true);
        parameters->setCourseCellHasNew(true);
        // Posted last, so observers already find the new time and both flags.
        parameters->postStatusChangedNotification();
    }

    // Against the list as it stood before this page: a teacher repeated within one page stays.
    std::unordered_set<int64_t> listed;
    for (const auto& item : list_)
        if (auto teacher = std::dynamic_pointer_cast<MVTeacherModel>(item))
            listed.insert(teacher->mid);
    // If 7 and 9 are listed and the page brings 9, 12 and 12, both 12s remain. Items that are not
    // teachers are dropped too.
    std::erase_if(list, [&](const std::shared_ptr<QBModel>& item) {
        auto teacher = std::dynamic_pointer_cast<MVTeacherModel>(item);
        return !teacher || listed.count(teacher->mid) > 0;
    });
    return list;
}

void MVRecommendUserListModel::handleListUpdate() {
    // The base goes first, because the copies below are taken from the members after its update.
    QBListModel::handleListUpdate();
    if (!listUnfiltered_)
        return;
    // The former list is kept for a moment so that updateSavedTexts can see which texts still
    // apply.
    auto previous = std::exchange(savedList_, list_);
    updateSavedTexts(previous);
    savedHasMore_ = hasMore_;
    savedOffset_ = offset_;
    saveListToDiskImmediately();
}

void MVRecommendUserListModel::updateSavedTexts(const std::vector<std::shared_ptr<QBModel>>& previous) {
    // A next page only adds teachers after those already there: their forms are kept and the page's are made.
    size_t kept = 0;
    // Compares the objects themselves, not their contents. Going from a, b to a, b, c keeps two
    // texts and makes one; a refreshed page made of new objects keeps none.
    while (kept < savedTexts_.size() && kept < previous.size() && kept < savedList_.size() &&
           previous[kept] == savedList_[kept])
        ++kept;
    savedTexts_.resize(kept);
    savedTexts_.reserve(savedList_.size());
    bool mended = false;
    for (size_t i = kept; i < savedList_.size(); ++i) {
        // Made as the whole form's array makes it (the fields' own writer leaves some nested values out).
        const auto& item = savedList_[i];
        auto dictionary = item ? item->propertyJSONDictionary() : std::nullopt;
        if (!dictionary) {
            // A null holds the place of an item without a stored form, so text i still belongs to
            // item i. Whoever joins the texts skips it.
            savedTexts_.push_back(nullptr);
            continue;
        }
        std::string text;
        qb_detail::appendStoredJson(text, *dictionary, mended);
        // Shared and const, so a queued write can hold the same strings while the model already
        // works on a newer set.
        savedTexts_.push_back(std::make_shared<const std::string>(std::move(text)));
    }
    noteMendedText(mended);
}

// Matches by mid, so a different object for the same teacher counts as listed.
bool MVRecommendUserListModel::listHasItem(const MVTeacherModel& teacher) const {
    return std::any_of(list_.begin(), list_.end(), [&](const std::shared_ptr<QBModel>& item) {
        auto listed = std::dynamic_pointer_cast<MVTeacherModel>(item);
        return listed && listed->mid == teacher.mid;
    });
}

void MVRecommendUserListModel::setLastFilterLabels(const std::vector<std::string>& labels) {
    // Keyed by the account's mid, so each account on the device gets its own last labels back.
    // Memory is updated even when this model does not save to disk.
    lastFilterLabelsDic_[std::to_string(QBAccountService::shared()->mid())] = labels;
    if (!savesToDisk_)
        return;
    // A second later, the filters of one choice written once.
    auto& loop = platform::RunLoop::main();
    // Cancelling before scheduling again means three calls within the delay end in one save,
    // counted from the last.
    loop.cancelPreviousPerformRequests(this, kFilterSave);
    std::weak_ptr<MVRecommendUserListModel> weak = sharedFrom(this);
    loop.performAfterDelay(this, kFilterSave, kFilterSaveDelay, [weak] {
        if (auto self = weak.lock()) {
            // The note is dropped because the save it stood for is made now.
            QBPendingSaves::forget(self.get(), std::string(kFilterSave));
            self->saveListToDiskImmediately();
        }
    });
    QBPendingSaves::note(this, std::string(kFilterSave), [weak] {
        if (auto self = weak.lock()) {
            // If the pending save is run early, the timer is cancelled so the same save is not
            // made twice. The wait below is needed because saving only queues the write.
            platform::RunLoop::main().cancelPreviousPerformRequests(self.get(), kFilterSave);
            self->saveListToDiskImmediately();
        }
        waitForListSaves();
    });
}

std::optional<std::vector<std::string>> MVRecommendUserListModel::getLastFilterLabels() const {
    auto it = lastFilterLabelsDic_.find(std::to_string(QBAccountService::shared()->mid()));
    // An account that never filtered has no entry, and the request then leaves the key out instead
    // of sending an empty list.
    if (it == lastFilterLabelsDic_.end())
        return std::nullopt;
    return it->second;
}

// Follows kids_, so a model writes to the file modelFromDiskForKids read it from.
std::optional<std::filesystem::path> MVRecommendUserListModel::ownSavePath() const {
    if (kids_)
        return savePathForKids();
    return objectClass().savePath();
}

void MVRecommendUserListModel::saveListToDiskImmediately() {
    if (!savesToDisk_)
        return;
    const auto path = ownSavePath();
    if (!path)
        return;
    // Made here, where the model lives, from texts that never change: the worker only joins and writes them.
    auto [head, tail] = storedFormAroundList();
    auto writes = recommendListFileQueue();
    const std::string file = path->string();
    // Taken at hand-over, not on the worker, so the numbers follow the order in which the saves
    // were asked for.
    const uint64_t number = writes->next(file);
    // Copies pointers to the texts, not the texts, and does not hold the model, so the write can
    // finish after the model is gone.
    writes->queue->async([writes, number, file, head = std::move(head), tail = std::move(tail), items = savedTexts_] {
        // If write 1 is running while 2 and 3 wait, 2 finds the number at 3 and returns, and 3 is
        // written. A write past this test is not stopped by a newer one.
        if (!writes->isNewest(file, number))
            return;
        if (saveQueueHook)
            saveQueueHook();
        platform::writeFileAtomicallyInPieces(file, [&](const platform::FileWriter& write) {
            if (!write(head))
                return false;
            bool first = true;
            for (const auto& item : items) {
                if (!item)
                    continue;
                // The comma goes before every written item but the first, and nulls are skipped
                // earlier: a, null, b gives a,b. The first piece that fails ends the write with
                // false.
                if ((!first && !write(",")) || !write(*item))
                    return false;
                first = false;
            }
            return write(tail);
        });
    });
    // The process waits for the write should it end first.
    QBPendingSaves::note(this, std::string(kListFileSave), [] { waitForListSaves(); });
}

void MVRecommendUserListModel::waitForListSaves() {
    // An empty job on a serial queue runs only after all earlier ones, so returning means their
    // writes are over. Calling this from a job on that queue would make it wait for itself.
    recommendListFileQueue()->queue->sync([] {});
}

std::pair<std::string, std::string> MVRecommendUserListModel::storedFormAroundList() const {
    // The stored form's other keys, with a stand-in where the list goes; they are written in the order the whole
    // form's text has them, and the list's items are put in place of the stand-in.
    json dictionary = json::object();
    // The list is passed over here because it would be the one on show, and its items already
    // exist as texts.
    for (const auto& property : objectClass().properties())
        if (property.storedKey && *property.storedKey != "list")
            if (auto value = property.toStored(*this))
                dictionary[*property.storedKey] = std::move(*value);
    // Set after the properties, so the values that belong to the saved list win.
    dictionary["hasMore"] = savedHasMore_;
    dictionary["offset"] = savedOffset_;
    // The null only gives the key its place in the order; the loop writes brackets for it instead.
    dictionary["list"] = nullptr;
    bool mended = false;
    std::string head = "{";
    std::string tail;
    std::string* out = &head;
    bool first = true;
    // Keys come in sorted order, so hasMore lands in the head and offset in the tail. An offset of
    // 40 makes the tail start with ],"offset":40.
    for (const auto& [key, value] : dictionary.items()) {
        if (!first)
            out->push_back(',');
        first = false;
        qb_detail::appendStoredString(*out, key, mended);
        out->push_back(':');
        if (key == "list") {
            out->push_back('[');
            tail.push_back(']');
            // From here on everything, including the comma before the next key, goes behind the
            // closing bracket.
            out = &tail;
        } else {
            qb_detail::appendStoredJson(*out, value, mended);
        }
    }
    tail.push_back('}');
    noteMendedText(mended);
    return {std::move(head), std::move(tail)};
}

// Builds in memory what the queued write puts into the file, so its handling of commas and nulls
// has to stay the same as there.
std::string MVRecommendUserListModel::listFileText() const {
    auto [head, tail] = storedFormAroundList();
    std::string text = std::move(head);
    bool first = true;
    for (const auto& item : savedTexts_) {
        if (!item)
            continue;
        if (!first)
            text.push_back(',');
        first = false;
        text += *item;
    }
    return text + tail;
}

std::shared_ptr<QBRequestHandle>
MVRecommendUserListModel::getEvaluationChanceTeacherWithSuccess(TeacherSuccess success, MVErrorFailure failure) {
    json parameters = json::object();
    // Sends the account's last chosen labels, not the filter now set, and under the key labels;
    // the kids list sends none.
    if (!kids_)
        if (auto last = getLastFilterLabels())
            parameters["labels"] = *last;
    return MVHttpRequest::postWithSuffix(
        kEvaluationTeacherPath, parameters,
        [success, failure](const json& data, const std::optional<std::string>&) {
            const json entity = dictionaryValueForKey(data, "ent");
            const json extend = dictionaryValueForKey(data, "ext");
            // The entity gives only the teacher's id; the user is looked up by it among the users
            // sent along.
            auto user = MVUserModel::userWithId(int64ValueForKey(entity, "teacher"), arrayValueForKey(extend, "users"));
            if (!user) {
                // A reply that names no listed teacher has no teacher to call.
                if (failure)
                    failure(QBError{});
                return;
            }
            // Turned into a teacher model so that the price, which comes with the entity and not
            // with the user, can be put on it. These callbacks do not hold or need the list model,
            // so they also run after it is gone.
            auto teacher = MVUserModel::userWithuser<MVTeacherModel>(user);
            teacher->dealPrice = doubleValueForKey(entity, "price");
            if (success)
                success(std::move(teacher));
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}
