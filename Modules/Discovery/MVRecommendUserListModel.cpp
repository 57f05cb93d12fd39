/*
 * Loads the paged list of recommended teachers, with optional filter labels and a sort rank, and
 * keeps the last unfiltered list apart so that it can be saved to disk. getListAtFirst notes which
 * page is wanted, postWithParameters binds that note to the request, and the reply exposes it
 * through the replyIs... fields while the base's success block runs. dealEntity reads those fields
 * to judge whether the list still is the plain default one, and handleListUpdate saves it if so.
 * The kids variant has its own request path and its own file.
 */
#include "Discovery/MVRecommendUserListModel.h"

#include "Main/MVUserParameterManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Base/Services/QBAccountService.h"
#include "platform/Sandbox.h"
#include "platform/SharedFrom.h"

#include <unordered_set>

using nlohmann::json;

void MVRecommendUserListModel::describeProperties(QBPropertyTable<MVRecommendUserListModel>& table) {
    table.property("lastFilterLabelsDic", &MVRecommendUserListModel::lastFilterLabelsDic_);
}

std::filesystem::path MVRecommendUserListModel::savePathForKids() {
    return platform::Sandbox::documents() / kKidsSaveKey;
}

std::shared_ptr<MVRecommendUserListModel> MVRecommendUserListModel::modelFromDiskForKids(bool kids) {
    auto model = kids ? modelFromDiskWithPath(savePathForKids()) : modelFromDisk();
    // Has to follow the load: setDefaultValues puts kids_ back to false and path_ to kPath.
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
    savedHasMore_ = false;
    savedOffset_ = 0;
    // An empty new model does not count as the default list until a load from disk or a first page
    // says so.
    listUnfiltered_ = false;
}

std::optional<json> MVRecommendUserListModel::propertyJSONDictionary() const {
    auto dictionary = QBListModel::propertyJSONDictionary().value_or(json::object());
    // Writes the saved copy instead of list_, so a filtered list on display does not replace the
    // default one on disk. The paging values come from the same copy, because an offset fits just
    // the list it was counted for.
    dictionary["list"] = propertyJSONDictionaryArrayWithModels(savedList_);
    dictionary["hasMore"] = savedHasMore_;
    dictionary["offset"] = savedOffset_;
    return dictionary;
}

void MVRecommendUserListModel::mergeValuesFromPropertyJSONDictionary(const json& dictionary) {
    QBListModel::mergeValuesFromPropertyJSONDictionary(dictionary);
    // What was loaded is the unfiltered default list.
    savedList_ = list_;
    savedHasMore_ = hasMore_;
    savedOffset_ = offset_;
    listUnfiltered_ = true;
}

void MVRecommendUserListModel::setKids(bool kids) {
    kids_ = kids;
    path_ = kids ? kKidsPath : kPath;
}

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
    // Must be read before the base call, which rewinds the offset. If it was 40 and a refresh
    // fails, the failure block puts 40 back and the next page goes on from there.
    offsetBeforeRequest_ = offset_;
    return QBListModel::getListAtFirst(first, std::move(successBlock), std::move(failureBlock));
}

std::shared_ptr<QBRequestHandle>
MVRecommendUserListModel::postWithParameters(json parameters, ResponseBlock successBlock, FailureBlock failureBlock) {
    bool filtered = false;
    if (!kids_) {
        if (!filterLabels_.empty()) {
            parameters["labels"] = filterLabels_;
            filtered = true;
            // Stored before the lookup below, so a filtered request sends the same labels as both
            // labels and last_labels. A later request without a filter still sends last_labels.
            setLastFilterLabels(filterLabels_);
        }
        if (auto last = getLastFilterLabels())
            parameters["last_labels"] = *last;
    }
    parameters["rank"] = sortRank_;
    parameters["limit"] = kPageLimit;

    const bool first = requestIsFirst_;
    const int64_t offsetBefore = offsetBeforeRequest_;
    // Both conditions count: no labels but another rank is still not the default list. For kids
    // the labels are not sent, so the rank alone decides.
    const bool unfiltered = !filtered && sortRank_ == MVTeacherSortRankDefault;
    std::weak_ptr<MVRecommendUserListModel> weak = sharedFrom(this);
    return MVHttpRequest::postWithSuffix(
        path_, parameters,
        [weak, first, unfiltered, successBlock = std::move(successBlock)](const json& data,
                                                                          const std::optional<std::string>&) {
            // A reply that arrives after the model is gone is dropped without calling
            // successBlock; the failure block below still reports its error.
            auto self = weak.lock();
            if (!self)
                return;
            self->replyIsFirst_ = first;
            self->replyUnfiltered_ = unfiltered;
            if (successBlock)
                successBlock(data);
            // The flags hold for the duration of the success block, so they are cleared before
            // another reply can come in.
            self->replyIsFirst_ = false;
            self->replyUnfiltered_ = false;
        },
        [weak, first, offsetBefore, failureBlock = std::move(failureBlock)](const QBError& error) {
            // The base rewinds the offset for a first page before sending; a failed one keeps the old paging.
            if (auto self = weak.lock(); self && first && self->offset_ == 0)
                self->offset_ = offsetBefore;
            if (failureBlock)
                failureBlock(error);
        });
}

