/*
 * Covers a live's room with a dimmed sheet that asks the viewer to pay in order to go on watching.
 * The buy button leads to a confirmation alert, and confirming it starts the purchase. The outcome
 * comes back through one of two callbacks, and success is passed to the delegate and then posted
 * as a notification. The sheet does not remove itself: paying and cancelling are both reported to
 * the delegate.
 */
#include "LiveUI/MVLiveViewerPayTipViewController.h"

#include "LiveUI/MVLiveDetailRules.h"
#include "LiveUI/MVLiveLayout.h"
#include "LiveUI/MVLiveStyle.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Base/MVUtils.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"

namespace {

using A = ui::LayoutAttribute;
using MVLiveLayout::pin;

// Sends the event under both the student and the teacher names, without checking which role the
// viewer has. A tag goes out as "s_tag_" and "t_tag_" followed by its text.
void payEvent(const std::string& tag) {
    MVAnalyticsHelper::studentEvent("s_live_room_page", "s_tag_" + tag);
    MVAnalyticsHelper::teacherEvent("t_live_room_page", "t_tag_" + tag);
}

} // namespace

// The fields are filled before the view loads, because buildUI reads the price from the live. The
// delegate is held weakly, so its owner has to keep it alive.
std::shared_ptr<MVSpectatorPayLiveTipViewController> MVSpectatorPayLiveTipViewController::initWithDelegate(
    const std::weak_ptr<MVSpectatorPayLiveTipViewControllerDelegate>& delegate,
    const std::shared_ptr<MVLiveModel>& live, int64_t referId) {
    auto sheet = std::make_shared<MVSpectatorPayLiveTipViewController>();
    sheet->delegate_ = delegate;
    sheet->live_ = live;
    sheet->referId_ = referId;
    return sheet;
}

void MVSpectatorPayLiveTipViewController::viewDidLoad() {
    MVViewController::viewDidLoad();
    // Has to run before buildUI, which sets texts on the label and button made here.
    buildViews();
    buildUI();
}

// The base method is deliberately not called, so nothing it does on appearing touches the bar that
// buildUI made clear.
void MVSpectatorPayLiveTipViewController::viewWillAppear(bool /*animated*/) {}

void MVSpectatorPayLiveTipViewController::buildViews() {
    const auto root = view();
    textLabel_ = ui::View::create<ui::Label>();
    textLabel_->setFont(ui::Font::systemFontOfSize(16));
    textLabel_->setTextColor(ui::Color::whiteColor());
    textLabel_->setTextAlignment(ui::TextAlignment::Center);
    textLabel_->setNumberOfLines(0);
    textLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(textLabel_);
    pin(textLabel_, A::Left, root, A::Left, 30);
    pin(textLabel_, A::Right, root, A::Right, -30);
    // The label's middle sits 40 points above the sheet's. The button hangs from the label's
    // bottom, so a text of more lines pushes it down.
    pin(textLabel_, A::CenterY, root, A::CenterY, -40);

    bnBuy_ = ui::View::create<ui::Button>();
    bnBuy_->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
    bnBuy_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bnBuy_->setBackgroundColor(MVPalette::kOrange);
    // Half the button's height of 40, which makes its ends round.
    bnBuy_->layer().setCornerRadius(20);
    bnBuy_->setClipsToBounds(true);
    bnBuy_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(bnBuy_);
    pin(bnBuy_, A::Top, textLabel_, A::Bottom, 24);
    pin(bnBuy_, A::CenterX, root, A::CenterX);
    ui::anchor(bnBuy_, A::Width).equalToConstant(200)->setActive(true);
    ui::anchor(bnBuy_, A::Height).equalToConstant(40)->setActive(true);
    // The button belongs to this controller's view, so a strong capture would keep the controller
    // alive in a cycle.
    auto weak = weakFrom(this);
    bnBuy_->addAction(
        [weak](auto&&...) {
            if (auto self = weak.lock())
                self->onBuy();
        },
        ui::ControlEventTouchUpInside);
}

