/*
 * Sends Weibo shares, sign-ins and direct posts, and matches returning addresses to the request in
 * flight. Shares and sign-ins are validated, recorded under a new id and shown by the derived kit;
 * handleOpenURL later checks the answer, clears the record and tells the delegate. postStatus
 * takes another path: it opens no page and reports through a completion that runs at most once.
 * The kit's state belongs to the main loop, which the entry points check, and shares and sign-ins
 * need registerApp first.
 */
#include "platform/kits/WeiboSocialKit.h"
#include "KitAddress.h"
#include "KitPage.h"
#include "platform/MainLoopChecker.h"

#include "platform/Json.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/SharedInstances.h"
#include "platform/Utf8.h"
#include "platform/net/HttpClient.h"

#include <spdlog/spdlog.h>

#include <cctype>

namespace platform {

namespace weibo_social {

constexpr size_t kMaxReturnURLBytes = 4096;
// Limits the access token and the user id separately, in bytes.
constexpr size_t kMaxIdentityBytes = 256;
constexpr char kSourceApplication[] = "com.sina.weibo";
constexpr uint32_t kWeiboRed = 0xE6162D;
// Weibo's web interface answers with a small dictionary.
constexpr size_t kMaxReplyBytes = 65536;

using kit_address::bounded;
using kit_address::isWebAddress;
using kit_address::lowercase;
using kit_address::newRequestId;
using kit_address::percentEncode;
using kit_address::queryValue;
using kit_address::ReturnAddress;

std::optional<ReturnAddress> parseReturnAddress(std::string_view url) {
    return kit_address::parseReturnAddress(url, kMaxReturnURLBytes, kit_address::RepeatedKeys::Refuse);
}

// At most six characters, the minus included, keep the value within -99999 to 999999, so std::stoi
// cannot overflow. "-1" gives -1, while "-", "1a" and "1234567" give nothing.
std::optional<int> parseStatus(const std::string& text) {
    if (text.empty() || text.size() > 6)
        return std::nullopt;
    size_t at = text[0] == '-' ? 1 : 0;
    if (at == text.size())
        return std::nullopt;
    for (size_t i = at; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
    return std::stoi(text);
}

// Display units as Weibo counts them: a character above U+007F one, others half.
double displayUnits(std::string_view text) {
    // Counts UTF-8 lead bytes and skips the continuation bytes 10xxxxxx, so a character of two,
    // three or four bytes adds one. "ab中" is five bytes and gives 0.5 + 0.5 + 1 = 2.
    double units = 0;
    for (unsigned char c : text) {
        if (c < 0x80)
            units += 0.5;
        else if ((c & 0xC0) != 0x80)
            units += 1;
    }
    return units;
}

bool fits(const std::string& text, size_t max) {
    return text.size() <= max && utf8::isValid(text);
}

bool isAcceptable(const WeiboSendMessageRequest& request) {
    const auto& m = request.message;
    // Validity is tested first because the unit count relies on well-formed UTF-8: stray
    // continuation bytes would add nothing and let a longer text through.
    if (!utf8::isValid(m.text) || displayUnits(m.text) > WeiboSocialKit::kMaxTextUnits)
        return false;
    // A share carries an authorisation request too, so its redirect address is required just as in
    // sendAuthRequest.
    if (request.authRequest.redirectURI.empty())
        return false;
    auto address = [](const std::string& url, bool required) {
        if (url.empty())
            return !required;
        return url.size() <= WeiboSocialKit::kMaxUrlBytes && isWebAddress(url);
    };
    switch (m.kind) {
    case WeiboMessage::Kind::TextImage:
        // Only the upper limit is checked, so a post without a picture passes.
        return m.imageData.size() <= WeiboSocialKit::kMaxImageBytes;
    case WeiboMessage::Kind::Music:
        // All four music addresses are optional, but one that is given must be valid. Music then
        // falls through to the card checks it shares with web pages.
        if (!address(m.musicStreamUrl, false) || !address(m.musicLowBandStreamUrl, false) ||
            !address(m.musicUrl, false) || !address(m.musicLowBandUrl, false))
            return false;
        [[fallthrough]];
    case WeiboMessage::Kind::WebPage:
        // A card needs an object id; its title, description and thumbnail may be empty. The page
        // address is required for a web page and optional for music.
        return !m.objectId.empty() && fits(m.title, WeiboSocialKit::kMaxCardTextBytes) &&
               fits(m.description, WeiboSocialKit::kMaxCardTextBytes) &&
               m.thumbnailData.size() <= WeiboSocialKit::kMaxThumbBytes &&
               address(m.webpageUrl, m.kind == WeiboMessage::Kind::WebPage);
    }
    return false;
}

void returnToApplication(const std::string& url) {
    kit_address::returnToApplication(url, kSourceApplication);
}

} // namespace weibo_social

// The registry gets a factory for the fake, used when no kit was set.
std::shared_ptr<WeiboSocialKit> WeiboSocialKit::shared() {
    MV_CHECK_MAIN_LOOP();
    return Shared<WeiboSocialKit>::get([] { return std::make_shared<WeiboSocialKitFake>(); });
}

void WeiboSocialKit::setShared(std::shared_ptr<WeiboSocialKit> kit) {
    MV_CHECK_MAIN_LOOP();
    Shared<WeiboSocialKit>::set(std::move(kit));
}

bool WeiboSocialKit::registerApp(const std::string& appKey) {
    MV_CHECK_MAIN_LOOP();
    // Refusing an empty key keeps any earlier one, so appKey_ is never set to an empty string
    // here.
    if (appKey.empty())
        return false;
    appKey_ = appKey;
    return true;
}

// Puts "wb" before the key in lower case, so "12AB" gives "wb12ab". The prefix also makes a key of
// digits usable, as a URL scheme must begin with a letter. Empty before registration.
std::string WeiboSocialKit::returnScheme() const {
    MV_CHECK_MAIN_LOOP();
    return appKey_ ? "wb" + weibo_social::lowercase(*appKey_) : std::string();
}

bool WeiboSocialKit::sendRequest(const WeiboSendMessageRequest& request) {
    MV_CHECK_MAIN_LOOP();
    // Weibo missing: its web flow takes the post all the same.
    if (!appKey_ || !weibo_social::isAcceptable(request))
        return false;
    // Only whether a token came with the request is recorded, not the token, so the history in
    // sentMessages_ does not hold it.
    SentMessage sent{weibo_social::newRequestId(), request.message, request.authRequest,
                     request.accessToken && !request.accessToken->empty()};
    // Set before showMessage, which may lead to an answer that looks for this record. A second
    // share replaces the first, and the first one's answer is then refused.
    messageInFlight_ = sent;
    sentMessages_.push_back(sent);
    showMessage(sent);
    return true;
}

bool WeiboSocialKit::sendAuthRequest(const WeiboAuthRequest& request) {
    MV_CHECK_MAIN_LOOP();
    if (!appKey_ || request.redirectURI.empty())
        return false;
    SentAuth sent{weibo_social::newRequestId(), request};
    // Kept apart from messageInFlight_, so a share and a sign-in can wait side by side without
    // replacing each other.
    authInFlight_ = sent;
    sentAuths_.push_back(sent);
    showAuth(sent);
    return true;
}

void WeiboSocialKit::postStatus(const std::string& text, const std::string& imageData,
                                const std::optional<std::string>& token, PostCompletion completion) {
    MV_CHECK_MAIN_LOOP();
    // The record holds the picture's size and whether a token was present, not the data or the
    // token. It is written before the transport starts, so failed posts are listed too.
    sentPosts_.push_back({text, imageData.size(), token && !token->empty()});
    // Whatever the transport does, the caller hears once.
    auto once = std::make_shared<PostCompletion>(std::move(completion));
    startPost(text, imageData, token,
              [once](const std::optional<nlohmann::json>& reply, const std::optional<std::string>& error) {
                  // The completion is moved out and the shared slot set to null before the call,
                  // because a moved-from std::function is not guaranteed to be empty. A second
                  // report, even one made during the first, then finds null and does nothing. The
                  // slot is shared because copies of this lambda must agree on whether it was
                  // used.
                  auto completion = std::move(*once);
                  *once = nullptr;
                  if (completion)
                      completion(reply, error);
              });
}

std::string WeiboSocialKit::sendReturnURL(int status) const {
    MV_CHECK_MAIN_LOOP();
    if (!messageInFlight_ || !appKey_)
        return {};
    return returnScheme() + "://response/?request=" + messageInFlight_->requestId +
           "&kind=send&status=" + std::to_string(status);
}

std::string WeiboSocialKit::authReturnURL(int status, const std::string& accessToken, const std::string& userId) const {
    MV_CHECK_MAIN_LOOP();
    if (!authInFlight_ || !appKey_)
        return {};
    std::string url = returnScheme() + "://response/?request=" + authInFlight_->requestId +
                      "&kind=auth&status=" + std::to_string(status);
    // The token and user id are included only on success, the one case in which handleOpenURL
    // reads them.
    if (status == kSuccess)
        url +=
            "&access_token=" + weibo_social::percentEncode(accessToken) + "&uid=" + weibo_social::percentEncode(userId);
    return url;
}

// Shares and sign-ins return to the same host, "response", and "kind" tells them apart. A refused
// address gives false and changes nothing, so the request can still be answered.
bool WeiboSocialKit::handleOpenURL(const std::string& url, WeiboSocialDelegate& delegate) {
    MV_CHECK_MAIN_LOOP();
    namespace ws = weibo_social;
    auto address = ws::parseReturnAddress(url);
    if (!address || !appKey_ || address->scheme != returnScheme() || address->host != "response")
        return false;
    auto request = ws::queryValue(*address, "request");
    auto kind = ws::queryValue(*address, "kind");
    auto statusText = ws::queryValue(*address, "status");
    if (!request || !kind || !statusText)
        return false;
    auto status = ws::parseStatus(*statusText);
    if (!status)
        return false;
    WeiboResponse response;
    response.statusCode = *status;
    if (*kind == "send") {
        if (!messageInFlight_ || *request != messageInFlight_->requestId)
            return false;
        response.kind = WeiboResponse::Kind::SendMessage;
        // Cleared before the delegate is told: the same address cannot be taken twice, and a share
        // sent from the callback keeps its own record.
        messageInFlight_.reset();
        delegate.didReceiveWeiboResponse(response);
        return true;
    }
    if (*kind == "auth") {
        if (!authInFlight_ || *request != authInFlight_->requestId)
            return false;
        response.kind = WeiboResponse::Kind::Auth;
        if (*status == kSuccess) {
            auto token = ws::queryValue(*address, "access_token");
            auto uid = ws::queryValue(*address, "uid");
            // A success needs a token of 1 to 256 bytes and a user id of at most 256, which must
            // be present but may be empty. Otherwise the answer is refused and the sign-in stays
            // in flight. Other statuses skip this and leave both fields unset.
            if (!token || token->empty() || token->size() > ws::kMaxIdentityBytes || !uid ||
                uid->size() > ws::kMaxIdentityBytes)
                return false;
            response.accessToken = std::move(token);
            response.userId = std::move(uid);
        }
        authInFlight_.reset();
        delegate.didReceiveWeiboResponse(response);
        return true;
    }
    return false;
}

std::shared_ptr<WeiboSocialKitFake> WeiboSocialKitFake::installed() {
    MV_CHECK_MAIN_LOOP();
    // A fake already in place is reused with its records; another kind of kit is replaced for all
    // users of shared().
    if (auto fake = std::dynamic_pointer_cast<WeiboSocialKitFake>(shared()))
        return fake;
    auto fake = std::make_shared<WeiboSocialKitFake>();
    setShared(fake);
    return fake;
}

// Goes through a return address, so the answer meets the checks in handleOpenURL. False when no
// share is waiting.
bool WeiboSocialKitFake::finishSend(int status) {
    MV_CHECK_MAIN_LOOP();
    auto url = sendReturnURL(status);
    if (url.empty())
        return false;
    weibo_social::returnToApplication(url);
    return true;
}

// The token and user id matter only when status is kSuccess; for other statuses authReturnURL
// leaves them out.
bool WeiboSocialKitFake::finishAuth(int status, const std::string& accessToken, const std::string& userId) {
    MV_CHECK_MAIN_LOOP();
    auto url = authReturnURL(status, accessToken, userId);
    if (url.empty())
        return false;
    weibo_social::returnToApplication(url);
    return true;
}

// The answer function runs at once, inside postStatus, and only the completion is posted. With no
// answer function set, the post ends as a transport error.
void WeiboSocialKitFake::startPost(const std::string& /*text*/, const std::string& /*imageData*/,
                                   const std::optional<std::string>& token, PostCompletion completion) {
    std::optional<nlohmann::json> reply;
    if (postAnswer_)
        reply = postAnswer_(token);
    postToMain([completion = std::move(completion), reply = std::move(reply)] {
        if (reply)
            completion(reply, std::nullopt);
        else
            completion(std::nullopt, std::string("transport error"));
    });
}

void WeiboSocialKitStandIn::showMessage(const SentMessage& sent) {
    namespace ws = weibo_social;
    const auto& m = sent.message;
    // Text and address are cut to 1024 before encoding; cutting afterwards could split an escape
    // such as %E4 and spoil the last character.
    std::string url = kit_address::pageBase("social_page_base") + "/social/weibo/share?request=" + sent.requestId +
                      "&appkey=" + ws::percentEncode(registeredAppKey().value_or("")) +
                      "&text=" + ws::percentEncode(ws::bounded(m.text, 1024)) +
                      "&url=" + ws::percentEncode(ws::bounded(m.webpageUrl, 1024));
    kit_page::show("Weibo", ws::kWeiboRed, ws::kSourceApplication, std::move(url), returnScheme(), nullptr);
}

void WeiboSocialKitStandIn::showAuth(const SentAuth& auth) {
    namespace ws = weibo_social;
    // The request id goes out with the page because the returning address must repeat it to be
    // matched.
    std::string url = kit_address::pageBase("social_page_base") + "/social/weibo/auth?request=" + auth.requestId +
                      "&appkey=" + ws::percentEncode(registeredAppKey().value_or(""));
    kit_page::show("Weibo", ws::kWeiboRed, ws::kSourceApplication, std::move(url), returnScheme(), nullptr);
}

void WeiboSocialKitStandIn::startPost(const std::string& text, const std::string& imageData,
                                      const std::optional<std::string>& token, PostCompletion completion) {
    namespace ws = weibo_social;
    const std::string base = Settings::shared().string("weibo_api_base", "https://api.weibo.com");
    const bool plainAllowed = Settings::shared().boolean("allow_plain_http");
    if (base.rfind("https://", 0) != 0 && !(plainAllowed && base.rfind("http://", 0) == 0)) {
        // Posted rather than called here, so the caller does not hear of the failure before
        // postStatus has returned.
        postToMain([completion = std::move(completion)] { completion(std::nullopt, std::string("bad address")); });
        return;
    }
    // The token travels in the body, never in the address (addresses reach logs).
    nlohmann::json body = {{"access_token", token.value_or("")}, {"status", text}, {"pic_bytes", imageData.size()}};
    HttpClient::shared()->send(HttpRequest::post(base + "/2/statuses/share.json", body.dump(), "application/json"),
                               [completion = std::move(completion)](const HttpResponse& response) {
                                   // An oversized reply shares this error, so a 200 with a body
                                   // over 65536 bytes is reported as "status 200". The size is
                                   // checked before parsing, so a huge body is never parsed.
                                   if (response.status < 200 || response.status >= 300 ||
                                       response.body.size() > ws::kMaxReplyBytes) {
                                       completion(std::nullopt, "status " + std::to_string(response.status));
                                       return;
                                   }
                                   auto reply = parseJson(response.body);
                                   // A reply that parses to an array, a string or a number is an
                                   // error too, so a completion that receives a reply can look up
                                   // keys in it.
                                   if (!reply.is_object()) {
                                       completion(std::nullopt, std::string("not a dictionary"));
                                       return;
                                   }
                                   completion(reply, std::nullopt);
                               });
}

} // namespace platform
