#pragma once

#include "Share/QBSocialWeChatHelper.h"

#include "platform/kits/QQSocialKit.h"
#include "ui/Image.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class ViewController;
}

// QQ for the rest of the application: registration, the addresses QQ returns with, link and picture messages to
// a QQ friend or to Qzone with the kit's send codes and QQ's answers mapped to texts, and sign-in. Main run loop
// only. Each stored result callback runs at most once: a duplicate or late answer reports nothing.
class QBSocialQQHelper : public platform::QQMessagingDelegate,
                         public platform::QQSignInDelegate,
                         public std::enable_shared_from_this<QBSocialQQHelper> {
public:
    static std::shared_ptr<QBSocialQQHelper> sharedManager();

    static void registerAppWithAppId(const std::string& appId);
    static bool handleOpenURL(const std::string& url);
    static bool isQQAppInstalled();

    static void sendLinkWithUrlString(const std::string& urlString, const std::string& title,
                                      const std::string& description, const ui::ImageRef& thumb, bool isShareToQzone,
                                      QBSocialShareFinishBlock finish);
    static void sendLinkToQQWithUrlString(const std::string& urlString, const std::string& title,
                                          const std::string& description, const ui::ImageRef& thumb,
                                          QBSocialShareFinishBlock finish);
    static void sendLinkToQzoneWithUrlString(const std::string& urlString, const std::string& title,
                                             const std::string& description, const ui::ImageRef& thumb,
                                             QBSocialShareFinishBlock finish);
    static void sendImageWithImageData(const std::string& imageData, bool isShareToQzone,
                                       QBSocialShareFinishBlock finish);
    static void sendImageToQQWithImageData(const std::string& imageData, QBSocialShareFinishBlock finish);
    static void sendImageToQzoneWithImageData(const std::string& imageData, QBSocialShareFinishBlock finish);
    // The kit's send code: nothing now for 0 (the answer comes later), else a failure with its text.
    static void handleSendResult(int sendResult);

    static void signInQQWithViewController(const std::shared_ptr<ui::ViewController>& viewController,
                                           QBSocialSignInFinishBlock finish);

    // The permission a sign-in asks for.
    static constexpr char kPermission[] = "get_simple_userinfo";

    void onResp(const platform::QQResponse& response) override;
    void tencentDidLogin() override;
    void tencentDidNotLogin(bool cancelled) override;
    void tencentDidNotNetWork() override;

private:
    void send(const platform::QQMessage& message, bool toQzone, QBSocialShareFinishBlock finish);
    void finishShare(bool success, const std::optional<std::string>& text);
    void finishSignIn(bool success, const std::optional<std::string>& text, const std::optional<std::string>& openId,
                      const std::optional<std::string>& accessToken, const std::optional<std::string>& extraKey);

    QBSocialShareFinishBlock shareFinishBlock_;
    QBSocialSignInFinishBlock signInFinishBlock_;
};
