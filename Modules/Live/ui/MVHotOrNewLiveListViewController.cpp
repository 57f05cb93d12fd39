/*
 * Keeps a list of lives in step with changes announced elsewhere in the app. Two observers, added
 * when the view loads, hand over the changed live; one handler merges it into the list model and
 * the other replaces it there. The table is redrawn only if the model reports a change.
 */
#include "LiveUI/MVHotOrNewLiveListViewController.h"

#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"

std::shared_ptr<MVHotOrNewLiveListViewController>
MVHotOrNewLiveListViewController::initWithLiveListModel(const std::shared_ptr<MVLiveBaseListModel>& liveListModel) {
    return std::make_shared<MVHotOrNewLiveListViewController>(liveListModel, std::nullopt);
}

void MVHotOrNewLiveListViewController::viewDidLoad() {
    MVLiveListViewController::viewDidLoad();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Both handlers share this weak reference, so neither subscription owns the controller.
    auto weak = weakFrom(this);
    localUpdateToken_ = center.addObserver(
        kNotificationLiveLocalUpdate, nullptr,
        platform::weakCall(weak, [](MVHotOrNewLiveListViewController& self, const platform::Notification& note) {
            self.liveLocalUpdate(note);
        }));
    assistantsUpdateToken_ = center.addObserver(
        kNotificationLiveAssistantsUpdate, nullptr,
        platform::weakCall(weak, [](MVHotOrNewLiveListViewController& self, const platform::Notification& note) {
            self.liveAssistantsUpdate(note);
        }));
}

void MVHotOrNewLiveListViewController::liveLocalUpdate(const platform::Notification& notification) {
    const auto* live = platform::userInfoValue<std::shared_ptr<MVLiveModel>>(notification.userInfo, "live");
    // The checks run left to right: without a live under "live" or without a model nothing is
    // merged, and a merge that returns false skips the reload.
    if (live && liveListModel() && mergeLive(*liveListModel(), *live) && tableView())
        tableView()->reloadData();
}

void MVHotOrNewLiveListViewController::liveAssistantsUpdate(const platform::Notification& notification) {
    const auto* live = platform::userInfoValue<std::shared_ptr<MVLiveModel>>(notification.userInfo, "live");
    // Same order of checks as for a local update, but the live is swapped in by replaceLive
    // instead of merged.
    if (live && liveListModel() && replaceLive(*liveListModel(), *live) && tableView())
        tableView()->reloadData();
}
