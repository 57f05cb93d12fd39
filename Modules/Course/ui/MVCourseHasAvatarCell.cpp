/*
 * Builds and fills a course row that shows either a teacher's avatar or an official course's
 * picture. cell() loads the layout from the builder below, whose outlet names match those bound in
 * the constructor, and awakeFromNib() adds the avatar's tap and the flag's rounded corners.
 * setCellWithCourse() stores the course, fills the views and ends in refreshHotFlag(), which
 * decides from the stored course and hideHotFlagView_ whether the flag shows. setHideHotFlagView()
 * runs the same step, so a host may call the two setters in either order.
 */
#include "CourseUI/MVCourseHasAvatarCell.h"

#include "CourseUI/MVCourseRowsLayout.h"

#include "RoutingUI/MVPageJumpHelper.h"

#include "Interface/Cell/MVCellLayout.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"

namespace {

constexpr double kHasAvatarGap = 10;
constexpr double kHasAvatarFlagHeight = 16;
constexpr double kHasAvatarFlagCorner = 4;
constexpr ui::Color kHasAvatarHotColor = MVPalette::kOrange;
constexpr ui::Color kHasAvatarOfficialColor = MVPalette::kGreen;

std::vector<ui::ViewRef> buildCourseHasAvatarCell(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVCourseHasAvatarCell>(MVCourseHasAvatarCell::cellHeight());
    const auto& content = cell->contentView();
    // On a phone 50 in a row of 70 leaves 10 points above and below, on a pad 60 in 85 leaves
    // 12.5; change these sizes together with cellHeight().
    const double side = MVCourseRowsLayout::byIdiom(50, 60);
    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, side, side});
    auto intro = ui::View::create<MVImageView>();
    intro->setContentMode(ui::ContentMode::ScaleAspectFill);
    intro->setClipsToBounds(true);
    intro->layer().setCornerRadius(kHasAvatarFlagCorner);
    // Both pictures take the same place, and setCellWithCourse() hides one of them. The casts give
    // the list a single element type, without which the loop would not compile.
    for (const auto& picture :
         {std::static_pointer_cast<ui::View>(avatar), std::static_pointer_cast<ui::View>(intro)}) {
        add(content, picture);
        pin(picture, A::Left, content, A::Left, kMargin);
        pin(picture, A::CenterY, content, A::CenterY);
        fix(picture, A::Width, side);
        fix(picture, A::Height, side);
    }

    auto flag = ui::View::create<ui::View>();
    add(content, flag);
    pin(flag, A::Left, avatar, A::Right, kHasAvatarGap);
    pin(flag, A::Top, avatar, A::Top, 2);
    fix(flag, A::Height, kHasAvatarFlagHeight);
    // The flag starts with no width and the title with no gap after it, so without a flag the
    // title begins 10 points from the avatar; showFlag() is given both constraints along with the
    // padding and gap.
    auto flagWidth = fix(flag, A::Width, 0);
    auto flagText = label(11, ui::Color::whiteColor());
    add(flag, flagText);
    pin(flagText, A::CenterX, flag, A::CenterX);
    pin(flagText, A::CenterY, flag, A::CenterY);

    auto tip = label(12, kDetailColor);
    tip->setTextAlignment(ui::TextAlignment::Right);
    add(content, tip);
    pin(tip, A::Right, content, A::Right, -kMargin);
    pin(tip, A::Bottom, avatar, A::Bottom, -1);

    auto name = label(15, kTitleColor);
    add(content, name);
    auto leading = pin(name, A::Left, flag, A::Right, 0);
    pin(name, A::CenterY, flag, A::CenterY);
    pin(name, A::Right, content, A::Right, -kMargin);

    auto price = label(15, MVPalette::kOrange);
    add(content, price);
    pin(price, A::Left, avatar, A::Right, kHasAvatarGap);
    pin(price, A::Bottom, avatar, A::Bottom);
    auto original = label(14, MVCourseRowsLayout::kOriginalPriceColor);
    add(content, original);
    pin(original, A::Left, price, A::Right, 6);
    pin(original, A::CenterY, price, A::CenterY);
    auto time = label(12, kDetailColor);
    add(content, time);
    // Price, regular price and time form a chain, each pinned to the right end of the one before,
    // so a longer price moves the others along.
    pin(time, A::Left, original, A::Right, kHasAvatarGap);
    pin(time, A::CenterY, price, A::CenterY);

    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "officialIntroPicImageView", intro);
    context.connectOutlet(*cell, "courseNameLabel", name);
    context.connectOutlet(*cell, "priceLabel", price);
    context.connectOutlet(*cell, "originalPriceLabel", original);
    context.connectOutlet(*cell, "timeLabel", time);
    context.connectOutlet(*cell, "tipLabel", tip);
    context.connectOutlet(*cell, "hotFlagView", flag);
    context.connectOutlet(*cell, "hotFlagLabel", flagText);
    context.connectOutlet(*cell, "hotFlagViewWidth", flagWidth);
    context.connectOutlet(*cell, "courseNameLeadingCt", leading);
    return {cell};
}

} // namespace

