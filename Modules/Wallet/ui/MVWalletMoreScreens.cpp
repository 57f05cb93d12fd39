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
    // {"withdraw_account": the account as the balance reply sent it ("ptype"), or in stored form ("type")}. The
    // form saves into an account of its own and tells no one: the wallet asks for its balance again on return.
    MVScreenRegistry::registerScreen(MVAddSalaryViewController::kClassName, [](const json& arguments) {
        const json given = dictionaryValueForKey(arguments, "withdraw_account");
        auto account = given.contains("type") ? MVWithdrawAccountModel::modelFromPropertyJSONDictionary(given)
                                              : MVWithdrawAccountModel::modelFromResponseJSONDictionary(given);
        return std::make_shared<MVAddSalaryViewController>(account, nullptr);
    });
}
