#pragma once

#include "Course/MVCourseSubSubjectModel.h"

#include "ui/Button.h"
#include "ui/View.h"

#include <memory>
#include <vector>

class MVCourseSubsubjectsView;

class MVCourseSubsubjectsViewDelegate {
public:
    virtual ~MVCourseSubsubjectsViewDelegate() = default;
    virtual void labelClickedAtView(MVCourseSubsubjectsView& view,
                                    const std::shared_ptr<MVCourseSubSubjectModel>& userLabel) = 0;
};

// The sub-subject chips, laid out in wrapping rows. Chip button i carries tag i + 1; buttons are kept and reused
// when the chips change.
class MVCourseSubsubjectsView : public ui::View {
public:
    static constexpr double kFontSize = 14;
    static constexpr double kCornerRadius = 15;
    static constexpr double kHeight = 30;
    static constexpr double kContentInset = 8;

    static std::shared_ptr<ui::Button> createLabelButton();
    // Sets the title, sizes to fit and caps the width at viewWidth − 30.
    static void buttonResizeWithTitle(ui::Button& button, const std::string& title, double viewWidth);

    void setViewWithSubsubjects(const std::vector<std::shared_ptr<MVCourseSubSubjectModel>>& subsubjects,
                                double viewWidth);
    // The chip button of the index, nothing past the chips.
    std::shared_ptr<ui::Button> subsubjectButtonWithIndex(long index) const;
    // The button of the index, made on first use.
    std::shared_ptr<ui::Button> buttonWithTag(long index);
    // The height the last layout used: the bottom of the lowest chip.
    double contentHeight() const { return contentHeight_; }

    const std::vector<std::shared_ptr<MVCourseSubSubjectModel>>& subsubjects() const { return subsubjects_; }
    void setDelegate(std::weak_ptr<MVCourseSubsubjectsViewDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    void onButton(ui::Control& sender);

    std::vector<std::shared_ptr<MVCourseSubSubjectModel>> subsubjects_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
    std::weak_ptr<MVCourseSubsubjectsViewDelegate> delegate_;
    double contentHeight_ = 0;
};
