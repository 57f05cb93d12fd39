/*
 * Fetches the teacher's students and gives the base list's generic items back as price models. The
 * request goes out through MVHttpRequest, and students() builds a typed copy of what list_ holds
 * at that moment.
 */
#include "People/MVMyStudentListModel.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"

std::shared_ptr<QBRequestHandle> MVMyStudentListModel::postWithParameters(nlohmann::json parameters,
                                                                          ResponseBlock successBlock,
                                                                          FailureBlock failureBlock) {
    return MVHttpRequest::postWithSuffix(
        "order/gettslasttalk", parameters,
        [success = std::move(successBlock)](const nlohmann::json& data, const std::optional<std::string>&) {
            // Either block may be empty, so it is tested before the call; the reply's optional
            // text is dropped.
            if (success)
                success(data);
        },
        [failure = std::move(failureBlock)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

std::vector<std::shared_ptr<MVStudentPriceModel>> MVMyStudentListModel::students() const {
    std::vector<std::shared_ptr<MVStudentPriceModel>> students;
    // A null item or one of another type fails the cast and is skipped, so positions in the result
    // need not match those in list_.
    for (const auto& item : list_)
        if (auto student = std::dynamic_pointer_cast<MVStudentPriceModel>(item))
            students.push_back(std::move(student));
    return students;
}
