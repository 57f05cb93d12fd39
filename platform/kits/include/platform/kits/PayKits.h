#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Stand-ins for the WeChat Pay and Alipay kits. Each kit hands a payment to its own application, which returns
// to this one later with an address of this application's scheme (Application::openedFromApplication); the
// application hands that address back to the kit, which turns it into the result. Main run loop only.
//
// Returning addresses (our own form):
//   WeChat: <app id>://pay/?returnKey=<prepay id>&ret=<error code>[&errStr=<text>]   (the id begins "wx")
//   Alipay: <return scheme>://safepay/?request=<request id>&resultStatus=<status>[&memo=<text>]
// A kit takes back only an address of its own scheme that answers the payment in flight, and only once.
//
// Two forms of each: a scriptable fake (the default, what tests get), whose application answers as a test says,
// at once or after a delay on the run loop's clock; and the window's stand-in, whose application is the demo
// service's payment page ("<pay_page_base>/pay/wechat?..." or ".../pay/alipay?..."), shown over the top-most
// screen. The page offers to pay or cancel and hands its choice back as this application's address.

// ---- WeChat Pay

// The payment request as the application fills it from the service's signed parameters.
struct WeChatPayRequest {
    std::string partnerId;
    std::string prepayId;
    std::string package;
    std::string nonceStr;
    uint32_t timeStamp = 0;
    std::string sign;
};

// What the WeChat application answers; only payment responses concern the payment helper.
struct WeChatResponse {
    enum class Kind { Pay, Other };
    Kind kind = Kind::Pay;
    int errCode = 0;
    std::optional<std::string> errStr;
};

class WeChatResponseReceiver {
public:
    virtual ~WeChatResponseReceiver() = default;
    virtual void onResp(const WeChatResponse& response) = 0;
};

class WeChatPayKit {
public:
    static constexpr int kSuccess = 0;
    static constexpr int kCommonError = -1;
    static constexpr int kUserCancel = -2;

    // The installed kit; a fresh fake until one is set (tests get a new one after each reset).
    static std::shared_ptr<WeChatPayKit> shared();
    static void setShared(std::shared_ptr<WeChatPayKit> kit);

    virtual ~WeChatPayKit() = default;

    // Remembers the application's id (a later one replaces it); false, keeping the old one, for an empty id.
    bool registerApp(const std::string& appId);
    const std::optional<std::string>& registeredAppId() const { return appId_; }
    // Installed unless told otherwise.
    bool isWXAppInstalled() const { return installed_; }
    void setInstalled(bool installed) { installed_ = installed; }

    // Hands the request to the WeChat application: false when it cannot go (no id registered, WeChat missing,
    // no prepay id). A newer request replaces one still in flight, whose answer is then never taken.
    bool sendReq(const WeChatPayRequest& request);
    // Takes an address WeChat returned with: true when it is of the registered id's scheme and answers the
    // request in flight, which then ends and its response goes to the receiver.
    bool handleOpenURL(const std::string& url, WeChatResponseReceiver& receiver);

    // The scheme WeChat returns with: the registered id, lower case; "" before registration.
    std::string returnScheme() const;
    // The returning address for the request in flight; "" with none in flight.
    std::string returnURL(int errCode, const std::optional<std::string>& errStr) const;
    const std::optional<WeChatPayRequest>& requestInFlight() const { return inFlight_; }
    // Every request handed to WeChat, oldest first.
    const std::vector<WeChatPayRequest>& sentRequests() const { return sent_; }

protected:
    // The WeChat application takes the request over.
    virtual void showPayment(const WeChatPayRequest& request) = 0;

private:
    std::optional<std::string> appId_;
    bool installed_ = true;
    std::optional<WeChatPayRequest> inFlight_;
    std::vector<WeChatPayRequest> sent_;
};

