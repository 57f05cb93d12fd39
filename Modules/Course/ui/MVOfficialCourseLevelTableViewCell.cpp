/*
 * Builds the level chooser's row in code and fills it from a level model. cell() loads the row
 * through a layout function that creates the views, pins them and connects them as outlets to the
 * members the constructor bound under the same names. The texts go in first and the height is
 * fitted to them afterwards. The check mark follows setChecked alone, so whoever shows the row has
 * to set it.
 */
#include "CourseUI/MVOfficialCourseLevelTableViewCell.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"

namespace {

constexpr double kLevelCheckSide = 22;

std::vector<ui::ViewRef> buildLevelRowLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVOfficialCourseLevelTableViewCell>(64);
    const auto& content = cell->contentView();
    auto title = label(16, kTitleColor);
    auto brief = label(13, kSubtitleColor);
    brief->setNumberOfLines(0);
    auto check = ui::View::create<ui::Button>();
    check->setImage(QBSkin::sharedManager()->imageForKey(MVOfficialCourseLevelTableViewCell::kCheckImage),
                    ui::ControlStateSelected);
    add(content, title);
    add(content, brief);
    add(content, check);
    pin(check, A::Right, content, A::Right, -kMargin);
    pin(check, A::CenterY, content, A::CenterY);
    fix(check, A::Width, kLevelCheckSide);
    fix(check, A::Height, kLevelCheckSide);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::Right, check, A::Left, -10);
    pin(title, A::Top, content, A::Top, 12);
    pin(brief, A::Left, title, A::Left);
    pin(brief, A::Right, title, A::Right);
    pin(brief, A::Top, title, A::Bottom, 6);
    // The content ends 12 below the brief, so the row's height follows from its texts: 12 above
    // the title, 6 between the two and 12 below.
    pin(content, A::Bottom, brief, A::Bottom, 12);
    context.connectOutlet(*cell, "titleLabel", title);
    context.connectOutlet(*cell, "briefLabel", brief);
    context.connectOutlet(*cell, "selectButton", check);
    return {cell};
}

} // namespace

std::shared_ptr<MVOfficialCourseLevelTableViewCell> MVOfficialCourseLevelTableViewCell::cell() {
    return MVCellLayout::load<MVOfficialCourseLevelTableViewCell>(kClassName, buildLevelRowLayout);
}

MVOfficialCourseLevelTableViewCell::MVOfficialCourseLevelTableViewCell() {
    bindOutlet("titleLabel", titleLabel_);
    bindOutlet("briefLabel", briefLabel_);
    bindOutlet("selectButton", selectButton_);
}

void MVOfficialCourseLevelTableViewCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    setSeparatorBottomHidden(true);
    // The whole row is the tap target; the mark only shows the choice.
    if (auto button = selectButton())
        button->setUserInteractionEnabled(false);
}

// A null level or a missing text empties the label, so nothing of an earlier level stays. The
// height comes last because it depends on both texts.
void MVOfficialCourseLevelTableViewCell::setCourseLevel(std::shared_ptr<MVCourseLevelModel> courseLevel) {
    courseLevel_ = std::move(courseLevel);
    if (titleLabel_)
        titleLabel_->setText(courseLevel_ ? courseLevel_->title.value_or("") : "");
    if (briefLabel_)
        briefLabel_->setText(courseLevel_ ? courseLevel_->brief.value_or("") : "");
    heightToFit();
}

void MVOfficialCourseLevelTableViewCell::setChecked(bool checked) {
    checked_ = checked;
    if (auto button = selectButton())
        button->setSelected(checked);
}
