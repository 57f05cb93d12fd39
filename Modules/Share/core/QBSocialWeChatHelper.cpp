/*
 * Builds WeChat messages for sharing and runs the WeChat sign-in. Each share method fills a media
 * message, and send stores the result block and passes the message to the kit; onResp later
 * finishes the share. A sign-in draws a random state, sends it with the request, checks it in
 * onResp and trades the returned code for an open id and token over HTTPS. One share and one
 * sign-in can be pending at a time, and a newer one takes the older one's place. The app id and
 * secret must be registered before a sign-in, because the exchange sends both.
 */
#include "Share/QBSocialWeChatHelper.h"

#include "Share/QBSocialArgumentProcess.h"

#include "Base/QBHttpRequest/QBHttpRequest.h"

#include "platform/MainLoopChecker.h"
#include "platform/Settings.h"
#include "platform/SharedInstances.h"
#include "platform/StringTable.h"

#include <spdlog/spdlog.h>

#include <sys/random.h>

#include <cctype>

namespace {

constexpr char kApiBaseSetting[] = "wechat_api_base";
constexpr char kDefaultApiBase[] = "https://api.weixin.qq.com";
constexpr char kAuthScope[] = "snsapi_userinfo";
// The cap on how much of a request's extInfo reaches the log: of a 1000-byte text the first 256
// bytes are written.
constexpr size_t kMaxExtInfoLogBytes = 256;

std::string localized(const char* key) {
    return platform::StringTable::shared().localizedString(key);
}

std::string shareFailedText() {
    return localized("分享失败");
}

std::string signInFailedText() {
    return localized("登录失败");
}

// Percent-encodes a query value byte by byte, leaving letters, digits and - _ . ~ as they are.
// Without it an & or = inside a value would be read as the start of another parameter.
std::string queryEncode(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned char: with a signed char, bytes from 0x80 up would be negative, which
    // std::isalnum does not accept and which would index outside kDigits.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high four bits give the first digit and the low four the second. A slash is
            // 0x2F, so 2 and 15 give %2F.
            out += kDigits[c >> 4];
            out += kDigits[c & 0xF];
        }
    }
    return out;
}

// The state of a sign-in: the decimal text of a random 32-bit number from the system's cryptographic source, so
// another application cannot guess it and answer in WeChat's place.
std::optional<std::string> drawState() {
    uint32_t value = 0;
    auto* bytes = reinterpret_cast<char*>(&value);
    size_t filled = 0;
    // getrandom may return fewer bytes than asked, so the loop goes on from where it stopped until
    // all four are filled. An error or a zero return gives no state at all, rather than one that
    // is partly zero.
    while (filled < sizeof value) {
        const ssize_t got = getrandom(bytes + filled, sizeof value - filled, 0);
        if (got <= 0)
            return std::nullopt;
        filled += static_cast<size_t>(got);
    }
    // Even the number 0 becomes the non-empty text "0", so an empty random_ can stand for "no
    // sign-in waiting".
    return std::to_string(value);
}

// A thumbnail as WeChat takes it: JPEG, then brought within its limit.
std::string thumbDataOf(const ui::ImageRef& thumb) {
    // No image, or an image that cannot be encoded, gives empty data; the message is then sent
    // without a thumbnail.
    if (!thumb)
        return {};
    auto jpeg = thumb->jpegData(QBSocialArgumentProcess::kThumbQuality);
    return jpeg ? QBSocialArgumentProcess::wxThumbDataWithImageData(*jpeg) : std::string();
}

// A missing key, a value that is not a string and an empty string all give nothing, so a caller
// has a single case to check. A reply that is not an object is caught first.
std::optional<std::string> nonEmptyString(const nlohmann::json& reply, const char* key) {
    if (!reply.is_object())
        return std::nullopt;
    auto it = reply.find(key);
    if (it == reply.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return it->get<std::string>();
}

} // namespace

std::shared_ptr<QBSocialWeChatHelper> QBSocialWeChatHelper::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<QBSocialWeChatHelper>::get();
}

