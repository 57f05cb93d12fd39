/*
 * Builds the top-up screen as two table cells, one for choosing and paying an amount and one for
 * an activity advert that stays collapsed until the service reports an activity. Tiers come from a
 * configuration read from disk first and then refreshed, and the buttons, the bonus text and the
 * charged amount all read that one model. The chosen index, not a stored amount, is the state
 * between taps, so the cents are looked up when a pay button is pressed. A payment then runs in
 * order through onPay, confirm, finish and close, with the balance refreshed before the screen
 * closes.
 */
#include "WalletUI/MVRechargeController.h"

#include "Wallet/MVAmountHelper.h"
#include "Wallet/MVPayHelper.h"
#include "Wallet/MVPayType.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "People/MVStudentProfileManager.h"
#include "Routing/MVActionModel.h"

#include "Base/QBAdditions/QBStringAdditions.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/Utf16.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using platform::localized;

namespace {

constexpr double kRechargeMargin = 15;
constexpr double kMoneyGap = 10;
constexpr double kMoneyHeight = 50;
constexpr double kBadgeHeight = 16;
constexpr double kPayHeight = 44;
constexpr double kPayGap = 12;
constexpr double kUnitWidth = 24;
constexpr ui::Color kChosenColor = MVPalette::kGreen;
constexpr ui::Color kUnchosenBorder = MVPalette::kFieldBorder;

// Added in 64 bits without wrapping: a reward from the service times a count can be anything.
int64_t addSaturated(int64_t total, int64_t times, int64_t reward) {
    int64_t product = 0;
    // On overflow the product's direction comes from the reward alone. That holds because
    // calcReward passes a count of at least one.
    if (__builtin_mul_overflow(times, reward, &product))
        product = reward < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    int64_t sum = 0;
    // A sum can overflow only when both parts have the same sign, so the product's sign tells
    // which limit was passed.
    if (__builtin_add_overflow(total, product, &sum))
        return product < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return sum;
}

// The selected state switches the title colour set in buildRechargeCell. The layer border has no
// states, so its colour has to be set by hand along with it.
void styleMoneyButton(ui::Button& button, bool chosen) {
    button.setSelected(chosen);
    button.layer().setBorderColor(chosen ? kChosenColor : kUnchosenBorder);
}

std::shared_ptr<ui::Button> payButton(const std::string& title, int64_t payType) {
    auto button = ui::View::create<ui::Button>();
    auto skin = QBSkin::sharedManager();
    button->setTitle(title, ui::ControlStateNormal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
    button->setBackgroundImage(skin->imageForKey("color_00bf2a"), ui::ControlStateNormal);
    button->setBackgroundImage(skin->imageForKey("color_00ac25"), ui::ControlStateHighlighted);
    button->layer().setCornerRadius(4);
    button->layer().setMasksToBounds(true);
    // The tag is how the pay type travels: the shared tap handler in buildRechargeCell reads it
    // back and hands it to onPay.
    button->setTag(static_cast<long>(payType));
    return button;
}

} // namespace

void MVRechargeController::viewDidLoad() {
    MVStaticTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("充值"));
    view()->setBackgroundColor(ui::Color::whiteColor());
    tableView()->setBackgroundColor(ui::Color::whiteColor());

    // Both cells must be built before anything below runs, since the lines that follow use their
    // buttons, field and labels without checking them.
    buildRechargeCell();
    buildAdsCell();
    setSections({{rechargeCell_, adsCell_}});

