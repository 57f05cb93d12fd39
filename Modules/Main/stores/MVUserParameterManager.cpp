/*
 * Holds small flags and times that are written to disk on each change, and asks the server whether
 * a newer challenge activity exists. The query starts from the account notification or a direct
 * call to update(); its answer goes to didReceiveNotify(), which uses the ordinary setters. The
 * setters for the profile badge share myBadgeInputChanged(), which reaches the badge side by
 * notification alone, without calling its manager.
 */
#include "MainStores/MVUserParameterManager.h"

#include "MainStores/MVBadgeManager.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountNotifications.h"
#include "Base/Services/QBAccountService.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

using nlohmann::json;

std::shared_ptr<MVUserParameterManager> MVUserParameterManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVUserParameterManager>::get([] {
        auto manager = MVUserParameterManager::modelFromDisk();
        // Runs once the shared pointer exists, because weakFrom() depends on it; from here on the
        // account notification triggers the query.
        manager->didCreate();
        return manager;
    });
}

void MVUserParameterManager::didCreate() {
    auto weakSelf = weakFrom(this);
    updateDataToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kNotificationAccountCanUpdateData, nullptr,
        platform::weakCall(weakSelf, [](MVUserParameterManager& self, const auto&) { self.update(); }));
}

// ---- setters

void MVUserParameterManager::setCourseUpdateTime(int64_t time) {
    MV_CHECK_MAIN_LOOP();
    // The course setters and the activity time only store and save. They post nothing, so a screen
    // that wants others to follow a course mark calls postStatusChangedNotification() itself.
    courseUpdateTime_ = time;
    saveToDisk();
}

void MVUserParameterManager::setCourseTabHasNew(bool hasNew) {
    MV_CHECK_MAIN_LOOP();
    courseTabHasNew_ = hasNew;
    saveToDisk();
}

void MVUserParameterManager::setCourseCellHasNew(bool hasNew) {
    MV_CHECK_MAIN_LOOP();
    courseCellHasNew_ = hasNew;
    saveToDisk();
}

void MVUserParameterManager::setMyChallengeActivityUpdateTime(int64_t time) {
    MV_CHECK_MAIN_LOOP();
    myChallengeActivityUpdateTime_ = time;
    saveToDisk();
}

void MVUserParameterManager::setMyChallengeActivityHasNew(bool hasNew) {
    MV_CHECK_MAIN_LOOP();
    myChallengeActivityHasNew_ = hasNew;
    myBadgeInputChanged();
}

void MVUserParameterManager::setTeacherApplyGuideLineRead(bool read) {
    MV_CHECK_MAIN_LOOP();
    teacherApplyGuideLineRead_ = read;
    myBadgeInputChanged();
}

void MVUserParameterManager::setTeacherDetailCourseTabNew(bool hasNew) {
    MV_CHECK_MAIN_LOOP();
    teacherDetailCourseTabNew_ = hasNew;
    myBadgeInputChanged();
}

void MVUserParameterManager::setTopUpLineRead(bool read) {
    MV_CHECK_MAIN_LOOP();
    topUpLineRead_ = read;
    myBadgeInputChanged();
}

// Setters assign their field before calling this, since observers may answer the post by reading
// the flags again through myBadge().
void MVUserParameterManager::myBadgeInputChanged() {
    MV_CHECK_MAIN_LOOP();
    platform::NotificationCenter::defaultCenter().post(kMVBadgeManagerMyBadgeChangedNotification);
    saveToDisk();
}

void MVUserParameterManager::postStatusChangedNotification() {
    MV_CHECK_MAIN_LOOP();
    platform::NotificationCenter::defaultCenter().post(kRecommendCourseStatusChangedNotification);
}

// ---- challenge activity

std::shared_ptr<QBRequestHandle> MVUserParameterManager::update() {
    MV_CHECK_MAIN_LOOP();
    // Checked on every call, as the sign-in state can differ between notifications. The null
    // handle tells the caller that no request went out.
    if (!QBAccountService::shared()->isUserSignIn() || !MVAppConfigManager::isStudent())
        return nullptr;
    // The reply may arrive after the manager is gone; it is then dropped.
    auto weakSelf = weakFrom(this);
    return MVHttpRequest::postWithSuffix(
        kGetNotifySuffix, json::object(),
        [weakSelf](const json& data, const std::optional<std::string>&) {
            if (auto self = weakSelf.lock())
                self->didReceiveNotify(data);
        },
        [](const QBError&) {});
}

void MVUserParameterManager::didReceiveNotify(const json& data) {
    const json ent = dictionaryValueForKey(data, "ent");
    // A reply without the value reads as 0, which is not newer than the initial time of 0 and so
    // raises no mark.
    const int64_t time = int64ValueForKey(ent, "challnofity", 0);
    // Strictly newer only. With 100 stored, a reply of 150 stores 150 and sets the mark; a second
    // reply of 150 changes nothing, so a mark cleared in between stays cleared.
    if (myChallengeActivityUpdateTime_ < time) {
        setMyChallengeActivityUpdateTime(time);
        setMyChallengeActivityHasNew(true);
    }
}

// ---- stored form

void MVUserParameterManager::describeProperties(QBPropertyTable<MVUserParameterManager>& table) {
    MV_CHECK_MAIN_LOOP();
    using M = MVUserParameterManager;
    // The entries declared true match the initialisers in the class: those marks start out as new,
    // while the seen-flags start out unread. Keep the two places in step when a default changes.
    table.property("courseUpdateTime", &M::courseUpdateTime_)
        .property("courseTabHasNew", &M::courseTabHasNew_, {.defaultValue = true})
        .property("courseCellHasNew", &M::courseCellHasNew_, {.defaultValue = true})
        .property("myChallengeActivityUpdateTime", &M::myChallengeActivityUpdateTime_)
        .property("myChallengeActivityHasNew", &M::myChallengeActivityHasNew_)
        .property("teacherApplyGuideLineRead", &M::teacherApplyGuideLineRead_)
        .property("teacherDetailCourseTabNew", &M::teacherDetailCourseTabNew_, {.defaultValue = true})
        .property("topUpLineRead", &M::topUpLineRead_);
}
