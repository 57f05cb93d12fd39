/*
 * Takes a payment from the deposit order to its confirmation. A start call checks the pay type,
 * asks the service for an order and passes the reply's parameter text to one of three payment
 * roads. Alipay and PayPal report through callbacks that carry the order id along, while WeChat
 * answers through onResp, so its callbacks and order id wait in the shared instance. A road's
 * success only hands the order id back; the caller must then call checkRechargeWithOrderId to
 * learn whether the order is paid.
 */
#include "Wallet/MVPayHelper.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBAdditions/QBJSONAdditions.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/SharedInstances.h"

#include <spdlog/spdlog.h>

#include <cctype>
#include <limits>
#include <utility>

using nlohmann::json;

namespace {

// The kit settings; the values the application registers with.
constexpr char kWeChatAppIdSetting[] = "wechat_app_id";
constexpr char kAlipaySchemeSetting[] = "alipay_scheme";

// Kept apart from MVPayHelper so that setting the presenter does not create the shared helper,
// which would register the application with WeChat as a side effect.
struct PayHelperHooks {
    MVPayHelper::ApprovalPagePresenter approvalPagePresenter;
};

PayHelperHooks& hooks() {
    return *platform::Shared<PayHelperHooks>::get();
}

std::string alipayScheme() {
    return platform::Settings::shared().string(kAlipaySchemeSetting);
}

// The WeChat parameters' time stamp: a text read as its leading whole number, or a whole number; anything else,
// or a value a time stamp cannot hold, is 0.
uint32_t timeStampOf(const json& parameters) {
    auto it = parameters.find("timestamp");
    if (it == parameters.end())
        return 0;
    constexpr int64_t kMax = std::numeric_limits<uint32_t>::max();
    if (it->is_number_integer()) {
        // An unsigned number also counts as an integer in nlohmann::json. It is compared as
        // unsigned first, because one above the int64_t range would be changed by reading it as
        // signed.
        if (it->is_number_unsigned())
            return it->get<uint64_t>() <= static_cast<uint64_t>(kMax) ? static_cast<uint32_t>(it->get<uint64_t>()) : 0;
        const auto value = it->get<int64_t>();
        return value >= 0 && value <= kMax ? static_cast<uint32_t>(value) : 0;
    }
    if (!it->is_string())
        return 0;
    const auto& text = it->get_ref<const std::string&>();
    size_t i = 0;
    // " +1700000000x" reads as 1700000000. A minus sign is not accepted, so "-5" has no digits and
    // gives 0.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    int64_t value = 0;
    bool digits = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        digits = true;
        value = value * 10 + (text[i] - '0');
        // Tested after every digit, so value is at most 4294967295 before the next multiplication
        // and cannot overflow 64 bits however long the text is. "4294967296" gives 0.
        if (value > kMax)
            return 0;
    }
    return digits ? static_cast<uint32_t>(value) : 0;
}

std::string textOf(const json& parameters, const char* key) {
    return stringValueForKey(parameters, key).value_or("");
}

} // namespace

std::shared_ptr<MVPayHelper> MVPayHelper::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    // Registration sits inside the maker, tying it to the creation of the instance and not to each
    // call.
    return platform::Shared<MVPayHelper>::get([] {
        auto helper = std::make_shared<MVPayHelper>();
        platform::WeChatPayKit::shared()->registerApp(platform::Settings::shared().string(kWeChatAppIdSetting));
        return helper;
    });
}

void MVPayHelper::registerApp() {
    MV_CHECK_MAIN_LOOP();
    sharedManager();
}

void MVPayHelper::setApprovalPagePresenter(ApprovalPagePresenter presenter) {
    MV_CHECK_MAIN_LOOP();
    hooks().approvalPagePresenter = std::move(presenter);
}

bool MVPayHelper::handleOpenURL(const std::string& url) {
    MV_CHECK_MAIN_LOOP();
    const std::string scheme = alipayScheme();
    const auto colon = url.find(':');
    // The part before the first colon must equal the configured scheme exactly. The empty check
    // matters: with no scheme set, an address beginning with ":" would otherwise match.
    if (!scheme.empty() && colon != std::string::npos && url.compare(0, colon, scheme) == 0 && colon == scheme.size()) {
        // Its result reaches the payment's own callback; the stand-by one is for a payment this process forgot.
        platform::AlipayKit::shared()->processOrderWithPaymentResult(url, [](const json&) {});
        return true;
    }
    // Looked for anywhere in the address, and only after the Alipay scheme has been ruled out, so
    // an Alipay return containing this text is not handed to WeChat.
    if (url.find("//pay/?") != std::string::npos)
        return platform::WeChatPayKit::shared()->handleOpenURL(url, *sharedManager());
    return false;
}

void MVPayHelper::startRechargeWithAmount(int64_t amount, int64_t payType, OrderFinished orderFinished, Success success,
                                          Failure failure) {
    MV_CHECK_MAIN_LOOP();
    // The two zeros keep "payee" and "channel" out of the order, which is what makes it a top-up.
    pri_startRechargeWithAmount(amount, 0, 0, payType, std::move(orderFinished), std::move(success),
                                std::move(failure));
}

