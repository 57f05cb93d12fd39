/*
 * Supplies the application's identifiers for WeChat, QQ and Sina Weibo from the platform settings,
 * and hands a helper to QBSocialHelper at start-up through shareInit(). The identifiers are looked
 * up again at each call and nothing is cached here. The sharing entry points belong to the main
 * loop and check for it; the identifier getters make no such check themselves.
 */
#include "Social/MVSocialHelper.h"

#include "platform/MainLoopChecker.h"
#include "platform/Settings.h"

// The optional is passed on as the settings return it, so the caller has to deal with a missing
// value. The same holds for the other getters.
std::optional<std::string> MVSocialHelper::appIdForWeChat() const {
    return platform::Settings::shared().string("wechat_app_id");
}

// Looked up apart from the app id, so one may be present without the other; code that needs both
// must test both.
std::optional<std::string> MVSocialHelper::appSecretForWeChat() const {
    return platform::Settings::shared().string("wechat_app_secret");
}

std::optional<std::string> MVSocialHelper::appIdForQQ() const {
    return platform::Settings::shared().string("qq_app_id");
}

std::optional<std::string> MVSocialHelper::appIdForSinaWeibo() const {
    return platform::Settings::shared().string("weibo_app_key");
}

// Also independent of the Weibo app key: having one says nothing about the other.
std::optional<std::string> MVSocialHelper::redirectURIForSinaWeibo() const {
    return platform::Settings::shared().string("weibo_redirect_uri");
}

// Passes a default-made helper; the identifiers aren't read here but in the getters, when they are
// called.
void MVSocialHelper::shareInit() {
    MV_CHECK_MAIN_LOOP();
    QBSocialHelper::shareInit(MVSocialHelper());
}

void MVSocialHelper::shareContent(const std::shared_ptr<const MVShareContent>&, int64_t, QBSocialShareFinishBlock,
                                  MVSocialLoadThumbFinished) {
    MV_CHECK_MAIN_LOOP();
}

// The short form for callers with no interest in the thumbnail: it forwards to the four-argument
// overload with a null thumbnail callback, which that overload must therefore accept. The finish
// block is moved on, not copied.
void MVSocialHelper::shareContent(const std::shared_ptr<const MVShareContent>& content, int64_t platformType,
                                  QBSocialShareFinishBlock finishBlock) {
    MV_CHECK_MAIN_LOOP();
    shareContent(content, platformType, std::move(finishBlock), nullptr);
}

void MVSocialHelper::preproccessContentWithUrl(const std::string&, const std::string&, const std::string&,
                                               const ui::ImageRef&, const std::optional<std::string>&,
                                               MVSocialPreprocessFinish) {
    MV_CHECK_MAIN_LOOP();
}

void MVSocialHelper::shareLinkWithPlatformType(int64_t, const std::string&, const std::string&, const std::string&,
                                               const ui::ImageRef&, const std::optional<std::string>&,
                                               MVSocialLoadThumbFinished, MVSocialShareToBlock, MVSocialShareToBlock,
                                               QBSocialShareFinishBlock) {
    MV_CHECK_MAIN_LOOP();
}

void MVSocialHelper::shareAudioWithPlatformType(int64_t, const std::string&, const std::string&, const std::string&,
                                                const ui::ImageRef&, const std::optional<std::string>&,
                                                const std::string&, MVSocialLoadThumbFinished, MVSocialShareToBlock,
                                                MVSocialShareToBlock, QBSocialShareFinishBlock) {
    MV_CHECK_MAIN_LOOP();
}

void MVSocialHelper::shareVideoWithPlatformType(int64_t, const std::string&, const std::string&, const std::string&,
                                                const ui::ImageRef&, const std::optional<std::string>&,
                                                MVSocialLoadThumbFinished, MVSocialShareToBlock, MVSocialShareToBlock,
                                                QBSocialShareFinishBlock) {
    MV_CHECK_MAIN_LOOP();
}

void MVSocialHelper::shareTeacherWithPlatformType(int64_t, const std::shared_ptr<const MVTeacherModel>&,
                                                  MVSocialShareToBlock, MVSocialShareToBlock,
                                                  QBSocialShareFinishBlock) {
    MV_CHECK_MAIN_LOOP();
}

void MVSocialHelper::shareTeacherBySelfWithPlatformType(int64_t, const std::shared_ptr<const MVTeacherModel>&,
                                                        MVSocialShareToBlock, MVSocialShareToBlock,
                                                        QBSocialShareFinishBlock) {
    MV_CHECK_MAIN_LOOP();
}
