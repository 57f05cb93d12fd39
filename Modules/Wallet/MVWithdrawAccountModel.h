#pragma once

#include "Base/QBModel.h"

#include <cstdint>
#include <optional>
#include <string>

enum MVWithdrawAccountType : int64_t {
    MVWithdrawAccountTypeNone = 0,
    MVWithdrawAccountTypeAlipay = 1,
    MVWithdrawAccountTypePayPal = 2,
};

// The account a teacher's salary is paid to, as the teacher's balance reply sends it.
class MVWithdrawAccountModel : public QBModelOf<MVWithdrawAccountModel, QBModel, "MVWithdrawAccountModel"> {
public:
    // From "ptype": "alipay" 1, "paypal" 2; any other value, or none, 0 (no account).
    int64_t type = MVWithdrawAccountTypeNone;
    std::optional<std::string> account;
    std::optional<std::string> name;

    static void describeProperties(QBPropertyTable<MVWithdrawAccountModel>& table);
};
