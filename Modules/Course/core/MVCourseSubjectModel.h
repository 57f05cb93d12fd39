#pragma once

#include "Course/MVCourseSubSubjectModel.h"

#include "Base/QBModel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// A subject of the course catalogue with its sub-subjects, as the service lists it and as a course's detail
// joins it.
class MVCourseSubjectModel : public QBModelOf<MVCourseSubjectModel, QBModel, "MVCourseSubjectModel"> {
public:
    int64_t subjectId = 0;
    std::optional<std::string> title;
    std::optional<std::string> brief;
    std::optional<std::string> thumbImageUrl;
    std::optional<std::string> coverImageUrl;
    int64_t courseNum = 0;
    std::vector<std::shared_ptr<MVCourseSubSubjectModel>> subSubjects;

    static void describeProperties(QBPropertyTable<MVCourseSubjectModel>& table);
    // A stored form without sub-subjects leaves none.
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;

    // The first sub-subject with the id; nothing when none has it.
    std::shared_ptr<MVCourseSubSubjectModel> subSubjectWithId(int64_t subsubjectId) const;

    // Exactly this class and the same subject id.
    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;
};
