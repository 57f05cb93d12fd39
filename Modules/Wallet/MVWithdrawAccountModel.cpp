/*
 * Maps a withdraw account between the service's JSON and the model, where the payment road is a
 * word on the wire and a number in memory.
 */
#include "Wallet/MVWithdrawAccountModel.h"

using nlohmann::json;

namespace {

// The words are compared exactly: "alipay" gives 1, while "Alipay" or a value that is no string
// gives 0.
QBValueTransformer<int64_t> accountTypeTransformer() {
    return {.forward = [](const json& value) -> std::optional<int64_t> {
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
                // Type 0 has no word of its own, so nothing is produced for it. An unknown word
                // read as 0 therefore cannot be written back.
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