    auto config = MVAppConfigManager::sharedManager();
    // Without a configuration the WeChat button is hidden too. This has to be settled before the
    // layout, which gives a hidden pay button no room.
    wechatButton_->setHidden(!(config && config->isKidsAppWechatVeried()));
    otherMoneyTextField_->setHidden(true);
    unitLabel_->setHidden(true);
    otherMoneyTextField_->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(shared_from_this()));

    // The tiers kept on disk fill the buttons at once, so the screen is usable while the request
    // below is under way. If that request fails, a toast is shown and these tiers stay.
    topUpConfigModel_ = MVTopUpConfigModel::modelFromDisk();
    reload();
    for (size_t i = 0; i < moneyButtons_.size(); ++i)
        styleMoneyButton(*moneyButtons_[i], i == chosenIndex_);

    // The request holds the screen weakly: an answer that comes after the screen has gone is
    // dropped instead of touching it.
    auto weak = weakFrom(this);
    topUpConfigModel_->updateTopUpConfigSuccess(
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            // Refilling the buttons leaves the cell's height as it was, because the height depends
            // on the visible pay buttons and not on titles. The table is therefore reloaded only
            // when the activity cell opens.
            self->reload();
            if (self->topUpConfigModel_->hasActivity())
                self->showActivity();
        },
        [](const QBError& error) { QBToast::showText(error.errMessage.value_or("")); });
    layoutRechargeCell(view()->bounds().width());
    tableView()->reloadData();
}

void MVRechargeController::viewDidLayoutSubviews() {
    MVStaticTableViewController::viewDidLayoutSubviews();
    const double width = view()->bounds().width();
    // The cell's own frame remembers the width of the last layout. Comparing against it means a
    // pass at the same width does nothing, so reloading the table here cannot keep starting new
    // rounds of layout. The half point absorbs rounding.
    if (rechargeCell_ && std::abs(rechargeCell_->bounds().width() - width) > 0.5) {
        layoutRechargeCell(width);
        layoutAdsCell(width);
        tableView()->reloadData();
    }
}

// Creates the views once and leaves their frames to layoutRechargeCell. The handlers capture the
// controller weakly because it owns the cell and the buttons that store them; a strong capture
// would form a cycle and keep the screen alive.
void MVRechargeController::buildRechargeCell() {
    rechargeCell_ = std::make_shared<MVTableViewCell>();
    rechargeCell_->setContentViewNormalColor(ui::Color::whiteColor());
    rechargeCell_->setContentViewHighlightedColor(ui::Color::whiteColor());
    rechargeCell_->setSeparatorsHidden(true);
    rechargeCell_->setEnableHighlighted(false);
    auto weak = weakFrom(this);
    rechargeCell_->setCellClickedBlock([weak] {
        if (auto self = weak.lock())
            self->view()->endEditing(true);
    });
    const auto& content = rechargeCell_->contentView();

    // The bound is inclusive on purpose: indices 0 to 4 are the tiers and index 5,
    // kOtherMoneyIndex, is the free amount. The order of moneyButtons_ must stay this way, as
    // chosenIndex_ and the model's amounts are matched by position.
    for (size_t i = 0; i <= kTierCount; ++i) {
        auto button = ui::View::create<ui::Button>();
        button->titleLabel()->setFont(ui::Font::systemFontOfSize(17));
        button->setTitleColor(MVPalette::kTextDark, ui::ControlStateNormal);
        button->setTitleColor(kChosenColor, ui::ControlStateSelected);
        button->layer().setCornerRadius(4);
        button->layer().setBorderWidth(1);
        button->addAction(platform::weakCall(weak, [i](MVRechargeController& self, ui::Control&,
                                                       const ui::Event*) { self.onMoney(i); }),
                          ui::ControlEventTouchUpInside);
        content->addSubview(button);
        moneyButtons_.push_back(button);
    }
    moneyButtons_[kOtherMoneyIndex]->setTitle(localized("其他金额"), ui::ControlStateNormal);

    for (size_t i = 0; i < kTierCount; ++i) {
        auto badge = ui::View::create<ui::Button>();
        badge->titleLabel()->setFont(ui::Font::systemFontOfSize(11));
        badge->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
        badge->setBackgroundColor(MVPalette::kOrange);
        badge->layer().setCornerRadius(kBadgeHeight / 2);
        // A badge overlaps the corner of its tier button, so it takes no touches and a tap there
        // still chooses the tier.
        badge->setUserInteractionEnabled(false);
        badge->setHidden(true);
        content->addSubview(badge);
        rewardButtons_.push_back(badge);
    }

    // The field and its unit are added after the buttons and so lie above the free-amount button,
    // whose frame they share in layoutRechargeCell.
    otherMoneyTextField_ = ui::View::create<ui::TextField>();
    otherMoneyTextField_->setFont(ui::Font::systemFontOfSize(17));
    otherMoneyTextField_->setTextColor(kChosenColor);
    otherMoneyTextField_->setTextAlignment(ui::TextAlignment::Center);
    otherMoneyTextField_->setKeyboardType(ui::KeyboardType::DecimalPad);
    content->addSubview(otherMoneyTextField_);
    unitLabel_ = ui::View::create<ui::Label>();
    unitLabel_->setFont(ui::Font::systemFontOfSize(15));
    unitLabel_->setTextColor(kChosenColor);
    unitLabel_->setText(localized("元"));
    content->addSubview(unitLabel_);

    rechargeRewardTipLabel_ = ui::View::create<ui::Label>();
    rechargeRewardTipLabel_->setFont(ui::Font::systemFontOfSize(14));
    rechargeRewardTipLabel_->setTextColor(MVPalette::kOrange);
    rechargeRewardTipLabel_->setHidden(true);
    content->addSubview(rechargeRewardTipLabel_);

    wechatButton_ = payButton(localized("微信支付"), MVPayTypeWeChat);
    alipayButton_ = payButton(localized("支付宝(推荐)"), MVPayTypeAlipay);
    paypalButton_ = payButton(localized("PayPal(不支持中国账号)"), MVPayTypePayPal);
    for (const auto& button : {wechatButton_, alipayButton_, paypalButton_}) {
        button->addAction(platform::weakCall(weak, [](MVRechargeController& self, ui::Control& control,
                                                      const ui::Event*) { self.onPay(control.tag()); }),
                          ui::ControlEventTouchUpInside);
        content->addSubview(button);
    }
}

