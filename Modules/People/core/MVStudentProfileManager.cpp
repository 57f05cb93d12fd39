/*
 * Holds the student's own figures, fills them from the profile reply and the balance request, and
 * saves and announces each accepted update. Two checks on the owner keep accounts apart: stored
 * values must carry this profile's owner id, and replies must belong to the account they were
 * asked for. The balance request comes from a hook installed from outside, which has to be set
 * before a balance can be fetched.
 */
#include "People/MVStudentProfileManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountNotifications.h"
#include "Base/Services/QBAccountService.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

#include <utility>

namespace {

// Kept as a shared instance rather than in the profile, so the hook can be installed before any
// profile exists.
struct StudentBalanceHook {
    MVStudentProfileManager::BalanceRequest request;
};

void postStudentUpdated() {
    platform::NotificationCenter::defaultCenter().post(kMVProfileManagerUpdatedNotification);
}

} // namespace

std::shared_ptr<MVStudentProfileManager> MVStudentProfileManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    // The cast gives null when the shared profile has the teacher form, so callers have to check
    // the result.
    return std::dynamic_pointer_cast<MVStudentProfileManager>(MVProfileManager::sharedManager());
}

void MVStudentProfileManager::describeProperties(QBPropertyTable<MVStudentProfileManager>& table) {
    MV_CHECK_MAIN_LOOP();
    using M = MVStudentProfileManager;
    // No server names are given, since applyProfileReply reads the reply by hand. The busy and
    // broadcast flags and the current live are left out, so they are not stored with the profile.
    table.property("balance", &M::balance)
        .property("recordNum", &M::recordNum)
        .property("followingCount", &M::followingCount)
        .property("isShareAfterEvaluate", &M::isShareAfterEvaluate_, {.defaultValue = true})
        .property("duration", &M::duration)
        .property("clockIn", &M::clockIn)
        .property("photoCount", &M::photoCount_)
        .property("reserveCount", &M::reserveCount)
        .property("courseCount", &M::courseCount)
        .property("unFinishedCourseCount", &M::unFinishedCourseCount)
        .property("publishNoteCount", &M::publishNoteCount)
        .property("badges", &M::badges)
        .property("finishedTargetsCount", &M::finishedTargetsCount);
}

void MVStudentProfileManager::mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) {
    MV_CHECK_MAIN_LOOP();
    // The owner test is repeated from the base class because the base merge returns nothing: its
    // refusal would go unnoticed, and the code below would still reset the check-in and badges.
    if (!dictionary.is_object() || int64ValueForKey(dictionary, "ownerId", -1) != ownerId())
        return;
    MVProfileManager::mergeValuesFromPropertyJSONDictionary(dictionary);
    // The check-in and the badges are always replaced: a check-in of defaults and no badges when missing.
    auto clockInIt = dictionary.find("clockIn");
    if (clockInIt == dictionary.end() || !clockInIt->is_object())
        clockIn = MVClockInModel::create();
    auto badgesIt = dictionary.find("badges");
    if (badgesIt == dictionary.end() || !badgesIt->is_array())
        badges.clear();
}

void MVStudentProfileManager::init() {
    MV_CHECK_MAIN_LOOP();
    // The base sets up the observer for account changes; this class adds its own for the moment
    // data may be fetched.
    MVProfileManager::init();
    updateDataToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kNotificationAccountCanUpdateData, nullptr,
        platform::weakCall(weakFrom(this),
                           [](MVStudentProfileManager& self, const platform::Notification&) { self.updateProfile(); }));
}

std::shared_ptr<QBRequestHandle> MVStudentProfileManager::updateProfile() {
    MV_CHECK_MAIN_LOOP();
    // The request carries no user id; applyProfileReply checks whose reply it is. The failure
    // block is null, so a failed refresh leaves the old figures without telling anyone.
    return MVHttpRequest::postWithSuffix(
        "profile/stu/me", nlohmann::json::object(),
        platform::weakCall(weakFrom(this), [](MVStudentProfileManager& self, const nlohmann::json& data,
                                              const std::optional<std::string>&) { self.applyProfileReply(data); }),
        nullptr);
}

