/*
 * Builds the pop-up's card in code, registers it as a nib and connects it to the class by outlet
 * and action names. Amounts are kept in cents from the configuration to the send block and become
 * yuan only in the label. setMoneyLabelText is the centre: it draws an amount, stores it in
 * amount_ and sets the label and buttons to match, so what is shown is what onSend hands over. The
 * random source and engine are unlocked statics, which is why the methods check for the main loop.
 */
#include "LiveUI/MVLiveRewardView.h"
#include "LiveUI/MVLiveLayout.h"
#include "LiveUI/MVLiveStyle.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "ui/Font.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

using A = ui::LayoutAttribute;
using MVLiveLayout::pin;

constexpr ui::Color kPacketRed = MVLiveStyle::kRewardPacket;
constexpr ui::Color kPacketGold = MVLiveStyle::kRewardGold;

// Built on first use and empty by default; pickIndex reads an empty source as a request for
// systemRandom.
MVLiveRewardView::RandomSource& randomSource() {
    static MVLiveRewardView::RandomSource source;
    return source;
}

// Seeded once per process; later calls continue the same sequence.
uint64_t systemRandom() {
    static std::mt19937_64 engine{std::random_device{}()};
    return engine();
}

// A uniformly chosen index below count, without the modulo's bias.
size_t pickIndex(size_t count) {
    const auto& source = randomSource();
    // The count must be above zero, since it is the divisor below; getRandomMoney returns early on
    // an empty list for this reason.
    const uint64_t bound = count;
    // The limit is a multiple of the count, so each index owns equally many words below it. On a
    // scale ending at 255 with 10 amounts, 255 % 10 is 5 and the limit 250: words 250 to 255 are
    // drawn again, and each index keeps 25 words.
    const uint64_t limit = std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % bound;
    for (;;) {
        const uint64_t word = source ? source() : systemRandom();
        if (word < limit)
            return static_cast<size_t>(word % bound);
    }
}

// Takes an amount as a number or as text; the sign is not judged here, so "-5" parses and is
// dropped later by liveRewards.
std::optional<int64_t> amountOf(const nlohmann::json& entry) {
    if (entry.is_string()) {
        const auto& text = entry.get_ref<const std::string&>();
        int64_t value = 0;
        const char* end = text.data() + text.size();
        auto [at, error] = std::from_chars(text.data(), end, value);
        // The error covers text without leading digits and values too large for 64 bits; the end
        // check rejects leftovers, so "100" passes while "1.5" and "100x" do not.
        if (error != std::errc() || at != end)
            return std::nullopt;
        return value;
    }
    return int64Value(entry);
}

// Fixes only the sides, 20 points in from the card, and lets the text wrap over any number of
// lines. The caller must pin the label vertically.
std::shared_ptr<ui::Label> centredLabel(const std::shared_ptr<ui::View>& card, double size, ui::Color color) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(ui::Font::systemFontOfSize(size));
    label->setTextColor(color);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    card->addSubview(label);
    pin(label, A::Left, card, A::Left, 20);
    pin(label, A::Right, card, A::Right, -20);
    return label;
}

// The views form one unbroken chain of constraints from the card's top to its bottom, which lets
// the height follow the text. The fixed parts add up to 44 + 24 + 8 + 30 + 20 + 44 + 28 = 198
// points, and the two labels add theirs. The 300 is only the starting height.
std::vector<ui::ViewRef> buildRewardLayout(ui::NibContext& context) {
    auto card = ui::View::create(ui::Rect{0, 0, MVLiveRewardView::kContentWidth, 300});
    card->setBackgroundColor(kPacketRed);
    auto exit = ui::View::create<ui::Button>();
    exit->setImage(QBSkin::sharedManager()->imageForKey("nav_button_dismiss"), ui::ControlStateNormal);
    exit->setTintColor(kPacketGold);
    exit->setTranslatesAutoresizingMaskIntoConstraints(false);
    card->addSubview(exit);
    pin(exit, A::Top, card, A::Top);
    pin(exit, A::Right, card, A::Right);
    ui::anchor(exit, A::Width).equalToConstant(44)->setActive(true);
    ui::anchor(exit, A::Height).equalToConstant(44)->setActive(true);
    auto title = centredLabel(card, 17, kPacketGold);
    pin(title, A::Top, card, A::Top, 44);
    auto money = centredLabel(card, 36, ui::Color::whiteColor());
    // Replaces the regular weight that centredLabel has just set.
    money->setFont(ui::Font::boldSystemFontOfSize(36));
    pin(money, A::Top, title, A::Bottom, 24);
    auto update = ui::View::create<ui::Button>();
    update->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
    update->setTitleColor(kPacketGold, ui::ControlStateNormal);
    update->setTranslatesAutoresizingMaskIntoConstraints(false);
    card->addSubview(update);
    pin(update, A::Top, money, A::Bottom, 8);
    pin(update, A::CenterX, card, A::CenterX);
    ui::anchor(update, A::Height).equalToConstant(30)->setActive(true);
    auto send = ui::View::create<ui::Button>();
    send->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(17));
    send->setTitleColor(kPacketRed, ui::ControlStateNormal);
    send->setBackgroundColor(kPacketGold);
    // Half of the button's height of 44, which makes its ends fully round; change both together.
    send->layer().setCornerRadius(22);
    send->setTranslatesAutoresizingMaskIntoConstraints(false);
    card->addSubview(send);
    pin(send, A::Top, update, A::Bottom, 20);
    pin(send, A::Left, card, A::Left, 40);
    pin(send, A::Right, card, A::Right, -40);
    // Closes the vertical chain; without it the content would not determine the card's height.
    pin(send, A::Bottom, card, A::Bottom, -28);
    ui::anchor(send, A::Height).equalToConstant(44)->setActive(true);
    // These outlet and action names must match those bound in the constructor letter for letter.
    context.connectOutlet("titleLabel", title);
    context.connectOutlet("moneyLabel", money);
    context.connectOutlet("bnUpdate", update);
    context.connectOutlet("bnSend", send);
    context.connectAction(*update, ui::ControlEventTouchUpInside, "onUpdate:");
    context.connectAction(*send, ui::ControlEventTouchUpInside, "onSend:");
    context.connectAction(*exit, ui::ControlEventTouchUpInside, "onExit:");
    return {card};
}

} // namespace

