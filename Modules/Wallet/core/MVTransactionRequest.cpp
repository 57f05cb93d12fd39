/*
 * Both balance calls post the same empty request to one path and differ only in what they read
 * from the reply. The shared helper sends it and guards the callbacks; each public method wraps
 * its own success block around the JSON data and passes the failure block through unchanged. The
 * returned handle is that of the request itself.
 */
#include "Wallet/MVTransactionRequest.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include <utility>

using nlohmann::json;

namespace {

std::shared_ptr<QBRequestHandle> postBalance(std::function<void(const json& data)> success,
                                             MVTransactionRequest::Failure failure) {
    // Both blocks are wrapped because calling an empty std::function throws; with the checks here
    // a caller may leave out either one.
    return MVHttpRequest::postWithSuffix(
        MVTransactionRequest::kBalancePath, json::object(),
        [success = std::move(success)](const json& data, const std::optional<std::string>&) {
            if (success)
                success(data);
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

} // namespace

std::shared_ptr<QBRequestHandle> MVTransactionRequest::getStudentBalanceWithSuccess(StudentSuccess success,
                                                                                    Failure failure) {
    return postBalance(
        [success = std::move(success)](const json& data) {
            if (success)
                success(doubleValueForKey(data, "balance"));
        },
        std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVTransactionRequest::getTeacherBalanceWithSuccess(TeacherSuccess success,
                                                                                    Failure failure) {
    return postBalance(
        [success = std::move(success)](const json& data) {
            // Checked before the account is read, so that no model is built when nobody takes the
            // result.
            if (!success)
                return;
            auto account = MVWithdrawAccountModel::modelFromResponseJSONDictionary(
                dictionaryValueForKey(data, "withdraw_account"));
            // A reply the account cannot be read from still gives the teacher an account: none yet.
            if (!account)
                account = MVWithdrawAccountModel::create();
            // The tips stay optional, so the receiver can tell a missing tip from an empty one.
            // The account is non-null by now, thanks to the fallback above.
            success(stringValueForKey(data, "tip_withdraw"), stringValueForKey(data, "tip_salary"), account,
                    doubleValueForKey(data, "balance"));
        },
        std::move(failure));
}
