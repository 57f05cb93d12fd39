/*
 * Makes the course form's multi-line brief row: cell() builds it through the shared row layout,
 * and buildUI() then sets its caption, zero insets and placeholder.
 */
#include "CourseUI/MVCourseEditBriefCell.h"

#include "platform/Localized.h"
#include "ui/Font.h"

std::shared_ptr<MVCourseEditBriefCell> MVCourseEditBriefCell::cell() {
    return MVCellLayout::load<MVCourseEditBriefCell>(kClassName, [](ui::NibContext& context) {
        auto brief = ui::View::create<MVCourseBriefTextView>();
        brief->setFont(ui::Font::systemFontOfSize(MVCourseEditCellLayout::kInputFontSize));
        brief->setDelegate(brief);
        // The last argument selects the multi-line layout, which leaves 12 points above and below:
        // 100 - 2 * 12 = 76 points of text view.
        return build<MVCourseEditBriefCell>(context, cellHeight(), brief, "briefTextView", true);
    });
}

MVCourseEditBriefCell::MVCourseEditBriefCell() {
    bindOutlet("briefTextView", briefTextView_);
}

void MVCourseEditBriefCell::buildUI() {
    MVCourseEditCell::buildUI();
    setCaption(platform::localized("简介"));
    if (auto brief = briefTextView()) {
        brief->setTextContainerInset({0, 0, 0, 0});
        brief->setContentInset({0, 0, 0, 0});
        brief->setPlaceholder(platform::localized("请输入课程简介"));
    }
}
