/*
 * Builds and fills a course row led by a wide picture, without the teacher's avatar. cell() loads
 * the layout from the builder below into the outlets bound in the constructor, and awakeFromNib()
 * sets what stays the same from course to course: the picture's border, the flag's corners and its
 * text. setCellInUserDetailWithCourse() then sets what differs: the flag's visibility, the texts
 * and the picture. Flag width and title leading are kept as outlets because showFlag() takes them
 * on each fill.
 */
#include "CourseUI/MVCourseNoAvatarCell.h"

#include "CourseUI/MVCourseRowsLayout.h"

#include "Interface/Cell/MVCellLayout.h"
#include "platform/Localized.h"
#include "ui/Screen.h"

namespace {

constexpr double kNoAvatarGap = 10;
constexpr double kNoAvatarFlagHeight = 16;
constexpr double kNoAvatarFlagCorner = 4;

std::vector<ui::ViewRef> buildCourseNoAvatarCell(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVCourseNoAvatarCell>(MVCourseNoAvatarCell::cellHeight());
    const auto& content = cell->contentView();
    // 100 by 70 in a phone's row of 90 leaves 10 points above and below, 124 by 86 in a pad's 110
    // leaves 12; change these sizes together with cellHeight().
    const double pictureHeight = MVCourseRowsLayout::byIdiom(70, 86);
    const double pictureWidth = MVCourseRowsLayout::byIdiom(100, 124);
    auto picture = ui::View::create<MVImageView>();
    picture->setContentMode(ui::ContentMode::ScaleAspectFill);
    picture->setClipsToBounds(true);
    add(content, picture);
    pin(picture, A::Left, content, A::Left, kMargin);
    pin(picture, A::CenterY, content, A::CenterY);
    fix(picture, A::Width, pictureWidth);
    fix(picture, A::Height, pictureHeight);

    auto flag = ui::View::create<ui::View>();
    // Only official courses show this flag, so its colour is fixed here and not set per course.
    flag->setBackgroundColor(kGreenColor);
    add(content, flag);
    pin(flag, A::Left, picture, A::Right, kNoAvatarGap);
    pin(flag, A::Top, picture, A::Top, 2);
    fix(flag, A::Height, kNoAvatarFlagHeight);
    // Zero width here and zero leading below put the title 10 points from the picture when there
    // is no flag.
    auto flagWidth = fix(flag, A::Width, 0);
    auto flagText = label(11, ui::Color::whiteColor());
    add(flag, flagText);
    pin(flagText, A::CenterX, flag, A::CenterX);
    pin(flagText, A::CenterY, flag, A::CenterY);

    auto name = label(15, kTitleColor);
    add(content, name);
    auto leading = pin(name, A::Left, flag, A::Right, 0);
    pin(name, A::CenterY, flag, A::CenterY);
    pin(name, A::Right, content, A::Right, -kMargin);

    auto time = label(12, kDetailColor);
    add(content, time);
    pin(time, A::Left, picture, A::Right, kNoAvatarGap);
    // Centred on the picture, while title and price keep to its top and bottom, which gives three
    // lines of text.
    pin(time, A::CenterY, picture, A::CenterY);

    auto price = label(15, MVPalette::kOrange);
    add(content, price);
    pin(price, A::Left, picture, A::Right, kNoAvatarGap);
    pin(price, A::Bottom, picture, A::Bottom);
    auto original = label(14, MVCourseRowsLayout::kOriginalPriceColor);
    add(content, original);
    pin(original, A::Left, price, A::Right, 6);
    pin(original, A::CenterY, price, A::CenterY);
    auto tip = label(12, kDetailColor);
    tip->setTextAlignment(ui::TextAlignment::Right);
    add(content, tip);
    pin(tip, A::Right, content, A::Right, -kMargin);
    pin(tip, A::CenterY, price, A::CenterY);

    context.connectOutlet(*cell, "picImageView", picture);
    context.connectOutlet(*cell, "courseNameLabel", name);
    context.connectOutlet(*cell, "priceLabel", price);
    context.connectOutlet(*cell, "originalPriceLabel", original);
    context.connectOutlet(*cell, "timeLabel", time);
    context.connectOutlet(*cell, "tipLabel", tip);
    context.connectOutlet(*cell, "officialFlagView", flag);
    context.connectOutlet(*cell, "officialFlagLabel", flagText);
    context.connectOutlet(*cell, "officialFlagViewWidthCt", flagWidth);
    context.connectOutlet(*cell, "courseNameLabelLeadingCt", leading);
    return {cell};
}

} // namespace

