#pragma once

#include "Wallet/MVWithdrawAccountModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The signed-in user's balance. Callbacks run on the main run loop and may be empty; a failure hands on the
// error's message and nothing is kept here.
class MVTransactionRequest {
public:
    MVTransactionRequest() = delete;

    static constexpr const char* kBalancePath = "transaction/getuserbalance";

    using Failure = MVErrorFailure;
    // Yuan.
    using StudentSuccess = std::function<void(double balance)>;
    // The two tips, the withdrawal account (an account of type 0 when the reply has none) and the balance in yuan.
    using TeacherSuccess =
        std::function<void(const std::optional<std::string>& withdrawTip, const std::optional<std::string>& salaryTip,
                           const std::shared_ptr<MVWithdrawAccountModel>& withdrawAccount, double balance)>;

    // "balance" is read as a double: a 32-bit reading would lose cents from about 100,000 yuan up. A missing
    // balance, or one that is not a number, is 0.
    static std::shared_ptr<QBRequestHandle> getStudentBalanceWithSuccess(StudentSuccess success, Failure failure);
    static std::shared_ptr<QBRequestHandle> getTeacherBalanceWithSuccess(TeacherSuccess success, Failure failure);
};
