#pragma once

#include "Course/MVCourseInfoModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// A user's favourite courses ("ugc/curriculum/collectlist"), each with its teacher and the teacher's list price.
class MVCourseFavoritesListModel
    : public QBModelOf<MVCourseFavoritesListModel, QBListModel, "MVCourseFavoritesListModel"> {
public:
    int64_t userId = 0;

    static std::shared_ptr<MVCourseFavoritesListModel> initWithUserId(int64_t userId);

    // Local edits after a favourite change: the index of the listed course equal to this one (by id), a course put
    // first, and a course taken out (false for an index past the end).
    std::optional<size_t> indexOfCourse(const MVCourseInfoModel& course) const;
    void insertCourse(const std::shared_ptr<MVCourseInfoModel>& course);
    bool removeCourseAtIndex(size_t index);

    const QBModelClass* itemClass() const override { return &MVCourseInfoModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};
