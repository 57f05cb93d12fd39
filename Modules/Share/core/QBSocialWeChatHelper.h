#pragma once

#include "platform/kits/WeChatSocialKit.h"
#include "ui/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QBRequestHandle;

namespace ui {
class ViewController;
}

// The result of a share: success, and a text to show (none for a cancel).
using QBSocialShareFinishBlock = std::function<void(bool success, const std::optional<std::string>& errorText)>;
// The result of a sign-in: success, a text to show, the open id, the access token and an extra key.
using QBSocialSignInFinishBlock = std::function<void(
    bool success, const std::optional<std::string>& errorText, const std::optional<std::string>& openId,
    const std::optional<std::string>& accessToken, const std::optional<std::string>& extraKey)>;

// WeChat for the rest of the application: registration, the addresses WeChat returns with, messages to a chat
// (scene 0) or the timeline (scene 1), and sign-in by WeChat's authorisation with the code exchanged for an open
// id and a token at WeChat's OAuth2 interface (the setting "wechat_api_base", HTTPS only). Payment returns are
// the payment helper's. Main run loop only.
//
// Each stored result callback runs at most once: a response that comes twice, or one for a share or sign-in that
// a newer one replaced, reports nothing. A returning address is taken only when it answers the request in flight
// with the state this sign-in drew (a cryptographic random 32-bit number, as decimal text).
class QBSocialWeChatHelper : public platform::WeChatSocialDelegate,
                             public std::enable_shared_from_this<QBSocialWeChatHelper> {
public:
    static std::shared_ptr<QBSocialWeChatHelper> sharedManager();

    static void registerAppWithAppId(const std::string& appId, const std::string& appSecret);
    static bool handleOpenURL(const std::string& url);
    static bool isWXAppInstalled();

    static void sendLinkWithUrlString(const std::string& urlString, const std::string& title,
                                      const std::string& description, const ui::ImageRef& thumb, int scene,
                                      QBSocialShareFinishBlock finish);
    static void sendLinkToSessionWithUrlString(const std::string& urlString, const std::string& title,
                                               const std::string& description, const ui::ImageRef& thumb,
                                               QBSocialShareFinishBlock finish);
    static void sendLinkToTimelineWithUrlString(const std::string& urlString, const std::string& title,
                                                const ui::ImageRef& thumb, QBSocialShareFinishBlock finish);
    static void sendAudioWithUrlString(const std::string& urlString, const std::string& title,
                                       const std::string& description, const ui::ImageRef& thumb,
                                       const std::string& audioUrlString, int scene, QBSocialShareFinishBlock finish);
    static void sendAudioToSessionWithUrlString(const std::string& urlString, const std::string& title,
                                                const std::string& description, const ui::ImageRef& thumb,
                                                const std::string& audioUrlString, QBSocialShareFinishBlock finish);
    static void sendAudioToTimelineWithUrlString(const std::string& urlString, const std::string& title,
                                                 const std::string& description, const ui::ImageRef& thumb,
                                                 const std::string& audioUrlString, QBSocialShareFinishBlock finish);
    static void sendVideoWithUrlString(const std::string& urlString, const std::string& title,
                                       const std::string& description, const ui::ImageRef& thumb, int scene,
                                       QBSocialShareFinishBlock finish);
    static void sendVideoToSessionWithUrlString(const std::string& urlString, const std::string& title,
                                                const std::string& description, const ui::ImageRef& thumb,
                                                QBSocialShareFinishBlock finish);
    static void sendVideoToTimelineWithUrlString(const std::string& urlString, const std::string& title,
                                                 const std::string& description, const ui::ImageRef& thumb,
                                                 QBSocialShareFinishBlock finish);
    static void sendImageWithImageData(const std::string& imageData, int scene, QBSocialShareFinishBlock finish);
    static void sendImageToSessionWithImageData(const std::string& imageData, QBSocialShareFinishBlock finish);
    static void sendImageToTimelineWithImageData(const std::string& imageData, QBSocialShareFinishBlock finish);
    static void sendEmoticonWithImageData(const std::string& imageData, int scene, QBSocialShareFinishBlock finish);
    static void sendEmoticonToSessionWithImageData(const std::string& imageData, QBSocialShareFinishBlock finish);
    // The given address is replaced by the application's store page (the setting "store_web_base" with
    // "app_store_id").
    static void sendAppExtendLinkWithUrlString(const std::string& urlString, const std::string& title,
                                               const std::string& description, const ui::ImageRef& thumb, int scene,
                                               QBSocialShareFinishBlock finish);

    static void signInWeChatWithViewController(const std::shared_ptr<ui::ViewController>& viewController,
                                               QBSocialSignInFinishBlock finish);

    // The kit's responses and requests.
    void onResp(const platform::WeChatSocialResponse& response) override;
    void onReq(const platform::WeChatSocialRequest& request) override;

    const std::string& appId() const { return appId_; }
    // The state of the sign-in under way; empty before the first.
    const std::string& random() const { return random_; }

    // The extension info every application message carries.
    static constexpr char kAppExtendInfo[] = "jump/?teacher_id=100208";
    static constexpr size_t kAppExtendFileBytes = 1024;

private:
    void send(platform::WeChatMediaMessage message, int scene, QBSocialShareFinishBlock finish);
    void exchangeCode(const std::string& code, uint64_t signIn);
    void finishShare(bool success, const std::optional<std::string>& text);
    void finishSignIn(bool success, const std::optional<std::string>& text, const std::optional<std::string>& openId,
                      const std::optional<std::string>& accessToken);

    QBSocialShareFinishBlock shareFinishBlock_;
    QBSocialSignInFinishBlock signInFinishBlock_;
    std::string appId_;
    std::string appSecret_;
    std::string random_;
    // Which sign-in the token request under way serves: a newer sign-in makes its answer report nothing.
    uint64_t signInSerial_ = 0;
    std::shared_ptr<QBRequestHandle> tokenRequest_;
};
