/*
 * Gives the form's rows their shared colours, caption, caption width and one-line input; the row
 * classes build on it by overriding buildUI().
 */
#include "CourseUI/MVCourseEditCell.h"

#include "AppConfig/MVAppConfigManager.h"

#include "ui/Font.h"

double MVCourseEditCell::captionWidth() {
    return MVAppConfigManager::isChineseLanguage() ? 33 : 89;
}

MVCourseEditCell::MVCourseEditCell() {
    bindOutlet("sTitleLabel", sTitleLabel_);
    bindOutlet("sTitleLabelWidthCt", sTitleLabelWidthCt_);
}

void MVCourseEditCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    // Virtual, so the row's own override runs; called from the constructor it would stop at this
    // class, and the outlets would not be connected yet.
    buildUI();
}

void MVCourseEditCell::buildUI() {
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    if (auto width = sTitleLabelWidthCt())
        width->setConstant(captionWidth());
}

void MVCourseEditCell::setCaption(const std::string& caption) {
    if (auto label = sTitleLabel())
        label->setText(caption);
}

std::shared_ptr<ui::TextField> MVCourseEditCell::inputField() {
    auto field = ui::View::create<ui::TextField>();
    field->setFont(ui::Font::systemFontOfSize(MVCourseEditCellLayout::kInputFontSize));
    return field;
}
