/*
 * Hands links, pictures and sign-ins to the QQ kit and turns each outcome into a success flag with
 * an optional text. The static entry points work on the shared instance, which holds one pending
 * share block and one pending sign-in block. A share's block is stored first, then the kit's
 * immediate code goes to handleSendResult; a message that went out leaves the block waiting for
 * onResp. A sign-in waits in the same way for one of the tencentDid methods. Starting a new share
 * or sign-in overwrites the block still stored, and the replaced one is not called.
 */
#include "Share/QBSocialQQHelper.h"

#include "Share/QBSocialArgumentProcess.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"
#include "platform/StringTable.h"

namespace {

// Callers pass the Chinese text itself as the key into the string table.
std::string qqText(const char* key) {
    return platform::StringTable::shared().localizedString(key);
}

} // namespace

std::shared_ptr<QBSocialQQHelper> QBSocialQQHelper::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<QBSocialQQHelper>::get();
}

void QBSocialQQHelper::registerAppWithAppId(const std::string& appId) {
    MV_CHECK_MAIN_LOOP();
    // The shared instance goes in as the sign-in delegate, so the kit's login results reach the
    // tencentDid methods.
    platform::QQSocialKit::shared()->createOAuth(appId, sharedManager());
}

bool QBSocialQQHelper::handleOpenURL(const std::string& url) {
    MV_CHECK_MAIN_LOOP();
    auto kit = platform::QQSocialKit::shared();
    // The messaging side looks at the address first; the OAuth side is asked only when that
    // returns false. If neither takes it, the result is false.
    return kit->handleOpenURL(url, *sharedManager()) || kit->handleOpenURLForOAuth(url);
}

bool QBSocialQQHelper::isQQAppInstalled() {
    MV_CHECK_MAIN_LOOP();
    return platform::QQSocialKit::shared()->isQQInstalled();
}

void QBSocialQQHelper::send(const platform::QQMessage& message, bool toQzone, QBSocialShareFinishBlock finish) {
    // Stored before sendReq runs, because a refusal comes back as its return value and is reported
    // at once through this block.
    shareFinishBlock_ = std::move(finish);
    handleSendResult(platform::QQSocialKit::shared()->sendReq(message, toQzone));
}

void QBSocialQQHelper::sendLinkWithUrlString(const std::string& urlString, const std::string& title,
                                             const std::string& description, const ui::ImageRef& thumb,
                                             bool isShareToQzone, QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    platform::QQMessage message;
    message.kind = platform::QQMessage::Kind::News;
    message.url = urlString;
    message.title = QBSocialArgumentProcess::qqTitleWithTitle(title);
    message.description = QBSocialArgumentProcess::qqDescriptionWithDescription(description);
    // The preview is optional: without a thumb, or when the JPEG encoding gives nothing, the link
    // is still sent, with previewImageData left as it was constructed.
    if (thumb)
        if (auto jpeg = thumb->jpegData(QBSocialArgumentProcess::kThumbQuality))
            message.previewImageData = QBSocialArgumentProcess::qqThumbDataWithImageData(*jpeg);
    sharedManager()->send(message, isShareToQzone, std::move(finish));
}

void QBSocialQQHelper::sendLinkToQQWithUrlString(const std::string& urlString, const std::string& title,
                                                 const std::string& description, const ui::ImageRef& thumb,
                                                 QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    sendLinkWithUrlString(urlString, title, description, thumb, false, std::move(finish));
}

void QBSocialQQHelper::sendLinkToQzoneWithUrlString(const std::string& urlString, const std::string& title,
                                                    const std::string& description, const ui::ImageRef& thumb,
                                                    QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    sendLinkWithUrlString(urlString, title, description, thumb, true, std::move(finish));
}

void QBSocialQQHelper::sendImageWithImageData(const std::string& imageData, bool isShareToQzone,
                                              QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    platform::QQMessage message;
    message.kind = platform::QQMessage::Kind::Image;
    // The picture and its preview are made from the same bytes, each through its own conversion.
    message.data = QBSocialArgumentProcess::qqImageDataWithImageData(imageData);
    message.previewImageData = QBSocialArgumentProcess::qqThumbDataWithImageData(imageData);
    sharedManager()->send(message, isShareToQzone, std::move(finish));
}

void QBSocialQQHelper::sendImageToQQWithImageData(const std::string& imageData, QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    sendImageWithImageData(imageData, false, std::move(finish));
}

