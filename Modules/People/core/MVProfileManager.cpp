/*
 * Keeps the signed-in user's profile tied to one account. The owner id is stored with the
 * properties and checked before stored values are merged. When the account changes, a pending save
 * is written, the defaults take the new owner id, and then the file is merged.
 */
#include "People/MVProfileManager.h"

#include "People/MVStudentProfileManager.h"
#include "People/MVTeacherProfileManager.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Base/Services/QBAccountNotifications.h"
#include "Base/Services/QBAccountService.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

namespace {

constexpr char kOwnerIdKey[] = "ownerId";

int64_t profileSignedInId() {
    return QBAccountService::shared()->mid();
}

} // namespace

std::shared_ptr<MVProfileManager> MVProfileManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    // The edition decides the concrete class, so code that needs the student or teacher form has
    // to cast the result.
    return platform::Shared<MVProfileManager>::get([]() -> std::shared_ptr<MVProfileManager> {
        if (MVAppConfigManager::isStudent())
            return MVStudentProfileManager::modelFromDisk();
        return MVTeacherProfileManager::modelFromDisk();
    });
}

void MVProfileManager::describeProperties(QBPropertyTable<MVProfileManager>& table) {
    MV_CHECK_MAIN_LOOP();
    table.property(kOwnerIdKey, &MVProfileManager::ownerId_);
}

void MVProfileManager::setDefaultValues() {
    MV_CHECK_MAIN_LOOP();
    QBModel::setDefaultValues();
    ownerId_ = profileSignedInId();
}

void MVProfileManager::mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) {
    MV_CHECK_MAIN_LOOP();
    // A dictionary without an owner id reads as -1, so it is not mistaken for the profile of an
    // owner with id 0.
    if (!dictionary.is_object() || int64ValueForKey(dictionary, kOwnerIdKey, -1) != ownerId_)
        return;
    QBModel::mergeValuesFromPropertyJSONDictionary(dictionary);
}

void MVProfileManager::init() {
    MV_CHECK_MAIN_LOOP();
    QBModel::init();
    // The observer holds the object weakly, so the registration does not keep it alive.
    accountChangedToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kNotificationAccountAccountDidChanged, nullptr,
        platform::weakCall(weakFrom(this), [](MVProfileManager& self, const platform::Notification&) {
            if (self.reloadForCurrentAccount())
                self.accountProfileDidReload();
        }));
}

bool MVProfileManager::reloadForCurrentAccount(bool evenForTheSameAccount) {
    // With the same account signed in there is nothing to replace, and reloading would discard
    // changes not yet written.
    if (!evenForTheSameAccount && ownerId_ == profileSignedInId())
        return false;
    // The previous account's last change goes to the file before this object holds another's; the debounced
    // save still due then writes the new account's state, which is what the file should hold by then.
    if (savePending_)
        saveToDiskImmediately();
    savePending_ = false;
    // The defaults must come before the merge: they set ownerId_ to the new account, and the merge
    // compares the file's owner with it.
    setDefaultValues();
    mergeValuesFromDisk();
    return true;
}

void MVProfileManager::saveSoon() {
    // The debounced save does not clear this flag; only a reload does. A change of account may
    // therefore write an already saved state once more.
    savePending_ = true;
    saveToDisk();
}
