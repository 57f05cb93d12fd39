#pragma once

#include "Wallet/MVPayType.h"
#include "Wallet/MVWalletHooks.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "platform/kits/PayKits.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The one road by which money comes in from outside: asks the service for a deposit order, hands it to Alipay,
// WeChat Pay or the PayPal approval page, takes the result back and confirms the order with the service. A top-up
// credits the own balance, a transfer (payee, channel 2) the payee's. The money is the service's to credit: a
// payment road's success, or the PayPal page closing, only tells the caller to confirm the order, and only the
// confirmation's paid answer says it was paid. Main run loop only.
class MVPayHelper : public platform::WeChatResponseReceiver, public std::enable_shared_from_this<MVPayHelper> {
public:
    using OrderFinished = std::function<void()>;
    using Success = std::function<void(int64_t orderId)>;
    // A cancel by the user has isCancel set and no message.
    using Failure = MVErrorFailure;
    // done: the service says the order is paid; otherwise its message says why not yet.
    using CheckSuccess = std::function<void(bool done, const std::optional<std::string>& message)>;
    using CheckFailure = MVErrorFailure;
    using CheckAnswer = std::function<void(int64_t sCode, const std::optional<std::string>& message)>;

    static constexpr const char* kDepositOrderPath = "order/requiredepositorder";
    static constexpr const char* kCheckOrderPath = "order/checkdepositorder";
    // The deposit order is never sent again on its own: a second send could make a second order.
    static constexpr int64_t kDepositOrderTryTimes = 0;
    static constexpr double kDepositOrderTimeout = 60;
    static constexpr double kCheckAgainDelay = 2.0;
    static constexpr int64_t kTransferChannel = 2;
    static constexpr int64_t kCheckPaid = 1;
    static constexpr int64_t kCheckNotSettled = -1;
    static constexpr const char* kPayPalTitle = "PayPal";
    static constexpr const char* kPayTypeErrorText = "pay type error";
    static constexpr const char* kNoWeChatText = "您没有安装微信，不能使用微信充值哦";
    static constexpr const char* kRechargeFailedText = "充值失败";
    static constexpr const char* kAlipayPaid = "9000";
    static constexpr const char* kAlipayCancelled = "6001";

    static std::shared_ptr<MVPayHelper> sharedManager();
    // Touches the shared instance, whose making registers the application with WeChat; called once at launch.
    static void registerApp();
    // An address by which another application returned: Alipay's scheme is always taken; one containing
    // "//pay/?" goes to WeChat, which answers; anything else is declined.
    static bool handleOpenURL(const std::string& url);

    // A top-up of the own balance.
    static void startRechargeWithAmount(int64_t amount, int64_t payType, OrderFinished orderFinished, Success success,
                                        Failure failure);
    // A transfer to the user (payee, channel 2).
    static void startRechargeWithAmount(int64_t amount, int64_t userId, int64_t payType, OrderFinished orderFinished,
                                        Success success, Failure failure);
    // Both: user id and channel 0 for a top-up. Order-finished runs exactly once, before anything else reaches
    // the caller.
    static void pri_startRechargeWithAmount(int64_t amount, int64_t userId, int64_t channel, int64_t payType,
                                            OrderFinished orderFinished, Success success, Failure failure);

    // Confirms the order, asking once more after 2 s while the service says it is not settled yet.
    static void checkRechargeWithOrderId(int64_t orderId, int64_t payType, CheckSuccess success, CheckFailure failure);
    // One confirmation request: the reply's "s_code" and "message", or the failure's message.
    static void pri_checkRechargeOrderWithOrderId(int64_t orderId, int64_t payType, CheckAnswer success,
                                                  CheckFailure failure);

    // The PayPal approval page (MVWalletHooks.h).
    using ApprovalPagePresenter = MVPayApprovalPagePresenter;
    static void setApprovalPagePresenter(ApprovalPagePresenter presenter);

    // The WeChat payment's answer. Taken once: the stored callbacks and order id go with it.
    void onResp(const platform::WeChatResponse& response) override;

    // The WeChat payment in flight; emptied once it is answered.
    Success successBlock;
    Failure failureBlock;
    int64_t orderId = 0;
    // Made on the first order: every deposit order goes through it, each a request of its own.
    std::shared_ptr<MVHttpRequest> startRechargeRequest;

private:
    void takeRoad(int64_t payType, int64_t orderId, const std::string& paraStr, Success success, Failure failure);
    void payWithWeChat(int64_t orderId, const std::string& paraStr, Success success, Failure failure);
    static void payWithAlipay(int64_t orderId, const std::string& paraStr, Success success, Failure failure);
    static void payWithPayPal(int64_t orderId, const std::string& paraStr, Success success, Failure failure);
};