void QBSocialWeChatHelper::registerAppWithAppId(const std::string& appId, const std::string& appSecret) {
    MV_CHECK_MAIN_LOOP();
    auto self = sharedManager();
    // Kept here as well as given to the kit, because exchangeCode later puts both values into the
    // token address.
    self->appId_ = appId;
    self->appSecret_ = appSecret;
    platform::WeChatSocialKit::shared()->registerApp(appId);
}

bool QBSocialWeChatHelper::handleOpenURL(const std::string& url) {
    MV_CHECK_MAIN_LOOP();
    // A payment's return: the payment helper's.
    if (url.find("//pay/?") != std::string::npos)
        return false;
    // The shared instance goes along as the receiver, so an address the kit recognises can lead to
    // onResp or onReq on it.
    auto self = sharedManager();
    return platform::WeChatSocialKit::shared()->handleOpenURL(url, *self);
}

bool QBSocialWeChatHelper::isWXAppInstalled() {
    MV_CHECK_MAIN_LOOP();
    return platform::WeChatSocialKit::shared()->isWXAppInstalled();
}

// ---- messages

void QBSocialWeChatHelper::send(platform::WeChatMediaMessage message, int scene, QBSocialShareFinishBlock finish) {
    // All the message kinds below end here. bText is false because the content travels in the
    // media message and not as plain text.
    platform::WeChatSendMessageRequest request;
    request.bText = false;
    request.message = std::move(message);
    request.scene = scene;
    // A newer share replaces the one under way, which then reports nowhere.
    shareFinishBlock_ = std::move(finish);
    // A false return means no answer will come, so the block stored just above is finished at
    // once. After a true return it waits for onResp.
    if (!platform::WeChatSocialKit::shared()->sendReq(request))
        finishShare(false, shareFailedText());
}

// The scene decides where the message appears. The session and timeline variants differ from this
// method only in passing a fixed scene.
void QBSocialWeChatHelper::sendLinkWithUrlString(const std::string& urlString, const std::string& title,
                                                 const std::string& description, const ui::ImageRef& thumb, int scene,
                                                 QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    platform::WeChatMediaMessage message;
    message.kind = platform::WeChatMediaMessage::Kind::WebPage;
    message.title = QBSocialArgumentProcess::wxTitleWithTitle(title);
    message.description = QBSocialArgumentProcess::wxDescriptionWithDescription(description);
    // Goes through thumbDataOf because the caller supplies an image object; the picture methods
    // below start from encoded bytes and skip that step.
    message.thumbData = thumbDataOf(thumb);
    message.webpageUrl = urlString;
    sharedManager()->send(std::move(message), scene, std::move(finish));
}

void QBSocialWeChatHelper::sendLinkToSessionWithUrlString(const std::string& urlString, const std::string& title,
                                                          const std::string& description, const ui::ImageRef& thumb,
                                                          QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    sendLinkWithUrlString(urlString, title, description, thumb, platform::WeChatSocialKit::kSceneSession,
                          std::move(finish));
}

void QBSocialWeChatHelper::sendLinkToTimelineWithUrlString(const std::string& urlString, const std::string& title,
                                                           const ui::ImageRef& thumb, QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    // The timeline variant takes no description and passes an empty one.
    sendLinkWithUrlString(urlString, title, {}, thumb, platform::WeChatSocialKit::kSceneTimeline, std::move(finish));
}

void QBSocialWeChatHelper::sendAudioWithUrlString(const std::string& urlString, const std::string& title,
                                                  const std::string& description, const ui::ImageRef& thumb,
                                                  const std::string& audioUrlString, int scene,
                                                  QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    platform::WeChatMediaMessage message;
    message.kind = platform::WeChatMediaMessage::Kind::Music;
    message.title = QBSocialArgumentProcess::wxTitleWithTitle(title);
    message.description = QBSocialArgumentProcess::wxDescriptionWithDescription(description);
    message.thumbData = thumbDataOf(thumb);
    // Two different addresses: urlString goes into musicUrl and audioUrlString into the data
    // address. Each is repeated for its low-band field, as the caller supplies one quality.
    message.musicUrl = urlString;
    message.musicLowBandUrl = urlString;
    message.musicDataUrl = audioUrlString;
    message.musicLowBandDataUrl = audioUrlString;
    sharedManager()->send(std::move(message), scene, std::move(finish));
}

