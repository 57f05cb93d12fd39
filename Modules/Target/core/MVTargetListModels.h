#pragma once

#include "Target/MVTargetModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// What the target lists share: a page's targets not listed yet, each with its subject from the page's "categorys"
// (and, when asked, its owner from the page's "users").
std::vector<std::shared_ptr<QBModel>> joinTargetsOfPage(const std::vector<std::shared_ptr<QBModel>>& listed,
                                                        std::vector<std::shared_ptr<QBModel>> page,
                                                        const std::optional<nlohmann::json>& extend, bool withOwner);

// A page request for the target lists. A reply that arrives after the account changed belongs to the account
// that asked: it is dropped, reported as a cancelled request (nothing shown), so one account's targets never
// reach another's list or file.
std::shared_ptr<QBRequestHandle> postTargetListPage(const std::string& suffix, const nlohmann::json& parameters,
                                                    QBListModel::ResponseBlock success,
                                                    QBListModel::FailureBlock failure);

// The signed-in student's targets ("ugc/target/uid/list/v2"), in the service's order, with the number of targets
// all students have set. Saved per account by its user (the teacher tab), never by itself.
class MVMyTargetListModel : public QBModelOf<MVMyTargetListModel, QBListModel, "MVMyTargetListModel"> {
public:
    using MetaHooks = QBAccountSaveKey<QBListModel::MetaHooks>;
    static constexpr const char* kListPath = "ugc/target/uid/list/v2";

    int64_t allTargetsCount = 0;

    static void describeProperties(QBPropertyTable<MVMyTargetListModel>& table);

    // The first page; failure, when given, gets the error.
    void getMyTargetWithSuccessBlock(std::function<void()> successBlock, MVErrorFailure failureBlock);
    // The first target, none for an empty list.
    std::shared_ptr<MVTargetModel> target() const;

    const QBModelClass* itemClass() const override { return &MVTargetModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};

// The signed-in student's finished targets ("ugc/target/uid/finish/list").
class MVFinishedTargetsListModel
    : public QBModelOf<MVFinishedTargetsListModel, QBListModel, "MVFinishedTargetsListModel"> {
public:
    static constexpr const char* kListPath = "ugc/target/uid/finish/list";

    const QBModelClass* itemClass() const override { return &MVTargetModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};

// The students' targets a teacher sees ("ugc/target/cate/list"), each with its student; the service chooses them.
class MVTargetStudentAllTargetListModel
    : public QBModelOf<MVTargetStudentAllTargetListModel, QBListModel, "MVTargetStudentAllTargetListModel"> {
public:
    static constexpr const char* kListPath = "ugc/target/cate/list";

    const QBModelClass* itemClass() const override { return &MVTargetModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};

// The courses the service recommends for a subject and sub-subject ("ugc/curriculum/target/list"), each with its
// teacher and the teacher's list price.
class MVCourseTargetCourseListModel
    : public QBModelOf<MVCourseTargetCourseListModel, QBListModel, "MVCourseTargetCourseListModel"> {
public:
    static constexpr const char* kListPath = "ugc/curriculum/target/list";

    int64_t subjectId = 0;
    int64_t subSubjectId = 0;

    static std::shared_ptr<MVCourseTargetCourseListModel> initWithSubjectId(int64_t subjectId, int64_t subSubjectId);

    const QBModelClass* itemClass() const override;
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};
