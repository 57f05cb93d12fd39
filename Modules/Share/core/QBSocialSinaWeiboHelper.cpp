/*
 * Shares to Weibo by two routes and keeps the access token on disk. Message shares go through the
 * Weibo application and are answered in didReceiveWeiboResponse; the direct post goes through
 * postStatus and is answered in its own callback. When the direct post fails before any
 * authorisation in this process, the helper authorises and runs the stored post once more with the
 * new token. All shares use one pending block and one counter, shareSerial_, so a late answer to a
 * replaced direct post is dropped. registerAppWithAppId has to come first, as later requests carry
 * the redirect address it stores.
 */
#include "Share/QBSocialSinaWeiboHelper.h"

#include "Share/QBSocialArgumentProcess.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/MainLoopChecker.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

namespace {

std::string weiboText(const char* key) {
    return platform::StringTable::shared().localizedString(key);
}

// Gives the token only if the value is an object holding a non-empty string under the token key.
// Both the private file and the old defaults are read through it, so damaged or foreign content
// counts as no token instead of throwing.
std::optional<std::string> tokenIn(const std::optional<nlohmann::json>& dictionary) {
    if (!dictionary || !dictionary->is_object())
        return std::nullopt;
    auto it = dictionary->find(QBSocialSinaWeiboHelper::kAccessTokenKey);
    if (it == dictionary->end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return it->get<std::string>();
}

// The owner-only store: the folder 0700, the file made 0600 from the start and swapped in whole.
bool writeTokenFile(const std::optional<std::string>& token) {
    // The parent folder's permissions are set on every write, not just when it is created, so a
    // folder that already existed with wider access is narrowed too. A failure in either step
    // stops before the token is written anywhere.
    const auto path = QBSocialSinaWeiboHelper::tokenFilePath();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (!ec)
        std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    if (ec) {
        spdlog::error("weibo: token not saved, its folder is not usable: {}", ec.message());
        return false;
    }
    // Without a token an empty object is written, so the old token is overwritten; reading it back
    // through tokenIn gives no token.
    nlohmann::json stored = nlohmann::json::object();
    if (token)
        stored[QBSocialSinaWeiboHelper::kAccessTokenKey] = *token;
    return platform::writeFileAtomically(path, stored.dump(), 0600);
}

} // namespace

QBSocialSinaWeiboHelper::QBSocialSinaWeiboHelper() {
    // Runs while the shared instance is being built, so loadToken and what it calls must not go
    // through sharedManager. The token path checks for the main run loop, which means the first
    // use has to happen there.
    loadToken();
}

std::shared_ptr<QBSocialSinaWeiboHelper> QBSocialSinaWeiboHelper::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<QBSocialSinaWeiboHelper>::get();
}

std::filesystem::path QBSocialSinaWeiboHelper::tokenFilePath() {
    MV_CHECK_MAIN_LOOP();
    return platform::Sandbox::library() / "Private" / "QBSocialSinaWeiboHelper.json";
}

void QBSocialSinaWeiboHelper::loadToken() {
    // A missing or unreadable file leaves accessToken_ empty, and so does text that does not parse
    // as JSON.
    if (auto bytes = platform::readFile(tokenFilePath())) {
        auto stored = platform::parseJson(*bytes);
        accessToken_ = tokenIn(stored.is_discarded() ? std::nullopt : std::optional<nlohmann::json>(stored));
    }
    // An older version kept the token in the plain defaults: moved once, then removed there. Removed only once
    // the store holds it, so a failed write loses nothing.
    auto& defaults = platform::UserDefaults::standard();
    auto legacy = defaults.objectForKey(kLegacyDefaultsKey);
    if (!legacy)
        return;
    // The file wins: with a token already loaded from it, the old entry is just removed. An old
    // entry without a usable token is removed as well. If the write fails, accessToken_ stays
    // empty for now and the move is tried again the next time the helper is constructed.
    if (auto token = tokenIn(legacy); token && !accessToken_) {
        if (!writeTokenFile(token))
            return;
        accessToken_ = token;
    }
    defaults.removeObjectForKey(kLegacyDefaultsKey);
    defaults.synchronize();
}

void QBSocialSinaWeiboHelper::setAccessToken(const std::optional<std::string>& accessToken) {
    MV_CHECK_MAIN_LOOP();
    // An empty string is turned into no token, so a value held in accessToken_ is non-empty. The
    // file is rewritten to match, including when the token is taken away.
    accessToken_ = accessToken && !accessToken->empty() ? accessToken : std::nullopt;
    writeTokenFile(accessToken_);
}

void QBSocialSinaWeiboHelper::registerAppWithAppId(const std::string& appKey, const std::string& redirectURI) {
    MV_CHECK_MAIN_LOOP();
    // Kept because both message requests and authorisations send this address along.
    sharedManager()->redirectURI_ = redirectURI;
    platform::WeiboSocialKit::shared()->registerApp(appKey);
}

bool QBSocialSinaWeiboHelper::handleOpenURL(const std::string& url) {
    MV_CHECK_MAIN_LOOP();
    return platform::WeiboSocialKit::shared()->handleOpenURL(url, *sharedManager());
}