void MVRechargeController::buildAdsCell() {
    adsCell_ = std::make_shared<MVTableViewCell>();
    adsCell_->setContentViewNormalColor(ui::Color::whiteColor());
    adsCell_->setContentViewHighlightedColor(ui::Color::whiteColor());
    adsCell_->setSeparatorsHidden(true);
    adsCell_->setEnableHighlighted(false);
    // Clipping is what makes a height of zero hide the content; otherwise the labels and the
    // button could be drawn outside the collapsed cell.
    adsCell_->setClipsToBounds(true);
    auto weak = weakFrom(this);
    adsCell_->setCellClickedBlock([weak] {
        if (auto self = weak.lock())
            self->view()->endEditing(true);
    });
    const auto& content = adsCell_->contentView();
    adsTitleLabel_ = ui::View::create<ui::Label>();
    adsTitleLabel_->setFont(ui::Font::boldSystemFontOfSize(15));
    adsTitleLabel_->setTextColor(MVPalette::kTextDark);
    content->addSubview(adsTitleLabel_);
    adsDetailLabel_ = ui::View::create<ui::Label>();
    adsDetailLabel_->setFont(ui::Font::systemFontOfSize(13));
    adsDetailLabel_->setTextColor(MVPalette::kTextGray);
    adsDetailLabel_->setNumberOfLines(0);
    content->addSubview(adsDetailLabel_);
    // Borrowed for its looks only. The tag of 0 is not a pay type here, and this button's handler
    // does not read it.
    adsJoinButton_ = payButton("", 0);
    adsJoinButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
    adsJoinButton_->addAction(
        platform::weakCall(weak, [](MVRechargeController& self, ui::Control&, const ui::Event*) { self.onAdsJoin(); }),
        ui::ControlEventTouchUpInside);
    content->addSubview(adsJoinButton_);
    // The cell is in the table from the start but hidden and without height. showActivity opens
    // it, so the sections need not change later.
    adsCell_->setHidden(true);
    adsCell_->setCellHeight(0);
}

