#pragma once

#include "People/MVPeopleHooks.h"
#include "People/MVProfileManager.h"
#include "People/MVStudentModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The student form of the own profile: the counts, balance and badges of the "me" tab and the wallet, refreshed
// from "profile/stu/me" whenever the account says its data may be fetched.
class MVStudentProfileManager : public QBModelOf<MVStudentProfileManager, MVProfileManager, "MVStudentProfileManager"> {
public:
    using BalanceRequest = MVStudentBalanceRequest;

    // The shared profile in the student editions; none in the teacher edition, whose form is the teacher's.
    static std::shared_ptr<MVStudentProfileManager> sharedManager();

    double balance = 0;
    int64_t recordNum = 0;
    int64_t followingCount = 0;
    // Call time in seconds.
    int64_t duration = 0;
    std::shared_ptr<MVClockInModel> clockIn;
    int64_t reserveCount = 0;
    int64_t courseCount = 0;
    int64_t unFinishedCourseCount = 0;
    int64_t publishNoteCount = 0;
    std::vector<std::shared_ptr<MVUserBadgeModel>> badges;
    int64_t finishedTargetsCount = 0;

    std::shared_ptr<QBRequestHandle> updateProfile() override;
    bool isBusy() const override { return isBusy_ || isBroadcasting_; }
    void setIsBusy(bool busy) override { isBusy_ = busy; }
    void setIsBroadcasting(bool broadcasting) override { isBroadcasting_ = broadcasting; }
    std::shared_ptr<MVLiveModel> currentLive() const override { return currentLive_; }
    void setCurrentLive(std::shared_ptr<MVLiveModel> live) override { currentLive_ = std::move(live); }
    // A student is never offline.
    int64_t status() const override { return isBusy() ? kStatusBusy : kStatusAvailable; }
    int64_t photoCount() const override { return photoCount_; }
    void setPhotoCount(int64_t count) { photoCount_ = count; }

    bool isShareAfterEvaluate() const { return isShareAfterEvaluate_; }
    // Saved at once.
    void setIsShareAfterEvaluate(bool share);
    // The sum of the badges' counts.
    int64_t badgeCount() const;

    // The balance from the service: stored, saved and announced; a failure hands on the error and changes
    // nothing.
    void uploadBalanceWithSuccess(std::function<void()> success, MVErrorFailure failure);
    static void setBalanceRequest(BalanceRequest request);

    // Applies a "profile/stu/me" reply; one for another account changes nothing. Answers whether it applied.
    bool applyProfileReply(const nlohmann::json& data);

    // Observes the account once made.
    void init() override;
    static void describeProperties(QBPropertyTable<MVStudentProfileManager>& table);
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;

private:
    int64_t photoCount_ = 0;
    bool isShareAfterEvaluate_ = true;
    bool isBusy_ = false;
    bool isBroadcasting_ = false;
    std::shared_ptr<MVLiveModel> currentLive_;
    platform::NotificationToken updateDataToken_;
};
