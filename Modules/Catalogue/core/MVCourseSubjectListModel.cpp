/*
 * Loads the subjects in pages, with postWithParameters asking for a page and dealEntity filtering
 * it against list_ by subjectId. getCourseSubjectsWithSuccessBlock starts a load and passes no
 * data to its success callback; the caller reads the list afterwards.
 */
#include "Catalogue/MVCourseSubjectListModel.h"

#include "Course/MVCourseReplyJoin.h"

std::shared_ptr<QBRequestHandle> MVCourseSubjectListModel::postWithParameters(nlohmann::json parameters,
                                                                              ResponseBlock successBlock,
                                                                              FailureBlock failureBlock) {
    parameters["version"] = 1;
    return postCourseListPage("ugc/curriculum/catelist", parameters, std::move(successBlock), std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>> MVCourseSubjectListModel::dealEntity(const std::optional<nlohmann::json>&,
                                                                           const std::optional<nlohmann::json>&,
                                                                           std::vector<std::shared_ptr<QBModel>> list) {
    return dropItemsAlreadyListed<MVCourseSubjectModel>(
        list_, std::move(list), [](const MVCourseSubjectModel& subject) { return subject.subjectId; });
}

// Either callback may be empty: the wrappers test it before the call, because invoking an empty
// std::function throws std::bad_function_call. The wrappers own the callbacks, so the caller need
// not keep them alive.
std::shared_ptr<QBRequestHandle>
MVCourseSubjectListModel::getCourseSubjectsWithSuccessBlock(std::function<void()> success, MVErrorFailure failure) {
    return getListAtFirst(
        true,
        [success = std::move(success)] {
            if (success)
                success();
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}