void MVLiveRewardView::registerNib() {
    // Each construction calls this, but a layout already registered under the name is kept.
    if (!ui::Nib::hasNib(kClassName))
        MVNib::registerNib(kClassName, buildRewardLayout);
}

std::vector<int64_t> MVLiveRewardView::liveRewards() {
    MV_CHECK_MAIN_LOOP();
    std::vector<int64_t> amounts;
    auto config = MVAppConfigManager::sharedManager();
    if (!config)
        return amounts;
    const auto entries = config->liveRewards();
    if (!entries.is_array())
        return amounts;
    // Dropping zero and negative amounts lets 0 mean "nothing configured" elsewhere. A list of
    // 100, "250", "x" and 0 gives 100 and 250.
    for (const auto& entry : entries)
        if (auto amount = amountOf(entry); amount && *amount > 0)
            amounts.push_back(*amount);
    return amounts;
}

void MVLiveRewardView::setRandomSource(RandomSource source) {
    MV_CHECK_MAIN_LOOP();
    randomSource() = std::move(source);
}

// Order matters: outlets and actions are bound and the layout registered before the nib loads,
// because loading makes the connections.
MVLiveRewardView::MVLiveRewardView() {
    bindOutlet("titleLabel", titleLabel_);
    bindOutlet("moneyLabel", moneyLabel_);
    bindOutlet("bnUpdate", bnUpdate_);
    bindOutlet("bnSend", bnSend_);
    bindAction("onUpdate:", [this](ui::Control&) { onUpdate(); });
    bindAction("onSend:", [this](ui::Control&) { onSend(); });
    bindAction("onExit:", [this](ui::Control&) { onExit(); });
    registerNib();
    loadPopViewNibNamed(kClassName);
    if (titleLabel_)
        titleLabel_->setText(platform::localized("发送红包，答谢老师"));
    setMoneyLabelText();
    if (bnUpdate_)
        bnUpdate_->setTitle(platform::localized("切换金额"), ui::ControlStateNormal);
    if (bnSend_)
        bnSend_->setTitle(platform::localized("发送"), ui::ControlStateNormal);
    // Measured after the texts are set, since wrapped labels decide the height.
    heightToFitWithWidth(kContentWidth);
    setDismissesOnBackdropTap(false);
    // Both events are sent when the view is made, not when show() runs.
    MVAnalyticsHelper::studentEvent("s_live_room_page", "s_tag_打赏弹窗弹出");
    MVAnalyticsHelper::teacherEvent("t_live_room_page", "t_tag_打赏弹窗弹出");
}

int64_t MVLiveRewardView::getRandomMoney() const {
    MV_CHECK_MAIN_LOOP();
    // The configuration is read again for each draw, so a changed list takes effect at the next
    // one.
    const auto amounts = liveRewards();
    if (amounts.empty())
        return 0;
    return amounts[pickIndex(amounts.size())];
}

void MVLiveRewardView::setMoneyLabelText() {
    MV_CHECK_MAIN_LOOP();
    amount_ = getRandomMoney();
    // Nothing configured: nothing to show and nothing to send.
    const bool any = amount_ > 0;
    if (moneyLabel_) {
        char text[64] = "";
        // An amount of 1250 reads "¥ 12.50"; with no amount the label stays empty.
        if (any)
            std::snprintf(text, sizeof text, "¥ %.2f", static_cast<double>(amount_) / 100);
        moneyLabel_->setText(text);
    }
    if (bnSend_)
        bnSend_->setEnabled(any);
    if (bnUpdate_)
        bnUpdate_->setEnabled(any);
}

void MVLiveRewardView::onUpdate() {
    MV_CHECK_MAIN_LOOP();
    // The new draw does not exclude the current amount, so the same one can come up again, and
    // with a single configured amount it always does.
    setMoneyLabelText();
    MVAnalyticsHelper::studentEvent("s_live_room_page", "s_tag_点击“切换金额”");
    MVAnalyticsHelper::teacherEvent("t_live_room_page", "t_tag_点击“切换金额”");
}

void MVLiveRewardView::onSend() {
    MV_CHECK_MAIN_LOOP();
    // The block runs before the pop-up hides. Without a block or an amount, the button still
    // closes the pop-up.
    if (liveRewardBlock_ && amount_ > 0)
        liveRewardBlock_(amount_);
    hide();
}

void MVLiveRewardView::onExit() {
    MV_CHECK_MAIN_LOOP();
    hide();
}

void MVLiveRewardView::show() {
    MV_CHECK_MAIN_LOOP();
    QBPopView::show();
    // The content keeps its own frame when the window resizes; layoutSubviews centres it.
    if (auto content = popView())
        content->setAutoresizingMask(ui::AutoresizingNone);
}

void MVLiveRewardView::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    // The base layout runs first, so that the centring below has the last word on the position.
    QBPopView::layoutSubviews();
    auto content = popView();
    auto parent = content ? content->superview() : nullptr;
    if (!parent || !isCentered())
        return;
    const auto bounds = parent->bounds();
    // The centre is in the parent's coordinates, so the bounds' origin is added: a 320 by 568
    // parent at origin zero gives (160, 284).
    content->setCenter({bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2});
}