// Places three buttons to a row and stacks the rest below, ending with the cell's height. At a
// width of 350 a button is (350 - 30 - 20) / 3 = 100 wide, the columns start at 15, 125 and 235,
// and the rows at 20 and 84. The free-amount button ends at 134, the tip starts at 146 and the
// first pay button at 182. Three pay buttons give a height of 358, two give 302.
void MVRechargeController::layoutRechargeCell(double width) {
    const double buttonWidth = (width - 2 * kRechargeMargin - 2 * kMoneyGap) / 3;
    double y = 20;
    for (size_t i = 0; i < moneyButtons_.size(); ++i) {
        const double x = kRechargeMargin + static_cast<double>(i % 3) * (buttonWidth + kMoneyGap);
        const double top = y + static_cast<double>(i / 3) * (kMoneyHeight + kMoneyGap + 4);
        moneyButtons_[i]->setFrame({x, top, buttonWidth, kMoneyHeight});
        if (i < rewardButtons_.size()) {
            auto& badge = rewardButtons_[i];
            const double badgeWidth =
                std::min(buttonWidth, badge->titleLabel()->sizeThatFits({buttonWidth, kBadgeHeight}).width + 12);
            // The badge sticks out 4 points to the right of its button and half its height above
            // it. The 4 extra points in the row step leave room for that between rows.
            badge->setFrame({x + buttonWidth - badgeWidth + 4, top - kBadgeHeight / 2, badgeWidth, kBadgeHeight});
        }
    }
    const auto other = moneyButtons_[kOtherMoneyIndex]->frame();
    // The field ends exactly where the unit label begins. For a button from 235 to 335 the field
    // runs from 239 to 307 and the unit from 307 to 331.
    otherMoneyTextField_->setFrame(
        {other.minX() + 4, other.minY(), other.size.width - 8 - kUnitWidth, other.size.height});
    unitLabel_->setFrame({other.maxX() - 4 - kUnitWidth, other.minY(), kUnitWidth, other.size.height});
    y = other.maxY() + 12;
    rechargeRewardTipLabel_->setFrame({kRechargeMargin, y, width - 2 * kRechargeMargin, 20});
    y += 20 + 16;
    for (const auto& button : {wechatButton_, alipayButton_, paypalButton_}) {
        // Skipping without moving y closes the gap, so the next visible button takes the hidden
        // one's place.
        if (button->isHidden())
            continue;
        button->setFrame({kRechargeMargin, y, width - 2 * kRechargeMargin, kPayHeight});
        y += kPayHeight + kPayGap;
    }
    y += 8;
    // This frame is also what viewDidLayoutSubviews compares with the view's width, so it must be
    // set on every layout.
    rechargeCell_->setFrame({0, 0, width, y});
    rechargeCell_->setCellHeight(y);
}

void MVRechargeController::layoutAdsCell(double width) {
    // While no activity is shown the height is forced back to zero, so a change of width cannot
    // open the cell.
    if (!activityShown_) {
        adsCell_->setCellHeight(0);
        return;
    }
    const double buttonWidth =
        std::clamp(adsJoinButton_->titleLabel()->sizeThatFits({width, 30}).width + 24, 64.0, width / 3);
    // The three margins are the left edge, the space between text and button, and the right edge.
    // At a width of 375 with a button of 64 the text gets 375 - 45 - 64 = 266.
    const double textWidth = width - 3 * kRechargeMargin - buttonWidth;
    adsTitleLabel_->setFrame({kRechargeMargin, 12, textWidth, 20});
    const double detailHeight = adsDetailLabel_->sizeThatFits({textWidth, 0}).height;
    adsDetailLabel_->setFrame({kRechargeMargin, 36, textWidth, detailHeight});
    // The cell is at least 64 high, which covers a detail text of up to 16 points. A detail of 40
    // gives 36 + 40 + 12 = 88, and the button is centred at a top of 28.
    const double height = std::max(36 + detailHeight + 12, 64.0);
    adsJoinButton_->setFrame({width - kRechargeMargin - buttonWidth, (height - 32) / 2, buttonWidth, 32});
    adsCell_->setFrame({0, 0, width, height});
    adsCell_->setCellHeight(height);
}

