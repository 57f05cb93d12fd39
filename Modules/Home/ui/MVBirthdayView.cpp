/*
 * Shows a bottom sheet with a date picker and two buttons and reports what the user does to a
 * delegate. The layout is built in code and registered as a nib, whose outlets and actions meet
 * the constructor's bindings by name, so the strings must match on both sides. The constructor
 * binds, registers, loads and then configures, in that order. Picker changes are passed on as they
 * happen, while OK and cancel report and then hide the sheet.
 */
#include "Home/MVBirthdayView.h"

#include "Home/MVHomeTexts.h"

#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

#include "platform/RunLoop.h"
#include "ui/Font.h"
#include "ui/Nib.h"
#include "ui/Screen.h"

using home_screen::localized;

namespace {

// Height of the button row; the picker takes the rest of the sheet, 271 - 44 = 227 points.
constexpr double kBarHeight = 44;

std::vector<std::shared_ptr<ui::View>> buildBirthdayViewLayout(ui::NibContext& context) {
    const double width = ui::Screen::main().bounds().size.width;
    auto root = ui::View::create(ui::Rect{0, 0, width, MVBirthdayView::kPopHeight});
    root->setBackgroundColor(ui::Color::whiteColor());
    auto cancel = ui::View::create<ui::Button>(ui::Rect{0, 0, 80, kBarHeight});
    auto ok = ui::View::create<ui::Button>(ui::Rect{width - 80, 0, 80, kBarHeight});
    for (const auto& button : {cancel, ok}) {
        button->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
        root->addSubview(button);
    }
    cancel->setTitleColor(MVPalette::kTextGray, ui::ControlStateNormal);
    ok->setTitleColor(MVPalette::kGreen, ui::ControlStateNormal);
    // The left margin stretches, so OK stays at the right edge when the root gets another width.
    ok->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
    auto picker =
        ui::View::create<ui::DatePicker>(ui::Rect{0, kBarHeight, width, MVBirthdayView::kPopHeight - kBarHeight});
    picker->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    root->addSubview(picker);
    context.connectOutlet("datePicker", picker);
    context.connectOutlet("okButton", ok);
    context.connectOutlet("cancelButton", cancel);
    context.connectAction(*ok, ui::ControlEventTouchUpInside, "onOk:");
    context.connectAction(*cancel, ui::ControlEventTouchUpInside, "onCancel:");
    context.connectAction(*picker, ui::ControlEventValueChanged, "datePickerChanged:");
    return {root};
}

} // namespace

void MVBirthdayView::registerNib() {
    // The builder is registered once under this name; later sheets reuse it.
    if (!ui::Nib::hasNib(kNibName))
        MVNib::registerNib(kNibName, buildBirthdayViewLayout);
}

MVBirthdayView::MVBirthdayView(const std::shared_ptr<MVBirthdayViewDelegate>& delegate, double date)
    : delegate_(delegate) {
    // Bound before the nib is loaded, so that the names used by buildBirthdayViewLayout already
    // have a target when it connects them.
    bindOutlet("datePicker", datePicker_);
    bindOutlet("okButton", okButton_);
    bindOutlet("cancelButton", cancelButton_);
    bindAction("onOk:", [this](ui::Control&) { onOk(); });
    bindAction("onCancel:", [this](ui::Control&) { onCancel(); });
    bindAction("datePickerChanged:", [this](ui::Control&) { datePickerChanged(); });
    registerNib();
    setGravity(kGravityBottom);
    loadPopViewNibNamed(kNibName, kPopHeight);
    if (auto pop = popView()) {
        pop->setBackgroundColor(ui::Color::whiteColor());
        // The content loads at mid-height; a sheet that slides up from the bottom rests on the bottom edge.
        pop->setFrame({0, bounds().size.height - kPopHeight, bounds().size.width, kPopHeight});
    }
    // No picker outlet means the layout did not come in, so the buttons are left alone as well.
    if (!datePicker_)
        return;
    okButton_->setTitle(localized("确定"), ui::ControlStateNormal);
    cancelButton_->setTitle(localized("取消"), ui::ControlStateNormal);
    datePicker_->setDatePickerMode(ui::DatePickerMode::Date);
    // Nobody is born in the future: the latest date is today.
    datePicker_->setMaximumDate(platform::RunLoop::main().now());
    datePicker_->setDate(date, false);
}

void MVBirthdayView::didAttach() {
    QBPopView::didAttach();
    hideWithCurrentScreen();
}

void MVBirthdayView::onOk() {
    // The delegate is held weakly: if it has gone the date is dropped, and the sheet still closes.
    if (auto delegate = delegate_.lock(); delegate && datePicker_)
        delegate->okPressedWithDate(datePicker_->date());
    hide();
}

void MVBirthdayView::onCancel() {
    if (auto delegate = delegate_.lock())
        delegate->cancelPressed();
    hide();
}

// Unlike onOk this leaves the sheet open, so a delegate may get many dates before the final one.
void MVBirthdayView::datePickerChanged() {
    if (auto delegate = delegate_.lock(); delegate && datePicker_)
        delegate->dateChangedWithDate(datePicker_->date());
}
