/*
 * Turns a share request into one message for WeChat, Weibo or QQ, or into a call to the caller's
 * own in-app callback. The public share methods fill a Share and give it to run(), which checks
 * the platform and asks preproccessContentWithUrl() for the texts and a thumbnail; its callback
 * then passes the result to send(), which picks the helper for the platform. The thumbnail may
 * need a download, so a share can finish after the method that began it has returned. Result
 * callbacks are wrapped by once(), whose state has no lock and relies on the main-loop checks at
 * the public entry points.
 */
#include "Social/MVSocialHelper.h"

#include "Share/QBSocialArgumentProcess.h"
#include "Share/QBSocialQQHelper.h"
#include "Share/QBSocialSinaWeiboHelper.h"

#include "Account/MVAccountManager.h"
#include "Base/QBAdditions/QBStringAdditions.h"
#include "Base/QBHttpRequest/MVUrlManager.h"
#include "Interface/Skin/QBSkin.h"
#include "People/MVTeacherModel.h"
#include "WebImage/MVWebImageManager.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/Settings.h"

#include <spdlog/spdlog.h>

#include <cctype>
#include <optional>

namespace {

constexpr char kLogoImage[] = "icon_share_logo";
// The first placeholder takes the teacher's id and the second the account's id; teacherShareUrl()
// fills them in that order.
constexpr char kTeacherSharePath[] = "vosel/web/share/teacher_share.html?id=%@&uid=%@";

// The cast matters where char is signed: a UTF-8 byte above 0x7F would be negative there, and
// std::isxdigit is undefined for such a value.
bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Characters that may not stand in an address are escaped (UTF-8, upper-case hex); the address's own reserved
// characters stay, and so does an escape already made, so an address built escaped is not escaped twice.
std::string percentEscaped(std::string_view url) {
    // The percent sign is left out of this set on purpose, because whether it stays depends on the
    // two characters after it.
    static constexpr std::string_view kKept = "-._~:/?#[]@!$&'()*+,;=";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (size_t i = 0; i < url.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        // std::isalnum follows the C locale and may accept bytes above 0x7F; the second test makes
        // sure that such bytes are escaped.
        if (std::isalnum(c) && c < 0x80) {
            out += static_cast<char>(c);
        } else if (kKept.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else if (c == '%' && i + 2 < url.size() && isHex(url[i + 1]) && isHex(url[i + 2])) {
            // Just the sign is copied; its two hex digits pass as ordinary characters in the next
            // rounds. So "%E4" stays as it is, while "100%" at the end of an address becomes
            // "100%25". A literal percent sign that happens to stand before two hex digits is
            // taken for an escape.
            out += '%';
        } else {
            out += '%';
            // High half of the byte first, then the low half: 0xC3 gives 12 and 3, hence "%C3",
            // and a space (0x20) gives "%20".
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string text(const char* key) {
    return platform::localized(key);
}

// The Weibo text as the title and the description make it.
std::string weiboTextOf(const std::string& title, const std::string& description, const std::string& url) {
    // Each combination of empty and filled parts has its own pattern, so that an empty title or
    // description leaves no stray dash. The patterns are lookup keys for the localized text, so
    // changing one here also changes what is looked up.
    if (!title.empty() && !description.empty())
        return platform::fillPlaceholders(text("%@ - %@ @禾鸥 %@"), {title, description, url});
    if (!title.empty())
        return platform::fillPlaceholders(text("%@ @禾鸥 %@"), {title, url});
    if (!description.empty())
        return platform::fillPlaceholders(text("%@ @禾鸥 %@"), {description, url});
    return platform::fillPlaceholders(text("@禾鸥 %@"), {url});
}

// The text's first units with an ellipsis standing for the rest; nothing for none.
std::string shortened(const std::string& value, size_t units) {
    // Without this return, units - 1 below would wrap round to the largest size_t and the cut
    // would remove nothing.
    if (units == 0)
        return {};
    const std::string cut = QBSocialArgumentProcess::cutIfNeededWithTextWordCount(value, units);
    // An equal byte length means that nothing was cut, so the value goes without an ellipsis.
    if (cut.size() == value.size())
        return cut;
    // The value is cut again from the full text, one unit shorter, to make room for the ellipsis:
    // with 5 units allowed, a longer value keeps 4 and gets the ellipsis after them.
    return QBSocialArgumentProcess::cutIfNeededWithTextWordCount(value, units - 1) + "…";
}

// Weibo takes a text of so many units. The address goes whole: the description, then the title, give way, and an
// address too long for any text goes alone, for Weibo to refuse rather than to open a cut one.
std::string weiboTextWithin(const std::string& title, const std::string& description, const std::string& url) {
    constexpr auto limit = static_cast<int64_t>(QBSocialArgumentProcess::kSinaTextWordCount);
    auto fits = [](const std::string& candidate) { return countWord(candidate) <= limit; };
    // The longest shortening of the value for which the text fits; nothing when none does.
    auto longest = [&](const std::string& value, auto&& textWith) -> std::optional<std::string> {
        // Binary search over the number of units kept. Throughout the loop a shortening to low
        // units is known to fit, and those above high are taken not to, which relies on the text
        // not getting shorter as more units are kept.
        size_t low = 0;
        size_t high = static_cast<size_t>(countWord(value));
        // Zero units drops the value altogether. If even that does not fit, no shortening can
        // help, and the caller must give up another part. This test also establishes that low fits
        // before the loop starts.
        if (!fits(textWith(shortened(value, low))))
            return std::nullopt;
        // Example: a value of 10 units with room for 6. Middle 5 fits, 8 does not, 6 fits, 7 does
        // not; low and high meet at 6.
        while (low < high) {
            // Rounded up so that middle is above low. Rounded down, low 4 and high 5 would give 4
            // again, and a fit would leave low unchanged and the loop endless.
            const size_t middle = low + (high - low + 1) / 2;
            if (fits(textWith(shortened(value, middle))))
                low = middle;
            else
                high = middle - 1;
        }
        return textWith(shortened(value, low));
    };
    std::string whole = weiboTextOf(title, description, url);
    // The usual case: a text within the limit goes uncut, and no search is made.
    if (fits(whole))
        return whole;
    // The title stays whole here. When the search ends at zero units the description is empty, and
    // weiboTextOf() drops the dash with it.
    if (auto withDescription = longest(description, [&](const std::string& d) { return weiboTextOf(title, d, url); }))
        return *withDescription;
    // Reached when the whole title does not fit even without a description, so a title that comes
    // out of this search has been cut.
    if (auto withTitle = longest(title, [&](const std::string& t) { return weiboTextOf(t, {}, url); }))
        return *withTitle;
    // This is the form the title search tried at zero units, so it is known to be over the limit
    // here.
    return weiboTextOf({}, {}, url);
}

// The caller hears once, whatever the helper does.
QBSocialShareFinishBlock once(QBSocialShareFinishBlock finish) {
    // The callback lives in a shared slot because std::function can be copied: copies of the
    // returned wrapper share one slot, so a call through one of them uses up the callback for the
    // others as well.
    auto slot = std::make_shared<QBSocialShareFinishBlock>(std::move(finish));
    return [slot](bool success, const std::optional<std::string>& errorText) {
        // The callback is taken out before it runs, so a second call made from inside it finds the
        // slot empty. A moved-from std::function is in an unspecified state, which is why the slot
        // is then cleared explicitly.
        auto finish = std::move(*slot);
        *slot = nullptr;
        // An empty callback is accepted too. The wrapper itself can be called in either case, so
        // run() calls it without a test.
        if (finish)
            finish(success, errorText);
    };
}

// One share request on its way from a public method through run() to send(). The callbacks may be
// empty, except that run() replaces finish with a wrapper that can be called.
struct Share {
    int64_t platform = 0;
    int64_t type = MVShareContentTypeLink;
    std::string url;
    std::string title;
    std::string description;
    ui::ImageRef thumb;
    // Consulted when thumb is null; an image already at hand wins over an address.
    std::optional<std::string> thumbUrl;
    // The address of the sound itself, while url is the page. The WeChat audio messages are what
    // use it.
    std::string audioUrl;
    // Tells the caller that the thumbnail step is over, whether an image was loaded, was not
    // needed, or the platform was refused.
    MVSocialLoadThumbFinished loadThumbFinished;
    // This and the next callback stand in for a service: the application itself passes the share
    // on, with the same address, texts and thumbnail a service would get.
    MVSocialShareToBlock shareToSelf;
    MVSocialShareToBlock shareToCopyLink;
    QBSocialShareFinishBlock finish;
};

bool isServicePlatform(int64_t platform) {
    // A range test, so it depends on the order of the enumerators: the services must lie between
    // these two, and a new one placed outside them would be refused by run().
    return platform >= MVSharePlatformTypeWechatTimeline && platform <= MVSharePlatformTypeQQ;
}

bool isInAppPlatform(int64_t platform) {
    // These two are served by the caller's callbacks and not by a helper, so run() accepts them
    // just from entry points that can supply such callbacks.
    return platform == MVSharePlatformTypeMoravinFriend || platform == MVSharePlatformTypeCopyLink;
}

// Expects a share that run() has prepared: platform checked, type reduced to link, audio or video,
// finish wrapped. weiboText serves Weibo alone, and combinedTitle serves the WeChat timeline link
// alone.
void send(const Share& share, const std::string& weiboText, const std::string& combinedTitle,
          const ui::ImageRef& thumb) {
    // The helpers receive copies of the wrapper, and the copies still report at most once between
    // them.
    auto finish = share.finish;
    switch (share.platform) {
    case MVSharePlatformTypeWechatTimeline:
        // A timeline link has no description parameter, so the combined title carries both texts;
        // audio and video pass them separately.
        if (share.type == MVShareContentTypeAudio)
            QBSocialWeChatHelper::sendAudioToTimelineWithUrlString(share.url, share.title, share.description, thumb,
                                                                   share.audioUrl, finish);
        else if (share.type == MVShareContentTypeVideo)
            QBSocialWeChatHelper::sendVideoToTimelineWithUrlString(share.url, share.title, share.description, thumb,
                                                                   finish);
        else
            QBSocialWeChatHelper::sendLinkToTimelineWithUrlString(share.url, combinedTitle, thumb, finish);
        return;
    case MVSharePlatformTypeWechatSession:
        if (share.type == MVShareContentTypeAudio)
            QBSocialWeChatHelper::sendAudioToSessionWithUrlString(share.url, share.title, share.description, thumb,
                                                                  share.audioUrl, finish);
        else if (share.type == MVShareContentTypeVideo)
            QBSocialWeChatHelper::sendVideoToSessionWithUrlString(share.url, share.title, share.description, thumb,
                                                                  finish);
        else
            QBSocialWeChatHelper::sendLinkToSessionWithUrlString(share.url, share.title, share.description, thumb,
                                                                 finish);
        return;
    case MVSharePlatformTypeSinaWeibo: {
        std::string picture;
        // No thumbnail, or one that cannot be encoded as JPEG, leaves the picture empty and the
        // text still goes. The page address is already inside weiboText.
        if (thumb)
            picture = thumb->jpegData(QBSocialArgumentProcess::kThumbQuality).value_or("");
        QBSocialSinaWeiboHelper::sendTextToSinaWeiboWithText(weiboText, picture, finish);
        return;
    }
    case MVSharePlatformTypeQzone:
        // For Qzone and QQ the content type is not consulted: audio and video go as a link to
        // their page.
        QBSocialQQHelper::sendLinkToQzoneWithUrlString(share.url, share.title, share.description, thumb, finish);
        return;
    case MVSharePlatformTypeQQ:
        QBSocialQQHelper::sendLinkToQQWithUrlString(share.url, share.title, share.description, thumb, finish);
        return;
    case MVSharePlatformTypeMoravinFriend:
        if (share.shareToSelf)
            share.shareToSelf(share.url, share.title, share.description, thumb);
        return;
    case MVSharePlatformTypeCopyLink:
        if (share.shareToCopyLink)
            share.shareToCopyLink(share.url, share.title, share.description, thumb);
        return;
    default:
        return;
    }
}

// Steps common to every share: the platform checked, the texts and the thumbnail made, the thumbnail callback
// run, then the message sent.
void run(Share share, bool inAppAllowed) {
    // Done before the platform check, so that the refusal below can report through the wrapper
    // even when the caller gave no callback.
    share.finish = once(std::move(share.finish));
    // Anything but link, audio and video goes as a link: it has a page, and a share that sends nothing would
    // leave its caller waiting.
    if (share.type != MVShareContentTypeAudio && share.type != MVShareContentTypeVideo)
        share.type = MVShareContentTypeLink;
    // The copy-link platform passes from shareLinkWithPlatformType(), which allows in-app
    // platforms, but is refused from shareContent(), which does not.
    if (!isServicePlatform(share.platform) && !(inAppAllowed && isInAppPlatform(share.platform))) {
        spdlog::warn("social: no share to platform {}", share.platform);
        // The thumbnail callback runs on refusal as well, before the failure is reported, so a
        // caller waiting for that step is released in the same order as on success.
        if (share.loadThumbFinished)
            share.loadThumbFinished();
        share.finish(false, text("分享失败"));
        return;
    }
    // These copies are needed because the callback below takes share by move in the same call. The
    // order in which arguments are evaluated is unspecified, so references into share could read
    // strings already moved away.
    const std::string url = share.url;
    const std::string title = share.title;
    const std::string description = share.description;
    const ui::ImageRef thumb = share.thumb;
    const std::optional<std::string> thumbUrl = share.thumbUrl;
    MVSocialHelper::preproccessContentWithUrl(url, title, description, thumb, thumbUrl,
                                              [share = std::move(share)](const std::string& weiboText,
                                                                         const std::string& combinedTitle,
                                                                         const ui::ImageRef& ready) {
                                                  // Runs before send(), so the caller has ended its
                                                  // thumbnail step by the time a helper or an in-app
                                                  // callback takes over.
                                                  if (share.loadThumbFinished)
                                                      share.loadThumbFinished();
                                                  send(share, weiboText, combinedTitle, ready);
                                              });
}

std::string teacherShareUrl(const MVTeacherModel& teacher) {
    auto account = MVAccountManager::sharedManager();
    // Without an account manager the address carries uid 0. For teacher 12 and account 34 the path
    // ends in "id=12&uid=34".
    const int64_t uid = account ? account->mid() : 0;
    return MVUrlManager::shareUrlWithSuffix(
        platform::fillPlaceholders(kTeacherSharePath, {std::to_string(teacher.mid), std::to_string(uid)}));
}

// The avatar only when it is already here: a teacher's share does not wait for a download.
ui::ImageRef cachedAvatar(const MVTeacherModel& teacher) {
    if (!teacher.avatarThumbUrl || teacher.avatarThumbUrl->empty())
        return nullptr;
    // A null result means that the avatar is not cached; shareTeacher() then uses the logo.
    return MVWebImageManager::sharedManager()->cachedImage(*teacher.avatarThumbUrl);
}

// Common part of the two teacher shares, which differ in their text keys alone. The description
// pattern has one placeholder, filled with the teacher's name.
void shareTeacher(int64_t platformType, const std::shared_ptr<const MVTeacherModel>& teacher, const char* titleKey,
                  const char* descriptionKey, MVSocialShareToBlock shareToSelf, MVSocialShareToBlock shareToCopyLink,
                  QBSocialShareFinishBlock finish) {
    if (!teacher) {
        // There is no Share yet at this point, so the callback is wrapped here, which also covers
        // an empty one.
        once(std::move(finish))(false, text("分享失败"));
        return;
    }
    auto thumb = cachedAvatar(*teacher);
    // With an image chosen here, the preparation step needs no download; that is why no thumbnail
    // address or thumbnail callback is passed on.
    if (!thumb)
        thumb = skinImage(kLogoImage);
    MVSocialHelper::shareLinkWithPlatformType(platformType, teacherShareUrl(*teacher), text(titleKey),
                                              platform::fillPlaceholders(text(descriptionKey), {teacher->realname()}),
                                              thumb, std::nullopt, nullptr, std::move(shareToSelf),
                                              std::move(shareToCopyLink), std::move(finish));
}

} // namespace

// This getter and the ones after it read the settings on each call and keep no copy, so a changed
// setting is seen by the next call.
std::optional<std::string> MVSocialHelper::appIdForWeChat() const {
    MV_CHECK_MAIN_LOOP();
    return platform::Settings::shared().string("wechat_app_id");
}

std::optional<std::string> MVSocialHelper::appSecretForWeChat() const {
    MV_CHECK_MAIN_LOOP();
    return platform::Settings::shared().string("wechat_app_secret");
}

std::optional<std::string> MVSocialHelper::appIdForQQ() const {
    MV_CHECK_MAIN_LOOP();
    return platform::Settings::shared().string("qq_app_id");
}

std::optional<std::string> MVSocialHelper::appIdForSinaWeibo() const {
    MV_CHECK_MAIN_LOOP();
    return platform::Settings::shared().string("weibo_app_key");
}

std::optional<std::string> MVSocialHelper::redirectURIForSinaWeibo() const {
    MV_CHECK_MAIN_LOOP();
    return platform::Settings::shared().string("weibo_redirect_uri");
}

void MVSocialHelper::shareInit() {
    MV_CHECK_MAIN_LOOP();
    // A temporary is enough to hand over, since the getters above take their values from the
    // shared settings and not from the object.
    QBSocialHelper::shareInit(MVSocialHelper());
}

void MVSocialHelper::shareContent(const std::shared_ptr<const MVShareContent>& content, int64_t platformType,
                                  QBSocialShareFinishBlock finishBlock, MVSocialLoadThumbFinished loadThumbFinished) {
    MV_CHECK_MAIN_LOOP();
    // The same order as a refusal in run(): first the thumbnail callback, then the failure.
    if (!content) {
        if (loadThumbFinished)
            loadThumbFinished();
        once(std::move(finishBlock))(false, text("分享失败"));
        return;
    }
    Share share;
    share.platform = platformType;
    // May be a type other than link, audio or video; run() turns such a type into a link.
    share.type = MVShareContentTypeOf(*content);
    // Escaped here, before run(), so that the Weibo text is measured with the address in the form
    // in which it is sent.
    share.url = percentEscaped(content->shareUrlWithBaseUrl(MVUrlManager::shareBaseUrl()));
    share.title = content->shareTitle();
    share.description = content->shareDescription();
    share.thumbUrl = content->shareThumbnailUrl();
    share.thumb = content->shareImage();
    if (share.type == MVShareContentTypeAudio)
        share.audioUrl = content->shareAudioUrl().value_or("");
    share.loadThumbFinished = std::move(loadThumbFinished);
    share.finish = std::move(finishBlock);
    // In-app platforms are not allowed on this path, because it has no parameters for their
    // callbacks.
    run(std::move(share), false);
}

void MVSocialHelper::shareContent(const std::shared_ptr<const MVShareContent>& content, int64_t platformType,
                                  QBSocialShareFinishBlock finishBlock) {
    MV_CHECK_MAIN_LOOP();
    shareContent(content, platformType, std::move(finishBlock), nullptr);
}

void MVSocialHelper::preproccessContentWithUrl(const std::string& url, const std::string& title,
                                               const std::string& description, const ui::ImageRef& thumb,
                                               const std::optional<std::string>& thumbUrlString,
                                               MVSocialPreprocessFinish finish) {
    // The thumbnail comes from the first source available: the given image, the image address,
    // then the logo. With the first or the last, finish runs before this method returns; with an
    // address it runs when the image loader answers.
    MV_CHECK_MAIN_LOOP();
    // Made for each share whatever its platform, as the platform is not known here. The address
    // should arrive already escaped, because its length counts towards the Weibo limit.
    std::string weiboText = weiboTextWithin(title, description, url);
    // Not shortened, unlike the Weibo text; it stays empty when both the title and the description
    // are empty.
    std::string combinedTitle;
    if (!title.empty() && !description.empty())
        combinedTitle = platform::fillPlaceholders(text("%@ - %@"), {title, description});
    else if (!title.empty())
        combinedTitle = title;
    else if (!description.empty())
        combinedTitle = description;
    if (!finish)
        return;
    if (thumb) {
        finish(weiboText, combinedTitle, thumb);
        return;
    }
    if (!thumbUrlString || thumbUrlString->empty()) {
        finish(weiboText, combinedTitle, skinImage(kLogoImage));
        return;
    }
    // Held in a shared slot and emptied on first use, as in once(): should the loader call back
    // again, the message is not sent a second time.
    auto done = std::make_shared<MVSocialPreprocessFinish>(std::move(finish));
    MVWebImageManager::sharedManager()->loadImageWithURL(
        *thumbUrlString, MVWebImageRetryFailed,
        [done, weiboText, combinedTitle](const ui::ImageRef& image, std::optional<MVWebImageError> error) {
            auto finish = std::move(*done);
            *done = nullptr;
            if (!finish)
                return;
            // A thumbnail that cannot be had never fails the share: the logo goes instead.
            finish(weiboText, combinedTitle, image && !error ? image : skinImage(kLogoImage));
        });
}

void MVSocialHelper::shareLinkWithPlatformType(int64_t platformType, const std::string& url, const std::string& title,
                                               const std::string& description, const ui::ImageRef& thumb,
                                               const std::optional<std::string>& thumbUrlString,
                                               MVSocialLoadThumbFinished loadThumbFinished,
                                               MVSocialShareToBlock shareToSelf, MVSocialShareToBlock shareToCopyLink,
                                               QBSocialShareFinishBlock finish) {
    // The teacher shares come through here as well.
    MV_CHECK_MAIN_LOOP();
    Share share;
    share.platform = platformType;
    share.type = MVShareContentTypeLink;
    // Escapes already in the address survive, so a caller may pass it escaped or not.
    share.url = percentEscaped(url);
    share.title = title;
    share.description = description;
    share.thumb = thumb;
    share.thumbUrl = thumbUrlString;
    share.loadThumbFinished = std::move(loadThumbFinished);
    share.shareToSelf = std::move(shareToSelf);
    share.shareToCopyLink = std::move(shareToCopyLink);
    share.finish = std::move(finish);
    // In-app platforms are allowed here and in the audio and video variants, each of which takes
    // the two in-app callbacks.
    run(std::move(share), true);
}

void MVSocialHelper::shareAudioWithPlatformType(int64_t platformType, const std::string& url, const std::string& title,
                                                const std::string& description, const ui::ImageRef& thumb,
                                                const std::optional<std::string>& thumbUrlString,
                                                const std::string& audioUrlString,
                                                MVSocialLoadThumbFinished loadThumbFinished,
                                                MVSocialShareToBlock shareToSelf, MVSocialShareToBlock shareToCopyLink,
                                                QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    Share share;
    share.platform = platformType;
    share.type = MVShareContentTypeAudio;
    // The page address goes as the caller gave it, without the escaping that a link gets.
    share.url = url;
    share.title = title;
    share.description = description;
    share.thumb = thumb;
    share.thumbUrl = thumbUrlString;
    // Reaches the receiver on the two WeChat platforms; elsewhere the page address stands for the
    // audio.
    share.audioUrl = audioUrlString;
    share.loadThumbFinished = std::move(loadThumbFinished);
    share.shareToSelf = std::move(shareToSelf);
    share.shareToCopyLink = std::move(shareToCopyLink);
    share.finish = std::move(finish);
    run(std::move(share), true);
}

void MVSocialHelper::shareVideoWithPlatformType(int64_t platformType, const std::string& url, const std::string& title,
                                                const std::string& description, const ui::ImageRef& thumb,
                                                const std::optional<std::string>& thumbUrlString,
                                                MVSocialLoadThumbFinished loadThumbFinished,
                                                MVSocialShareToBlock shareToSelf, MVSocialShareToBlock shareToCopyLink,
                                                QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    Share share;
    share.platform = platformType;
    // The type makes a difference on WeChat alone. There is no separate media address: the video
    // message is built from the page address.
    share.type = MVShareContentTypeVideo;
    share.url = url;
    share.title = title;
    share.description = description;
    share.thumb = thumb;
    share.thumbUrl = thumbUrlString;
    share.loadThumbFinished = std::move(loadThumbFinished);
    share.shareToSelf = std::move(shareToSelf);
    share.shareToCopyLink = std::move(shareToCopyLink);
    share.finish = std::move(finish);
    run(std::move(share), true);
}

void MVSocialHelper::shareTeacherWithPlatformType(int64_t platformType,
                                                  const std::shared_ptr<const MVTeacherModel>& teacher,
                                                  MVSocialShareToBlock shareToSelf,
                                                  MVSocialShareToBlock shareToCopyLink,
                                                  QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    // Worded as a recommendation by somebody else. The literals are both the localization keys and
    // patterns, so the placeholder for the name must stay in the second.
    shareTeacher(platformType, teacher, "推荐老师", "我觉得禾鸥上的%@老师太棒了，你也来试试吧！",
                 std::move(shareToSelf), std::move(shareToCopyLink), std::move(finish));
}

void MVSocialHelper::shareTeacherBySelfWithPlatformType(int64_t platformType,
                                                        const std::shared_ptr<const MVTeacherModel>& teacher,
                                                        MVSocialShareToBlock shareToSelf,
                                                        MVSocialShareToBlock shareToCopyLink,
                                                        QBSocialShareFinishBlock finish) {
    MV_CHECK_MAIN_LOOP();
    // Worded in the first person, for teachers sharing their own page; the address and thumbnail
    // are made just as for a recommendation.
    shareTeacher(platformType, teacher, "我在禾鸥教英语", "我是%@老师， 我在禾鸥等你，一起成为能用英语交流的人",
                 std::move(shareToSelf), std::move(shareToCopyLink), std::move(finish));
}
