#include "CallUI/MVBalanceView.h"

#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

#include "platform/Localized.h"
#include "ui/Font.h"
#include "ui/Nib.h"

#include <cmath>
#include <cstdio>
#include <vector>

using platform::localized;

namespace {

std::shared_ptr<ui::Label> balanceViewLabel(const ui::Rect& frame, double size, const ui::Color& color) {
    auto label = ui::View::create<ui::Label>(frame);
    label->setFont(ui::Font::systemFontOfSize(size));
    label->setTextColor(color);
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

// Two columns: the balance on the left, the minutes on the right, each a grey caption over a large figure.
std::vector<std::shared_ptr<ui::View>> buildBalanceLayout(ui::NibContext& context) {
    const double width = MVBalanceView::kWidth;
    auto card = ui::View::create(ui::Rect{0, 0, width, MVBalanceView::kHeight});
    card->setBackgroundColor(ui::Color::whiteColor());
    const double half = width / 2;
    auto balanceTip = balanceViewLabel({0, 30, half, 20}, 14, MVPalette::kHintGray);
    auto balance = balanceViewLabel({0, 60, half, 30}, 22, MVPalette::kTextBody);
    auto leftTip = balanceViewLabel({half, 30, half, 20}, 14, MVPalette::kHintGray);
    auto left = balanceViewLabel({half, 60, half, 30}, 22, MVPalette::kGreen);
    auto line = ui::View::create(ui::Rect{half, 30, 0.5, 60});
    line->setBackgroundColor(MVPalette::kSeparator);
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>{balanceTip, balance, leftTip, left, line})
        card->addSubview(view);
    context.connectOutlet("balanceTipLabel", balanceTip);
    context.connectOutlet("balanceLabel", balance);
    context.connectOutlet("leftTimeTipLabel", leftTip);
    context.connectOutlet("leftTimeLabel", left);
    return {card};
}

} // namespace

MVBalanceView::MVBalanceView() {
    bindOutlet("balanceTipLabel", balanceTipLabel_);
    bindOutlet("balanceLabel", balanceLabel_);
    bindOutlet("leftTimeTipLabel", leftTimeTipLabel_);
    bindOutlet("leftTimeLabel", leftTimeLabel_);
    if (!ui::Nib::hasNib(kNibName))
        MVNib::registerNib(kNibName, buildBalanceLayout);
    loadPopViewNibNamedPopViewHeightPopViewWidth(kNibName, kHeight, kWidth);
    if (balanceTipLabel_)
        balanceTipLabel_->setText(localized("钱包余额"));
    if (leftTimeTipLabel_)
        leftTimeTipLabel_->setText(localized("剩余时长"));
}

std::optional<long long> MVBalanceView::minutesFor(double balance, double price) {
    if (!(price > 0))
        return std::nullopt;
    const double minutes = std::round(balance / price);
    // llround of a figure beyond its range is undefined: such a balance has no countable minutes either.
    if (!std::isfinite(minutes) || std::fabs(minutes) > 1e15)
        return std::nullopt;
    return static_cast<long long>(minutes);
}

void MVBalanceView::setBalance(double balance, double price) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", balance);
    std::string format = localized("%.2f元");
    if (auto at = format.find("%.2f"); at != std::string::npos)
        format.replace(at, 4, text);
    if (balanceLabel_)
        balanceLabel_->setText(format);
    const auto minutes = minutesFor(balance, price);
    if (leftTimeLabel_)
        leftTimeLabel_->setText(
            platform::fillPlaceholders(localized("%@分钟"), {minutes ? std::to_string(*minutes) : std::string("--")}));
}

void MVBalanceView::show() {
    QBPopView::show();
    setAutoresizingMask(0);
}

void MVBalanceView::layoutSubviews() {
    QBPopView::layoutSubviews();
    if (auto content = popView(); content && content->superview()) {
        const auto bounds = content->superview()->bounds();
        content->setCenter({bounds.size.width / 2, bounds.size.height / 2});
    }
}
