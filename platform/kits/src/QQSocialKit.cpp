#include "platform/kits/QQSocialKit.h"
#include "SocialKitPage.h"
#include "platform/MainLoopChecker.h"

#include "platform/Application.h"
#include "platform/Hex.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/SharedInstances.h"
#include "platform/Utf8.h"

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

std::string lowercase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string percentEncode(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 0xF];
        }
    }
    return out;
}

std::string bounded(std::string text, size_t max) {
    if (text.size() <= max)
        return text;
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

struct ReturnAddress {
    std::string scheme;
    std::string host;
    std::map<std::string, std::string> query;
};

std::optional<ReturnAddress> parseReturnAddress(std::string_view url) {
    if (url.size() > kMaxReturnURLBytes || !utf8::isValid(url))
        return std::nullopt;
    const size_t colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    ReturnAddress address;
    address.scheme = lowercase(url.substr(0, colon));
    std::string_view rest = url.substr(colon + 3);
    const size_t hostEnd = rest.find_first_of("/?");
    address.host = lowercase(rest.substr(0, hostEnd));
    if (hostEnd == std::string_view::npos)
        return address;
    rest.remove_prefix(hostEnd);
    if (rest.starts_with('/'))
        rest.remove_prefix(1);
    if (!rest.empty() && !rest.starts_with('?'))
        return std::nullopt;
    if (rest.starts_with('?'))
        rest.remove_prefix(1);
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (pair.empty())
            continue;
        const size_t equals = pair.find('=');
        auto key = utf8::percentDecode(pair.substr(0, equals));
        auto value =
            utf8::percentDecode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        if (!key || !value || !address.query.emplace(std::move(*key), std::move(*value)).second)
            return std::nullopt;
    }
    return address;
}

std::optional<std::string> queryValue(const ReturnAddress& address, const std::string& key) {
    auto it = address.query.find(key);
    return it == address.query.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::string newRequestId() {
    std::random_device device;
    std::string bytes(8, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(device() & 0xFF);
    return hexEncode(bytes);
}

void returnToApplication(const std::string& url) {
    RunLoop::main().post([url] {
        if (!Application::shared().openedFromApplication(url, kSourceApplication))
            spdlog::info("the application did not take the address QQ returned with");
    });
}

bool isWebAddress(std::string_view url) {
    const std::string lower = lowercase(url.substr(0, 8));
    return lower.starts_with("https://") || lower.starts_with("http://");
}

constexpr uint32_t kQQBlue = 0x12B7F5;

std::string pageBase() {
    auto& settings = Settings::shared();
    std::string base = settings.string("social_page_base");
    if (base.empty())
        base = settings.string("api_scheme", "https") + "://" + settings.string("api_host");
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

} // namespace qq_social

std::shared_ptr<QQSocialKit> QQSocialKit::shared() {
    MV_CHECK_MAIN_LOOP();
    return Shared<QQSocialKit>::get([] { return std::make_shared<QQSocialKitFake>(); });
}

void QQSocialKit::setShared(std::shared_ptr<QQSocialKit> kit) {
    MV_CHECK_MAIN_LOOP();
    Shared<QQSocialKit>::set(std::move(kit));
}

bool QQSocialKit::createOAuth(const std::string& appId, std::weak_ptr<QQSignInDelegate> delegate) {
    MV_CHECK_MAIN_LOOP();
    if (appId.empty())
        return false;
    appId_ = appId;
    signInDelegate_ = std::move(delegate);
    return true;
}

std::string QQSocialKit::returnScheme() const {
    MV_CHECK_MAIN_LOOP();
    return appId_ ? "tencent" + qq_social::lowercase(*appId_) : std::string();
}

int QQSocialKit::sendReq(const QQMessage& message, bool toQzone) {
    MV_CHECK_MAIN_LOOP();
    if (!installed_)
        return kQQNotInstalled;
    if (!appId_)
        return kAppNotRegistered;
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
    if (*ret != "0" && *ret != "-1" && *ret != "-2")
        return false;
    authInFlight_.reset();
    auto delegate = signInDelegate_.lock();
    if (*ret == "0") {
        openId_ = qs::bounded(qs::queryValue(*address, "openid").value_or(""), qs::kMaxIdentityBytes);
        accessToken_ = qs::bounded(qs::queryValue(*address, "access_token").value_or(""), qs::kMaxIdentityBytes);
        if (delegate)
            delegate->tencentDidLogin();
    } else if (*ret == "-1") {
        if (delegate)
            delegate->tencentDidNotLogin(qs::queryValue(*address, "cancelled") == std::optional<std::string>("1"));
    } else if (delegate) {
        delegate->tencentDidNotNetWork();
    }
    return true;
}

std::shared_ptr<QQSocialKitFake> QQSocialKitFake::installed() {
    MV_CHECK_MAIN_LOOP();
    if (auto fake = std::dynamic_pointer_cast<QQSocialKitFake>(shared()))
        return fake;
    auto fake = std::make_shared<QQSocialKitFake>();
    setShared(fake);
    return fake;
}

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

void QQSocialKitStandIn::showMessage(const SentMessage& sent) {
    namespace qs = qq_social;
    // What the page shows travels in its address: QQ's texts are short, the preview stays here.
    std::string url = qs::pageBase() + "/social/qq/share?request=" + sent.requestId +
                      "&appid=" + qs::percentEncode(appId().value_or("")) + "&qzone=" + (sent.toQzone ? "1" : "0") +
                      "&title=" + qs::percentEncode(qs::bounded(sent.message.title, 512)) +
                      "&url=" + qs::percentEncode(qs::bounded(sent.message.url, 1024));
    social_kit_page::show("QQ", qs::kQQBlue, qs::kSourceApplication, std::move(url), returnScheme(), nullptr);
}

void QQSocialKitStandIn::showAuth(const SentAuth& auth) {
    namespace qs = qq_social;
    std::string url = qs::pageBase() + "/social/qq/auth?request=" + auth.requestId +
                      "&appid=" + qs::percentEncode(appId().value_or(""));
    social_kit_page::show("QQ", qs::kQQBlue, qs::kSourceApplication, std::move(url), returnScheme(), nullptr);
}

} // namespace platform
