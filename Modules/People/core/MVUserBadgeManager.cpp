#include "People/MVUserBadgeManager.h"

#include "platform/Json.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

#include <algorithm>
#include <utility>

namespace {

MVUserBadgePresenter& badgePresenter() {
    static MVUserBadgePresenter presenter;
    return presenter;
}

} // namespace

void MVUserBadgeManager::setPresenter(MVUserBadgePresenter presenter) {
    MV_CHECK_MAIN_LOOP();
    badgePresenter() = std::move(presenter);
}

bool MVUserBadgeManager::hasPresenter() {
    MV_CHECK_MAIN_LOOP();
    return static_cast<bool>(badgePresenter().show);
}

std::shared_ptr<MVUserBadgeManager> MVUserBadgeManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVUserBadgeManager>::get([] { return modelFromDisk(); });
}

void MVUserBadgeManager::describeProperties(QBPropertyTable<MVUserBadgeManager>& table) {
    MV_CHECK_MAIN_LOOP();
    table.property("list", &MVUserBadgeManager::list);
}

void MVUserBadgeManager::init() {
    MV_CHECK_MAIN_LOOP();
    QBModel::init();
    observeAccountChanges();
}

void MVUserBadgeManager::accountDataDidReload() {
    // The previous account's badge leaves the screen; its closing starts the new account's queue.
    if (isShowing_ && hideShown_ && hideShown_())
        return;
    hideShown_ = nullptr;
    isShowing_ = false;
}

void MVUserBadgeManager::addItemWithChatMessageContent(std::string_view content) {
    MV_CHECK_MAIN_LOOP();
    const auto object = platform::parseJson(content);
    if (object.is_discarded() || !object.is_object())
        return;
    auto badge = MVUserBadgeModel::modelFromResponseJSONDictionary(object);
    if (!badge)
        return;
    // Only badges still waiting are compared: one on screen or already seen may come again.
    if (std::ranges::any_of(list, [&](const auto& waiting) { return waiting && waiting->isEqual(*badge); }))
        return;
    list.push_back(std::move(badge));
    saveToDisk();
    showBadgeIfNeeded();
}

void MVUserBadgeManager::showBadgeIfNeeded() {
    MV_CHECK_MAIN_LOOP();
    if (isShowing_ || list.empty() || !badgePresenter().show)
        return;
    auto badge = list.front();
    list.erase(list.begin());
    isShowing_ = true;
    // Out of the file before it is seen: a pop-up cut short by the end of the process is not shown again.
    saveToDisk();
    const auto shown = ++shownCount_;
    hideShown_ = badgePresenter().show(
        badge, platform::weakCall(weakFrom(this), [shown](MVUserBadgeManager& self) { self.badgeDidHide(shown); }));
}

void MVUserBadgeManager::badgeDidHide(uint64_t shown) {
    if (shown != shownCount_)
        return;
    hideShown_ = nullptr;
    isShowing_ = false;
    showBadgeIfNeeded();
}
