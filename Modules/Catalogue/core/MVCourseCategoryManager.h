#pragma once

#include "Catalogue/MVCourseSubjectListModel.h"

#include "Course/MVCourseSubjectModel.h"

#include <cstdint>
#include <filesystem>
#include <memory>

// The process-wide subject store: the subject list read from "course_categories" in the documents folder (shared
// by every account) and replaced by the service's first page once per process. Main run loop only.
class MVCourseCategoryManager {
public:
    // Created on first use: reads the file, then asks for a fresh first page.
    static std::shared_ptr<MVCourseCategoryManager> sharedManager();

    static std::filesystem::path storePath();

    // Never empty: a fresh list when nothing was stored or fetched yet.
    std::shared_ptr<MVCourseSubjectListModel> categories;

    // A missing or unreadable file gives an empty list; the file itself is left for the next save to replace.
    void recoverDataFromDisk();
    // The first page; saved on success. A failure keeps the stored list and says nothing.
    void update();
    // The first stored subject with the id, or nothing.
    std::shared_ptr<MVCourseSubjectModel> categoryWithId(int64_t subjectId) const;
};
