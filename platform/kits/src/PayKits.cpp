#include "platform/kits/PayKits.h"
#include "KitAddress.h"
#include "KitPage.h"
#include "platform/MainLoopChecker.h"

#include "platform/Application.h"
#include "platform/Hex.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/SharedInstances.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string_view>

namespace platform {

// Names of their own: the kits' sources share unity batches.
namespace pay_kits {

// Returning addresses are short; anything longer is no answer of ours.
constexpr size_t kMaxReturnURLBytes = 4096;
// An error text from WeChat or a memo from Alipay reaches a toast: kept to a line or two.
constexpr size_t kMaxResultTextBytes = 256;

using kit_address::bounded;
using kit_address::lowercase;
using kit_address::newRequestId;
using kit_address::percentEncode;
using kit_address::queryValue;
using kit_address::ReturnAddress;
using kit_address::returnToApplication;

std::optional<ReturnAddress> parseReturnAddress(std::string_view url) {
    return kit_address::parseReturnAddress(url, kMaxReturnURLBytes, kit_address::RepeatedKeys::KeepFirst);
}

// Where the payment pages are: the setting, else the API's own host.
std::string pageBase() {
    return kit_address::pageBase("pay_page_base");
}

} // namespace pay_kits

// ---- WeChat Pay

std::shared_ptr<WeChatPayKit> WeChatPayKit::shared() {
    MV_CHECK_MAIN_LOOP();
    return Shared<WeChatPayKit>::get([] { return std::make_shared<WeChatPayKitFake>(); });
}

void WeChatPayKit::setShared(std::shared_ptr<WeChatPayKit> kit) {
    MV_CHECK_MAIN_LOOP();
    Shared<WeChatPayKit>::set(std::move(kit));
}

// An empty id is refused and leaves an earlier registration in place.
bool WeChatPayKit::registerApp(const std::string& appId) {
    MV_CHECK_MAIN_LOOP();
    if (appId.empty())
        return false;
    appId_ = appId;
    return true;
}

// In lower case because KitPageController compares it with a lowered scheme: "wxAB12" gives
// "wxab12". Empty before registration, which the page takes as having no returning scheme.
std::string WeChatPayKit::returnScheme() const {
    MV_CHECK_MAIN_LOOP();
    return appId_ ? pay_kits::lowercase(*appId_) : std::string();
}

bool WeChatPayKit::sendReq(const WeChatPayRequest& request) {
    MV_CHECK_MAIN_LOOP();
    if (!appId_ || !installed_ || request.prepayId.empty())
        return false;
    // Recorded before showPayment, because the answer is checked against inFlight_. A second
    // request takes the place of the first, whose answer then no longer matches; sent_ keeps both.
    inFlight_ = request;
    sent_.push_back(request);
    showPayment(request);
    return true;
}

std::string WeChatPayKit::returnURL(int errCode, const std::optional<std::string>& errStr) const {
    MV_CHECK_MAIN_LOOP();
    if (!inFlight_ || !appId_)
        return {};
    std::string url = returnScheme() + "://pay/?returnKey=" + pay_kits::percentEncode(inFlight_->prepayId) +
                      "&ret=" + std::to_string(errCode);
    if (errStr)
        url += "&errStr=" + pay_kits::percentEncode(*errStr);
    return url;
}

// False means the address does not answer the payment in flight; that payment then stays in
// flight, so the right address can still arrive later.
bool WeChatPayKit::handleOpenURL(const std::string& url, WeChatResponseReceiver& receiver) {
    MV_CHECK_MAIN_LOOP();
    auto address = pay_kits::parseReturnAddress(url);
    if (!address || !inFlight_ || address->scheme != returnScheme() || address->host != "pay")
        return false;
    auto key = pay_kits::queryValue(*address, "returnKey");
    auto ret = pay_kits::queryValue(*address, "ret");
    if (!key || *key != inFlight_->prepayId || !ret)
        return false;
    WeChatResponse response;
    try {
        size_t used = 0;
        // stoi stops at the first character that is no digit, so the length used is compared:
        // "0abc" reads as 0 with 1 of 4 characters used and is refused. Text without a number, or
        // with one too large for an int, throws and is refused as well.
        response.errCode = std::stoi(*ret, &used);
        if (used != ret->size())
            return false;
    } catch (const std::exception&) {
        return false;
    }
    if (auto text = pay_kits::queryValue(*address, "errStr"))
        response.errStr = pay_kits::bounded(std::move(*text), pay_kits::kMaxResultTextBytes);
    // Answered once: the same address again finds nothing in flight.
    inFlight_.reset();
    // Comes after the reset, so a request sent from inside onResp is not wiped.
    receiver.onResp(response);
    return true;
}

// Any other kind of kit is replaced by a fresh fake, which has no app registered yet.
std::shared_ptr<WeChatPayKitFake> WeChatPayKitFake::installed() {
    MV_CHECK_MAIN_LOOP();
    if (auto fake = std::dynamic_pointer_cast<WeChatPayKitFake>(shared()))
        return fake;
    auto fake = std::make_shared<WeChatPayKitFake>();
    setShared(fake);
    return fake;
}

// Takes the same way back as a real answer, through an address. It does not clear the payment
// itself: handleOpenURL does when the address arrives.
bool WeChatPayKitFake::finish(int errCode, const std::optional<std::string>& errStr) {
    MV_CHECK_MAIN_LOOP();
    auto url = returnURL(errCode, errStr);
    if (url.empty())
        return false;
    pay_kits::returnToApplication(url, kWeChatSourceApplication);
    return true;
}

void WeChatPayKitFake::showPayment(const WeChatPayRequest& request) {
    // Without a prepared outcome the payment stays in flight until finish is called.
    if (!outcome_)
        return;
    // Held weakly, so the timer does not keep a replaced fake alive. The outcome is copied, so
    // changing it later does not alter this answer.
    std::weak_ptr<WeChatPayKitFake> weak = weak_from_this();
    RunLoop::main().dispatchAfter(outcome_->delay, [weak, outcome = *outcome_, prepayId = request.prepayId] {
        auto self = weak.lock();
        // A newer request took this one's place: its answer never comes.
        if (self && self->requestInFlight() && self->requestInFlight()->prepayId == prepayId)
            self->finish(outcome.errCode, outcome.errStr);
    });
}

// The texts are percent-encoded because a raw "&" or "=" in the sign, for one, would be read as
// the start of another parameter.
void WeChatPayKitStandIn::showPayment(const WeChatPayRequest& request) {
    std::string url = pay_kits::pageBase() + "/pay/wechat?prepayid=" + pay_kits::percentEncode(request.prepayId) +
                      "&partnerid=" + pay_kits::percentEncode(request.partnerId) +
                      "&noncestr=" + pay_kits::percentEncode(request.nonceStr) +
                      "&timestamp=" + std::to_string(request.timeStamp) +
                      "&sign=" + pay_kits::percentEncode(request.sign) +
                      "&appid=" + pay_kits::percentEncode(registeredAppId().value_or(""));
    kit_page::show("微信支付", 0x1AAD19, kWeChatSourceApplication, std::move(url), returnScheme());
}

// ---- Alipay

std::shared_ptr<AlipayKit> AlipayKit::shared() {
    MV_CHECK_MAIN_LOOP();
    return Shared<AlipayKit>::get([] { return std::make_shared<AlipayKitFake>(); });
}

void AlipayKit::setShared(std::shared_ptr<AlipayKit> kit) {
    MV_CHECK_MAIN_LOOP();
    Shared<AlipayKit>::set(std::move(kit));
}

void AlipayKit::payOrder(const std::string& orderString, const std::string& fromScheme, CompletionBlock completion) {
    MV_CHECK_MAIN_LOOP();
    // A bad order is answered in a later turn of the loop, so the completion does not run inside
    // this call. A payment already in flight is left as it was.
    if (orderString.empty() || fromScheme.empty()) {
        if (completion)
            RunLoop::main().post([completion] {
                completion({{"resultStatus", kFailed}, {"memo", "订单信息错误"}, {"result", ""}});
            });
        return;
    }
    // The new id ties an answer to this payment even when the same order is paid twice. The scheme
    // is lowered for the comparison in KitPageController.
    Payment payment{orderString, pay_kits::lowercase(fromScheme), pay_kits::newRequestId()};
    inFlight_ = payment;
    // Replaces the completion of a payment still in flight, since that payment can no longer be
    // answered.
    completion_ = std::move(completion);
    payments_.push_back(payment);
    showPayment(payment);
}

std::string AlipayKit::returnURL(const std::string& resultStatus, const std::optional<std::string>& memo) const {
    MV_CHECK_MAIN_LOOP();
    if (!inFlight_)
        return {};
    std::string url = inFlight_->fromScheme + "://safepay/?request=" + inFlight_->requestId +
                      "&resultStatus=" + pay_kits::percentEncode(resultStatus);
    if (memo)
        url += "&memo=" + pay_kits::percentEncode(*memo);
    return url;
}

// Gives no sign of whether the address matched: one that does not is ignored, and the payment
// stays in flight.
void AlipayKit::processOrderWithPaymentResult(const std::string& url, CompletionBlock /*standbyCallback*/) {
    MV_CHECK_MAIN_LOOP();
    auto address = pay_kits::parseReturnAddress(url);
    if (!address || !inFlight_ || address->scheme != inFlight_->fromScheme || address->host != "safepay")
        return;
    auto request = pay_kits::queryValue(*address, "request");
    auto status = pay_kits::queryValue(*address, "resultStatus");
    if (!request || *request != inFlight_->requestId || !status)
        return;
    nlohmann::json result = {{"resultStatus", pay_kits::bounded(*status, 16)}, {"result", ""}};
    if (auto memo = pay_kits::queryValue(*address, "memo"))
        result["memo"] = pay_kits::bounded(std::move(*memo), pay_kits::kMaxResultTextBytes);
    // Answered once: the same address again finds nothing in flight.
    inFlight_.reset();
    // Taken out before the call, because the completion may start another payment and so set
    // completion_ again. A moved-from function has no settled value, hence the explicit null.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion)
        completion(result);
}

std::shared_ptr<AlipayKitFake> AlipayKitFake::installed() {
    MV_CHECK_MAIN_LOOP();
    if (auto fake = std::dynamic_pointer_cast<AlipayKitFake>(shared()))
        return fake;
    auto fake = std::make_shared<AlipayKitFake>();
    setShared(fake);
    return fake;
}

bool AlipayKitFake::finish(const std::string& resultStatus, const std::optional<std::string>& memo) {
    MV_CHECK_MAIN_LOOP();
    auto url = returnURL(resultStatus, memo);
    if (url.empty())
        return false;
    pay_kits::returnToApplication(url, kAlipaySourceApplication);
    return true;
}

void AlipayKitFake::showPayment(const Payment& payment) {
    if (!outcome_)
        return;
    std::weak_ptr<AlipayKitFake> weak = weak_from_this();
    RunLoop::main().dispatchAfter(outcome_->delay, [weak, outcome = *outcome_, requestId = payment.requestId] {
        auto self = weak.lock();
        // A payment replaced during the delay has another id, so its outcome is dropped here.
        if (self && self->paymentInFlight() && self->paymentInFlight()->requestId == requestId)
            self->finish(outcome.resultStatus, outcome.memo);
    });
}

// The request id travels with the page's address so that the returning address can bring it back.
void AlipayKitStandIn::showPayment(const Payment& payment) {
    std::string url = pay_kits::pageBase() + "/pay/alipay?order=" + pay_kits::percentEncode(payment.orderString) +
                      "&scheme=" + pay_kits::percentEncode(payment.fromScheme) + "&request=" + payment.requestId;
    kit_page::show("支付宝", 0x1677FF, kAlipaySourceApplication, std::move(url), payment.fromScheme);
}

} // namespace platform