void MVPayHelper::startRechargeWithAmount(int64_t amount, int64_t userId, int64_t payType, OrderFinished orderFinished,
                                          Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    pri_startRechargeWithAmount(amount, userId, kTransferChannel, payType, std::move(orderFinished), std::move(success),
                                std::move(failure));
}

void MVPayHelper::pri_startRechargeWithAmount(int64_t amount, int64_t userId, int64_t channel, int64_t payType,
                                              OrderFinished orderFinished, Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    auto helper = sharedManager();
    // Captures by reference, so it may run only while this call is on the stack; the request's
    // callbacks below copy what they need. It ends the caller's waiting state before reporting the
    // failure, in the same order as they do.
    auto refuse = [&](const std::string& message) {
        if (orderFinished)
            orderFinished();
        if (failure)
            failure(QBError{.errMessage = message});
    };
    // Checked before anything is sent, so a device without WeChat leaves no order behind.
    if (payType == MVPayTypeWeChat && !platform::WeChatPayKit::shared()->isWXAppInstalled()) {
        refuse(platform::localized(kNoWeChatText));
        return;
    }
    // Checked before the order: the service would otherwise keep an order no road can pay.
    if (!isKnownPayType(payType)) {
        refuse(kPayTypeErrorText);
        return;
    }

    json parameters = {{"amount", amount}, {"pay_method", payType}};
    // Sent only when positive: the service sees no "payee" key for a top-up, rather than a zero.
    if (userId > 0)
        parameters["payee"] = userId;
    if (channel > 0)
        parameters["channel"] = channel;

    // Set up once and kept by the helper, so the retry count and the timeout hold for later orders
    // too.
    if (!helper->startRechargeRequest) {
        helper->startRechargeRequest = std::make_shared<MVHttpRequest>();
        helper->startRechargeRequest->setTryTimes(kDepositOrderTryTimes);
        helper->startRechargeRequest->setTimeoutInterval(kDepositOrderTimeout);
    }
    helper->startRechargeRequest->sendPostWithSuffix(
        kDepositOrderPath, parameters,
        [payType, orderFinished, success, failure](const json& data, const std::optional<std::string>&) {
            if (orderFinished)
                orderFinished();
            const int64_t orderId = int64ValueForKey(data, "order_id");
            // The parameters carry the payment's signature and secrets: only the order id is written down.
            spdlog::info("orderId:{}", orderId);
            sharedManager()->takeRoad(payType, orderId, stringValueForKey(data, "para_str").value_or(""), success,
                                      failure);
        },
        [orderFinished, failure](const QBError& error) {
            if (orderFinished)
                orderFinished();
            if (failure)
                failure(error);
        });
}

// paraStr means something different on each road: Alipay gets the text untouched, while WeChat and
// PayPal parse it as a JSON object.
void MVPayHelper::takeRoad(int64_t payType, int64_t orderId, const std::string& paraStr, Success success,
                           Failure failure) {
    switch (payType) {
    case MVPayTypePayPal:
        payWithPayPal(orderId, paraStr, std::move(success), std::move(failure));
        return;
    case MVPayTypeWeChat:
        payWithWeChat(orderId, paraStr, std::move(success), std::move(failure));
        return;
    case MVPayTypeAlipay:
        payWithAlipay(orderId, paraStr, std::move(success), std::move(failure));
        return;
    // Unknown types are refused before the order is made, so this is for a type that
    // isKnownPayType accepts but that has no case above. A new type needs both.
    default:
        if (failure)
            failure(QBError{.errMessage = kPayTypeErrorText});
    }
}

void MVPayHelper::payWithPayPal(int64_t orderId, const std::string& paraStr, Success success, Failure failure) {
    // Text that does not parse becomes an empty object, so the address is empty and the payment
    // ends in failure instead of an exception.
    auto parameters = dictionaryWithJsonString(paraStr).value_or(json::object());
    const std::string address = textOf(parameters, "approval_url");
    auto presenter = hooks().approvalPagePresenter;
    // Closing the page says nothing of what happened on it: the confirmation decides.
    const bool shown = !address.empty() && presenter && presenter(address, kPayPalTitle, [orderId, success] {
        if (success)
            success(orderId);
    });
    if (!shown && failure)
        failure(QBError{.errMessage = platform::localized(kRechargeFailedText)});
}

void MVPayHelper::payWithWeChat(int64_t orderId, const std::string& paraStr, Success success, Failure failure) {
    // Stored before the request is sent, because the answer arrives in onResp, which knows the
    // payment only by these members.
    successBlock = std::move(success);
    failureBlock = std::move(failure);
    this->orderId = orderId;
    auto parameters = dictionaryWithJsonString(paraStr).value_or(json::object());
    auto kit = platform::WeChatPayKit::shared();
    // The order brings its own app id, which is registered before the request goes out.
    kit->registerApp(textOf(parameters, "appid"));
    platform::WeChatPayRequest request;
    request.partnerId = textOf(parameters, "partnerid");
    request.prepayId = textOf(parameters, "prepayid");
    request.package = textOf(parameters, "packagvalue");
    request.nonceStr = textOf(parameters, "noncestr");
    request.timeStamp = timeStampOf(parameters);
    request.sign = textOf(parameters, "sign");
    // True means only that the request was handed over. The callbacks stay stored until onResp
    // takes them.
    if (kit->sendReq(request))
        return;
    // WeChat never saw it, so no answer will come.
    auto refused = std::move(failureBlock);
    // Cleared before the callback runs, so a callback that starts another payment does not have
    // its new state wiped. The explicit nullptr is needed since a moved-from std::function is not
    // guaranteed to be empty.
    successBlock = nullptr;
    failureBlock = nullptr;
    this->orderId = 0;
    if (refused)
        refused(QBError{.errMessage = platform::localized(kRechargeFailedText)});
}