bool QBSocialSinaWeiboHelper::isSinaWeiboInstalled() {
    MV_CHECK_MAIN_LOOP();
    return platform::WeiboSocialKit::shared()->isWeiboAppInstalled();
}

void QBSocialSinaWeiboHelper::sendMessage(platform::WeiboMessage message, QBSocialShareFinishBlock finish) {
    // The new number makes the callback of a direct post still under way return without reporting.
    // Dropping the stored post keeps a later authorisation from repeating it in place of this
    // share.
    ++shareSerial_;
    shareFinishBlock_ = std::move(finish);
    shareNeedAuthBlock_ = nullptr;
    platform::WeiboSendMessageRequest request;
    request.message = std::move(message);
    request.authRequest = {redirectURI_, ""};
    // A true return reports nothing yet; the block then waits for the SendMessage answer in
    // didReceiveWeiboResponse.
    if (!platform::WeiboSocialKit::shared()->sendRequest(request))
        finishShare(false, weiboText("分享失败"));
}

void QBSocialSinaWeiboHelper::sendTextToSinaWeiboWithText(const std::string& text, const std::string& imageData,
                                                          QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    platform::WeiboMessage message;
    message.kind = platform::WeiboMessage::Kind::TextImage;
    message.text = QBSocialArgumentProcess::sinaTextWithText(text);
    message.imageData = QBSocialArgumentProcess::sinaImageData10MWithImageData(imageData);
    sharedManager()->sendMessage(std::move(message), std::move(finish));
}

void QBSocialSinaWeiboHelper::sendAudioToSinaWeiboWithText(const std::string& text, const std::string& audioImageData,
                                                           const std::string& audioTitle,
                                                           const std::string& audioDescription,
                                                           const std::string& audioLinkUrlString,
                                                           const std::string& audioUrlString,
                                                           QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    platform::WeiboMessage message;
    message.kind = platform::WeiboMessage::Kind::Music;
    message.text = QBSocialArgumentProcess::sinaTextWithText(text);
    // The stream address doubles as the object id. The link address fills musicUrl and the audio
    // address the stream field, and each is used again for its low-band counterpart.
    message.objectId = audioUrlString;
    message.title = audioTitle;
    message.description = audioDescription;
    message.thumbnailData = audioImageData;
    message.musicUrl = audioLinkUrlString;
    message.musicLowBandUrl = audioLinkUrlString;
    message.musicStreamUrl = audioUrlString;
    message.musicLowBandStreamUrl = audioUrlString;
    sharedManager()->sendMessage(std::move(message), std::move(finish));
}

void QBSocialSinaWeiboHelper::sendTextToSinaWeiboWithText(const std::string& text, const std::string& webTitle,
                                                          const std::string& webDescription,
                                                          const ui::ImageRef& webThumb, const std::string& webUrl,
                                                          QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    platform::WeiboMessage message;
    message.kind = platform::WeiboMessage::Kind::WebPage;
    message.text = QBSocialArgumentProcess::sinaTextWithText(text);
    message.objectId = webUrl;
    message.title = webTitle;
    message.description = webDescription;
    // The thumbnail is optional: with no image, or no JPEG from it, the card is sent without one.
    if (webThumb)
        if (auto jpeg = webThumb->jpegData(QBSocialArgumentProcess::kThumbQuality))
            message.thumbnailData = QBSocialArgumentProcess::sinaThumbDataWithImageData(*jpeg);
    message.webpageUrl = webUrl;
    sharedManager()->sendMessage(std::move(message), std::move(finish));
}

void QBSocialSinaWeiboHelper::sendTextToSinaWeiboNeedAuthWithText(const std::string& text, const std::string& imageData,
                                                                  QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    auto self = sharedManager();
    // This number travels into the reply callback. If this share is 5 and another one starts,
    // shareSerial_ becomes 6 and the reply to 5 is ignored.
    const uint64_t share = ++self->shareSerial_;
    self->shareFinishBlock_ = std::move(finish);
    std::weak_ptr<QBSocialSinaWeiboHelper> weak = self;
    // The post reads the token when it runs, so the repeat after an authorisation carries the new one.
    self->shareNeedAuthBlock_ = [weak, share, text = QBSocialArgumentProcess::sinaTextWithText(text),
                                 picture = QBSocialArgumentProcess::sinaImageData5MWithImageData(imageData)] {
        // Only a weak reference is captured, since the helper itself stores this function; a
        // strong one would form a cycle and keep the helper alive.
        auto self = weak.lock();
        if (!self)
            return;
        platform::WeiboSocialKit::shared()->postStatus(
            text, picture, self->accessToken_,
            [weak, share](const std::optional<nlohmann::json>& reply, const std::optional<std::string>& error) {
                auto self = weak.lock();
                // A newer share took this one's place.
                if (!self || self->shareSerial_ != share)
                    return;
                // Any error or missing reply leads here, not just a refused token. Traced: the
                // first failure finds isAlreadyAuth_ false and authorises; success sets the flag
                // and repeats the post; a second failure finds it true and ends the share. The
                // flag stays set for the process, so a later share that fails goes straight to the
                // failure text.
                if (error || !reply) {
                    if (self->isAlreadyAuth_)
                        self->finishShare(false, weiboText("分享失败"));
                    else
                        authWithIsShareWithAuth(true);
                    return;
                }
                // A reply that did arrive is final: without a positive "id" the share fails, and
                // no authorisation is tried.
                if (int64ValueForKey(*reply, "id") > 0)
                    self->finishShare(true, std::nullopt);
                else
                    self->finishShare(false, weiboText("分享失败"));
            });
    };
    // Called through a copy, because the post can end the share and finishShare then clears the
    // stored function, which would destroy the captures while they are in use.
    auto post = self->shareNeedAuthBlock_;
    post();
}

