#pragma once

#include "AppConfig/MVAppConfigHooks.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Base/QBModel.h"

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

inline constexpr char kMVAppConfigManagerUpdatedNotification[] = "MVAppConfigManagerUpdatedNotification";

// The edition, the interface language and what the service configured ("appconfig/get"). The last reply is
// kept in one file for the whole installation and fetched again on activation after a pause; its texts,
// addresses and tables are read through typed accessors, every text in a Chinese and an English form.
class MVAppConfigManager : public QBModelOf<MVAppConfigManager, QBModel, "MVAppConfigManager"> {
public:
    // Created on first call: loaded from disk, then the customer-service user is checked and the device
    // reported; every user sign-in reports the device again.
    static std::shared_ptr<MVAppConfigManager> sharedManager();

    // ---- edition flags and constants (fixed by the edition object linked into the program)

    static bool isTeacher();
    static bool isStudent();
    static bool isKidsApp();
    // A student edition that is not the kids edition.
    static bool isGeneralStudentApp();
    // The edition's users as the service counts them: 1 student, 2 teacher.
    static int64_t currectIdentityType();
    // The system account whose conversation stands for the followed teachers' audio posts.
    static constexpr int64_t featuredPodcastUserId() { return 4; }
    // One of the test teachers (the "test_teacher_ids" setting).
    static bool isTeatTeacherWithId(int64_t userId);
    // The one interface-language test: the Chinese texts are in use.
    static bool isChineseLanguage();

    // ---- fetching

    // Posts "appconfig/get" with the stored version; a failure changes nothing and posts nothing. Answers the
    // running request.
    std::shared_ptr<QBRequestHandle> updateConfig();
    // Puts an address into the image cache; set at start-up to the image downloader's prefetch. The splash
    // image of every successful fetch goes through it so a later start can show it from disk.
    void setImagePrefetcher(std::function<void(const std::string& url)> prefetcher);

    // ---- the stored reply and its accessors

    const nlohmann::json& responseDic() const { return responseDic_; }
    int64_t version() const { return version_; }

    bool showHongBao() const;
    std::string hongBaoTitle() const;
    std::string subscribeReserveConfirmContent() const;
    std::string standardPriceChangeTip() const;
    std::string standardPriceChangeAveragePrice() const;
    std::string standardPriceChangeAlertTip() const;
    std::string firstPriceChangeTip() const;
    std::string hangUpTip() const;
    std::string evaluationChanceFirstTitle() const;
    std::string evaluationChanceSecondTitle() const;
    std::string evaluationChanceContent() const;
    std::string evaluationChanceButtonTitle() const;
    std::string evaluationChanceTipText() const;
    std::string salaryTipImageUrl() const;
    std::string userAuthTypeImageUrlWithType(int64_t type) const;
    std::string userHatTypeImageUrlWithType(int64_t type) const;
    // The rating categories of calls ("sepscores") and of teachers' evaluations of students ("evalu_scores"),
    // as the arrays the rating models are made from; empty when missing.
    nlohmann::json rateDetail() const;
    nlohmann::json evaluateDetail() const;
    nlohmann::json liveRewards() const;
    // Nothing (not an empty text) when "share_domain" is missing or not a text.
    std::optional<std::string> shareBaseUrl() const;
    // The edition's splash object; nothing when it is missing or its image address is empty.
    std::optional<nlohmann::json> splashActionModel() const;
    // The image address of a splash object: on a pad "image_url_ipad" when it is a non-empty text, otherwise
    // "image_url"; empty when neither is a text.
    static std::string splashImageUrl(const nlohmann::json& splashAction);
    nlohmann::json resourceDic() const;
    bool isKidsAppWechatVeried() const;

    // ---- customer-service user (the person's stored form; by default only "mid" 1)

    const nlohmann::json& servicer() const { return servicer_; }
    // Fetches user 1 when the stored one has no name yet; a failure changes nothing.
    void updateServicer();
    // The peer users of the messages a chat sync brought, in stored form; the last one with "mid" 1 becomes
    // the servicer. Saves (debounced) also when nothing changed.
    void updateServicerInfoIfNeededWithMessages(const std::vector<nlohmann::json>& peerUsers);

    // ---- remembered interface states; each setter saves at once

    int64_t showTeacherStatusExplainViewCount() const { return showTeacherStatusExplainViewCount_; }
    void setShowTeacherStatusExplainViewCount(int64_t count);
    bool hasFilterTeacher() const { return hasFilterTeacher_; }
    void setHasFilterTeacher(bool value);
    bool hasShowAppendNoteTip() const { return hasShowAppendNoteTip_; }
    void setHasShowAppendNoteTip(bool value);
    bool hasShowEvaluationChanceView() const { return hasShowEvaluationChanceView_; }
    void setHasShowEvaluationChanceView(bool value);
    const std::optional<std::string>& translateLanguageKey() const { return translateLanguageKey_; }
    void setTranslateLanguageKey(std::optional<std::string> key);
    const std::optional<std::string>& translateLanguageName() const { return translateLanguageName_; }
    void setTranslateLanguageName(std::optional<std::string> name);
    void setCoursePhotoIndex(uint64_t index, int64_t dealId);
    uint64_t coursePhotoIndexForDealId(int64_t dealId) const;

    // ---- stored form

    static void describeProperties(QBPropertyTable<MVAppConfigManager>& table);

private:
    void didCreate();
    void didReceiveConfig(const nlohmann::json& data);
    nlohmann::json config() const;
    // The "_cn" or "_en" form of a configured text by the interface language.
    std::string localizedText(const std::string& key) const;
    std::string plainText(const std::string& key) const;

    nlohmann::json responseDic_ = nlohmann::json::object();
    int64_t version_ = 0;
    nlohmann::json servicer_ = nlohmann::json::object();
    int64_t showTeacherStatusExplainViewCount_ = 0;
    bool hasFilterTeacher_ = false;
    bool hasShowAppendNoteTip_ = false;
    bool hasShowEvaluationChanceView_ = false;
    std::optional<std::string> translateLanguageKey_;
    std::optional<std::string> translateLanguageName_;
    std::map<std::string, uint64_t> coursePhotoIndexDic_;

    std::function<void(const std::string&)> imagePrefetcher_;
    platform::NotificationToken signInToken_;
};
