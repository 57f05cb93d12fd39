// The balance requests: the balance as yuan, read as a double, and the teacher's tips and withdrawal account.

#include "Modules/ShellTest.h"

#include "Wallet/MVTransactionRequest.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

// Checks how the balance answer is turned into callback arguments, for the student and for the
// teacher. Both requests use the same path, so one standing reply from the fake service serves
// them both. The cases run from proper values to wrong types and missing keys, which must still
// end in the success callback with a default. An envelope with an error code goes to the failure
// callback instead.
class TransactionRequestTest : public ShellTest {};

TEST_F(TransactionRequestTest, TheBalanceIsReadAsADoubleAndOnlyFromANumber) {
    struct Case {
        json data;
        double balance;
    };
    // A balance that is a string, null or missing is reported as 0 through the success callback
    // and is not treated as a failure.
    const std::vector<Case> cases = {
        {{{"balance", 128.5}}, 128.5},
        // A 32-bit reading would give 1000000.0: a cent lost.
        {{{"balance", 1000000.01}}, 1000000.01},
        {{{"balance", 356.2}}, 356.2},
        {{{"balance", 12}}, 12},
        {{{"balance", "12.5"}}, 0},
        {{{"balance", nullptr}}, 0},
        {json::object(), 0},
    };
    for (const auto& c : cases) {
        service->on(apiPath(MVTransactionRequest::kBalancePath), FakeReply::envelope(c.data));
        std::optional<double> student;
        std::optional<double> teacher;
        MVTransactionRequest::getStudentBalanceWithSuccess([&](double b) { student = b; }, nullptr);
        MVTransactionRequest::getTeacherBalanceWithSuccess(
            [&](const auto&, const auto&, const auto&, double b) { teacher = b; }, nullptr);
        // These are optionals, so the wait asks whether both callbacks came. A balance of 0 ends
        // it as well.
        ASSERT_TRUE(loop().runUntil([&] { return student && teacher; }));
        EXPECT_EQ(*student, c.balance) << c.data.dump();
        EXPECT_EQ(*teacher, c.balance) << c.data.dump();
    }
    auto sent = service->requestsTo(apiPath(MVTransactionRequest::kBalancePath));
    ASSERT_FALSE(sent.empty());
    ASSERT_TRUE(sent[0].json);
    EXPECT_FALSE(sent[0].json->contains("offset"));
}

TEST_F(TransactionRequestTest, ATeacherGetsTheTipsAndAnAccountEvenWithoutOne) {
    struct Case {
        json account; // null: absent
        int64_t type;
        std::string text;
    };
    // The type is 1 for "alipay", 2 for "paypal" and 0 for the rest, with case taken into account.
    // "(none)" marks a field that was not set. An unknown type such as "bank" still keeps its
    // account text.
    const std::vector<Case> cases = {
        {{{"ptype", "alipay"}, {"account", "lily@example.com"}, {"name", "李丽"}}, 1, "lily@example.com 李丽"},
        {{{"ptype", "paypal"}, {"account", "lily@paypal.test"}}, 2, "lily@paypal.test (none)"},
        {{{"ptype", "bank"}, {"account", "6222"}}, 0, "6222 (none)"},
        {{{"ptype", 1}}, 0, "(none) (none)"},
        {{{"ptype", "ALIPAY"}}, 0, "(none) (none)"},
        {json::object(), 0, "(none) (none)"},
        {"an account", 0, "(none) (none)"},
        {json(), 0, "(none) (none)"},
    };
    for (const auto& c : cases) {
        json data = {{"balance", 356.2}, {"tip_withdraw", "每月10日发放"}, {"tip_salary", 7}};
        // A null case leaves the key out altogether, which differs from the case that sends an
        // empty object.
        if (!c.account.is_null())
            data["withdraw_account"] = c.account;
        service->on(apiPath(MVTransactionRequest::kBalancePath), FakeReply::envelope(data));
        std::shared_ptr<MVWithdrawAccountModel> account;
        std::optional<std::string> withdrawTip, salaryTip;
        MVTransactionRequest::getTeacherBalanceWithSuccess(
            [&](const auto& withdraw, const auto& salary, const auto& a, double) {
                withdrawTip = withdraw;
                salaryTip = salary;
                account = a;
            },
            nullptr);
        // A model must come even when the answer has no account, since a null pointer would let
        // this wait run out.
        ASSERT_TRUE(loop().runUntil([&] { return account != nullptr; })) << c.account.dump();
        EXPECT_EQ(account->type, c.type) << c.account.dump();
        EXPECT_EQ(account->account.value_or("(none)") + " " + account->name.value_or("(none)"), c.text);
        EXPECT_EQ(withdrawTip, "每月10日发放");
        EXPECT_FALSE(salaryTip) << "not a text";
    }
}

TEST_F(TransactionRequestTest, AFailureHandsOnTheMessage) {
    service->on(apiPath(MVTransactionRequest::kBalancePath), FakeReply::envelope({}, 5, "请稍后再试"));
    std::vector<std::string> failures;
    // The success callback leaves a mark of its own, so a failure sent the wrong way would show in
    // the list.
    MVTransactionRequest::getStudentBalanceWithSuccess(
        [&](double) { failures.push_back("success"); },
        [&](const QBError& error) { failures.push_back(error.errMessage.value_or("(none)")); });
    MVTransactionRequest::getTeacherBalanceWithSuccess(
        nullptr, [&](const QBError& error) { failures.push_back(error.errMessage.value_or("(none)")); });
    ASSERT_TRUE(loop().runUntil([&] { return failures.size() == 2; }));
    EXPECT_EQ(failures, (std::vector<std::string>{"请稍后再试", "请稍后再试"}));
    // Callbacks may be absent.
    MVTransactionRequest::getStudentBalanceWithSuccess(nullptr, nullptr);
    // The third request counts the two before it. Running until idle then lets its failure arrive,
    // the moment at which an unchecked empty callback would be called.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 3; }));
    runUntilIdle();
}
