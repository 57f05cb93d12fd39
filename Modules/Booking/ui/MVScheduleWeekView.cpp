/*
 * Builds the header row that names a weekday and carries one button for that day. The layout
 * builder connects the label, the button and the tap to the names bound in the constructor, and
 * setViewWithWeekDay then fills them in. That call also stores the day and a weak delegate, so a
 * tap can report its day without looking anything up.
 */
#include "BookingUI/MVScheduleWeekView.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

#include "platform/Localized.h"

namespace {

constexpr double kWeekButtonWidth = 70;
constexpr double kWeekButtonGap = 4;

std::vector<ui::ViewRef> buildScheduleWeekLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto week = std::make_shared<MVScheduleWeekView>();
    week->setFrame({0, 0, ui::Screen::main().size().width, MVScheduleWeekView::kHeight});
    auto title = label(15, MVPalette::kTextDark);
    title->setFont(UIFontEnlargedFontSize::systemFontOfSize(15));
    add(week, title);
    pin(title, A::Left, week, A::Left, kMargin);
    pin(title, A::CenterY, week, A::CenterY);
    auto button = textButton(14, MVPalette::kGreen);
    button->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(14));
    // A left inset only, which opens a gap between the icon and the text after it.
    button->setTitleEdgeInsets({0, kWeekButtonGap, 0, 0});
    add(week, button);
    // Negative, since the right edge has to move inwards to leave the margin.
    pin(button, A::Right, week, A::Right, -kMargin);
    pin(button, A::CenterY, week, A::CenterY);
    fix(button, A::Width, kWeekButtonWidth);
    // As tall as the row, so the touch area is 70 by 45 points and not just the icon and text.
    fix(button, A::Height, MVScheduleWeekView::kHeight);
    context.connectOutlet(*week, "titleLabel", title);
    context.connectOutlet(*week, "button", button);
    context.connectAction(*button, ui::ControlEventTouchUpInside, *week, "onButton:");
    return {week};
}

} // namespace

std::shared_ptr<MVScheduleWeekView> MVScheduleWeekView::view() {
    return MVCellLayout::load<MVScheduleWeekView>(kClassName, buildScheduleWeekLayout);
}

std::string MVScheduleWeekView::weekDayName(int64_t weekDay) {
    static constexpr const char* kNames[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    // Guards the array index: 7 would read past the seven names, so it gives an empty string, as
    // -1 does.
    if (weekDay < 0 || weekDay >= static_cast<int64_t>(std::size(kNames)))
        return {};
    return platform::localized(kNames[weekDay]);
}

MVScheduleWeekView::MVScheduleWeekView() {
    bindOutlet("titleLabel", titleLabel_);
    bindOutlet("button", button_);
    bindAction("onButton:", [this](ui::Control&) { onButton(); });
}

void MVScheduleWeekView::setViewWithWeekDay(int64_t weekDay, bool isAdd,
                                            const std::shared_ptr<MVScheduleWeekViewDelegate>& delegate) {
    // Stored before the outlets are checked, so the day and its receiver are kept even when a view
    // is missing.
    weekDay_ = weekDay;
    delegate_ = delegate;
    if (titleLabel_)
        titleLabel_->setText(weekDayName(weekDay));
    if (!button_)
        return;
    auto skin = QBSkin::sharedManager();
    button_->setTitle(platform::localized(isAdd ? "添加" : "修改"), ui::ControlStateNormal);
    button_->setImage(skin->imageForKey(isAdd ? "icon_schedule_add" : "icon_schedule_pen"), ui::ControlStateNormal);
    // Changes together with the normal icon; otherwise a reused view could flash the other mode's
    // icon while pressed.
    button_->setImage(skin->imageForKey(isAdd ? "icon_schedule_add_hl" : "icon_schedule_pen_hl"),
                      ui::ControlStateHighlighted);
}

// A tap after the delegate has been destroyed does nothing.
void MVScheduleWeekView::onButton() {
    if (auto delegate = delegate_.lock())
        delegate->scheduleWeekView(*this, weekDay_);
}
