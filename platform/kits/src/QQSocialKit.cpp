/*
 * Shares content and signs users in through QQ as a round trip: a request is checked, recorded
 * under an id and handed to a subclass to show, and the answer returns as a URL on the app's own
 * scheme. The base class keeps one pending share and one pending sign-in, and takes an answer only
 * if its id matches the pending one. One subclass can answer by building that URL itself, the
 * other opens a web page. createOAuth has to come first, since sending, signing in and matching
 * answers all need the app id. Main-loop checks stand in for locks on this state.
 */
#include "platform/kits/QQSocialKit.h"
#include "KitAddress.h"
#include "KitPage.h"
#include "platform/MainLoopChecker.h"

#include "platform/Application.h"
#include "platform/Hex.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/SharedInstances.h"
#include "platform/Utf8.h"
#include "platform/net/HttpClient.h"

#include <nlohmann/json.hpp>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>

namespace platform {

namespace qq_social {

constexpr size_t kMaxReturnURLBytes = 4096;
constexpr size_t kMaxTextBytes = 256;
constexpr size_t kMaxIdentityBytes = 256;
constexpr char kSourceApplication[] = "com.tencent.mqq";

using kit_address::bounded;
using kit_address::isWebAddress;
using kit_address::lowercase;
using kit_address::newRequestId;
using kit_address::percentEncode;
using kit_address::queryValue;
using kit_address::ReturnAddress;

// Repeated keys are to be refused because the handlers read one value per key and could not tell
// which of two "ret" values counts.
std::optional<ReturnAddress> parseReturnAddress(std::string_view url) {
    return kit_address::parseReturnAddress(url, kMaxReturnURLBytes, kit_address::RepeatedKeys::Refuse);
}

std::string pageBase() {
    return kit_address::pageBase("social_page_base");
}

void returnToApplication(const std::string& url) {
    kit_address::returnToApplication(url, kSourceApplication);
}

constexpr uint32_t kQQBlue = 0x12B7F5;

} // namespace qq_social

std::shared_ptr<QQSocialKit> QQSocialKit::shared() {
    MV_CHECK_MAIN_LOOP();
    // The fallback is the fake, so a kit that opens real pages has to be put in place through
    // setShared.
    return Shared<QQSocialKit>::get([] { return std::make_shared<QQSocialKitFake>(); });
}

void QQSocialKit::setShared(std::shared_ptr<QQSocialKit> kit) {
    MV_CHECK_MAIN_LOOP();
    Shared<QQSocialKit>::set(std::move(kit));
}

bool QQSocialKit::createOAuth(const std::string& appId, std::weak_ptr<QQSignInDelegate> delegate) {
    MV_CHECK_MAIN_LOOP();
    // An empty id is turned down before anything is stored, so an earlier registration stays in
    // force.
    if (appId.empty())
        return false;
    appId_ = appId;
    // Held weakly: the kit does not keep the delegate alive, and an answer that arrives after it
    // is gone is still consumed.
    signInDelegate_ = std::move(delegate);
    return true;
}

std::string QQSocialKit::returnScheme() const {
    MV_CHECK_MAIN_LOOP();
    // App id "12AB" gives "tencent12ab". The handlers compare this with the scheme of the incoming
    // URL, and test appId_ first so that the empty string returned without an id is not matched.
    return appId_ ? "tencent" + qq_social::lowercase(*appId_) : std::string();
}

// Checks run in a fixed order and the first failure decides the code, so an unregistered app on a
// device without QQ gets kQQNotInstalled. Nothing is recorded until all checks pass.
int QQSocialKit::sendReq(const QQMessage& message, bool toQzone) {
    MV_CHECK_MAIN_LOOP();
    if (!installed_)
        return kQQNotInstalled;
    if (!appId_)
        return kAppNotRegistered;
    // Limits count bytes, not characters: a Chinese character usually takes three in UTF-8. Empty
    // titles and descriptions pass.
    if (message.title.size() > kMaxTitleBytes || message.description.size() > kMaxDescriptionBytes ||
        message.previewImageData.size() > kMaxPreviewBytes || !utf8::isValid(message.title) ||
        !utf8::isValid(message.description))
        return kMessageContentInvalid;
    if (message.kind == QQMessage::Kind::News) {
        if (message.url.empty())
            return kMessageContentNull;
        if (message.url.size() > kMaxUrlBytes || !qq_social::isWebAddress(message.url))
            return kMessageContentInvalid;
    } else {
        // Qzone takes no bare picture.
        if (toQzone)
            return kMessageTypeInvalid;
        if (message.data.empty())
            return kMessageContentNull;
        if (message.data.size() > kMaxDataBytes)
            return kMessageContentInvalid;
    }
    SentMessage sent{qq_social::newRequestId(), message, toQzone};
    // Only one share can be pending. A second send replaces the first, whose late answer then
    // fails the id match. Recording comes before showMessage so that an answer arriving during
    // that call already finds its request.
    messageInFlight_ = sent;
    sentMessages_.push_back(sent);
    showMessage(sent);
    return kSent;
}

bool QQSocialKit::authorize(const std::vector<std::string>& permissions) {
    MV_CHECK_MAIN_LOOP();
    if (!appId_ || permissions.empty() || !installed_)
        return false;
    SentAuth sent{qq_social::newRequestId(), permissions};
    authInFlight_ = sent;
    sentAuths_.push_back(sent);
    // The old identity goes as soon as a new sign-in starts, so a cancelled or failed attempt
    // leaves no earlier token behind.
    openId_.clear();
    accessToken_.clear();
    showAuth(sent);
    return true;
}

std::string QQSocialKit::shareReturnURL(const std::string& result,
                                        const std::optional<std::string>& errorDescription) const {
    MV_CHECK_MAIN_LOOP();
    if (!messageInFlight_ || !appId_)
        return {};
    std::string url = returnScheme() + "://share/?request=" + messageInFlight_->requestId +
                      "&result=" + qq_social::percentEncode(result);
    if (errorDescription)
        url += "&errorDescription=" + qq_social::percentEncode(*errorDescription);
    return url;
}

std::string QQSocialKit::signInReturnURL(int ret, const std::string& openId, const std::string& accessToken,
                                         bool cancelled) const {
    MV_CHECK_MAIN_LOOP();
    if (!authInFlight_ || !appId_)
        return {};
    std::string url = returnScheme() + "://oauth/?request=" + authInFlight_->requestId + "&ret=" + std::to_string(ret);
    if (ret == 0)
        url += "&openid=" + qq_social::percentEncode(openId) + "&access_token=" + qq_social::percentEncode(accessToken);
    if (cancelled)
        url += "&cancelled=1";
    return url;
}

bool QQSocialKit::handleOpenURL(const std::string& url, QQMessagingDelegate& delegate) {
    MV_CHECK_MAIN_LOOP();
    namespace qs = qq_social;
    auto address = qs::parseReturnAddress(url);
    // The host separates share answers from "oauth" ones. A false return leaves the pending share
    // untouched, so the caller can offer the same URL to handleOpenURLForOAuth.
    if (!address || !appId_ || address->scheme != returnScheme() || address->host != "share")
        return false;
    auto request = qs::queryValue(*address, "request");
    auto result = qs::queryValue(*address, "result");
    if (!messageInFlight_ || !request || *request != messageInFlight_->requestId || !result)
        return false;
    QQResponse response;
    response.type = 2;
    response.result = qs::bounded(std::move(*result), qs::kMaxTextBytes);
    if (auto text = qs::queryValue(*address, "errorDescription"))
        response.errorDescription = qs::bounded(std::move(*text), qs::kMaxTextBytes);
    // Cleared before the callback, so a new share sent from onResp is not wiped, and the same URL
    // delivered twice is refused the second time.
    messageInFlight_.reset();
    delegate.onResp(response);
    return true;
}

bool QQSocialKit::handleOpenURLForOAuth(const std::string& url) {
    MV_CHECK_MAIN_LOOP();
    namespace qs = qq_social;
    auto address = qs::parseReturnAddress(url);
    if (!address || !appId_ || address->scheme != returnScheme() || address->host != "oauth")
        return false;
    auto request = qs::queryValue(*address, "request");
    auto ret = qs::queryValue(*address, "ret");
    if (!authInFlight_ || !request || *request != authInFlight_->requestId || !ret)
        return false;
    // Compared as text, so "00" or "-3" is refused, and the sign-in stays pending because this
    // comes before the reset.
    if (*ret != "0" && *ret != "-1" && *ret != "-2")
        return false;
    authInFlight_.reset();
    auto delegate = signInDelegate_.lock();
    if (*ret == "0") {
        // Stored before the delegate is told, so it can read the new identity inside
        // tencentDidLogin, and stored even if the delegate is gone.
        openId_ = qs::bounded(qs::queryValue(*address, "openid").value_or(""), qs::kMaxIdentityBytes);
        accessToken_ = qs::bounded(qs::queryValue(*address, "access_token").value_or(""), qs::kMaxIdentityBytes);
        if (delegate)
            delegate->tencentDidLogin();
    } else if (*ret == "-1") {
        // Only the exact value "1" counts as cancelled; a missing key compares unequal and gives
        // false.
        if (delegate)
            delegate->tencentDidNotLogin(qs::queryValue(*address, "cancelled") == std::optional<std::string>("1"));
    } else if (delegate) {
        delegate->tencentDidNotNetWork();
    }
    return true;
}

std::shared_ptr<QQSocialKitFake> QQSocialKitFake::installed() {
    MV_CHECK_MAIN_LOOP();
    // Any other kind of shared kit is replaced by a new fake, which starts without the old kit's
    // app id or pending requests.
    if (auto fake = std::dynamic_pointer_cast<QQSocialKitFake>(shared()))
        return fake;
    auto fake = std::make_shared<QQSocialKitFake>();
    setShared(fake);
    return fake;
}

// True means a return URL was built and passed on, not that a handler accepted it.
bool QQSocialKitFake::finishShare(const std::string& result, const std::optional<std::string>& errorDescription) {
    MV_CHECK_MAIN_LOOP();
    auto url = shareReturnURL(result, errorDescription);
    if (url.empty())
        return false;
    qq_social::returnToApplication(url);
    return true;
}

bool QQSocialKitFake::finishSignIn(int ret, const std::string& openId, const std::string& accessToken, bool cancelled) {
    MV_CHECK_MAIN_LOOP();
    auto url = signInReturnURL(ret, openId, accessToken, cancelled);
    if (url.empty())
        return false;
    qq_social::returnToApplication(url);
    return true;
}

// Texts are bounded before encoding, so the cut cannot split a "%XX" sequence; the encoded form
// may be up to three times longer.
void QQSocialKitStandIn::showMessage(const SentMessage& sent) {
    namespace qs = qq_social;
    // The texts travel in the page's address; the preview is too large for one and goes to QQ's side first.
    std::string url = qs::pageBase() + "/social/qq/share?request=" + sent.requestId +
                      "&appid=" + qs::percentEncode(appId().value_or("")) + "&qzone=" + (sent.toQzone ? "1" : "0") +
                      "&title=" + qs::percentEncode(qs::bounded(sent.message.title, 512)) +
                      "&url=" + qs::percentEncode(qs::bounded(sent.message.url, 1024));
    nlohmann::json body = {{"request", sent.requestId},
                           {"appid", appId().value_or("")},
                           {"preview", hexEncode(sent.message.previewImageData)}};
    // The page opens from the completion callback, so the preview upload has finished by then; the
    // request id ties the two together. The callback captures copies rather than the kit, which
    // may be replaced meanwhile, and is mutable so that the URL can be moved out.
    HttpClient::shared()->send(
        HttpRequest::post(qs::pageBase() + "/social/qq/message", body.dump(), "application/json"),
        [url = std::move(url), scheme = returnScheme()](const HttpResponse& response) mutable {
            // A failed upload is only logged, and the page still opens, so the user can go on
            // without the preview.
            if (response.status != 200)
                spdlog::warn("QQ: the preview did not reach its page ({})", response.status);
            kit_page::show("QQ", qs::kQQBlue, qs::kSourceApplication, std::move(url), scheme, nullptr);
        });
}

// Nothing here is too large for an address, so the page is requested directly, with no upload
// before it.
void QQSocialKitStandIn::showAuth(const SentAuth& auth) {
    namespace qs = qq_social;
    std::string url = qs::pageBase() + "/social/qq/auth?request=" + auth.requestId +
                      "&appid=" + qs::percentEncode(appId().value_or(""));
    kit_page::show("QQ", qs::kQQBlue, qs::kSourceApplication, std::move(url), returnScheme(), nullptr);
}

} // namespace platform