bool MVStudentProfileManager::applyProfileReply(const nlohmann::json& data) {
    MV_CHECK_MAIN_LOOP();
    // A reply that arrives after the account changed is someone else's.
    const int64_t mid = QBAccountService::shared()->mid();
    // Both comparisons are needed: the reply must name the account signed in now, and this object
    // must already hold that account's profile. If the sign-in has changed but the reload has not
    // yet run, mid and ownerId() differ and the reply is dropped.
    if (!data.is_object() || int64ValueForKey(data, "id") != mid || mid != ownerId())
        return false;
    balance = doubleValueForKey(data, "balance");
    recordNum = integerValueForKey(data, "order_cnt");
    followingCount = integerValueForKey(data, "following");
    photoCount_ = integerValueForKey(data, "photocn");
    reserveCount = integerValueForKey(data, "reserving");
    courseCount = integerValueForKey(data, "curriculumbuy");
    unFinishedCourseCount = integerValueForKey(data, "unfincurricn");
    publishNoteCount = integerValueForKey(data, "notecn");
    finishedTargetsCount = integerValueForKey(data, "targetfincn");
    // The current duration is passed as the fallback, so a reply without that key does not reset
    // it.
    duration = int64ValueForKey(data, "duration", duration);
    clockIn = MVClockInModel::modelFromResponseJSONDictionary(dictionaryValueForKey(data, "sign_rtc_info"));
    // A record that cannot be read becomes a default one, so clockIn is not null after a reply has
    // been applied.
    if (!clockIn)
        clockIn = MVClockInModel::create();
    // A badge list that cannot be read becomes an empty one, which replaces the earlier badges.
    badges = MVUserBadgeModel::modelsFromResponseJSONArray(arrayValueForKey(data, "badges"))
                 .value_or(std::vector<std::shared_ptr<MVUserBadgeModel>>{});
    // Saving and announcing come after all fields are set, so neither the file nor an observer
    // gets a half-applied reply.
    saveToDiskImmediately();
    postStudentUpdated();
    return true;
}

void MVStudentProfileManager::setIsShareAfterEvaluate(bool share) {
    MV_CHECK_MAIN_LOOP();
    isShareAfterEvaluate_ = share;
    saveToDiskImmediately();
}

int64_t MVStudentProfileManager::badgeCount() const {
    MV_CHECK_MAIN_LOOP();
    int64_t total = 0;
    // Null entries are skipped, and a badge with a count of 0 adds nothing.
    for (const auto& badge : badges)
        if (badge)
            total += badge->count;
    return total;
}

void MVStudentProfileManager::setBalanceRequest(BalanceRequest request) {
    MV_CHECK_MAIN_LOOP();
    // Replaces the hook installed before, if there was one; an empty function makes later balance
    // requests fail at once.
    platform::Shared<StudentBalanceHook>::get()->request = std::move(request);
}

void MVStudentProfileManager::uploadBalanceWithSuccess(std::function<void()> success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // The function is copied out of the hook, so replacing the hook while this call runs does not
    // affect it.
    auto request = platform::Shared<StudentBalanceHook>::get()->request;
    // Without a hook the failure is called before this method returns, so callers must be ready
    // for an immediate answer.
    if (!request) {
        if (failure)
            failure(QBError{});
        return;
    }
    // The owner is noted before the request starts, so the answer can be compared with the account
    // that asked. If account 7 asks and account 9 is loaded when the answer comes, the balance is
    // not stored.
    const int64_t owner = ownerId();
    request(
        [weak = weakFrom(this), owner, success = std::move(success)](double yuan) {
            auto self = weak.lock();
            // The balance of an account that is gone is not this profile's.
            if (self && self->ownerId() == owner) {
                self->balance = yuan;
                self->saveToDiskImmediately();
                postStudentUpdated();
            }
            // Success is called even when the balance was dropped or the profile is gone; it means
            // the request ended well, not that balance has changed.
            if (success)
                success();
        },
        std::move(failure));
}
