/*
 * Searches courses by keyword while the user may still be changing it. A new request cancels the
 * previous handle and takes a higher serial, and a reply is compared with the latest serial before
 * it is passed on. The two callbacks of a request share one state object, so whichever runs first
 * answers and the other returns silently.
 */
#include "Catalogue/MVSearchCourseNameListModel.h"

#include "Course/MVCourseReplyJoin.h"

#include "Base/QBHttpRequest/QBError.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include "platform/SharedFrom.h"

namespace {

// One answer per request: a cancel's failure and a reply already on its way cannot both land.
struct SearchRequestState {
    uint64_t serial = 0;
    bool answered = false;
};

} // namespace

std::shared_ptr<QBRequestHandle> MVSearchCourseNameListModel::postWithParameters(nlohmann::json parameters,
                                                                                 ResponseBlock successBlock,
                                                                                 FailureBlock failureBlock) {
    if (handle_)
        handle_->cancel();
    parameters["key"] = keyword.value_or("");
    auto state = std::make_shared<SearchRequestState>();
    // Two quick searches get serials 1 and 2; when reply 1 arrives, requestSerial_ is already 2,
    // so it ends in failureBlock with isCancel set.
    state->serial = ++requestSerial_;
    std::weak_ptr<MVSearchCourseNameListModel> weakSelf = weakFrom(this);
    return postCourseListPage(
        "ugc/curriculum/search", parameters,
        [weakSelf, state, successBlock = std::move(successBlock), failureBlock](const nlohmann::json& data) {
            if (state->answered)
                return;
            state->answered = true;
            auto self = weakSelf.lock();
            // With the list already destroyed there is no serial to compare, and the reply goes on
            // to successBlock.
            if (self && self->requestSerial_ != state->serial) {
                QBError cancelled;
                cancelled.isCancel = true;
                if (failureBlock)
                    failureBlock(cancelled);
                return;
            }
            if (successBlock)
                successBlock(data);
        },
        [state, failureBlock](const QBError& error) {
            if (state->answered)
                return;
            state->answered = true;
            if (failureBlock)
                failureBlock(error);
        });
}

std::vector<std::shared_ptr<QBModel>>
MVSearchCourseNameListModel::dealEntity(const std::optional<nlohmann::json>&,
                                        const std::optional<nlohmann::json>& extend,
                                        std::vector<std::shared_ptr<QBModel>> list) {
    return joinCoursesOfPage(list_, std::move(list), extend);
}
