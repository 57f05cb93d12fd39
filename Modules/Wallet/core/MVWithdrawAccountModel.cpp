/*
 * Keeps a teacher's withdrawal account and sends changes of it to the service. The transformer
 * translates between the service's word for the account type and the numeric type, in both
 * directions. An update posts the new values first and copies them into this object only when the
 * reply reports success, so whoever shares the object sees the old account until then.
 */
#include "Wallet/MVWithdrawAccountModel.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"

#include <memory>
#include <utility>

using nlohmann::json;

namespace {

QBValueTransformer<int64_t> accountTypeTransformer() {
    return {.forward = [](const json& value) -> std::optional<int64_t> {
                // Comparing a JSON value with a string is simply false for null, a number or an
                // object, so such values fall through to type 0 without an exception.
                if (value == "alipay")
                    return MVWithdrawAccountTypeAlipay;
                if (value == "paypal")
                    return MVWithdrawAccountTypePayPal;
                return MVWithdrawAccountTypeNone;
            },
            .reverse = [](const int64_t& type) -> std::optional<json> {
                if (type == MVWithdrawAccountTypeAlipay)
                    return json("alipay");
                if (type == MVWithdrawAccountTypePayPal)
                    return json("paypal");
                // Type 0 has no word on the service's side, so no value is given for it.
                return std::nullopt;
            }};
}

} // namespace

void MVWithdrawAccountModel::describeProperties(QBPropertyTable<MVWithdrawAccountModel>& table) {
    table
        .property("type", &MVWithdrawAccountModel::type, {.server = {"ptype"}, .transformer = accountTypeTransformer()})
        .property("account", &MVWithdrawAccountModel::account, {.server = {"account"}})
        .property("name", &MVWithdrawAccountModel::name, {.server = {"name"}});
}

void MVWithdrawAccountModel::updateWithdrawAccountWithType(int64_t newType, const std::string& newAccount,
                                                           const std::string& newName, Success success,
                                                           Failure failure) {
    // The fields change without a lock, so calls have to stay on the main run loop, where the
    // reply is handled too.
    MV_CHECK_MAIN_LOOP();
    if (newType == MVWithdrawAccountTypeNone)
        return;
    json parameters = {{"account", newAccount}, {"name", newName}};
    if (newType == MVWithdrawAccountTypeAlipay)
        parameters["ptype"] = "alipay";
    else if (newType == MVWithdrawAccountTypePayPal)
        parameters["ptype"] = "paypal";
    // The account object is the wallet's own: it changes in place, and only once the service took it.
    auto self = sharedFrom(this);
    // The success block holds the account strongly: the change is applied even if the caller lets
    // go of it meanwhile. The method returns nothing, so a caller gets no handle to cancel the
    // request with.
    MVHttpRequest::postWithSuffix(
        kSetPath, parameters,
        [self, newType, newAccount, newName, success = std::move(success)](const json&,
                                                                           const std::optional<std::string>&) {
            // All three fields are set before success runs, so the callback can read the new
            // account from this object. A failure leaves them as they were.
            self->type = newType;
            self->account = newAccount;
            self->name = newName;
            if (success)
                success();
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}
