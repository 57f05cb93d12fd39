/*
 * Collects the reason for cancelling one booking and drives the request or requests that cancel
 * it. The button sends a first request with the trimmed reason; a consent error turns into a
 * yes/no alert, and a yes sends the second request. Both success paths meet in one method that
 * posts the notification, sets the success flag and leaves the screen. That flag is what lets
 * leaving skip the question about abandoning typed text. Request callbacks hold the screen weakly
 * and the booking strongly, so a cancel that finishes late is still announced.
 */
#include "BookingUI/MVCancelReserveController.h"

#include "Booking/MVReserveRequest.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Funtion/Kit/Categories/NSString+M80.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"

namespace {

using platform::localized;

constexpr double kFormMargin = 15;
constexpr double kReasonHeight = 150;
constexpr double kCancelButtonHeight = 44;

} // namespace

// A null booking is replaced by a newly created model, so later code can dereference reserve_
// without a check.
MVCancelReserveController::MVCancelReserveController(std::shared_ptr<MVReserveModel> reserve)
    : reserve_(reserve ? std::move(reserve) : MVReserveModel::create()) {}

void MVCancelReserveController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVAutoHideKeyboardViewController::viewDidLoad();
    buildUI();
}

void MVCancelReserveController::buildUI() {
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("填写取消原因"));
    view()->setBackgroundColor(ui::Color::whiteColor());
    textViewReason_ = ui::View::create<MVReserveTextView>();
    textViewReason_->setPlaceholder(localized("请填写取消原因···"));
    view()->addSubview(textViewReason_);
    bnCancelReserve_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    bnCancelReserve_->setBackgroundColor(MVPalette::kGreen);
    bnCancelReserve_->layer().setCornerRadius(4);
    bnCancelReserve_->setTitle(localized("取消预约"), ui::ControlStateNormal);
    bnCancelReserve_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bnCancelReserve_->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(16));
    // The button belongs to this screen, so its action holds the screen weakly; a strong hold
    // would keep both alive in a cycle.
    bnCancelReserve_->addAction(platform::weakCall(weakFrom(this), [](MVCancelReserveController& self, ui::Control&,
                                                                      const ui::Event*) { self.onCancelReserve(); }),
                                ui::ControlEventTouchUpInside);
    view()->addSubview(bnCancelReserve_);
}

void MVCancelReserveController::viewDidLayoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVAutoHideKeyboardViewController::viewDidLayoutSubviews();
    // A 320 wide view gives fields 290 wide. The button starts 185 below the bar: 15 margin, 150
    // reason box, 20 gap.
    const double width = view()->bounds().size.width - 2 * kFormMargin;
    const double top = UIViewControllerCustomNavigationBar::kBarHeight + kFormMargin;
    textViewReason_->setFrame({kFormMargin, top, width, kReasonHeight});
    bnCancelReserve_->setFrame({kFormMargin, top + kReasonHeight + 20, width, kCancelButtonHeight});
}

// Before viewDidLoad has built the text view this returns an empty string, which popSelf treats as
// nothing typed.
std::string MVCancelReserveController::getReason() const {
    MV_CHECK_MAIN_LOOP();
    return textViewReason_ ? NSStringM80::m80Trim(textViewReason_->text()) : std::string();
}

void MVCancelReserveController::onCancelReserve() {
    MV_CHECK_MAIN_LOOP();
    view()->endEditing(true);
    const std::string reason = getReason();
    // The reason is already trimmed here, so one made of spaces or line breaks alone is refused
    // and no request starts.
    if (reason.empty()) {
        QBToast::showText(localized("请填写取消原因···"));
        return;
    }
    QBHub::showHubOnWindow();
    auto weak = weakFrom(this);
    auto reserve = reserve_;
    MVReserveRequest::tryUnSubscribeWithReserve(
        *reserve_, reason,
        [weak, reserve] {
            if (auto self = weak.lock()) {
                self->cancelReserveSucceeded(kTagCancelledAtOnce);
                return;
            }
            // The booking is gone whether or not this form is still there to say so.
            QBHub::hideHud();
            platform::NotificationCenter::defaultCenter().post(kNotificationCancelReserve, nullptr,
                                                               {{"reserve", reserve}});
        },
        [weak](const QBError& error) {
            QBHub::hideHud();
            auto self = weak.lock();
            const auto message = error.errMessage.value_or("");
            // The hud is down before this choice, so the consent alert isn't covered by it. If the
            // screen is gone there is nobody to ask, and the service's message is shown as a toast
            // instead.
            if (self && MVReserveRequest::isConsentNeeded(error))
                self->askForConsent(message);
            else
                QBToast::showText(message);
        });
}

// Answering no has no handler, so the booking and the typed reason stay as they are.
void MVCancelReserveController::askForConsent(const std::string& question) {
    auto weak = weakFrom(this);
    MVAlertViewHelper::alertViewWithTitle(localized("取消预约"), question, localized("否"), localized("是"), nullptr,
                                          platform::weakCall(weak, &MVCancelReserveController::unsubscribe));
}

// Runs only from the yes of the consent alert. The reason is read again from the text view rather
// than carried over from the first request.
void MVCancelReserveController::unsubscribe() {
    QBHub::showHubOnWindow();
    auto weak = weakFrom(this);
    auto reserve = reserve_;
    MVReserveRequest::unSubscribeWithReserve(
        *reserve_, getReason(),
        [weak, reserve] {
            if (auto self = weak.lock()) {
                self->cancelReserveSucceeded(kTagCancelledAfterConsent);
                return;
            }
            QBHub::hideHud();
            platform::NotificationCenter::defaultCenter().post(kNotificationCancelReserve, nullptr,
                                                               {{"reserve", reserve}});
        },
        MVRequestWithHud::failure());
}

void MVCancelReserveController::cancelReserveSucceeded(const char* tag) {
    platform::NotificationCenter::defaultCenter().post(kNotificationCancelReserve, nullptr, {{"reserve", reserve_}});
    // Must be set before popSelf below. The reason is still in the text view, so without the flag
    // popSelf would ask whether to abandon a cancel that has already succeeded.
    isCancelReserveSuccess_ = true;
    QBHub::hideHud();
    QBToast::showText(localized("取消预约成功"));
    popSelf();
    MVAnalyticsHelper::studentEvent(kEvent, tag);
}

void MVCancelReserveController::popSelf() {
    MV_CHECK_MAIN_LOOP();
    // The block is moved out of the member before it is called, so a second popSelf, even one made
    // from inside the block, finds it empty.
    if (isCancelReserveSuccess_) {
        // Once: the host changes its display for this cancel only one time.
        if (auto block = std::exchange(cancelReserveSuccessBlock_, nullptr))
            block();
        MVAutoHideKeyboardViewController::popSelf();
        return;
    }
    if (getReason().empty()) {
        MVAutoHideKeyboardViewController::popSelf();
        return;
    }
    // The yes handler calls the base version directly; going through this override would find the
    // same text and ask again.
    auto weak = weakFrom(this);
    MVAlertViewHelper::alertViewWithTitle(localized("是否放弃取消预约？"), "", localized("否"), localized("是"),
                                          nullptr, [weak] {
                                              if (auto self = weak.lock())
                                                  self->MVAutoHideKeyboardViewController::popSelf();
                                          });
}