void QBSocialQQHelper::sendImageToQzoneWithImageData(const std::string& imageData, QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    sendImageWithImageData(imageData, true, std::move(finish));
}

void QBSocialQQHelper::handleSendResult(int sendResult) {
    MV_CHECK_MAIN_LOOP();
    using Kit = platform::QQSocialKit;
    auto self = sharedManager();
    switch (sendResult) {
    case Kit::kSent:
        // The block stays stored here; onResp finishes it when QQ answers.
        return;
    case Kit::kQQNotInstalled:
        self->finishShare(false, qqText("未安装手Q"));
        return;
    case Kit::kApiNotSupported:
        self->finishShare(false, qqText("API接口不支持"));
        return;
    case Kit::kMessageTypeInvalid:
    case Kit::kMessageContentNull:
    case Kit::kMessageContentInvalid:
        self->finishShare(false, qqText("发送参数错误"));
        return;
    case Kit::kAppNotRegistered:
        self->finishShare(false, qqText("App未注册"));
        return;
    case Kit::kSendFailed:
        self->finishShare(false, qqText("发送失败"));
        return;
    // A code not listed above still finishes the share, so the caller is not left waiting.
    default:
        self->finishShare(false, qqText("未知错误"));
    }
}

void QBSocialQQHelper::finishShare(bool success, const std::optional<std::string>& text) {
    // Moved out and cleared before the call, so a block that starts another share can store its
    // own without losing it here. The explicit nullptr is needed because a moved-from
    // std::function has an unspecified state.
    auto finish = std::move(shareFinishBlock_);
    shareFinishBlock_ = nullptr;
    if (finish)
        finish(success, text);
}

void QBSocialQQHelper::onResp(const platform::QQResponse& response) {
    MV_CHECK_MAIN_LOOP();
    if (response.type != 2 || !shareFinishBlock_)
        return;
    // The result is compared as text. "0" is success, "-4" fails without a text, and another value
    // such as "-5" fails with QQ's own errorDescription.
    if (response.result == "0")
        finishShare(true, std::nullopt);
    else if (response.result == "-4")
        finishShare(false, std::nullopt);
    else
        finishShare(false, response.errorDescription);
}

void QBSocialQQHelper::signInQQWithViewController(const std::shared_ptr<ui::ViewController>& /*viewController*/,
                                                  QBSocialSignInFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    auto self = sharedManager();
    // Stored before authorize, since a false return is reported through it immediately. After a
    // true return nothing is reported until a tencentDid method runs.
    self->signInFinishBlock_ = std::move(finish);
    if (!platform::QQSocialKit::shared()->authorize({kPermission}))
        self->finishSignIn(false, qqText("登录失败"), std::nullopt, std::nullopt, std::nullopt);
}

void QBSocialQQHelper::finishSignIn(bool success, const std::optional<std::string>& text,
                                    const std::optional<std::string>& openId,
                                    const std::optional<std::string>& accessToken,
                                    const std::optional<std::string>& extraKey) {
    // The same order as in finishShare, so the block may start a new sign-in from inside the call.
    auto finish = std::move(signInFinishBlock_);
    signInFinishBlock_ = nullptr;
    if (finish)
        finish(success, text, openId, accessToken, extraKey);
}

void QBSocialQQHelper::tencentDidLogin() {
    MV_CHECK_MAIN_LOOP();
    auto kit = platform::QQSocialKit::shared();
    // A login that leaves no token counts as failed.
    if (kit->accessToken().empty()) {
        finishSignIn(false, qqText("登录失败"), std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    finishSignIn(true, std::nullopt, kit->openId(), kit->accessToken(), kit->appId());
}

void QBSocialQQHelper::tencentDidNotLogin(bool cancelled) {
    MV_CHECK_MAIN_LOOP();
    // A cancelled login reports failure without a text, which sets it apart from a real failure.
    // Naming std::optional<std::string> gives both branches of the conditional a common type.
    finishSignIn(false, cancelled ? std::nullopt : std::optional<std::string>(qqText("登录失败")), std::nullopt,
                 std::nullopt, std::nullopt);
}

void QBSocialQQHelper::tencentDidNotNetWork() {
    MV_CHECK_MAIN_LOOP();
    finishSignIn(false, qqText("无网络连接"), std::nullopt, std::nullopt, std::nullopt);
}
