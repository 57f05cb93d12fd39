#pragma once

#include "Share/MVShareContent.h"
#include "Share/MVSharePlatform.h"
#include "Share/QBSocialHelper.h"

#include "ui/Image.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class MVTeacherModel;

// Runs once the texts and the thumbnail are ready, before anything is handed to a service.
using MVSocialLoadThumbFinished = std::function<void()>;
// The prepared share for the in-application platforms (6, the friend picker; 7, copy the link): the address,
// the title, the description and the thumbnail.
using MVSocialShareToBlock = std::function<void(const std::string& url, const std::string& title,
                                                const std::string& description, const ui::ImageRef& thumb)>;
// The common preparation's result: the Weibo text, the combined title and the thumbnail.
using MVSocialPreprocessFinish =
    std::function<void(const std::string& weiboText, const std::string& combinedTitle, const ui::ImageRef& thumb)>;

// The application's social helper: its identifiers and keys (settings), and any share content turned into the
// message that suits the chosen platform. Main run loop only.
//
// Every result callback runs at most once. A content type other than link, audio or video is shared as a link;
// a platform number outside the operation's range finishes at once with failure ("分享失败").
class MVSocialHelper : public QBSocialHelper {
public:
    // The settings "wechat_app_id", "wechat_app_secret", "qq_app_id", "weibo_app_key" and "weibo_redirect_uri".
    std::optional<std::string> appIdForWeChat() const override;
    std::optional<std::string> appSecretForWeChat() const override;
    std::optional<std::string> appIdForQQ() const override;
    std::optional<std::string> appIdForSinaWeibo() const override;
    std::optional<std::string> redirectURIForSinaWeibo() const override;

    // Registers the three services with this application's identifiers.
    static void shareInit();

    // Platforms 1 to 5.
    static void shareContent(const std::shared_ptr<const MVShareContent>& content, int64_t platformType,
                             QBSocialShareFinishBlock finishBlock, MVSocialLoadThumbFinished loadThumbFinished);
    static void shareContent(const std::shared_ptr<const MVShareContent>& content, int64_t platformType,
                             QBSocialShareFinishBlock finishBlock);

    // The texts (Weibo text, combined title) and the thumbnail: the image when there is one, else the
    // thumbnail address downloaded (failed addresses retried), else the logo "icon_share_logo".
    static void preproccessContentWithUrl(const std::string& url, const std::string& title,
                                          const std::string& description, const ui::ImageRef& thumb,
                                          const std::optional<std::string>& thumbUrlString,
                                          MVSocialPreprocessFinish finish);

    // Loose values instead of a content, platforms 1 to 7: 6 and 7 call their callback with the prepared share.
    // The link's address is percent-escaped first; the audio's and the video's are not.
    static void shareLinkWithPlatformType(int64_t platformType, const std::string& url, const std::string& title,
                                          const std::string& description, const ui::ImageRef& thumb,
                                          const std::optional<std::string>& thumbUrlString,
                                          MVSocialLoadThumbFinished loadThumbFinished, MVSocialShareToBlock shareToSelf,
                                          MVSocialShareToBlock shareToCopyLink, QBSocialShareFinishBlock finish);
    static void shareAudioWithPlatformType(int64_t platformType, const std::string& url, const std::string& title,
                                           const std::string& description, const ui::ImageRef& thumb,
                                           const std::optional<std::string>& thumbUrlString,
                                           const std::string& audioUrlString,
                                           MVSocialLoadThumbFinished loadThumbFinished,
                                           MVSocialShareToBlock shareToSelf, MVSocialShareToBlock shareToCopyLink,
                                           QBSocialShareFinishBlock finish);
    static void shareVideoWithPlatformType(int64_t platformType, const std::string& url, const std::string& title,
                                           const std::string& description, const ui::ImageRef& thumb,
                                           const std::optional<std::string>& thumbUrlString,
                                           MVSocialLoadThumbFinished loadThumbFinished,
                                           MVSocialShareToBlock shareToSelf, MVSocialShareToBlock shareToCopyLink,
                                           QBSocialShareFinishBlock finish);
    // A teacher recommended by someone else, and a teacher's own page; the thumbnail is the teacher's avatar
    // when it is already cached (never downloaded), else the logo.
    static void shareTeacherWithPlatformType(int64_t platformType, const std::shared_ptr<const MVTeacherModel>& teacher,
                                             MVSocialShareToBlock shareToSelf, MVSocialShareToBlock shareToCopyLink,
                                             QBSocialShareFinishBlock finish);
    static void shareTeacherBySelfWithPlatformType(int64_t platformType,
                                                   const std::shared_ptr<const MVTeacherModel>& teacher,
                                                   MVSocialShareToBlock shareToSelf,
                                                   MVSocialShareToBlock shareToCopyLink,
                                                   QBSocialShareFinishBlock finish);
};
