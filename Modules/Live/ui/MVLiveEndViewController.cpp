/*
 * Shows the result of a finished broadcast as a column of centred texts with a link button below.
 * The factory stores three figures, and once the view loads, `buildViews` creates and chains the
 * controls and `buildUI` writes the texts into them. That order is required, because `buildUI`
 * dereferences the labels and the button. Nothing here refreshes the texts when a figure changes
 * later.
 */
#include "LiveUI/MVLiveEndViewController.h"
#include "LiveUI/MVLiveLayout.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Base/MVUtils.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "RoutingUI/MVWebPageJumpHelper.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"

#include <initializer_list>
#include <string>

namespace {

using A = ui::LayoutAttribute;
using MVLiveLayout::pin;

// Makes a wrapping label that spans the root's width less 20 on both sides. The vertical position
// is left to the caller, which has to pin the top.
std::shared_ptr<ui::Label> rowLabel(const std::shared_ptr<ui::View>& root, const ui::Font& font, ui::Color color) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The label must be in the root's tree before the pins below, since a constraint needs a
    // common ancestor of its two views.
    root->addSubview(label);
    pin(label, A::Left, root, A::Left, 20);
    // Negative because offsets grow to the right: in a root 320 wide the label runs from 20 to
    // 300.
    pin(label, A::Right, root, A::Right, -20);
    return label;
}

} // namespace

std::shared_ptr<MVLiveEndViewController>
MVLiveEndViewController::initWithInLiveUserCount(int64_t inLiveUserCount, int64_t inLiveRewardCount, int64_t price) {
    auto screen = std::make_shared<MVLiveEndViewController>();
    screen->inLiveUserCount_ = inLiveUserCount;
    screen->inLiveRewardCount_ = inLiveRewardCount;
    screen->price_ = price;
    return screen;
}

void MVLiveEndViewController::viewDidLoad() {
    MVViewController::viewDidLoad();
    buildViews();
    buildUI();
    MVAnalyticsHelper::teacherEvent("t_live_income_page", "t_tag_页面进入");
}

void MVLiveEndViewController::buildViews() {
    const auto root = view();
    numLabel_ = rowLabel(root, ui::Font::systemFontOfSize(14), MVPalette::kTextGray);
    // The bar height is added so that the gap of 40 counts from below the bar. The later rows hang
    // on the bottom of the one above, so a text that wraps pushes the rest down.
    pin(numLabel_, A::Top, root, A::Top, UIViewControllerCustomNavigationBar::kBarHeight + 40);
    incomeLabel_ = rowLabel(root, ui::Font::systemFontOfSize(16), MVPalette::kTextDark);
    pin(incomeLabel_, A::Top, numLabel_, A::Bottom, 40);
    priceLabel_ = rowLabel(root, ui::Font::boldSystemFontOfSize(40), MVPalette::kGreen);
    pin(priceLabel_, A::Top, incomeLabel_, A::Bottom, 10);
    tipLabel_ = rowLabel(root, ui::Font::systemFontOfSize(13), MVPalette::kTextGray);
    pin(tipLabel_, A::Top, priceLabel_, A::Bottom, 30);
    bnButton_ = ui::View::create<ui::Button>();
    bnButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
    bnButton_->setTitleColor(MVPalette::kGreen, ui::ControlStateNormal);
    bnButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(bnButton_);
    pin(bnButton_, A::Top, tipLabel_, A::Bottom, 16);
    // Centred with no side pins, so the width follows from the title.
    pin(bnButton_, A::CenterX, root, A::CenterX);
    ui::anchor(bnButton_, A::Height).equalToConstant(36)->setActive(true);
    // The screen owns the button and the button keeps its action. A strong capture would close
    // that loop and the screen would never be freed.
    auto weak = weakFrom(this);
    bnButton_->addAction(
        [weak](auto&&...) {
            if (auto self = weak.lock())
                self->onButton();
        },
        ui::ControlEventTouchUpInside);
}

void MVLiveEndViewController::buildUI() {
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(platform::localized("直播收入"));
    // Placeholders are filled in list order: 12 payers and 3 senders give 当前累积付费人数12，发红包人数3.
    // Swapping the two values would still compile.
    numLabel_->setText(MVLiveLayout::format("当前累积付费人数%@，发红包人数%@",
                                            {std::to_string(inLiveUserCount_), std::to_string(inLiveRewardCount_)}));
    incomeLabel_->setText(platform::localized("收入"));
    // `price_` goes in as cents, so 1250 means 12.5 yuan; dividing it beforehand would shrink the
    // amount a hundredfold.
    priceLabel_->setText(MVLiveLayout::format("￥%@", {MVUtils::priceStringWithCent(price_)}));
    tipLabel_->setText(platform::localized("直播收入将在24小时后到达您的禾鸥账户"));
    bnButton_->setTitle(platform::localized("直播收入规则 >"), ui::ControlStateNormal);
}

void MVLiveEndViewController::onButton() {
    MVWebPageJumpHelper::pushStaticWebPageWithType(kIncomeRulesPageType);
    // Shares its page name with the entry event in `viewDidLoad`; the tag tells the two apart.
    MVAnalyticsHelper::teacherEvent("t_live_income_page", "t_tag_点击“直播收入规则”");
}
