#pragma once

#include "Course/MVCourseSubjectModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVImageView.h"
#include "ui/Image.h"
#include "ui/Label.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// The grid's more-entry: its picture and text, given by the screen that offers it.
struct MVCourseSubjectMoreEntry {
    std::string title;
    ui::ImageRef image;
};
using MVCourseSubjectEntry = std::variant<std::shared_ptr<MVCourseSubjectModel>, MVCourseSubjectMoreEntry>;

// Four subject slots side by side: a subject's small picture and title, or the more-entry. A tapped subject opens
// its page; the more-entry runs the block its screen set.
class MVCourseSubjectCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVCourseSubjectCell";
    static constexpr const char* kEvent = "s_course_subject_action";
    static constexpr long kSlots = 4;

    static std::shared_ptr<MVCourseSubjectCell> cell();
    // 79, 95 on a pad.
    static double cellHeight();
    // (n + 3) / 4.
    static long cellCountWithSubjectCount(long subjectCount);

    void setCellWithSubjects(const std::vector<MVCourseSubjectEntry>& subjects, long cellIndex);
    void layoutSubviews() override;
    void onClicked(long slot);

    void setMoreButtonClickedBlock(std::function<void()> block) { moreButtonClickedBlock_ = std::move(block); }
    const std::vector<MVCourseSubjectEntry>& currentSubjects() const { return currentSubjects_; }
    const std::array<std::shared_ptr<ui::View>, kSlots>& views() const { return views_; }
    const std::array<std::shared_ptr<MVImageView>, kSlots>& imageViews() const { return imageViews_; }
    const std::array<std::shared_ptr<ui::Label>, kSlots>& labels() const { return labels_; }

private:
    void build();

    std::array<std::shared_ptr<ui::View>, kSlots> views_;
    std::array<std::shared_ptr<MVImageView>, kSlots> imageViews_;
    std::array<std::shared_ptr<ui::Label>, kSlots> labels_;
    std::vector<MVCourseSubjectEntry> currentSubjects_;
    std::function<void()> moreButtonClickedBlock_;
};
