/*
 * Connects QBNotice to the application's own views by handing it four callbacks, for the toast,
 * showing and hiding the spinner, and the alert. The lambdas capture nothing, so they depend on no
 * object that would have to outlive install.
 */
#include "Interface/Toast/MVNoticePresenter.h"

#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Toast/QBToast.h"

#include "Base/Services/QBNotice.h"

#include "platform/MainLoopChecker.h"

#include <utility>

void MVNoticePresenter::install() {
    MV_CHECK_MAIN_LOOP();
    QBNotice::install({.showText = [](const std::string& text) { QBToast::showText(text); },
                       .showSpinner = [] { QBHub::showHubOnWindow(); },
                       .hideSpinner = [] { QBHub::hideHud(); },
                       .showAlert =
                           [](const std::string& title, const std::string& text, const std::string& cancelTitle,
                              const std::string& confirmTitle, std::function<void()> onConfirm) {
                               // The confirm callback is this lambda's own by-value copy, so it
                               // can be moved on.
                               MVAlertViewHelper::alertViewWithTitle(title, text, cancelTitle, confirmTitle, nullptr,
                                                                     std::move(onConfirm));
                           }});
}
