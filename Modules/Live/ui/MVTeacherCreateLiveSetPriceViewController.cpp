/*
 * Asks for a price in a text field and hands it to the delegate as whole cents. viewDidLoad builds
 * the field, the hint and the button, and viewDidLayoutSubviews gives them their final frames.
 * Edits pass through a filter for decimal input; the button and the return key both end in onOk,
 * which parses the text and either shows a toast or calls the delegate. The screen does not pop
 * itself.
 */
#include "LiveUI/MVTeacherCreateLiveSetPriceViewController.h"

#include "LiveUI/MVLiveStyle.h"
#include "LiveUI/MVLiveTexts.h"

#include "Base/QBAdditions/QBStringAdditions.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Toast/QBToast.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"

#include <cmath>

namespace {

constexpr double kFieldTop = 64 + 20;
constexpr double kFieldHeight = 50;
constexpr double kPriceSide = 15;

bool isDigitChar(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Reads whole digits up to a separator, then the fraction, and joins them at the end. "12.345"
// gives yuan 12 and fraction 34, the third decimal 5 rounds that to 35, and the result is 1235.
std::optional<int64_t> MVTeacherCreateLiveSetPriceViewController::centsFromPriceText(std::string_view text) {
    // Whole cents in 64 bits, read digit by digit: a double would lose cents long before the limit, and a value
    // past it would wrap.
    int64_t yuan = 0;
    size_t i = 0;
    // The overflow builtins return true when the result does not fit, which ends the parse instead
    // of carrying on with a wrapped value. An empty text skips this loop and the next block and
    // yields 0, so callers must test for emptiness themselves.
    for (; i < text.size() && isDigitChar(text[i]); ++i)
        if (__builtin_mul_overflow(yuan, 10, &yuan) || __builtin_add_overflow(yuan, text[i] - '0', &yuan))
            return std::nullopt;
    int64_t fraction = 0;
    if (i < text.size()) {
        if (text[i] != '.' && text[i] != ',')
            return std::nullopt;
        ++i;
        int digits = 0;
        bool roundUp = false;
        // The first two decimals build the cents and the third alone decides the rounding. Later
        // ones are only checked to be digits, so "1.2349" gives 123.
        for (; i < text.size(); ++i, ++digits) {
            if (!isDigitChar(text[i]))
                return std::nullopt;
            if (digits < 2)
                fraction = fraction * 10 + (text[i] - '0');
            else if (digits == 2)
                roundUp = text[i] >= '5';
        }
        // Pads a short fraction to two places: "12.5" has fraction 5, which becomes 50, so the
        // result is 1250 and not 1205.
        for (; digits < 2; ++digits)
            fraction *= 10;
        // The fraction may reach 100 here; the addition below carries it over, so "1.995" becomes
        // 100 + 100 = 200.
        if (roundUp)
            ++fraction;
    }
    int64_t cents = 0;
    // The scaling and the sum are checked too, because a yuan value that fits may still overflow
    // as cents. The largest accepted amount is 92233720368547758.07.
    if (__builtin_mul_overflow(yuan, 100, &cents) || __builtin_add_overflow(cents, fraction, &cents))
        return std::nullopt;
    return cents;
}

void MVTeacherCreateLiveSetPriceViewController::viewDidLoad() {
    MVAutoHideKeyboardViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(live_ui::text("收费金额"));
    view()->setBackgroundColor(MVPalette::kSectionBackground);

    // The width is 0 only until viewDidLayoutSubviews sets the real one.
    priceTextField_ = ui::View::create<MVDefaultTextField>(ui::Rect{0, kFieldTop, 0, kFieldHeight});
    priceTextField_->setPlaceholder(live_ui::text("请输入价格"));
    priceTextField_->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(sharedFrom(this)));
    priceTextField_->setTextAlignment(ui::TextAlignment::Right);
    priceTextField_->setKeyboardType(ui::KeyboardType::DecimalPad);
    auto left = ui::View::create<ui::Label>();
    left->setText(live_ui::text("收费金额(￥)"));
    left->setFont(ui::Font::systemFontOfSize(17));
    left->setTextColor(MVLiveStyle::kPriceLabel);
    left->setBackgroundColor(ui::Color::clearColor());
    left->setTextAlignment(ui::TextAlignment::Center);
    // The caption is measured on one line and widened by 20, which leaves 10 on each side of the
    // centred text.
    const auto fitted = left->sizeThatFits({1000, kFieldHeight});
    left->setFrame({0, 0, std::ceil(fitted.width) + 20, kFieldHeight});
    priceTextField_->setLeftView(left);
    priceTextField_->setLeftViewMode(ui::TextFieldViewMode::Always);
    priceTextField_->setTextEdgeInsets(0, 0, 0, 10);
    view()->addSubview(priceTextField_);

    hintLabel_ = ui::View::create<ui::Label>();
    hintLabel_->setNumberOfLines(0);
    hintLabel_->setFont(ui::Font::systemFontOfSize(13));
    hintLabel_->setTextColor(MVPalette::kTextGray);
    hintLabel_->setText(
        live_ui::text("指观众进入直播间时需付的金额。如 ￥2 代表观众进入直播间时需付￥2；￥0 代表观众可免费进入。"));
    view()->addSubview(hintLabel_);

    bnOk_ = ui::View::create<ui::Button>();
    bnOk_->setTitle(live_ui::text("完成"), ui::ControlStateNormal);
    bnOk_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bnOk_->setBackgroundColor(MVPalette::kGreen);
    bnOk_->layer().setCornerRadius(4);
    // The screen owns the button, so the action holds the screen weakly; a strong reference would
    // keep both alive.
    bnOk_->addAction(platform::weakCall(weakFrom(this), [](MVTeacherCreateLiveSetPriceViewController& self,
                                                           ui::Control&, const ui::Event*) { self.onOk(); }),
                     ui::ControlEventTouchUpInside);
    view()->addSubview(bnOk_);
}

void MVTeacherCreateLiveSetPriceViewController::viewDidLayoutSubviews() {
    MVAutoHideKeyboardViewController::viewDidLayoutSubviews();
    const double width = view()->bounds().width();
    if (priceTextField_)
        priceTextField_->setFrame({0, kFieldTop, width, kFieldHeight});
    // The hint's height depends on the width, so the button is placed after measuring it. The hint
    // starts at 84 + 50 + 10 = 144; if it is 40 high, the button starts at 214.
    double y = kFieldTop + kFieldHeight + 10;
    if (hintLabel_) {
        const auto size = hintLabel_->sizeThatFits({width - 2 * kPriceSide, 1000});
        hintLabel_->setFrame({kPriceSide, y, width - 2 * kPriceSide, std::ceil(size.height)});
        y += std::ceil(size.height) + 30;
    }
    if (bnOk_)
        bnOk_->setFrame({kPriceSide, y, width - 2 * kPriceSide, 44});
}

void MVTeacherCreateLiveSetPriceViewController::viewDidAppear(bool animated) {
    MVAutoHideKeyboardViewController::viewDidAppear(animated);
    if (priceTextField_)
        priceTextField_->becomeFirstResponder();
}

void MVTeacherCreateLiveSetPriceViewController::onOk() {
    // The emptiness test below matters because the parser returns 0 for an empty text, and 0 is a
    // valid price meaning free entry.
    const std::string text = priceTextField_ ? priceTextField_->text() : std::string();
    // An amount too large for the cents to be counted is refused like an empty one.
    const auto cents = text.empty() ? std::nullopt : centsFromPriceText(text);
    if (!cents) {
        QBToast::showText(live_ui::text("请输入金额"));
        return;
    }
    // The delegate is expected to close this screen, so the keyboard is dismissed before it is
    // called.
    view()->endEditing(true);
    if (auto delegate = delegate_.lock())
        delegate->controllerDidFinishedWithPrice(*this, *cents);
}

bool MVTeacherCreateLiveSetPriceViewController::textFieldShouldChangeCharactersInRange(
    ui::TextField&, ui::TextRange range, const std::string& replacementString) {
    // This is the text before the edit; range and replacementString describe the change that
    // allowDecimalPointWithDigitalText accepts or refuses.
    const std::string text = priceTextField_ ? priceTextField_->text() : std::string();
    return allowDecimalPointWithDigitalText(text, QBTextRange{range.location, range.length}, replacementString,
                                            kDecimals);
}

std::optional<bool> MVTeacherCreateLiveSetPriceViewController::textFieldShouldReturn(ui::TextField& textField) {
    if (&textField != priceTextField_.get())
        return false;
    textField.resignFirstResponder();
    onOk();
    return true;
}
