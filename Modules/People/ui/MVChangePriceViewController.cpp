/*
 * Lets a teacher type a per-minute price and sends it, for one of three kinds: the own standard
 * price, the own trial price, or a price for one student. The kind in type_, set at construction,
 * selects the texts, limits, request and events. Edits are filtered by isPriceText; onOk then
 * turns the text into whole cents, checks the limits and hands the amount to sendChange, after a
 * confirmation for the standard price. Limits are compared in cents because decimal amounts are
 * inexact as doubles. Success shows a toast and pops the page.
 */
#include "PeopleUI/MVChangePriceViewController.h"

#include "People/MVFailureText.h"
#include "People/MVTeacherProfileManager.h"
#include "PeopleUI/MVStudentPageTexts.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "Base/MVUtils.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "Interface/Toast/QBToast.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/Utf16.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"

#include <algorithm>
#include <cmath>
#include <limits>

using student_page::format;
using student_page::localized;

namespace {

constexpr double kFieldTop = 15;
constexpr double kButtonHeight = 44;
constexpr double kLeftLabelPadding = 20;
constexpr double kHintFontSize = 13;
// Far above any price a teacher may set, yet far from overflowing when compared.
constexpr int64_t kSaturatedCents = int64_t{1} << 50;

const char* const kChangePricePage = "t_change_price_page";

} // namespace

// Any type but Trial becomes Standard, Exclusive included, because an exclusive price needs the
// student that the other constructor takes.
MVChangePriceViewController::MVChangePriceViewController(int type) : type_(type == Trial ? Trial : Standard) {}

MVChangePriceViewController::MVChangePriceViewController(std::shared_ptr<MVStudentPriceModel> student)
    : type_(Exclusive), student_(std::move(student)) {}

std::shared_ptr<MVChangePriceViewController> MVChangePriceViewController::initWithType(int type) {
    MV_CHECK_MAIN_LOOP();
    return std::make_shared<MVChangePriceViewController>(type);
}

std::shared_ptr<MVChangePriceViewController>
MVChangePriceViewController::initWithStudent(std::shared_ptr<MVStudentPriceModel> student) {
    MV_CHECK_MAIN_LOOP();
    return std::make_shared<MVChangePriceViewController>(std::move(student));
}

// Rounds instead of truncating: 0.29 * 100 is 28.999999999999996 as a double, which must give 29
// cents, not 28. Infinity saturates by its sign, and NaN goes to the upper end, as NaN < 0 is
// false. The clamp comes before the cast, since converting a double outside the int64_t range is
// undefined.
int64_t MVChangePriceViewController::centsWithYuan(double yuan) {
    MV_CHECK_MAIN_LOOP();
    if (!std::isfinite(yuan))
        return yuan < 0 ? -kSaturatedCents : kSaturatedCents;
    const double cents = std::round(yuan * 100);
    return static_cast<int64_t>(
        std::clamp(cents, -static_cast<double>(kSaturatedCents), static_cast<double>(kSaturatedCents)));
}

// Reads leading blanks, whole digits, then a point or comma and up to two decimals, without going
// through a double. "1.25" gives 100 + 20 + 5 = 125, "1,5" gives 150, and empty text gives 0.
// Reading stops at the first other character, and a third decimal is dropped, not rounded.
int64_t MVChangePriceViewController::centsWithText(std::string_view text) {
    MV_CHECK_MAIN_LOOP();
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    int64_t yuan = 0;
    bool saturated = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Once yuan reaches the cap, further digits are skipped instead of multiplied in, so a
        // long run of digits cannot overflow. The yuan * 100 below is reached only with a value
        // under the cap.
        if (!saturated)
            yuan = yuan * 10 + (text[at] - '0');
        saturated = saturated || yuan >= kSaturatedCents / 100;
    }
    if (saturated)
        return kSaturatedCents;
    int64_t cents = yuan * 100;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        for (int64_t scale = 10; scale >= 1 && at < text.size() && text[at] >= '0' && text[at] <= '9';
             scale /= 10, ++at)
            cents += (text[at] - '0') * scale;
    }
    return cents;
}

