#pragma once

#include "Base/QBModel.h"

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <memory>

class QBRequestHandle;

// Posted without object by the screens that change the course new-marks.
inline constexpr char kRecommendCourseStatusChangedNotification[] = "kRecommendCourseStatusChangedNotification";

// The new-marks and seen-flags that several screens set and read, in one file for the installation (shared by
// every account), and the query for a new challenge activity. Setters of red-dot inputs post
// kMVBadgeManagerMyBadgeChangedNotification. Main run loop only.
class MVUserParameterManager : public QBModelOf<MVUserParameterManager, QBModel, "MVUserParameterManager"> {
public:
    static constexpr const char* kGetNotifySuffix = "specialoffer/getnotify";

    // Loaded from disk on first call; queries on every "can update data" of the account from then on.
    static std::shared_ptr<MVUserParameterManager> sharedManager();

    int64_t courseUpdateTime() const { return courseUpdateTime_; }
    void setCourseUpdateTime(int64_t time);
    bool courseTabHasNew() const { return courseTabHasNew_; }
    void setCourseTabHasNew(bool hasNew);
    bool courseCellHasNew() const { return courseCellHasNew_; }
    void setCourseCellHasNew(bool hasNew);
    int64_t myChallengeActivityUpdateTime() const { return myChallengeActivityUpdateTime_; }
    void setMyChallengeActivityUpdateTime(int64_t time);

    bool myChallengeActivityHasNew() const { return myChallengeActivityHasNew_; }
    void setMyChallengeActivityHasNew(bool hasNew);
    bool teacherApplyGuideLineRead() const { return teacherApplyGuideLineRead_; }
    void setTeacherApplyGuideLineRead(bool read);
    bool teacherDetailCourseTabNew() const { return teacherDetailCourseTabNew_; }
    void setTeacherDetailCourseTabNew(bool hasNew);
    bool topUpLineRead() const { return topUpLineRead_; }
    void setTopUpLineRead(bool read);

    void postStatusChangedNotification();

    // The challenge-activity query: a signed-in user of a student edition only; a failure is ignored. Answers
    // the request, or none when nothing was sent.
    std::shared_ptr<QBRequestHandle> update();

    static void describeProperties(QBPropertyTable<MVUserParameterManager>& table);

private:
    void didCreate();
    void didReceiveNotify(const nlohmann::json& data);
    void myBadgeInputChanged();

    int64_t courseUpdateTime_ = 0;
    bool courseTabHasNew_ = true;
    bool courseCellHasNew_ = true;
    int64_t myChallengeActivityUpdateTime_ = 0;
    bool myChallengeActivityHasNew_ = false;
    bool teacherApplyGuideLineRead_ = false;
    bool teacherDetailCourseTabNew_ = true;
    bool topUpLineRead_ = false;

    platform::NotificationToken updateDataToken_;
};
