/*
 * Sends share and sign-in requests to WeChat and matches the addresses that come back to the
 * request still in flight. A send validates its input, records the request under a new id and
 * calls showMessage or showAuth, which the fake answers from a preset outcome and the other kit
 * answers by opening a page. The answer returns as an address under the app's own scheme, and
 * handleOpenURL checks it, clears the record and tells the delegate. One message and one sign-in
 * can be in flight at a time, a newer one replacing the older. State has no lock: the entry points
 * check for the main loop instead, and registerApp must come before a send.
 */
#include "platform/kits/WeChatSocialKit.h"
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
#include "ui/ViewController.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string_view>

namespace platform {

// Names of their own: the kits' sources share unity batches.
namespace wechat_social {

constexpr size_t kMaxReturnURLBytes = 4096;
// WeChat's error text reaches a toast: a line or two.
constexpr size_t kMaxErrorTextBytes = 256;
// A sign-in answer with a longer code is refused whole rather than cut, since a shortened code
// would be a different one.
constexpr size_t kMaxCodeBytes = 256;
constexpr uint32_t kWeChatGreen = 0x1AAD19;
constexpr char kSourceApplication[] = "com.tencent.xin";

using kit_address::bounded;
using kit_address::isWebAddress;
using kit_address::lowercase;
using kit_address::newRequestId;
using kit_address::percentEncode;
using kit_address::queryValue;
using kit_address::ReturnAddress;

// Repeated keys are refused so that request, ret or state cannot have two readings in one address.
std::optional<ReturnAddress> parseReturnAddress(std::string_view url) {
    return kit_address::parseReturnAddress(url, kMaxReturnURLBytes, kit_address::RepeatedKeys::Refuse);
}

// Where WeChat's pages are: the setting, else the API's own host.
std::string pageBase() {
    return kit_address::pageBase("social_page_base");
}

void returnToApplication(const std::string& url, const std::string& sourceApplication = kSourceApplication) {
    kit_address::returnToApplication(url, sourceApplication);
}

// Takes an optional minus and decimal digits, six characters at most, so std::stoi can neither
// throw nor overflow: the range is -99999 to 999999. "-2" gives -2, while "", "-", "+1" and
// "1234567" give nothing.
std::optional<int> parseErrorCode(const std::string& text) {
    if (text.empty() || text.size() > 6)
        return std::nullopt;
    size_t at = text[0] == '-' ? 1 : 0;
    if (at == text.size())
        return std::nullopt;
    // The cast matters: std::isdigit is undefined for a negative char, which a byte above 0x7F can
    // be.
    for (size_t i = at; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
    return std::stoi(text);
}

// The limit counts bytes, not characters, so a Chinese title reaches it at about a third as many
// characters as an ASCII one.
bool fits(const std::string& text, size_t max) {
    return text.size() <= max && utf8::isValid(text);
}

// What WeChat itself checks of a message before it takes it.
bool isAcceptable(const WeChatSendMessageRequest& request) {
    const auto& m = request.message;
    if (request.bText ||
        (request.scene != WeChatSocialKit::kSceneSession && request.scene != WeChatSocialKit::kSceneTimeline))
        return false;
    if (!fits(m.title, WeChatSocialKit::kMaxTitleBytes) ||
        !fits(m.description, WeChatSocialKit::kMaxDescriptionBytes) ||
        m.thumbData.size() > WeChatSocialKit::kMaxThumbBytes)
        return false;
    // An empty address passes only where it is optional; one that is given must meet the size and
    // form checks even then.
    auto address = [](const std::string& url, bool required) {
        if (url.empty())
            return !required;
        return url.size() <= WeChatSocialKit::kMaxUrlBytes && isWebAddress(url);
    };
    switch (m.kind) {
    case WeChatMediaMessage::Kind::WebPage:
        return address(m.webpageUrl, true);
    case WeChatMediaMessage::Kind::Music:
        return address(m.musicUrl, true) && address(m.musicLowBandUrl, false) && address(m.musicDataUrl, false) &&
               address(m.musicLowBandDataUrl, false);
    case WeChatMediaMessage::Kind::Video:
        return address(m.videoUrl, true) && address(m.videoLowBandUrl, false);
    case WeChatMediaMessage::Kind::Image:
    case WeChatMediaMessage::Kind::Emoticon:
        // Images and emoticons need data of their own, so an empty picture is refused here.
        return !m.imageData.empty() && m.imageData.size() <= WeChatSocialKit::kMaxImageBytes;
    case WeChatMediaMessage::Kind::AppExtend:
        // Only upper limits apply to an app message: its address, extInfo and file may all be
        // empty.
        return address(m.url, false) && m.extInfo.size() <= WeChatSocialKit::kMaxExtInfoBytes &&
               m.fileData.size() <= WeChatSocialKit::kMaxFileBytes;
    }
    // Reached only for a kind outside the enumeration; the switch has no default, so a compiler
    // can warn when a new kind is added.
    return false;
}

// These words go out as "kind" in the body that WeChatSocialKitStandIn::showMessage posts, so
// changing one changes what the receiving side reads.
const char* kindName(WeChatMediaMessage::Kind kind) {
    switch (kind) {
    case WeChatMediaMessage::Kind::WebPage:
        return "webpage";
    case WeChatMediaMessage::Kind::Music:
        return "music";
    case WeChatMediaMessage::Kind::Video:
        return "video";
    case WeChatMediaMessage::Kind::Image:
        return "image";
    case WeChatMediaMessage::Kind::Emoticon:
        return "emoticon";
    case WeChatMediaMessage::Kind::AppExtend:
        return "app";
    }
    return "";
}

void showPage(std::string url, std::string returnScheme, std::shared_ptr<ui::ViewController> over) {
    kit_page::show("微信", kWeChatGreen, kSourceApplication, std::move(url), std::move(returnScheme), std::move(over));
}

} // namespace wechat_social

// The factory handed to the registry makes a fake, which serves when no kit was set.
std::shared_ptr<WeChatSocialKit> WeChatSocialKit::shared() {
    MV_CHECK_MAIN_LOOP();
    return Shared<WeChatSocialKit>::get([] { return std::make_shared<WeChatSocialKitFake>(); });
}

void WeChatSocialKit::setShared(std::shared_ptr<WeChatSocialKit> kit) {
    MV_CHECK_MAIN_LOOP();
    Shared<WeChatSocialKit>::set(std::move(kit));
}

bool WeChatSocialKit::registerApp(const std::string& appId) {
    MV_CHECK_MAIN_LOOP();
    // An empty id is refused and leaves an earlier registration as it was.
    if (appId.empty())
        return false;
    appId_ = appId;
    return true;
}

// The app id in lower case, or empty before registration: "wxAB12" gives "wxab12". Both return
// addresses are built with this text and handleOpenURL compares against it, so the two sides must
// keep using the same form.
std::string WeChatSocialKit::returnScheme() const {
    MV_CHECK_MAIN_LOOP();
    return appId_ ? wechat_social::lowercase(*appId_) : std::string();
}

// True means the message was accepted and passed on, not that it was shared; the outcome comes
// later through handleOpenURL.
bool WeChatSocialKit::sendReq(const WeChatSendMessageRequest& request) {
    MV_CHECK_MAIN_LOOP();
    if (!appId_ || !installed_ || !wechat_social::isAcceptable(request))
        return false;
    SentMessage sent{wechat_social::newRequestId(), request};
    // Recorded before showMessage runs, because building or checking an answer needs the request
    // in flight. This overwrites an unanswered message, whose answer will then be refused for its
    // id, while sentMessages_ keeps both.
    messageInFlight_ = sent;
    sentMessages_.push_back(sent);
    showMessage(sent);
    return true;
}

bool WeChatSocialKit::sendAuthReq(const WeChatAuthRequest& request,
                                  const std::shared_ptr<ui::ViewController>& presenter) {
    MV_CHECK_MAIN_LOOP();
    // An empty state is refused because the answer is matched against it as well as against the
    // request id.
    if (!appId_ || !installed_ || request.scope.empty() || request.state.empty() || request.state.size() > 1024)
        return false;
    SentAuth sent{wechat_social::newRequestId(), request};
    authInFlight_ = sent;
    sentAuths_.push_back(sent);
    showAuth(sent, presenter);
    return true;
}

std::string WeChatSocialKit::shareReturnURL(int errCode, const std::optional<std::string>& errStr) const {
    MV_CHECK_MAIN_LOOP();
    if (!messageInFlight_ || !appId_)
        return {};
    std::string url =
        returnScheme() + "://share/?request=" + messageInFlight_->requestId + "&ret=" + std::to_string(errCode);
    if (errStr)
        url += "&errStr=" + wechat_social::percentEncode(*errStr);
    return url;
}

// Carries the request's own state back, percent-encoded, so that it compares equal once the query
// is decoded. The code and error text are added only when given, whatever errCode says.
std::string WeChatSocialKit::authReturnURL(int errCode, const std::optional<std::string>& code,
                                           const std::optional<std::string>& errStr) const {
    MV_CHECK_MAIN_LOOP();
    if (!authInFlight_ || !appId_)
        return {};
    std::string url = returnScheme() + "://oauth/?request=" + authInFlight_->requestId +
                      "&ret=" + std::to_string(errCode) +
                      "&state=" + wechat_social::percentEncode(authInFlight_->request.state);
    if (code)
        url += "&code=" + wechat_social::percentEncode(*code);
    if (errStr)
        url += "&errStr=" + wechat_social::percentEncode(*errStr);
    return url;
}

// True means the address was consumed and the delegate was told. Each refusal returns before the
// record is cleared, so a wrong or malformed address leaves the request waiting for its real
// answer.
bool WeChatSocialKit::handleOpenURL(const std::string& url, WeChatSocialDelegate& delegate) {
    MV_CHECK_MAIN_LOOP();
    namespace ws = wechat_social;
    auto address = ws::parseReturnAddress(url);
    if (!address || !appId_ || address->scheme != returnScheme())
        return false;
    // WeChat opening this application from one of its messages: a request, not an answer.
    if (address->host == "showmessage") {
        WeChatSocialRequest request;
        request.kind = WeChatSocialRequest::Kind::ShowMessage;
        // A missing extInfo becomes an empty string and the request is still delivered. No request
        // id is needed, because nothing was asked.
        request.extInfo = ws::bounded(ws::queryValue(*address, "extInfo").value_or(""), kMaxExtInfoBytes);
        delegate.onReq(request);
        return true;
    }
    auto request = ws::queryValue(*address, "request");
    auto ret = ws::queryValue(*address, "ret");
    auto errCode = ret ? ws::parseErrorCode(*ret) : std::nullopt;
    // Both answers need an id and a numeric result, so this is settled before the host decides
    // which record to look at.
    if (!request || !errCode)
        return false;
    WeChatSocialResponse response;
    response.errCode = *errCode;
    if (auto text = ws::queryValue(*address, "errStr"))
        response.errStr = ws::bounded(std::move(*text), ws::kMaxErrorTextBytes);
    if (address->host == "share") {
        // A late answer to a replaced message stops here: if A was sent and then B, an address
        // with A's id is refused and B stays in flight.
        if (!messageInFlight_ || *request != messageInFlight_->requestId)
            return false;
        response.kind = WeChatSocialResponse::Kind::SendMessage;
        // Answered once: the same address again finds nothing in flight.
        messageInFlight_.reset();
        // The record was cleared before this call, so a delegate that sends another message from
        // inside it keeps the new record.
        delegate.onResp(response);
        return true;
    }
    if (address->host == "oauth") {
        // The state must be the one this request went with, not merely the request's id.
        auto state = ws::queryValue(*address, "state");
        if (!authInFlight_ || *request != authInFlight_->requestId || !state || *state != authInFlight_->request.state)
            return false;
        // A code is optional, since a declined sign-in has none to bring; when present it is
        // checked for length before anything is changed.
        auto code = ws::queryValue(*address, "code");
        if (code && code->size() > ws::kMaxCodeBytes)
            return false;
        response.kind = WeChatSocialResponse::Kind::Auth;
        response.state = std::move(state);
        response.code = std::move(code);
        // Cleared ahead of the delegate, which may start a new sign-in from its callback; clearing
        // afterwards would erase that one.
        authInFlight_.reset();
        delegate.onResp(response);
        return true;
    }
    return false;
}

// Returns the shared kit when it is already a fake, keeping its records and outcomes. Any other
// kit is replaced for the whole process, not only for this caller.
std::shared_ptr<WeChatSocialKitFake> WeChatSocialKitFake::installed() {
    MV_CHECK_MAIN_LOOP();
    if (auto fake = std::dynamic_pointer_cast<WeChatSocialKitFake>(shared()))
        return fake;
    auto fake = std::make_shared<WeChatSocialKitFake>();
    setShared(fake);
    return fake;
}

// Answers through a return address rather than calling the delegate, so a test goes through the
// same checks as a real answer. False when no message is in flight.
bool WeChatSocialKitFake::finishShare(int errCode, const std::optional<std::string>& errStr) {
    MV_CHECK_MAIN_LOOP();
    auto url = shareReturnURL(errCode, errStr);
    if (url.empty())
        return false;
    wechat_social::returnToApplication(url);
    return true;
}

bool WeChatSocialKitFake::finishAuth(int errCode, const std::optional<std::string>& code,
                                     const std::optional<std::string>& errStr) {
    MV_CHECK_MAIN_LOOP();
    auto url = authReturnURL(errCode, code, errStr);
    if (url.empty())
        return false;
    wechat_social::returnToApplication(url);
    return true;
}

// Without a preset outcome nothing is scheduled, and the message waits until finishShare is called
// by hand.
void WeChatSocialKitFake::showMessage(const SentMessage& message) {
    if (!shareOutcome_)
        return;
    // Held weakly so that a waiting timer does not keep a replaced fake alive.
    std::weak_ptr<WeChatSocialKitFake> weak = weak_from_this();
    // The outcome is copied now, so changing it before the delay is over affects later messages
    // only. The id is kept because finishShare answers whatever is in flight at that moment.
    RunLoop::main().dispatchAfter(shareOutcome_->delay, [weak, outcome = *shareOutcome_, id = message.requestId] {
        auto self = weak.lock();
        // A newer message took this one's place: its answer never comes.
        if (self && self->messageInFlight() && self->messageInFlight()->requestId == id)
            self->finishShare(outcome.errCode, outcome.errStr);
    });
}

void WeChatSocialKitFake::showAuth(const SentAuth& auth, const std::shared_ptr<ui::ViewController>& /*presenter*/) {
    if (!authOutcome_)
        return;
    std::weak_ptr<WeChatSocialKitFake> weak = weak_from_this();
    RunLoop::main().dispatchAfter(authOutcome_->delay, [weak, outcome = *authOutcome_, id = auth.requestId] {
        auto self = weak.lock();
        // The same guard as for messages: without it, the timer of an abandoned sign-in would
        // answer the newer one with the older outcome.
        if (self && self->authInFlight() && self->authInFlight()->requestId == id)
            self->finishAuth(outcome.errCode, outcome.code, outcome.errStr);
    });
}

void WeChatSocialKitStandIn::showMessage(const SentMessage& sent) {
    namespace ws = wechat_social;
    // The message goes to WeChat's side first (a thumbnail is too large for a page address); the page then
    // shows what it received.
    const auto& m = sent.request.message;
    // The picture itself is not sent, only its size in bytes, while the thumbnail goes as hex
    // because JSON strings cannot hold raw bytes. "url" takes the main address of the kind; images
    // and emoticons fall through to webpageUrl.
    nlohmann::json body = {{"request", sent.requestId},
                           {"appid", registeredAppId().value_or("")},
                           {"scene", sent.request.scene},
                           {"kind", ws::kindName(m.kind)},
                           {"title", m.title},
                           {"description", m.description},
                           {"thumb", hexEncode(m.thumbData)},
                           {"url", m.kind == WeChatMediaMessage::Kind::Music       ? m.musicUrl
                                   : m.kind == WeChatMediaMessage::Kind::Video     ? m.videoUrl
                                   : m.kind == WeChatMediaMessage::Kind::AppExtend ? m.url
                                                                                   : m.webpageUrl},
                           {"data_url", m.musicDataUrl},
                           {"image_bytes", m.imageData.size()}};
    // Read once, so the message and the page that shows it use the same host even if the setting
    // changes between them.
    const std::string base = ws::pageBase();
    const std::string page = base + "/social/wechat/share?request=" + sent.requestId +
                             "&appid=" + ws::percentEncode(registeredAppId().value_or(""));
    // The page address and scheme are captured by value and the kit is not, so the reply can be
    // handled after the kit is gone. The scheme is therefore the one at sending time.
    HttpClient::shared()->send(HttpRequest::post(base + "/social/wechat/message", body.dump(), "application/json"),
                               [page, scheme = returnScheme()](const HttpResponse& response) {
                                   // A failed delivery is only logged and the page still opens,
                                   // which leaves the user a way to finish or go back.
                                   if (response.status != 200)
                                       spdlog::warn("WeChat: the message did not reach its page ({})", response.status);
                                   ws::showPage(page, scheme, nullptr);
                               });
}

void WeChatSocialKitStandIn::showAuth(const SentAuth& auth, const std::shared_ptr<ui::ViewController>& presenter) {
    namespace ws = wechat_social;
    // Scope and state are percent-encoded so that an ampersand or equals sign inside them cannot
    // begin another parameter. These values are short enough for the address, so nothing is posted
    // beforehand.
    std::string url = ws::pageBase() + "/social/wechat/auth?request=" + auth.requestId +
                      "&appid=" + ws::percentEncode(registeredAppId().value_or("")) +
                      "&scope=" + ws::percentEncode(auth.request.scope) +
                      "&state=" + ws::percentEncode(auth.request.state);
    ws::showPage(std::move(url), returnScheme(), presenter);
}

} // namespace platform
