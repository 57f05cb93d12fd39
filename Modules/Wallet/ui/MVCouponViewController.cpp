/*
 * Shows one text field and one button for redeeming a coupon code. The views are created in
 * viewDidLoad, placed in viewDidLayoutSubviews, and the field takes the focus once the screen has
 * appeared. onOk sends the code through MVRequestWithHud and closes the screen on success if it is
 * still on top.
 */
#include "WalletUI/MVCouponViewController.h"

#include "Wallet/MVCouponRequest.h"

#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"

namespace {

using platform::localized;

constexpr double kCouponMargin = 15;
constexpr double kCouponFieldHeight = 44;
constexpr double kCouponButtonHeight = 44;

} // namespace

void MVCouponViewController::viewDidLoad() {
    MVViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("使用优惠码"));
    view()->setBackgroundColor(ui::Color::whiteColor());

    // Created without a frame, like the button below; viewDidLayoutSubviews places both.
    textField_ = ui::View::create<MVDefaultTextField>();
    textField_->setPlaceholder(localized("输入优惠码"));
    textField_->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(shared_from_this()));
    textField_->setBorderStyle(ui::TextBorderStyle::None);
    textField_->layer().setBorderWidth(0.5);
    textField_->layer().setBorderColor(MVPalette::kFieldBorder);
    textField_->layer().setCornerRadius(4);
    view()->addSubview(textField_);

    bnOk_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    bnOk_->setTitle(localized("确定"), ui::ControlStateNormal);
    bnOk_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bnOk_->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(16));
    bnOk_->setBackgroundColor(MVPalette::kGreen);
    bnOk_->layer().setCornerRadius(4);
    bnOk_->addAction(platform::weakCall(weakFrom(this), [](MVCouponViewController& self, ui::Control& sender,
                                                           const ui::Event*) { self.onOk(sender); }),
                     ui::ControlEventTouchUpInside);
    view()->addSubview(bnOk_);
}

// Runs again whenever the view's size changes, so the widths follow it. In a view 375 wide both
// are 375 - 2 * 15 = 345 wide, and the button starts 44 + 20 = 64 below the top of the field.
void MVCouponViewController::viewDidLayoutSubviews() {
    MVViewController::viewDidLayoutSubviews();
    const double width = view()->bounds().size.width - 2 * kCouponMargin;
    const double top = UIViewControllerCustomNavigationBar::kBarHeight + 20;
    textField_->setFrame({kCouponMargin, top, width, kCouponFieldHeight});
    bnOk_->setFrame({kCouponMargin, top + kCouponFieldHeight + 20, width, kCouponButtonHeight});
}

// Brings up the keyboard as soon as the screen is visible, and again each time it comes back into
// view.
void MVCouponViewController::viewDidAppear(bool animated) {
    MVViewController::viewDidAppear(animated);
    textField_->becomeFirstResponder();
}

void MVCouponViewController::onOk(ui::Control&) {
    // Sent as typed: a code of blanks is the service's to judge.
    const std::string code = textField_->text();
    // Returns before endEditing, so an empty field keeps the focus and the user can type at once.
    if (code.empty()) {
        QBToast::showText(localized("输入优惠码"));
        return;
    }
    view()->endEditing(true);
    auto weak = weakFrom(this);
    // This lambda captures the local code by reference, so it may run only while onOk is still
    // running. The success callback runs later and therefore holds just a weak pointer.
    MVRequestWithHud::run([&](auto done, auto failed) { MVSpecialOfferRequest::userCoupon(code, done, failed); },
                          [weak] {
                              auto self = weak.lock();
                              if (!self)
                                  return;
                              auto navigation = self->navigationController();
                              // The user may have gone back or opened another screen during the
                              // request; then there is nothing to pop.
                              if (navigation && navigation->topViewController().get() == self.get())
                                  self->popSelf();
                          });
}
