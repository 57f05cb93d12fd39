/*
 * Lists the purchases of one course page by page and offers their buyers as people. A request adds
 * the course id to the parameters it is given; when the page arrives, purchases already listed are
 * dropped and the rest get their owner and buyer from the reply's extra data. The buyers are later
 * read back from the list. The course id has to be set before the first request.
 */
#include "Course/MVCourseStudentListModel.h"

#include "Course/MVCourseReplyJoin.h"

std::shared_ptr<MVCourseStudentListModel> MVCourseStudentListModel::initWithCourseId(int64_t courseId) {
    auto list = create();
    list->courseId = courseId;
    return list;
}

std::vector<std::shared_ptr<MVUserModel>> MVCourseStudentListModel::students() const {
    std::vector<std::shared_ptr<MVUserModel>> buyers;
    // Nothing is merged by person: somebody with two listed purchases appears twice, as two
    // separate objects.
    for (const auto& item : list_)
        if (auto deal = std::dynamic_pointer_cast<MVCourseDealInfoModel>(item); deal && deal->buyerUser)
            buyers.push_back(deal->buyerUser);
    return buyers;
}

std::shared_ptr<QBRequestHandle> MVCourseStudentListModel::postWithParameters(nlohmann::json parameters,
                                                                              ResponseBlock successBlock,
                                                                              FailureBlock failureBlock) {
    parameters["kid"] = courseId;
    return postCourseListPage("ugc/curriculum/buyone", parameters, std::move(successBlock), std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>> MVCourseStudentListModel::dealEntity(const std::optional<nlohmann::json>&,
                                                                           const std::optional<nlohmann::json>& extend,
                                                                           std::vector<std::shared_ptr<QBModel>> list) {
    auto fresh = dropItemsAlreadyListed<MVCourseDealInfoModel>(
        list_, std::move(list), [](const MVCourseDealInfoModel& deal) { return deal.dealId; });
    const MVCourseReplyJoin join(extend);
    for (const auto& item : fresh) {
        if (auto deal = std::dynamic_pointer_cast<MVCourseDealInfoModel>(item)) {
            // An id the reply does not list sets null here, which is why students() checks the
            // buyer before using it.
            deal->ownerUser = join.userWithId(deal->ownerId);
            deal->buyerUser = join.userWithId(deal->buyerId);
        }
    }
    return fresh;
}