void MVPayHelper::payWithAlipay(int64_t orderId, const std::string& paraStr, Success success, Failure failure) {
    // The order id and callbacks travel in the lambda, so this road leaves nothing in the helper
    // and can be static.
    platform::AlipayKit::shared()->payOrder(paraStr, alipayScheme(), [orderId, success, failure](const json& result) {
        const auto status = stringValueForKey(result, "resultStatus");
        // A result without "resultStatus" equals neither code and ends in the last branch as a
        // failure.
        if (status == kAlipayPaid) {
            if (success)
                success(orderId);
        } else if (status == kAlipayCancelled) {
            if (failure)
                failure(QBError{.isCancel = true});
        } else if (failure) {
            failure(QBError{.errMessage =
                                stringValueForKey(result, "memo").value_or(platform::localized(kRechargeFailedText))});
        }
    });
}

void MVPayHelper::onResp(const platform::WeChatResponse& response) {
    MV_CHECK_MAIN_LOOP();
    // An answer of another kind leaves the waiting payment untouched.
    if (response.kind != platform::WeChatResponse::Kind::Pay)
        return;
    // One answer per payment: a second answer finds nothing to run.
    auto success = std::move(successBlock);
    auto failure = std::move(failureBlock);
    // Copied out before the reset below, as success must report the order that was waiting and not
    // 0.
    const int64_t paidOrder = orderId;
    successBlock = nullptr;
    failureBlock = nullptr;
    orderId = 0;
    // Three outcomes: paid, cancelled by the user (isCancel and no message), or an error that
    // keeps WeChat's code and takes the stock text when it sent none.
    if (response.errCode == platform::WeChatPayKit::kSuccess) {
        if (success)
            success(paidOrder);
    } else if (response.errCode == platform::WeChatPayKit::kUserCancel) {
        if (failure)
            failure(QBError{.isCancel = true});
    } else if (failure) {
        failure(QBError{.errorCode = response.errCode,
                        .errMessage = response.errStr ? *response.errStr : platform::localized(kRechargeFailedText)});
    }
}

// At most two requests are made. An s_code of 1 ends it with done true; -1 waits and asks again;
// any other code is a failure carrying the service's message. A request that fails goes to failure
// at once and is not repeated here.
void MVPayHelper::checkRechargeWithOrderId(int64_t orderId, int64_t payType, CheckSuccess success,
                                           CheckFailure failure) {
    MV_CHECK_MAIN_LOOP();
    pri_checkRechargeOrderWithOrderId(
        orderId, payType,
        [orderId, payType, success, failure](int64_t sCode, const std::optional<std::string>& message) {
            if (sCode == kCheckPaid) {
                if (success)
                    success(true, std::nullopt);
                return;
            }
            if (sCode != kCheckNotSettled) {
                if (failure)
                    failure(QBError{.errorCode = sCode, .errMessage = message});
                return;
            }
            // Everything is captured by value because this call has returned by the time the delay
            // is over.
            platform::RunLoop::main().dispatchAfter(kCheckAgainDelay, [orderId, payType, success, failure] {
                pri_checkRechargeOrderWithOrderId(
                    orderId, payType,
                    [success, failure](int64_t again, const std::optional<std::string>& secondMessage) {
                        // Still unsettled on the second answer is not a failure: -1 twice gives
                        // success(false, message), and the caller decides whether to check again
                        // later.
                        if (again == kCheckPaid || again == kCheckNotSettled) {
                            if (success)
                                success(again == kCheckPaid, again == kCheckPaid ? std::nullopt : secondMessage);
                        } else if (failure) {
                            failure(QBError{.errorCode = again, .errMessage = secondMessage});
                        }
                    },
                    failure);
            });
        },
        failure);
}

// Passes on whatever s_code the reply holds without judging it, so success here means only that an
// answer came. The meaning of the code is left to checkRechargeWithOrderId.
void MVPayHelper::pri_checkRechargeOrderWithOrderId(int64_t orderId, int64_t payType, CheckAnswer success,
                                                    CheckFailure failure) {
    MV_CHECK_MAIN_LOOP();
    MVHttpRequest::postWithSuffix(
        kCheckOrderPath, {{"order_id", orderId}, {"pay_method", payType}},
        [success](const json& data, const std::optional<std::string>&) {
            if (success)
                success(integerValueForKey(data, "s_code"), stringValueForKey(data, "message"));
        },
        failure);
}
