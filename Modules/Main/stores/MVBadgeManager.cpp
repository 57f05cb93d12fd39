/*
 * Keeps two stored counts and tells listeners when a badge may have changed. The chat count is
 * pushed in by a setter or pulled from an installed source on each of its notifications. The
 * profile count is not stored as a whole: myBadge() adds the stored settings count to conditions
 * read from other stores, so its notification only asks listeners to compute it again.
 */
#include "MainStores/MVBadgeManager.h"

#include "MainStores/MVUserParameterManager.h"

#include "AppConfig/MVAppConfigManager.h"
#include "AppConfig/MVOnlineConfigManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

using nlohmann::json;

std::shared_ptr<MVBadgeManager> MVBadgeManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVBadgeManager>::get([] {
        auto manager = MVBadgeManager::modelFromDisk();
        // Must follow the load rather than run in a constructor, because weakFrom() needs an
        // object that a shared pointer already owns.
        manager->didCreate();
        return manager;
    });
}

void MVBadgeManager::didCreate() {
    auto weakSelf = weakFrom(this);
    // The teacher's verification state is an input of the red dot.
    profileToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kMVProfileManagerUpdatedNotification, nullptr, platform::weakCall(weakSelf, [](MVBadgeManager&, const auto&) {
            platform::NotificationCenter::defaultCenter().post(kMVBadgeManagerMyBadgeChangedNotification);
        }));
}

void MVBadgeManager::setChatBadge(int64_t badge) {
    MV_CHECK_MAIN_LOOP();
    if (badge == chatBadge_)
        return;
    // The new value is in place before the post, so an observer that calls chatBadge() sees the
    // same number as the posted object.
    chatBadge_ = badge;
    saveToDisk();
    platform::NotificationCenter::defaultCenter().post(kMVBadgeManagerChatBadgeChangedNotification,
                                                       std::make_shared<int64_t>(badge));
}

void MVBadgeManager::setChatBadgeSource(ChatBadgeSource source, const std::string& changedNotification) {
    MV_CHECK_MAIN_LOOP();
    chatBadgeSource_ = std::move(source);
    // The earlier source's token goes first, also when the new source is empty; in that case the
    // last count simply stands.
    chatBadgeToken_ = {};
    if (!chatBadgeSource_)
        return;
    // Read before observing: a source that makes its store on first use posts while it is made.
    setChatBadge(chatBadgeSource_());
    chatBadgeToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        changedNotification, nullptr, platform::weakCall(weakFrom(this), [](MVBadgeManager& self, const auto&) {
            if (self.chatBadgeSource_)
                self.setChatBadge(self.chatBadgeSource_());
        }));
}

void MVBadgeManager::setMySettingBadge(int64_t badge) {
    MV_CHECK_MAIN_LOOP();
    if (badge == mySettingBadge_)
        return;
    mySettingBadge_ = badge;
    saveToDisk();
    platform::NotificationCenter::defaultCenter().post(kMVBadgeManagerMyBadgeChangedNotification);
}

// Each condition adds at most one. A teacher with a settings count of 2, a verify status of 1 and
// the guide line unread gets 3. A student with a settings count of 0, the top-up line unread
// outside the review version and a new challenge activity gets 2.
int64_t MVBadgeManager::myBadge() const {
    MV_CHECK_MAIN_LOOP();
    int64_t count = mySettingBadge_;
    auto parameters = MVUserParameterManager::sharedManager();
    if (MVAppConfigManager::isTeacher()) {
        // Without an installed source the status is 0, which counts as approved and adds nothing.
        const int64_t verifyStatus = verifyStatusSource_ ? verifyStatusSource_() : 0;
        if (verifyStatus != 0 && !parameters->teacherApplyGuideLineRead())
            count += 1;
    }
    if (MVAppConfigManager::isStudent()) {
        if (!MVOnlineConfigManager::sharedManager()->isAppStoreReviewVersion() && !parameters->topUpLineRead())
            count += 1;
        if (parameters->myChallengeActivityHasNew())
            count += 1;
    }
    return count;
}

void MVBadgeManager::describeProperties(QBPropertyTable<MVBadgeManager>& table) {
    MV_CHECK_MAIN_LOOP();
    table.property("chatBadge", &MVBadgeManager::chatBadge_)
        .property("mySettingBadge", &MVBadgeManager::mySettingBadge_);
}
