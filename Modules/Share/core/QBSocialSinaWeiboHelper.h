#pragma once

#include "Share/QBSocialWeChatHelper.h"

#include "platform/kits/WeiboSocialKit.h"
#include "ui/Image.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class ViewController;
}

// Weibo for the rest of the application: registration, the addresses Weibo returns with, posts through the Weibo
// application (text with a picture, a music card or a web page card), a direct post through Weibo's web
// interface with the stored token (one authorisation and one repeat when refused), and sign-in. Main run loop
// only.
//
// The token is a secret: it is kept in an owner-only file (0600) in the library folder, never in the user
// defaults and never in the log. A token an older version left in the user defaults ("QBSocialSinaWeiboHelper"
// → "accessToken") is moved into that file once, on first use, and removed from the defaults. Each stored result
// callback runs at most once.
class QBSocialSinaWeiboHelper : public platform::WeiboSocialDelegate,
                                public std::enable_shared_from_this<QBSocialSinaWeiboHelper> {
public:
    static std::shared_ptr<QBSocialSinaWeiboHelper> sharedManager();

    static void registerAppWithAppId(const std::string& appKey, const std::string& redirectURI);
    static bool handleOpenURL(const std::string& url);
    static bool isSinaWeiboInstalled();

    static void sendTextToSinaWeiboWithText(const std::string& text, const std::string& imageData,
                                            QBSocialShareFinishBlock finish);
    static void sendAudioToSinaWeiboWithText(const std::string& text, const std::string& audioImageData,
                                             const std::string& audioTitle, const std::string& audioDescription,
                                             const std::string& audioLinkUrlString, const std::string& audioUrlString,
                                             QBSocialShareFinishBlock finish);
    static void sendTextToSinaWeiboWithText(const std::string& text, const std::string& webTitle,
                                            const std::string& webDescription, const ui::ImageRef& webThumb,
                                            const std::string& webUrl, QBSocialShareFinishBlock finish);
    // Posts through Weibo's web interface with the stored token; refused before any authorisation in this
    // process, it authorises once and posts again.
    static void sendTextToSinaWeiboNeedAuthWithText(const std::string& text, const std::string& imageData,
                                                    QBSocialShareFinishBlock finish);

    static void signInSinaWeiboWithViewController(const std::shared_ptr<ui::ViewController>& viewController,
                                                  QBSocialSignInFinishBlock finish);
    // An authorisation for a share (true) or a sign-in (false).
    static void authWithIsShareWithAuth(bool isShareWithAuth);

    void didReceiveWeiboResponse(const platform::WeiboResponse& response) override;

    const std::optional<std::string>& accessToken() const { return accessToken_; }
    void setAccessToken(const std::optional<std::string>& accessToken);
    bool isAlreadyAuth() const { return isAlreadyAuth_; }
    const std::string& redirectURI() const { return redirectURI_; }

    // The token's owner-only file.
    static std::filesystem::path tokenFilePath();
    // The user-defaults key an older version kept the token under.
    static constexpr char kLegacyDefaultsKey[] = "QBSocialSinaWeiboHelper";
    static constexpr char kAccessTokenKey[] = "accessToken";

    QBSocialSinaWeiboHelper();

private:
    void sendMessage(platform::WeiboMessage message, QBSocialShareFinishBlock finish);
    void postDirect();
    void finishShare(bool success, const std::optional<std::string>& text);
    void finishSignIn(bool success, const std::optional<std::string>& text, const std::optional<std::string>& userId,
                      const std::optional<std::string>& accessToken);
    void loadToken();

    QBSocialShareFinishBlock shareFinishBlock_;
    QBSocialSignInFinishBlock signInFinishBlock_;
    // The direct post to repeat once an authorisation succeeds.
    std::function<void()> shareNeedAuthBlock_;
    std::optional<std::string> accessToken_;
    std::string redirectURI_;
    bool isShareWithAuth_ = false;
    bool isAlreadyAuth_ = false;
    // Which share the direct post under way serves: a newer share makes its answer report nothing.
    uint64_t shareSerial_ = 0;
    // The share the authorisation under way serves: a newer share takes nothing from its answer.
    uint64_t authShareSerial_ = 0;
};
