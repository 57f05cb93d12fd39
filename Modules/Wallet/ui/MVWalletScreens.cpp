/*
 * Connects the wallet to the rest of the application by handing callbacks to other modules. The
 * application delegate gets the start-up step and the payment address handler, the payment helper
 * gets a way to show its approval page, the two profile managers get their balance requests, and
 * the screen registry gets the makers of the wallet's screens. The launch calls
 * registerWalletScreens before it creates the delegate, so these hooks are in place when the
 * delegate finishes launching.
 */
#include "WalletUI/MVWalletScreens.h"
#include "WalletUI/MVWalletMoreScreens.h"

#include "WalletUI/MVMyWalletController.h"
#include "WalletUI/MVRechargeController.h"

#include "Wallet/MVPayHelper.h"
#include "Wallet/MVTransactionRequest.h"

#include "Main/AppDelegate.h"
#include "People/MVStudentProfileManager.h"
#include "People/MVTeacherProfileManager.h"
#include "RoutingUI/MVWebViewController.h"

#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

#include <memory>
#include <string>

namespace {

// Returns false when there is no controller to present over; closed is then dropped without being
// called, so the caller has to end the payment itself. True means only that the page was
// presented, not that anything was approved.
bool presentApprovalPage(const std::string& url, const std::string& title, std::function<void()> closed) {
    auto top = QBViewControllerUtils::topViewController();
    if (!top)
        return false;
    auto page = std::make_shared<MVWebViewController>(url, title);
    auto navigation = std::make_shared<MVNavigationController>(page);
    // Runs when the navigation controller goes, after the page was closed.
    navigation->setDismissBlock(std::move(closed));
    top->presentViewController(navigation, true);
    return true;
}

} // namespace

void registerWalletScreens() {
    registerWalletMoreScreens();
    AppDelegate::setStartUpAction("MVPayHelper", [] { MVPayHelper::registerApp(); });
    AppDelegate::setPaymentOpenURLHandler([](const std::string& url) { return MVPayHelper::handleOpenURL(url); });
    MVPayHelper::setApprovalPagePresenter(presentApprovalPage);

    MVStudentProfileManager::setBalanceRequest([](std::function<void(double balance)> success, MVErrorFailure failure) {
        // The failure callback may be empty, and calling an empty function would throw, so it is
        // tested first; success is passed on untested.
        MVTransactionRequest::getStudentBalanceWithSuccess(std::move(success), [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
    });
    MVTeacherProfileManager::setBalanceRequest([](auto success, MVErrorFailure failure) {
        // A teacher's balance arrives with two optional tips and the withdrawal account; all four
        // values go on in the same order, and either callback may be empty.
        MVTransactionRequest::getTeacherBalanceWithSuccess(
            [success](const std::optional<std::string>& withdrawTip, const std::optional<std::string>& salaryTip,
                      const std::shared_ptr<MVWithdrawAccountModel>& account, double balance) {
                if (success)
                    success(withdrawTip, salaryTip, account, balance);
            },
            [failure](const QBError& error) {
                if (failure)
                    failure(error);
            });
    });

    MVScreenRegistry::registerScreen("MVMyWalletController", [](const nlohmann::json&) {
        auto wallet = std::make_shared<MVMyWalletController>();
        wallet->setHidesBottomBarWhenPushed(true);
        return wallet;
    });
    // Every low-balance road presents it in a navigation controller of its own, with the dismiss button.
    MVScreenRegistry::registerScreen("MVRechargeController", [](const nlohmann::json& arguments) {
        auto recharge = std::make_shared<MVRechargeController>();
        recharge->setShowDismissButton(boolValueForKey(arguments, "showDismissButton"));
        return recharge;
    });
}