// The tests' WeChat: it returns when told, or by itself with the outcome set, after its delay.
class WeChatPayKitFake : public WeChatPayKit, public std::enable_shared_from_this<WeChatPayKitFake> {
public:
    // The installed kit when it is a fake, else a new fake installed in its place.
    static std::shared_ptr<WeChatPayKitFake> installed();

    struct Outcome {
        int errCode = kSuccess;
        std::optional<std::string> errStr;
        // Seconds on the run loop's clock before WeChat returns.
        double delay = 0;
    };
    // The answer to every later request; none (the default) keeps requests waiting for finish().
    void setOutcome(std::optional<Outcome> outcome) { outcome_ = std::move(outcome); }
    // WeChat returns now with this answer to the request in flight (through the application's return road);
    // false with none in flight.
    bool finish(int errCode, const std::optional<std::string>& errStr = std::nullopt);

protected:
    void showPayment(const WeChatPayRequest& request) override;

private:
    std::optional<Outcome> outcome_;
};

// The window's WeChat: the demo service's payment page.
class WeChatPayKitStandIn : public WeChatPayKit {
protected:
    void showPayment(const WeChatPayRequest& request) override;
};

// ---- Alipay

class AlipayKit {
public:
    // {"resultStatus": "9000" paid, "6001" cancelled, else failed; "memo": text; "result": text}
    using CompletionBlock = std::function<void(const nlohmann::json& resultDic)>;

    static constexpr const char* kPaid = "9000";
    static constexpr const char* kCancelled = "6001";
    static constexpr const char* kFailed = "4000";

    static std::shared_ptr<AlipayKit> shared();
    static void setShared(std::shared_ptr<AlipayKit> kit);

    virtual ~AlipayKit() = default;

    // Hands the order string to Alipay, which returns with the scheme; the completion runs once with the result
    // when the application hands the returning address back. A new payment replaces one still in flight, whose
    // completion then never runs. An empty order or scheme fails at once (later, on the main run loop).
    void payOrder(const std::string& orderString, const std::string& fromScheme, CompletionBlock completion);
    // Takes an address Alipay returned with: when it answers the payment in flight, that payment's completion
    // gets the result; the stand-by block is for a payment this process no longer knows, which never happens
    // here, so it never runs. Anything else is ignored.
    void processOrderWithPaymentResult(const std::string& url, CompletionBlock standbyCallback);

    struct Payment {
        std::string orderString;
        std::string fromScheme;
        std::string requestId;
    };
    const std::optional<Payment>& paymentInFlight() const { return inFlight_; }
    // Every payment handed to Alipay, oldest first.
    const std::vector<Payment>& payments() const { return payments_; }
    // The returning address for the payment in flight; "" with none in flight.
    std::string returnURL(const std::string& resultStatus, const std::optional<std::string>& memo) const;

protected:
    virtual void showPayment(const Payment& payment) = 0;

private:
    std::optional<Payment> inFlight_;
    CompletionBlock completion_;
    std::vector<Payment> payments_;
    uint64_t serial_ = 0;
};

class AlipayKitFake : public AlipayKit, public std::enable_shared_from_this<AlipayKitFake> {
public:
    static std::shared_ptr<AlipayKitFake> installed();

    struct Outcome {
        std::string resultStatus = kPaid;
        std::optional<std::string> memo;
        double delay = 0;
    };
    void setOutcome(std::optional<Outcome> outcome) { outcome_ = std::move(outcome); }
    // Alipay returns now with this result to the payment in flight; false with none in flight.
    bool finish(const std::string& resultStatus, const std::optional<std::string>& memo = std::nullopt);

protected:
    void showPayment(const Payment& payment) override;

private:
    std::optional<Outcome> outcome_;
};

class AlipayKitStandIn : public AlipayKit {
protected:
    void showPayment(const Payment& payment) override;
};

// The source application each kit names when it returns.
inline constexpr const char* kWeChatSourceApplication = "com.tencent.xin";
inline constexpr const char* kAlipaySourceApplication = "com.alipay.iphoneclient";

} // namespace platform