void QBSocialWeChatHelper::sendAudioToSessionWithUrlString(const std::string& urlString, const std::string& title,
                                                           const std::string& description, const ui::ImageRef& thumb,
                                                           const std::string& audioUrlString,
                                                           QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    sendAudioWithUrlString(urlString, title, description, thumb, audioUrlString,
                           platform::WeChatSocialKit::kSceneSession, std::move(finish));
}

void QBSocialWeChatHelper::sendAudioToTimelineWithUrlString(const std::string& urlString, const std::string& title,
                                                            const std::string& description, const ui::ImageRef& thumb,
                                                            const std::string& audioUrlString,
                                                            QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    sendAudioWithUrlString(urlString, title, description, thumb, audioUrlString,
                           platform::WeChatSocialKit::kSceneTimeline, std::move(finish));
}

void QBSocialWeChatHelper::sendVideoWithUrlString(const std::string& urlString, const std::string& title,
                                                  const std::string& description, const ui::ImageRef& thumb, int scene,
                                                  QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    platform::WeChatMediaMessage message;
    message.kind = platform::WeChatMediaMessage::Kind::Video;
    message.title = QBSocialArgumentProcess::wxTitleWithTitle(title);
    message.description = QBSocialArgumentProcess::wxDescriptionWithDescription(description);
    message.thumbData = thumbDataOf(thumb);
    // The single address serves both the normal and the low-band field.
    message.videoUrl = urlString;
    message.videoLowBandUrl = urlString;
    sharedManager()->send(std::move(message), scene, std::move(finish));
}

void QBSocialWeChatHelper::sendVideoToSessionWithUrlString(const std::string& urlString, const std::string& title,
                                                           const std::string& description, const ui::ImageRef& thumb,
                                                           QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    sendVideoWithUrlString(urlString, title, description, thumb, platform::WeChatSocialKit::kSceneSession,
                           std::move(finish));
}

void QBSocialWeChatHelper::sendVideoToTimelineWithUrlString(const std::string& urlString, const std::string& title,
                                                            const std::string& description, const ui::ImageRef& thumb,
                                                            QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    sendVideoWithUrlString(urlString, title, description, thumb, platform::WeChatSocialKit::kSceneTimeline,
                           std::move(finish));
}

void QBSocialWeChatHelper::sendImageWithImageData(const std::string& imageData, int scene,
                                                  QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    platform::WeChatMediaMessage message;
    message.kind = platform::WeChatMediaMessage::Kind::Image;
    // The full picture and the thumbnail come from the same bytes through separate conversions. No
    // title or description is set for a picture.
    message.imageData = QBSocialArgumentProcess::wxImageDataWithImageData(imageData);
    message.thumbData = QBSocialArgumentProcess::wxThumbDataWithImageData(imageData);
    sharedManager()->send(std::move(message), scene, std::move(finish));
}

void QBSocialWeChatHelper::sendImageToSessionWithImageData(const std::string& imageData,
                                                           QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    sendImageWithImageData(imageData, platform::WeChatSocialKit::kSceneSession, std::move(finish));
}

void QBSocialWeChatHelper::sendImageToTimelineWithImageData(const std::string& imageData,
                                                            QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    sendImageWithImageData(imageData, platform::WeChatSocialKit::kSceneTimeline, std::move(finish));
}

void QBSocialWeChatHelper::sendEmoticonWithImageData(const std::string& imageData, int scene,
                                                     QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    platform::WeChatMediaMessage message;
    // Built like a picture message; the kind is what makes it an emoticon.
    message.kind = platform::WeChatMediaMessage::Kind::Emoticon;
    message.imageData = QBSocialArgumentProcess::wxImageDataWithImageData(imageData);
    message.thumbData = QBSocialArgumentProcess::wxThumbDataWithImageData(imageData);
    sharedManager()->send(std::move(message), scene, std::move(finish));
}

void QBSocialWeChatHelper::sendEmoticonToSessionWithImageData(const std::string& imageData,
                                                              QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    sendEmoticonWithImageData(imageData, platform::WeChatSocialKit::kSceneSession, std::move(finish));
}

