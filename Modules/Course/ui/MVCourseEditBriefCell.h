#pragma once

#include "CourseUI/MVCourseBriefTextView.h"
#include "CourseUI/MVCourseEditCell.h"

#include <memory>

// The course brief's row: "简介" and a text view with no insets of its own.
class MVCourseEditBriefCell : public MVCourseEditCell {
public:
    static constexpr const char* kClassName = "MVCourseEditBriefCell";

    static std::shared_ptr<MVCourseEditBriefCell> cell();
    static double cellHeight() { return 100; }

    MVCourseEditBriefCell();

    std::shared_ptr<MVCourseBriefTextView> briefTextView() const { return briefTextView_.lock(); }

protected:
    void buildUI() override;

private:
    std::weak_ptr<MVCourseBriefTextView> briefTextView_;
};