std::shared_ptr<MVCourseNoAvatarCell> MVCourseNoAvatarCell::cell() {
    return MVCellLayout::load<MVCourseNoAvatarCell>(kClassName, buildCourseNoAvatarCell);
}

double MVCourseNoAvatarCell::cellHeight() {
    return MVCourseRowsLayout::byIdiom(90, 110);
}

MVCourseNoAvatarCell::MVCourseNoAvatarCell() {
    // Each name must match a connectOutlet() call in the builder; a view left null is skipped when
    // the row is set up and filled.
    bindOutlet("picImageView", picImageView_);
    bindOutlet("courseNameLabel", courseNameLabel_);
    bindOutlet("priceLabel", priceLabel_);
    bindOutlet("originalPriceLabel", originalPriceLabel_);
    bindOutlet("timeLabel", timeLabel_);
    bindOutlet("tipLabel", tipLabel_);
    bindOutlet("officialFlagView", officialFlagView_);
    bindOutlet("officialFlagLabel", officialFlagLabel_);
    bindOutlet("officialFlagViewWidthCt", officialFlagViewWidthCt_);
    bindOutlet("courseNameLabelLeadingCt", courseNameLabelLeadingCt_);
}

void MVCourseNoAvatarCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    setSeparatorsHidden(true);
    if (picImageView_) {
        picImageView_->layer().setBorderColor(MVPalette::kSeparator);
        // One device pixel: at scale 3 the width is 1/3 point.
        picImageView_->layer().setBorderWidth(1 / ui::Screen::main().scale());
    }
    if (officialFlagView_) {
        officialFlagView_->layer().setCornerRadius(kNoAvatarFlagCorner);
        officialFlagView_->setClipsToBounds(true);
    }
    // Set once, ahead of the first fill, so the label already has its text when showFlag() is
    // given it.
    if (officialFlagLabel_)
        officialFlagLabel_->setText(platform::localized("官方"));
}

void MVCourseNoAvatarCell::setCellInUserDetailWithCourse(const std::shared_ptr<MVCourseInfoModel>& course) {
    course_ = course;
    // A null course is stored, but the views keep what they last showed.
    if (!course)
        return;
    const bool official = course->type == MVCourseTypeOfficial;
    // Both views are dereferenced in the call and so must exist; the constraints are passed on as
    // pointers.
    if (officialFlagView_ && officialFlagLabel_)
        MVCourseRowsLayout::showFlag(*officialFlagView_, *officialFlagLabel_, officialFlagViewWidthCt_,
                                     courseNameLabelLeadingCt_, official, kFlagPadding, kFlagGap);
    if (courseNameLabel_)
        courseNameLabel_->setText(course->title.value_or(""));
    if (priceLabel_)
        priceLabel_->setText(MVCourseRowsLayout::priceText(*course));
    if (timeLabel_)
        timeLabel_->setText(MVCourseRowsLayout::minutesText(course->durationByMinuteString()));
    if (tipLabel_)
        MVCourseRowsLayout::fillSales(*tipLabel_, course->sellNum);
    if (originalPriceLabel_)
        MVCourseRowsLayout::fillOriginalPrice(*originalPriceLabel_, *course);
    if (picImageView_) {
        std::shared_ptr<MVImageModel> picture;
        // An official course uses its first intro picture, another course what firstImage()
        // returns. A null picture becomes a nullopt URL, so showPicture() is still called for it.
        if (official)
            picture = course->introPics.empty() ? nullptr : course->introPics.front();
        else
            picture = course->firstImage();
        MVCourseRowsLayout::showPicture(*picImageView_, picture ? picture->thumbUrl : std::nullopt);
    }
}
