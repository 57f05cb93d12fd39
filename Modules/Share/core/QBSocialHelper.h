#pragma once

#include "Share/QBSocialWeChatHelper.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class ViewController;
}

// The sign-in numbers, as the account knows them.
enum QBSocialSignInType : int64_t {
    QBSocialSignInTypeQQ = 1,
    QBSocialSignInTypeWeChat = 2,
    QBSocialSignInTypeSinaWeibo = 3,
};

// The application's one door to WeChat, QQ and Weibo: registration, the addresses those applications return
// with, the installed checks and sign-in by number. The identifiers come from the hooks, which a subclass
// answers (none here). Main run loop only.
class QBSocialHelper {
public:
    virtual ~QBSocialHelper() = default;

    // ---- configuration hooks
    virtual std::optional<std::string> appIdForWeChat() const { return std::nullopt; }
    virtual std::optional<std::string> appSecretForWeChat() const { return std::nullopt; }
    virtual std::optional<std::string> appIdForQQ() const { return std::nullopt; }
    virtual std::optional<std::string> appIdForSinaWeibo() const { return std::nullopt; }
    virtual std::optional<std::string> redirectURIForSinaWeibo() const { return std::nullopt; }

    // Registers WeChat, QQ and Weibo, in that order, with the hooks' values.
    static void shareInit(const QBSocialHelper& hooks);
    // Offers the address to WeChat, then QQ, then Weibo; true at the first that takes it. Each takes only an
    // answer to a request of its own in flight.
    static bool handleOpenURL(const std::string& url);

    static bool isWXAppInstalled();
    static bool isQQInstalled();
    static bool isSinaWeiboInstalled();

    // 1 QQ, 2 WeChat, 3 Weibo; any other number starts nothing and finishes at once with failure ("登录失败").
    static void signInWithType(int64_t type, const std::shared_ptr<ui::ViewController>& viewController,
                               QBSocialSignInFinishBlock finish);
};