// The address passed in is not used: the message's url is put together from the settings below.
void QBSocialWeChatHelper::sendAppExtendLinkWithUrlString(const std::string& /*urlString*/, const std::string& title,
                                                          const std::string& description, const ui::ImageRef& thumb,
                                                          int scene, QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    auto& settings = platform::Settings::shared();
    platform::WeChatMediaMessage message;
    message.kind = platform::WeChatMediaMessage::Kind::AppExtend;
    message.title = QBSocialArgumentProcess::wxTitleWithTitle(title);
    message.description = QBSocialArgumentProcess::wxDescriptionWithDescription(description);
    message.thumbData = thumbDataOf(thumb);
    message.extInfo = kAppExtendInfo;
    // With app_store_id set to 42, the result is the store_web_base value followed by /app/id42.
    // The base should carry no slash at its end, or the path would begin with two.
    message.url = settings.string("store_web_base") + "/app/id" + settings.string("app_store_id");
    // The attached file is kAppExtendFileBytes zero bytes, a filler with no content of its own.
    message.fileData.assign(kAppExtendFileBytes, '\0');
    sharedManager()->send(std::move(message), scene, std::move(finish));
}

void QBSocialWeChatHelper::finishShare(bool success, const std::optional<std::string>& text) {
    // Taken before the call: the block may start another share, and it must never run twice.
    auto finish = std::move(shareFinishBlock_);
    shareFinishBlock_ = nullptr;
    if (finish)
        finish(success, text);
}

// ---- sign-in

void QBSocialWeChatHelper::signInWeChatWithViewController(const std::shared_ptr<ui::ViewController>& viewController,
                                                          QBSocialSignInFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    auto self = sharedManager();
    // A newer sign-in replaces the one under way: its code, should it still come, is no longer taken.
    ++self->signInSerial_;
    // Has to be cleared here, because onResp ignores sign-in answers while a token request is
    // stored; a leftover one would block the answer to this sign-in.
    self->tokenRequest_.reset();
    self->signInFinishBlock_ = std::move(finish);
    // Without a random state the returned code could not be matched to this sign-in, so nothing is
    // sent. The old state is cleared first, so it cannot match a late answer either.
    auto state = drawState();
    if (!state) {
        self->random_.clear();
        self->finishSignIn(false, signInFailedText(), std::nullopt, std::nullopt);
        return;
    }
    // Stored before the request goes out, because onResp compares the returned state with it.
    self->random_ = *state;
    if (!platform::WeChatSocialKit::shared()->sendAuthReq({kAuthScope, self->random_}, viewController))
        self->finishSignIn(false, signInFailedText(), std::nullopt, std::nullopt);
}

void QBSocialWeChatHelper::finishSignIn(bool success, const std::optional<std::string>& text,
                                        const std::optional<std::string>& openId,
                                        const std::optional<std::string>& accessToken) {
    // Both the block and the state are cleared before the call. The block may start a new sign-in,
    // which stores a fresh block and state; clearing them afterwards would wipe those.
    auto finish = std::move(signInFinishBlock_);
    signInFinishBlock_ = nullptr;
    // The state answered (or failed) once: a replay of the same return finds nothing to match.
    random_.clear();
    if (finish)
        finish(success, text, openId, accessToken, std::nullopt);
}