void MVRechargeController::reload() {
    // Does nothing until there is both a model and a set of buttons, so it may be called before
    // the view is built.
    if (!topUpConfigModel_ || moneyButtons_.empty())
        return;
    // Tiers past the fifth get no button here, yet calcReward still counts them.
    const auto& amounts = topUpConfigModel_->amounts;
    for (size_t i = 0; i < kTierCount; ++i) {
        // Only tiers that exist are read; a button without one is hidden.
        const bool exists = i < amounts.size();
        moneyButtons_[i]->setHidden(!exists);
        moneyButtons_[i]->setTitle(
            exists
                ? platform::fillPlaceholders(localized("￥%@"), {MVAmountHelper::shortYuanStringWithCents(amounts[i])})
                : "",
            ui::ControlStateNormal);
        const int64_t reward = topUpConfigModel_->rewardAtIndex(i);
        rewardButtons_[i]->setHidden(!exists || reward < 1);
        rewardButtons_[i]->setTitle(
            platform::fillPlaceholders(localized("送%@"), {std::to_string(MVAmountHelper::wholeYuanWithCents(reward))}),
            ui::ControlStateNormal);
    }
    // Badge widths follow their titles, so new titles need a new layout.
    if (rechargeCell_)
        layoutRechargeCell(view()->bounds().width());
}

void MVRechargeController::showActivity() {
    adsTitleLabel_->setText(topUpConfigModel_->activityTitle());
    adsDetailLabel_->setText(topUpConfigModel_->activityDescription());
    auto action = topUpConfigModel_->activityAction();
    adsJoinButton_->setTitle(action ? action->title().value_or("") : "", ui::ControlStateNormal);
    // Must be set before layoutAdsCell, which otherwise gives the cell a height of zero and
    // returns.
    activityShown_ = true;
    adsCell_->setHidden(false);
    layoutAdsCell(view()->bounds().width());
    tableView()->reloadData();
}

// Moves the choice and shows the bonus for it. Only the index is kept; the local amount serves the
// tip alone, and chosenAmount looks the value up again for the payment.
void MVRechargeController::onMoney(size_t index) {
    if (index >= moneyButtons_.size())
        return;
    chosenIndex_ = index;
    for (size_t i = 0; i < moneyButtons_.size(); ++i)
        styleMoneyButton(*moneyButtons_[i], i == index);
    int64_t amount = 0;
    if (index != kOtherMoneyIndex) {
        view()->endEditing(true);
        moneyButtons_[kOtherMoneyIndex]->setTitle(localized("其他金额"), ui::ControlStateNormal);
        otherMoneyTextField_->setHidden(true);
        unitLabel_->setHidden(true);
        const auto& amounts = topUpConfigModel_->amounts;
        // A tier missing from the model counts as 0, which hides the tip.
        amount = index < amounts.size() ? amounts[index] : 0;
    } else {
        // The button's title is cleared because the field is shown on top of it. Choosing a tier
        // puts the title back.
        moneyButtons_[kOtherMoneyIndex]->setTitle("", ui::ControlStateNormal);
        otherMoneyTextField_->setHidden(false);
        unitLabel_->setHidden(false);
        otherMoneyTextField_->becomeFirstResponder();
        // Choosing a tier hides the field without clearing it, so text typed earlier is still
        // there and gets its tip back at once. Unreadable text counts as 0.
        amount = MVAmountHelper::centsWithAmountText(otherMoneyTextField_->text()).value_or(0);
    }
    updateRechargeRewardTipLabel(amount);
}