std::vector<std::shared_ptr<QBModel>> MVRecommendUserListModel::dealEntity(const std::optional<json>& /*entity*/,
                                                                           const std::optional<json>& /*extend*/,
                                                                           std::vector<std::shared_ptr<QBModel>> list) {
    const json data = response_.value_or(json::object());
    if (replyIsFirst_)
        hasEvaluationChance_ = boolValueForKey(data, "evalu");
    // A first page sets the state afresh, while a later page can just take it away. An unfiltered
    // first page followed by a page in another rank gives false, and it stays false until the next
    // first page.
    listUnfiltered_ = replyIsFirst_ ? replyUnfiltered_ : (listUnfiltered_ && replyUnfiltered_);

    const int64_t updateTime = int64ValueForKey(data, "currinotify");
    auto parameters = MVUserParameterManager::sharedManager();
    // Compares for a difference, not for a later time: with 100 stored, a reply of 100 does
    // nothing and 120 raises both marks. A missing or zero time is ignored.
    if (updateTime > 0 && updateTime != parameters->courseUpdateTime()) {
        parameters->setCourseUpdateTime(updateTime);
        parameters->setCourseTabHasNew(true);
        parameters->setCourseCellHasNew(true);
        parameters->postStatusChangedNotification();
    }

    // Against the list as it stood before this page: a teacher repeated within one page stays.
    std::unordered_set<int64_t> listed;
    for (const auto& item : list_)
        if (auto teacher = std::dynamic_pointer_cast<MVTeacherModel>(item))
            listed.insert(teacher->mid);
    // With teachers 1 and 2 listed, a page of 2, 3, 3 comes out as 3, 3. Items that are not
    // teachers are dropped too.
    std::erase_if(list, [&](const std::shared_ptr<QBModel>& item) {
        auto teacher = std::dynamic_pointer_cast<MVTeacherModel>(item);
        return !teacher || listed.count(teacher->mid) > 0;
    });
    return list;
}

void MVRecommendUserListModel::handleListUpdate() {
    QBListModel::handleListUpdate();
    if (!listUnfiltered_)
        return;
    // The copies are taken after the base update and before the save, since propertyJSONDictionary
    // writes the copies.
    savedList_ = list_;
    savedHasMore_ = hasMore_;
    savedOffset_ = offset_;
    saveListToDiskImmediately();
}

bool MVRecommendUserListModel::listHasItem(const MVTeacherModel& teacher) const {
    return std::any_of(list_.begin(), list_.end(), [&](const std::shared_ptr<QBModel>& item) {
        auto listed = std::dynamic_pointer_cast<MVTeacherModel>(item);
        // Compares ids, so a different object for the same teacher also counts as listed.
        return listed && listed->mid == teacher.mid;
    });
}

void MVRecommendUserListModel::setLastFilterLabels(const std::vector<std::string>& labels) {
    // Keyed by the id of the current account, so accounts sharing a device keep separate labels.
    lastFilterLabelsDic_[std::to_string(QBAccountService::shared()->mid())] = labels;
    if (savesToDisk_)
        saveToDiskWithPath(ownSavePath());
}

std::optional<std::vector<std::string>> MVRecommendUserListModel::getLastFilterLabels() const {
    auto it = lastFilterLabelsDic_.find(std::to_string(QBAccountService::shared()->mid()));
    // No entry means this account has not filtered yet, and callers then leave the parameter out.
    if (it == lastFilterLabelsDic_.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::filesystem::path> MVRecommendUserListModel::ownSavePath() const {
    if (kids_)
        return savePathForKids();
    // Uses the class-wide path, the counterpart of the plain modelFromDisk() in
    // modelFromDiskForKids.
    return objectClass().savePath();
}

void MVRecommendUserListModel::saveListToDiskImmediately() {
    if (savesToDisk_)
        saveToDiskImmediatelyWithPath(ownSavePath());
}

std::shared_ptr<QBRequestHandle>
MVRecommendUserListModel::getEvaluationChanceTeacherWithSuccess(TeacherSuccess success, MessageFailure failure) {
    json parameters = json::object();
    if (!kids_)
        if (auto last = getLastFilterLabels())
            parameters["labels"] = *last;
    return MVHttpRequest::postWithSuffix(
        kEvaluationTeacherPath, parameters,
        [success, failure](const json& data, const std::optional<std::string>&) {
            const json entity = dictionaryValueForKey(data, "ent");
            const json extend = dictionaryValueForKey(data, "ext");
            // The entity carries just the teacher's id and price; the person is looked up by that
            // id among the users sent along.
            auto user = MVUserModel::userWithId(int64ValueForKey(entity, "teacher"), arrayValueForKey(extend, "users"));
            if (!user) {
                // A reply that names no listed teacher has no teacher to call.
                if (failure)
                    failure("");
                return;
            }
            auto teacher = MVUserModel::userWithuser<MVTeacherModel>(user);
            teacher->dealPrice = doubleValueForKey(entity, "price");
            if (success)
                success(std::move(teacher));
        },
        [failure](const QBError& error) {
            if (failure)
                failure(MVUserModel::errorMessage(error));
        });
}
