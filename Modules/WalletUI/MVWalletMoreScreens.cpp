#include "WalletUI/MVWalletMoreScreens.h"

#include "WalletUI/MVAddSalaryViewController.h"
#include "WalletUI/MVCouponViewController.h"
#include "WalletUI/MVTransferDetailController.h"
#include "WalletUI/MVTransferMoneyController.h"

#include "People/MVUserModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include <memory>

using nlohmann::json;

void registerWalletMoreScreens() {
    // {"user_id": the receiving user}.
    MVScreenRegistry::registerScreen(MVTransferMoneyController::kClassName, [](const json& arguments) {
        return std::make_shared<MVTransferMoneyController>(int64ValueForKey(arguments, "user_id"));
    });
    // {"user": the sender in stored form, "amount": the card's amount text, "is_send": sent by the user}.
    MVScreenRegistry::registerScreen(MVTransferDetailController::kClassName, [](const json& arguments) {
        auto user = MVUserModel::modelFromPropertyJSONDictionary(dictionaryValueForKey(arguments, "user"));
        return std::make_shared<MVTransferDetailController>(user, stringValueForKey(arguments, "amount").value_or(""),
                                                            boolValueForKey(arguments, "is_send"));
    });
    MVScreenRegistry::registerScreen(MVCouponViewController::kClassName,
                                     [](const json&) { return std::make_shared<MVCouponViewController>(); });
    // {"withdraw_account": the account in stored form}. Opened this way the form saves into an account of its
    // own and tells no one; the wallet makes the form itself with its account object and itself as delegate.
    MVScreenRegistry::registerScreen(MVAddSalaryViewController::kClassName, [](const json& arguments) {
        auto account = MVWithdrawAccountModel::modelFromPropertyJSONDictionary(
            dictionaryValueForKey(arguments, "withdraw_account"));
        return std::make_shared<MVAddSalaryViewController>(account, nullptr);
    });
}