void QBSocialSinaWeiboHelper::authWithIsShareWithAuth(bool isShareWithAuth) {
    MV_CHECK_MAIN_LOOP();
    auto self = sharedManager();
    // Set before the request goes out, because didReceiveWeiboResponse uses this flag to decide
    // whether the answer belongs to a share or to a sign-in.
    self->isShareWithAuth_ = isShareWithAuth;
    // Remembers which share asked, so an answer that comes after a newer share has started can be
    // recognised.
    if (isShareWithAuth)
        self->authShareSerial_ = self->shareSerial_;
    if (platform::WeiboSocialKit::shared()->sendAuthRequest({self->redirectURI_, ""}))
        return;
    // The request could not be sent, so no answer will follow; the waiting block is finished here.
    if (isShareWithAuth)
        self->finishShare(false, weiboText("分享失败"));
    else
        self->finishSignIn(false, weiboText("登录失败"), std::nullopt, std::nullopt);
}

void QBSocialSinaWeiboHelper::signInSinaWeiboWithViewController(
    const std::shared_ptr<ui::ViewController>& /*viewController*/, QBSocialSignInFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    sharedManager()->signInFinishBlock_ = std::move(finish);
    authWithIsShareWithAuth(false);
}

void QBSocialSinaWeiboHelper::finishShare(bool success, const std::optional<std::string>& text) {
    // Taken out and cleared before the call, so a block that starts a new share does not have its
    // own block wiped afterwards.
    auto finish = std::move(shareFinishBlock_);
    shareFinishBlock_ = nullptr;
    // The repeat is owed to this share only.
    shareNeedAuthBlock_ = nullptr;
    if (finish)
        finish(success, text);
}

void QBSocialSinaWeiboHelper::finishSignIn(bool success, const std::optional<std::string>& text,
                                           const std::optional<std::string>& userId,
                                           const std::optional<std::string>& accessToken) {
    // The same take-then-call order as in finishShare. Weibo has no extra key, so the last
    // argument stays empty.
    auto finish = std::move(signInFinishBlock_);
    signInFinishBlock_ = nullptr;
    if (finish)
        finish(success, text, userId, accessToken, std::nullopt);
}

void QBSocialSinaWeiboHelper::didReceiveWeiboResponse(const platform::WeiboResponse& response) {
    MV_CHECK_MAIN_LOOP();
    using Kit = platform::WeiboSocialKit;
    if (response.kind == platform::WeiboResponse::Kind::SendMessage) {
        // A share that has already been answered has no block left, so a second answer is dropped.
        if (!shareFinishBlock_)
            return;
        if (response.statusCode == Kit::kSuccess)
            finishShare(true, std::nullopt);
        else if (response.statusCode == Kit::kUserCancel)
            finishShare(false, std::nullopt);
        else
            finishShare(false, weiboText("分享失败"));
        return;
    }
    // Everything other than a SendMessage answer is handled as an authorisation. The flag and the
    // token are set before the branches below, since the repeated post reads both: the token to
    // send, the flag to stop after one retry.
    if (response.statusCode == Kit::kSuccess) {
        isAlreadyAuth_ = true;
        setAccessToken(response.accessToken);
    }
    if (isShareWithAuth_) {
        // Authorised for a share that a newer one replaced: the token is kept, nothing is reported or repeated.
        if (authShareSerial_ != shareSerial_)
            return;
        if (response.statusCode == Kit::kSuccess) {
            // Copied: the post may end the share and drop the stored one.
            if (auto repeat = shareNeedAuthBlock_)
                repeat();
        } else if (response.statusCode == Kit::kUserCancel) {
            // Cancelling the authorisation ends the share as failed without a text, and
            // finishShare drops the post that was to be repeated.
            finishShare(false, std::nullopt);
        } else {
            finishShare(false, weiboText("分享失败"));
        }
        return;
    }
    if (!signInFinishBlock_)
        return;
    // Passes on accessToken_ rather than the response's own field, so the caller gets the value
    // after setAccessToken has turned an empty string into none.
    if (response.statusCode == Kit::kSuccess)
        finishSignIn(true, std::nullopt, response.userId, accessToken_);
    else if (response.statusCode == Kit::kUserCancel)
        finishSignIn(false, std::nullopt, std::nullopt, std::nullopt);
    else
        finishSignIn(false, weiboText("登录失败"), std::nullopt, std::nullopt);
}