// Trades the one-time code for the open id and access token. signIn is the serial number at the
// time of the answer, and both callbacks compare it with the current one before they touch
// anything.
void QBSocialWeChatHelper::exchangeCode(const std::string& code, uint64_t signIn) {
    const std::string base = platform::Settings::shared().string(kApiBaseSetting, kDefaultApiBase);
    // The secret travels in this address: never over plain HTTP.
    if (base.rfind("https://", 0) != 0) {
        spdlog::warn("WeChat sign-in: the setting {} is not an https address", kApiBaseSetting);
        finishSignIn(false, signInFailedText(), std::nullopt, std::nullopt);
        return;
    }
    std::string address = base;
    // Slashes at the end of the base are dropped, however many there are, because the path added
    // next begins with its own.
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    address += "/sns/oauth2/access_token?appid=" + queryEncode(appId_) + "&secret=" + queryEncode(appSecret_) +
               "&code=" + queryEncode(code) + "&grant_type=authorization_code";
    // The callbacks hold a weak reference, so a pending request does not keep the helper alive,
    // and a reply that comes after it is gone does nothing. weak_from_this works only on an object
    // owned by a shared_ptr, as the shared instance is.
    std::weak_ptr<QBSocialWeChatHelper> weak = weak_from_this();
    tokenRequest_ = QBHttpRequest::getWithUrl(
        address,
        [weak, signIn](const nlohmann::json& reply) {
            auto self = weak.lock();
            // If sign-in 3 asked and sign-in 4 has started since, the reply to 3 stops here and
            // does not disturb the newer block or state.
            if (!self || self->signInSerial_ != signIn)
                return;
            // Cleared before the result is reported, since the caller's block may start another
            // sign-in with a request of its own.
            self->tokenRequest_.reset();
            // An error reply (errcode, errmsg) comes with status 200 too: without both values it is no sign-in.
            auto openId = nonEmptyString(reply, "openid");
            auto accessToken = nonEmptyString(reply, "access_token");
            if (!openId || !accessToken) {
                spdlog::warn("WeChat sign-in: the token reply carries no open id or token");
                self->finishSignIn(false, signInFailedText(), std::nullopt, std::nullopt);
                return;
            }
            self->finishSignIn(true, std::nullopt, openId, accessToken);
        },
        [weak, signIn](const QBTransportError&) {
            // A transport failure follows the same path as a bad reply: check the serial, release
            // the request, then report the general failure text. The error's details are not
            // passed on.
            auto self = weak.lock();
            if (!self || self->signInSerial_ != signIn)
                return;
            self->tokenRequest_.reset();
            self->finishSignIn(false, signInFailedText(), std::nullopt, std::nullopt);
        });
}

// ---- the kit's answers

void QBSocialWeChatHelper::onResp(const platform::WeChatSocialResponse& response) {
    MV_CHECK_MAIN_LOOP();
    using Kind = platform::WeChatSocialResponse::Kind;
    if (response.kind == Kind::SendMessage) {
        // Nothing is waiting, for example after a second answer to the same share, so the answer
        // is dropped.
        if (!shareFinishBlock_)
            return;
        // A cancel is a failure without a text, so the caller can tell it from an error, which
        // brings WeChat's own errStr.
        if (response.errCode == platform::WeChatSocialKit::kSuccess)
            finishShare(true, std::nullopt);
        else if (response.errCode == platform::WeChatSocialKit::kUserCancel)
            finishShare(false, std::nullopt);
        else
            finishShare(false, response.errStr);
        return;
    }
    if (response.kind == Kind::Auth) {
        // No sign-in waiting (already answered, or none started): nothing to report, nothing to exchange.
        if (!signInFinishBlock_ || random_.empty() || tokenRequest_)
            return;
        // Either an error code or a state other than the one drawn ends the sign-in, and the code
        // that came with it is not used. The text is left out only when the user cancelled.
        if (response.errCode != platform::WeChatSocialKit::kSuccess || response.state != random_) {
            finishSignIn(false,
                         response.errCode == platform::WeChatSocialKit::kUserCancel ? std::nullopt : response.errStr,
                         std::nullopt, std::nullopt);
            return;
        }
        // A success answer can still lack a code; there is nothing to exchange then, so the
        // sign-in fails here without a request.
        if (!response.code || response.code->empty()) {
            finishSignIn(false, signInFailedText(), std::nullopt, std::nullopt);
            return;
        }
        // The state stays set during the exchange, so a repeat of this answer would still match
        // it; the stored tokenRequest_ is what makes the check above turn it away.
        exchangeCode(*response.code, signInSerial_);
    }
}

void QBSocialWeChatHelper::onReq(const platform::WeChatSocialRequest& request) {
    MV_CHECK_MAIN_LOOP();
    // Requests from WeChat are only logged, and only this kind. substr counts bytes, so the cut
    // can fall inside a multi-byte character; a shorter text is logged whole.
    if (request.kind == platform::WeChatSocialRequest::Kind::ShowMessage)
        spdlog::info("WeChat asks to show a message: {}", request.extInfo.substr(0, kMaxExtInfoLogBytes));
}