bool MVRechargeController::textFieldShouldChangeCharactersInRange(ui::TextField& textField, ui::TextRange range,
                                                                  const std::string& replacementString) {
    const std::string& text = textField.text();
    // The range counts UTF-16 units while the text is a byte string, so the edit is made on a
    // UTF-16 copy and turned back afterwards.
    std::u16string units = platform::utf16::toUtf16(text);
    // Once the text has ten units, only an edit that replaces exactly one unit goes on, such as a
    // backspace.
    if (range.length != 1 && units.size() >= kMaxAmountLength)
        return false;
    if (!allowDecimalPointWithDigitalText(text, {range.location, range.length}, replacementString, kAmountDecimals))
        return false;
    // Both ends are cut to the text, because replace throws for a position past the end.
    const size_t location = std::min<size_t>(range.location, units.size());
    const size_t length = std::min<size_t>(range.length, units.size() - location);
    units.replace(location, length, platform::utf16::toUtf16(replacementString));
    const std::string result = platform::utf16::toUtf8(units);
    // A point typed in front of three digits would make a third decimal: the whole result is checked too.
    if (units.size() > kMaxAmountLength || !MVAmountHelper::isAmountText(result, kAmountDecimals))
        return false;
    // The field still holds the old text until this method returns true, so the tip is worked out
    // from the new text. A refused edit returns earlier and leaves the tip alone.
    updateRechargeRewardTipLabel(MVAmountHelper::centsWithAmountText(result).value_or(0));
    return true;
}

