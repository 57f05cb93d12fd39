#pragma once

#include "People/MVPeopleHooks.h"
#include "People/MVProfileManager.h"
#include "People/MVRateDetailModel.h"

#include "Push/MVPushHooks.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class QBModel;

// The teacher form of the own profile: prices, counts, verification and the availability for calls, which it
// reports to the service on every push heartbeat, after sign-in and token renewal, on every change, and as
// offline just before a sign-out.
class MVTeacherProfileManager : public QBModelOf<MVTeacherProfileManager, MVProfileManager, "MVTeacherProfileManager">,
                                public MVTeacherStatusHandler {
public:
    // What the balance request hands back, besides the balance in yuan.
    using BalanceSuccess =
        std::function<void(const std::optional<std::string>& withdrawTip, const std::optional<std::string>& salaryTip,
                           const std::shared_ptr<QBModel>& withdrawAccount)>;
    using BalanceRequest = MVTeacherBalanceRequest;

    // Verification states.
    static constexpr int64_t kVerifyApproved = 0;
    static constexpr int64_t kVerifyReviewing = 1;
    static constexpr int64_t kVerifyRejected = 3;

    // The missing-information prompt: its delay and texts.
    static constexpr double kHintDelay = 0.5;
    static constexpr const char* kHintTitle = "完善信息";
    static constexpr const char* kHintContent = "欢迎来到禾鸥，添加录音和个人简介后才能通过审核哦";
    static constexpr const char* kHintButton = "立即添加";
    static constexpr const char* kMyInfoScreen = "MVMyInfoController";

    // The shared profile in the teacher edition; none in the student editions.
    static std::shared_ptr<MVTeacherProfileManager> sharedManager();

    // Set while the missing-information prompt is up; never stored.
    bool hasShowHintInfo = false;
    bool answerUseVideo = false;
    bool canLive = false;
    bool canEnterTarget = false;
    double balance = 0;
    double price = 0;
    double firstPrice = 0;
    double score = 0;
    int64_t duration = 0;
    int64_t evaluateCount = 0;
    int64_t unEvaluateCount = 0;
    // 0 approved, 1 under review, 2 profile incomplete, 3 rejected.
    int64_t verifyStatus = kVerifyReviewing;
    int64_t recordNum = 0;
    int64_t stuedntNum = 0;
    int64_t followerCount = 0;
    int64_t followingCount = 0;
    int64_t reserveCount = 0;
    std::shared_ptr<MVRateDetailModel> rateDetail;
    std::optional<std::string> title;
    // 0 under review, 1 approved, 2 rejected.
    int64_t titleVerifyStatus = 0;
    std::optional<std::string> autoReplyUrl;
    int64_t autoReplyDuration = 0;
    bool showOrder = false;
    int64_t orderCount = 0;
    int64_t chatGroupOwnerCount = 0;
    int64_t liveCount = 0;

    // ---- availability
    // Offline wins over busy.
    int64_t status() const override;
    bool isOffLine() const { return isOffLine_; }
    // Saved, reported and announced.
    void setIsOffLine(bool offLine);
    bool isBusy() const override { return isBusy_ || isBroadcasting_; }
    // Reported and announced; never saved.
    void setIsBusy(bool busy) override;
    void setIsBroadcasting(bool broadcasting) override;
    std::shared_ptr<MVLiveModel> currentLive() const override { return currentLive_; }
    void setCurrentLive(std::shared_ptr<MVLiveModel> live) override { currentLive_ = std::move(live); }

    // "status/setuserstatus", in the teacher edition for a signed-in user only; fire and forget.
    void reportUserStatus();
    void reportUserStatus(int64_t status);
    // The report's parameters: an available teacher whose push connection is not up is reported offline, with
    // the real status beside it. Any thread.
    static nlohmann::json statusReportParameters(int64_t status, bool pushReady);

    // ---- refresh
    // The profile refresh and a status report, for a signed-in user in the teacher edition.
    void updateData();
    std::shared_ptr<QBRequestHandle> updateProfile() override;
    // Applies a "profile/teacher/me" reply; one for another account changes nothing. Answers whether it applied.
    bool applyProfileReply(const nlohmann::json& data);
    // Whether a reply for the signed-in account came in since the program started: before it, the counts are
    // the stored (or empty) ones.
    bool hasProfileReply() const;
    // The service's order to go on- or offline (1 or 3); other values are ignored.
    void handlePushMessageSetStatus(const nlohmann::json& data) override;

    // ---- counts
    int64_t photoCount() const override { return photoCount_; }
    void setPhotoCount(int64_t count) { photoCount_ = count; }
    int64_t courseCount() const { return courseCount_; }
    // Saved after a second.
    void setCourseCount(int64_t count);
    int64_t podcastCount() const { return podcastCount_; }
    void setPodcastCount(int64_t count);

    // ---- requests; failures hand on the service's error and change nothing
    void updatePrice(double yuan, std::function<void()> success, MVErrorFailure failure);
    void updateFirstPrice(double yuan, std::function<void()> success, MVErrorFailure failure);
    // One student's own price: nothing of the profile changes.
    void updatePrice(double yuan, int64_t studentId, std::function<void()> success, MVErrorFailure failure);
    void setAnswerUseVideo(bool useVideo, std::function<void()> success, MVErrorFailure failure);
    void uploadBalanceWithSuccess(BalanceSuccess success, MVErrorFailure failure);
    static void setBalanceRequest(BalanceRequest request);
    // Uploads the recorded file, then makes it the auto-reply voice.
    void uploadAutoReplyWithUrl(const std::string& localUrl, int64_t duration, std::function<void()> success,
                                MVErrorFailure failure);

    // ---- the missing-information prompt
    // Half a second later, one alert asking for the signature and voice introduction, unless they are there,
    // the prompt is already up, no user is signed in, or the visible screen is one of their editors.
    void checkInfo();
    // One for the process.
    static void setInfoHintPresenter(MVTeacherInfoHintPresenter presenter);
    static bool hasInfoHintPresenter();

    // Observes the account once made.
    void init() override;
    static void describeProperties(QBPropertyTable<MVTeacherProfileManager>& table);
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;

private:
    void postOwnChange(const char* suffix, nlohmann::json parameters,
                       std::function<void(MVTeacherProfileManager&)> apply, bool announce,
                       std::function<void()> success, MVErrorFailure failure);
    void userDidSignIn();
    void showHintInfo();

    bool isOffLine_ = false;
    bool isBusy_ = false;
    bool isBroadcasting_ = false;
    int64_t photoCount_ = 0;
    int64_t repliedFor_ = 0;
    int64_t courseCount_ = 0;
    int64_t podcastCount_ = 0;
    std::shared_ptr<MVLiveModel> currentLive_;
    platform::NotificationToken tokenUpdateToken_;
    platform::NotificationToken signInToken_;
    platform::NotificationToken signOutToken_;
    platform::NotificationToken heartbeatToken_;
};
