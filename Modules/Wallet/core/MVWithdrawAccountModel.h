#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBModel.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

enum MVWithdrawAccountType : int64_t {
    MVWithdrawAccountTypeNone = 0,
    MVWithdrawAccountTypeAlipay = 1,
    MVWithdrawAccountTypePayPal = 2,
};

// The account a teacher's salary is paid to, as the teacher's balance reply sends it. The account and the name
// are the teacher's payment details: they never reach a log line.
class MVWithdrawAccountModel : public QBModelOf<MVWithdrawAccountModel, QBModel, "MVWithdrawAccountModel"> {
public:
    static constexpr const char* kSetPath = "trade/withdraw/account/set";

    using Success = std::function<void()>;
    using Failure = MVErrorFailure;

    // From "ptype": "alipay" 1, "paypal" 2; any other value, or none, 0 (no account).
    int64_t type = MVWithdrawAccountTypeNone;
    std::optional<std::string> account;
    std::optional<std::string> name;

    static void describeProperties(QBPropertyTable<MVWithdrawAccountModel>& table);

    // Saves the account with the service; once it took it, this object holds what was sent. Type 0 sends
    // nothing and calls neither block. Callbacks run on the main run loop and may be empty.
    void updateWithdrawAccountWithType(int64_t newType, const std::string& newAccount, const std::string& newName,
                                       Success success, Failure failure);
};
