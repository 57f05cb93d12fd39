/*
 * Routes registration, returned addresses, installed checks and sign-in to the WeChat, QQ and
 * Weibo helpers and keeps no state of its own. shareInit reads the identifiers from the hooks
 * object during the call and does not keep it, so changed hooks take effect only through another
 * call. Sign-in results travel back through the finish block, which is moved into the one helper
 * chosen.
 */
#include "Share/QBSocialHelper.h"

#include "Share/QBSocialQQHelper.h"
#include "Share/QBSocialSinaWeiboHelper.h"

#include "platform/MainLoopChecker.h"
#include "platform/StringTable.h"

#include <spdlog/spdlog.h>

void QBSocialHelper::shareInit(const QBSocialHelper& hooks) {
    MV_CHECK_MAIN_LOOP();
    // A hook that answers nothing does not skip its kit: the registration still runs, with an
    // empty string.
    QBSocialWeChatHelper::registerAppWithAppId(hooks.appIdForWeChat().value_or(""),
                                               hooks.appSecretForWeChat().value_or(""));
    QBSocialQQHelper::registerAppWithAppId(hooks.appIdForQQ().value_or(""));
    QBSocialSinaWeiboHelper::registerAppWithAppId(hooks.appIdForSinaWeibo().value_or(""),
                                                  hooks.redirectURIForSinaWeibo().value_or(""));
}

bool QBSocialHelper::handleOpenURL(const std::string& url) {
    MV_CHECK_MAIN_LOOP();
    // The || stops at the first true, so later helpers do not see an address already taken.
    return QBSocialWeChatHelper::handleOpenURL(url) || QBSocialQQHelper::handleOpenURL(url) ||
           QBSocialSinaWeiboHelper::handleOpenURL(url);
}

bool QBSocialHelper::isWXAppInstalled() {
    MV_CHECK_MAIN_LOOP();
    return QBSocialWeChatHelper::isWXAppInstalled();
}

bool QBSocialHelper::isQQInstalled() {
    MV_CHECK_MAIN_LOOP();
    return QBSocialQQHelper::isQQAppInstalled();
}

bool QBSocialHelper::isSinaWeiboInstalled() {
    MV_CHECK_MAIN_LOOP();
    return QBSocialSinaWeiboHelper::isSinaWeiboInstalled();
}

void QBSocialHelper::signInWithType(int64_t type, const std::shared_ptr<ui::ViewController>& viewController,
                                    QBSocialSignInFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    // The type is a plain number, so values outside the enum can arrive and need the default
    // branch.
    switch (type) {
    case QBSocialSignInTypeQQ:
        QBSocialQQHelper::signInQQWithViewController(viewController, std::move(finish));
        return;
    case QBSocialSignInTypeWeChat:
        QBSocialWeChatHelper::signInWeChatWithViewController(viewController, std::move(finish));
        return;
    case QBSocialSignInTypeSinaWeibo:
        QBSocialSinaWeiboHelper::signInSinaWeiboWithViewController(viewController, std::move(finish));
        return;
    default:
        // A sign-in that never answers would leave its button waiting for good.
        spdlog::warn("social: no sign-in of type {}", type);
        // Answered before this call returns; an empty finish is skipped.
        if (finish)
            finish(false, platform::StringTable::shared().localizedString("登录失败"), std::nullopt, std::nullopt,
                   std::nullopt);
    }
}
