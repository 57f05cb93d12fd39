/*
 * Loads, creates and deletes comments while keeping a count per id beside the list, so a page's
 * repeats are found by lookup. dealEntity filters a page against the counts and marks where it
 * will start; once the base has applied it, handleListUpdate counts the new tail and passes the
 * update on. Creating and deleting adjust list and counts together in their reply callbacks, and
 * checkHeld rebuilds the counts when the sizes disagree.
 */
#include "Review/MVReviewListModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "platform/MainLoopChecker.h"

#include <algorithm>
#include <utility>

void MVReviewListModel::setPaths(int64_t target, std::string listPath, std::string create, std::string remove) {
    targetId = target;
    getListPath = std::move(listPath);
    createPath = std::move(create);
    deletePath = std::move(remove);
}

std::shared_ptr<MVReviewListModel> MVReviewListModel::initWithTargetId(int64_t targetId, std::string getListPath,
                                                                       std::string createPath, std::string deletePath) {
    MV_CHECK_MAIN_LOOP();
    auto list = create();
    list->setPaths(targetId, std::move(getListPath), std::move(createPath), std::move(deletePath));
    return list;
}

std::shared_ptr<QBRequestHandle> MVReviewListModel::postWithParameters(nlohmann::json parameters,
                                                                       ResponseBlock successBlock,
                                                                       FailureBlock failureBlock) {
    MV_CHECK_MAIN_LOOP();
    // Indexing a JSON array or string by key throws, so anything but an object is replaced first.
    // lid is set afterwards and overrides one the caller passed.
    if (!parameters.is_object())
        parameters = nlohmann::json::object();
    parameters["lid"] = targetId;
    return MVHttpRequest::postWithSuffix(
        getListPath, parameters,
        [success = std::move(successBlock)](const nlohmann::json& data, const std::optional<std::string>&) {
            if (success)
                success(data);
        },
        std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>> MVReviewListModel::dealEntity(const std::optional<nlohmann::json>&,
                                                                    const std::optional<nlohmann::json>& extend,
                                                                    std::vector<std::shared_ptr<QBModel>> list) {
    MV_CHECK_MAIN_LOOP();
    const nlohmann::json users = arrayValueForKey(extend.value_or(nlohmann::json::object()), "users");
    // A first page finds the list emptied: nothing it held stands against the new page.
    if (list_.empty())
        forgetHeld();
    // The counts must match the list before the filter reads them, or a comment already listed
    // could pass as new.
    checkHeld();
    pageStart_ = list_.size();
    // Further pages' offsets ignore the comments made here since the first page; repeats inside one page stay.
    std::vector<std::shared_ptr<QBModel>> kept;
    kept.reserve(list.size());
    // heldIds_ does not change in this loop. With ids 5 and 7 held, a page of 7, 9, 9 keeps both
    // 9s; pageStart_ is 2, so handleListUpdate counts entries 2 and 3 and 9 gets a count of 2.
    for (auto& item : list) {
        auto review = std::dynamic_pointer_cast<MVReviewModel>(item);
        if (!review || heldIds_.contains(review->reviewId))
            continue;
        review->setUsersFromJsonArray(users);
        kept.push_back(std::move(item));
    }
    return kept;
}

// The exchange clears pageStart_, so one page is not counted twice. A start beyond the list's end
// is skipped and left to checkHeld.
void MVReviewListModel::handleListUpdate() {
    MV_CHECK_MAIN_LOOP();
    // The page and the local changes laid over it sit from pageStart_ to the end.
    if (const auto start = std::exchange(pageStart_, std::nullopt); start && *start <= list_.size())
        for (size_t index = *start; index < list_.size(); ++index)
            hold(list_[index]);
    checkHeld();
    QBListModel::handleListUpdate();
}

void MVReviewListModel::setDefaultValues() {
    MV_CHECK_MAIN_LOOP();
    QBModelOf::setDefaultValues();
    // Counts and page start describe the entries from before the reset; a stale start would make
    // the next update count from the wrong place.
    forgetHeld();
    pageStart_.reset();
}

void MVReviewListModel::hold(const std::shared_ptr<QBModel>& entry) {
    // Null entries and other classes count too, because heldEntries_ is compared with the size of
    // the whole list.
    ++heldEntries_;
    if (entry && &entry->objectClass() == &MVReviewModel::modelClass())
        ++heldIds_[static_cast<const MVReviewModel&>(*entry).reviewId];
}

void MVReviewListModel::forgetHeld() {
    heldIds_.clear();
    heldEntries_ = 0;
}

void MVReviewListModel::checkHeld() {
    if (heldEntries_ == list_.size())
        return;
    forgetHeld();
    for (const auto& entry : list_)
        hold(entry);
}

void MVReviewListModel::createReviewWithReplyUserId(int64_t replyUserId, const std::string& text,
                                                    const std::string& audioPath, int64_t audioDuration,
                                                    std::function<void()> success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    std::weak_ptr<MVReviewListModel> weakSelf = std::static_pointer_cast<MVReviewListModel>(shared_from_this());
    MVReviewModel::creatReviewWithTargetId(
        targetId, replyUserId, createPath, text, audioPath, audioDuration,
        [weakSelf, success = std::move(success)](const std::shared_ptr<MVReviewModel>& review) {
            if (auto self = weakSelf.lock()) {
                if (review) {
                    // Must come before insertItem: between the insertion and hold it would recount
                    // the longer list, and hold would then count the new comment twice.
                    self->checkHeld();
                    self->insertItem(0, review);
                    self->hold(review);
                } else {
                    self->getListAtFirst(true, {}, {});
                }
            }
            if (success)
                success();
        },
        std::move(failure));
}

void MVReviewListModel::deleteReviewAtIndex(size_t index, std::function<void()> success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    auto review = index < list_.size() ? std::dynamic_pointer_cast<MVReviewModel>(list_[index]) : nullptr;
    if (!review) {
        if (failure)
            failure(QBError{});
        return;
    }
    // The callback keeps the comment, not the index, since entries may shift while the request
    // runs. The list is held weakly; success is called even when it is gone.
    std::weak_ptr<MVReviewListModel> weakSelf = std::static_pointer_cast<MVReviewListModel>(shared_from_this());
    MVReviewModel::deleteReviewWithTargetId(
        review->targetId, review->reviewId, deletePath,
        [weakSelf, review, success = std::move(success)] {
            if (auto self = weakSelf.lock()) {
                self->checkHeld();
                const size_t removed = self->removeItem(review);
                // With 12 entries held and two equal ones removed, this leaves 10. The id's whole
                // count goes too, not just one of it.
                self->heldEntries_ -= removed;
                self->heldIds_.erase(review->reviewId);
            }
            if (success)
                success();
        },
        std::move(failure));
}

std::shared_ptr<MVNoteReviewListModel> MVNoteReviewListModel::initWithNoteId(int64_t noteId) {
    MV_CHECK_MAIN_LOOP();
    // create() makes the subclass here, whereas initWithTargetId would give a plain
    // MVReviewListModel.
    auto list = create();
    list->setPaths(noteId, "ugc/note/reply/get", "ugc/note/reply", "ugc/note/reply/del");
    return list;
}

std::shared_ptr<MVPodcastReviewListModel> MVPodcastReviewListModel::initWithPodcastId(int64_t podcastId) {
    MV_CHECK_MAIN_LOOP();
    auto list = create();
    list->setPaths(podcastId, "ugc/live/reply/get", "ugc/live/reply", "ugc/live/reply/del");
    return list;
}

std::shared_ptr<MVProgramReviewListModel> MVProgramReviewListModel::initWithProgramId(int64_t programId) {
    MV_CHECK_MAIN_LOOP();
    auto list = create();
    list->setPaths(programId, "ugc/prog/reply/get", "ugc/prog/reply", "ugc/prog/reply/del");
    return list;
}

std::shared_ptr<MVLiveReviewListModel> MVLiveReviewListModel::initWithLiveId(int64_t liveId) {
    MV_CHECK_MAIN_LOOP();
    auto list = create();
    // These paths differ from the podcast ones only in livecast for live, and the two sets are not
    // interchangeable.
    list->setPaths(liveId, "ugc/livecast/reply/get", "ugc/livecast/reply", "ugc/livecast/reply/del");
    return list;
}
