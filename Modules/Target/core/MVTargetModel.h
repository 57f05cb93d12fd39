#pragma once

#include "Course/MVCourseSubSubjectModel.h"
#include "Course/MVCourseSubjectModel.h"
#include "People/MVUserModel.h"

#include "Base/QBModel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

enum MVTargetStatus : int64_t {
    // Teachers may see the target and give advice.
    MVTargetStatusVisible = 1,
    MVTargetStatusHidden = 2,
};

// A student's learning target: a subject ("类型"), one of its sub-subjects ("目标"), the class time planned to
// reach it and the time already spent, the student's explanation and whether teachers may see it. The subject and
// the owner are joined by whoever loaded the target, never parsed from the server form. Two targets are equal
// when both are exactly this class with the same target id.
class MVTargetModel : public QBModelOf<MVTargetModel, QBModel, "MVTargetModel"> {
public:
    int64_t ownerId = 0;
    int64_t targetId = 0;
    int64_t subjectId = 0;
    int64_t subsubjectId = 0;
    // Seconds.
    int64_t duration = 0;
    int64_t usedDuration = 0;
    std::optional<std::string> brief;
    int64_t createTime = 0;
    int64_t modifyTime = 0;
    // MVTargetStatus.
    int64_t targetStatus = 0;
    std::shared_ptr<MVCourseSubjectModel> subject;
    std::shared_ptr<MVUserModel> owner;

    static void describeProperties(QBPropertyTable<MVTargetModel>& table);
    // The subject and the owner are always rebuilt: a form without them reads back as blank ones.
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;

    // The subject's first sub-subject with the target's sub-subject id; none without a subject or a match.
    std::shared_ptr<MVCourseSubSubjectModel> subSubject() const;

    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;

    // The subject of the id in an array of subjects in the service's form; none for id 0 or no match.
    static std::shared_ptr<MVCourseSubjectModel> subjectWithId(int64_t subjectId,
                                                               const nlohmann::json& subjectJsonArray);
};
