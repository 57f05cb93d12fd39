/*
 * Adds the list's filters to each page request and takes the total out of the reply before passing
 * the page on to the caller's block.
 */
#include "Review/MVEvaluateListModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "platform/SharedFrom.h"

#include <utility>

std::shared_ptr<MVEvaluateListModel> MVEvaluateListModel::initWithUserId(int64_t userId, int64_t courseId) {
    auto list = create();
    list->userId = userId;
    list->courseId = courseId;
    return list;
}

std::shared_ptr<QBRequestHandle> MVEvaluateListModel::postWithParameters(nlohmann::json parameters,
                                                                         ResponseBlock successBlock,
                                                                         FailureBlock failureBlock) {
    // An id of 0 means no filter and its key is left out: user 7 with course 0 sends user_id 7 and
    // no kid.
    if (userId > 0)
        parameters["user_id"] = userId;
    if (courseId > 0)
        parameters["kid"] = courseId;
    if (limit > 0)
        parameters["limit"] = limit;
    // The request does not keep the list alive; if the list is gone, the total is skipped and the
    // success block still runs.
    auto weak = weakFrom(this);
    return MVHttpRequest::postWithSuffix(
        kListPath, parameters,
        [weak, success = std::move(successBlock)](const nlohmann::json& data, const std::optional<std::string>&) {
            // The total first: the page's delegates read it.
            // A reply without a total keeps the last one.
            if (auto self = weak.lock())
                self->evaluateCount = integerValueForKey(data, "num", self->evaluateCount);
            if (success)
                success(data);
        },
        std::move(failureBlock));
}
