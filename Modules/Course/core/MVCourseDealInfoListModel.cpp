/*
 * Fetches a user's course purchases page by page and completes each one from the same reply.
 * postWithParameters adds the user, the strategy and an optional page size to the request;
 * dealEntity then drops repeated purchases and fills in people, course and status from the reply's
 * extend part.
 */
#include "Course/MVCourseDealInfoListModel.h"

#include "Course/MVCourseReplyJoin.h"

std::shared_ptr<MVCourseDealInfoListModel> MVCourseDealInfoListModel::initWithUserId(int64_t userId, int64_t type) {
    auto list = create();
    list->userId = userId;
    list->type = type;
    return list;
}

std::shared_ptr<QBRequestHandle> MVCourseDealInfoListModel::postWithParameters(nlohmann::json parameters,
                                                                               ResponseBlock successBlock,
                                                                               FailureBlock failureBlock) {
    parameters["owner"] = userId;
    parameters["strategy"] = type;
    // Left out entirely when 0, so that the service's own page size applies instead of a request
    // for no items.
    if (limit != 0)
        parameters["limit"] = limit;
    return postCourseListPage("ugc/curriculum/buylist", parameters, std::move(successBlock), std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>>
MVCourseDealInfoListModel::dealEntity(const std::optional<nlohmann::json>&, const std::optional<nlohmann::json>& extend,
                                      std::vector<std::shared_ptr<QBModel>> list) {
    // Purchases are matched by dealId, so one that appears again on a later page is not listed
    // twice.
    auto fresh = dropItemsAlreadyListed<MVCourseDealInfoModel>(
        list_, std::move(list), [](const MVCourseDealInfoModel& deal) { return deal.dealId; });
    const MVCourseReplyJoin join(extend);
    for (const auto& item : fresh) {
        auto deal = std::dynamic_pointer_cast<MVCourseDealInfoModel>(item);
        if (!deal)
            continue;
        deal->ownerUser = join.userWithId(deal->ownerId);
        deal->buyerUser = join.userWithId(deal->buyerId);
        deal->courseInfo = join.courseWithId(deal->courseId);
        deal->ownerStatus = join.statusForUserId(deal->ownerId);
        // Uses ownerUser, so it has to come after that join; a purchase without a course has
        // nowhere to put the teacher.
        if (deal->courseInfo)
            deal->courseInfo->teacher = join.teacherWithUser(deal->ownerUser);
    }
    return fresh;
}