void MVSpectatorPayLiveTipViewController::buildUI() {
    view()->setBackgroundColor(MVLiveStyle::kPaySheetDimming);
    auto bar = UIViewControllerCustomNavigationBar::qb_navigationBar(*this);
    // Without a background image, tint or shadow the bar lets the dimmed room show through,
    // leaving the dismiss button in view.
    bar->setBackgroundImage(nullptr);
    bar->setBarTintColor(ui::Color::clearColor());
    bar->setShadowImage(nullptr);
    bar->setTranslucent(true);
    auto weak = weakFrom(this);
    UIViewControllerCustomNavigationBar::setLeftBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("nav_button_dismiss_white"),
        platform::weakCall(weak, &MVSpectatorPayLiveTipViewController::onCancel));
    // A missing live shows a price of 0, and tapping the button then goes no further than the
    // analytics event.
    const int64_t price = live_ ? live_->price : 0;
    bnBuy_->setTitle(MVLiveLayout::format("付￥%@继续观看", {MVUtils::priceStringWithCent(price)}),
                     ui::ControlStateNormal);
    textLabel_->setText(platform::localized("试看结束，付费后继续观看"));
}

// The tap is counted before anything else is checked. Nothing is bought here: the purchase starts
// from the alert's confirm button.
void MVSpectatorPayLiveTipViewController::onBuy() {
    payEvent("点击付费继续观看");
    if (!live_)
        return;
    auto weak = weakFrom(this);
    MVAlertViewHelper::alertViewWithTitle(platform::localized("直播付费"),
                                          MVLiveLayout::format("系统将从您的禾鸥余额中扣除￥%@购买直播课，确认支付？",
                                                               {MVUtils::priceStringWithCent(live_->price)}),
                                          platform::localized("取消"), platform::localized("确认支付"), {},
                                          platform::weakCall(weak, &MVSpectatorPayLiveTipViewController::buy));
}

void MVSpectatorPayLiveTipViewController::buy() {
    // One purchase at a time: a second confirmation while the first is on its way would charge twice.
    if (buying_ || !live_)
        return;
    QBHub::showHubOnWindow();
    auto weak = weakFrom(this);
    // The request is kept in buying_, which doubles as the busy flag. Both callbacks have to reset
    // it, or later attempts would be turned away.
    buying_ = MVLiveModel::buyLiveWithLiveId(
        live_->liveId, referId_,
        [weak](bool, const std::string&, const std::string&) {
            // The indicator covers the window, not this sheet, so it is hidden even if the sheet
            // has gone.
            QBHub::hideHud();
            auto self = weak.lock();
            if (!self)
                return;
            self->buying_.reset();
            QBToast::showText(platform::localized("付费成功"));
            // The delegate hears first, then the notification's observers. The local strong
            // pointer keeps the sheet alive if the delegate lets go of it during the call.
            if (auto delegate = self->delegate_.lock())
                delegate->paySuccessWithViewController(*self);
            platform::NotificationCenter::defaultCenter().post(MVLiveDetailRules::kGlobalNotificationBuyLiveSuccess);
            payEvent("付费成功");
        },
        [weak](const QBError& error) {
            QBHub::hideHud();
            // Lets the viewer try again after a failure. The message below is shown whether or not
            // the sheet still exists, with a separate alert when the balance is too low.
            if (auto self = weak.lock())
                self->buying_.reset();
            if (MVLiveModel::isBalanceTooLow(error))
                MVPageJumpHelper::showNoEnoughMoneyAlert();
            else
                QBToast::showText(error.errMessage.value_or(""));
        });
}

// With the delegate gone a tap on the dismiss button does nothing.
void MVSpectatorPayLiveTipViewController::onCancel() {
    if (auto delegate = delegate_.lock())
        delegate->cancelWithViewController(*this);
}

void MVSpectatorPayLiveTipViewController::addViewControllerToParentViewController(
    const std::shared_ptr<ui::ViewController>& parent, const std::shared_ptr<ui::View>& superview) {
    if (!parent || !superview)
        return;
    parent->addChildViewController(sharedFrom(this));
    // Added as the topmost subview, so the sheet lies over what the superview already holds. A
    // missing parent or superview leaves everything as it was.
    superview->addSubview(view());
    MVLiveLayout::pinEdges(view(), superview);
}