// Works on a sorted copy, so the service's order, which the buttons rely on, is untouched. With
// tiers of 10000 earning 1000 and 5000 earning 300, an amount of 26000 fits the first twice for
// 2000, leaving 6000, then the second once for 300. The last 1000 fits no tier, and the bonus is
// 2300.
int64_t MVRechargeController::calcReward(int64_t amount) const {
    if (!topUpConfigModel_ || topUpConfigModel_->amounts.empty())
        return 0;
    std::vector<std::pair<int64_t, int64_t>> tiers;
    tiers.reserve(topUpConfigModel_->amounts.size());
    for (size_t i = 0; i < topUpConfigModel_->amounts.size(); ++i)
        tiers.emplace_back(topUpConfigModel_->amounts[i], topUpConfigModel_->rewardAtIndex(i));
    // Sorted upwards and walked backwards. Of two tiers with the same amount, the one later in the
    // configuration is met first and takes every fit; the remainder is then smaller than the
    // amount, so the other earns nothing.
    std::stable_sort(tiers.begin(), tiers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    int64_t remaining = amount;
    int64_t bonus = 0;
    for (auto it = tiers.rbegin(); it != tiers.rend(); ++it) {
        if (remaining <= 0)
            break;
        const auto [tierAmount, reward] = *it;
        // A tier of nothing (or less) fits no amount.
        if (tierAmount <= 0 || tierAmount > remaining)
            continue;
        bonus = addSaturated(bonus, remaining / tierAmount, reward);
        remaining %= tierAmount;
    }
    return bonus;
}

void MVRechargeController::updateRechargeRewardTipLabel(int64_t amount) {
    if (!rechargeRewardTipLabel_)
        return;
    // Amounts are in cents. In a language other than Chinese, anything under 100 clears the tip
    // without working out a bonus.
    if (amount >= 100 || MVAppConfigManager::isChineseLanguage()) {
        const int64_t bonus = calcReward(amount);
        // A bonus of exactly 100 cents is still hidden; 101 is the first to be shown.
        if (bonus <= 100) {
            rechargeRewardTipLabel_->setHidden(true);
            return;
        }
        rechargeRewardTipLabel_->setText(platform::fillPlaceholders(
            localized("充值%@即送%@"), {std::to_string(MVAmountHelper::wholeYuanWithCents(amount)),
                                        std::to_string(MVAmountHelper::wholeYuanWithCents(bonus))}));
        rechargeRewardTipLabel_->setHidden(false);
        return;
    }
    rechargeRewardTipLabel_->setText("");
    rechargeRewardTipLabel_->setHidden(true);
}

// Returns nothing both for a tier the model lacks and for text that cannot be read. A zero can
// still come back, so callers have to check for it as onPay does.
std::optional<int64_t> MVRechargeController::chosenAmount() const {
    if (chosenIndex_ != kOtherMoneyIndex) {
        const auto& amounts = topUpConfigModel_->amounts;
        return chosenIndex_ < amounts.size() ? std::optional<int64_t>(amounts[chosenIndex_]) : std::nullopt;
    }
    return MVAmountHelper::centsWithAmountText(otherMoneyTextField_ ? otherMoneyTextField_->text() : "");
}

void MVRechargeController::onPay(int64_t payType) {
    const auto amount = chosenAmount();
    // A missing amount and one of zero or less end the same way: a toast, with no event recorded
    // and no payment started.
    if (!amount || *amount <= 0) {
        QBToast::showText(localized("请输入正确金额 "));
        return;
    }
    if (payType == MVPayTypeAlipay)
        MVAnalyticsHelper::studentEvent(kPageEvent, "s_tag_点击支付宝充值");
    else if (payType == MVPayTypeWeChat)
        MVAnalyticsHelper::studentEvent(kPageEvent, "s_tag_点击微信充值");
    else if (payType == MVPayTypePayPal)
        MVAnalyticsHelper::studentEvent(kPageEvent, "s_tag_点击Paypal充值");
    QBHub::showHubOnWindow();
    // The callbacks hold the screen until the confirmation has ended, even when the user has left it.
    auto self = sharedFrom(this);
    // The HUD shown above is taken down by the first callback, not by the two that follow it. An
    // order id leads on to confirm, while an error ends the attempt here with the screen still
    // open.
    MVPayHelper::startRechargeWithAmount(
        *amount, payType, [] { QBHub::hideHud(); },
        [self, payType](int64_t orderId) { self->confirm(orderId, payType); },
        [](const QBError& error) {
            const std::optional<std::string> message = error.errMessage;
            // A cancelled payment says nothing.
            if (message && !message->empty())
                QBToast::showText(*message);
        });
}

// Asks whether the order was paid, under a HUD of its own. An answer of either kind goes to
// finish, which hides the HUD once the balance refresh has ended. A failed request goes to the
// shared failure handler, so finish does not run and the delegate is not told.
void MVRechargeController::confirm(int64_t orderId, int64_t payType) {
    QBHub::showHubOnWindow();
    auto self = sharedFrom(this);
    MVPayHelper::checkRechargeWithOrderId(
        orderId, payType,
        [self, payType](bool done, const std::optional<std::string>& message) { self->finish(done, message, payType); },
        MVRequestWithHud::failure());
}

void MVRechargeController::finish(bool done, const std::optional<std::string>& message, int64_t payType) {
    auto self = sharedFrom(this);
    // The closure copies the message, because the parameter is a reference and the refresh may end
    // after this method has returned. The captured pointer keeps the screen alive until then.
    auto end = [self, done, message, payType] {
        QBHub::hideHud();
        if (auto delegate = self->delegate())
            delegate->rechargeSuccess();
        self->close(done, payType);
        QBToast::showText(done ? localized("充值成功") : message.value_or(""));
    };
    auto profile = MVStudentProfileManager::sharedManager();
    // With no profile there is no refresh to wait for, so the ending runs directly; otherwise the
    // HUD would stay up.
    if (!profile) {
        end();
        return;
    }
    // Whichever way the refresh ends, the ending goes on.
    profile->uploadBalanceWithSuccess(end, [end](const QBError&) { end(); });
}

// An unpaid PayPal order leaves the screen open for another try. With the other pay types the
// screen closes whether or not the order was paid.
void MVRechargeController::close(bool done, int64_t payType) {
    if (!done && payType == MVPayTypePayPal)
        return;
    auto navigation = navigationController();
    if (!navigation)
        return;
    const auto& screens = navigation->viewControllers();
    // Being first in the navigation controller means the screen was presented with it. There is
    // nothing beneath to pop to, so the whole presentation is dismissed.
    if (!screens.empty() && screens.front().get() == this) {
        dismissSelf();
        return;
    }
    // Only this screen goes: never whatever the user has opened over it since.
    if (navigation->topViewController().get() == this)
        popSelf();
}

void MVRechargeController::onAdsJoin() {
    auto action = topUpConfigModel_ ? topUpConfigModel_->activityAction() : nullptr;
    // The model may hold no activity, or one whose action cannot run. The tap then does nothing,
    // and no event is recorded for it.
    if (!action || !action->canAction())
        return;
    action->onAction();
    MVAnalyticsHelper::studentEvent(kPageEvent, "s_tag_点击[加群报名]");
}