std::shared_ptr<MVCourseHasAvatarCell> MVCourseHasAvatarCell::cell() {
    return MVCellLayout::load<MVCourseHasAvatarCell>(kClassName, buildCourseHasAvatarCell);
}

double MVCourseHasAvatarCell::cellHeight() {
    return MVCourseRowsLayout::byIdiom(70, 85);
}

MVCourseHasAvatarCell::MVCourseHasAvatarCell() {
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("officialIntroPicImageView", officialIntroPicImageView_);
    bindOutlet("courseNameLabel", courseNameLabel_);
    bindOutlet("priceLabel", priceLabel_);
    bindOutlet("originalPriceLabel", originalPriceLabel_);
    bindOutlet("timeLabel", timeLabel_);
    bindOutlet("tipLabel", tipLabel_);
    bindOutlet("hotFlagView", hotFlagView_);
    bindOutlet("hotFlagLabel", hotFlagLabel_);
    bindOutlet("hotFlagViewWidth", hotFlagViewWidth_);
    bindOutlet("courseNameLeadingCt", courseNameLeadingCt_);
}

void MVCourseHasAvatarCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    setSeparatorsHidden(true);
    if (avatarImageView_) {
        // The avatar view keeps the handler and the cell keeps the avatar view, so a strong
        // pointer here would be a cycle that never frees the cell.
        std::weak_ptr<MVCourseHasAvatarCell> weak = sharedFrom(this);
        avatarImageView_->addTarget([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock())
                self->avatarImageViewClicked();
        });
    }
    if (hotFlagView_) {
        hotFlagView_->layer().setCornerRadius(kHasAvatarFlagCorner);
        hotFlagView_->setClipsToBounds(true);
    }
}

void MVCourseHasAvatarCell::setCellWithCourse(const std::shared_ptr<MVCourseInfoModel>& course) {
    // Stored before the null check, so a null course leaves the views as they were but turns the
    // avatar's tap off.
    course_ = course;
    if (!course)
        return;
    const bool official = course->type == MVCourseTypeOfficial;
    if (officialIntroPicImageView_) {
        // Both pictures get their hidden state on each fill, since a row reused for the other kind
        // of course must swap them.
        officialIntroPicImageView_->setHidden(!official);
        if (official) {
            // The conditional yields a new pointer, not the element itself; the const reference
            // keeps it alive to the end of the block.
            const auto& first = course->introPics.empty() ? nullptr : course->introPics.front();
            MVCourseRowsLayout::showPicture(*officialIntroPicImageView_, first ? first->thumbUrl : std::nullopt);
        }
    }
    if (avatarImageView_) {
        avatarImageView_->setHidden(official);
        if (!official) {
            const auto& teacher = course->teacher;
            // Without a teacher the three URLs are passed as nullopt, so those of the row's
            // earlier teacher are not kept.
            avatarImageView_->setAvatarUrl(teacher ? teacher->avatarThumbUrl : std::nullopt);
            avatarImageView_->setJackUrl(teacher ? teacher->jackUrl() : std::nullopt);
            avatarImageView_->setHatUrl(teacher ? std::optional<std::string>(teacher->hatTypeImageUrl())
                                                : std::nullopt);
        }
    }
    if (hotFlagLabel_)
        hotFlagLabel_->setText(official ? platform::localized("官方") : platform::localized("Hot"));
    if (hotFlagView_)
        hotFlagView_->setBackgroundColor(official ? kHasAvatarOfficialColor : kHasAvatarHotColor);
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
    // Comes after the flag's text and the course are set, as showFlag() is given the label and the
    // choice rests on course_.
    refreshHotFlag();
}

void MVCourseHasAvatarCell::setHideHotFlagView(bool hide) {
    hideHotFlagView_ = hide;
    refreshHotFlag();
}

void MVCourseHasAvatarCell::refreshHotFlag() {
    if (!hotFlagView_ || !hotFlagLabel_)
        return;
    // With banner 1 a teacher's course shows "Hot" unless the host hides it; an official course
    // shows its flag even with banner 0 and hiding on.
    const bool show = course_ && ((!hideHotFlagView_ && course_->banner >= 1) || course_->type == MVCourseTypeOfficial);
    MVCourseRowsLayout::showFlag(*hotFlagView_, *hotFlagLabel_, hotFlagViewWidth_, courseNameLeadingCt_, show,
                                 kFlagPadding, kFlagGap);
}

void MVCourseHasAvatarCell::avatarImageViewClicked() {
    // An official course shows no avatar; a course without its teacher joined has no page to open.
    if (!course_ || !course_->teacher || course_->teacher->mid <= 0)
        return;
    MVPageJumpHelper::pushDetailWithUser(course_->teacher);
}
