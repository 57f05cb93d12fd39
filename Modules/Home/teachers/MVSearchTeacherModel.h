#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBListModel.h"
#include "Base/QBModel.h"

#include "People/MVTeacherModel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class QBRequestHandle;

// The combined teacher search: one request finds teachers by name and by introduction and courses by title,
// a short list of each with a flag saying whether the service holds more. Each search cancels the one still
// running, so the results always belong to the latest keyword. Never saved.
class MVSearchTeacherModel : public QBModelOf<MVSearchTeacherModel, QBModel, "MVSearchTeacherModel"> {
public:
    static constexpr const char* kPath = "account/search/combine";

    using Success = std::function<void()>;
    // A search replaced by a newer one fails with the error's isCancel set.
    using Failure = MVErrorFailure;

    static void describeProperties(QBPropertyTable<MVSearchTeacherModel>& table);

    std::vector<std::shared_ptr<MVTeacherModel>> teacherNameList;
    std::vector<std::shared_ptr<MVTeacherModel>> teacherSignList;
    // The course catalogue's courses (see MVSearchCourseSource).
    std::vector<std::shared_ptr<QBModel>> courseNameList;
    bool teacherNameListHasMore = false;
    bool teacherSignListHasMore = false;
    bool courseNameListHasMore = false;

    // The running or last combined request.
    const std::shared_ptr<QBRequestHandle>& handle() const { return handle_; }

    // A failure (cancelled ones included) leaves the results as they were.
    std::shared_ptr<QBRequestHandle> searchWithKeyword(const std::string& keyword, Success success, Failure failure);

    // The teachers of search items: each item's id and teaching time, with the person of that id from "users"
    // merged in (only id and time when the person is missing), in item order.
    static std::vector<std::shared_ptr<MVTeacherModel>> teachersWithItems(const nlohmann::json& items,
                                                                          const nlohmann::json& users);
    // The teachers of a list reply's "ent" "items", with its "ext" "users", in reply order.
    static std::vector<std::shared_ptr<MVTeacherModel>> teachersWithListReply(const nlohmann::json& listReply);

private:
    void applyResult(const nlohmann::json& data);

    std::shared_ptr<QBRequestHandle> handle_;
};

// The teachers whose name matched, page by page; a teacher already listed is not added again.
class MVSearchTeacherNameListModel
    : public QBModelOf<MVSearchTeacherNameListModel, QBListModel, "MVSearchTeacherNameListModel"> {
public:
    static constexpr const char* kPath = "account/search/teacher";

    static void describeProperties(QBPropertyTable<MVSearchTeacherNameListModel>& table);

    // The search text of the next request.
    std::string keyword;

    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    const QBModelClass* itemClass() const override { return &MVTeacherModel::modelClass(); }
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};

// The teachers whose introduction matched, page by page, as the name list.
class MVSearchTeacherSignListModel
    : public QBModelOf<MVSearchTeacherSignListModel, QBListModel, "MVSearchTeacherSignListModel"> {
public:
    static constexpr const char* kPath = "account/search/teacher/forsign";

    static void describeProperties(QBPropertyTable<MVSearchTeacherSignListModel>& table);

    std::string keyword;

    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    const QBModelClass* itemClass() const override { return &MVTeacherModel::modelClass(); }
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};
