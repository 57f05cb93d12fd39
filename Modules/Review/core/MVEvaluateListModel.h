#pragma once

#include "Review/MVEvaluateModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>

#include <nlohmann/json.hpp>

// The ratings a teacher, or one of the teacher's courses, received ("comment/getotherrecvcomments"), page by page.
// Each successful page brings the service's total, which replaces evaluateCount before the delegates hear of the
// page. Never saved.
class MVEvaluateListModel : public QBModelOf<MVEvaluateListModel, QBListModel, "MVEvaluateListModel"> {
public:
    static constexpr const char* kListPath = "comment/getotherrecvcomments";

    // The rated teacher, or 0.
    int64_t userId = 0;
    // The rated course, or 0.
    int64_t courseId = 0;
    // Page size; 0 lets the service choose.
    int64_t limit = 0;
    int64_t evaluateCount = 0;

    // A teacher's ratings (course 0), or a course's (its teacher and the course).
    static std::shared_ptr<MVEvaluateListModel> initWithUserId(int64_t userId, int64_t courseId);
    void setLimit(int64_t value) { limit = value; }

    const QBModelClass* itemClass() const override { return &MVEvaluateModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
};
