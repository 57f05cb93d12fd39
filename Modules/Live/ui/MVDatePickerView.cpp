/*
 * Lays out a bottom pop-up with a 44-point bar, holding two buttons around a title, above a date
 * picker, and passes what the user does to a delegate. The layout is built in code and registered
 * under a nib name. The constructor binds outlets and actions by name and then loads that nib, so
 * both sides must use the same strings. Button and picker events come back through the bound
 * actions, whose handlers tell the weakly held delegate if it still exists.
 */
#include "LiveUI/MVDatePickerView.h"

#include "LiveUI/MVLiveTexts.h"

#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "ui/Font.h"
#include "ui/Nib.h"
#include "ui/Screen.h"

namespace {

constexpr double kBarHeight = 44;
constexpr double kButtonWidth = 70;

// Frames start from the main screen's width: at 320 points the right button begins at 250, the
// title is 180 wide between the buttons, and the picker gets the 227 points left under the bar.
std::vector<std::shared_ptr<ui::View>> buildDatePickerLayout(ui::NibContext& context) {
    const double width = ui::Screen::main().bounds().size.width;
    auto root = ui::View::create(ui::Rect{0, 0, width, MVDatePickerView::kPopHeight});
    auto cancel = ui::View::create<ui::Button>(ui::Rect{0, 0, kButtonWidth, kBarHeight});
    auto ok = ui::View::create<ui::Button>(ui::Rect{width - kButtonWidth, 0, kButtonWidth, kBarHeight});
    for (const auto& button : {cancel, ok}) {
        button->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
        root->addSubview(button);
    }
    cancel->setTitleColor(MVPalette::kTextGray, ui::ControlStateNormal);
    ok->setTitleColor(MVPalette::kGreen, ui::ControlStateNormal);
    // Keeps the button against the right edge when the root gets wider, while the title's flexible
    // width takes up the difference.
    ok->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
    auto title = ui::View::create<ui::Label>(ui::Rect{kButtonWidth, 0, width - 2 * kButtonWidth, kBarHeight});
    title->setFont(ui::Font::systemFontOfSize(15));
    title->setTextColor(MVPalette::kTextDark);
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    root->addSubview(title);
    auto picker =
        ui::View::create<ui::DatePicker>(ui::Rect{0, kBarHeight, width, MVDatePickerView::kPopHeight - kBarHeight});
    picker->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    root->addSubview(picker);
    // These names are the keys the constructor binds; renaming one here alone would leave its
    // member or handler unconnected.
    context.connectOutlet("datePicker", picker);
    context.connectOutlet("titleLabel", title);
    context.connectOutlet("bnOK", ok);
    context.connectOutlet("bnCancel", cancel);
    context.connectAction(*ok, ui::ControlEventTouchUpInside, "onOk:");
    context.connectAction(*cancel, ui::ControlEventTouchUpInside, "onCancel:");
    context.connectAction(*picker, ui::ControlEventValueChanged, "datePickerChanged:");
    return {root};
}

// Only 0, 2 and 3 are matched. Everything else, including 1 and unknown numbers, falls through to
// a plain date picker.
ui::DatePickerMode modeOf(int64_t mode) {
    switch (mode) {
    case 0:
        return ui::DatePickerMode::Time;
    case MVDatePickerView::kPickerModeDateAndTime:
        return ui::DatePickerMode::DateAndTime;
    case 3:
        return ui::DatePickerMode::CountDownTimer;
    default:
        return ui::DatePickerMode::Date;
    }
}

} // namespace

void MVDatePickerView::registerNib() {
    // The layout is registered once, by the first instance; later ones find the name taken and
    // skip this.
    if (!ui::Nib::hasNib(kNibName))
        MVNib::registerNib(kNibName, buildDatePickerLayout);
}

MVDatePickerView::MVDatePickerView() {
    bindOutlet("datePicker", datePicker_);
    bindOutlet("titleLabel", titleLabel_);
    bindOutlet("bnOK", bnOK_);
    bindOutlet("bnCancel", bnCancel_);
    bindAction("onOk:", [this](ui::Control&) { onOk(); });
    bindAction("onCancel:", [this](ui::Control&) { onCancel(); });
    bindAction("datePickerChanged:", [this](ui::Control&) { datePickerChanged(); });
    registerNib();
    setGravity(kGravityBottom);
    loadPopViewNibNamed(kNibName, kPopHeight);
    // Pins the content to the bottom edge: in bounds 568 points high it starts at y = 297.
    if (auto pop = popView()) {
        pop->setBackgroundColor(ui::Color::whiteColor());
        pop->setFrame({0, bounds().size.height - kPopHeight, bounds().size.width, kPopHeight});
    }
    // Agrees with the initial value of pickerMode_, so the getter and the wheels match before
    // setPickerMode is called.
    if (datePicker_)
        datePicker_->setDatePickerMode(ui::DatePickerMode::Date);
    if (bnCancel_)
        bnCancel_->setTitle(live_ui::text("取消"), ui::ControlStateNormal);
    if (bnOK_)
        bnOK_->setTitle(live_ui::text("确定"), ui::ControlStateNormal);
}

void MVDatePickerView::didAttach() {
    QBPopView::didAttach();
    hideWithCurrentScreen();
}

void MVDatePickerView::setTitle(const std::string& title) {
    title_ = title;
    if (titleLabel_)
        titleLabel_->setText(title);
}

void MVDatePickerView::setDate(std::optional<double> date) {
    if (date && datePicker_)
        datePicker_->setDate(*date, false);
}

void MVDatePickerView::setPickerMode(int64_t mode) {
    // The number is kept as given, so pickerMode() returns an unknown 7 unchanged although the
    // picker shows dates.
    pickerMode_ = mode;
    if (datePicker_)
        datePicker_->setDatePickerMode(modeOf(mode));
}

void MVDatePickerView::onOk() {
    // The date is read and reported before hiding, and the locked pointer keeps the delegate alive
    // during the call. With no delegate the pop-up still closes.
    if (auto delegate = delegate_.lock(); delegate && datePicker_)
        delegate->datePickerViewOkPressedWithDate(*this, datePicker_->date());
    hide();
}

void MVDatePickerView::onCancel() {
    if (auto delegate = delegate_.lock())
        delegate->cancelPressedAtDatePickerView(*this);
    hide();
}

// Runs when the picker's value changes and, unlike the buttons, leaves the pop-up open.
void MVDatePickerView::datePickerChanged() {
    if (auto delegate = delegate_.lock(); delegate && datePicker_)
        delegate->datePickerViewDateChangedWithDate(*this, datePicker_->date());
}