// The standard price may not drop below the trial price, while maxPriceCents keeps the other two
// kinds at or below the standard price, so trial <= standard is guarded from both sides. Equal
// prices pass. Without a profile the trial price counts as 0 and kLowestCents applies.
int64_t MVChangePriceViewController::minPriceCents() const {
    MV_CHECK_MAIN_LOOP();
    if (type_ != Standard)
        return kLowestCents;
    auto profile = MVTeacherProfileManager::sharedManager();
    return std::max(centsWithYuan(profile ? profile->firstPrice : 0), kLowestCents);
}

// For trial and exclusive prices the ceiling is the current standard price, capped by
// kHighestCents; a missing profile or a standard price of 0 makes it 0.
int64_t MVChangePriceViewController::maxPriceCents() const {
    MV_CHECK_MAIN_LOOP();
    if (type_ == Standard)
        return kHighestCents;
    auto profile = MVTeacherProfileManager::sharedManager();
    return std::min(centsWithYuan(profile ? profile->price : 0), kHighestCents);
}

void MVChangePriceViewController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVAutoHideKeyboardViewController::viewDidLoad();
    buildUI();
    if (type_ != Exclusive)
        MVAnalyticsHelper::teacherEvent(kChangePricePage, "t_tag_页面进入");
}

void MVChangePriceViewController::buildUI() {
    using Bar = UIViewControllerCustomNavigationBar;
    auto root = view();
    root->setBackgroundColor(MVPalette::kSectionBackground);
    auto config = MVAppConfigManager::sharedManager();
    std::string title;
    std::string hint;
    std::string placeholder;
    switch (type_) {
    case Standard:
        title = localized("设置标准价格");
        hint = config->standardPriceChangeTip();
        placeholder = config->standardPriceChangeAveragePrice();
        break;
    case Trial:
        title = localized("设置试听价格");
        hint = config->firstPriceChangeTip();
        placeholder =
            format("%@~%@", {MVUtils::priceStringWithPrice(minPrice()), MVUtils::priceStringWithPrice(maxPrice())});
        break;
    default:
        title = format("%@(%@)", {localized("设置专属价格"), student_ ? student_->nickname() : std::string()});
        hint = localized("设定价格后，该学生和你的通话将按新价格计费。");
        break;
    }
    Bar::qb_navigationItem(*this)->setTitle(title);

    auto field = ui::View::create<MVDefaultTextField>();
    field->setBackgroundColor(ui::Color::whiteColor());
    field->setPlaceholder(placeholder);
    field->setKeyboardType(ui::KeyboardType::DecimalPad);
    field->setTextEdgeInsets(0, 0, 0, 10);
    field->setDelegate(sharedFrom(this));
    auto unit = ui::View::create<ui::Label>();
    unit->setFont(ui::Font::systemFontOfSize(17));
    unit->setTextColor(ui::Color::blackColor());
    unit->setTextAlignment(ui::TextAlignment::Center);
    unit->setBackgroundColor(ui::Color::clearColor());
    unit->setText(localized("每分钟(￥)"));
    // Measured at a huge width so the text stays on one line. The centred text splits the added 20
    // into 10 on each side: a text 80 wide gets a label 100 wide.
    const double unitWidth = unit->sizeThatFits({1e6, kFieldHeight}).width + kLeftLabelPadding;
    unit->setFrame({0, 0, unitWidth, kFieldHeight});
    field->setLeftView(unit);
    field->setLeftViewMode(ui::TextFieldViewMode::Always);
    root->addSubview(field);
    priceTextField_ = field;

    auto hintLabel = ui::View::create<ui::Label>();
    hintLabel->setFont(ui::Font::systemFontOfSize(kHintFontSize));
    hintLabel->setTextColor(MVPalette::kTextGray);
    hintLabel->setNumberOfLines(0);
    hintLabel->setText(hint);
    root->addSubview(hintLabel);
    hintLabel_ = hintLabel;

    auto button = ui::View::create<ui::Button>();
    auto skin = QBSkin::sharedManager();
    button->setBackgroundImage(skin->imageForKey("button_green"), ui::ControlStateNormal);
    button->setBackgroundImage(skin->imageForKey("button_green_hl"), ui::ControlStateHighlighted);
    button->setBackgroundColor(MVPalette::kGreen);
    button->layer().setCornerRadius(4);
    button->setClipsToBounds(true);
    button->setTitle(localized("完成"), ui::ControlStateNormal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    button->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(17));
    button->addTarget(sharedFrom(this), &MVChangePriceViewController::onOkButton, ui::ControlEventTouchUpInside);
    root->addSubview(button);
    bnOk_ = button;
}

// Stacks field, hint and button from the top. The hint wraps, so its height is measured at the
// current width first and the button's place follows from it; that is why the frames are set here
// and not in buildUI.
void MVChangePriceViewController::viewDidLayoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVAutoHideKeyboardViewController::viewDidLayoutSubviews();
    const double width = view()->bounds().size.width;
    double top = UIViewControllerCustomNavigationBar::kBarHeight + kFieldTop;
    if (auto field = priceTextField())
        field->setFrame({0, top, width, kFieldHeight});
    top += kFieldHeight + 10;
    if (auto hint = hintLabel()) {
        const double hintWidth = width - 2 * MVPalette::kMargin;
        const double height = hint->sizeThatFits({hintWidth, 1e6}).height;
        hint->setFrame({MVPalette::kMargin, top, hintWidth, height});
        top += height + 20;
    }
    if (auto button = bnOk())
        button->setFrame({MVPalette::kMargin, top, width - 2 * MVPalette::kMargin, kButtonHeight});
}

void MVChangePriceViewController::viewDidAppear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVAutoHideKeyboardViewController::viewDidAppear(animated);
    if (auto field = priceTextField())
        field->becomeFirstResponder();
}

// Judges a text still being typed, so empty text and a trailing point as in "12." pass. With
// decimals = 1, "0.5" passes; ".5" fails for lacking a digit before the point, "05" for a digit
// right after a leading 0, "1.25" for its second decimal, and "1.2.3" for its second point.
bool MVChangePriceViewController::isPriceText(std::string_view text, int decimals) {
    MV_CHECK_MAIN_LOOP();
    bool point = false;
    int after = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' || c == ',') {
            if (point || at == 0)
                return false;
            point = true;
        } else if (c >= '0' && c <= '9') {
            if (point && ++after > decimals)
                return false;
            if (at == 1 && text[0] == '0')
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool MVChangePriceViewController::textFieldShouldChangeCharactersInRange(ui::TextField& textField, ui::TextRange range,
                                                                         const std::string& replacementString) {
    MV_CHECK_MAIN_LOOP();
    // One character at a time: a pasted text is refused.
    if (platform::utf16::length(replacementString) >= 2)
        return false;
    // The text as it would be after the edit, wherever the caret stands: typing before the end can make a
    // second decimal or a leading zero as surely as typing at the end.
    std::u16string units = platform::utf16::toUtf16(textField.text());
    // The range counts UTF-16 units, hence the conversion. Both ends are cut to the text, as
    // replace throws when the start lies past the end. A deletion has an empty replacement and is
    // judged too: removing the 1 from "1.5" would leave ".5" and is refused.
    const size_t location = std::min<size_t>(range.location, units.size());
    const size_t length = std::min<size_t>(range.length, units.size() - location);
    units.replace(location, length, platform::utf16::toUtf16(replacementString));
    return isPriceText(platform::utf16::toUtf8(units), 1);
}

std::optional<bool> MVChangePriceViewController::textFieldShouldReturn(ui::TextField& textField) {
    MV_CHECK_MAIN_LOOP();
    view()->endEditing(true);
    if (&textField != priceTextField().get())
        return false;
    onOk();
    return true;
}

void MVChangePriceViewController::onOk() {
    MV_CHECK_MAIN_LOOP();
    auto field = priceTextField();
    // A missing or empty field reads as 0 cents and meets the same lower limit as a typed price.
    const int64_t cents = centsWithText(field ? field->text() : std::string());
    if (cents < minPriceCents()) {
        // The amounts 0.1 here and 5 below are fixed text, so a change to kLowestCents or
        // kHighestCents has to be repeated in them.
        switch (type_) {
        case Standard:
            QBToast::showText(localized("标准价不能低于试听价格哦"));
            break;
        case Trial:
            QBToast::showText(format("试听价不能低于%@元哦", {"0.1"}));
            break;
        default:
            QBToast::showText(format("专属价不能低于%@元哦", {"0.1"}));
            break;
        }
        return;
    }
    if (cents > maxPriceCents()) {
        switch (type_) {
        case Standard:
            QBToast::showText(format("标准价不能高于%@元哦", {"5"}));
            break;
        case Trial:
            QBToast::showText(localized("试听价不能高于标准价哦"));
            break;
        default:
            QBToast::showText(localized("专属价不能高于标准价哦"));
            break;
        }
        return;
    }
    view()->endEditing(true);
    if (type_ != Standard) {
        sendChange(cents);
        return;
    }
    MVAnalyticsHelper::teacherEvent(kChangePricePage, "t_tag_确认修改价格Alert弹出");
    const std::string ok = localized("确认修改");
    auto weak = weakFrom(this);
    // The block holds the amount that passed the checks and does not read the field again, so what
    // is confirmed is what was checked. If the page has gone, the event is still sent but the
    // request is not.
    MVAlertViewHelper::alertViewWithTitle(
        localized("确认修改？"), MVAppConfigManager::sharedManager()->standardPriceChangeAlertTip(), localized("取消"),
        ok, nullptr, [weak, cents] {
            if (auto self = weak.lock())
                self->sendChange(cents);
            MVAnalyticsHelper::teacherEvent(kChangePricePage, std::string("t_tag_点击Alert中的\"") + "确认修改" + "\"");
        });
}

void MVChangePriceViewController::sendChange(int64_t cents) {
    // The profile takes yuan; cents / 100 is the nearest double to the typed amount.
    const double yuan = static_cast<double>(cents) / 100;
    auto profile = MVTeacherProfileManager::sharedManager();
    // Only a teacher's own profile sends prices.
    if (!profile)
        return;
    auto weak = weakFrom(this);
    // The HUD sits on the window, not on this page, so it is hidden even when the controller is
    // gone. It is shown only after the profile check, because returning early with it up would
    // leave no callback to hide it.
    auto success = [weak, cents] {
        QBHub::hideHud();
        if (auto self = weak.lock())
            self->changeSucceeded(cents);
    };
    auto failure = MVRequestWithHud::failure(nullptr, failureText);
    QBHub::showHubOnWindow();
    switch (type_) {
    case Standard:
        profile->updatePrice(yuan, success, failure);
        break;
    case Trial:
        profile->updateFirstPrice(yuan, success, failure);
        break;
    default:
        profile->updatePrice(yuan, student_ ? student_->mid : 0, success, failure);
        break;
    }
}

// Writes an exclusive price into the student model the page was given, so other holders of that
// object see it; own prices are not stored here. The pop may drop the last outside reference to
// the page, and the shared_ptr locked in the success callback keeps it alive for the switch on
// type_ below.
void MVChangePriceViewController::changeSucceeded(int64_t cents) {
    if (type_ == Exclusive && student_)
        student_->price = static_cast<double>(cents) / 100;
    QBToast::showText(localized("修改成功"));
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    switch (type_) {
    case Standard:
        MVAnalyticsHelper::teacherEvent(kChangePricePage, "t_tag_成功设置标准价（成功才算）");
        break;
    case Trial:
        MVAnalyticsHelper::teacherEvent(kChangePricePage, "t_tag_成功设置试听价（成功才算）");
        break;
    default:
        MVAnalyticsHelper::teacherEvent("t_exclusive_price_page", "t_tag_设定价格成功");
        break;
    }
}
